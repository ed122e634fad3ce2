// The developer facilities window: its lists and properties, the log detail, the message log's handlers,
// printing the messages, the package buttons and the busy state during a compile, and its opener.
#include "DevtoolsUiTestSupport.h"

#include "app/dialogPlyxExport.h"
#include "app/formMain.h"
#include "app/formStartPage.h"
#include "devtools/ui/formDeveloperFacilities.h"
#include "devtools/ui/unitTextReport.h"
#include "devtools/unitRulePackageBuilder.h"
#include "foundation/unitLog.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "reportlayer/unitReportCanvas.h"
#include "reportlayer/unitReportLayout.h"
#include "reports/reportBase.h"
#include "reports/unitReports.h"
#include "rules/unitRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

using namespace valtest;

namespace {

// Same as MessageTexts: the row texts in order, for whole-list comparisons.
QStringList ListTexts(const QListWidget& List) {
    QStringList Texts;
    for (int i = 0; i < List.count(); ++i)
        Texts << List.item(i)->text();
    return Texts;
}

// A compiler that prints one line and makes the file after "-o".
fs::path FakeCompiler(const fs::path& Folder) {
    // The script loops over every argument; after a "-o" it creates or empties the file named by
    // the next argument. It prints one line, which the window's log must show, and exits with 0 so
    // the compile counts as successful.
    const fs::path File = Folder / "fakecc";
    WriteTextFile(File,
                  "#!/bin/sh\necho 'fake: compiling'\n"
                  "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then : > \"$2\"; fi; shift; done\nexit 0\n");
    // owner_all replaces all the permissions and adds owner execute, which is needed to run the
    // script.
    fs::permissions(File, fs::perms::owner_all);
    return File;
}

class DeveloperFacilities : public TDevtoolsTest {
protected:
    void SetUp() override {
        // The lookup table is written before MakeSystem, so the system loads it as part of TEST.
        WriteTextFile(Metadata / "TEST" / "lookupColour.XML",
                      "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<table>\n  <fields>\n"
                      "    <Code type=\"String\" size=\"1\"></Code>\n  </fields>\n  <indexes>\n  </indexes>\n"
                      "  <rows>\n    <row><Code>R</Code></row>\n  </rows>\n</table>\n");
        MakeSystem();
        // The main log's information set is shared beyond this test and the window writes it back
        // on closing, so it is saved here and restored in TearDown.
        SavedInformation = MainLog->Information();
    }
    void TearDown() override { MainLog->SetInformation(SavedInformation); }

    // Collection codes in the system's load order. Select and the combo tests turn a code into a
    // row index through this list, which relies on the window listing collections in the same
    // order; the first test checks that.
    QStringList Codes() const {
        QStringList Result;
        for (int i = 0; i < System->DataCollections()->GetCount(); ++i)
            Result << QString::fromStdString(System->DataCollections()->GetItem(i).Code);
        return Result;
    }
    // Selects a collection by code through its list row and confirms that the window's selected
    // collection followed.
    void Select(TfrmDeveloperFacilities& Window, const QString& Code) {
        auto* List = Window.findChild<QListWidget*>("lstDatacollections");
        List->setCurrentRow(static_cast<int>(Codes().indexOf(Code)));
        ASSERT_EQ(Window.SelectedCollection()->Code, Code.toStdString());
    }

    TLogInformationSet SavedInformation;
};

} // namespace

TEST_F(DeveloperFacilities, ListsTheCollectionsInLoadOrderAndShowsTheFirst) {
    // Only debug is set, so the debug box should be checked and the comprehensive box not.
    MainLog->SetInformation({liDebug});
    TfrmDeveloperFacilities Window(*System);
    // The repository holds three collections: TEST, TESTB and PKG.
    ASSERT_EQ(Codes().size(), 3);
    auto* List = Window.findChild<QListWidget*>("lstDatacollections");
    EXPECT_EQ(ListTexts(*List), Codes());
    EXPECT_EQ(List->currentRow(), 0);
    EXPECT_EQ(Window.SelectedCollection(), &System->DataCollections()->GetItem(0));
    // Both combos list every collection but start with nothing chosen (-1); the mapping test
    // relies on that.
    for (const char* Name : {"cmbFromCollection", "cmbToCollection"}) {
        auto* Combo = Window.findChild<QComboBox*>(Name);
        EXPECT_EQ(Combo->count(), 3);
        EXPECT_EQ(Combo->currentIndex(), -1) << Name;
    }

    Select(Window, "TEST");
    EXPECT_EQ(Window.findChild<QLineEdit*>("edtCode")->text(), "TEST");
    EXPECT_EQ(Window.findChild<QLineEdit*>("edtVersion")->text(), "2.1");
    EXPECT_EQ(Window.findChild<QLineEdit*>("edtSpecificationsFile")->text(), "TESTSpecifications.pdf");
    EXPECT_EQ(Window.findChild<QLineEdit*>("edtDescription")->text(),
              QString::fromUtf8("Test heads and items \xe2\x80\x93 caf\xc3\xa9 \xe2\x82\xac"));
    // The lookup list shows only the table written in SetUp.
    EXPECT_EQ(ListTexts(*Window.findChild<QListWidget*>("lstLookups")), QStringList{"lookupColour"});

    // The log detail: shown from the main log and written back on closing, other members left alone.
    EXPECT_TRUE(Window.findChild<QCheckBox*>("chkDebug")->isChecked());
    EXPECT_FALSE(Window.findChild<QCheckBox*>("chkComprehensive")->isChecked());
    // Debug was the only member set, so unchecking it and closing should leave the main log's set
    // empty.
    Window.findChild<QCheckBox*>("chkDebug")->setChecked(false);
    Window.show();
    SavePicture(Window, "developer_facilities");
    ButtonOf(Window, "btnClose").click();
    EXPECT_FALSE(Window.isVisible());
    EXPECT_TRUE(MainLog->Information().Empty());
}

TEST_F(DeveloperFacilities, CompilerLogAddsOrReplacesLinesAndQAChecksReplaceTheLog) {
    TfrmDeveloperFacilities Window(*System);
    // Adding x, then y with false, then z leaves only y and z, as the expectation below states.
    Window.CompilerLog("x", true);
    Window.CompilerLog("y", false);
    Window.CompilerLog("z", true);
    EXPECT_EQ(Window.MessageLines(), (QStringList{"y", "z"}));
    // A status progress message goes to the end of the log.
    Window.ProgressHandler(pkStatus, "Compiled \"a\"", 0, false);
    EXPECT_EQ(Window.MessageLines().back(), "Compiled \"a\"");

    Select(Window, "TESTB");
    // The QA report replaces the log: it starts with the note, and the earlier line z is gone.
    ButtonOf(Window, "btnRunQA").click();
    const QStringList Report = Window.MessageLines();
    ASSERT_FALSE(Report.isEmpty());
    EXPECT_EQ(Report.front(), "NOTE: 1: Item, RecordId; no error or warning code exists.");
    EXPECT_FALSE(Report.contains("z"));
}

TEST_F(DeveloperFacilities, SavesPropertiesOnlyWithACodeThatCanNameFiles) {
    TfrmDeveloperFacilities Window(*System);
    Select(Window, "PKG");
    const fs::path File = Metadata / "PKG" / "PKGCOLLECTION.XML";
    const std::string Before = ReadTextFile(File);
    Window.findChild<QLineEdit*>("edtDescription")->setText("Changed");
    // The slash is not among the characters the error message allows, so Save is refused. The file
    // bytes stay the same, and the description typed alongside is not applied to the collection
    // either.
    Window.findChild<QLineEdit*>("edtCode")->setText("PK/G");
    Prompts.Expect(TPrompt::Error,
                   "The data collection code \"PK/G\" is not valid: a code is 1 to 64 letters, "
                   "digits, \"_\" or \"-\".");
    ButtonOf(Window, "btnSaveDataCollProperties").click();
    EXPECT_EQ(ReadTextFile(File), Before);
    EXPECT_EQ(Window.SelectedCollection()->Description,
              "Episodes with a repeated diagnosis, for the package builder");

    // With a valid code, Save writes both the new description and the cleared prescan flag into
    // the collection file and into the collection in memory.
    Window.findChild<QLineEdit*>("edtCode")->setText("PKG");
    Window.findChild<QCheckBox*>("chkPrescanFile")->setChecked(false);
    ButtonOf(Window, "btnSaveDataCollProperties").click();
    const std::string After = ReadTextFile(File);
    EXPECT_NE(After.find("Changed"), std::string::npos) << After;
    EXPECT_NE(After.find("FALSE"), std::string::npos) << After;
    EXPECT_FALSE(Window.SelectedCollection()->PrescanFile);
}

TEST_F(DeveloperFacilities, PrintsTheMessagesOnTheDefaultPrinterOrSaysItCannot) {
    TfrmDeveloperFacilities Window(*System);
    Window.CompilerLog("first line", true);
    Window.CompilerLog("second line", true);
    // The prompter has no default printer file yet, so printing must fail with this error.
    Prompts.Expect(TPrompt::Error, "Error Printing text.");
    ButtonOf(Window, "btnPrintMessages").click();

    // Once the prompter has a default printer file, printing produces a non-empty PDF there.
    Prompts.DefaultPrinterFile = QString::fromStdString((Folders.Root / "messages.pdf").string());
    ButtonOf(Window, "btnPrintMessages").click();
    EXPECT_GT(fs::file_size(Folders.Root / "messages.pdf"), 0u);

    // The text report: a title on every page, one line per band, numbered when asked.
    QStringList Lines;
    // 150 numbered lines force at least two pages, so the title can be checked on two pages and
    // the number and text on the first and last pages.
    for (int i = 1; i <= 150; ++i)
        Lines << QStringLiteral("line %1").arg(i);
    const TTextReport Report(QStringLiteral("Edit Rules"), Lines, true);
    EXPECT_EQ(Report.Model().DocumentName, "Edit Rules");
    TReportLayout Layout(Report.Model());
    Layout.Run();
    ASSERT_GE(Layout.PageCount(), 2);
    TRecordingCanvas Canvas;
    Layout.DrawPages(Canvas);
    EXPECT_TRUE(Canvas.Pages()[0].HasText("Edit Rules"));
    EXPECT_TRUE(Canvas.Pages()[1].HasText("Edit Rules"));
    EXPECT_TRUE(Canvas.Pages()[0].HasText("1"));
    EXPECT_TRUE(Canvas.Pages()[0].HasText("line 1"));
    EXPECT_TRUE(Canvas.Pages().back().HasText("line 150"));
    EXPECT_TRUE(Canvas.Pages().back().HasText("150"));
}

TEST_F(DeveloperFacilities, IsBusyDuringACompileAndInstallsAndRemovesThePackage) {
    TfrmDeveloperFacilities Window(*System);
    Select(Window, "PKG");
    const fs::path Fake = FakeCompiler(Folders.Root);
    // The factory keeps the normal builder and only swaps its compiler for the fake script.
    Window.BuilderFactory = [&Fake](TRulePackageKind Kind, TRawDataCollectionValdrix& Collection,
                                    const fs::path& Folder) {
        auto Builder = MakeRulePackageBuilder(Kind, Collection, Folder);
        Builder->Compiler = Fake.string();
        return Builder;
    };
    Window.show();
    const fs::path Installed = Metadata / "PKG" / "PKGEditRules.so";
    // Compilation output lands under MetaData-Compilation beside the repository, and installing
    // copies it into the collection's folder.
    const fs::path Compiled = Folders.Root / "MetaData-Compilation" / "PKG" / "EditRules" / "PKGEditRules.so";

    // Before any compile the compiled file is missing, so Copy reports its path and installs
    // nothing.
    Prompts.Expect(TPrompt::Error, QString::fromStdString("\"" + Compiled.string() +
                                                          "\" Doesnt exist - please compile with the C++ "
                                                          "compiler and Retry."));
    ButtonOf(Window, "btnCopyCompiledEditRules").click();
    EXPECT_FALSE(fs::exists(Installed));

    // While the compiler runs the window handles its events, refuses to close and has every button disabled.
    bool SeenBusy = false, AnyEnabled = true, StillOpen = false;
    // A zero-delay timer fires only when the event loop turns, which here happens while the
    // compile click is still running. The flags start at the values that fail the checks, so a
    // timer that never fires cannot pass.
    QTimer::singleShot(0, &Window, [&] {
        SeenBusy = Window.IsBusy();
        AnyEnabled = false;
        for (QPushButton* Button : Window.findChildren<QPushButton*>())
            AnyEnabled = AnyEnabled || Button->isEnabled();
        Window.reject();
        StillOpen = Window.isVisible();
    });
    ButtonOf(Window, "btnCompileEditRules").click();
    EXPECT_TRUE(SeenBusy);
    EXPECT_FALSE(AnyEnabled);
    EXPECT_TRUE(StillOpen);
    // After the compile the busy state is cleared and the buttons are enabled again.
    EXPECT_FALSE(Window.IsBusy());
    EXPECT_TRUE(ButtonOf(Window, "btnClose").isEnabled());
    const QStringList Log = Window.MessageLines();
    EXPECT_TRUE(Log.contains("fake: compiling")) << Log.join('\n').toStdString();
    EXPECT_TRUE(Log.contains("##### Compilation succeeded."));

    ButtonOf(Window, "btnCopyCompiledEditRules").click();
    EXPECT_TRUE(fs::exists(Installed));
    ButtonOf(Window, "btnDeleteCompiledEditRules").click();
    EXPECT_FALSE(fs::exists(Installed));
}

TEST_F(DeveloperFacilities, TheStartPageOpensTheWindowOnlyInDevelopmentMode) {
    TfrmMain Main(*System);
    // This installs the opener on the main window; ShowDetail(0) then brings up the start page
    // holding its button. The system was made with "/DEVELOPMENT", so the button is enabled and
    // visible.
    InstallDeveloperFacilities(Main);
    Main.ShowDetail(0);
    auto* Page = Main.findChild<TfrmStartPage*>();
    ASSERT_NE(Page, nullptr);
    QPushButton& Open = ButtonOf(*Page, "btnDeveloperFacilities");
    EXPECT_TRUE(Open.isEnabled());
    EXPECT_FALSE(Open.isHidden());
    Main.show();
    SavePicture(*Page, "start_page_development");
    bool Shown = false;
    // The modal dialog named frmDeveloperFacilities is intercepted and accepted at once; Shown
    // records whether it really is the facilities window.
    Prompts.OnModal("frmDeveloperFacilities", [&](QDialog& Dialog) {
        Shown = dynamic_cast<TfrmDeveloperFacilities*>(&Dialog) != nullptr;
        return QDialog::Accepted;
    });
    Open.click();
    EXPECT_TRUE(Shown);
}

TEST_F(DeveloperFacilities, TheFrequencyCheckReplacesTheLogOrLeavesItWhenATableIsBroken) {
    TfrmDeveloperFacilities Window(*System);
    Select(Window, "PKG");
    Window.CompilerLog("earlier", true);
    ButtonOf(Window, "btnFrequencyQA").click();
    // Metadata's parent is Folders.Root, so the check looks in "Comparative Frequency Counts"
    // beside the repository. With no files there, the log is replaced by the two lines and
    // "earlier" disappears.
    const QString Root = QString::fromStdString(Metadata.string()) + "/../Comparative Frequency Counts";
    EXPECT_EQ(Window.MessageLines(), (QStringList{"No files found in " + Root, "<File Check Completed>"}));

    const fs::path Broken =
        Folders.Root / "Comparative Frequency Counts" / "Comparative_PKG_FrequencyCounts.xml";
    fs::create_directories(Broken.parent_path());
    // This is the same folder the check reads; a file that is not a table makes the check throw.
    WriteTextFile(Broken, "not a table");
    // The line is added again, so the comparison would show whether a throwing check had cleared
    // or replaced the log.
    Window.CompilerLog("earlier", true);
    const QStringList Before = Window.MessageLines();
    // The handler is called directly, so EXPECT_THROW can catch the exception.
    EXPECT_THROW(Window.btnFrequencyQAClick(), Exception);
    EXPECT_EQ(Window.MessageLines(), Before);
}

TEST_F(DeveloperFacilities, WritesConversionUnitsBesideTheProgramAndNeedsBothCollectionsForAMapping) {
    TfrmDeveloperFacilities Window(*System);
    // A fixed generation date makes the header's coding date predictable; the expected text writes
    // the day first.
    Window.GenerationDate = QDate(2024, 3, 5);
    Select(Window, "PKG");
    // Units go to GeneratedUnits in the program's folder. The information prompt names the header,
    // and a .cpp file is written beside it.
    const fs::path Folder = fs::path(System->ExeFolder()) / "GeneratedUnits";
    Prompts.Expect(TPrompt::Information,
                   QString::fromStdString((Folder / "unitPKGRecords.h").string()) + " output!");
    ButtonOf(Window, "btnOutputRecordTypesToPasUnit").click();
    EXPECT_NE(ReadTextFile(Folder / "unitPKGRecords.h").find("Initial Coding Date : 05/03/2024"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(Folder / "unitPKGRecords.cpp"));

    auto* From = Window.findChild<QComboBox*>("cmbFromCollection");
    auto* To = Window.findChild<QComboBox*>("cmbToCollection");
    // Only From is chosen, while To still has no selection (-1), so the mapping fails with the
    // index error and writes nothing.
    From->setCurrentIndex(static_cast<int>(Codes().indexOf("PKG")));
    Prompts.Expect(TPrompt::Error, "List index out of bounds (-1)");
    ButtonOf(Window, "btnOuputMappingUnit").click();
    EXPECT_FALSE(fs::exists(Folder / "unitMappingPKGTOPKG.h"));
    // Choosing the same index for both combos maps PKG to PKG, which gives the unitMappingPKGTOPKG
    // file names.
    To->setCurrentIndex(From->currentIndex());
    Prompts.Expect(TPrompt::Information,
                   QString::fromStdString((Folder / "unitMappingPKGTOPKG.h").string()) + " output!");
    ButtonOf(Window, "btnOuputMappingUnit").click();
    EXPECT_TRUE(fs::exists(Folder / "unitMappingPKGTOPKG.cpp"));
}

TEST_F(DeveloperFacilities, OpensTheFormatReportThePerformanceOptionsAndTheExportOfALookup) {
    TfrmDeveloperFacilities Window(*System);
    Select(Window, "TEST");
    // The document name comes from the same report factory, so it matches the name the
    // choose-printer prompt carries. The scripted answer, true with the PDF path, sends the report
    // to that file.
    const std::string DocName =
        unitReports::CreateDataCollectionFormatReport(*System->DataCollections()->FindByCode("TEST"))
            ->DocumentName();
    const fs::path Pdf = Folders.Root / "format.pdf";
    Prompts.Expect(TPrompt::ChoosePrinter, QString::fromStdString(DocName),
                   {true, QString::fromStdString(Pdf.string())});
    ButtonOf(Window, "btnPrintDataCollectionFormatReport").click();
    EXPECT_GT(fs::file_size(Pdf), 0u);

    bool OptionsShown = false;
    // The options dialog is rejected at once; the test only checks that it was shown.
    Prompts.OnModal("dlgPerformanceOptions", [&](QDialog&) {
        OptionsShown = true;
        return QDialog::Rejected;
    });
    ButtonOf(Window, "btnPerformanceOptions").click();
    EXPECT_TRUE(OptionsShown);

    const fs::path Csv = Folders.Root / "colours.csv";
    // The export dialog is driven in place: the CSV path is set and the dialog saved. Row 0 is
    // lookupColour, whose only row has the code R.
    Prompts.OnModal("dlgPlyxExport", [&](QDialog& Dialog) {
        auto& Export = static_cast<TdlgPlyxExport&>(Dialog);
        Export.SetFileName(QString::fromStdString(Csv.string()));
        Export.SaveClicked();
        return QDialog::Accepted;
    });
    Window.findChild<QListWidget*>("lstLookups")->setCurrentRow(0);
    ButtonOf(Window, "btnExportLookup").click();
    EXPECT_NE(ReadTextFile(Csv).find("R"), std::string::npos);

    // The other pages, for a person to look at.
    auto* Pages = Window.findChild<QTabWidget*>("pgcMain");
    auto* Inner = Window.findChild<QTabWidget*>("pgcDataSpecifications");
    Window.show();
    // Pictures start at index 1, leaving the first page as the window opens it.
    for (int i = 1; i < Inner->count(); ++i) {
        Inner->setCurrentIndex(i);
        SavePicture(Window, QStringLiteral("developer_facilities_inner_%1").arg(i));
    }
    for (int i = 1; i < Pages->count(); ++i) {
        Pages->setCurrentIndex(i);
        SavePicture(Window, QStringLiteral("developer_facilities_page_%1").arg(i));
    }
}

TEST_F(DeveloperFacilities, CompilesWithTheSystemCompilerAndInstallsThePackageTheCollectionValidatesWith) {
    TfrmDeveloperFacilities Window(*System);
    Select(Window, "PKG");
    // This time the builder uses the real compiler configured for the tests rather than the fake
    // script.
    Window.BuilderFactory = [](TRulePackageKind Kind, TRawDataCollectionValdrix& Collection,
                               const fs::path& Folder) {
        auto Builder = MakeRulePackageBuilder(Kind, Collection, Folder);
        Builder->Compiler = VALDRIX_TEST_CXX;
        return Builder;
    };
    ButtonOf(Window, "btnCompileEditRules").click();
    // ASSERT stops before installing when the compile failed and prints the whole log.
    ASSERT_TRUE(Window.MessageLines().contains("##### Compilation succeeded."))
        << Window.MessageLines().join('\n').toStdString();
    ButtonOf(Window, "btnCopyCompiledEditRules").click();
    TRawDataCollectionValdrix& Collection = *Window.SelectedCollection();
    // After installing, the collection's rules package points at the installed library, and
    // CreateRules yields six rules from it.
    EXPECT_EQ(Collection.GetRulesPackageFileName().value_or(fs::path()),
              Metadata / "PKG" / "PKGEditRules.so");
    EXPECT_EQ(Collection.CreateRules()->GetCount(), 6);
}
