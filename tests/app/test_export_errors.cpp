// Tests of the export dialog's name rules and of "&Export Errors...": the preset, every format, Copy, Send,
// a blank name and the stored export folder.
#include "app/dialogPlyxExport.h"
#include "app/unitExportSupport.h"
#include "app/unitResultViews.h"

#include "common/unitUtility.h"
#include "foundation/unitTempFileManager.h"
#include "foundation/unitTextCodec.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/ScriptedUserPrompter.h"
#include "ui/ui_test_support.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitExportWriters.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using valtest::TPrompt;

// The dialog is driven directly, without ExportErrors, and the scripted prompter stands in for the
// information box that the blank Save raises.
TEST(ExportDialog, NamesFollowTheFormatAndABlankNameIsRefused) {
    valtest::TScriptedUserPrompter Prompts;
    TdlgPlyxExport Dialog;
    EXPECT_EQ(Dialog.windowTitle(), "Plyx Export...");
    auto* Formats = Dialog.findChild<QComboBox*>("cmbExportFormat");
    // Indices used elsewhere in these tests follow from the names they produce: 0 gives .xlsx, 3
    // gives .html, 4 gives .xml, 7 gives .txt, 8 gives .csv and 12 gives .sql.
    ASSERT_EQ(Formats->count(), 13);
    EXPECT_EQ(Formats->itemText(0), "MS Excel (*.xlsx)");
    EXPECT_EQ(Formats->itemText(12), "SQL Script File (*.sql)");

    Dialog.SetFileName("/tmp/out.TXT"); // the extension chooses the format, ignoring case
    EXPECT_EQ(Dialog.FormatIndex(), 7);
    EXPECT_EQ(Dialog.FileName(), "/tmp/out.txt");
    // Choosing a format rewrites the extension of the name already there, so out.txt becomes
    // out.html.
    Dialog.SetFormatIndex(3);
    EXPECT_EQ(Dialog.FileName(), "/tmp/out.html");
    // The dot in the folder "a.b" is not read as an extension, so the bare name "plain" gets the
    // current format's ".html" added.
    Dialog.SetFileName("/tmp/a.b/plain");
    EXPECT_EQ(Dialog.FileName(), "/tmp/a.b/plain.html");
    // An empty name stays empty and no extension is added to it.
    Dialog.SetFileName("");
    EXPECT_EQ(Dialog.FileName(), "");

    // The expectation must be registered before the click that raises the box; the refused Save
    // leaves Destination at None, while Copy takes the empty name.
    Prompts.Expect(TPrompt::Information, "File Name cannot be blank");
    Dialog.SaveClicked();
    EXPECT_EQ(Dialog.Destination(), TdlgPlyxExport::TDestination::None);
    Dialog.CopyClicked();
    EXPECT_EQ(Dialog.Destination(), TdlgPlyxExport::TDestination::Clipboard);

    // show() is needed before comparing x positions, because only a laid-out dialog places Copy to
    // the left of Send once Save is hidden.
    Dialog.SetVisibleButtons(false, true, true);
    Dialog.show();
    EXPECT_FALSE(Dialog.findChild<QPushButton*>("btnSave")->isVisible());
    EXPECT_LT(Dialog.findChild<QPushButton*>("btnCopy")->x(), Dialog.findChild<QPushButton*>("btnSend")->x());
    valtest::SavePicture(Dialog, "export_dialog");
}

class ExportErrorsTest : public ::testing::Test {
protected:
    // Sample() loads the shared sample system first, and the temp folder is set up only when no
    // folder exists yet. Deleting DefaultExportPath makes each test's first preset come from the
    // data file's folder.
    void SetUp() override {
        uitest::Sample();
        if (TempFileManager().Folder().empty())
            TempFileManager().SetupFolder();
        ASSERT_TRUE(Folder.isValid());
        System().DeleteUserOption("DefaultExportPath");
    }
    TPlyxValidationSystem& System() { return uitest::Sample().System(); }
    //! Answers the export dialog: keeps the preset in Preset, then types Name (unless null), chooses Format
    //! and presses Button ("Save", "Copy" or "Send").
    void Answer(QString* Preset, const QString* Name, int Format, const QString& Button) {
        // Pointers are captured by value, so the strings behind Preset and Name must outlive the
        // ExportErrors call. The format is set before the name, so a typed name takes the chosen
        // format's extension and the preset is read before either change.
        Prompts.OnModal("dlgPlyxExport", [=](QDialog& Dialog) {
            auto& Export = static_cast<TdlgPlyxExport&>(Dialog);
            if (Preset)
                *Preset = Export.FileName();
            Export.SetFormatIndex(Format);
            if (Name)
                Export.SetFileName(*Name);
            Export.findChild<QCheckBox*>("chkOpenFile")->setChecked(false);
            if (Button == "Save")
                Export.SaveClicked();
            else if (Button == "Copy")
                Export.CopyClicked();
            else
                Export.SendClicked();
            // Returning result() hands the outcome set by the clicked button back as the modal's
            // result.
            return Export.result();
        });
    }
    valtest::TScriptedUserPrompter Prompts;
    // Desk records each mail request as a pair of file and subject in Mails, and MailResult sets
    // what the next request reports.
    valtest::TRecordingDesktop Desk;
    QTemporaryDir Folder;
};

TEST_F(ExportErrorsTest, PresetFromTheDataFilesFolderThenFromTheStoredFolder) {
    QString Preset;
    const QString Target = Folder.filePath("errors");
    // "errors" is typed without an extension under format 8, so the file is written as errors.csv,
    // while the preset read beforehand still carries the default .xlsx.
    Answer(&Preset, &Target, 8, "Save");
    ExportErrors(System());
    // The expected preset is built from the data file's folder, the description with illegal
    // folder characters removed and converted from Windows-1252 to UTF-8, and " - Errors.xlsx".
    const std::string Description =
        RemoveIllegalFolderChars(System().CurrentFile()->DataCollection().Description);
    EXPECT_EQ(Preset.toStdString(),
              (QFileInfo(QString::fromStdString(uitest::SampleDataFile())).absolutePath() + "/" +
               QString::fromUtf8(Win1252ToUtf8(Description)) + " - Errors.xlsx")
                  .toStdString());
    EXPECT_TRUE(QFile::exists(Folder.filePath("errors.csv")));
    // A save stores its folder with a trailing slash, and the next export's preset then starts in
    // that folder.
    EXPECT_EQ(System().ReadUserOption("DefaultExportPath", ""), (Folder.path() + "/").toStdString());

    Answer(&Preset, nullptr, 8, "Save");
    ExportErrors(System());
    EXPECT_TRUE(Preset.startsWith(Folder.path() + "/"));
}

TEST_F(ExportErrorsTest, EveryFormatCopyAndSend) {
    // Each format writes "all" plus its extension from ExportFormatList. The file must be over 100
    // bytes, so an empty file fails.
    for (int Format = 0; Format < 13; ++Format) {
        const QString Target = Folder.filePath("all");
        Answer(nullptr, &Target, Format, "Save");
        ExportErrors(System());
        const QString Written = Folder.filePath(
            "all" + QString::fromStdString(ExportExtension(ExportFormatList()[Format].Format)));
        EXPECT_TRUE(QFile::exists(Written)) << Written.toStdString();
        EXPECT_GT(QFileInfo(Written).size(), 100) << Written.toStdString();
    }
    const QString Csv = Folder.filePath("all.csv");
    QFile File(Csv);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Bytes = File.readAll();
    EXPECT_TRUE(Bytes.startsWith("RecordName,LineNo,FieldName,Action,ErrorCode,Description,DataValue"));
    EXPECT_TRUE(Bytes.contains("EE008.2"));

    // Clearing the clipboard first means the check passes only if Copy put the errors there.
    QApplication::clipboard()->clear();
    Answer(nullptr, nullptr, 0, "Copy");
    ExportErrors(System());
    EXPECT_TRUE(QApplication::clipboard()->text().contains("EE008.2"));

    const QString Mailed = Folder.filePath("mailed");
    Answer(nullptr, &Mailed, 3, "Send");
    ExportErrors(System());
    ASSERT_EQ(Desk.Mails.size(), 1u);
    EXPECT_EQ(Desk.Mails[0].first, Folder.filePath("mailed.html"));
    EXPECT_EQ(Desk.Mails[0].second, "Exported File From " + ApplicationTitle());
    // Mails is checked before this step, so only the first Send is counted; with MailResult 3 the
    // second Send makes ExportErrors throw.
    Desk.MailResult = 3;
    Answer(nullptr, &Mailed, 3, "Send");
    EXPECT_THROW(ExportErrors(System()), Exception);
}

TEST_F(ExportErrorsTest, ABlankNameWritesPlyxExportedInThePrivateFolderAndStoresNothing) {
    System().WriteUserOption("DefaultExportPath", (Folder.path() + "/").toStdString());
    const QString Blank = "  ";
    // Save refuses "  " with the information box, so this first export writes nothing.
    Answer(nullptr, &Blank, 4, "Save");
    // A blank name is refused by Save; Copy and Send take it.
    Prompts.Expect(TPrompt::Information, "File Name cannot be blank");
    ExportErrors(System());
    // Send takes the blank name as PlyxExported in the temp file folder, with format 4's .xml
    // extension.
    Answer(nullptr, &Blank, 4, "Send");
    ExportErrors(System());
    ASSERT_EQ(Desk.Mails.size(), 1u);
    EXPECT_EQ(Desk.Mails[0].first,
              QDir(QFile::decodeName(TempFileManager().Folder().c_str())).filePath("PlyxExported.xml"));
    // The blank Send leaves the stored folder as it was written before the test.
    EXPECT_EQ(System().ReadUserOption("DefaultExportPath", ""), (Folder.path() + "/").toStdString());
}
