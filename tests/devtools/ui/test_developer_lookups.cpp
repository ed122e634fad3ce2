// The lookup tables page of the developer facilities window: compile and delete, view and open, convert.
#include "DevtoolsUiTestSupport.h"

#include "app/formViewDataset.h"
#include "devtools/ui/formDeveloperFacilities.h"
#include "foundation/unitDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>

using namespace valtest;

namespace {
// Builds the text of a lookup table with one String field Code of size 10 and a single row holding
// the given code. The fixture writes lookupA with "a" and lookupB with "b", and the view test
// reads "b" back to tell which table a viewer shows.
std::string LookupXML(const std::string& Code) {
    return "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<table>\n  <fields>\n"
           "    <Code type=\"String\" size=\"10\"></Code>\n  </fields>\n  <indexes>\n  </indexes>\n  <rows>\n"
           "    <row><Code>" +
           Code + "</Code></row>\n  </rows>\n</table>\n";
}

// Each test starts with two uncompiled lookup tables in the PKG collection's metadata folder and a
// developer facilities window whose collection list has PKG selected, so the lookup buttons act on
// that folder.
class DeveloperLookups : public TDevtoolsTest {
protected:
    void SetUp() override {
        // The tables are written before MakeSystem and the window are built; the view test relies
        // on the window's lookup list then holding exactly these two.
        WriteTextFile(Metadata / "PKG" / "lookupA.XML", LookupXML("a"));
        WriteTextFile(Metadata / "PKG" / "lookupB.XML", LookupXML("b"));
        MakeSystem();
        Window = std::make_unique<TfrmDeveloperFacilities>(*System);
        auto* List = Window->findChild<QListWidget*>("lstDatacollections");
        // Picks PKG by its shown text; if no row reads "PKG", the list's current row stays as it
        // was.
        for (int i = 0; i < List->count(); ++i)
            if (List->item(i)->text() == "PKG")
                List->setCurrentRow(i);
    }
    void TearDown() override { Window.reset(); }
    // Turns a path into the QString form used by the window's message lines and by the scripted
    // file-dialog answers, so expected texts compare exactly.
    QString Path(const fs::path& File) const { return QString::fromStdString(File.string()); }

    std::unique_ptr<TfrmDeveloperFacilities> Window;
};
} // namespace

TEST_F(DeveloperLookups, CompilesWhatIsOutOfDateAndThenHasNothingToCompile) {
    // lookupA has an up-to-date compiled table, lookupB none.
    WriteTextFile(Metadata / "PKG" / "lookupA.DAT", "stands for a compiled table");
    // The compiled file is stamped 5 seconds after its XML, so lookupA counts as up to date. Only
    // lookupB.DAT is reported, and lookupA.DAT keeps its placeholder text, which shows it was not
    // rewritten.
    fs::last_write_time(Metadata / "PKG" / "lookupA.DAT",
                        fs::last_write_time(Metadata / "PKG" / "lookupA.XML") + std::chrono::seconds(5));
    ButtonOf(*Window, "btnCompileLookups").click();
    EXPECT_EQ(Window->MessageLines(),
              QStringList{"Compiled \"" + Path(Metadata / "PKG" / "lookupB.DAT") + "\""});
    EXPECT_EQ(ReadTextFile(Metadata / "PKG" / "lookupA.DAT"), "stands for a compiled table");
    // Both tables now have a compiled file, so a second click finds nothing out of date.
    ButtonOf(*Window, "btnCompileLookups").click();
    EXPECT_EQ(Window->MessageLines().back(), "No Files To Compile");

    // A file that cannot be deleted is said so; the others are deleted.
    Window->RemoveFile = [](const fs::path& File, std::error_code& Error) {
        // The replaced removal hook refuses lookupA.DAT with permission_denied and removes any
        // other file, so one failure and one success appear in the same run, A before B.
        if (File.filename() == "lookupA.DAT") {
            Error = std::make_error_code(std::errc::permission_denied);
            return false;
        }
        return fs::remove(File, Error);
    };
    // Cleared so that the expected lines hold only the delete step's output.
    Window->MessageLog()->clear();
    ButtonOf(*Window, "btnDeleteLookups").click();
    EXPECT_EQ(
        Window->MessageLines(),
        (QStringList{"Could not delete \"" + Path(Metadata / "PKG" / "lookupA.DAT") + "\": " +
                         QString::fromStdString(std::make_error_code(std::errc::permission_denied).message()),
                     "Deleted \"" + Path(Metadata / "PKG" / "lookupB.DAT") + "\""}));
    EXPECT_FALSE(fs::exists(Metadata / "PKG" / "lookupB.DAT"));
}

TEST_F(DeveloperLookups, ViewAndOpenShowTheTableInItsOwnViewer) {
    auto* Lookups = Window->findChild<QListWidget*>("lstLookups");
    ASSERT_EQ(Lookups->count(), 2);
    // Row 1 is lookupB, as the first viewer's title and its Code value "b" confirm.
    Lookups->setCurrentRow(1);
    // Clicking View twice opens two viewers of the same table rather than reusing one, and Open
    // adds a third for the chosen file. The index checks below depend on findChildren returning
    // them in creation order.
    ButtonOf(*Window, "btnViewLookup").click();
    ButtonOf(*Window, "btnViewLookup").click();
    Prompts.Expect(TPrompt::ChooseOpenFile, "Open", {true, Path(Metadata / "PKG" / "lookupA.XML")});
    ButtonOf(*Window, "btnOpenALookup").click();
    const auto Viewers = Window->findChildren<TfrmViewDataset*>();
    ASSERT_EQ(Viewers.size(), 3);
    EXPECT_EQ(Viewers[0]->windowTitle(), "lookupB.XML");
    // Viewers are not modal, so several can stay open beside the window.
    EXPECT_FALSE(Viewers[0]->isModal());
    EXPECT_EQ(Viewers[0]->Dataset()->FieldByName("Code").AsString(), "b");
    EXPECT_EQ(Viewers[2]->windowTitle(), "lookupA.XML");
    SavePicture(*Viewers[0], "lookup_viewer");
    for (TfrmViewDataset* Viewer : Viewers)
        Viewer->close();
}

// btnConvert2 writes a table that keeps a Description column, and btnConvert1 writes a table
// without one. Converting offers three filters, proposes the source name with .XML as the save
// name, and asks before it replaces an existing file.
TEST_F(DeveloperLookups, ConvertsASpreadsheetAskingBeforeItReplacesAFile) {
    const fs::path Source = fs::path(VALDRIX_TEST_SPREADSHEETS) / "codes.xls";
    const fs::path Target = Metadata / "PKG" / "lookupCodes.XML";
    Prompts.Expect(TPrompt::ChooseOpenFile, "Open", {true, Path(Source)});
    Prompts.Expect(TPrompt::ChooseSaveFile, "Save As", {true, Path(Target)});
    ButtonOf(*Window, "btnConvert2").click();
    EXPECT_EQ(Prompts.LastOpenSelected, 2);
    EXPECT_EQ(Prompts.LastOpenFilters.size(), 3);
    EXPECT_TRUE(Prompts.LastOpenFilters[0].startsWith("Paradox table (DB) ("));
    EXPECT_TRUE(Prompts.LastOpenFilters[1].startsWith("Excel table (XLS) ("));
    EXPECT_TRUE(Prompts.LastOpenFilters[2].startsWith("Any file ("));
    EXPECT_EQ(Prompts.LastSaveStart, Path(fs::path(Source).replace_extension(".XML")));
    const std::string Two = ReadTextFile(Target);
    EXPECT_NE(Two.find("<Description"), std::string::npos);

    // Replacing: Cancel keeps the file, Yes writes the one-column table over it.
    const QString Question = "\"" + Path(Target) + "\" exists! Replace?";
    Prompts.Expect(TPrompt::ChooseOpenFile, "Open", {true, Path(Source)});
    Prompts.Expect(TPrompt::ChooseSaveFile, "Save As", {true, Path(Target)});
    // Answering false to the Yes/Cancel question is Cancel, so the file still holds the text that
    // includes Description.
    Prompts.Expect(TPrompt::ConfirmYesCancel, Question, {false});
    ButtonOf(*Window, "btnConvert1").click();
    EXPECT_EQ(ReadTextFile(Target), Two);
    Prompts.Expect(TPrompt::ChooseOpenFile, "Open", {true, Path(Source)});
    Prompts.Expect(TPrompt::ChooseSaveFile, "Save As", {true, Path(Target)});
    Prompts.Expect(TPrompt::ConfirmYesCancel, Question, {true});
    ButtonOf(*Window, "btnConvert1").click();
    const std::string One = ReadTextFile(Target);
    EXPECT_EQ(One.find("<Description"), std::string::npos);
    EXPECT_NE(One.find("<Code"), std::string::npos);

    // A heading that cannot name a field is refused before anything is written.
    const fs::path Refused = Metadata / "PKG" / "lookupRefused.XML";
    // The heading "Code Value" holds a space. The error comes after the save name is chosen, and
    // no file is created.
    Prompts.Expect(TPrompt::ChooseOpenFile, "Open",
                   {true, Path(fs::path(VALDRIX_TEST_SPREADSHEETS) / "badheading.xls")});
    Prompts.Expect(TPrompt::ChooseSaveFile, "Save As", {true, Path(Refused)});
    Prompts.Expect(TPrompt::Error,
                   "Column 1 is named \"Code Value\", which cannot be the name of a lookup table's field.");
    ButtonOf(*Window, "btnConvert2").click();
    EXPECT_FALSE(fs::exists(Refused));
}
