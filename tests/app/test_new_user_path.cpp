// The new user's path through the program on a private copy of the sample repository, one picture per step:
// start page, file dialog, progress window during the run, messages, the main window after the run (its
// summary as the headless validator counts), closing, the styles editor and another theme, the about box, the
// support-file dialog and the performance options.
#include "AppTestSupport.h"

#include "ValidateToolRun.h"
#include "app/dialogLocateRawDataFile.h"
#include "app/dialogPerformanceOptions.h"
#include "app/formDetailProcessingProgress.h"
#include "app/formMain.h"
#include "app/unitDetailKinds.h"
#include "app/unitStyles.h"
#include "common/unitUtilityValdrix.h"
#include "foundation/unitPerformanceOptions.h"
#include "rules/unitValidateAction.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitLinkLabel.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <map>
#include <sstream>

using namespace valtest;

namespace {

// The sample's file name is used three times: typed into the file dialog, joined to the copied
// folder for the tool run and the title, and matched at the end of the recent-file link.
const char* const cSampleFile = "BrelmFD1920Sample.txt";

//! The summary rows the window should show, from the headless validator's counts per record type.
QStringList ExpectedSummary(const std::string& ToolOutput) {
    // Action names are keys here, and their counts are summed across every matching line. For
    // example, "RECORDS\tx\tGood\t5" and "RECORDS\ty\tGood\t3" give Good 8 and Total 8.
    std::map<std::string, std::int64_t> ByAction;
    std::int64_t Total = 0;
    std::istringstream Lines(ToolOutput);
    for (std::string Line; std::getline(Lines, Line);) {
        // rfind from position 0 is a starts-with test, so every line that does not begin with
        // "RECORDS" and a tab is skipped.
        if (Line.rfind("RECORDS\t", 0) != 0)
            continue;
        std::vector<std::string> Fields;
        std::istringstream Parts(Line);
        for (std::string Field; std::getline(Parts, Field, '\t');)
            Fields.push_back(Field);
        // The third tab field is the action and the fourth is the count. at() throws on a line
        // with fewer than four fields, and stoll throws on a count that is not a number, so either
        // case fails the test with an exception.
        const std::int64_t Count = std::stoll(Fields.at(3));
        ByAction[Fields.at(2)] += Count;
        Total += Count;
    }
    // The Checked row always comes first, even when the total is zero.
    QStringList Rows{"Checked=" + QString::number(Total)};
    // Rows follow the reporting order, not the map's alphabetical order. Lookup uses the long
    // action names in cstrACTIONS, but each row is labelled with the short reporting text. Actions
    // that are absent or have a count of zero get no row.
    for (TValidateAction Action : cintACTIONS_IN_REPORTING_ORDER)
        if (const auto Found = ByAction.find(cstrACTIONS[Action]);
            Found != ByAction.end() && Found->second > 0)
            Rows << QString::fromLatin1(cstrACTIONS_SHORT_REPORTING_TEXT[Action]) + "=" +
                        QString::fromStdString(
                            UtilityFunctionsValdrix::CountAndPercentText(Found->second, Total));
    return Rows;
}

} // namespace

TEST_F(TAppTest, ANewUserValidatesTheSampleFileThroughTheWindow) {
    // The program folder as the build makes it: the sample repository, the help pages and the themes.
    const fs::path Bin = fs::path(VALDRIX_BINARY_DIR) / "bin";
    // The test works on a copy of the build's sample repository, help and themes in its own
    // program folder.
    fs::copy(Bin / "MetaData", Folders.Program / "MetaData", fs::copy_options::recursive);
    fs::copy(Bin / "Help", Folders.Program / "Help", fs::copy_options::recursive);
    fs::copy_file(Bin / "Styles.XML", Folders.Program / "Styles.XML");
    const std::string Sample = (Folders.Program / "MetaData" / "SampleData" / cSampleFile).string();
    PerformanceOptions().SetFileName((Folders.Program / "Options.xml").string());
    MakeSystem();
    TfrmMain Main(*System);
    RegisterDetailKinds(Main);
    // StartUp must succeed before any window can be inspected.
    ASSERT_TRUE(Main.StartUp());
    Main.resize(1100, 760);
    Main.show();
    // Detail window 0 is read here as the start page; the run's progress window is looked for at
    // index 2.
    auto* StartPage = Main.DetailWindow(0);
    ASSERT_NE(StartPage, nullptr);
    const QList<QLabel*> Collections = StartPage->findChildren<QLabel*>("lblLoadedSpecificationDescription");
    ASSERT_FALSE(Collections.isEmpty());
    EXPECT_TRUE(Collections[0]->text().contains("(BrelmFD1920)"));
    auto* Choose = StartPage->findChild<TLinkLabel*>("lblChoose");
    EXPECT_EQ(Choose->text(), "Choose a file to validate...");
    SavePicture(Main, "1-formStartPage");

    // The handler plays the user in the file dialog: it opens the sample folder, types the name
    // and finishes the dialog, then returns the dialog's result code.
    Prompts.OnModal("dlgLocateRawDataFile", [&](QDialog& Dialog) {
        auto& Files = static_cast<TdlgLocateRawDataFile&>(Dialog);
        Files.GoToFolder(QString::fromStdString((Folders.Program / "MetaData" / "SampleData").string()));
        auto* Name = Files.findChild<QLineEdit*>("txtFileName");
        Name->setText(cSampleFile);
        // setText does not emit textEdited, which Qt sends only for user edits, so the signal is
        // emitted by hand.
        emit Name->textEdited(cSampleFile);
        Files.show();
        // QFileSystemModel fills a folder asynchronously, so the picture waits until the folder
        // shows rows.
        WaitFor([&] { return Files.Model()->rowCount(Files.Model()->index(Files.Folder())) > 0; });
        SavePicture(Files, "2-dialogLocateRawDataFile");
        auto* Next = Files.findChild<QPushButton*>("btnNext");
        // The button's caption decides the path. If it reads "&Validate", the first page ends the
        // dialog; otherwise a second page asks for the data format.
        const bool OnePage = Next->text() == "&Validate"; // one collection: page 1 finishes the dialog
        Next->click();
        if (!OnePage) {
            const int Row = static_cast<int>(Files.CollectionCodes().indexOf("BrelmFD1920"));
            auto* Formats = Files.findChild<QListWidget*>("lstDataFormats");
            Formats->setCurrentRow(Row);
            Formats->item(Row)->setSelected(true);
            SavePicture(Files, "2-dialogLocateRawDataFile-page2");
            Files.findChild<QPushButton*>("btnValidate")->click();
        }
        return Files.result();
    });
    // The largest slice count seen so far; a new picture is saved only when the pie gains a slice.
    int MostSlices = 0;
    QTimer Watch;
    // The timer samples the window during the run. Ticks that come before processing starts, or
    // after the progress window is gone, are ignored.
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        auto* Progress = qobject_cast<TfrmDetailProcessingProgress*>(Main.DetailWindow(2));
        if (!System->Processing() || !Progress)
            return;
        // While the run lasts, the progress window must stay maximised and not closable, and
        // loading another file must be disabled.
        EXPECT_TRUE(Progress->Frame()->isMaximized());
        EXPECT_FALSE(Progress->Closable());
        EXPECT_FALSE(Main.Action("actLoadDataFile")->isEnabled());
        if (Progress->Series()->count() > MostSlices) {
            MostSlices = static_cast<int>(Progress->Series()->count());
            SavePicture(Main, "3-formDetailProcessingProgress");
        }
    });
    // An interval of zero makes the timer fire on every pass of the event loop while the run is
    // waited for.
    Watch.start(0);
    Prompts.OnModal("dlgAfterProcessingMessages", [](QDialog& Dialog) {
        Dialog.show();
        SavePicture(Dialog, "4-dialogAfterProcessingMessages");
        return int(QDialog::Accepted);
    });
    // Clicking the start page's link starts the whole path: the file dialog, the run, and then the
    // messages dialog.
    emit Choose->clicked();
    // The run counts as over only when all four hold together: no queued commands, no processing,
    // no progress window, and the after-processing timer stopped.
    ASSERT_TRUE(WaitFor(
        [&] {
            return !System->CommandProcessor().HasCommands() && !System->Processing() &&
                   Main.DetailWindow(2) == nullptr &&
                   !Main.findChild<QTimer*>("tmrAfterProcessingCommand")->isActive();
        },
        60000));
    Watch.stop();
    // At least one progress picture must have been saved, so the watcher saw the run with some
    // slices.
    EXPECT_GT(MostSlices, 0);

    EXPECT_EQ(Main.windowTitle(), ApplicationTitle() + " [" + QString::fromStdString(Sample) + "]");
    // The headless validator runs on the same file, repository and collection. A nonzero exit code
    // fails the test and prints its error output.
    TValidateToolRun Tool;
    ASSERT_EQ(Tool.RunTool({"--metadata", (Folders.Program / "MetaData").string(), "--collection",
                            "BrelmFD1920", Sample}),
              0)
        << Tool.Err;
    auto* Grid = Main.findChild<QTableView*>("cxGridResults");
    QStringList Rows;
    // Each grid row becomes "name=value" from its first two columns, the same form ExpectedSummary
    // builds.
    for (int Row = 0; Row < Grid->model()->rowCount(); ++Row)
        Rows << Grid->model()->index(Row, 0).data().toString() + "=" +
                    Grid->model()->index(Row, 1).data().toString();
    EXPECT_EQ(Rows, ExpectedSummary(Tool.Out));
    auto* Acceptance = Main.findChild<QLabel*>("lblAcceptanceMessage");
    EXPECT_FALSE(Acceptance->text().isEmpty());
    // The acceptance text shown in the window must appear in the tool's output on a line that
    // starts with MESSAGE and a tab.
    EXPECT_NE(Tool.Out.find("MESSAGE\t" + Acceptance->text().toStdString()), std::string::npos);
    SavePicture(Main, "5-frmMain-after-run");

    Prompts.OnModal("dlgStylesEditor", [](QDialog& Dialog) {
        Dialog.findChild<QComboBox*>("cmbThemes")->setCurrentText("Harbour");
        Dialog.show();
        SavePicture(Dialog, "6-dialogStylesEditor");
        Dialog.accept();
        return int(QDialog::Accepted);
    });
    Main.Action("actStyles")->trigger();
    SavePicture(Main, "7-frmMain-another-theme");

    Main.Action("actCloseFile")->trigger();
    // Queued events run here so the start page exists again before it is checked.
    QCoreApplication::processEvents();
    ASSERT_NE(Main.DetailWindow(0), nullptr);
    auto* Again = Main.DetailWindow(0)->findChild<TLinkLabel*>("lblChoose");
    // After a file has been validated, the link's wording changes to "another" and the start page
    // lists exactly one recent file.
    EXPECT_EQ(Again->text(), "Choose another file to validate...");
    const QList<TLinkLabel*> Recent = Main.DetailWindow(0)->findChildren<TLinkLabel*>("lblLastValidatedFile");
    ASSERT_EQ(Recent.size(), 1);
    EXPECT_TRUE(Recent[0]->text().endsWith(QString(cSampleFile) + " (BrelmFD1920 data)"));
    SavePicture(Main, "8-formStartPage-after-close");

    Prompts.OnModal("dlgAboutBox", [](QDialog& Dialog) {
        Dialog.show();
        SavePicture(Dialog, "9-dialogAbout");
        return int(QDialog::Accepted);
    });
    Main.Action("actAbout")->trigger();
    // The support-file dialog is only pictured, then answered as Rejected, like a user cancelling
    // it.
    Prompts.OnModal("dlgLocateDataPath", [](QDialog& Dialog) {
        Dialog.show();
        SavePicture(Dialog, "10-dialogLocateDataPath");
        return int(QDialog::Rejected);
    });
    Main.Action("actSetMetaDataPath")->trigger();
    // The options dialog is built directly on the shared options and shown without being run
    // modally.
    TdlgPerformanceOptions Options(PerformanceOptions());
    Options.show();
    SavePicture(Options, "11-dialogPerformanceOptions");
    // The shared options file and theme are reset so that later tests do not inherit them.
    PerformanceOptions().SetFileName("");
    Styles().SetCurrentTheme(QString());
}
