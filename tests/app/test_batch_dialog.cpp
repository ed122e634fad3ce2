// "Batch validation...": the plain helpers of the dialog, and the dialog reached from the main window in
// internal mode, run over Mondrel files with the upload into a production database.
#include "AppTestSupport.h"

#include "app/dialogBatchManager.h"
#include "app/dialogBatchOptions.h"
#include "app/dialogLocateRawDataFile.h"
#include "app/dialogSectionFolder.h"
#include "app/formMain.h"
#include "app/unitDataLoadingMenu.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitStartup.h"
#include "foundation/unitXMLFile.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "submission/unitDataLoadingPlugin.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

using namespace valtest;

namespace {

// Plain helpers, tested without any window: parsing progress commands, the result file's name,
// header and lines, the financial-year filter entries, and file masks.
TEST(BatchDialogHelpers, ProgressCommandsResultLinesNamesYearsAndMasks) {
    struct TCommandCase {
        const char* Message;
        std::optional<std::pair<QString, QString>> Command;
    } const Commands[] = {
        {"@NewTitle=Validating", std::pair<QString, QString>{"NewTitle", "Validating"}},
        {"@ValidationFile=/d/a=b.txt", std::pair<QString, QString>{"ValidationFile", "/d/a=b.txt"}},
        {"@IncAction", std::pair<QString, QString>{"IncAction", ""}},
        {"Reading lines", std::nullopt},
    };
    // A message that starts with @ is a command. Its name runs to the first "=", so an argument
    // that itself holds "=", as in "/d/a=b.txt", stays whole. A command without "=" has an empty
    // argument, and a message without @ is no command.
    for (const TCommandCase& Case : Commands) {
        const std::optional<TProgressCommand> Got = ParseProgressCommand(pkProgress, Case.Message);
        ASSERT_EQ(Got.has_value(), Case.Command.has_value()) << Case.Message;
        if (Got) {
            EXPECT_EQ(QString::fromStdString(Got->Name), Case.Command->first);
            EXPECT_EQ(QString::fromStdString(Got->Argument), Case.Command->second);
        }
    }

    // The name holds minutes, hours, day, month and year in that order, so 14:05 on 3 July 2024
    // gives 05 14 03 07 2024.
    EXPECT_EQ(BatchResultFileName(QDateTime(QDate(2024, 7, 3), QTime(14, 5))),
              "BatchProcessingResult_051403072024.csv");
    EXPECT_EQ(BatchResultHeaderLine(), "ID,Status,FileName,Data Collection,Passed,TotalRecord,GoodRecords,"
                                       "RejectdRecord,WarningRecord,UnidentifiedLines,Processing Notes");
    TBatchRow Row;
    Row.ID = 3;
    Row.Status = "Complete";
    Row.FileName = "a,b.txt";
    Row.DataCollection = "Mondrel1920";
    Row.Passed = false;
    Row.TotalRecords = 4;
    Row.GoodRecords = 2;
    Row.RejectedRecords = 1;
    Row.WarningRecords = "1";
    Row.UnidentifiedLines = 0;
    Row.ProcessingNotes = "Processing messages:\r\nFirst \"one\"\n\nSecond";
    // Traced: the file name holds a comma and is quoted. Passed false becomes " FAIL", with a
    // leading space. In the notes, each CR LF and each LF becomes one space, so the blank line
    // gives two spaces, and each quote is doubled.
    EXPECT_EQ(BatchResultLine(Row), "3,Complete,\"a,b.txt\",Mondrel1920, FAIL,4,2,1,1,0,\"Processing "
                                    "messages: First \"\"one\"\"  Second\"");
    TBatchRow Pending;
    Pending.ID = 0;
    Pending.Status = "Pending";
    Pending.FileName = "x.txt";
    Pending.DataCollection = "Mondrel1920";
    // A row without results has a single space for Passed and empty number fields; its name has no
    // comma and needs no quotes.
    EXPECT_EQ(BatchResultLine(Pending), "0,Pending,x.txt,Mondrel1920, ,,,,,,");

    // The entries start with "All years" and go back one year at a time to 2006-07. On 1 March
    // 2020 the latest entry is 2019-20, while by 1 July 2020 it is 2020-21.
    const QStringList Years = FinancialYearFilterEntries(QDate(2020, 3, 1));
    EXPECT_EQ(Years.mid(0, 3), (QStringList{"All years", "2019-20", "2018-19"}));
    EXPECT_EQ(Years.last(), "2006-07");
    EXPECT_EQ(FinancialYearFilterEntries(QDate(2020, 7, 1)).at(1), "2020-21");

    // Masks match without regard to case, "*.*" also matches a name that has no dot, and "?"
    // stands for one character.
    struct TMaskCase {
        const char* Name;
        const char* Mask;
        bool Match;
    } const Masks[] = {{"README", "*.*", true},
                       {"a.TXT", "*.txt", true},
                       {"a.txt", "*.TXT", true},
                       {"a.csv", "*.txt", false},
                       {"12345678.079", "*.07?", true}};
    for (const TMaskCase& Case : Masks)
        EXPECT_EQ(MatchesFileMask(Case.Name, Case.Mask), Case.Match) << Case.Name << " " << Case.Mask;
}

//! Sets an environment variable for the life of the object.
class TEnv {
public:
    // Keeps the old value, if there was one, so the destructor can put it back. A variable that
    // was not set before is removed again instead.
    TEnv(const char* Name, const std::string& Value) : FName(Name) {
        if (const char* Old = std::getenv(Name))
            FOld = Old;
        ::setenv(Name, Value.c_str(), 1);
    }
    ~TEnv() {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    // The name as passed in. It is kept as a pointer, so it must outlive the object, as the string
    // literals used here do.
    const char* FName;
    // Empty when the variable was not set before the object changed it.
    std::optional<std::string> FOld;
};

// Builds a small data file for Provider and Month from fixed-width pieces. It has one first line
// and three lines starting with "E", each ended by CR LF, with Month placed into dates of 2019.
std::string MondrelFile(const std::string& Provider, const std::string& Month) {
    std::string Text = Provider + "ABC0000000101082019" + "0003NN01" + Month + "2019" + "28" + Month +
                       "2019" + "V1  12  \r\n";
    for (int I = 1; I <= 3; ++I)
        Text += "E0000000" + std::to_string(I) + "0101198011200" + "03" + Month + "2019" + "03" + Month +
                "2019" + "1012300000015000A01   \r\n";
    return Text;
}

// Adds to the window tests' world a private HOME and XDG_CONFIG_HOME, and the Mondrel metadata
// copied from the source tree. It also makes a batch folder with three data files, one of them in
// "sub", plus notes.csv, which the masks must leave out. The upload folder is named in the
// production settings.
class BatchDialogWindowTest : public TAppTest {
protected:
    // Both variables are set in the initialiser list, before the constructor body asks for the
    // data loading settings file name.
    BatchDialogWindowTest()
        : FHome("HOME", (Folders.Root / "home").string()),
          FConfig("XDG_CONFIG_HOME", (Folders.Root / "cfg").string()) {
        fs::create_directories(Folders.Root / "home");
        fs::copy(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/Mondrel", Metadata / "Mondrel",
                 fs::copy_options::recursive);
        Batch = Folders.Root / "batch";
        fs::create_directories(Batch / "sub");
        for (const auto& [Name, Month] : std::vector<std::pair<const char*, const char*>>{
                 {"one.txt", "07"}, {"two.txt", "08"}, {"sub/three.txt", "09"}}) {
            std::ofstream(Batch / Name, std::ios::binary) << MondrelFile("12345678", Month);
        }
        std::ofstream(Batch / "notes.csv") << "x";
        // The upload folder; all three PRODUCTION settings written below point at it.
        Upload = Folders.Root / "Submissions/Mondrel/RawData";
        fs::create_directories(Upload);
        fs::create_directories(fs::path(TDataLoadingPlugin::GetSettingsFileName()).parent_path());
        TXMLFile Settings(TDataLoadingPlugin::GetSettingsFileName());
        for (const char* Key : {"SummaryDBPath", "RawFileUploadFolderPath", "RawDataDBFolderPath"})
            Settings.WriteSectionString("Mondrel:PRODUCTION", Key, Upload.string());
    }
    //! Answers the collection chooser with Code.
    void ChooseCollection(const QString& Code) {
        // Registers an answer for the dialog named dlgChooseDataCollection: it selects Code and
        // accepts.
        Prompts.OnModal("dlgChooseDataCollection", [Code](QDialog& Dialog) {
            static_cast<TdlgChooseDataCollection&>(Dialog).SetSelectedCollectionCode(Code);
            return int(QDialog::Accepted);
        });
    }
    // Collects the display texts of one column of the batch model, from the top row down.
    static QStringList Column(TdlgBatchValidation& Dialog, int Column) {
        QStringList Values;
        for (int R = 0; R < Dialog.Model().rowCount(); ++R)
            Values << Dialog.Model().data(Dialog.Model().index(R, Column), Qt::DisplayRole).toString();
        return Values;
    }
    // These are members of this class, so they are made after the base's Folders and are destroyed
    // before it. The original values come back before the base's folders go.
    TEnv FHome, FConfig;
    fs::path Batch, Upload;
};

TEST_F(BatchDialogWindowTest, TheMenuOpensTheBatchWhichAddsRunsCancelsResumesAndSaves) {
    // Started with /PX, the main window offers the internal options that the label lists below.
    MakeSystemOnFixture({"/PX"});
    TfrmMain Main(*System);
    ASSERT_TRUE(Main.StartUp());
    WireDataLoading(Main);
    const QString BatchFolder = QString::fromStdString(Batch.string());

    bool Opened = false;
    // All the dialog's steps run inside this handler while the modal dialog is open. Opened
    // confirms that the handler ran at all.
    Prompts.OnModal("dlgBatchValidation", [&](QDialog& Shown) {
        Opened = true;
        auto& Dialog = static_cast<TdlgBatchValidation&>(Shown);
        EXPECT_EQ(Dialog.windowTitle(), "Batch validation...");
        auto* Options = Dialog.findChild<QLabel*>("lblOptions");
        EXPECT_EQ(Options->text(),
                  "Enabled options: Export validation report (Korvane Internal), Submission upload "
                  "(Korvane Internal), Email validation reports (Korvane Internal)");

        // "Add folder(s)" takes the tree, "Add folder" again adds nothing twice.
        Prompts.Expect(TPrompt::ChooseFolder, "Select folder to add:", {true, BatchFolder});
        // "Add folder(s)" also takes sub folders. The mask "*.TXT" matches the .txt files
        // regardless of case and leaves notes.csv out.
        ChooseCollection("Mondrel1920");
        Dialog.findChild<QLineEdit*>("txtFilter")->setText("*.TXT");
        Dialog.findChild<QPushButton*>("btnAddFolders")->click();
        // Adding the same folder without its sub folders finds only files already listed, so the
        // list stays at the three files.
        Prompts.Expect(TPrompt::ChooseFolder, "Select folder to add:", {true, BatchFolder});
        Dialog.findChild<QLineEdit*>("txtFilter")->setText("*.txt");
        Dialog.findChild<QPushButton*>("btnAddFolder")->click();
        // Column 1 holds the file name alone, and column 2 holds the collection code.
        EXPECT_EQ(Column(Dialog, 1), (QStringList{"one.txt", "two.txt", "three.txt"}));
        EXPECT_EQ(Column(Dialog, 2), (QStringList{"Mondrel1920", "Mondrel1920", "Mondrel1920"}));

        // "Options": the e-mail off; the label follows and the flags are saved.
        Prompts.OnModal("dlgBatchValidationOptions", [](QDialog& OptionsDialog) {
            // Item 2 is the e-mail option. Unchecking it and pressing OK drops that option from
            // the label.
            auto* List = OptionsDialog.findChild<QListWidget*>("cxCheckListBoxSaveOptions");
            EXPECT_EQ(List->count(), 3);
            List->item(2)->setCheckState(Qt::Unchecked);
            OptionsDialog.show();
            SavePicture(OptionsDialog, "dlgBatchValidationOptions");
            static_cast<TdlgBatchValidationOptions&>(OptionsDialog).btnOKClick();
            return int(QDialog::Accepted);
        });
        Dialog.findChild<QPushButton*>("btnChangeOptions")->click();
        EXPECT_EQ(Options->text(), "Enabled options: Export validation report (Korvane Internal), Submission "
                                   "upload (Korvane Internal)");

        // A cancel during the second file stops after it.
        QStringList Seen;
        // The handler runs from the model's dataChanged inside the run, which is how a click can
        // reach the dialog while a file is still being processed.
        QObject::connect(&Dialog.Model(), &QAbstractItemModel::dataChanged, &Dialog,
                         [&](const QModelIndex& From) {
                             const TBatchRow& Row = Dialog.Model().Row(From.row());
                             Seen << Row.FileName + ":" + Row.Status;
                             if (Row.FileName == "two.txt" && Row.Status == "Processing") {
                                 Prompts.Expect(TPrompt::Confirm, "Stop processing file?");
                                 Dialog.findChild<QPushButton*>("btnCancel")->click();
                             }
                         });
        // The click returns only after the run; column 0 is each row's status.
        Dialog.findChild<QPushButton*>("btnStartProcessing")->click();
        EXPECT_EQ(Column(Dialog, 0), (QStringList{"Complete", "Complete", "Pending"}));
        EXPECT_TRUE(Seen.contains("one.txt:Processing"));
        // For one.txt, column 3 is Passed, column 4 the total of 4 records (the first line and
        // three E lines), and column 8 the unidentified lines.
        EXPECT_EQ(Column(Dialog, 3).at(0), "PASS");
        EXPECT_EQ(Column(Dialog, 4).at(0), "4");
        EXPECT_EQ(Column(Dialog, 8).at(0), "0");
        // Once the run is over, the save button shows and the progress panel is hidden.
        EXPECT_FALSE(Dialog.findChild<QPushButton*>("btnSaveBatchResult")->isHidden());
        EXPECT_TRUE(Dialog.findChild<QWidget*>("pnlProgress")->isHidden());
        Dialog.show();
        SavePicture(Dialog, "dlgBatchValidation");

        // "Save Batch Result" into the chosen folder.
        const fs::path Results = Folders.Root / "results";
        fs::create_directories(Results);
        Prompts.OnModal("DlgSpecifyAFolder", [&](QDialog& Folder) {
            Folder.findChild<QLineEdit*>("edtFolder")->setText(QString::fromStdString(Results.string()));
            return int(QDialog::Accepted);
        });
        // Now is replaced so the file name is fixed: 14:05 on 3 July 2024 gives
        // BatchProcessingResult_051403072024.csv.
        Dialog.Now = [] { return QDateTime(QDate(2024, 7, 3), QTime(14, 5)); };
        Prompts.Expect(TPrompt::Information, "BatchProcessingResult_051403072024.csv has been saved in " +
                                                 QString::fromStdString(Results.string()));
        Dialog.findChild<QPushButton*>("btnSaveBatchResult")->click();
        std::ifstream In(Results / "BatchProcessingResult_051403072024.csv", std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        // rfind at position 0 checks that the file starts with the header. Each row follows a CR
        // LF, with IDs counted from 0, and three.txt is still saved as Pending.
        EXPECT_EQ(Text.str().rfind("ID,Status,FileName,Data Collection,Passed,", 0), 0u);
        EXPECT_NE(Text.str().find("\r\n0,Complete,one.txt,Mondrel1920, PASS,4,4,0,0,0,"), std::string::npos)
            << Text.str();
        EXPECT_NE(Text.str().find("\r\n2,Pending,three.txt,Mondrel1920, ,,,,,,\r\n"), std::string::npos);
        // Saving hides the save button again.
        EXPECT_TRUE(Dialog.findChild<QPushButton*>("btnSaveBatchResult")->isHidden());

        // "Reprocess" adds the stored copies of the uploaded files.
        ChooseCollection("Mondrel1920");
        // "Reprocess" adds a fourth row for the copy that the upload stored, named 12345678.079.
        Dialog.findChild<QPushButton*>("btnReprocessFiles")->click();
        EXPECT_EQ(Dialog.Model().rowCount(), 4) << Column(Dialog, 10).join('\n').toStdString();
        EXPECT_EQ(Column(Dialog, 1).last(), "12345678.079") << "the stored copy of the uploaded file";

        // "Synchronise" adds the files that the synchronise utility reports, as it gives them.
        const fs::path Stray = fs::path(Column(Dialog, 10).last().toStdString()).parent_path() / "stray.txt";
        std::ofstream(Stray) << "x\r\n";
        fs::create_directories(Folders.Root / "Submissions/Brelm/Rawdata");
        // The section folder dialog is pointed at the Submissions root, which holds both the
        // Mondrel folders and an empty Brelm raw data folder.
        Prompts.OnModal("DlgSectionFolder", [&](QDialog& Section) {
            static_cast<TDlgSectionFolder&>(Section).SetFolder(
                QString::fromStdString((Folders.Root / "Submissions").string()));
            return int(QDialog::Accepted);
        });
        ChooseCollection("Mondrel1920");
        Dialog.findChild<QPushButton*>("btnSynchronise")->click();
        EXPECT_TRUE(Column(Dialog, 10).contains(QString::fromStdString(Stray.string())))
            << Column(Dialog, 10).join('\n').toStdString();
        return int(QDialog::Accepted);
    });
    // The action opens the dialog modally, and the handler above does all the work before it
    // returns Accepted.
    Main.Action("actBatchValidation")->trigger();
    EXPECT_TRUE(Opened);

    // Reopened, the dialog offers the files the cancelled batch left.
    Prompts.Expect(TPrompt::Confirm,
                   "Previous batch run was not finished. Would you like load to the unprocessed files?");
    // A new dialog on the same system finds the resume list that the cancelled run left. After the
    // confirmation it lists two.txt and three.txt.
    TdlgBatchValidation Again(*System);
    EXPECT_EQ(Column(Again, 1), (QStringList{"two.txt", "three.txt"}));
    // Processing both files to the end removes the resume list.
    Again.StartProcessing();
    EXPECT_EQ(Column(Again, 0), (QStringList{"Complete", "Complete"}));
    EXPECT_FALSE(TBatchManager::ResumeListExists());
}

} // namespace

namespace {

// A file is added from a folder path deeper than 240 characters and then deleted, so its run fails
// with a note holding that whole path. The dialog's width must not grow with the note.
TEST_F(BatchDialogWindowTest, TheWindowKeepsItsWidthThroughARunWithALongNote) {
    MakeSystemOnFixture({"/PX"});
    System->Initialize();
    // Two folder levels of 120 characters each make the path longer than 240 characters.
    const fs::path Deep = Batch / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(Deep);
    std::ofstream(Deep / "long.txt", std::ios::binary) << MondrelFile("12345678", "07");
    TdlgBatchValidation Dialog(*System);
    // Every batch option is disabled, so the run does none of the export, upload or e-mail steps
    // that the options list.
    for (int I = 0; I < Dialog.Manager().Options.Count(); ++I)
        Dialog.Manager().Options.Items(I).Enabled = false;
    Prompts.Expect(TPrompt::ChooseFolder,
                   "Select folder to add:", {true, QString::fromStdString(Deep.string())});
    ChooseCollection("Mondrel1920");
    Dialog.findChild<QPushButton*>("btnAddFolder")->click();
    ASSERT_EQ(Dialog.Model().rowCount(), 1);
    fs::remove(Deep / "long.txt"); // the run fails with the whole path in its note
    Dialog.show();
    QApplication::processEvents();
    // The width is measured once the dialog is shown and laid out, before the run.
    const int Before = Dialog.width();
    Dialog.StartProcessing();
    QApplication::processEvents();
    // Column 9 holds the processing note.
    EXPECT_GT(Column(Dialog, 9).at(0).size(), 240) << Column(Dialog, 9).at(0).toStdString();
    EXPECT_EQ(Dialog.width(), Before);
    SavePicture(Dialog, "dlgBatchValidation-after-run");
}

// Tests the manager alone, without a dialog. A missing file must end Failed with an "Exception"
// note and no record count, and it must stay in the resume list.
TEST_F(BatchDialogWindowTest, AFileThatCannotBeValidatedGivesAFailedRowWithItsError) {
    MakeSystemOnFixture({"/PX"});
    System->Initialize();
    TBatchManager M(*System);
    for (int I = 0; I < M.Options.Count(); ++I)
        M.Options.Items(I).Enabled = false;
    // Nothing is ever written at this path under Folders.Root.
    M.AddFile(std::make_unique<TBatchValidatedFile>((Folders.Root / "missing.txt").string(),
                                                    System->DataCollections()->FindByCode("Mondrel1920")));
    TBatchRow Row;
    // OnFileEnd fills Row through FillRowOnEnd, so the row's fields can be checked without a
    // window.
    M.OnFileEnd = [&](void*, TBatchValidatedFile& File) { FillRowOnEnd(Row, File); };
    M.ProcessAll();
    EXPECT_EQ(Row.Status, "Failed");
    EXPECT_TRUE(Row.ProcessingNotes.startsWith("Exception \"")) << Row.ProcessingNotes.toStdString();
    // TotalRecords is optional; when it has no value, the cell stays empty.
    EXPECT_FALSE(Row.TotalRecords.has_value());
    EXPECT_TRUE(TBatchManager::ResumeListExists()) << "the file stays to be processed";
}

} // namespace

namespace {

// A new run empties every row's results first: a row the run does not reach shows nothing of an earlier run,
// on screen and in the saved result.
TEST_F(BatchDialogWindowTest, ARowShowsOnlyWhatThisRunDid) {
    MakeSystemOnFixture({"/PX"});
    System->Initialize();
    TdlgBatchValidation Dialog(*System);
    for (int I = 0; I < Dialog.Manager().Options.Count(); ++I)
        Dialog.Manager().Options.Items(I).Enabled = false;
    // missing.txt is never written, so that row fails and gets a note.
    for (const fs::path& File : {Batch / "one.txt", Batch / "two.txt", Batch / "missing.txt"})
        Dialog.AddFileToGrid(QString::fromStdString(File.string()), "Mondrel1920");
    Dialog.StartProcessing();
    EXPECT_EQ(Column(Dialog, 0), (QStringList{"Complete", "Complete", "Failed"}));
    EXPECT_EQ(Column(Dialog, 4), (QStringList{"4", "4", ""}));
    EXPECT_FALSE(Column(Dialog, 9).at(2).isEmpty());

    // The second run is cancelled as soon as one.txt turns Processing. It goes through the
    // program's progress status rather than the button, so no confirmation prompt is expected.
    QObject::connect(&Dialog.Model(), &QAbstractItemModel::dataChanged, &Dialog,
                     [&](const QModelIndex& From) {
                         const TBatchRow& Row = Dialog.Model().Row(From.row());
                         if (Row.FileName == "one.txt" && Row.Status == "Processing")
                             ProgressStatus.Cancel();
                     });
    Dialog.StartProcessing();
    // The first run filled these rows, but the cancelled run never reached them. They are back to
    // Pending with empty results.
    EXPECT_EQ(BatchResultLine(Dialog.Model().Row(1)), "1,Pending,two.txt,Mondrel1920, ,,,,,,");
    EXPECT_EQ(BatchResultLine(Dialog.Model().Row(2)), "2,Pending,missing.txt,Mondrel1920, ,,,,,,");
    EXPECT_EQ(Column(Dialog, 9).mid(1), (QStringList{"", ""}));
    ProgressStatus.Cancelled = false; // the flag is the program's: later tests start without it
}

// "Add file(s)" asks once for the files it names, and a Cancel adds nothing.
TEST_F(BatchDialogWindowTest, TheChooserNamesTheFilesAndItsCancelAddsNothing) {
    MakeSystemOnFixture({"/PX"});
    System->Initialize();
    TdlgBatchValidation Dialog(*System);
    const QString One = QString::fromStdString((Batch / "one.txt").string());
    const QString Two = QString::fromStdString((Batch / "two.txt").string());
    QString Asked;
    // The file chooser returns one.txt, and the collection dialog then names that file under its
    // heading.
    Prompts.Expect(TPrompt::ChooseOpenFile, "Add file(s)", {true, One});
    Prompts.OnModal("dlgChooseDataCollection", [&](QDialog& Shown) {
        auto& Chooser = static_cast<TdlgChooseDataCollection&>(Shown);
        auto* Files = Chooser.findChild<QLabel*>("lblFiles");
        // Asked stays empty when the label is missing or hidden, so the check below also proves
        // that the label is shown.
        Asked = Files && !Files->isHidden() ? Files->text() : QString();
        Chooser.SetSelectedCollectionCode("Mondrel1920");
        Chooser.show();
        SavePicture(Chooser, "dlgChooseDataCollection-batch");
        return int(QDialog::Accepted);
    });
    Dialog.findChild<QPushButton*>("btnAddFiles")->click();
    EXPECT_EQ(Asked, "Choose the data format of this file:\n    one.txt");
    ASSERT_EQ(Column(Dialog, 10), QStringList{One});

    // In the second round the file chooser returns two.txt, but the collection dialog is rejected.
    Prompts.Expect(TPrompt::ChooseOpenFile, "Add file(s)", {true, Two});
    Prompts.OnModal("dlgChooseDataCollection", [&](QDialog& Shown) {
        Asked = Shown.findChild<QLabel*>("lblFiles")->text();
        return int(QDialog::Rejected);
    });
    Dialog.findChild<QPushButton*>("btnAddFiles")->click();
    EXPECT_EQ(Asked, "Choose the data format of this file:\n    two.txt");
    EXPECT_EQ(Column(Dialog, 10), QStringList{One}) << "nothing is added with a collection nobody chose";

    TdlgChooseDataCollection Chooser(*System);
    QStringList Many;
    for (int I = 1; I <= 12; ++I)
        Many << QStringLiteral("/data/f%1.txt").arg(I);
    Chooser.AskFor(Many);
    const QStringList Lines = Chooser.findChild<QLabel*>("lblFiles")->text().split('\n');
    ASSERT_EQ(Lines.size(), 12);
    EXPECT_EQ(Lines.first(), "Choose the data format of these 12 files:");
    EXPECT_EQ(Lines.at(10), "    f10.txt");
    EXPECT_EQ(Lines.last(), "    and 2 more");
}

} // namespace

// A row whose path runs through a 60-character folder fills the last column. That column must be
// at least as wide as its own size hint and as the whole path drawn in the grid's font, and the
// tool tip holds the path.
TEST_F(BatchDialogWindowTest, TheWholePathColumnShowsItsCaptionAndLongestPathWhole) {
    MakeSystemOnFixture({"/PX"});
    System->Initialize();
    TdlgBatchValidation Dialog(*System);
    TBatchRow Row;
    Row.FileName = QStringLiteral("long.txt");
    Row.FileNameAndPath = QString::fromStdString((Batch / std::string(60, 'd') / "long.txt").string());
    Dialog.Model().Append(Row);
    Dialog.show();
    QApplication::processEvents();
    auto* Grid = Dialog.findChild<QTableView*>("cxGrid1");
    // The whole path is in the model's last column.
    const int Path = Dialog.Model().columnCount() - 1;
    ASSERT_EQ(Dialog.Model().headerData(Path, Qt::Horizontal, Qt::DisplayRole).toString(),
              "File Name And Path");
    const QHeaderView* Header = Grid->horizontalHeader();
    EXPECT_GE(Header->sectionSize(Path), Header->sectionSizeHint(Path));
    EXPECT_GE(Header->sectionSize(Path), Grid->fontMetrics().horizontalAdvance(Row.FileNameAndPath));
    EXPECT_EQ(Dialog.Model().data(Dialog.Model().index(0, Path), Qt::ToolTipRole).toString(),
              Row.FileNameAndPath);
    SavePicture(Dialog, "dlgBatchValidation-whole-path");
}

namespace {

// A second "Start processing" while a batch runs (the click reaches the window through the events the run
// processes) starts nothing: one run, its rows and its resume list. Meanwhile every control that changes the
// batch or closes the window is off or refuses, and "Cancel" works.
TEST_F(BatchDialogWindowTest, ASecondStartWhileTheBatchRunsGivesOneRun) {
    MakeSystemOnFixture({"/PX"});
    System->Initialize();
    TdlgBatchValidation Dialog(*System);
    for (int I = 0; I < Dialog.Manager().Options.Count(); ++I)
        Dialog.Manager().Options.Items(I).Enabled = false;
    const QStringList Files{QString::fromStdString((Batch / "one.txt").string()),
                            QString::fromStdString((Batch / "two.txt").string()),
                            QString::fromStdString((Batch / "sub/three.txt").string())};
    for (const QString& File : Files)
        Dialog.AddFileToGrid(File, "Mondrel1920");
    Dialog.show();
    QApplication::processEvents();
    // These are every button that would start again, change the batch, save or close; while a file
    // runs, each must be off or hidden.
    const char* const Refused[] = {
        "btnStartProcessing",     "btnAddFiles",       "btnAddFolder",   "btnAddFolders",
        "btnAddUnprocessedFiles", "btnReprocessFiles", "btnSynchronise", "btnChangeOptions",
        "btnSaveBatchResult",     "btnClose"};
    QStringList Seen;
    std::string ResumeListDuringRun;
    QObject::connect(&Dialog.Model(), &QAbstractItemModel::dataChanged, &Dialog,
                     [&](const QModelIndex& From) {
                         const TBatchRow& Row = Dialog.Model().Row(From.row());
                         Seen << Row.FileName + ":" + Row.Status;
                         if (Row.Status != "Processing")
                             return;
                         // While one.txt runs, the test checks the buttons, tries a second start
                         // and accept(), and then reads the resume list as it stands in the middle
                         // of the run.
                         if (Row.FileName == "one.txt") {
                             for (const char* Name : Refused) {
                                 auto* Button = Dialog.findChild<QPushButton*>(Name);
                                 EXPECT_FALSE(Button->isEnabled() && Button->isVisible()) << Name;
                             }
                             EXPECT_TRUE(Dialog.findChild<QPushButton*>("btnCancel")->isEnabled());
                             SavePicture(Dialog, "dlgBatchValidation-running");
                             // The click handler is called directly, because click() does nothing
                             // on a disabled button.
                             Dialog.btnStartProcessingClick();
                             // accept() must not close the dialog during the run; the isVisible
                             // check after the run confirms it.
                             Dialog.accept();
                             std::ifstream In(TBatchManager::GetResumeListFileName(), std::ios::binary);
                             std::stringstream Text;
                             Text << In.rdbuf();
                             ResumeListDuringRun = Text.str();
                         } else if (Row.FileName == "two.txt") {
                             Prompts.Expect(TPrompt::Confirm, "Stop processing file?");
                             Dialog.findChild<QPushButton*>("btnCancel")->click();
                         }
                     });
    Dialog.findChild<QPushButton*>("btnStartProcessing")->click();
    // Only two Processing states are seen, so the second start added no run of its own.
    EXPECT_EQ(Seen.filter(":Processing"), (QStringList{"one.txt:Processing", "two.txt:Processing"}));
    EXPECT_EQ(Column(Dialog, 0), (QStringList{"Complete", "Complete", "Pending"}));
    EXPECT_TRUE(Dialog.isVisible()) << "Close waits for the run";
    std::string Listed;
    for (const QString& File : Files)
        Listed += "Mondrel1920," + File.toStdString() + "\r\n";
    EXPECT_EQ(ResumeListDuringRun, Listed);
    std::ifstream In(TBatchManager::GetResumeListFileName(), std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    // After the cancel, the list is the same minus its first line, one.txt. It keeps two.txt,
    // which the cancel interrupted, and three.txt.
    EXPECT_EQ(Text.str(), Listed.substr(Listed.find('\n') + 1)) << "the files the cancel left, once each";
    // After the run, every refused button must be enabled again; Save Batch Result is not checked.
    for (const char* Name : Refused)
        EXPECT_TRUE(std::string(Name) == "btnSaveBatchResult" ||
                    Dialog.findChild<QPushButton*>(Name)->isEnabled())
            << Name;
    // The program-wide cancel flag is cleared again for later tests.
    ProgressStatus.Cancelled = false;
}

//! A paint device of a widget's size and resolution that keeps the text drawn on it, each piece with where it
//! starts and how wide it is drawn (device coordinates).
class TTextRecorder : public QPaintDevice {
public:
    // One drawn run of text: its string, its start point mapped by the painter's transform into
    // device coordinates, and its drawn width.
    struct TPiece {
        QString Text;
        QPointF Start;
        qreal Width;
    };

    // Like must outlive the recorder, because metric reads its size and resolution each time it is
    // asked.
    explicit TTextRecorder(const QWidget& Like) : FLike(Like) {}
    // paintEngine is const, so the engine is mutable. Every painter on this device draws through
    // the same engine and adds to its Pieces.
    QPaintEngine* paintEngine() const override { return &FEngine; }
    const std::vector<TPiece>& Pieces() const { return FEngine.Pieces; }

protected:
    // The size, depth and resolution come from Like, so layout and fonts match the real widget.
    // The device pixel ratio is fixed at 1, so recorded coordinates are device pixels.
    int metric(PaintDeviceMetric Metric) const override {
        switch (Metric) {
        case PdmWidth:
            return FLike.width();
        case PdmHeight:
            return FLike.height();
        case PdmWidthMM:
            return FLike.widthMM();
        case PdmHeightMM:
            return FLike.heightMM();
        case PdmNumColors:
            return FLike.colorCount();
        case PdmDepth:
            return FLike.depth();
        case PdmDpiX:
            return FLike.logicalDpiX();
        case PdmDpiY:
            return FLike.logicalDpiY();
        case PdmPhysicalDpiX:
            return FLike.physicalDpiX();
        case PdmPhysicalDpiY:
            return FLike.physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        default:
            return QPaintDevice::metric(Metric);
        }
    }

private:
    class TEngine : public QPaintEngine {
    public:
        // Claiming AllFeatures keeps QPainter from emulating any feature, so text arrives here as
        // drawTextItem calls.
        TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Only the transform is tracked; drawTextItem needs it to map each text start into device
        // coordinates.
        void updateState(const QPaintEngineState& State) override {
            if (State.state() & QPaintEngine::DirtyTransform)
                FTransform = State.transform();
        }
        void drawTextItem(const QPointF& Start, const QTextItem& Item) override {
            Pieces.push_back({Item.text(), FTransform.map(Start), Item.width()});
        }
        // Pixmaps, paths and polygons are dropped, since only text is recorded.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        // The User type marks this as a custom engine.
        Type type() const override { return QPaintEngine::User; }

        std::vector<TPiece> Pieces;

    private:
        QTransform FTransform;
    };

    const QWidget& FLike;
    mutable TEngine FEngine;
};

// After a run, with a row selected (the captions then turn bold), every caption shows whole; a file name too
// long for its column stays on one line, drawn cut with an ellipsis inside its column, and its tool tip holds
// the whole name.
TEST_F(BatchDialogWindowTest, CaptionsAndFileNamesAreNotCut) {
    MakeSystemOnFixture({"/PX"});
    System->Initialize();
    TdlgBatchValidation Dialog(*System);
    for (int I = 0; I < Dialog.Manager().Options.Count(); ++I)
        Dialog.Manager().Options.Items(I).Enabled = false;
    // This name is long enough to overrun the file name column.
    const std::string LongName = "St Elsewhere Private July 2019 resubmission.txt";
    std::ofstream(Batch / LongName, std::ios::binary) << MondrelFile("12345678", "07");
    Dialog.AddFileToGrid(QString::fromStdString((Batch / "one.txt").string()), "Mondrel1920");
    Dialog.AddFileToGrid(QString::fromStdString((Batch / LongName).string()), "Mondrel1920");
    Dialog.show();
    Dialog.StartProcessing();
    auto* Grid = Dialog.findChild<QTableView*>("cxGrid1");
    Grid->selectRow(1);
    QApplication::processEvents();
    SavePicture(Dialog, "dlgBatchValidation-row-selected");

    const QHeaderView* Header = Grid->horizontalHeader();
    // Each caption is measured in a bold copy of the header font, since the selected row makes the
    // captions bold.
    QFont Bold = Header->font();
    Bold.setBold(true);
    for (int Column = 0; Column < Dialog.Model().columnCount(); ++Column) {
        const QString Caption = Dialog.Model().headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString();
        SCOPED_TRACE(Caption.toStdString());
        EXPECT_GE(Header->sectionSize(Column), QFontMetrics(Bold).horizontalAdvance(Caption));
        EXPECT_GE(Header->sectionSize(Column), Header->sectionSizeHint(Column));
    }
    // Row 1, column 1 is the long name. Its display text is wider than its column, so only eliding
    // can keep it on one line.
    const QModelIndex Long = Dialog.Model().index(1, 1);
    EXPECT_EQ(Dialog.Model().data(Long, Qt::ToolTipRole).toString(), QString::fromStdString(LongName));
    EXPECT_GT(Grid->fontMetrics().horizontalAdvance(Dialog.Model().data(Long, Qt::DisplayRole).toString()),
              Grid->columnWidth(1))
        << "the name is longer than its column, so the view cuts it";
    EXPECT_EQ(Grid->rowHeight(1), Grid->rowHeight(0)) << "the long name stays on one line";

    // The name as the grid draws it: the text drawn inside its cell, left to right. The column cuts it on its
    // own, also when the view's own mode would not.
    const QString Whole = Dialog.Model().data(Long, Qt::DisplayRole).toString();
    // For each mode, the viewport is rendered into a fresh recorder, and only the pieces whose
    // start lies inside the long name's cell are kept.
    for (const Qt::TextElideMode ViewMode : {Qt::ElideRight, Qt::ElideNone}) {
        SCOPED_TRACE(ViewMode == Qt::ElideNone ? "the view elides nothing" : "the view elides on the right");
        Grid->setTextElideMode(ViewMode);
        TTextRecorder Drawn(*Grid->viewport());
        Grid->viewport()->render(&Drawn);
        const QRect Cell = Grid->visualRect(Long);
        std::vector<TTextRecorder::TPiece> Inside;
        for (const TTextRecorder::TPiece& Piece : Drawn.Pieces())
            if (Cell.contains(Piece.Start.toPoint()))
                Inside.push_back(Piece);
        ASSERT_FALSE(Inside.empty()) << "nothing is drawn in the cell";
        // The pieces are sorted by their x position and joined, giving the text as it reads from
        // left to right.
        std::sort(Inside.begin(), Inside.end(),
                  [](const auto& A, const auto& B) { return A.Start.x() < B.Start.x(); });
        QString Text;
        for (const TTextRecorder::TPiece& Piece : Inside)
            Text += Piece.Text;
        // Right is where the last piece ends. QRect::right() lies one pixel inside the cell's
        // edge, so Right may reach Cell.right() + 1 and no further.
        const qreal Right = Inside.back().Start.x() + Inside.back().Width;
        // U+2026 is the ellipsis. The text before it must be at least one character long and must
        // be the start of the whole name.
        EXPECT_TRUE(Text.endsWith(QChar(0x2026))) << Text.toStdString();
        EXPECT_GT(Text.size(), 1) << Text.toStdString();
        EXPECT_TRUE(Whole.startsWith(Text.left(Text.size() - 1))) << Text.toStdString();
        EXPECT_LE(Right, Cell.right() + 1) << Text.toStdString() << " runs over the column";
    }
}

} // namespace
