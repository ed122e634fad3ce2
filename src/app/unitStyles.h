// The style themes of every grid and tree list: the store, its file "Styles.XML", and how windows follow it.
#pragma once

#include "foundation/unitNotifyEventList.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPalette;
class QWidget;

//! The "default" colour: a style without a colour of its own.
constexpr std::int32_t cStyleDefaultColor = 0x20000000;

//! One element style: colour, text colour, font and picture; each may be absent (the view's own is used).
struct TStyle {
    std::int32_t Color = cStyleDefaultColor;     //!< background colour (BGR, negative for system colours)
    std::int32_t TextColor = cStyleDefaultColor; //!< text colour
    std::optional<QFont> Font;                   //!< the style's own font
    QPixmap Bitmap;                              //!< the style's picture (not kept in the file)

    //! True when the style has a colour of its own.
    bool HasColor() const { return Color != cStyleDefaultColor; }
    //! True when the style has a text colour of its own.
    bool HasTextColor() const { return TextColor != cStyleDefaultColor; }
    //! True when the style has a picture.
    bool HasBitmap() const { return !Bitmap.isNull(); }
};

//! One kind of style sheet: the class name of the file, the caption of the editor, its elements in order.
struct TStyleSheetKind {
    QString ClassName;    //!< "TcxGridTableViewStyleSheet", ...
    QString Caption;      //!< "Grid - Table View", ...
    QStringList Elements; //!< the element styles of the kind, in file order
};

//! The three kinds, in order: table view, card view, tree list.
const std::array<TStyleSheetKind, 3>& StyleSheetKinds();
//! The index of the kind of ClassName (compared exactly); -1 when none.
int StyleSheetKindIndex(const QString& ClassName);

//! A style sheet: a caption and a style for some of its kind's elements.
struct TStyleSheet {
    int Kind = 0;                              //!< index into StyleSheetKinds()
    QString Caption;                           //!< the theme's name
    std::vector<std::optional<TStyle>> Styles; //!< one per element of the kind; empty when not set

    //! An empty sheet of Kind named Caption.
    static TStyleSheet Make(int Kind, const QString& Caption);
    //! The style of Element, or null when the sheet sets none.
    const TStyle* Find(const QString& Element) const;
    //! The style of Element, made when missing.
    TStyle& Ensure(const QString& Element);
};

//! The parts of a style value: "colour,text colour[,font]".
struct TStyleValue {
    std::int32_t Color = cStyleDefaultColor;
    std::int32_t TextColor = cStyleDefaultColor;
    std::optional<QFont> Font;
};
//! Reads a style value of the file; a colour that is neither "default" nor an integer raises.
TStyleValue ParseStyleValue(const std::string& Text);
//! Writes a style value of the file.
std::string FormatStyleValue(const TStyle& Style);

//! The colour of a style colour value for Palette; invalid for the default colour.
QColor StyleColor(std::int32_t Value, const QPalette& Palette);

//! The store of style themes: theme i is sheet i of each kind's repository, named by the table-view sheet.
class TStyles {
public:
    //! What a registered window does when the look and feel change: the kind (0 flat, 1 standard, 2 ultra
    //! flat) and the native flag.
    using TApply = std::function<void(int Kind, bool Native)>;
    //! Whether the platform's own style can be used; replaceable for tests.
    static std::function<bool()> IsNativeStyleAvailable;

    //! An empty store.
    TStyles();
    TStyles(const TStyles&) = delete;
    TStyles& operator=(const TStyles&) = delete;

    //! The number of themes.
    int GetThemeCount() const;
    //! The name of theme Index.
    QString GetThemeName(int Index) const;
    //! The index of the theme named Name exactly; -1 when none.
    int IndexOfTheme(const QString& Name) const;
    //! Sheet Index of the repository of ClassName; null when there is none.
    const TStyleSheet* GetStyleSheet(int Index, const QString& ClassName) const;
    //! Sheet Index of the repository of ClassName, to edit; null when there is none.
    TStyleSheet* EditStyleSheet(int Index, const QString& ClassName);
    //! The current theme's sheet of ClassName; null without a current theme or sheet.
    const TStyleSheet* GetCurrentStyleSheet(const QString& ClassName) const;
    //! Makes Name the current theme (none when no theme has that name) and applies.
    void SetCurrentTheme(const QString& Name);
    //! Adds an empty theme Name unless it exists, and applies.
    void AddTheme(const QString& Name);
    //! Copies theme SourceName as NewName unless NewName exists or SourceName does not, and applies.
    void CopyTheme(const QString& SourceName, const QString& NewName);
    //! Deletes theme Name when it exists, and applies.
    void DeleteTheme(const QString& Name);
    //! Removes every theme; nothing is applied.
    void ClearThemes();

    //! Registers Window with Apply; a window that is destroyed drops out.
    void RegisterController(QWidget* Window, TApply Apply);
    //! Unregisters Window.
    void UnregisterController(QWidget* Window);
    //! Gives every registered window the look and feel, in registration order, then notifies OnChange.
    void ApplyLookAndFeel();

    //! Reads the user's file, else the default file; nothing when neither exists. A value that is not an
    //! integer raises, the themes read so far stay.
    void LoadFromFile();
    //! Writes the store to the user's file (a new file renamed over the old one).
    void SaveToFile() const;
    //! Replaces the themes with the program's own themes, in their order, and saves; nothing is applied.
    void ResetStyles();

    QString CurrentThemeName;       //!< the current theme's name; empty for none
    int CurrentThemeIndex = -1;     //!< the current theme's index; -1 for none
    bool LookAndFeelNative = false; //!< use the platform's own style
    int LookAndFeelKind = 1;        //!< 0 flat, 1 standard, 2 ultra flat
    QString DefaultFileName;        //!< "Styles.XML" beside the program
    QString UserFileName;           //!< the user's "Styles.XML"
    TNotifyEventList OnChange;      //!< told (Sender = the store) after every applied change

private:
    struct TController {
        QPointer<QWidget> Window;
        TApply Apply;
    };
    void LoadFromText(const std::string& Text);

    std::array<std::vector<TStyleSheet>, 3> FRepositories;
    std::vector<TController> FControllers;
};

//! The program's style store.
TStyles& Styles();

//! The program's own themes as shipped (the compiled-in copy of the default "Styles.XML").
std::string DefaultStylesText();

//! Applies the look and feel to the application (native or Fusion) and to the frames of Window's views.
void ApplyLookAndFeelTo(QWidget& Window, int Kind, bool Native);
