// Tests of the additional details window: the rule listing and its lookup pages, the built-in check's text,
// the ruler, record mode, the findings of a line, the value log (a malformed index line, an offset beyond
// 4 GB) and the opening from the error grids.
#include "app/formAdditionalDetails.h"
#include "app/formDetailGridErrorDetail.h"

#include "../app/AppTestSupport.h"
#include "foundation/unitLog.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rules/unitRules.h"
#include "ui/ui_test_support.h"
#include "ui/unitGridView.h"
#include "validation/unitFieldFormatChecks.h"
#include "validation/unitValidatedDataFile.h"

#include <QMenu>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using valtest::TPrompt;

namespace {

// Finds the spec of Field in the record spec named Record of the shared sample file's collection.
// Each lookup is checked with EXPECT_NE, so a name that is not found is reported against the
// calling test.
const TRawFieldSpec& SampleField(const char* Record, const char* Field) {
    TRawRecordSpec* Spec = uitest::Sample().File().DataCollection().RecordSpecs->FindRecordSpec(Record);
    EXPECT_NE(Spec, nullptr);
    EXPECT_NE(Spec->FindField(Field), nullptr);
    return *Spec->FindField(Field);
}

// Collects the captions of the visible tabs in tab order and skips the hidden ones, so the list
// shows which pages the window turned on for its current field or record.
QStringList VisibleTabs(QTabWidget* Pages) {
    QStringList Tabs;
    for (int i = 0; i < Pages->count(); ++i)
        if (Pages->isTabVisible(i))
            Tabs << Pages->tabText(i);
    return Tabs;
}

//! Installs value-log files for the test and takes them away after it.
class TValueLogFiles {
public:
    // Points the program's main log at two files in Folder: values.log for the logged values and
    // values.idx for their index. Each TLog is given its file name before it is handed to MainLog
    // with std::move.
    TValueLogFiles(const fs::path& Folder) : Values(Folder / "values.log"), Index(Folder / "values.idx") {
        auto ValueLog = std::make_unique<TLog>();
        ValueLog->SetFileName(Values.string());
        auto IndexLog = std::make_unique<TLog>();
        IndexLog->SetFileName(Index.string());
        MainLog->SetValueLog(std::move(ValueLog));
        MainLog->SetValueLogIndex(std::move(IndexLog));
    }
    // Takes both logs off MainLog again, so a later test neither reads nor writes this test's
    // files.
    ~TValueLogFiles() {
        MainLog->SetValueLog(nullptr);
        MainLog->SetValueLogIndex(nullptr);
    }
    // The value log itself; the tests write its lines and set its size directly.
    fs::path Values;
    // The index: lines of the form "L=<line> @ <byte offset>" that point into Values.
    fs::path Index;
};

} // namespace

// Field mode. A window with no field set shows no pages. Once a field and a value are given, it
// shows the field's name, enables the value box and fills the rule, properties and lookup pages.
TEST(AdditionalDetails, FieldModeListsTheFieldsRulesPropertiesLookupAndRuler) {
    TValidatedDataFile& File = uitest::Sample().File();
    const TRawFieldSpec& Field = SampleField("Medical Record", "MBSItem");
    TfrmAdditionalDetails Window(File);
    EXPECT_EQ(Window.windowTitle(), "Additional Details...");
    EXPECT_TRUE(VisibleTabs(Window.Pages()).isEmpty());
    Window.SetFieldSpec(&Field);
    Window.SetDataValue("99999");
    EXPECT_EQ(Window.NameLabel(), "Field Name:");
    EXPECT_EQ(Window.NameText(), "MBSItem");
    EXPECT_TRUE(Window.DataValueEnabled());
    // The ruler counts 1 to 9, starts again at 1 and is cut to the field's size; a field of size 5
    // reads "12345".
    EXPECT_EQ(Window.RulerText(), QString("123456789123456789").left(Field.Size));

    const QString Rules = Window.EditRuleText();
    EXPECT_TRUE(Rules.startsWith("{Rules applying to \"MBSItem\"}\n")) << Rules.toStdString();
    // The test builds the collection's rules itself to know which of the two cases the window must
    // show.
    TRulesOwner RuleSet = File.DataCollection().CreateRules();
    const TRuleList List = RuleSet->GetFieldRulesList("Medical Record", "MBSItem", -1);
    // With no rule for the field, the built-in format check stands in its place. Only the check's
    // text up to its first carriage return is looked for in the window's text.
    if (List.empty()) {
        // No rule: the built-in check's description stands under the header.
        const std::string Check = TFieldFormatChecks::GetScriptText(Field);
        ASSERT_FALSE(Check.empty());
        EXPECT_TRUE(Rules.contains(QString::fromStdString(Check.substr(0, Check.find('\r')))));
    } else {
        // With rules, every line of the first rule must appear somewhere in the text.
        for (const std::string& Line : List.front()->GetRuleLines())
            EXPECT_TRUE(Rules.contains(QString::fromStdString(Line))) << Line;
    }
    const QStringList Tabs = VisibleTabs(Window.Pages());
    // Field Properties and Edit Rule come first, then one page per lookup table the rules name.
    // This field's first table is lookupMBSItem, and its grid must have at least one row.
    ASSERT_GE(Tabs.size(), 3);
    EXPECT_EQ(Tabs[0], "Field Properties");
    EXPECT_EQ(Tabs[1], "Edit Rule");
    EXPECT_EQ(Tabs[2], "lookupMBSItem");
    EXPECT_GT(Window.LookupGrid(0).Proxy().LeafCount(), 0u);

    TGridControl& Properties = Window.PropertiesGrid();
    // The properties grid shows a single record as a card. In row 0, found by column name,
    // Mandatory reads True or False and Size reads the decimal number.
    EXPECT_TRUE(Properties.CardMode());
    EXPECT_EQ(Properties.Model().RawText(0, Properties.Model().ColumnOfField("Name")), "MBSItem");
    EXPECT_EQ(Properties.Model().RawText(0, Properties.Model().ColumnOfField("Mandatory")),
              Field.Mandatory ? "True" : "False");
    EXPECT_EQ(Properties.Model().RawText(0, Properties.Model().ColumnOfField("Size")),
              std::to_string(Field.Size));

    // The description holds markup on purpose. The expected text keeps "<b>" as literal
    // characters, which shows it was inserted as plain text.
    Window.ShowException("ME003", "Invalid <b>item</b>", "Reject");
    EXPECT_EQ(Window.ExceptionsText(),
              "Exception: ME003 - Invalid <b>item</b>\nAction taken to record:Reject");
    // The description is bold text, never markup; the action is bold in its colour.
    QTextBlock First = Window.ExceptionsBox()->document()->firstBlock();
    // Returns fragment Number of Block, counting from 0. In the first block, fragment 0 is the
    // "Exception: " label and fragment 1 is the code with its description.
    auto Fragment = [](const QTextBlock& Block, int Number) {
        QTextBlock::iterator It = Block.begin();
        for (int i = 0; i < Number; ++i)
            ++It;
        return It.fragment();
    };
    EXPECT_EQ(Fragment(First, 1).text(), "ME003 - Invalid <b>item</b>");
    EXPECT_EQ(Fragment(First, 1).charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(Fragment(First.next(), 1).text(), "Reject");
    EXPECT_EQ(Fragment(First.next(), 1).charFormat().fontWeight(), QFont::Bold);
    // In the second block, fragment 0 is the "Action taken to record:" label, which must not be
    // bold, unlike the action after it.
    EXPECT_NE(Fragment(First.next(), 0).charFormat().fontWeight(), QFont::Bold);

    // The window is shown only so SavePicture can capture the field page, and then the rule page
    // after switching to index 1.
    Window.show();
    valtest::SavePicture(Window, "additional_details_field");
    Window.Pages()->setCurrentIndex(1);
    valtest::SavePicture(Window, "additional_details_rules");
}

// These fields are made here and have no rules in the collection, so the window falls back to the
// built-in check. The cases cover one digit, exactly one run of nine, and a ruler that wraps after
// 9: size 12 gives "123456789123".
TEST(AdditionalDetails, RulerAndBuiltInCheckForAFieldWithoutRules) {
    TValidatedDataFile& File = uitest::Sample().File();
    const struct {
        int Size;
        const char* Ruler;
    } Cases[] = {{1, "1"}, {9, "123456789"}, {12, "123456789123"}};
    for (const auto& Case : Cases) {
        TRawFieldSpec Field;
        Field.Name = "NoRulesHere";
        Field.RecordName = "Medical Record";
        Field.Start = 1;
        Field.Size = Case.Size;
        Field.DataType = fdtNumeric;
        Field.Mandatory = true;
        // A new window is made for each case, so nothing of the previous field carries over.
        TfrmAdditionalDetails Window(File);
        Window.SetFieldSpec(&Field);
        EXPECT_EQ(Window.RulerText(), Case.Ruler);
        const std::string Check = TFieldFormatChecks::GetScriptText(Field);
        ASSERT_FALSE(Check.empty());
        EXPECT_TRUE(Window.EditRuleText().startsWith("{Rules applying to \"NoRulesHere\"}\n"));
        EXPECT_TRUE(
            Window.EditRuleText().contains(QString::fromStdString(Check.substr(0, Check.find('\r')))));
    }
}

// Record mode. The label and name switch to the record and the value box is off. The record's own
// rules come before the global ones, and each heading must appear exactly when the test's own copy
// of the rules holds such rules.
TEST(AdditionalDetails, RecordModeListsTheRecordsRulesThenTheGlobalRules) {
    TValidatedDataFile& File = uitest::Sample().File();
    TfrmAdditionalDetails Window(File);
    Window.SetRecordName("Episode Record");
    EXPECT_EQ(Window.NameLabel(), "Record Name:");
    EXPECT_EQ(Window.NameText(), "Episode Record");
    EXPECT_FALSE(Window.DataValueEnabled());
    TRulesOwner Rules = File.DataCollection().CreateRules();
    const bool Own = !Rules->GetRecordOnlyRulesList("Episode Record", -1).empty();
    const bool Global = !Rules->GetNoRecordRulesList(-1).empty();
    const QString Text = Window.EditRuleText();
    const auto OwnAt = Text.indexOf("{Rules applying to \"Episode Record\"}");
    const auto GlobalAt = Text.indexOf("{Global Rules}");
    EXPECT_EQ(OwnAt >= 0, Own);
    EXPECT_EQ(GlobalAt >= 0, Global);
    // The order is compared only when both headings exist, because indexOf gives -1 for a missing
    // one.
    if (Own && Global) {
        EXPECT_LT(OwnAt, GlobalAt);
    }
    // Record mode keeps the rule page but has no field properties page.
    EXPECT_TRUE(VisibleTabs(Window.Pages()).contains("Edit Rule"));
    EXPECT_FALSE(VisibleTabs(Window.Pages()).contains("Field Properties"));
}

// Builds a private copy of collection TEST with six one-row lookup tables, lookupA to lookupF. It
// then appends a rule for field B of record Item that names those tables in a scattered order.
TEST(AdditionalDetails, LookupPagesFollowTheRulesFirstNamesAndStopAtFive) {
    TSystemTestFolders Folders;
    const fs::path Repository = Folders.Root / "MetaData";
    fs::create_directories(Repository);
    fs::copy(valtest::AppFixtures() / "repository" / "TEST", Repository / "TEST",
             fs::copy_options::recursive);
    // Each table has one String field, Code, of size 10, and one row whose Code is the table's own
    // name. The first cell of a page therefore tells which table it shows.
    for (const char* Name : {"lookupA", "lookupB", "lookupC", "lookupD", "lookupE", "lookupF"})
        std::ofstream(Repository / "TEST" / (std::string(Name) + ".xml"))
            << "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?><table><fields><Code size=\"10\" "
               "type=\"String\" "
               "visible=\"1\" fieldkind=\"Data\"></Code></fields><indexes></indexes><rows><row><Code>"
            << Name << "</Code></row></rows></table>";
    // A rule of field B names two tables on its first line and on its third: only the first of each pair in
    // the collection's order counts; six names make five pages.
    const fs::path RulesFile = Repository / "TEST" / "TESTEditRules.xml";
    // The rules file is read whole. The new row then replaces the closing "</rows>" tag (7
    // characters) and writes that tag again at its own end.
    std::ifstream In(RulesFile);
    std::string Rules((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    In.close();
    // Traced: line one gives lookupB over lookupE and line two gives lookupA. Line three gives
    // lookupC over lookupD; the script's "lookupc" is matched without regard to case. Then
    // lookupF, lookupE and lookupD follow in script order.
    const std::string Row =
        "<row><TargetRecord>Item</TargetRecord><Fields>B</Fields><Script><![CDATA[If InLookup('lookupE', "
        "'lookupB') Then\n  X := 'lookupA';\nY := 'lookupc' + 'lookupD';\nZ := 'lookupF';\nW := "
        "'lookupE';\nV := "
        "'lookupD';]]></Script><PrerequisiteFields>A\nC</PrerequisiteFields><RunOrderMajor>1</"
        "RunOrderMajor><RunOrderMinor>9</RunOrderMinor></row>\n</rows>";
    Rules.replace(Rules.find("</rows>"), 7, Row);
    std::ofstream(RulesFile) << Rules;

    // The test gets a validation system of its own on the private repository, because the new
    // tables and the new rule exist only in this copy.
    TPlyxValidationSystem System(std::vector<std::string>{});
    System.InitializeWithMetadataPath(Repository.string() + "/");
    InstallProcessFile(&System);
    TRawDataCollectionValdrix* Collection = System.DataCollections()->FindByCode("TEST");
    ASSERT_NE(Collection, nullptr);
    TValidatedDataFile File(*Collection);
    TfrmAdditionalDetails Window(File);
    Window.SetFieldSpec(Collection->RecordSpecs->FindRecordSpec("Item")->FindField("B"));
    // LookupNames keeps all six names, but the pages stop at five, so lookupD, the sixth, gets no
    // tab.
    EXPECT_EQ(Window.LookupNames(),
              (std::vector<std::string>{"lookupB", "lookupA", "lookupC", "lookupF", "lookupE", "lookupD"}));
    EXPECT_EQ(VisibleTabs(Window.Pages()), (QStringList{"Field Properties", "Edit Rule", "lookupB", "lookupA",
                                                        "lookupC", "lookupF", "lookupE"}));
    // Grid 4 belongs to the fifth lookup page, lookupE; its single cell holds the table's name.
    EXPECT_EQ(Window.LookupGrid(4).Model().RawText(0, 0), "lookupE");
    const QString Text = Window.EditRuleText();
    // The row's newline-separated prerequisites A and C are listed joined by a comma.
    EXPECT_TRUE(Text.contains("{Prerequisite fields: A,C}")) << Text.toStdString();
    // Rules stand in running order, an empty line between two.
    EXPECT_LT(Text.indexOf("'zz'"), Text.indexOf("'rr'"));
    EXPECT_TRUE(Text.contains("ValidateLog.LogException('C01');\n\nIf CurrentRecord.B = 'rr'"))
        << Text.toStdString();

    // A missing table ends the pages at its name.
    fs::remove(Repository / "TEST" / "lookupC.xml");
    // With lookupC.xml removed, a new window stops at that name. Only lookupB and lookupA get
    // pages, even though later tables still exist.
    TfrmAdditionalDetails Fewer(File);
    Fewer.SetFieldSpec(Collection->RecordSpecs->FindRecordSpec("Item")->FindField("B"));
    EXPECT_EQ(VisibleTabs(Fewer.Pages()),
              (QStringList{"Field Properties", "Edit Rule", "lookupB", "lookupA"}));
}

TEST(AdditionalDetails, ValueLogReadsPastFourGigabytesAndAMalformedIndexIsAnErrorBox) {
    TValidatedDataFile& File = uitest::Sample().File();
    TSystemTestFolders Folders;
    TValueLogFiles Logs(Folders.Root);
    // The offset lies just past 2^32, at 4294968296. If it were read in 32 bits it would land at
    // byte 1000, so this checks that index offsets are read as 64-bit values.
    const std::int64_t Offset = (std::int64_t{1} << 32) + 1000;
    {
        std::ofstream(Logs.Values) << "L=17\r\nF=MBSItem\r\nnot this\r\n";
        fs::resize_file(Logs.Values, static_cast<std::uintmax_t>(Offset));
        std::fstream Out(Logs.Values, std::ios::in | std::ios::out | std::ios::binary);
        Out.seekp(Offset);
        Out << "L=24\r\nF=MBSFee\r\nMBSFee = 1\r\nF=MBSItem\r\nMBSItem = '99999'\r\nLookup = "
               "False\r\nF=Other\r\n"
               "other\r\nL=25\r\n";
    }
    std::ofstream(Logs.Index) << "L=17 @ 0\r\nL=24 @ " << Offset << "\r\n";
    TfrmAdditionalDetails Window(File);
    Window.SetFieldSpec(&SampleField("Medical Record", "MBSItem"));
    Window.SetLineNo(24);
    EXPECT_TRUE(Window.ValueLogShown());
    EXPECT_EQ(Window.ValueLogText(), "{Function results and field values as they are used in the script:}\n"
                                     "MBSItem = '99999'\nLookup = False");
    // Record mode reads the first field's entries.
    TfrmAdditionalDetails Record(File);
    Record.SetRecordName("Medical Record");
    Record.SetLineNo(24);
    // In record mode, the first field of the block is MBSFee, so its single entry ends the text.
    EXPECT_TRUE(Record.ValueLogText().endsWith("\nMBSFee = 1"));
    // A line without entries leaves the memo hidden.
    Window.SetLineNo(18);
    EXPECT_FALSE(Window.ValueLogShown());

    std::ofstream(Logs.Index) << "L=17 @ 0\r\nL=x24 @ 12\r\nL=24 @ " << Offset << "\r\n";
    valtest::TScriptedUserPrompter Prompts;
    // The scripted prompter must be shown exactly this error; AllAsked at the end checks that it
    // was.
    Prompts.Expect(TPrompt::Error, "'x24' is not a valid integer value");
    TfrmAdditionalDetails Broken(File);
    Broken.SetFieldSpec(&SampleField("Medical Record", "MBSItem"));
    Broken.SetLineNo(24);
    // Even with the value log failing, the exceptions page and the rule page still get their text.
    Broken.ShowExceptionsForLine();
    EXPECT_FALSE(Broken.ValueLogShown());
    EXPECT_TRUE(Broken.ExceptionsText().startsWith("Exception: ")) << Broken.ExceptionsText().toStdString();
    EXPECT_FALSE(Broken.EditRuleText().isEmpty());
    EXPECT_TRUE(Prompts.AllAsked());
}

// Opens the additional details window from the error detail grid's cell menu. Opening it again
// must replace the first window, and the remaining window must go when its opener goes.
TEST(AdditionalDetails, OpeningTwiceFromTheErrorDetailReplacesTheFirstWindow) {
    TValidatedDataFile& File = uitest::Sample().File();
    auto Detail = std::make_unique<TfrmDetailGridErrorDetail>(File);
    Detail->resize(900, 500);
    Detail->show();
    QApplication::processEvents();
    TGridControl& Grid = Detail->Grid();
    // Filtering on EE008.2 makes row 0 a row with that error. Its ErrorCode cell is where the menu
    // is asked for.
    Detail->SetDrillFilter("ErrorCode", "EE008.2");
    QTreeView* View = Grid.TreeView();
    const QModelIndex Data = Grid.Proxy().LeafIndex(0, Grid.Model().ColumnOfField("ErrorCode"));
    // The signal is emitted directly, as a right click would emit it, at the centre of that cell.
    emit View->customContextMenuRequested(View->visualRect(Data).center());
    EXPECT_TRUE(Detail->CellMenu()->isVisible());
    EXPECT_EQ(Detail->CellMenu()->actions().front()->text(), "Show additional information...");
    // The menu is hidden, and then its first action is triggered directly, as choosing it would
    // do.
    Detail->CellMenu()->hide();
    Detail->CellMenu()->actions().front()->trigger();
    // A QPointer turns null when its window is deleted. That is how the replacement and the
    // closing with the opener are observed.
    QPointer<TfrmAdditionalDetails> First = LatestAdditionalDetails();
    ASSERT_FALSE(First.isNull());
    EXPECT_EQ(First->NameText(), "AccommodationBenefit");
    EXPECT_TRUE(First->ExceptionsText().startsWith("Exception: EE008.2 - "))
        << First->ExceptionsText().toStdString();
    EXPECT_TRUE(First->isWindow());
    // The second opening deletes the first window.
    Detail->ShowAdditionalInformation();
    EXPECT_TRUE(First.isNull());
    QPointer<TfrmAdditionalDetails> Second = LatestAdditionalDetails();
    ASSERT_FALSE(Second.isNull());
    // The window goes with its opener.
    Detail.reset();
    EXPECT_TRUE(Second.isNull());
    EXPECT_EQ(LatestAdditionalDetails(), nullptr);
}
