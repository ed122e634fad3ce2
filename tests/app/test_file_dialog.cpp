// Tests of choosing a data file and its collection, and of the start page's commands.
#include "AppTestSupport.h"

#include "app/dialogLocateRawDataFile.h"
#include "app/formStartPage.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/unitLinkLabel.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitFileHistory.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>

#include <fstream>

using namespace valtest;

namespace {

// Each test builds a system on the fixture's folders and initialises it. Type sets the text and
// emits textEdited by hand, because setText alone does not emit that signal, so the dialog reacts
// as it would to typing.
class TFileDialogTest : public TAppTest {
protected:
    TPlyxValidationSystem& Initialised() {
        TPlyxValidationSystem& Made = MakeSystemOnFixture();
        Made.Initialize();
        return Made;
    }
    static void Type(TdlgLocateRawDataFile& Dialog, const QString& Text) {
        auto* Name = Dialog.findChild<QLineEdit*>("txtFileName");
        Name->setText(Text);
        emit Name->textEdited(Text);
    }
    // A real Return key event is sent to the name field so that the dialog's own key handling
    // runs.
    static void Enter(TdlgLocateRawDataFile& Dialog) {
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(Dialog.findChild<QLineEdit*>("txtFileName"), &Press);
    }
};

} // namespace

TEST_F(TFileDialogTest, TwoCollectionsTakeTheFileOnPageOneAndTheCollectionOnPageTwo) {
    TPlyxValidationSystem& Made = Initialised();
    // The option is stored here with a trailing slash, yet Folder() reports the path without one,
    // and the dialog writes it back without one after validating.
    Made.WriteUserOption("LastOpenPath", Data.string() + "/");
    TdlgLocateRawDataFile Dialog(Made);
    EXPECT_EQ(Dialog.Folder(), QString::fromStdString(Data.string()));
    auto* Pages = Dialog.findChild<QTabWidget*>("pgcMain");
    auto* Next = Dialog.findChild<QPushButton*>("btnNext");
    auto* Confirmation = Dialog.findChild<QLabel*>("lblConfFileName");
    EXPECT_EQ(Next->text(), "&Next");
    EXPECT_TRUE(Pages->isTabVisible(1));
    EXPECT_EQ(Confirmation->text(), "No file has been selected.");
    // With no file chosen, the confirmation text is shown in red.
    EXPECT_EQ(Confirmation->palette().color(QPalette::WindowText), QColor(Qt::red));

    // Next with no file only shows the message and stays on page 0.
    Prompts.Expect(TPrompt::Information, "No file has been selected.");
    Next->click();
    EXPECT_EQ(Pages->currentIndex(), 0);
    Type(Dialog, "absent.txt");
    EXPECT_EQ(Confirmation->text(), "Specified file doesn't exist.");
    Prompts.Expect(TPrompt::Information, "Specified file doesn't exist. Please select another.");
    Next->click();
    // Changing the tab directly is also refused while the file does not exist; no prompt is
    // expected, so none may appear.
    Pages->setCurrentIndex(1); // the tab is refused too, silently
    EXPECT_EQ(Pages->currentIndex(), 0);

    Type(Dialog, "test.txt");
    EXPECT_TRUE(Confirmation->text().endsWith("test.txt"));
    EXPECT_NE(Confirmation->palette().color(QPalette::WindowText), QColor(Qt::red));
    Dialog.show();
    SavePicture(Dialog, "dialogLocateRawDataFile-page1");
    Next->click();
    EXPECT_EQ(Pages->currentIndex(), 1);
    auto* Formats = Dialog.findChild<QListWidget*>("lstDataFormats");
    // With two enabled collections, page two lists both, and TESTB is second.
    ASSERT_EQ(Formats->count(), 2);
    EXPECT_EQ(Formats->item(1)->text(), "Test items only (TESTB)");
    // Validate with no row selected raises this message and leaves the dialog open.
    Prompts.Expect(TPrompt::Information, "No data format has been selected.");
    Dialog.findChild<QPushButton*>("btnValidate")->click();
    Formats->setCurrentRow(1);
    Formats->item(1)->setSelected(true);
    // Back and forth clears the chosen format.
    Pages->setCurrentIndex(0);
    Pages->setCurrentIndex(1);
    EXPECT_EQ(Dialog.GetCollectionCode(), "");
    Formats->setCurrentRow(0);
    Formats->item(0)->setSelected(true);
    SavePicture(Dialog, "dialogLocateRawDataFile-page2");
    Dialog.findChild<QPushButton*>("btnValidate")->click();
    // Validate accepts with the first row, "TEST", and the file name comes back as the full path
    // joined from the shown folder and the typed name.
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.GetFileName(), QString::fromStdString(DataFile("test.txt")));
    EXPECT_EQ(Dialog.GetCollectionCode(), "TEST");
    EXPECT_EQ(Made.ReadUserOption("LastOpenPath", ""), Data.string());
}

TEST_F(TFileDialogTest, CollectionListsShowWholeNames) {
    TPlyxValidationSystem& Made = Initialised();
    // Names wider than the dialog's list was before it fitted its entries (some 600 pixels).
    std::string Long = "Gantrel admitted patient care";
    while (QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(Long)) < 620)
        Long += " episodes";
    for (const char* Code : {"TEST", "TESTB"})
        Made.DataCollections()->FindByCode(Code)->Description = Long;
    Made.WriteUserOption("LastOpenPath", Data.string() + "/");
    TdlgLocateRawDataFile Dialog(Made);
    Type(Dialog, "test.txt");
    Dialog.show();
    Dialog.findChild<QPushButton*>("btnNext")->click();
    TdlgChooseDataCollection Chooser(Made);
    Chooser.show();
    QApplication::processEvents();
    // The locate dialog's second page and the chooser both name their list lstDataFormats. Every
    // entry, including its code suffix, must fit within that list's viewport width.
    for (QDialog* Shown : {static_cast<QDialog*>(&Dialog), static_cast<QDialog*>(&Chooser)}) {
        auto* Formats = Shown->findChild<QListWidget*>("lstDataFormats");
        ASSERT_EQ(Formats->count(), 2);
        for (int Row = 0; Row < 2; ++Row) {
            const QString Text = Formats->item(Row)->text();
            EXPECT_TRUE(Text.endsWith("(TEST)") || Text.endsWith("(TESTB)")) << Text.toStdString();
            EXPECT_LE(QFontMetrics(Formats->font()).horizontalAdvance(Text), Formats->viewport()->width())
                << Shown->objectName().toStdString();
        }
    }
    SavePicture(Dialog, "dialogLocateRawDataFile-page2-whole-names");
    SavePicture(Chooser, "dlgChooseDataCollection");
}

TEST_F(TFileDialogTest, OneEnabledCollectionFinishesOnPageOne) {
    TPlyxValidationSystem& Made = Initialised();
    // With TEST disabled, only TESTB remains enabled, so page two is hidden, Next reads
    // "&Validate" and that collection is taken without asking.
    Made.DataCollections()->FindByCode("TEST")->SetCollectionEnabled(false);
    TdlgLocateRawDataFile Dialog(Made);
    EXPECT_FALSE(Dialog.findChild<QTabWidget*>("pgcMain")->isTabVisible(1));
    EXPECT_EQ(Dialog.findChild<QPushButton*>("btnNext")->text(), "&Validate");
    // A name with a folder part relative to the folder shown.
    Dialog.GoToFolder(QString::fromStdString(Folders.Root.string()));
    Type(Dialog, "files/items.txt");
    Dialog.findChild<QPushButton*>("btnNext")->click();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.GetFileName(), QString::fromStdString(DataFile("items.txt")));
    EXPECT_EQ(Dialog.GetCollectionCode(), "TESTB");
}

TEST_F(TFileDialogTest, AMaskListsMatchingFilesAndEveryFolderAndEnterFollowsATypedName) {
    TPlyxValidationSystem& Made = Initialised();
    fs::create_directories(Data / "sub");
    std::ofstream(Data / "notes.doc") << "x";
    TdlgLocateRawDataFile Dialog(Made);
    // Without a usable last folder the dialog opens at the home folder.
    EXPECT_EQ(Dialog.Folder(), QDir::homePath());
    Dialog.GoToFolder(QString::fromStdString(Data.string()));
    // A name with a wildcard becomes the model's name filter. WaitFor is needed because
    // QFileSystemModel fills its rows asynchronously.
    Type(Dialog, "*.txt");
    ASSERT_TRUE(WaitFor([&] { return Dialog.Model()->nameFilters() == QStringList{"*.txt"}; }));
    QFileSystemModel* Model = Dialog.Model();
    const QModelIndex Root = Model->index(Dialog.Folder());
    // There are four rows: three .txt files plus the folder "sub", which the filter does not hide,
    // while notes.doc is left out.
    ASSERT_TRUE(WaitFor([&] { return Model->rowCount(Root) == 4; })) << Model->rowCount(Root);
    QStringList Names;
    for (int Row = 0; Row < Model->rowCount(Root); ++Row)
        Names << Model->fileName(Model->index(Row, 0, Root));
    Names.sort();
    EXPECT_EQ(Names, (QStringList{"items.txt", "sub", "test.txt", "unknown.txt"}));
    // Emptying the name clears the filter again.
    Type(Dialog, "");
    ASSERT_TRUE(WaitFor([&] { return Model->nameFilters().isEmpty(); }));

    // Enter on a folder goes there; on a file's full name it goes to its folder and on to page two.
    Type(Dialog, QString::fromStdString((Data / "sub").string()));
    // Enter on a folder path goes into that folder and stays on page 0.
    Enter(Dialog);
    EXPECT_EQ(Dialog.Folder(), QString::fromStdString((Data / "sub").string()));
    // Enter on a file's full path moves to the file's folder and goes on to page two with that
    // file chosen.
    Type(Dialog, QString::fromStdString(DataFile("unknown.txt")));
    Enter(Dialog);
    EXPECT_EQ(Dialog.Folder(), QString::fromStdString(Data.string()));
    EXPECT_EQ(Dialog.findChild<QTabWidget*>("pgcMain")->currentIndex(), 1);
    EXPECT_EQ(Dialog.GetFileName(), QString::fromStdString(DataFile("unknown.txt")));
}

TEST_F(TFileDialogTest, TheCollectionOnlyDialogChoosesIgnoringCase) {
    TPlyxValidationSystem& Made = Initialised();
    TdlgChooseDataCollection Dialog(Made);
    EXPECT_EQ(Dialog.windowTitle(), "Choose a data format...");
    Prompts.Expect(TPrompt::Information, "No data format has been selected.");
    Dialog.findChild<QPushButton*>("btnSelect")->click();
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    // Codes are matched ignoring case, and the getter returns the collection's own case; an
    // unknown code clears the selection.
    Dialog.SetSelectedCollectionCode("testb");
    EXPECT_EQ(Dialog.GetSelectedCollectionCode(), "TESTB");
    Dialog.SetSelectedCollectionCode("NONE");
    EXPECT_EQ(Dialog.GetSelectedCollectionCode(), "");
    Dialog.SetSelectedCollectionCode("test");
    Dialog.findChild<QPushButton*>("btnSelect")->click();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
}

TEST_F(TFileDialogTest, TheStartPageTicksCollectionsAndListsTheFourNewestFiles) {
    TPlyxValidationSystem& Made = Initialised();
    // Five files are added to the history in order. Only four labels are shown, and the first is
    // file4, the file added last.
    for (int Index = 0; Index < 5; ++Index) {
        const std::string Name = DataFile("file" + std::to_string(Index) + ".txt");
        std::ofstream(Name) << "I001\n";
        Made.GetFileHistory().AddFile(Name, "TESTB");
    }
    TfrmStartPage Page(Made);
    Page.resize(800, 600);
    Page.show();
    const QList<TLinkLabel*> Recent = Page.findChildren<TLinkLabel*>("lblLastValidatedFile");
    ASSERT_EQ(Recent.size(), 4);
    EXPECT_TRUE(Recent[0]->text().endsWith("file4.txt (TESTB data)"));
    EXPECT_EQ(Page.findChild<TLinkLabel*>("lblChoose")->text(), "Choose another file to validate...");
    EXPECT_TRUE(Page.findChild<QPushButton*>("btnDeveloperFacilities")->isHidden());

    // Unticking a collection writes "<code>_Enabled" as "N" at once, so the user option changes
    // without any further step.
    QList<QCheckBox*> Ticks = Page.findChildren<QCheckBox*>("chkLoadedSpecificationAvailable");
    ASSERT_EQ(Ticks.size(), 2);
    for (QCheckBox* Tick : Ticks)
        Tick->setChecked(false);
    EXPECT_EQ(Made.ReadUserOption("TEST_Enabled", ""), "N");
    EXPECT_FALSE(IsAnyCollectionEnabled(Made));
    // With no collection ticked, "choose another file" shows the message and queues no command.
    Prompts.Expect(TPrompt::Information, "Please tick at least one data specification!");
    emit Page.findChild<TLinkLabel*>("lblChoose")->clicked();
    EXPECT_FALSE(Made.CommandProcessor().HasCommands());

    // A recent file: queued for validation (no file loaded, so nothing is asked).
    emit Recent[1]->clicked();
    EXPECT_TRUE(Made.CommandProcessor().HasCommands());
}

// The /DEVELOPMENT switch shows the button, but it stays disabled until SetDeveloperFacilities
// supplies a handler. click() does nothing on a disabled button, so Opened reaching 1 also shows
// that setting the handler enabled it.
TEST_F(TFileDialogTest, TheDeveloperButtonShowsWithTheDevelopmentSwitch) {
    TPlyxValidationSystem& Made = MakeSystemOnFixture({"/DEVELOPMENT"});
    Made.Initialize();
    TfrmStartPage Page(Made);
    auto* Button = Page.findChild<QPushButton*>("btnDeveloperFacilities");
    EXPECT_FALSE(Button->isHidden());
    EXPECT_FALSE(Button->isEnabled());
    int Opened = 0;
    Page.SetDeveloperFacilities([&](QWidget&) { ++Opened; });
    Button->click();
    EXPECT_EQ(Opened, 1);
}
