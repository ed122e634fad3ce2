// "Create Header": the header line byte for byte, its refusals, and the form reached from the main window.
#include "AppTestSupport.h"

#include "app/formCreateMondrelHeader.h"
#include "app/formMain.h"
#include "app/unitDataLoadingMenu.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "validation/unitValidatedDataFile.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

using namespace valtest;

namespace {

TEST(CreateHeader, TheLineAndTheFileNameOfAProviderAndMonth) {
    const QDate Made(2024, 3, 5);
    EXPECT_EQ(MondrelHeaderLine("12345678", "02", "2008", "0700", "1007", Made),
              "12345678     20080205032024   0PN010220082902200807001007");
    EXPECT_EQ(MondrelHeaderFileName("12345678", "02", "2008"), "12345678.028");
    EXPECT_EQ(MondrelHeaderLine("12345678", "02", "2009", "0700", "1007", Made).substr(41, 8), "28022009")
        << "no leap year";
    EXPECT_EQ(MondrelHeaderLine("12345678", "07", "2009", "0100", "1003", Made).size(), 57u);
}

TEST(CreateHeader, ValuesThatCannotMakeAHeaderAreRefused) {
    const QString Folder = QDir::tempPath();
    struct TCase {
        QString Folder, Provider, Month, Year, Refusal, BrelmVersion = "0700", ICDVersion = "1007";
    } const Cases[] = {
        {Folder + "/no-such-folder-here", "12345678", "02", "2008", "The specified folder is invalid."},
        {Folder, "1234567", "02", "2008", "The Provider number should consist of 8 characters."},
        {Folder, "123456789", "02", "2008", "The Provider number should consist of 8 characters."},
        {Folder, "1234/678", "02", "2008", "The Provider number should consist of 8 characters."},
        {Folder, "12345678", "13", "2008", "The month should be a number from 01 to 12."},
        {Folder, "12345678", "2", "2008", "The month should be a number from 01 to 12."},
        {Folder, "12345678", "02", "", "The year should consist of four digits."},
        {Folder, "12345678", "02", "08", "The year should consist of four digits."},
        {Folder, "12345678", "02", "2008", "The Brelm version should consist of four digits.", ""},
        {Folder, "12345678", "02", "2008", "The Brelm version should consist of four digits.", "07 0"},
        {Folder, "12345678", "02", "2008", "The ICD version should consist of four digits.", "0700", ""},
        {Folder, "12345678", "02", "2008", "The ICD version should consist of four digits.", "0700", "10070"},
        {Folder, "12345678", "02", "2008", ""},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(CheckMondrelHeaderValues(Case.Folder, Case.Provider, Case.Month, Case.Year,
                                           Case.BrelmVersion, Case.ICDVersion),
                  Case.Refusal)
            << Case.Provider.toStdString() << " " << Case.Month.toStdString() << " "
            << Case.Year.toStdString() << " " << Case.BrelmVersion.toStdString() << " "
            << Case.ICDVersion.toStdString();
}

TEST(CreateHeader, OnlyAMissingFileOrAOneLineHeaderIsReplaced) {
    const QTemporaryDir Temporary;
    const QString Folder = Temporary.path();
    const fs::path Target = fs::path(Folder.toStdString()) / "12345678.028";
    const std::string Line = MondrelHeaderLine("12345678", "02", "2008", "0700", "1007", QDate(2024, 3, 5));
    const QString Refusal =
        "12345678.028 already exists in " + Folder + " and is not a header file; it has not been replaced.";
    struct TCase {
        const char* Name;
        std::string Text;
        bool Replaced;
    } const Cases[] = {
        {"a header line", Line + "\r\n", true},
        {"a header line ended by LF", Line + "\n", true},
        {"a header line without a line end", Line, true},
        {"a data file", Line + "\r\n" + std::string(60, 'E') + "\r\n", false},
        {"an empty file", "", false},
        {"one line of another length", std::string(60, 'E') + "\r\n", false},
        {"a header line and a blank line", Line + "\r\n\r\n", false},
    };
    EXPECT_EQ(CheckMondrelHeaderTarget(Folder, "12345678.028"), "") << "no file yet";
    for (const TCase& Case : Cases) {
        std::ofstream(Target, std::ios::binary | std::ios::trunc) << Case.Text;
        EXPECT_EQ(CheckMondrelHeaderTarget(Folder, "12345678.028"), Case.Replaced ? QString() : Refusal)
            << Case.Name;
    }
    fs::remove(Target);
    fs::create_directory(Target);
    EXPECT_EQ(CheckMondrelHeaderTarget(Folder, "12345678.028"), Refusal) << "a folder";
}

class CreateHeaderWindowTest : public TAppTest {};

TEST_F(CreateHeaderWindowTest, TheMenuOpensTheFormWhichWritesAHeaderTheCollectionIdentifies) {
    fs::copy(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/Mondrel", Metadata / "Mondrel",
             fs::copy_options::recursive);
    MakeSystemOnFixture({"/PX"});
    TfrmMain Main(*System);
    ASSERT_TRUE(Main.StartUp());
    WireDataLoading(Main);
    const auto OpenForm = [&]() -> TfrmCreateMondrelData* {
        Main.Action("actCreateMondrelData")->trigger();
        TfrmCreateMondrelData* Found = nullptr;
        for (QWidget* Window : QApplication::topLevelWidgets())
            if (auto* Form = qobject_cast<TfrmCreateMondrelData*>(Window); Form && Form->isVisible())
                Found = Form;
        return Found;
    };
    TfrmCreateMondrelData* Form = OpenForm();
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Form->windowTitle(), "Create Header");
    EXPECT_FALSE(Form->isModal());
    EXPECT_EQ(Form->findChild<QComboBox*>("cmbMonth")->currentText(), "01");
    EXPECT_EQ(Form->findChild<QComboBox*>("cmbYear")->currentText(), "2009");
    EXPECT_EQ(Form->findChild<QComboBox*>("cmbBrelmVersion")->currentText(), "0700");
    EXPECT_EQ(Form->findChild<QComboBox*>("cmbICDVersion")->currentText(), "1007");
    EXPECT_EQ(Form->findChild<QLineEdit*>("edtSaveFolder")->text(), QDir::homePath());

    const fs::path Folder = Folders.Root / "headers";
    fs::create_directories(Folder);
    Prompts.Expect(TPrompt::ChooseFolder, "Select folder", {true, QString::fromStdString(Folder.string())});
    Form->findChild<QPushButton*>("Button1")->click();
    Form->Today = [] { return QDate(2024, 3, 5); };
    Form->findChild<QLineEdit*>("edtProviderNumber")->setText("1234567");
    Prompts.Expect(TPrompt::Error, "The Provider number should consist of 8 characters.");
    Form->findChild<QPushButton*>("btnCreate")->click();
    EXPECT_TRUE(Form->isVisible()) << "a refusal keeps the form open";
    Form->findChild<QLineEdit*>("edtProviderNumber")->setText("12345678");
    Form->findChild<QComboBox*>("cmbMonth")->setCurrentText("02");
    Form->findChild<QComboBox*>("cmbYear")->setCurrentText("2008");
    const std::string DataFile = "12345678     20080205032024   2PN010220082902200807001007\r\n" +
                                 std::string(60, 'E') + "\r\n" + std::string(60, 'E') + "\r\n";
    std::ofstream(Folder / "12345678.028", std::ios::binary) << DataFile;
    Prompts.Expect(TPrompt::Error, "12345678.028 already exists in " +
                                       QString::fromStdString(Folder.string()) +
                                       " and is not a header file; it has not been replaced.");
    Form->findChild<QPushButton*>("btnCreate")->click();
    EXPECT_TRUE(Form->isVisible());
    {
        std::ifstream In(Folder / "12345678.028", std::ios::binary);
        std::stringstream Kept;
        Kept << In.rdbuf();
        EXPECT_EQ(Kept.str(), DataFile) << "the data file stays as it was";
    }
    fs::remove(Folder / "12345678.028");
    Form->findChild<QComboBox*>("cmbICDVersion")->setCurrentText("");
    SavePicture(*Form, "frmCreateMondrelData-no-icd-version");
    Prompts.Expect(TPrompt::Error, "The ICD version should consist of four digits.");
    Form->findChild<QPushButton*>("btnCreate")->click();
    EXPECT_FALSE(fs::exists(Folder / "12345678.028"));
    Form->findChild<QComboBox*>("cmbICDVersion")->setCurrentText("1007");
    SavePicture(*Form, "frmCreateMondrelData");
    Prompts.Expect(TPrompt::Information,
                   "12345678.028 has been saved in " + QString::fromStdString(Folder.string()));
    QPointer<TfrmCreateMondrelData> Watched(Form);
    Form->findChild<QPushButton*>("btnCreate")->click();
    EXPECT_TRUE(WaitFor([&] { return Watched.isNull(); }))
        << "the form closes and is freed once it has saved";

    std::ifstream In(Folder / "12345678.028", std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    EXPECT_EQ(Text.str(), "12345678     20080205032024   0PN010220082902200807001007\r\n");

    System->ProcessFile((Folder / "12345678.028").string(),
                        *System->DataCollections()->FindByCode("Mondrel1920"));
    TValidatedDataFile* File = System->CurrentFile();
    ASSERT_NE(File, nullptr);
    TRawDataset* Header = File->RawData()->FindDataset("File Header");
    ASSERT_NE(Header, nullptr);
    Header->First();
    EXPECT_FALSE(Header->Eof()) << "Mondrel1920 identifies the line as its File Header";
    EXPECT_EQ(Header->FieldByName("PeriodTo").AsString(), "29022008");
    System->CloseFile();
}

} // namespace

namespace {

TEST_F(CreateHeaderWindowTest, ValidatingTheThreeMonthSampleInInternalModeSplitsItAndShowsTheFiles) {
    fs::copy(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/Mondrel", Metadata / "Mondrel",
             fs::copy_options::recursive);
    const fs::path Folder = Folders.Root / "months";
    fs::create_directories(Folder);
    fs::copy_file(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/SampleData/Mondrel1920SampleJulSep.txt",
                  Folder / "JulSep.txt");
    MakeSystemOnFixture({"/PX"});
    TfrmMain Main(*System);
    ASSERT_TRUE(Main.StartUp());
    QStringList Shown;
    Prompts.OnModal("dlgAfterProcessingMessages", [&](QDialog& Dialog) {
        for (QLabel* Label : Dialog.findChildren<QLabel*>())
            Shown << Label->text();
        for (QPushButton* Button : Dialog.findChildren<QPushButton*>())
            EXPECT_TRUE(Button->text() != "Further Information..." || Button->isHidden())
                << "split messages have no help page";
        Dialog.show();
        SavePicture(Dialog, "dlgAfterProcessingMessages-split");
        return int(QDialog::Accepted);
    });
    System->ProcessFile((Folder / "JulSep.txt").string(),
                        *System->DataCollections()->FindByCode("Mondrel1920"));
    ASSERT_TRUE(WaitFor([&] { return !Shown.isEmpty(); }, 60000));
    for (const char* Suffix : {"079", "089", "099"}) {
        const fs::path Month = Folder / (std::string("12345678_Split.") + Suffix);
        EXPECT_TRUE(fs::exists(Month)) << Month;
        EXPECT_TRUE(Shown.contains("File Created: " + QString::fromStdString(Month.string()))) << Suffix;
    }
    EXPECT_TRUE(
        Shown.contains("There was more than one months data in the file. The file has been split into 2 or "
                       "more files. Please validate individual files."));

    // Validated again, the file finds its month files as the split writes them: no error box, and the
    // messages say they are up to date.
    Shown.clear();
    System->ProcessFile((Folder / "JulSep.txt").string(),
                        *System->DataCollections()->FindByCode("Mondrel1920"));
    ASSERT_TRUE(WaitFor([&] { return !Shown.isEmpty(); }, 60000));
    for (const char* Suffix : {"079", "089", "099"}) {
        const fs::path Month = Folder / (std::string("12345678_Split.") + Suffix);
        EXPECT_TRUE(Shown.contains("File Up To Date: " + QString::fromStdString(Month.string()))) << Suffix;
    }
}

} // namespace
