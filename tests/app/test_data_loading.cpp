// The upload's windows: the feedback window's lines, the three upload dialogs, and the "&Data Loading" menu
// of the real main window answered by the scripted prompter.
#include "AppTestSupport.h"

#include "app/dialogResubmissionAccept.h"
#include "app/dialogSectionFolder.h"
#include "app/dialogSpecifyOptions.h"
#include "app/formDataLoadFeedback.h"
#include "app/formMain.h"
#include "app/unitDataLoadingMenu.h"
#include "foundation/unitXMLFile.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "submission/unitDataLoadingPlugin.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <cstdlib>
#include <optional>

using namespace valtest;

namespace {

// Builds one entry per action of the group, in the group's order, and marks the checked action
// with a trailing "*". For example, a group of PRODUCTION and a checked TEST gives {"PRODUCTION",
// "TEST*"}, so one comparison checks both the list and the choice.
QStringList Names(QActionGroup* Group) {
    QStringList List;
    for (QAction* Action : Group->actions())
        List << Action->text() + (Action->isChecked() ? "*" : "");
    return List;
}

// Returns the first column of the first row of Sql, or -1 when the file won't open, the query
// fails or it yields no row. The connection name is fixed, so calls must not overlap.
int CountRows(const fs::path& File, const QString& Sql) {
    int Count = -1;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("window-test"));
        Db.setDatabaseName(QString::fromStdString(File.string()));
        if (Db.open()) {
            QSqlQuery Query(Db);
            if (Query.exec(Sql) && Query.next())
                Count = Query.value(0).toInt();
        }
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("window-test"));
    return Count;
}

} // namespace

// The expectations pin how a line is placed. A status line lands before the open progress slot,
// and that slot then reads empty until the next progress text rewrites just the last entry. After
// pkEnd the next status line takes third place, with no progress text left over.
TEST(UploadFeedback, LinesOfStartProgressEndAndStatus) {
    QStringList Lines;
    bool Open = false;
    ApplyFeedbackLine(Lines, Open, pkStatus, "banner");
    ApplyFeedbackLine(Lines, Open, pkStart, "(PROCESSING) Creating errors summary");
    ApplyFeedbackLine(Lines, Open, pkProgress, "(PROCESSING) Creating errors summary (50)");
    ApplyFeedbackLine(Lines, Open, pkStatus, "a status line");
    EXPECT_EQ(Lines, QStringList({"banner", "a status line", ""}));
    ApplyFeedbackLine(Lines, Open, pkProgress, "(PROCESSING) Creating errors summary (100)");
    EXPECT_EQ(Lines.last(), "(PROCESSING) Creating errors summary (100)");
    ApplyFeedbackLine(Lines, Open, pkEnd, "");
    ApplyFeedbackLine(Lines, Open, pkStatus, "after");
    EXPECT_EQ(Lines, QStringList({"banner", "a status line", "after"}));
}

// Runs once with a handler already set and once with none. Either way, the window holds
// ProgressStatus only while it lives, and on destruction it puts back exactly what was there
// before.
TEST(UploadFeedback, TheWindowHandsTheProgressChannelBack) {
    for (bool WithHandler : {true, false}) {
        std::vector<std::string> Seen;
        ProgressStatus.OnProgress = nullptr;
        if (WithHandler)
            ProgressStatus.OnProgress = [&](TProgressKind, const std::string& Text, float, bool) {
                Seen.push_back(Text);
            };
        {
            TfrmDataLoadFeedback Window;
            Window.ShowModalLike();
            ProgressStatus.SetStatusText("inside");
            // While the window exists, status text reaches its lines and not the earlier handler,
            // so Seen stays empty until after the scope.
            EXPECT_EQ(Window.Lines(), QStringList({"inside"}));
        }
        ProgressStatus.SetStatusText("outside");
        EXPECT_EQ(Seen, WithHandler ? std::vector<std::string>{"outside"} : std::vector<std::string>{});
        EXPECT_EQ(static_cast<bool>(ProgressStatus.OnProgress), WithHandler);
    }
    // Leaves the shared channel empty for later tests; the first pass's handler captured Seen by
    // reference.
    ProgressStatus.OnProgress = nullptr;
}

// The counts are shown with thousands separators: 1200 becomes "1,200", 1234567 becomes
// "1,234,567" and 15 stays "15". The warning counts are never set, so their edit stays empty.
TEST(UploadDialogs, ResubmissionCountsAndColours) {
    TdlgResubmissionAccept Dialog;
    TResubmissionComparison C;
    C.FileName = "BRM1911.txt";
    C.ExistingPassed = true;
    C.ResubmittedPassed = false;
    C.ExistingErrorRecords = 1200;
    C.ResubmittedErrorRecords = 15;
    C.ExistingTotalRecords = C.ResubmittedTotalRecords = 1234567;
    C.ExistingValdrixVersion = "Ver: 1.0.0.0";
    Dialog.SetComparison(C);
    EXPECT_EQ(Dialog.Edit("edtExistingErrorRecords")->text(), "1,200");
    EXPECT_EQ(Dialog.Edit("edtResubmittedErrorRecords")->text(), "15");
    EXPECT_EQ(Dialog.Edit("edtExistingTotalRecords")->text(), "1,234,567");
    EXPECT_EQ(Dialog.Edit("edtExistingWarningRecords")->text(), "");
    // The two error boxes carry different colours, one per side, and the totals box gets no style
    // at all.
    EXPECT_TRUE(Dialog.Edit("edtExistingErrorRecords")->styleSheet().contains("#AFD88B"));
    EXPECT_TRUE(Dialog.Edit("edtResubmittedErrorRecords")->styleSheet().contains("#D98C8A"));
    EXPECT_TRUE(Dialog.Edit("edtExistingTotalRecords")->styleSheet().isEmpty());
    EXPECT_EQ(Dialog.Edit("edtResubmittedPassed")->text(), "NO");
    Dialog.show();
    SavePicture(Dialog, "dlgResubmissionAccept");
}

// Only the summary database path and the export flag are given, and the dialog reports its
// production-only part as off. The first loop lists the fields that must then be disabled, and the
// second lists those still editable.
TEST(UploadDialogs, SettingsOfATestDatabaseEnableOnlyItsFields) {
    TdlgSpecifyOptions Dialog;
    TUploadSettingsValues Values;
    Values.SummaryDBPath = "/data/test";
    Values.EnableExport = true;
    Dialog.SetValues(Values);
    EXPECT_FALSE(Dialog.IsProductionOnlyEnabled());
    for (const char* Name : {"edtUploadLocation", "edtRawDataDBLocation", "edtEditedLocation",
                             "btnSelectUploadLocation", "btnSelectEditedLocation"})
        EXPECT_FALSE(Dialog.findChild<QWidget*>(Name)->isEnabled()) << Name;
    for (const char* Name : {"edtLocationSummaryDB", "btnSelectRawDataDBLocation",
                             "chkEnableExportOfRawRecords", "chkPerSubmissionNaming"})
        EXPECT_TRUE(Dialog.findChild<QWidget*>(Name)->isEnabled()) << Name;
    // Values() must hand back what SetValues received, unchanged.
    EXPECT_EQ(Dialog.Values().SummaryDBPath, "/data/test");
    EXPECT_TRUE(Dialog.Values().EnableExport);
    Dialog.show();
    SavePicture(Dialog, "dlgSpecifyOptions");
}

TEST(UploadDialogs, TheSummaryFolderWarningOffersOnlyOK) {
    // The folder selection that follows the warning is where the user cancels; the box itself offers no
    // choice. The box is looked at while it is open, then closed. When no modal box shows in time, every
    // window is closed (a modal one, or one waited on in an event loop of its own holds the call), so that
    // the test fails instead of waiting for ever.
    QMessageBox::StandardButtons Offered;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString Shown;
    bool Found = false;
    const QDeadlineTimer Deadline(30000);
    QTimer Watch;
    // Warning blocks in the box's own event loop, and this timer keeps firing inside that loop.
    // The check of the box therefore runs while the call under test is still waiting.
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!Box) {
            if (Deadline.hasExpired()) {
                Watch.stop();
                for (QWidget* Window : QApplication::topLevelWidgets())
                    if (Window->isVisible())
                        Window->close();
            }
            return;
        }
        // Stopped before anything else so a later tick can't handle the same box a second time.
        Watch.stop();
        Found = true;
        Offered = Box->standardButtons();
        Icon = Box->icon();
        Shown = Box->text();
        SavePicture(*Box, "warningSummaryFolder");
        // Ending the box with Ok ends its modal loop, which lets Warning return and the assertions
        // run.
        Box->done(QMessageBox::Ok);
    });
    Watch.start(10);
    TQtUploadPrompter().Warning(
        "Folder Containing the Summary Tables Not Found, Select a Folder or Create It");
    ASSERT_TRUE(Found) << "no modal message box showed within 30 seconds";
    EXPECT_EQ(Shown, "Folder Containing the Summary Tables Not Found, Select a Folder or Create It");
    EXPECT_EQ(Icon, QMessageBox::Warning);
    EXPECT_EQ(Offered, QMessageBox::StandardButtons(QMessageBox::Ok));
}

class TDataLoadingWindowTest : public TAppTest {
protected:
    // Tests replace the plugin's shared tuning, for example a Clock lambda that captures their
    // locals. Resetting it here keeps a dangling capture from reaching the next test.
    ~TDataLoadingWindowTest() override { TDataLoadingPlugin::DefaultTuning() = TUploadTuning(); }

    //! The sample Brelm collection and its data file in the fixture copies, and the main window started on
    //! them in internal mode with its "&Data Loading" menu.
    std::unique_ptr<TfrmMain> StartOnTheBrelmSample() {
        // The collection is copied recursively and the data file singly into the fixture's own
        // folders, so the tests work on copies.
        fs::copy(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/Brelm", Metadata / "Brelm",
                 fs::copy_options::recursive);
        fs::copy_file(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/SampleData/BrelmFD1920Sample.txt",
                      Data / "BrelmFD1920Sample.txt");
        MakeSystemOnFixture({"/PX"});
        auto Main = std::make_unique<TfrmMain>(*System);
        EXPECT_TRUE(Main->StartUp());
        WireDataLoading(*Main);
        return Main;
    }
    //! Validates the sample file in Main; true once the window enables its commands again after its
    //! after-processing sequence, as a user sees it.
    bool ValidateTheSample(TfrmMain& Main) {
        // Answers the after-processing dialog with Accepted so validation can run to its end
        // without a user.
        Prompts.OnModal("dlgAfterProcessingMessages", [](QDialog&) { return int(QDialog::Accepted); });
        System->ProcessFile(DataFile("BrelmFD1920Sample.txt"),
                            *System->DataCollections()->FindByCode("BrelmFD1920"));
        // Polls for up to 60 seconds. Done means the after-processing timer has stopped and the
        // upload command is enabled again.
        return WaitFor(
            [&] {
                return !Main.findChild<QTimer*>("tmrAfterProcessingCommand")->isActive() &&
                       Main.Action("actDataUpload")->isEnabled();
            },
            60000);
    }
};

//! HOME set to a folder while it lives.
class THomeAt {
public:
    // Saves the previous HOME, if any, so the destructor can put it back. It creates the folder
    // first so the new HOME exists.
    explicit THomeAt(const fs::path& Folder) {
        if (const char* Old = std::getenv("HOME"))
            FOld = Old;
        fs::create_directories(Folder);
        ::setenv("HOME", Folder.c_str(), 1);
    }
    ~THomeAt() {
        // FOld is empty when HOME was not set at first, so HOME is removed again rather than set
        // to an empty string.
        if (FOld)
            ::setenv("HOME", FOld->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // Not copyable, so that HOME is restored only once.
    THomeAt(const THomeAt&) = delete;
    THomeAt& operator=(const THomeAt&) = delete;

private:
    std::optional<std::string> FOld;
};

TEST_F(TDataLoadingWindowTest, SectionFolderNeedsBothCollectionsRawdataFolders) {
    TDlgSectionFolder Dialog;
    const fs::path Section = Folders.Root / "section";
    // Only the Mondrel folder exists at first, so the first accept is refused with the information
    // prompt and the dialog stays open.
    fs::create_directories(Section / "mondrel/RAWDATA");
    Dialog.SetFolder(QString::fromStdString(Section.string()));
    Prompts.Expect(TPrompt::Information,
                   "Specified folder is not a valid section for Brelm and Mondrel data collection");
    Dialog.accept();
    EXPECT_NE(Dialog.result(), QDialog::Accepted);
    // With the Brelm folder added the same accept succeeds, even though the two folders spell
    // RAWDATA in different letter case.
    fs::create_directories(Section / "Brelm/Rawdata");
    Dialog.accept();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    Dialog.show();
    SavePicture(Dialog, "DlgSectionFolder");
}

TEST_F(TDataLoadingWindowTest, TheMenuMakesATestDatabaseConfiguresItAndUploadsTheOpenFile) {
    const std::unique_ptr<TfrmMain> Started = StartOnTheBrelmSample();
    TfrmMain& Main = *Started;
    auto* Group = Main.findChild<QActionGroup*>("dxBarListItemUploadDatabase");
    ASSERT_NE(Group, nullptr);
    // A fresh start offers only the production database, and it is the one chosen.
    EXPECT_EQ(Names(Group), QStringList({"PRODUCTION*"}));

    // The scripted answer names the new database TEST, and the menu both adds it and switches to
    // it.
    Prompts.Expect(TPrompt::InputText, "New upload database...", {true, "TEST"});
    Main.Action("actNewUploadDatabase")->trigger();
    EXPECT_EQ(Names(Group), QStringList({"PRODUCTION", "TEST*"}));

    const fs::path TestDb = Folders.Root / "testdb";
    fs::create_directories(TestDb);
    bool ProductionFields = true;
    // Records whether the production-only fields were enabled and points the summary tables at
    // TestDb. It turns raw export on and accepts, which should store both under the "Brelm:TEST"
    // section.
    Prompts.OnModal("dlgSpecifyOptions", [&](QDialog& Dialog) {
        auto& Options = static_cast<TdlgSpecifyOptions&>(Dialog);
        ProductionFields = Options.IsProductionOnlyEnabled();
        Options.findChild<QLineEdit*>("edtLocationSummaryDB")
            ->setText(QString::fromStdString(TestDb.string()));
        Options.findChild<QCheckBox*>("chkEnableExportOfRawRecords")->setChecked(true);
        return int(QDialog::Accepted);
    });
    Main.Action("actConfigureUploadPathsBrelm")->trigger();
    EXPECT_FALSE(ProductionFields);
    {
        TXMLFile Settings(TDataLoadingPlugin::GetSettingsFileName());
        EXPECT_EQ(Settings.ReadSectionString("Brelm:TEST", "SummaryDBPath", ""), TestDb.string());
        EXPECT_EQ(Settings.ReadSectionString("Brelm:TEST", "EnableRawDataExporter", ""), "TRUE");
    }

    ASSERT_TRUE(ValidateTheSample(Main));
    QStringList Shown;
    bool Pictured = false;
    double Clock = 0;
    // Each reading of the plugin's clock moves it on 0.25 s. Each reading also copies the visible
    // feedback window's lines into Shown, so Shown ends with the last state seen before the window
    // closed. Readings see Clock at 0, 0.25, and so on, so the picture is taken on the 14th
    // reading, when Clock is 3.25.
    TDataLoadingPlugin::DefaultTuning().Clock = [&] {
        for (QWidget* Window : QApplication::topLevelWidgets())
            if (auto* Feedback = qobject_cast<TfrmDataLoadFeedback*>(Window);
                Feedback && Feedback->isVisible()) {
                Shown = Feedback->Lines();
                if (!Pictured && Clock > 3) {
                    SavePicture(*Feedback, "frmDataLoadFeedback");
                    Pictured = true;
                }
            }
        return Clock += 0.25;
    };
    Main.Action("actDataUpload")->trigger();
    ASSERT_FALSE(Shown.isEmpty());
    EXPECT_EQ(Shown.first(), "***** Brelm Data Upload Utility *****");
    EXPECT_TRUE(Shown.contains("***** Configuration=\"TEST\" *****")) << Shown.join('\n').toStdString();
    // The export line must appear exactly once, not once per setting read.
    EXPECT_EQ(Shown.count("(CONFIG) Export of Raw Data: ENABLED"), 1);
    EXPECT_TRUE(Shown.contains("(SUBMISSIONS DB) Submissions details record added"));
    EXPECT_TRUE(Shown.last().startsWith("(INFO) Upload Finished...closing in"));
    EXPECT_TRUE(Pictured);
    EXPECT_TRUE(Main.isEnabled());
    // After the upload no feedback window is left among the top-level windows.
    for (QWidget* Window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfrmDataLoadFeedback*>(Window), nullptr) << "the window is freed";
    // One submission header, some error summary rows and some raw error rows prove that the upload
    // wrote both databases under TestDb.
    EXPECT_EQ(CountRows(TestDb / "Submissions.sqlite", "SELECT count(*) FROM Header"), 1);
    EXPECT_GT(CountRows(TestDb / "Submissions.sqlite", "SELECT count(*) FROM ErrorSummaryByRecordType"), 0);
    EXPECT_GT(CountRows(TestDb / "RawData.sqlite", "SELECT count(*) FROM Errrs"), 0);

    // A touched copy is a resubmission: Reject writes nothing.
    fs::last_write_time(DataFile("BrelmFD1920Sample.txt"),
                        fs::last_write_time(DataFile("BrelmFD1920Sample.txt")) - std::chrono::hours(48));
    // The file is validated again after its date was moved back, before the upload is retried.
    ASSERT_TRUE(ValidateTheSample(Main));
    bool Asked = false;
    Prompts.OnModal("dlgResubmissionAccept", [&](QDialog& Dialog) {
        Asked = true;
        // The resubmission dialog names the submitted data file, not the sample's file name.
        EXPECT_EQ(Dialog.findChild<QLineEdit*>("edtData")->text(), "BRM1911.txt");
        return int(QDialog::Rejected);
    });
    Main.Action("actDataUpload")->trigger();
    EXPECT_TRUE(Asked);
    // Rejecting leaves no previous-submission row and keeps the single header from the first
    // upload.
    EXPECT_EQ(CountRows(TestDb / "Submissions.sqlite", "SELECT count(*) FROM PreviousSubmissions"), 0);
    EXPECT_EQ(CountRows(TestDb / "Submissions.sqlite", "SELECT count(*) FROM Header"), 1);
}

// A fresh account with the default settings: the summary tables' folder and the upload folder are one folder,
// not made yet. The settings are shown as they are and kept, the warning is answered and the folder chooser
// is cancelled: the copy is filed all the same, into the folders the upload makes.
TEST_F(TDataLoadingWindowTest, TheFirstUploadOfAFreshAccountFilesTheCopyWhenNoSummaryFolderIsChosen) {
    // HOME is pointed at an empty folder so the default settings resolve under it, and the
    // settings folders start out missing.
    const THomeAt Home(Folders.Root / "fresh-home");
    const std::unique_ptr<TfrmMain> Main = StartOnTheBrelmSample();
    ASSERT_TRUE(ValidateTheSample(*Main));
    const fs::path Upload = Folders.Root / "fresh-home/Submissions/Brelm/RawData";
    // Nothing under Submissions/Brelm exists before the upload.
    ASSERT_FALSE(fs::exists(Upload.parent_path()));
    Prompts.OnModal("dlgSpecifyOptions", [](QDialog&) { return int(QDialog::Accepted); });
    Prompts.Expect(TPrompt::Warning,
                   "Folder Containing the Summary Tables Not Found, Select a Folder or Create It");
    // The folder chooser is answered as cancelled.
    Prompts.Expect(TPrompt::ChooseFolder, "Select folder", {false});
    double Clock = 0;
    // Each clock reading advances a whole second.
    TDataLoadingPlugin::DefaultTuning().Clock = [&] { return Clock += 1; };
    Main->Action("actDataUpload")->trigger();
    // Both scripted prompts were used, in the order they were queued.
    EXPECT_TRUE(Prompts.AllAsked());
    // Where the copy is stored depends on whether validation accepted the file: Rawdata if it did,
    // "Failed Files" otherwise.
    const fs::path Stored = Upload / "Brelm2020/Data" /
                            (System->CurrentFile()->Accepted ? "Rawdata" : "Failed Files") /
                            "BRM/BRM1911.txt";
    EXPECT_TRUE(fs::exists(Stored));
    EXPECT_FALSE(fs::exists(Upload / "Submissions.sqlite")) << "no folder for the summary tables was chosen";
}
