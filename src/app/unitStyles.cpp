/*
 * Keeps the program's colour and font themes and its look and feel, reads and writes them as XML,
 * and applies the look and feel to registered windows. A theme is one style sheet per grid kind of
 * StyleSheetKinds, held at the same index in the three repositories; the table-view repository
 * gives the theme list. Each sheet holds an optional style per element of its kind, in the kind's
 * element order. Changing the current theme, adding, copying, deleting and loading a file that
 * exists all end in ApplyLookAndFeel, which calls every live registered controller and then
 * notifies OnChange.
 */
#include "app/unitStyles.h"

#include "common/Exceptions.h"
#include "common/unitTextUtils.h"
#include "foundation/unitECXMLParser.h"
#include "foundation/unitFilesAndFolders.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitColors.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <charconv>
#include <cstdio>
#include <filesystem>

// Q_INIT_RESOURCE must be used outside any namespace, which is why this wrapper for the "app"
// resource sits at file level.
static void InitAppResourceFile() {
    Q_INIT_RESOURCE(app);
}

namespace {

//! The class library's string-to-integer conversion: an integer or an EConvertError.
std::int32_t ToInteger(const std::string& Text) {
    // A leading '+' is skipped by hand because std::from_chars takes only '-'. Surrounding spaces
    // are trimmed, and an empty value, trailing characters or a number beyond 32 bits throws: "
    // +12 " gives 12, while "12a", "" and "+" throw.
    const std::string Value = std::string(TrimWhiteSpaceView(Text));
    std::int32_t Result = 0;
    const char* Begin = Value.data();
    if (!Value.empty() && Value[0] == '+')
        ++Begin;
    const auto [End, Error] = std::from_chars(Begin, Value.data() + Value.size(), Result);
    if (Value.empty() || Error != std::errc() || End != Value.data() + Value.size())
        throw EConvertError("'" + Value + "' is not a valid integer value");
    return Result;
}

// Any text that ToInteger refuses becomes an empty optional instead of an exception.
std::optional<int> OptionalInteger(const std::string& Text) {
    try {
        return ToInteger(Text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// "default", in any case and with any surrounding spaces, means cStyleDefaultColor; anything else
// must be an integer, or EConvertError is thrown.
std::int32_t ColorValue(const std::string& Text) {
    if (QString::fromStdString(std::string(TrimWhiteSpaceView(Text)))
            .compare(QLatin1String("default"), Qt::CaseInsensitive) == 0)
        return cStyleDefaultColor;
    return ToInteger(Text);
}

// Reads "family[,size[,letters]]", so "Arial,10,[BI]" gives Arial at 10 points, bold and italic. A
// size that is not a positive integer keeps the default size. The letters are searched anywhere
// after the second comma, so the brackets are optional.
QFont ParseFont(const std::string& Text) {
    QFont Font;
    const auto Comma = Text.find(',');
    if (Comma == std::string::npos) {
        Font.setFamily(DataText(Text));
        return Font;
    }
    Font.setFamily(DataText(Text.substr(0, Comma)));
    const std::string Rest = Text.substr(Comma + 1);
    const auto Second = Rest.find(',');
    const std::string Size = Second == std::string::npos ? Rest : Rest.substr(0, Second);
    if (const auto Points = OptionalInteger(Size); Points && *Points > 0)
        Font.setPointSize(*Points);
    if (Second != std::string::npos) {
        const std::string Letters = Rest.substr(Second + 1);
        Font.setBold(Letters.find('B') != std::string::npos);
        Font.setItalic(Letters.find('I') != std::string::npos);
        Font.setUnderline(Letters.find('U') != std::string::npos);
        Font.setStrikeOut(Letters.find('S') != std::string::npos);
    }
    return Font;
}

// Scans every child and keeps the last one with the name, so a later duplicate wins; returns null
// when none matches.
const TXMLItem* LastChildNamed(const TXMLItem& Parent, const std::string& Name) {
    const TXMLItem* Found = nullptr;
    for (int Index = 0; Index < Parent.Count(); ++Index)
        if (Parent.GetSubItem(Index).Name() == Name)
            Found = &Parent.GetSubItem(Index);
    return Found;
}

} // namespace

// Built once on first use. The array index is a style sheet's Kind, and each Elements list fixes
// the slot order of that kind's Styles.
const std::array<TStyleSheetKind, 3>& StyleSheetKinds() {
    static const std::array<TStyleSheetKind, 3> Kinds = {
        TStyleSheetKind{QStringLiteral("TcxGridTableViewStyleSheet"),
                        QStringLiteral("Grid - Table View"),
                        {"Background", "Content", "ContentEven", "ContentOdd", "Header", "Group", "Footer",
                         "Selection", "Inactive", "Link"}},
        TStyleSheetKind{QStringLiteral("TcxGridCardViewStyleSheet"),
                        QStringLiteral("Grid - Card View"),
                        {"Background", "Content", "Caption", "Selection", "Inactive", "Link"}},
        TStyleSheetKind{QStringLiteral("TcxTreeListStyleSheet"),
                        QStringLiteral("Tree List"),
                        {"Background", "Content", "ContentEven", "ContentOdd", "Header", "Footer",
                         "Selection", "Inactive", "Link"}}};
    return Kinds;
}

int StyleSheetKindIndex(const QString& ClassName) {
    for (int Index = 0; Index < 3; ++Index)
        if (StyleSheetKinds()[static_cast<std::size_t>(Index)].ClassName == ClassName)
            return Index;
    return -1;
}

TStyleSheet TStyleSheet::Make(int Kind, const QString& Caption) {
    TStyleSheet Sheet;
    Sheet.Kind = Kind;
    Sheet.Caption = Caption;
    // One empty slot per element of the kind, so slot i stands for Elements[i].
    Sheet.Styles.resize(
        static_cast<std::size_t>(StyleSheetKinds()[static_cast<std::size_t>(Kind)].Elements.size()));
    return Sheet;
}

const TStyle* TStyleSheet::Find(const QString& Element) const {
    const qsizetype Index = StyleSheetKinds()[static_cast<std::size_t>(Kind)].Elements.indexOf(Element);
    // Null for an element the kind lacks and for a slot that was never set.
    if (Index < 0 || static_cast<std::size_t>(Index) >= Styles.size() ||
        !Styles[static_cast<std::size_t>(Index)])
        return nullptr;
    return &*Styles[static_cast<std::size_t>(Index)];
}

TStyle& TStyleSheet::Ensure(const QString& Element) {
    const qsizetype Index = StyleSheetKinds()[static_cast<std::size_t>(Kind)].Elements.indexOf(Element);
    // Unlike Find, an unknown element throws; a known element gets an empty style made on first
    // use.
    if (Index < 0)
        throw std::invalid_argument("no style element " + Element.toStdString());
    std::optional<TStyle>& Slot = Styles[static_cast<std::size_t>(Index)];
    if (!Slot)
        Slot.emplace();
    return *Slot;
}

// Reads "colour[,text colour[,font]]", where each colour is an integer or "default".
// "default,255,Arial,10,[B]" gives the default colour, text colour 255 and a bold 10-point Arial.
// Parts left out keep TStyleValue's defaults, and a colour that is neither form throws
// EConvertError.
TStyleValue ParseStyleValue(const std::string& Text) {
    TStyleValue Value;
    const auto Comma = Text.find(',');
    if (Comma == std::string::npos) {
        Value.Color = ColorValue(Text);
        return Value;
    }
    Value.Color = ColorValue(Text.substr(0, Comma));
    const std::string Rest = Text.substr(Comma + 1);
    const auto Second = Rest.find(',');
    if (Second == std::string::npos) {
        Value.TextColor = ColorValue(Rest);
        return Value;
    }
    Value.TextColor = ColorValue(Rest.substr(0, Second));
    Value.Font = ParseFont(Rest.substr(Second + 1));
    return Value;
}

// Writes what ParseStyleValue reads: both colours always, then the font as family, size and
// bracketed letters. A font sized in pixels reports pointSize -1, which is written as 0 and
// ignored when read back.
std::string FormatStyleValue(const TStyle& Style) {
    auto Colour = [](std::int32_t Value) {
        return Value == cStyleDefaultColor ? std::string("default") : std::to_string(Value);
    };
    std::string Text = Colour(Style.Color) + "," + Colour(Style.TextColor);
    if (Style.Font) {
        std::string Letters;
        if (Style.Font->bold())
            Letters += 'B';
        if (Style.Font->italic())
            Letters += 'I';
        if (Style.Font->underline())
            Letters += 'U';
        if (Style.Font->strikeOut())
            Letters += 'S';
        Text += "," + DataBytes(Style.Font->family()) + "," +
                std::to_string(std::max(Style.Font->pointSize(), 0)) + ",[" + Letters + "]";
    }
    return Text;
}

QColor StyleColor(std::int32_t Value, const QPalette& Palette) {
    return ColorFromValue(Value, Palette);
}

// True unless there is no application style or the style is Fusion, which is the style used when
// native is off.
std::function<bool()> TStyles::IsNativeStyleAvailable = [] {
    const QStyle* Style = QApplication::style();
    return Style && Style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0;
};

TStyles::TStyles() = default;

// The table-view repository stands for the theme list; the other two repositories are indexed the
// same way.
int TStyles::GetThemeCount() const {
    return static_cast<int>(FRepositories[0].size());
}

QString TStyles::GetThemeName(int Index) const {
    return FRepositories[0].at(static_cast<std::size_t>(Index)).Caption;
}

int TStyles::IndexOfTheme(const QString& Name) const {
    for (int Index = 0; Index < GetThemeCount(); ++Index)
        if (FRepositories[0][static_cast<std::size_t>(Index)].Caption == Name)
            return Index;
    return -1;
}

// Null for an unknown class name or for an index outside that kind's range.
const TStyleSheet* TStyles::GetStyleSheet(int Index, const QString& ClassName) const {
    const int Kind = StyleSheetKindIndex(ClassName);
    if (Kind < 0 || Index < 0 ||
        Index >= static_cast<int>(FRepositories[static_cast<std::size_t>(Kind)].size()))
        return nullptr;
    return &FRepositories[static_cast<std::size_t>(Kind)][static_cast<std::size_t>(Index)];
}

TStyleSheet* TStyles::EditStyleSheet(int Index, const QString& ClassName) {
    return const_cast<TStyleSheet*>(GetStyleSheet(Index, ClassName));
}

const TStyleSheet* TStyles::GetCurrentStyleSheet(const QString& ClassName) const {
    if (CurrentThemeIndex < 0)
        return nullptr;
    return GetStyleSheet(CurrentThemeIndex, ClassName);
}

void TStyles::SetCurrentTheme(const QString& Name) {
    // The same name does nothing, not even a reapply. An unknown name leaves no current theme,
    // with index -1 and an empty name.
    if (Name == CurrentThemeName)
        return;
    CurrentThemeIndex = IndexOfTheme(Name);
    CurrentThemeName = CurrentThemeIndex < 0 ? QString() : Name;
    ApplyLookAndFeel();
}

void TStyles::AddTheme(const QString& Name) {
    // A name already in use is ignored. Otherwise one empty sheet per kind is appended, so the new
    // theme has the same index in all three repositories.
    if (IndexOfTheme(Name) >= 0)
        return;
    for (int Kind = 0; Kind < 3; ++Kind)
        FRepositories[static_cast<std::size_t>(Kind)].push_back(TStyleSheet::Make(Kind, Name));
    ApplyLookAndFeel();
}

void TStyles::CopyTheme(const QString& SourceName, const QString& NewName) {
    const int Source = IndexOfTheme(SourceName);
    if (IndexOfTheme(NewName) >= 0 || Source < 0)
        return;
    // Each repository copies its own sheet at the source index and is skipped when it is too
    // short, so a copy can lack a kind.
    for (auto& Repository : FRepositories) {
        if (static_cast<std::size_t>(Source) >= Repository.size())
            continue;
        TStyleSheet Copy = Repository[static_cast<std::size_t>(Source)];
        Copy.Caption = NewName;
        Repository.push_back(std::move(Copy));
    }
    ApplyLookAndFeel();
}

void TStyles::DeleteTheme(const QString& Name) {
    const int Index = IndexOfTheme(Name);
    if (Index < 0)
        return;
    for (auto& Repository : FRepositories)
        if (static_cast<std::size_t>(Index) < Repository.size())
            Repository.erase(Repository.begin() + Index);
    // Indices after the deleted theme shift down by one, so the current theme is found again by
    // name; deleting the current theme leaves none current.
    CurrentThemeIndex = IndexOfTheme(CurrentThemeName);
    if (CurrentThemeIndex < 0)
        CurrentThemeName.clear();
    ApplyLookAndFeel();
}

void TStyles::ClearThemes() {
    for (auto& Repository : FRepositories)
        Repository.clear();
}

void TStyles::RegisterController(QWidget* Window, TApply Apply) {
    // A window registered again replaces its old controller instead of being called twice.
    UnregisterController(Window);
    FControllers.push_back({Window, std::move(Apply)});
}

void TStyles::UnregisterController(QWidget* Window) {
    // Controllers whose window has been destroyed are also dropped on every call.
    std::erase_if(FControllers, [Window](const TController& Controller) {
        return Controller.Window.isNull() || Controller.Window.data() == Window;
    });
}

void TStyles::ApplyLookAndFeel() {
    // Iterates over a copy, so a controller may register or unregister windows while it is being
    // called.
    const std::vector<TController> Controllers = FControllers;
    for (const TController& Controller : Controllers)
        if (Controller.Window && Controller.Apply)
            Controller.Apply(LookAndFeelKind, LookAndFeelNative);
    OnChange.Notify(this);
}

void TStyles::LoadFromFile() {
    ClearThemes();
    QString Name;
    // The user file is used when it is a file, else the default file. With neither, the themes
    // stay cleared and nothing is reapplied or notified.
    if (!UserFileName.isEmpty() && QFileInfo(UserFileName).isFile())
        Name = UserFileName;
    else if (!DefaultFileName.isEmpty() && QFileInfo(DefaultFileName).isFile())
        Name = DefaultFileName;
    else
        return;
    // Read only as a regular file: a FIFO put in its place since the check above is refused, not waited on.
    LoadFromText(TRegularFileStream(FileNameBytes(Name)).ReadAll());
    // The index is resolved after reading, because the file's Options may have named the current
    // theme.
    CurrentThemeIndex = IndexOfTheme(CurrentThemeName);
    if (CurrentThemeIndex < 0)
        CurrentThemeName.clear();
    ApplyLookAndFeel();
}

// Adds to the themes already held rather than replacing them. A malformed LookAndFeelKind or
// LookAndFeelNative throws EConvertError, and the current theme name is stored but not resolved
// here.
void TStyles::LoadFromText(const std::string& Text) {
    TECXMLParser Document;
    Document.LoadFromString(Text);
    const TXMLItem& Root = Document.GetRootItem();
    if (const TXMLItem* Options = LastChildNamed(Root, "Options"))
        for (int Index = 0; Index < Options->Count(); ++Index) {
            const TXMLItem& Option = Options->GetSubItem(Index);
            if (Option.Name() == "LookAndFeelKind")
                LookAndFeelKind = ToInteger(Option.Text());
            else if (Option.Name() == "LookAndFeelNative")
                LookAndFeelNative = ToInteger(Option.Text()) != 0;
            else if (Option.Name() == "CurrentTheme")
                CurrentThemeName = DataText(std::string(TrimWhiteSpaceView(Option.Text())));
        }
    const TXMLItem* Themes = LastChildNamed(Root, "Themes");
    if (!Themes)
        return;
    for (int ThemeIndex = 0; ThemeIndex < Themes->Count(); ++ThemeIndex) {
        const TXMLItem& Theme = Themes->GetSubItem(ThemeIndex);
        const QString ThemeName = DataText(Theme.Params().Values("Name"));
        // Each recognised sheet is appended to its kind's repository, so a theme sits at the same
        // index in all three only when every theme has one sheet of each kind.
        for (int SheetIndex = 0; SheetIndex < Theme.Count(); ++SheetIndex) {
            const TXMLItem& SheetItem = Theme.GetSubItem(SheetIndex);
            const int Kind =
                StyleSheetKindIndex(QString::fromStdString(SheetItem.Params().Values("Classname")));
            if (Kind < 0)
                continue;
            auto& Repository = FRepositories[static_cast<std::size_t>(Kind)];
            Repository.push_back(TStyleSheet::Make(Kind, ThemeName));
            TStyleSheet& Sheet = Repository.back();
            for (int StyleIndex = 0; StyleIndex < SheetItem.Count(); ++StyleIndex) {
                const TXMLItem& StyleItem = SheetItem.GetSubItem(StyleIndex);
                if (StyleItem.Params().IndexOfName("Name") < 0)
                    continue;
                const QString Element = QString::fromStdString(StyleItem.Params().Values("Name"));
                // Bitmap elements and elements of another kind are never kept, so Ensure below
                // cannot throw.
                if (Element.contains(QLatin1String("Bitmap")) ||
                    !StyleSheetKinds()[static_cast<std::size_t>(Kind)].Elements.contains(Element))
                    continue;
                const TStyleValue Value = ParseStyleValue(std::string(TrimWhiteSpaceView(StyleItem.Text())));
                // A later style for the same element overwrites the earlier one.
                TStyle& Style = Sheet.Ensure(Element);
                Style.Color = Value.Color;
                Style.TextColor = Value.TextColor;
                Style.Font = Value.Font;
            }
        }
    }
}

void TStyles::SaveToFile() const {
    TECXMLParser Document;
    TXMLItem& Root = Document.GetRootItem();
    Root.SetName("Root");
    TXMLItem& Options = Root.New();
    Options.SetName("Options");
    TXMLItem& Kind = Options.New();
    Kind.SetName("LookAndFeelKind");
    Kind.SetText(std::to_string(LookAndFeelKind));
    TXMLItem& Native = Options.New();
    Native.SetName("LookAndFeelNative");
    Native.SetText(LookAndFeelNative ? "1" : "0");
    TXMLItem& Current = Options.New();
    Current.SetName("CurrentTheme");
    Current.SetText(DataBytes(CurrentThemeName));
    TXMLItem& Themes = Root.New();
    Themes.SetName("Themes");
    // Themes are written in table-view order, each with the sheet of every kind that has one at
    // the same index.
    for (std::size_t Index = 0; Index < FRepositories[0].size(); ++Index) {
        TXMLItem& Theme = Themes.New();
        Theme.SetName("Theme");
        Theme.AddParam("Name", DataBytes(FRepositories[0][Index].Caption));
        for (std::size_t KindIndex = 0; KindIndex < 3; ++KindIndex) {
            if (Index >= FRepositories[KindIndex].size())
                continue;
            const TStyleSheet& Sheet = FRepositories[KindIndex][Index];
            TXMLItem& SheetItem = Theme.New();
            SheetItem.SetName("StyleSheet");
            SheetItem.AddParam("ClassName", StyleSheetKinds()[KindIndex].ClassName.toStdString());
            const QStringList& Elements = StyleSheetKinds()[KindIndex].Elements;
            for (qsizetype Element = 0; Element < Elements.size(); ++Element) {
                // Empty slots are left out, so reading the file back leaves them empty too.
                const auto& Style = Sheet.Styles[static_cast<std::size_t>(Element)];
                if (!Style)
                    continue;
                TXMLItem& StyleItem = SheetItem.New();
                StyleItem.SetName("Style");
                StyleItem.AddParam("Name", Elements[Element].toStdString());
                StyleItem.SetText(FormatStyleValue(*Style));
            }
        }
    }
    // The document is written to a ".new" file beside the target and renamed over it, so a failed
    // save leaves the old file whole. create_directories may throw its own filesystem_error.
    const std::string Target = FileNameBytes(UserFileName);
    std::filesystem::create_directories(std::filesystem::path(Target).parent_path());
    const std::string Temporary = Target + ".new";
    Document.SaveToFile(Temporary);
    std::error_code Error;
    std::filesystem::rename(Temporary, Target, Error);
    if (Error) {
        std::filesystem::remove(Temporary, Error);
        throw EInOutError("Cannot write file \"" + Target + "\"");
    }
}

void TStyles::ResetStyles() {
    // The shipped XML is read into a separate store, so the held themes are replaced only after it
    // has parsed.
    TStyles Shipped;
    Shipped.LoadFromText(DefaultStylesText());
    ClearThemes();
    for (const TStyleSheet& Table : Shipped.FRepositories[0]) {
        // Only shipped themes with a table-view sheet and a sheet of the same caption in both
        // other kinds are kept, using the first match of each. All three repositories therefore
        // end at the same index.
        const TStyleSheet* Partners[2] = {nullptr, nullptr};
        for (int Kind = 1; Kind < 3; ++Kind)
            for (const TStyleSheet& Sheet : Shipped.FRepositories[static_cast<std::size_t>(Kind)])
                if (Sheet.Caption == Table.Caption) {
                    Partners[Kind - 1] = &Sheet;
                    break;
                }
        if (!Partners[0] || !Partners[1])
            continue;
        FRepositories[0].push_back(Table);
        FRepositories[1].push_back(*Partners[0]);
        FRepositories[2].push_back(*Partners[1]);
    }
    // The current name is kept even if the reset has no theme of that name, and nothing is
    // reapplied here. The result is saved to the user file at once.
    CurrentThemeIndex = IndexOfTheme(CurrentThemeName);
    SaveToFile();
}

TStyles& Styles() {
    // Made on the first call and shared by the whole program.
    static TStyles Store;
    return Store;
}

std::string DefaultStylesText() {
    InitAppResourceFile();
    QFile File(QStringLiteral(":/app/Styles.XML"));
    if (!File.open(QIODevice::ReadOnly))
        return std::string();
    return File.readAll().toStdString();
}

void ApplyLookAndFeelTo(QWidget& Window, int Kind, bool Native) {
    // Captured on the first call, before this function can switch the application to Fusion, so
    // the platform style is still known afterwards.
    static const QString PlatformStyle = QApplication::style() ? QApplication::style()->name() : QString();
    // Native is honoured only when the platform style is not itself Fusion, and the style is set
    // only when it differs, ignoring case.
    const bool UseNative = Native && PlatformStyle.compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0;
    const QString Wanted = UseNative ? PlatformStyle : QStringLiteral("Fusion");
    if (QApplication::style() && QApplication::style()->name().compare(Wanted, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(Wanted));
    for (QAbstractScrollArea* View : Window.findChildren<QAbstractScrollArea*>()) {
        // Frameless views that were never framed here are left alone. The property marks views
        // this code frames, so a view made frameless under kind 2 is framed again when the kind
        // changes.
        if (View->frameShape() == QFrame::NoFrame && View->property("valdrixFramed").isNull())
            continue;
        View->setProperty("valdrixFramed", true);
        // Kind 0 gives a flat panel, 2 no frame and any other value a sunken panel.
        switch (Kind) {
        case 0:
            View->setFrameShape(QFrame::StyledPanel);
            View->setFrameShadow(QFrame::Plain);
            break;
        case 2:
            View->setFrameShape(QFrame::NoFrame);
            break;
        default:
            View->setFrameShape(QFrame::StyledPanel);
            View->setFrameShadow(QFrame::Sunken);
            break;
        }
    }
}
