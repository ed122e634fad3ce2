// Tests of the style themes: style values, the file, the store's operations, reset, and the styles editor.
#include "AppTestSupport.h"

#include "app/dialogStylesEditor.h"
#include "app/formDetailBase.h"
#include "app/formDetailGrid.h"
#include "app/formDetailGridDataExplorer.h"
#include "app/formMain.h"
#include "app/unitStyles.h"
#include "common/Exceptions.h"
#include "ui/grid_test_support.h"
#include "ui/unitColors.h"
#include "ui/unitGridView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace valtest;

namespace {

// The folder is created first because the user folder may not exist yet. Binary mode writes the
// text byte for byte, and the later comparison with cTwoThemes relies on that.
void WriteText(const fs::path& Name, const std::string& Text) {
    fs::create_directories(Name.parent_path());
    std::ofstream(Name, std::ios::binary) << Text;
}

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string ReadText(const fs::path& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

//! A store of the test's own, over the test's folders.
class TStylesTest : public TAppTest {
protected:
    // Both store file names point into the fixture's program and user folders, so loading and
    // saving work within them.
    TStylesTest() {
        Store.DefaultFileName = QString::fromStdString((Folders.Program / "Styles.XML").string());
        Store.UserFileName = QString::fromStdString((Folders.UserFolder() / "Styles.XML").string());
    }
    TStyles Store;
};

// Options set kind 2, native on and Blue as the current theme. Red holds an upper-case CLASSNAME
// attribute, an unknown style name, a style with no name and an unknown sheet class, which the
// load tests expect to be skipped. Blue's Header has a font marked [BU].
const char* const cTwoThemes = R"(<?xml version="1.0" encoding="ISO8859-1" ?>
<Root>
  <Options><LookAndFeelKind>2</LookAndFeelKind><LookAndFeelNative>1</LookAndFeelNative><CurrentTheme>Blue</CurrentTheme></Options>
  <Themes>
    <Theme Name="Red">
      <StyleSheet ClassName="TcxGridTableViewStyleSheet"><Style Name="Content">255,default</Style></StyleSheet>
      <StyleSheet ClassName="TcxGridCardViewStyleSheet"></StyleSheet>
      <StyleSheet CLASSNAME="TcxTreeListStyleSheet"><Style Name="ContentBitmap">1,2</Style><Style Name="Nonsense">1,2</Style><Style>3</Style></StyleSheet>
      <StyleSheet ClassName="TcxSomethingElse"><Style Name="Content">1</Style></StyleSheet>
    </Theme>
    <Theme Name="Blue">
      <StyleSheet ClassName="TcxGridTableViewStyleSheet"><Style Name="Header">16711680,-2147483634,DejaVu Sans,11,[BU]</Style></StyleSheet>
      <StyleSheet ClassName="TcxGridCardViewStyleSheet"></StyleSheet>
      <StyleSheet ClassName="TcxTreeListStyleSheet"></StyleSheet>
    </Theme>
  </Themes>
</Root>
)";

} // namespace

TEST(StyleValues, ColoursTextColoursAndFontsAreReadAsTheFileWritesThem) {
    struct TCase {
        const char* Text;
        std::int32_t Color;
        std::int32_t TextColor;
        const char* Family; // empty: no font
        int Points;         // -1: size left as it was
        bool Bold;
    };
    // A single value leaves the text colour at default, and "DEFAULT" matches in any case. A size
    // such as "big" keeps QFont's default size. The bracket marks set bold, which is the only mark
    // checked here.
    const TCase Cases[] = {
        {"default,default", cStyleDefaultColor, cStyleDefaultColor, "", -1, false},
        {"255", 255, cStyleDefaultColor, "", -1, false},
        {"DEFAULT,16777215", cStyleDefaultColor, 16777215, "", -1, false},
        {"1,2,Courier", 1, 2, "Courier", -1, false},
        {"1,2,Courier,14", 1, 2, "Courier", 14, false},
        {"1,2,Courier,big,[B]", 1, 2, "Courier", -1, true},
        {"-2147483634,default,Sans,9,[BIUS]", -2147483634, cStyleDefaultColor, "Sans", 9, true}};
    for (const TCase& Case : Cases) {
        const TStyleValue Value = ParseStyleValue(Case.Text);
        EXPECT_EQ(Value.Color, Case.Color) << Case.Text;
        EXPECT_EQ(Value.TextColor, Case.TextColor) << Case.Text;
        // A font must exist exactly when the case names a family.
        EXPECT_EQ(Value.Font.has_value(), Case.Family[0] != 0) << Case.Text;
        if (Value.Font) {
            EXPECT_EQ(Value.Font->family(), Case.Family) << Case.Text;
            if (Case.Points > 0)
                EXPECT_EQ(Value.Font->pointSize(), Case.Points) << Case.Text;
            else
                EXPECT_EQ(Value.Font->pointSize(), QFont().pointSize()) << Case.Text;
            EXPECT_EQ(Value.Font->bold(), Case.Bold) << Case.Text;
        }
    }
    // A non-integer colour or text colour raises EConvertError rather than falling back to
    // default.
    EXPECT_THROW(ParseStyleValue("red,1"), EConvertError);
    EXPECT_THROW(ParseStyleValue("1,blue"), EConvertError);
    TStyle Style;
    Style.Color = 255;
    QFont Font("Courier");
    Font.setPointSize(10);
    Font.setItalic(true);
    Font.setStrikeOut(true);
    Style.Font = Font;
    // The format is colour, text colour ("default" when unset), family, points and marks. Here
    // italic and strike-out give [IS].
    EXPECT_EQ(FormatStyleValue(Style), "255,default,Courier,10,[IS]");
    // An empty style writes only the two defaults, with no font part.
    EXPECT_EQ(FormatStyleValue(TStyle{}), "default,default");
}

TEST_F(TStylesTest, TheUserFileWinsOverTheDefaultAndUnknownPartsAreSkipped) {
    // The program folder gets the default text and the user folder cTwoThemes. The two-theme count
    // shows that only the user file was loaded.
    WriteText(Folders.Program / "Styles.XML", DefaultStylesText());
    WriteText(Folders.UserFolder() / "Styles.XML", cTwoThemes);
    int Changes = 0;
    // Counts OnChange calls and checks that the sender is the store; one load must fire exactly
    // one.
    Store.OnChange.Add(TNotifyEvent("counter", &Changes, [&](void* Sender) {
        EXPECT_EQ(Sender, &Store);
        ++Changes;
    }));
    Store.LoadFromFile();
    EXPECT_EQ(Changes, 1);
    ASSERT_EQ(Store.GetThemeCount(), 2);
    EXPECT_EQ(Store.GetThemeName(0), "Red");
    EXPECT_EQ(Store.CurrentThemeName, "Blue");
    EXPECT_EQ(Store.CurrentThemeIndex, 1);
    EXPECT_EQ(Store.LookAndFeelKind, 2);
    EXPECT_TRUE(Store.LookAndFeelNative);
    // Red's Content comes from "255,default": colour 255 and no text colour.
    const TStyleSheet* Red = Store.GetStyleSheet(0, "TcxGridTableViewStyleSheet");
    ASSERT_NE(Red, nullptr);
    ASSERT_NE(Red->Find("Content"), nullptr);
    EXPECT_EQ(Red->Find("Content")->Color, 255);
    EXPECT_FALSE(Red->Find("Content")->HasTextColor());
    const TStyleSheet* Tree = Store.GetStyleSheet(0, "TcxTreeListStyleSheet");
    ASSERT_NE(Tree, nullptr); // found by a class name attribute spelt in other letters
    // Every slot of this sheet stays empty: ContentBitmap, the unknown name and the unnamed style
    // all leave nothing.
    for (const auto& Style : Tree->Styles)
        EXPECT_FALSE(Style.has_value());
    // An unknown sheet class is not stored.
    EXPECT_EQ(Store.GetStyleSheet(0, "TcxSomethingElse"), nullptr);
    // The current sheet follows CurrentThemeIndex, which is Blue here, and its Header font carries
    // the underline from [BU].
    const TStyleSheet* Header = Store.GetCurrentStyleSheet("TcxGridTableViewStyleSheet");
    ASSERT_NE(Header, nullptr);
    ASSERT_TRUE(Header->Find("Header")->Font.has_value());
    EXPECT_TRUE(Header->Find("Header")->Font->underline());
}

TEST_F(TStylesTest, ACurrentThemeThatIsMissingLeavesNoCurrentThemeAndNoFileLeavesTheStoreEmpty) {
    // With neither file present, loading leaves no themes.
    Store.LoadFromFile();
    EXPECT_EQ(Store.GetThemeCount(), 0);
    std::string Text = cTwoThemes;
    // 18 is the length of "<CurrentTheme>Blue" (14 + 4). It is replaced by a text of the same
    // length naming a theme that does not exist.
    Text.replace(Text.find("<CurrentTheme>Blue"), 18, "<CurrentTheme>Gone");
    WriteText(Folders.Program / "Styles.XML", Text);
    Store.LoadFromFile();
    EXPECT_EQ(Store.GetThemeCount(), 2);
    // A current name with no matching theme gives index -1 and an empty name, so there is no
    // current sheet.
    EXPECT_EQ(Store.CurrentThemeIndex, -1);
    EXPECT_EQ(Store.CurrentThemeName, "");
    EXPECT_EQ(Store.GetCurrentStyleSheet("TcxGridTableViewStyleSheet"), nullptr);
}

TEST_F(TStylesTest, ANonIntegerValueRaisesAndKeepsTheThemesReadSoFar) {
    std::string Text = cTwoThemes;
    // 8 is the digit count of Blue's Header colour, so "bluish" replaces exactly that number.
    Text.replace(Text.find("16711680"), 8, "bluish");
    WriteText(Folders.UserFolder() / "Styles.XML", Text);
    // The load throws while reading Blue, and the store keeps what it had read before the throw.
    EXPECT_THROW(Store.LoadFromFile(), EConvertError);
    EXPECT_EQ(Store.GetThemeCount(), 2); // "Red" whole, "Blue" begun
    EXPECT_EQ(Store.GetThemeName(0), "Red");
}

TEST_F(TStylesTest, SavingAndLoadingKeepEveryThemeStyleAndSetting) {
    WriteText(Folders.Program / "Styles.XML", cTwoThemes);
    Store.LoadFromFile();
    // The copy becomes theme 2, and its card sheet gains a Caption style with a colour and a
    // bitmap.
    Store.CopyTheme("Blue", "Blue 2");
    TStyle& Added = Store.EditStyleSheet(2, "TcxGridCardViewStyleSheet")->Ensure("Caption");
    Added.Color = 12345;
    Added.Bitmap = QPixmap(4, 4);
    Store.LookAndFeelKind = 0;
    Store.SetCurrentTheme("Blue 2");
    // Saving must leave no ".new" file in the user folder.
    Store.SaveToFile();
    EXPECT_FALSE(fs::exists(Folders.UserFolder() / "Styles.XML.new"));
    EXPECT_EQ(ReadText(Folders.Program / "Styles.XML"), cTwoThemes); // the default file is never written

    // A fresh store over the same two names must read back three themes, Blue 2 as current and
    // kind 0.
    TStyles Again;
    Again.DefaultFileName = Store.DefaultFileName;
    Again.UserFileName = Store.UserFileName;
    Again.LoadFromFile();
    ASSERT_EQ(Again.GetThemeCount(), 3);
    EXPECT_EQ(Again.CurrentThemeName, "Blue 2");
    EXPECT_EQ(Again.LookAndFeelKind, 0);
    // Every element of every sheet kind in all three themes is compared by its formatted text, and
    // an element must exist on both sides or on neither.
    for (int Theme = 0; Theme < 3; ++Theme)
        for (const TStyleSheetKind& Kind : StyleSheetKinds()) {
            const TStyleSheet* Before = Store.GetStyleSheet(Theme, Kind.ClassName);
            const TStyleSheet* After = Again.GetStyleSheet(Theme, Kind.ClassName);
            ASSERT_TRUE(Before && After);
            for (const QString& Element : Kind.Elements) {
                const TStyle* A = Before->Find(Element);
                const TStyle* B = After->Find(Element);
                ASSERT_EQ(A == nullptr, B == nullptr) << Element.toStdString();
                if (A) {
                    EXPECT_EQ(FormatStyleValue(*A), FormatStyleValue(*B)) << Element.toStdString();
                    // The pixmap set above does not come back through the file.
                    EXPECT_FALSE(B->HasBitmap());
                }
            }
        }
}

TEST_F(TStylesTest, ThemeOperationsWithNamesThatExistOrDoNotChangeNothing) {
    WriteText(Folders.Program / "Styles.XML", cTwoThemes);
    Store.LoadFromFile();
    auto Names = [&] {
        QStringList Result;
        for (int Index = 0; Index < Store.GetThemeCount(); ++Index)
            Result << Store.GetThemeName(Index);
        return Result;
    };
    // Each of these four calls names a target that exists or a source that does not, and none may
    // change the list.
    Store.AddTheme("Red");
    Store.CopyTheme("Red", "Blue");
    Store.CopyTheme("Nothing", "New");
    Store.DeleteTheme("Nothing");
    EXPECT_EQ(Names(), (QStringList{"Red", "Blue"}));
    Store.AddTheme("Green");
    EXPECT_EQ(Names(), (QStringList{"Red", "Blue", "Green"}));
    // A newly added theme already has a tree-list sheet.
    EXPECT_NE(Store.GetStyleSheet(2, "TcxTreeListStyleSheet"), nullptr);
    Store.DeleteTheme("Blue"); // the current theme goes
    EXPECT_EQ(Names(), (QStringList{"Red", "Green"}));
    // Deleting the current theme clears its name and sets the index to -1; the current choice does
    // not move to another theme.
    EXPECT_EQ(Store.CurrentThemeName, "");
    EXPECT_EQ(Store.CurrentThemeIndex, -1);
}

TEST_F(TStylesTest, ResetGivesTheOwnThemesInOrderAndSavesThem) {
    // The reset must drop this theme of the user's own.
    Store.AddTheme("Mine");
    Store.ResetStyles();
    // The shipped resource file gives the expected order, and the six themes are compared by name
    // at each index.
    TStyles Shipped;
    Shipped.DefaultFileName =
        QString::fromStdString((fs::path(VALDRIX_SOURCE_DIR) / "src/app/resources/Styles.XML").string());
    Shipped.LoadFromFile();
    ASSERT_EQ(Store.GetThemeCount(), 6);
    for (int Index = 0; Index < 6; ++Index)
        EXPECT_EQ(Store.GetThemeName(Index), Shipped.GetThemeName(Index));
    EXPECT_EQ(Store.IndexOfTheme("Mine"), -1);
    // Reset also saves: the user file exists, and a fresh store reads the six themes from it.
    EXPECT_TRUE(fs::exists(Folders.UserFolder() / "Styles.XML"));
    TStyles Reloaded;
    Reloaded.UserFileName = Store.UserFileName;
    Reloaded.LoadFromFile();
    EXPECT_EQ(Reloaded.GetThemeCount(), 6);
}

TEST_F(TStylesTest, RegisteredWindowsFollowInOrderAndDestroyedOnesDropOut) {
    std::vector<std::string> Calls;
    // First lives on the heap so it can be destroyed mid-test. After that, the second apply
    // reaches only Second.
    auto First = std::make_unique<QWidget>();
    QWidget Second;
    Store.RegisterController(First.get(),
                             [&](int Kind, bool) { Calls.push_back("first " + std::to_string(Kind)); });
    Store.RegisterController(&Second,
                             [&](int Kind, bool) { Calls.push_back("second " + std::to_string(Kind)); });
    Store.OnChange.Add(TNotifyEvent("change", &Calls, [&](void*) { Calls.push_back("change"); }));
    Store.LookAndFeelKind = 2;
    Store.ApplyLookAndFeel();
    First.reset();
    Store.ApplyLookAndFeel();
    // Each apply calls the controllers in registration order with the kind, then fires OnChange
    // once.
    EXPECT_EQ(Calls, (std::vector<std::string>{"first 2", "second 2", "change", "second 2", "change"}));
}

TEST_F(TStylesTest, TheEditorAddsCopiesDeletesEditsAndKeepsOnlyWhatOkSaves) {
    // Native style reports available, so the editor shows the file's native setting; the test's
    // last line makes it report false.
    TStyles::IsNativeStyleAvailable = [] { return true; };
    WriteText(Folders.Program / "Styles.XML", cTwoThemes);
    Store.LoadFromFile();
    {
        TdlgStylesEditor Editor(Store);
        auto* Themes = Editor.findChild<QComboBox*>("cmbThemes");
        EXPECT_EQ(Themes->currentText(), "Blue");
        // The first combo entry is the no-theme choice, so theme i sits at item i + 1.
        EXPECT_EQ(Themes->itemText(0), "-- No Theme --");
        EXPECT_TRUE(Editor.findChild<QCheckBox*>("chkNativeStyle")->isChecked());
        // With native style on, the flat button is disabled.
        EXPECT_FALSE(Editor.findChild<QRadioButton*>("rbFlat")->isEnabled());

        // Three answers are queued, one for each press of Copy below. The empty name and "Red" are
        // each refused with a message, and "Blue copy" is accepted.
        Prompts.Expect(TPrompt::InputText, "New Theme", {true, ""});
        Prompts.Expect(TPrompt::Information, "Invalid Theme Name!");
        Prompts.Expect(TPrompt::InputText, "New Theme", {true, "Red"});
        Prompts.Expect(TPrompt::Information, "Theme already exists!");
        Prompts.Expect(TPrompt::InputText, "New Theme", {true, "Blue copy"});
        Editor.findChild<QPushButton*>("btnCopy")->click();
        Editor.findChild<QPushButton*>("btnCopy")->click();
        Editor.findChild<QPushButton*>("btnCopy")->click();
        EXPECT_EQ(Themes->currentText(), "Blue copy");
        // The copy is theme 2 and carries Blue's Header.
        ASSERT_NE(Store.GetStyleSheet(2, "TcxGridTableViewStyleSheet")->Find("Header"), nullptr);

        // Two styles, one with a colour: "Color" shows the grey state; unticking takes both colours away.
        auto* Styles = Editor.findChild<QListWidget*>("lbStyles");
        // Content gets only a text colour, so of the two styles selected, Header has a colour and
        // Content does not.
        Store.EditStyleSheet(2, "TcxGridTableViewStyleSheet")->Ensure("Content").TextColor = 7;
        Editor.ShowSheet();
        Styles->item(1)->setSelected(true); // Content: no colour of its own
        Styles->item(4)->setSelected(true); // Header: a colour
        auto* Colour = Editor.findChild<QCheckBox*>("chkColor");
        EXPECT_EQ(Colour->checkState(), Qt::PartiallyChecked);
        Colour->setCheckState(Qt::Unchecked);
        // setCheckState alone does not run the editor's handler, but emitting clicked(false) does.
        emit Colour->clicked(false);
        EXPECT_FALSE(Store.GetStyleSheet(2, "TcxGridTableViewStyleSheet")->Find("Header")->HasColor());
        // The prompt returns (0,0,255), and the first colour button stores it in Content as
        // 0xFF0000, not as the 0x0000FF of QColor's RGB value.
        Prompts.Expect(TPrompt::ChooseColor, "", {true, {}, QColor(0, 0, 255)});
        Editor.findChild<QToolButton*>("btnColor1")->click();
        EXPECT_EQ(Store.GetStyleSheet(2, "TcxGridTableViewStyleSheet")->Find("Content")->Color, 0xFF0000);
        Editor.show();
        SavePicture(Editor, "dialogStylesEditor");
        Editor.reject(); // Cancel: the file as it was
    }
    // After Cancel the store is back to two themes, though the copy was added to it while the
    // editor was open.
    EXPECT_EQ(Store.GetThemeCount(), 2);
    {
        TdlgStylesEditor Editor(Store);
        Editor.findChild<QPushButton*>("btnDelete")->click(); // deletes "Blue"
        // With the current theme gone, the combo shows the no-theme entry and Copy is disabled.
        EXPECT_EQ(Editor.findChild<QComboBox*>("cmbThemes")->currentText(), "-- No Theme --");
        EXPECT_FALSE(Editor.findChild<QPushButton*>("btnCopy")->isEnabled());
        Editor.findChild<QComboBox*>("cmbThemes")->setCurrentText("Red");
        Editor.findChild<QCheckBox*>("chkNativeStyle")->setChecked(false);
        Editor.findChild<QRadioButton*>("rbUltraFlat")->setChecked(true);
        // Accepting saves the user file. A fresh store reads one theme, Red as current, kind 2
        // from the ultra-flat choice, and native off.
        Editor.accept();
    }
    TStyles Saved;
    Saved.UserFileName = Store.UserFileName;
    Saved.LoadFromFile();
    EXPECT_EQ(Saved.GetThemeCount(), 1);
    EXPECT_EQ(Saved.CurrentThemeName, "Red");
    EXPECT_EQ(Saved.LookAndFeelKind, 2);
    EXPECT_FALSE(Saved.LookAndFeelNative);
    TStyles::IsNativeStyleAvailable = [] { return false; };
}

TEST_F(TStylesTest, ResetInTheEditorAsksFirst) {
    TdlgStylesEditor Editor(Store);
    // The store is empty, so the combo holds only the no-theme entry.
    EXPECT_EQ(Editor.findChild<QComboBox*>("cmbThemes")->count(), 1);
    // The first warning is answered false and the first reset changes nothing. The second warning
    // lets the reset fill six themes, which gives seven combo entries.
    Prompts.Expect(TPrompt::WarningOk,
                   "Warning - This will remove any customised styles.  Click OK to proceed.", {false});
    Prompts.Expect(TPrompt::WarningOk,
                   "Warning - This will remove any customised styles.  Click OK to proceed.");
    Editor.findChild<QPushButton*>("btnResetStyles")->click();
    EXPECT_EQ(Store.GetThemeCount(), 0);
    Editor.findChild<QPushButton*>("btnResetStyles")->click();
    EXPECT_EQ(Store.GetThemeCount(), 6);
    EXPECT_EQ(Editor.findChild<QComboBox*>("cmbThemes")->count(), 7);
}

TEST_F(TStylesTest, AnotherThemeChangesTheSummaryGridAndEveryDetailWindowAtOnceAndStaysChosen) {
    // The shipped styles are copied in so the Night theme exists for the editor to choose.
    fs::copy_file(fs::path(VALDRIX_SOURCE_DIR) / "src/app/resources/Styles.XML",
                  Folders.Program / "Styles.XML");
    MakeSystemOnFixture();
    {
        TfrmMain Main(*System);
        ASSERT_TRUE(Main.StartUp());
        Main.show();
        int Applied = 0;
        // A detail window that only counts ApplyStyleSheets calls. Registered as kind 3, it shows
        // when a theme change reaches detail windows.
        class TCounting : public TfrmDetailBase {
        public:
            explicit TCounting(int& Count) : FCount(Count) {}
            void ApplyStyleSheets() override { ++FCount; }

        private:
            int& FCount;
        };
        Main.RegisterDetailKind(3, [&](TfrmMain&) { return new TCounting(Applied); });
        Main.ShowView(3);
        EXPECT_EQ(Applied, 1); // at the first showing
        // The modal handler picks Night and accepts, so the counting window must be restyled once
        // more.
        Prompts.OnModal("dlgStylesEditor", [](QDialog& Dialog) {
            Dialog.findChild<QComboBox*>("cmbThemes")->setCurrentText("Night");
            Dialog.accept();
            return int(QDialog::Accepted);
        });
        Main.Action("actStyles")->trigger();
        EXPECT_EQ(Applied, 2);
        // The grid's Base colour must equal the current table sheet's Background, resolved by
        // StyleColor against the grid's palette.
        auto* Grid = Main.findChild<QTableView*>("cxGridResults");
        EXPECT_EQ(
            Grid->palette().color(QPalette::Base),
            StyleColor(Styles().GetCurrentStyleSheet("TcxGridTableViewStyleSheet")->Find("Background")->Color,
                       Grid->palette()));
        SavePicture(Main, "frmMain-another-theme");
    }
    // The global store is emptied, so the second window's StartUp must read Night back from the
    // saved user file.
    Styles().ClearThemes();
    Styles().CurrentThemeName.clear();
    Styles().CurrentThemeIndex = -1;
    TfrmMain Again(*System);
    ASSERT_TRUE(Again.StartUp());
    EXPECT_EQ(Styles().CurrentThemeName, "Night");
}

TEST_F(TStylesTest, ADamagedUserFileIsToldOnceAndTheProgramStarts) {
    WriteText(Folders.UserFolder() / "Styles.XML",
              "<Root><Options><LookAndFeelKind>x</LookAndFeelKind></Options></Root>");
    MakeSystemOnFixture();
    // One error prompt with the conversion message is expected, and StartUp still returns true.
    Prompts.Expect(TPrompt::Error, "'x' is not a valid integer value");
    TfrmMain Main(*System);
    EXPECT_TRUE(Main.StartUp());
}

namespace {

//! One text (or mark) drawn on one background in a theme, and the least contrast it needs.
struct TThemePair {
    QString Theme;
    QString Role;
    QColor Text;
    QColor Background;
    // Text pairs use the 4.5 default, and the frame pairs pass 3.0.
    double Least = 4.5;
};

//! Every text of Store's themes against the background it is drawn on: each element of each sheet, link cells
//! on every content row, and the data explorer's colour-coded cells and current row on top of the theme.
std::vector<TThemePair> ThemePairs(const TStyles& Store) {
    std::vector<TThemePair> Pairs;
    // A default palette resolves the default colours, so the pairs do not depend on any widget.
    const QPalette Palette;
    for (int Theme = 0; Theme < Store.GetThemeCount(); ++Theme) {
        const QString Name = Store.GetThemeName(Theme);
        for (const TStyleSheetKind& Kind : StyleSheetKinds()) {
            const TStyleSheet* Sheet = Store.GetStyleSheet(Theme, Kind.ClassName);
            if (!Sheet)
                continue;
            const TStyle* Content = Sheet->Find("Content");
            // Takes the style's own text or fill colour, else the sheet's Content, else the
            // palette's Text or Base. A null style falls through to Content.
            auto Colour = [&](const TStyle* Style, bool Text) {
                for (const TStyle* From : {Style, Content})
                    if (From && (Text ? From->HasTextColor() : From->HasColor()))
                        return StyleColor(Text ? From->TextColor : From->Color, Palette);
                return Palette.color(Text ? QPalette::Text : QPalette::Base);
            };
            QList<QColor> Rows;
            // The row backgrounds are Content, ContentEven and ContentOdd wherever the kind has
            // them, and links are checked on each of them.
            for (const char* Row : {"Content", "ContentEven", "ContentOdd"})
                if (Kind.Elements.contains(Row))
                    Rows.push_back(Colour(Sheet->Find(Row), false));
            const TGridStyles Grid = GridStylesOf(Sheet, Palette);
            for (const QString& Element : Kind.Elements) {
                const TStyle* Style = Sheet->Find(Element);
                if (Element == "Link") {
                    for (const QColor& Row : Rows)
                        Pairs.push_back({Name, Kind.Caption + " Link",
                                         Grid.Link.Text.style() != Qt::NoBrush ? Grid.Link.Text.color()
                                                                               : DefaultLinkColor(Row),
                                         Row});
                    continue;
                }
                Pairs.push_back(
                    {Name, Kind.Caption + " " + Element, Colour(Style, true), Colour(Style, false)});
            }
            // The explorer pairs are added once per theme, for the first sheet kind only.
            if (Kind.ClassName != StyleSheetKinds()[0].ClassName)
                continue;
            // The data explorer draws its marks with a text that reads on them; the current row's cells
            // (marked or not) take their own fill and text, and the row's frame stands out from the rows
            // around it (marked or not) with its outer line, and from its own cells with its inner one.
            for (const QColor& Row : Rows) {
                Pairs.push_back({Name, "Data explorer current row frame",
                                 TfrmDetailGridDataExplorer::CurrentRowLook(Row, Row).Frame, Row, 3.0});
                const QList<QColor> Cells = {Row, TfrmDetailGridDataExplorer::ErrorColor,
                                             TfrmDetailGridDataExplorer::WarningColor,
                                             TfrmDetailGridDataExplorer::FlashColor};
                for (const QColor& Cell : Cells) {
                    const auto Look = TfrmDetailGridDataExplorer::CurrentRowLook(Cell, Row);
                    // The plain row is no mark, so only the error, warning and flash colours get a
                    // mark-text pair.
                    if (Cell != Row)
                        Pairs.push_back({Name, "Data explorer mark", ReadableTextOn(Cell), Cell});
                    Pairs.push_back({Name, "Data explorer current cell", Look.Text, Look.Fill});
                    Pairs.push_back({Name, "Data explorer current row frame", Look.Frame, Row, 3.0});
                    Pairs.push_back(
                        {Name, "Data explorer current row frame inside", Look.Inner, Look.Fill, 3.0});
                    // The frame is checked against each neighbour, marked or plain, for every cell
                    // colour.
                    for (const QColor& Beside : Cells)
                        Pairs.push_back({Name, "Data explorer current row frame beside a mark",
                                         TfrmDetailGridDataExplorer::CurrentRowLook(Cell, Beside).Frame,
                                         Beside, 3.0});
                }
            }
        }
    }
    return Pairs;
}

//! Loads the themes shipped with the program into Shipped.
void LoadShipped(TStyles& Shipped) {
    Shipped.DefaultFileName =
        QString::fromStdString((fs::path(VALDRIX_SOURCE_DIR) / "src/app/resources/Styles.XML").string());
    Shipped.LoadFromFile();
}

void ExpectReadable(const TStyles& Store) {
    const std::vector<TThemePair> Pairs = ThemePairs(Store);
    // An empty pair list would pass vacuously, so it fails here. On failure the message prints the
    // theme, role, both colours and the ratio.
    ASSERT_FALSE(Pairs.empty());
    for (const TThemePair& Pair : Pairs) {
        const double Ratio = ContrastRatio(Pair.Text, Pair.Background);
        EXPECT_GE(Ratio, Pair.Least) << Pair.Theme.toStdString() << " / " << Pair.Role.toStdString()
                                     << ": text " << Pair.Text.name().toStdString() << " on "
                                     << Pair.Background.name().toStdString() << " gives " << Ratio << ":1";
    }
}

} // namespace

TEST(Contrast, RatiosFollowTheRelativeLuminanceOfSRGB) {
    // Black on white gives the 21:1 maximum, and equal colours give 1:1.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0, 0, 255), Qt::white), 8.59, 0.01);
    // Grey 119 falls just short of 4.5, at about 4.48.
    EXPECT_NEAR(ContrastRatio(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    // Black is chosen on light yellow and white on a dark slate.
    EXPECT_EQ(ReadableTextOn(QColor(255, 255, 128)), QColor(Qt::black));
    EXPECT_EQ(ReadableTextOn(QColor(30, 34, 41)), QColor(Qt::white));
    // DefaultLinkColor must reach 4.5 on white, dark, black and mid-grey grounds.
    for (const QColor& Ground :
         {QColor(Qt::white), QColor(38, 43, 51), QColor(Qt::black), QColor(120, 120, 120)})
        EXPECT_GE(ContrastRatio(DefaultLinkColor(Ground), Ground), 4.5) << Ground.name().toStdString();
}

TEST_F(TStylesTest, EveryShippedThemeReadsAtLeastFourAndAHalfToOne) {
    TStyles Shipped;
    LoadShipped(Shipped);
    ASSERT_GT(Shipped.GetThemeCount(), 0);
    ExpectReadable(Shipped);
    // The themes a reset produces must pass as well.
    Store.ResetStyles();
    ASSERT_GT(Store.GetThemeCount(), 0);
    ExpectReadable(Store);
    // Each shipped theme names its link colour.
    for (int Theme = 0; Theme < Shipped.GetThemeCount(); ++Theme)
        for (const TStyleSheetKind& Kind : StyleSheetKinds()) {
            // Every sheet kind of every shipped theme needs a Link style with its own text colour.
            const TStyle* Link = Shipped.GetStyleSheet(Theme, Kind.ClassName)->Find("Link");
            EXPECT_TRUE(Link && Link->HasTextColor())
                << Shipped.GetThemeName(Theme).toStdString() << " / " << Kind.Caption.toStdString();
        }
}

namespace {

//! The largest contrast against Ground of any pixel of Image inside Area.
double StrongestInk(const QImage& Image, const QRect& Area, const QColor& Ground) {
    // Starting at 1.0, the ratio of a colour with itself, an area that matches Ground gives 1.
    // Both bounds are inclusive.
    double Best = 1.0;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            Best = std::max(Best, ContrastRatio(Image.pixelColor(X, Y), Ground));
    return Best;
}

} // namespace

TEST(Contrast, EveryShippedThemePaintsItsHeadersAsTheirColourAndGroupArrowsThatShow) {
    TStyles Shipped;
    LoadShipped(Shipped);
    ASSERT_GT(Shipped.GetThemeCount(), 0);
    // Grouped by RecordName below, these three rows make the first top-level row a group with
    // children.
    uitest::TTableSource Source({uitest::Col("FieldName"), uitest::Col("RecordName")},
                                {{"Sex", "Episode"}, {"Postcode", "Episode"}, {"MBSItem", "Medical"}});
    for (int Theme = 0; Theme < Shipped.GetThemeCount(); ++Theme) {
        const std::string Name = Shipped.GetThemeName(Theme).toStdString();
        SCOPED_TRACE(Name);
        TGridControl Grid;
        Grid.resize(400, 200);
        Grid.Bind(&Source, {0, 1});
        const TGridStyles Styles =
            GridStylesOf(Shipped.GetStyleSheet(Theme, StyleSheetKinds()[0].ClassName), Grid.palette());
        Grid.SetStyles(Styles);
        Grid.SetGroupFields({"RecordName"});
        Grid.show();
        // Processing events lets the grid lay out and paint before it is grabbed.
        QCoreApplication::processEvents();
        QTreeView* Tree = Grid.TreeView();

        // The headers, of the grids and of the plain tables (the summary): their text on the colour as
        // painted, above and below the text, and that colour the theme's.
        QTableView Table;
        QStandardItemModel Captions(1, 2);
        Captions.setHorizontalHeaderLabels({"Item", "Records"});
        Table.setModel(&Captions);
        // The table gets the same first sheet through ApplyTableViewSheet.
        ApplyTableViewSheet(Table, Shipped.GetStyleSheet(Theme, StyleSheetKinds()[0].ClassName));
        Table.show();
        QCoreApplication::processEvents();
        for (QHeaderView* Header : {Tree->header(), Table.horizontalHeader()}) {
            const QImage HeaderImage = Header->grab().toImage();
            // The header text is the theme's header brush when set, else the header palette's
            // ButtonText.
            const QColor HeaderText = Styles.Header.Text.style() != Qt::NoBrush
                                          ? Styles.Header.Text.color()
                                          : Header->palette().color(QPalette::ButtonText);
            // The samples are 3 px inside the first section, at y 2 and 4 px above the bottom, so
            // they hit the fill beside the caption.
            const int Left = Header->sectionViewportPosition(0) + 3;
            for (const int Y : {2, HeaderImage.height() - 4}) {
                const QColor Painted = HeaderImage.pixelColor(Left, Y);
                EXPECT_GE(ContrastRatio(HeaderText, Painted), 4.5)
                    << Header->parentWidget()->metaObject()->className() << " header text "
                    << HeaderText.name().toStdString() << " on " << Painted.name().toStdString();
                // When the theme sets a header background, the painted pixel must match it
                // exactly.
                if (Styles.Header.Background.style() != Qt::NoBrush) {
                    EXPECT_EQ(Painted, Styles.Header.Background.color())
                        << Header->parentWidget()->metaObject()->className();
                }
            }
        }

        // The group row's expand arrow, against the row's colour at the corner of the arrow's area.
        const QModelIndex Group = Grid.Proxy().index(0, 0);
        ASSERT_TRUE(Grid.Proxy().hasChildren(Group));
        const QImage Rows = Tree->viewport()->grab().toImage();
        const QRect Cell = Tree->visualRect(Group);
        const QRect Branch(0, Cell.top(), Tree->indentation(), Cell.height()); // a top-level row's arrow
        // Ground is read one pixel in from the top-left corner of the arrow area.
        const QColor Ground = Rows.pixelColor(Branch.left() + 1, Branch.top() + 1);
        // Some pixel of the area must reach 3:1 against Ground, which an area with no visible
        // arrow cannot.
        EXPECT_GE(StrongestInk(Rows, Branch, Ground), 3.0) << "arrow area on " << Ground.name().toStdString();
    }
}
