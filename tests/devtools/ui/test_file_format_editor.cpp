// The file-format editor window: the tree and the grid over the tables, editing and saving fields and record
// types, the new-item row, Ctrl+Delete, Insert, the footer and Export.
#include "devtools_ui_support.h"

#include "devtools/ui/formFileFormatEditor.h"
#include "metadata/unitRawDataSpecs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace devtest;
using valtest::TPrompt;
using valtest::TScriptedUserPrompter;

namespace {

// The collection FF of the editor fixtures: Header (with the child Episode) and Trailer.
class FileFormatEditor : public ::testing::Test {
protected:
    // Each test gets its own copy of the fixture folder FF in a fresh temporary MetaData folder,
    // so saves never touch the fixtures. Collection points into Collections and is valid for the
    // whole test.
    void SetUp() override {
        std::filesystem::create_directories(Dir.Path() / "MetaData");
        std::filesystem::copy(std::filesystem::path(VALDRIX_TEST_DIR) / "fixtures" / "FF",
                              Dir.Path() / "MetaData" / "FF");
        Collections.Load(Dir.Path() / "MetaData");
        Collection = Collections.FindByCode("FF");
    }
    // Reads the saved XML as raw text, so tests can check that a refused save leaves the file byte
    // for byte as it was.
    std::string FormatFile() const { return ReadFile(Dir.Path() / "MetaData" / "FF" / "FFFileFormat.XML"); }
    // The field Name of the record type at Path (positions from the top) as the file holds it.
    TRawFieldSpec SavedField(std::vector<int> Path, const std::string& Name) const {
        // A fresh load from disk is used rather than Collections, so the result shows what was
        // written, not what is held in memory. For example, Path {0, 0} takes top-level item 0
        // (Header) and then its child 0 (Episode).
        TRawDataCollectionsValdrix Reloaded;
        Reloaded.Load(Dir.Path() / "MetaData");
        const TRawRecordSpecs* Level = Reloaded.FindByCode("FF")->RecordSpecs.get();
        const TRawRecordSpec* Record = nullptr;
        for (int At : Path) {
            Record = &Level->GetItem(At);
            Level = Record->ChildSpecs.get();
        }
        return *Record->FindField(Name);
    }

    TTempFolder Dir;
    TRawDataCollectionsValdrix Collections;
    TRawDataCollectionValdrix* Collection = nullptr;
};

QModelIndex Cell(TfrmFileFormatEditor& Editor, int Row, int Column) {
    return Editor.FieldsModel().index(Row, Column);
}

} // namespace

TEST_F(FileFormatEditor, ShowsTheTreeAndTheSelectedRecordTypesFieldsWithFooter) {
    TfrmFileFormatEditor Editor(nullptr, *Collection);
    QStandardItemModel& Tree = Editor.TreeModel();
    // Two top-level record types, Header and Trailer; Episode is Header's first child.
    ASSERT_EQ(Tree.rowCount(), 2);
    EXPECT_EQ(Tree.index(0, 0).data().toString(), "Header");
    EXPECT_EQ(Tree.index(0, 0, Tree.index(0, 0)).data().toString(), "Episode");
    EXPECT_EQ(Tree.index(0, 2, Tree.index(0, 0)).data().toString(), "1");
    EXPECT_EQ(Tree.index(1, 1).data().toString(), "3");
    EXPECT_EQ(Tree.index(0, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Header is shown first, with its two fields plus the empty new-item row. The footer shows 9
    // under Size and the field count 2 under Name.
    EXPECT_EQ(Editor.FieldsModel().rowCount(), 3) << "two fields and the new-item row";
    EXPECT_EQ(Editor.Footer().item(0, TFileFormatFieldsModel::colSize)->text(), "9");
    EXPECT_EQ(Editor.Footer().item(0, TFileFormatFieldsModel::colName)->text(), "2");

    // SelectRecord(2) shows Episode, the record type the later messages name: three fields plus
    // the new-item row.
    Editor.SelectRecord(2);
    EXPECT_EQ(Editor.FieldsModel().rowCount(), 4);
    EXPECT_EQ(Cell(Editor, 2, TFileFormatFieldsModel::colName).data().toString(), "Diag");
    EXPECT_EQ(Cell(Editor, 2, TFileFormatFieldsModel::colRepetition).data().toInt(), 49);
    EXPECT_EQ(Cell(Editor, 1, TFileFormatFieldsModel::colJustification).data().toString(), "Right");
    EXPECT_EQ(Cell(Editor, 1, TFileFormatFieldsModel::colDataType).data().toString(), "Numeric");
    // The data type cell is shown but not editable.
    EXPECT_FALSE(Cell(Editor, 1, TFileFormatFieldsModel::colDataType).flags() & Qt::ItemIsEditable);
    Editor.show();
    Editor.Tree().expandAll();
    // The output folder is created if absent before the screenshot of the expanded window is
    // saved.
    QDir().mkpath(VALDRIX_TEST_OUTPUT_DIR);
    Editor.grab().save(QString(VALDRIX_TEST_OUTPUT_DIR) + "/file-format-editor.png");
}

TEST_F(FileFormatEditor, SavesFieldEditsNewFieldsDeletionsAndInsertedRecordTypes) {
    TfrmFileFormatEditor Editor(nullptr, *Collection);
    Editor.show();
    Editor.SelectRecord(2);
    TFileFormatFieldsModel& Fields = Editor.FieldsModel();
    Fields.setData(Cell(Editor, 1, TFileFormatFieldsModel::colDescription), "Age at admission", Qt::EditRole);
    // The Mandatory column is set through CheckStateRole, not EditRole.
    Fields.setData(Cell(Editor, 1, TFileFormatFieldsModel::colMandatory), Qt::Checked, Qt::CheckStateRole);
    // The new-item row appends a field.
    Fields.setData(Cell(Editor, 3, TFileFormatFieldsModel::colName), "Weight", Qt::EditRole);
    Fields.setData(Cell(Editor, 3, TFileFormatFieldsModel::colStart), 103, Qt::EditRole);
    Fields.setData(Cell(Editor, 3, TFileFormatFieldsModel::colSize), 4, Qt::EditRole);
    EXPECT_EQ(Fields.rowCount(), 5);
    EXPECT_EQ(Editor.Footer().item(0, TFileFormatFieldsModel::colSize)->text(), "10");
    // Ctrl+Delete removes the current row: RecordId.
    Editor.Grid().setCurrentIndex(Cell(Editor, 0, TFileFormatFieldsModel::colName));
    QTest::keyClick(&Editor.Grid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Fields.rowCount(), 4);
    // Insert in the tree: a new record type after the selected one, under the same parent.
    Editor.Tree().setFocus();
    // The new record type is placed after Episode under the same parent: it gets ID 4 and parent
    // ID 1, is third in Records, and becomes Header's second child in the tree.
    QTest::keyClick(&Editor.Tree(), Qt::Key_Insert);
    ASSERT_EQ(Editor.Tables().Records.size(), 4u);
    EXPECT_EQ(Editor.Tables().Records[2].ID, 4);
    EXPECT_EQ(Editor.Tables().Records[2].ParentID, 1);
    QStandardItemModel& Tree = Editor.TreeModel();
    Tree.itemFromIndex(Tree.index(1, 0, Tree.index(0, 0)))->setText("Procedure");
    // The grid now shows the new, empty record type, so row 0 is its new-item row and these writes
    // create its first field.
    Fields.setData(Cell(Editor, 0, TFileFormatFieldsModel::colName), "ProcCode", Qt::EditRole);
    Fields.setData(Cell(Editor, 0, TFileFormatFieldsModel::colStart), 1, Qt::EditRole);
    Fields.setData(Cell(Editor, 0, TFileFormatFieldsModel::colSize), 7, Qt::EditRole);

    {
        // The prompter lives only for this block. The expected text is the message followed by the
        // question and the button caption. Answering it lets the save go on.
        TScriptedUserPrompter Prompter;
        Prompter.Expect(
            TPrompt::WarningProceed,
            "The field \"Weight\" (columns 103-106) of record type \"Episode\" ends past the record's "
            "size of 102.\n\nSave anyway?\nSave anyway");
        Editor.findChild<QPushButton*>("btnSave")->click();
    }

    TRawDataCollectionsValdrix Reloaded;
    Reloaded.Load(Dir.Path() / "MetaData");
    const TRawRecordSpec& Header = Reloaded.FindByCode("FF")->RecordSpecs->GetItem(0);
    ASSERT_EQ(Header.ChildSpecs->GetCount(), 2);
    const TRawRecordSpec& Episode = Header.ChildSpecs->GetItem(0);
    EXPECT_EQ(Episode.FindField("RecordId"), nullptr);
    ASSERT_NE(Episode.FindField("Age"), nullptr);
    EXPECT_EQ(Episode.FindField("Age")->Description, "Age at admission");
    EXPECT_TRUE(Episode.FindField("Age")->Mandatory);
    // An attribute not edited in the grid is expected to keep its value through the save.
    EXPECT_EQ(Episode.FindField("Age")->FrequencyTableRange, 10);
    EXPECT_EQ(Episode.FindField("Weight")->Size, 4);
    EXPECT_EQ(Header.ChildSpecs->GetItem(1).Name, "Procedure");
    EXPECT_EQ(Header.ChildSpecs->GetItem(1).GetField(0).Name, "ProcCode");
    // The tables are rebuilt on save, yet the grid must still show record type 4.
    EXPECT_EQ(Editor.FieldsModel().RecordID(), 4) << "the selection stays after the tables are built again";

    // A repeated name is refused with an error and nothing is written.
    const std::string Written = FormatFile();
    // Renaming Trailer to "procedure" clashes with "Procedure", so the name check ignores case.
    // The save must then write nothing.
    Tree.itemFromIndex(Tree.index(1, 0))->setText("procedure");
    TScriptedUserPrompter Prompter;
    Prompter.Expect(TPrompt::Error, "The record type name \"procedure\" is used twice.");
    Editor.findChild<QPushButton*>("btnSave")->click();
    EXPECT_EQ(FormatFile(), Written);
}

TEST_F(FileFormatEditor, ExportsTheFlatTableThroughTheExportDialog) {
    TfrmFileFormatEditor Editor(nullptr, *Collection);
    TScriptedUserPrompter Prompter;
    int Shown = 0;
    // The handler counts how often the export dialog is shown and rejects it, so no file is
    // exported.
    Prompter.OnModal("dlgPlyxExport", [&](QDialog&) {
        ++Shown;
        return static_cast<int>(QDialog::Rejected);
    });
    Editor.findChild<QPushButton*>("btnExport")->click();
    EXPECT_EQ(Shown, 1);
}

TEST_F(FileFormatEditor, ASaveTheLoaderWouldRefuseIsRefusedKeepingTheEditsAndTheFile) {
    const std::string Written = FormatFile();
    TfrmFileFormatEditor Editor(nullptr, *Collection);
    Editor.show();
    Editor.SelectRecord(2);
    // Age's size becomes 0, outside the accepted range of 1 to 32766.
    Editor.FieldsModel().setData(Cell(Editor, 1, TFileFormatFieldsModel::colSize), 0, Qt::EditRole);
    {
        TScriptedUserPrompter Prompter;
        Prompter.Expect(
            TPrompt::Error,
            "The field \"Age\" of record type \"Episode\" has size 0: it must be from 1 to 32766.");
        Editor.findChild<QPushButton*>("btnSave")->click();
    }
    EXPECT_EQ(FormatFile(), Written);
    // The refused save leaves the model as edited: the cell still shows 0.
    EXPECT_EQ(Cell(Editor, 1, TFileFormatFieldsModel::colSize).data().toInt(), 0) << "the edit stays";
    valtest::SavePicture(Editor, "file-format-editor-refused");

    // A second editor reads the file, which still holds Age's original size of 3.
    TfrmFileFormatEditor Reopened(nullptr, *Collection);
    Reopened.SelectRecord(2);
    EXPECT_EQ(Cell(Reopened, 1, TFileFormatFieldsModel::colSize).data().toInt(), 3) << "the file as it is";
}

TEST_F(FileFormatEditor, OverlappingFieldsAreSavedOnlyWhenTheUserSaysSo) {
    const std::string Written = FormatFile();
    TfrmFileFormatEditor Editor(nullptr, *Collection);
    Editor.SelectRecord(2);
    // Age starts at column 2, so size 4 makes it span columns 2-5; Diag starts at column 5, and
    // the two overlap on column 5.
    Editor.FieldsModel().setData(Cell(Editor, 1, TFileFormatFieldsModel::colSize), 4, Qt::EditRole);
    const QString Warning = "The fields \"Age\" (columns 2-5) and \"Diag\" (columns 5-102) of record type "
                            "\"Episode\" overlap.\n\nSave anyway?\nSave anyway";
    TScriptedUserPrompter Prompter;
    // The third argument is the scripted answer. false declines, so the first save writes nothing;
    // true on the second save lets it write.
    Prompter.Expect(TPrompt::WarningProceed, Warning, {false});
    Editor.findChild<QPushButton*>("btnSave")->click();
    EXPECT_EQ(FormatFile(), Written);
    Prompter.Expect(TPrompt::WarningProceed, Warning, {true});
    Editor.findChild<QPushButton*>("btnSave")->click();
    TRawDataCollectionsValdrix Reloaded;
    Reloaded.Load(Dir.Path() / "MetaData");
    EXPECT_EQ(
        Reloaded.FindByCode("FF")->RecordSpecs->GetItem(0).ChildSpecs->GetItem(0).FindField("Age")->Size, 4);
}

TEST_F(FileFormatEditor, ClosingWithChangesAsksToSaveDiscardOrCancel) {
    const std::string Written = FormatFile();
    const QString Question = "The file format of FF has changes that are not saved. Save them?";
    TScriptedUserPrompter Prompter;
    {
        TfrmFileFormatEditor Editor(nullptr, *Collection);
        Editor.show();
        Editor.reject();
        // Without changes, reject closes the window without asking anything.
        EXPECT_FALSE(Editor.isVisible()) << "no question without changes";
    }
    {
        TfrmFileFormatEditor Editor(nullptr, *Collection);
        Editor.show();
        Editor.FieldsModel().setData(Cell(Editor, 1, TFileFormatFieldsModel::colFormat), "yyyy",
                                     Qt::EditRole);
        // Answering false to the save question cancels the close, and the window stays visible.
        Prompter.Expect(TPrompt::SaveChanges, Question, {false});
        Editor.reject();
        EXPECT_TRUE(Editor.isVisible());
        // false followed by "Discard" picks the discard button: the window closes and the file is
        // left untouched.
        Prompter.Expect(TPrompt::SaveChanges, Question, {false, "Discard"});
        Editor.close();
        EXPECT_FALSE(Editor.isVisible());
        EXPECT_EQ(FormatFile(), Written);
    }
    TfrmFileFormatEditor Editor(nullptr, *Collection);
    Editor.show();
    Editor.FieldsModel().setData(Cell(Editor, 1, TFileFormatFieldsModel::colFormat), "yyyy", Qt::EditRole);
    // Answering true saves before closing. Period is a field of Header, the record type shown at
    // start, so it is looked up under path {0}.
    Prompter.Expect(TPrompt::SaveChanges, Question, {true});
    Editor.reject();
    EXPECT_FALSE(Editor.isVisible());
    EXPECT_EQ(SavedField({0}, "Period").Format, "yyyy");
}

namespace {

// Answers the next message box by clicking the button captioned Answer, after saving its picture as Name.
void AnswerBox(const QString& Answer, const QString& Name, QStringList& Buttons) {
    // singleShot(0) runs the lambda once control returns to the event loop, which happens inside
    // the message box's own modal loop. AnswerBox must therefore be called before the action that
    // opens the box. Buttons is captured by reference and must outlive that run. The '&' mnemonic
    // markers are stripped before captions are listed and compared.
    QTimer::singleShot(0, [=, &Buttons] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(Box, nullptr);
        valtest::SavePicture(*Box, Name);
        Buttons.clear();
        for (QAbstractButton* Button : Box->buttons())
            Buttons << Button->text().remove('&');
        for (QAbstractButton* Button : Box->buttons())
            if (Button->text().remove('&') == Answer)
                Button->click();
    });
}

} // namespace

TEST_F(FileFormatEditor, TheMessageBoxesOfferSaveAnywayAndSaveDiscardCancel) {
    TfrmFileFormatEditor Editor(nullptr, *Collection);
    Editor.show();
    Editor.SelectRecord(2);
    Editor.FieldsModel().setData(Cell(Editor, 1, TFileFormatFieldsModel::colSize), 4, Qt::EditRole);
    QStringList Buttons;
    // Age's size of 4 overlaps Diag. Closing asks Save, Discard or Cancel, and Discard closes the
    // window.
    AnswerBox("Discard", "file-format-editor-close-question", Buttons);
    Editor.reject();
    EXPECT_EQ(Buttons.size(), 3);
    EXPECT_TRUE(Buttons.contains("Save") && Buttons.contains("Discard") && Buttons.contains("Cancel"))
        << Buttons.join(',').toStdString();
    EXPECT_FALSE(Editor.isVisible());

    // The same editor is shown again with its edit still in the model, so saving raises the
    // overlap warning. That warning offers only Save anyway and Cancel, and answering Save anyway
    // writes Age's size of 4 under Header's first child.
    Editor.show();
    AnswerBox("Save anyway", "file-format-editor-overlap-warning", Buttons);
    Editor.findChild<QPushButton*>("btnSave")->click();
    EXPECT_EQ(Buttons.size(), 2);
    EXPECT_TRUE(Buttons.contains("Save anyway") && Buttons.contains("Cancel"))
        << Buttons.join(',').toStdString();
    EXPECT_EQ(SavedField({0, 0}, "Age").Size, 4);
}
