// Tests of the small dialogs: support-file folder, terms, about, performance options, folder, fund
// identifier, e-mail signature, dataset viewer, and the after-processing messages.
#include "AppTestSupport.h"

#include "app/diaglogSpecifyAFolder.h"
#include "app/dialogAbout.h"
#include "app/dialogAfterProcessingMessages.h"
#include "app/dialogLocateDataPath.h"
#include "app/dialogPerformanceOptions.h"
#include "app/dialogSpecifyEmailSign.h"
#include "app/dialogTermsAndConditions.h"
#include "app/formViewDataset.h"
#include "app/unitFundIDInput.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "ui/unitApplicationTitle.h"
#include "validation/unitVersionInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>

#include <climits>
#include <fstream>

using namespace valtest;

namespace {

class TDialogTest : public TAppTest {
protected:
    // Builds the system on the fixture folders and initialises it, so the dialogs that read user
    // options find them loaded.
    TPlyxValidationSystem& Initialised() {
        TPlyxValidationSystem& Made = MakeSystemOnFixture();
        Made.Initialize();
        return Made;
    }
};

} // namespace

TEST_F(TDialogTest, TheSupportFileFolderDialogRefusesAMissingFolderAndOffersTheDefault) {
    TPlyxValidationSystem& Made = Initialised();
    TdlgLocateDataPath Dialog(Made);
    auto* Edit = Dialog.findChild<QLineEdit*>("edtSourceDataPath");
    // The edit starts on the current metadata folder.
    EXPECT_EQ(Edit->text(), QString::fromStdString(Metadata.string()));
    Edit->setText(QString::fromStdString((Folders.Root / "nowhere").string()));
    Prompts.Expect(TPrompt::Information, "Specified folder doesn't exist. Please select another");
    Dialog.findChild<QPushButton*>("btnOK")->click();
    // A folder that doesn't exist keeps the dialog open after the information prompt.
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    Dialog.findChild<QPushButton*>("btnSetDefault")->click();
    // The default points at MetaData under the program folder.
    EXPECT_EQ(Edit->text(), QString::fromStdString((Folders.Program / "MetaData").string()));
    Prompts.Expect(TPrompt::ChooseFolder, "Valdrix2 - support file location", {true, "/tmp/chosen/"});
    Dialog.findChild<QToolButton*>("btnBrowse")->click();
    // The chosen "/tmp/chosen/" is shown without its trailing slash.
    EXPECT_EQ(Edit->text(), "/tmp/chosen");
    // An existing folder given with a trailing slash is still accepted.
    Edit->setText(QString::fromStdString(Metadata.string() + "/"));
    Dialog.findChild<QPushButton*>("btnOK")->click();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    Dialog.show();
    SavePicture(Dialog, "dialogLocateDataPath");
}

TEST_F(TDialogTest, TermsShowUntilSwitchedOffForThatVersionOfTheFile) {
    TPlyxValidationSystem& Made = Initialised();
    const QString Terms =
        QString::fromStdString((Folders.Program / "Help" / "Terms and Conditions.html").string());
    // No terms file means the terms are never shown, and its stamp reads -1.
    EXPECT_FALSE(TermsToBeShown(Made, Terms)); // no terms file: nothing to show
    EXPECT_EQ(TermsFileStamp(Terms), -1);
    fs::create_directories(Folders.Program / "Help");
    std::ofstream(Terms.toStdString()) << "<p>Our terms</p>";
    EXPECT_TRUE(TermsToBeShown(Made, Terms));
    {
        TdlgTermsAndConditions Dialog(Made);
        EXPECT_EQ(Dialog.TermsFileName(), Terms);
        // Disagreeing switches nothing off, so the terms still show next time.
        Dialog.findChild<QPushButton*>("btnDisagree")->click();
    }
    EXPECT_TRUE(TermsToBeShown(Made, Terms));
    {
        TdlgTermsAndConditions Dialog(Made);
        Dialog.findChild<QCheckBox*>("chkDontShowAgain")->setChecked(true);
        Dialog.findChild<QPushButton*>("btnAgree")->click();
    }
    // Agreeing with "don't show again" stores the switch and the file's stamp together.
    EXPECT_EQ(Made.ReadUserOption("TermsSwitchedOff", ""), "Y");
    EXPECT_EQ(Made.ReadUserOption("TermsSwitchFileTimestamp", ""), std::to_string(TermsFileStamp(Terms)));
    EXPECT_FALSE(TermsToBeShown(Made, Terms));
    // A new version of the terms shows again.
    fs::last_write_time(Terms.toStdString(),
                        fs::last_write_time(Terms.toStdString()) + std::chrono::hours(1));
    EXPECT_TRUE(TermsToBeShown(Made, Terms));
}

TEST_F(TDialogTest, TheAboutBoxShowsTheVersionFactsAndFindsTheProgram) {
    TdlgAboutBox About;
    const TVersionInfo Info = VersionInfoFunctions::GetBuiltVersionInfo();
    EXPECT_EQ(About.windowTitle(), "About " + ApplicationTitle());
    EXPECT_EQ(About.findChild<QLabel*>("lblTitle")->text(), ApplicationTitle());
    EXPECT_EQ(About.findChild<QLabel*>("lblVersion")->text(),
              "Version " + QString::fromStdString(Info.FileVersion));
    EXPECT_EQ(About.findChild<QLabel*>("lblLegalNotice")->text(),
              QString::fromUtf8("Copyright © ") + QString::fromStdString(Info.LegalCopyright));
    // No build text is shown.
    EXPECT_EQ(About.findChild<QLabel*>("lblBuild")->text(), "");
    EXPECT_EQ(About.findChild<QLabel*>("lblFileName")->text(),
              QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // The Find button reports the program's full path in an information prompt.
    Prompts.Expect(TPrompt::Information, QCoreApplication::applicationFilePath());
    About.findChild<QPushButton*>("btnFind")->click();
    About.show();
    SavePicture(About, "dialogAbout");
}

TEST_F(TDialogTest, PerformanceOptionsLoadWriteOnOkAndGoBackToTheirDefaults) {
    TPerformanceOptions Options((Folders.Program / "Options.xml").string());
    Options.SetCriticalExceptionLimit(5);
    Options.SetHierarchyIndexOnDisk(false);
    {
        TdlgPerformanceOptions Dialog(Options);
        auto* Limit = Dialog.findChild<QSpinBox*>("edtExceptionsLimit");
        EXPECT_EQ(Limit->value(), 5);
        // The limit can be set up to INT_MAX.
        EXPECT_EQ(Limit->maximum(), INT_MAX);
        EXPECT_FALSE(Dialog.findChild<QCheckBox*>("chkHierarchyIndexOnDisk")->isChecked());
        Limit->setValue(9);
        Dialog.findChild<QCheckBox*>("chkErrorSummaryOnDisk")->setChecked(true);
        Dialog.findChild<QLineEdit*>("edtTempFilePathOverride")->setText("/tmp/valdrix-temp");
        Dialog.show();
        SavePicture(Dialog, "dialogPerformanceOptions");
        // Cancel drops the edits made above, and the limit is still 5 afterwards.
        Dialog.findChild<QPushButton*>("btnCancel")->click();
    }
    EXPECT_EQ(Options.GetCriticalExceptionLimit(), 5);
    {
        TdlgPerformanceOptions Dialog(Options);
        Dialog.findChild<QSpinBox*>("edtExceptionsLimit")->setValue(9);
        Dialog.findChild<QCheckBox*>("chkErrorSummaryOnDisk")->setChecked(true);
        Dialog.findChild<QLineEdit*>("edtTempFilePathOverride")->setText("/tmp/valdrix-temp");
        // OK writes all three edits back into Options.
        Dialog.findChild<QPushButton*>("btnOK")->click();
    }
    EXPECT_EQ(Options.GetCriticalExceptionLimit(), 9);
    EXPECT_TRUE(Options.GetErrorSummaryOnDisk());
    EXPECT_EQ(Options.GetTempFilePath(), "/tmp/valdrix-temp");
    TdlgPerformanceOptions Dialog(Options);
    // Defaults only reset the dialog's fields here, and they are checked without OK. The limit
    // goes back to 700000, the hierarchy index goes back on disk and the temporary path override
    // becomes empty.
    Dialog.findChild<QPushButton*>("btnDefaults")->click();
    EXPECT_EQ(Dialog.findChild<QSpinBox*>("edtExceptionsLimit")->value(), 700000);
    EXPECT_TRUE(Dialog.findChild<QCheckBox*>("chkHierarchyIndexOnDisk")->isChecked());
    EXPECT_EQ(Dialog.findChild<QLineEdit*>("edtTempFilePathOverride")->text(), "");
}

TEST_F(TDialogTest, TheFolderFundAndSignatureFormsHoldTheirFields) {
    TDlgSpecifyAFolder Folder;
    EXPECT_EQ(Folder.windowTitle(), "Save Folder");
    // Without a choice the folder is the user's home folder.
    EXPECT_EQ(Folder.Folder(), QDir::homePath());
    Prompts.Expect(TPrompt::ChooseFolder, "Save Folder", {true, "/tmp/out"});
    Folder.findChild<QToolButton*>("btnBrowse")->click();
    EXPECT_EQ(Folder.Folder(), "/tmp/out");

    TUserDialog Fund;
    EXPECT_EQ(Fund.windowTitle(), "Fund ID Input");
    auto* Funds = Fund.findChild<QComboBox*>("cmbSelectFund");
    // The fund list is fixed at 40 codes. The first code is also the default selection.
    ASSERT_EQ(Funds->count(), 40);
    EXPECT_EQ(Funds->itemText(0), "ACA");
    EXPECT_EQ(Funds->itemText(20), "MCL");
    EXPECT_EQ(Funds->itemText(39), "WDH");
    EXPECT_EQ(Fund.FundID(), "ACA");

    TdlgSpecifyEmailSign Sign;
    EXPECT_EQ(Sign.windowTitle(), "Confirm email signature");
    auto* Form = Sign.findChild<QFormLayout*>();
    ASSERT_NE(Form, nullptr);
    QStringList Captions;
    // Reads the caption of each form row, top to bottom, so both the set of fields and their order
    // are checked.
    for (int Row = 0; Row < Form->rowCount(); ++Row)
        Captions << static_cast<QLabel*>(Form->itemAt(Row, QFormLayout::LabelRole)->widget())->text();
    EXPECT_EQ(Captions, (QStringList{"Name:", "Section:", "Branch:", "Division:", "Department:", "Country:",
                                     "Phone:", "Fax:"}));
    ASSERT_NE(Sign.findChild<QPushButton*>("btnCancel"), nullptr);
}

TEST_F(TDialogTest, TheDatasetViewerShowsEveryFieldAndFreesOnlyWhatItOwns) {
    auto Table = std::make_unique<TMemTable>();
    Table->FieldDefs().Add("Code", TFieldType::ftString, 5);
    Table->FieldDefs().Add("Text", TFieldType::ftString, 20);
    Table->Open();
    Table->Append();
    Table->FieldByName("Code").SetAsString("A");
    Table->FieldByName("Text").SetAsString("Alpha");
    Table->Post();
    {
        TfrmViewDataset Viewer;
        Viewer.SetDataset(Table.get());
        // The grid shows one column per field. Row 0, column 1 holds the Text value.
        EXPECT_EQ(Viewer.Grid()->model()->columnCount(), 2);
        EXPECT_EQ(Viewer.Grid()->model()->index(0, 1).data().toString(), "Alpha");
    }
    // By default the viewer doesn't own the table, so destroying the viewer leaves it intact.
    EXPECT_EQ(Table->RecordCount(), 1); // not owned: still there
    auto* Viewer = new TfrmViewDataset();
    // release hands ownership over so the unique_ptr won't free the table a second time.
    Viewer->SetDataset(Table.release());
    Viewer->OwnsDataset = true;
    delete Viewer; // frees the table (the leak checker of a sanitizer build would tell otherwise)
}

TEST(AfterProcessingMessages, BankedMessagesThenTheLimitOrTheCancellationNote) {
    // Maps a topic to a fake help path. An empty topic therefore becomes "/help/.html", unless the
    // function leaves such messages without help, which the "banked" case checks.
    auto Help = [](const QString& Topic) { return "/help/" + Topic + ".html"; };
    const QString Limit = "The critical exception limit of 70 was exceeded, so processing was stopped.\n\n"
                          "The results show the critical errors that were logged.";
    const QString Cancelled =
        "Note about incomplete results: \nThe validation process was cancelled before "
        "completion, so the results shown do not indicate the validatity of the whole file.";
    struct TCase {
        const char* Title;
        TAfterProcessingFacts Facts;
        std::vector<TAfterProcessingMessage> Expected;
    };
    // Each Facts starts with the banked messages and ends with the cancelled flag. The second
    // value is the limit-passed flag and the third is the limit, 70 here, which appears in the
    // Limit text. The "limit and cancelled" case expects only the limit message, so the
    // cancellation note is left out when the limit was passed. In the "banked" case a message with
    // no topic gets no help path.
    const std::vector<TCase> Cases = {
        {"nothing", {}, {}},
        {"cancelled",
         {{}, false, 70, true},
         {{Cancelled, "/help/After Processing - Incomplete Results.html"}}},
        {"limit and cancelled",
         {{}, true, 70, true},
         {{Limit, "/help/After Processing - Critical Exception Limit Passed.html"}}},
        {"banked",
         {{{"One", "Topic"}, {"Two", ""}}, false, 70, false},
         {{"One", "/help/Topic.html"}, {"Two", ""}}},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(AfterProcessingMessages(Case.Facts, Help), Case.Expected) << Case.Title;
}

TEST_F(TDialogTest, TheMessagesDialogOffersHelpOnlyForExistingFilesAndTheLogNoteWhenLogging) {
    fs::create_directories(Folders.Program / "Help");
    const std::string Existing = (Folders.Program / "Help" / "Topic.html").string();
    std::ofstream(Existing) << "<p>help</p>";
    TdlgAfterProcessingMessages Dialog;
    Dialog.SetMessages(
        {{"First", QString::fromStdString(Existing)},
         {"Second", QString::fromStdString((Folders.Program / "Help" / "Missing.html").string())},
         {"Third <b>not bold</b>", ""}},
        true);
    // Only the first message's help file exists, so only its button is shown. The missing file and
    // the empty path both hide theirs.
    EXPECT_FALSE(Dialog.findChild<QPushButton*>("btnFurtherInformation1")->isHidden());
    EXPECT_TRUE(Dialog.findChild<QPushButton*>("btnFurtherInformation2")->isHidden());
    EXPECT_TRUE(Dialog.findChild<QPushButton*>("btnFurtherInformation3")->isHidden());
    // Messages are plain text, so the markup in the third is shown as written.
    EXPECT_EQ(Dialog.findChild<QLabel*>("lblMessage3")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(Dialog.findChild<QLabel*>("lblLookAtLogNote")->isHidden());
    Dialog.findChild<QPushButton*>("btnFurtherInformation1")->click();
    EXPECT_EQ(Desk.Help, std::vector<QString>{QString::fromStdString(Existing)});
    // A shorter list removes the rows left from before, and logging off hides the log note.
    Dialog.SetMessages({{"Only", ""}}, false);
    EXPECT_EQ(Dialog.findChild<QLabel*>("lblMessage2"), nullptr);
    EXPECT_TRUE(Dialog.findChild<QLabel*>("lblLookAtLogNote")->isHidden());
}

TEST_F(TDialogTest, TheMessagesDialogIsAsWideAsItsRowsWithNothingCutOrScrolledSideways) {
    fs::create_directories(Folders.Program / "Help");
    const std::string Help = (Folders.Program / "Help" / "Topic.html").string();
    std::ofstream(Help) << "<p>help</p>";
    TAfterProcessingFacts Facts;
    Facts.Cancelled = true;
    Facts.Banked = {{"A banked message", ""}};
    TdlgAfterProcessingMessages Dialog;
    Dialog.SetMessages(
        AfterProcessingMessages(Facts, [&](const QString&) { return QString::fromStdString(Help); }), true);
    Dialog.show();
    // Lets the dialog lay itself out before anything is measured.
    QCoreApplication::processEvents();
    SavePicture(Dialog, "dialogAfterProcessingMessages-cancelled");
    auto* Scroll = Dialog.findChild<QScrollArea*>("sbMessages");
    // A maximum of 0 means nothing can scroll sideways.
    EXPECT_EQ(Scroll->horizontalScrollBar()->maximum(), 0);
    for (const char* Name : {"Shape1", "Shape2"}) {
        const auto* Box = Dialog.findChild<QFrame*>(Name);
        ASSERT_TRUE(Box) << Name;
        // Maps each message frame into viewport coordinates, which catches a frame cut off on the
        // right.
        const QRect Shown(Box->mapTo(Scroll->viewport(), QPoint(0, 0)), Box->size());
        EXPECT_TRUE(Scroll->viewport()->rect().contains(Shown))
            << Name << " at " << Shown.right() << " in a viewport " << Scroll->viewport()->width() << " wide";
    }
    const auto* More = Dialog.findChild<QPushButton*>("btnFurtherInformation2");
    // The help button must be at least as wide as it asks to be, so its caption isn't clipped.
    EXPECT_GE(More->width(), More->sizeHint().width());
}
