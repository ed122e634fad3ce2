/*
 * Edits a TStyles store of themed style sheets and applies the chosen look and feel. The dialog
 * lists themes in a combo box, where entry 0 means no theme. It also lists style sheet kinds in
 * one list and the elements of the current sheet in another. WorkingSheet maps the two current
 * selections to a sheet in the store, and every edit writes straight into that sheet. After the
 * check boxes and "..." buttons change the colour, font or bitmap of the selected elements, the
 * element list, preview and control states are refreshed. OK saves the store to its file and
 * Cancel reloads it. The free functions TableViewStyleData and ApplyTableViewSheet turn a sheet
 * into item data and palettes for any table view.
 */
#include "app/dialogStylesEditor.h"

#include "ui/unitColors.h"
#include "ui/unitUserPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Item data role that holds each element's name in the styles list, so style lookups do not depend
// on the displayed text.
constexpr int cStyleElementRole = Qt::UserRole + 1;
// Caption of the first combo entry. Because it sits at index 0, a theme's index in the store is
// its combo index minus one.
const QString cNoTheme = QStringLiteral("-- No Theme --");

//! Draws an entry of the styles list in its own style.
class TStyleItemDelegate : public QStyledItemDelegate {
public:
    // Holds a reference to the editor, so each paint asks for the sheet selected at that moment.
    TStyleItemDelegate(TdlgStylesEditor& Editor, QObject* Parent)
        : QStyledItemDelegate(Parent), FEditor(Editor) {}

    // Selected entries, and entries with no style in the sheet, get the default painting, which
    // keeps the selection highlight visible. Otherwise the colour fills the cell and a bitmap, if
    // any, is drawn over it. The text is then drawn in the style's font and text colour, falling
    // back to the option's font and the palette's text colour.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const TStyle* Style = StyleOf(Index);
        const bool Selected = Option.state & QStyle::State_Selected;
        if (!Style || Selected) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        Painter->save();
        if (Style->HasColor())
            Painter->fillRect(Option.rect, StyleColor(Style->Color, Option.palette));
        if (Style->HasBitmap())
            Painter->fillRect(Option.rect, QBrush(Style->Bitmap));
        QFont Font = Option.font;
        if (Style->Font)
            Font = *Style->Font;
        Painter->setFont(Font);
        QColor Text = Option.palette.color(QPalette::Text);
        if (Style->HasTextColor())
            Text = StyleColor(Style->TextColor, Option.palette);
        Painter->setPen(Text);
        Painter->drawText(Option.rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          Index.data().toString());
        Painter->restore();
    }

    // With a style font, the row height is that font's line height plus 2 pixels, so larger fonts
    // are not clipped. Without one, the default size is kept.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
        if (const TStyle* Style = StyleOf(Index); Style && Style->Font)
            Size.setHeight(QFontMetrics(*Style->Font).height() + 2);
        return Size;
    }

private:
    // Returns null when no sheet is selected or when the sheet has no style for the element name.
    const TStyle* StyleOf(const QModelIndex& Index) const {
        const TStyleSheet* Sheet = FEditor.WorkingSheet();
        return Sheet ? Sheet->Find(Index.data(cStyleElementRole).toString()) : nullptr;
    }
    TdlgStylesEditor& FEditor;
};

// Turns a count into a check state. For example, 0 of 3 gives Unchecked, 3 of 3 gives Checked and
// 1 of 3 gives PartiallyChecked.
Qt::CheckState Agreement(int Yes, int Count) {
    if (Yes == 0)
        return Qt::Unchecked;
    return Yes == Count ? Qt::Checked : Qt::PartiallyChecked;
}

} // namespace

// Gives the data for one role of a table row from a sheet. Row parity picks the striping style:
// row 0, the first, uses "ContentOdd" and row 1 uses "ContentEven". A value comes from the striped
// style if it sets that attribute, else from "Content", else an invalid QVariant, which callers
// take as "keep the default".
QVariant TableViewStyleData(const TStyleSheet* Sheet, int Row, int Role, const QPalette& Palette) {
    if (!Sheet)
        return {};
    const TStyle* Style =
        Sheet->Find(Row % 2 == 0 ? QStringLiteral("ContentOdd") : QStringLiteral("ContentEven"));
    const TStyle* Content = Sheet->Find(QStringLiteral("Content"));
    // Pick takes a predicate for each attribute separately. So a striped style that sets only a
    // colour still lets "Content" supply the font.
    auto Pick = [&](auto Has) -> const TStyle* {
        if (Style && Has(*Style))
            return Style;
        if (Content && Has(*Content))
            return Content;
        return nullptr;
    };
    switch (Role) {
    case Qt::BackgroundRole:
        if (const TStyle* Found = Pick([](const TStyle& S) { return S.HasColor(); }))
            return QBrush(StyleColor(Found->Color, Palette));
        return {};
    case Qt::ForegroundRole:
        if (const TStyle* Found = Pick([](const TStyle& S) { return S.HasTextColor(); }))
            return QBrush(StyleColor(Found->TextColor, Palette));
        return {};
    case Qt::FontRole:
        if (const TStyle* Found = Pick([](const TStyle& S) { return S.Font.has_value(); }))
            return *Found->Font;
        return {};
    default:
        return {};
    }
}

void ApplyTableViewSheet(QTableView& View, const TStyleSheet* Sheet) {
    // Starts from the parent widget's palette when there is a parent, else from the style's
    // standard palette. The sheet's colours are then laid over it.
    QPalette Palette = View.style()->standardPalette();
    Palette = View.parentWidget() ? View.parentWidget()->palette() : Palette;
    QHeaderView* Header = View.horizontalHeader();
    QPalette HeaderPalette = Palette;
    QFont HeaderFont = View.parentWidget() ? View.parentWidget()->font() : View.font();
    bool HeaderColoured = false;
    // With no sheet, the palette and font are applied as they are and the header style sheet is
    // cleared, which undoes any earlier theme.
    if (Sheet) {
        if (const TStyle* Background = Sheet->Find(QStringLiteral("Background"));
            Background && Background->HasColor())
            Palette.setColor(QPalette::Base, StyleColor(Background->Color, Palette));
        if (const TStyle* Selection = Sheet->Find(QStringLiteral("Selection"))) {
            if (Selection->HasColor())
                Palette.setColor(QPalette::Highlight, StyleColor(Selection->Color, Palette));
            if (Selection->HasTextColor())
                Palette.setColor(QPalette::HighlightedText, StyleColor(Selection->TextColor, Palette));
        }
        // The Inactive group's highlight colours are the ones used when the view does not have
        // focus.
        if (const TStyle* Inactive = Sheet->Find(QStringLiteral("Inactive"))) {
            if (Inactive->HasColor())
                Palette.setColor(QPalette::Inactive, QPalette::Highlight,
                                 StyleColor(Inactive->Color, Palette));
            if (Inactive->HasTextColor())
                Palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                                 StyleColor(Inactive->TextColor, Palette));
        }
        // HeaderColoured records whether the header got a background. Only then is the header
        // style sheet below built.
        if (const TStyle* HeaderStyle = Sheet->Find(QStringLiteral("Header"))) {
            if (HeaderStyle->HasColor()) {
                HeaderColoured = true;
                HeaderPalette.setColor(QPalette::Button, StyleColor(HeaderStyle->Color, Palette));
                HeaderPalette.setColor(QPalette::Window, StyleColor(HeaderStyle->Color, Palette));
            }
            if (HeaderStyle->HasTextColor()) {
                HeaderPalette.setColor(QPalette::ButtonText, StyleColor(HeaderStyle->TextColor, Palette));
                HeaderPalette.setColor(QPalette::WindowText, StyleColor(HeaderStyle->TextColor, Palette));
            }
            if (HeaderStyle->Font)
                HeaderFont = *HeaderStyle->Font;
        }
    }
    View.setPalette(Palette);
    Header->setPalette(HeaderPalette);
    Header->setFont(HeaderFont);
    // A theme's header colour is painted as it stands: the style's shading would make it lighter, and its
    // text harder to read.
    QString HeaderSheet;
    // The border lines take ReadableTextOn's colour for the ground at alpha 70 of 255, so they
    // follow the contrast of the header's background.
    if (HeaderColoured) {
        const QColor Ground = HeaderPalette.color(QPalette::Button);
        const QColor Edge = ReadableTextOn(Ground);
        HeaderSheet = QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: none; "
                                     "border-right: 1px solid rgba(%3, %4, %5, 70); "
                                     "border-bottom: 1px solid rgba(%3, %4, %5, 70); padding: 2px 4px; }")
                          .arg(Ground.name(), HeaderPalette.color(QPalette::ButtonText).name())
                          .arg(Edge.red())
                          .arg(Edge.green())
                          .arg(Edge.blue());
    }
    // When no header colour is set this is an empty string, which clears any sheet set earlier.
    Header->setStyleSheet(HeaderSheet);
    // Repaints the viewport so the new palette shows at once.
    View.viewport()->update();
}

// Builds and connects the controls, then LoadControls fills them from the store and registers the
// dialog with it.
TdlgStylesEditor::TdlgStylesEditor(TStyles& Store, QWidget* Parent) : QDialog(Parent), FStore(Store) {
    setObjectName(QStringLiteral("dlgStylesEditor"));
    setWindowTitle(QStringLiteral("Styles List..."));
    auto* Layout = new QGridLayout(this);

    auto* ThemeRow = new QHBoxLayout();
    ThemeRow->addWidget(new QLabel(QStringLiteral("Themes"), this));
    FThemes = new QComboBox(this);
    FThemes->setObjectName(QStringLiteral("cmbThemes"));
    FThemes->setMinimumWidth(220);
    ThemeRow->addWidget(FThemes, 1);
    FAdd = new QPushButton(QStringLiteral("Add"), this);
    FAdd->setObjectName(QStringLiteral("btnAdd"));
    FCopy = new QPushButton(QStringLiteral("Copy"), this);
    FCopy->setObjectName(QStringLiteral("btnCopy"));
    FDelete = new QPushButton(QStringLiteral("Delete"), this);
    FDelete->setObjectName(QStringLiteral("btnDelete"));
    ThemeRow->addWidget(FAdd);
    ThemeRow->addWidget(FCopy);
    ThemeRow->addWidget(FDelete);
    Layout->addLayout(ThemeRow, 0, 0, 1, 3);

    auto* SheetsColumn = new QVBoxLayout();
    auto* Elements = new QLabel(QStringLiteral("Elements"), this);
    Elements->setObjectName(QStringLiteral("lblElements"));
    SheetsColumn->addWidget(Elements);
    FSheets = new QListWidget(this);
    FSheets->setObjectName(QStringLiteral("lbStyleSheets"));
    FSheets->setMaximumWidth(170);
    SheetsColumn->addWidget(FSheets, 1);
    Layout->addLayout(SheetsColumn, 1, 0);

    FStylesGroup = new QGroupBox(QStringLiteral("Styles"), this);
    auto* StylesLayout = new QVBoxLayout(FStylesGroup);
    FStyles = new QListWidget(FStylesGroup);
    FStyles->setObjectName(QStringLiteral("lbStyles"));
    FStyles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The delegate is parented to the list, so it is deleted along with the list.
    FStyles->setItemDelegate(new TStyleItemDelegate(*this, FStyles));
    StylesLayout->addWidget(FStyles, 1);
    // Adds a row holding a check box and a "..." tool button to the styles group. Both widgets are
    // returned through the reference parameters.
    auto AddTick = [&](QCheckBox*& Box, QToolButton*& Button, const char* Caption, const char* BoxName,
                       const char* ButtonName) {
        auto* Row = new QHBoxLayout();
        Box = new QCheckBox(QString::fromLatin1(Caption), FStylesGroup);
        Box->setObjectName(QString::fromLatin1(BoxName));
        Button = new QToolButton(FStylesGroup);
        Button->setObjectName(QString::fromLatin1(ButtonName));
        Button->setText(QStringLiteral("..."));
        Row->addWidget(Box, 1);
        Row->addWidget(Button);
        StylesLayout->addLayout(Row);
    };
    AddTick(FColor, FColorButton, "Color", "chkColor", "btnColor1");
    AddTick(FFont, FFontButton, "Font", "chkFont", "btnFont1");
    AddTick(FBitmap, FBitmapButton, "Bitmap", "chkBitmap", "btnBitmap");
    Layout->addWidget(FStylesGroup, 1, 1);

    FPreviewGroup = new QGroupBox(QStringLiteral("Preview"), this);
    FPreviewGroup->setObjectName(QStringLiteral("pnlPreviewClient"));
    auto* PreviewLayout = new QVBoxLayout(FPreviewGroup);
    FPreview = new QTableView(FPreviewGroup);
    FPreview->setObjectName(QStringLiteral("grdPreview"));
    FPreview->verticalHeader()->hide();
    FPreviewModel = new QStandardItemModel(FPreview);
    FPreview->setModel(FPreviewModel);
    FPreview->setMinimumSize(300, 200);
    PreviewLayout->addWidget(FPreview);
    Layout->addWidget(FPreviewGroup, 1, 2);

    auto* LookAndFeel = new QGroupBox(QStringLiteral("Look and Feel"), this);
    auto* LookLayout = new QHBoxLayout(LookAndFeel);
    FFlat = new QRadioButton(QStringLiteral("Flat"), LookAndFeel);
    FFlat->setObjectName(QStringLiteral("rbFlat"));
    FStandard = new QRadioButton(QStringLiteral("Standard"), LookAndFeel);
    FStandard->setObjectName(QStringLiteral("rbStandard"));
    FUltraFlat = new QRadioButton(QStringLiteral("Ultra Flat"), LookAndFeel);
    FUltraFlat->setObjectName(QStringLiteral("rbUltraFlat"));
    FNative = new QCheckBox(QStringLiteral("Native Style"), LookAndFeel);
    FNative->setObjectName(QStringLiteral("chkNativeStyle"));
    for (QWidget* Choice : {static_cast<QWidget*>(FFlat), static_cast<QWidget*>(FStandard),
                            static_cast<QWidget*>(FUltraFlat), static_cast<QWidget*>(FNative)})
        LookLayout->addWidget(Choice);
    Layout->addWidget(LookAndFeel, 2, 0, 1, 3);

    auto* Buttons = new QHBoxLayout();
    auto* Reset = new QPushButton(QStringLiteral("Reset Styles"), this);
    Reset->setObjectName(QStringLiteral("btnResetStyles"));
    Buttons->addWidget(Reset);
    Buttons->addStretch(1);
    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setObjectName(QStringLiteral("btnOK"));
    Ok->setDefault(true);
    auto* Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    Buttons->addWidget(Ok);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons, 3, 0, 1, 3);
    Layout->setColumnStretch(2, 1);

    connect(Ok, &QPushButton::clicked, this, &TdlgStylesEditor::accept);
    connect(Cancel, &QPushButton::clicked, this, &TdlgStylesEditor::reject);
    connect(FAdd, &QPushButton::clicked, this, [this] { AddOrCopy(false); });
    connect(FCopy, &QPushButton::clicked, this, [this] { AddOrCopy(true); });
    // After the delete, an empty name makes FillThemes select the no-theme entry, and the element
    // list is rebuilt.
    connect(FDelete, &QPushButton::clicked, this, [this] {
        FStore.DeleteTheme(FThemes->currentText());
        FillThemes(QString());
        ShowSheet();
    });
    // After confirmation, restores the store's default styles and reloads every control from the
    // store.
    connect(Reset, &QPushButton::clicked, this, [this] {
        if (!Prompter().WarningOk(
                QStringLiteral("Warning - This will remove any customised styles.  Click OK to proceed.")))
            return;
        FStore.ResetStyles();
        LoadControls();
    });
    // FUpdating blocks this while the lists are refilled by code, so ShowSheet runs once after a
    // refill instead of on each change.
    connect(FThemes, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating)
            ShowSheet();
    });
    connect(FSheets, &QListWidget::currentRowChanged, this, [this] {
        if (!FUpdating)
            ShowSheet();
    });
    connect(FStyles, &QListWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
    // Connected to clicked, which user clicks emit but setCheckState does not. So UpdateControls
    // setting the boxes never feeds back into TickChanged.
    for (QCheckBox* Box : {FColor, FFont, FBitmap})
        connect(Box, &QCheckBox::clicked, this, [this, Box] { TickChanged(Box); });
    connect(FColorButton, &QToolButton::clicked, this, &TdlgStylesEditor::ChooseColor);
    connect(FFontButton, &QToolButton::clicked, this, &TdlgStylesEditor::ChooseFont);
    connect(FBitmapButton, &QToolButton::clicked, this, &TdlgStylesEditor::ChooseBitmap);
    // Look-and-feel choices are tried out on the dialog at once through UpdateControls, but they
    // are stored only on OK.
    for (QAbstractButton* Choice :
         {static_cast<QAbstractButton*>(FFlat), static_cast<QAbstractButton*>(FStandard),
          static_cast<QAbstractButton*>(FUltraFlat), static_cast<QAbstractButton*>(FNative)})
        connect(Choice, &QAbstractButton::toggled, this, [this] {
            if (!FUpdating)
                UpdateControls();
        });
    LoadControls();
}

// Pairs with the RegisterController call made once in LoadControls, so the store keeps no callback
// to a destroyed dialog.
TdlgStylesEditor::~TdlgStylesEditor() {
    FStore.UnregisterController(this);
}

// Rebuilds the combo with the no-theme entry first, then the store's theme names in store order.
// Selected is matched exactly and case-sensitively, and an empty or unknown name falls to index 0.
// FUpdating stops the index change from calling ShowSheet, so callers call it themselves.
void TdlgStylesEditor::FillThemes(const QString& Selected) {
    FUpdating = true;
    FThemes->clear();
    FThemes->addItem(cNoTheme);
    for (int Index = 0; Index < FStore.GetThemeCount(); ++Index)
        FThemes->addItem(FStore.GetThemeName(Index));
    const int Found =
        Selected.isEmpty() ? 0 : FThemes->findText(Selected, Qt::MatchExactly | Qt::MatchCaseSensitive);
    FThemes->setCurrentIndex(std::max(Found, 0));
    FUpdating = false;
}

// Fills the sheet kinds, themes and look-and-feel controls from the store. FillThemes clears
// FUpdating when it returns, so the flag is set again for the look-and-feel part. LookAndFeelKind
// is clamped to 0–2 (0 Flat, 1 Standard, 2 Ultra Flat); for example, a stored 5 selects Ultra
// Flat.
void TdlgStylesEditor::LoadControls() {
    FUpdating = true;
    FSheets->clear();
    for (const TStyleSheetKind& Kind : StyleSheetKinds())
        FSheets->addItem(Kind.Caption);
    FSheets->setCurrentRow(0);
    FUpdating = false;
    FillThemes(FStore.CurrentThemeName);
    FUpdating = true;
    const bool NativeAvailable = TStyles::IsNativeStyleAvailable();
    FNative->setVisible(NativeAvailable);
    FNative->setChecked(NativeAvailable && FStore.LookAndFeelNative);
    QRadioButton* Kinds[] = {FFlat, FStandard, FUltraFlat};
    Kinds[std::clamp(FStore.LookAndFeelKind, 0, 2)]->setChecked(true);
    FUpdating = false;
    // LoadControls runs again after a reset, and this flag keeps the dialog registered with the
    // store only once.
    if (!FRegistered) {
        FRegistered = true;
        FStore.RegisterController(this,
                                  [this](int Kind, bool Native) { ApplyLookAndFeelTo(*this, Kind, Native); });
    }
    ShowSheet();
}

// Returns null for the no-theme entry (combo index 0 gives Theme -1), when no kind row is current,
// or for a row past the third kind. Otherwise it returns the store's editable sheet for that theme
// and the kind's class name. Callers fetch it again each time instead of keeping the pointer.
TStyleSheet* TdlgStylesEditor::WorkingSheet() const {
    const int Theme = FThemes->currentIndex() - 1;
    const int Kind = FSheets->currentRow();
    if (Theme < 0 || Kind < 0 || Kind > 2)
        return nullptr;
    return FStore.EditStyleSheet(Theme, StyleSheetKinds()[static_cast<std::size_t>(Kind)].ClassName);
}

// Lists every element of the sheet's kind, including those the sheet has no style for yet; the
// delegate paints those plainly.
void TdlgStylesEditor::ShowSheet() {
    FStyles->clear();
    if (const TStyleSheet* Sheet = WorkingSheet())
        for (const QString& Element : StyleSheetKinds()[static_cast<std::size_t>(Sheet->Kind)].Elements) {
            auto* Item = new QListWidgetItem(Element, FStyles);
            Item->setData(cStyleElementRole, Element);
        }
    FillPreview();
    UpdateControls();
}

QStringList TdlgStylesEditor::SelectedElements() const {
    QStringList Elements;
    for (QListWidgetItem* Item : FStyles->selectedItems())
        Elements << Item->data(cStyleElementRole).toString();
    return Elements;
}

// Brings the controls in line with the theme and the selection. Theme-dependent controls are
// enabled only for a real theme. Each check box shows how many selected elements have its
// attribute; for example, 2 of 3 with a colour makes Color partially checked. A box may be
// tristate only for such a mixed selection, so a click on a uniform box just toggles between
// checked and unchecked.
void TdlgStylesEditor::UpdateControls() {
    FUpdating = true;
    const bool Theme = FThemes->currentIndex() > 0;
    for (QWidget* Control : {static_cast<QWidget*>(FSheets), static_cast<QWidget*>(FStyles),
                             static_cast<QWidget*>(FPreviewGroup), static_cast<QWidget*>(FStylesGroup),
                             static_cast<QWidget*>(FCopy), static_cast<QWidget*>(FDelete)})
        Control->setEnabled(Theme);
    FAdd->setEnabled(true);
    const QStringList Selected = SelectedElements();
    const TStyleSheet* Sheet = WorkingSheet();
    const bool Any = Theme && !Selected.isEmpty() && Sheet;
    for (QToolButton* Button : {FColorButton, FFontButton, FBitmapButton})
        Button->setEnabled(Any);
    int Colours = 0, Fonts = 0, Bitmaps = 0;
    if (Any)
        for (const QString& Element : Selected)
            if (const TStyle* Style = Sheet->Find(Element)) {
                Colours += Style->HasColor();
                Fonts += Style->Font.has_value();
                Bitmaps += Style->HasBitmap();
            }
    for (auto [Box, Count] :
         {std::pair{FColor, Colours}, std::pair{FFont, Fonts}, std::pair{FBitmap, Bitmaps}}) {
        Box->setEnabled(Any);
        Box->setTristate(Any && Count > 0 && Count < Selected.size());
        Box->setCheckState(Any ? Agreement(Count, static_cast<int>(Selected.size())) : Qt::Unchecked);
    }
    // While Native is ticked the three kinds are greyed out. Kind falls back to Standard (1) when
    // neither Flat nor Ultra Flat is checked.
    FStandard->setEnabled(!FNative->isChecked());
    FFlat->setEnabled(!FNative->isChecked());
    FUltraFlat->setEnabled(!FNative->isChecked());
    const int Kind = FFlat->isChecked() ? 0 : FUltraFlat->isChecked() ? 2 : 1;
    ApplyLookAndFeelTo(*this, Kind, FNative->isChecked());
    FUpdating = false;
}

// Returns without change on a cancelled, empty or existing name. Otherwise the new theme is
// selected in the combo and its sheet is shown.
void TdlgStylesEditor::AddOrCopy(bool Copy) {
    const std::optional<QString> Name =
        Prompter().InputText(QStringLiteral("New Theme"), QStringLiteral("Enter Theme Name"), QString());
    if (!Name)
        return;
    if (Name->isEmpty()) {
        Prompter().Information(QStringLiteral("Invalid Theme Name!"));
        return;
    }
    if (FStore.IndexOfTheme(*Name) >= 0) {
        Prompter().Information(QStringLiteral("Theme already exists!"));
        return;
    }
    if (Copy)
        FStore.CopyTheme(FThemes->currentText(), *Name);
    else
        FStore.AddTheme(*Name);
    FillThemes(*Name);
    ShowSheet();
}

// A partial state counts as on. When an attribute is removed it is saved in FRemoved under the
// element name, and ticking the box again restores it, so toggling within a session keeps the
// value.
void TdlgStylesEditor::TickChanged(QCheckBox* Box) {
    if (FUpdating)
        return;
    TStyleSheet* Sheet = WorkingSheet();
    if (!Sheet)
        return;
    const bool On = Box->checkState() != Qt::Unchecked;
    for (const QString& Element : SelectedElements()) {
        TStyle& Style = Sheet->Ensure(Element);
        TStyle& Removed = FRemoved[Element];
        if (Box == FColor) {
            if (!On && Style.HasColor()) {
                Removed.Color = Style.Color;
                // Colours are cleared by setting them to cStyleDefaultColor.
                Style.Color = cStyleDefaultColor;
            } else if (On && !Style.HasColor()) {
                // If no colour was remembered for the element, the fixed value 0xFFFFFF is used.
                Style.Color = Removed.HasColor() ? Removed.Color : 0xFFFFFF;
            }
        } else if (Box == FFont) {
            // Font and text colour go together: removing the font also clears the text colour, and
            // restoring the font restores both. If no font was remembered, the dialog's font is
            // used.
            if (!On && Style.Font) {
                Removed.Font = Style.Font;
                Removed.TextColor = Style.TextColor;
                Style.Font.reset();
                Style.TextColor = cStyleDefaultColor;
            } else if (On && !Style.Font) {
                Style.Font = Removed.Font ? Removed.Font : std::optional<QFont>(font());
                Style.TextColor = Removed.TextColor;
            }
        } else if (Box == FBitmap) {
            if (!On && Style.HasBitmap()) {
                Removed.Bitmap = Style.Bitmap;
                Style.Bitmap = QPixmap();
            } else if (On && Removed.Bitmap.width() >= 1 && Removed.Bitmap.height() >= 1) {
                Style.Bitmap = Removed.Bitmap;
            }
        }
    }
    FStyles->viewport()->update();
    FillPreview();
    UpdateControls();
}

// The colour dialog opens at the focused element's colour, or else at the palette's base colour.
// The chosen colour goes through ColorToBGR and is written to every selected element; Ensure
// creates styles where needed.
void TdlgStylesEditor::ChooseColor() {
    TStyleSheet* Sheet = WorkingSheet();
    if (!Sheet || SelectedElements().isEmpty())
        return;
    QColor Start = palette().color(QPalette::Base);
    if (QListWidgetItem* Focused = FStyles->currentItem())
        if (const TStyle* Style = Sheet->Find(Focused->data(cStyleElementRole).toString());
            Style && Style->HasColor())
            Start = StyleColor(Style->Color, palette());
    const std::optional<QColor> Chosen = Prompter().ChooseColor(Start);
    if (!Chosen)
        return;
    for (const QString& Element : SelectedElements())
        Sheet->Ensure(Element).Color = ColorToBGR(*Chosen);
    FStyles->viewport()->update();
    FillPreview();
    UpdateControls();
}

// Picks the starting font the same way ChooseColor picks its colour. A style that gets a font but
// has no text colour is given the palette's text colour, keeping the two as a pair. ShowSheet
// rebuilds the list so the delegate's new row heights take effect.
void TdlgStylesEditor::ChooseFont() {
    TStyleSheet* Sheet = WorkingSheet();
    if (!Sheet || SelectedElements().isEmpty())
        return;
    QFont Start = font();
    if (QListWidgetItem* Focused = FStyles->currentItem())
        if (const TStyle* Style = Sheet->Find(Focused->data(cStyleElementRole).toString());
            Style && Style->Font)
            Start = *Style->Font;
    const std::optional<QFont> Chosen = Prompter().ChooseFont(Start);
    if (!Chosen)
        return;
    for (const QString& Element : SelectedElements()) {
        TStyle& Style = Sheet->Ensure(Element);
        Style.Font = *Chosen;
        if (!Style.HasTextColor())
            Style.TextColor = ColorToBGR(palette().color(QPalette::Text));
    }
    ShowSheet();
}

// A file that does not load as a pixmap is ignored.
void TdlgStylesEditor::ChooseBitmap() {
    TStyleSheet* Sheet = WorkingSheet();
    if (!Sheet || SelectedElements().isEmpty())
        return;
    const std::optional<QString> Name = Prompter().ChooseOpenFile(
        QStringLiteral("Open"), QString(),
        QStringLiteral("All (*.bmp *.ico *.png);;Bitmaps (*.bmp);;Icons (*.ico);;Pictures (*.png)"));
    if (!Name)
        return;
    const QPixmap Picture(*Name);
    if (Picture.isNull())
        return;
    for (const QString& Element : SelectedElements())
        Sheet->Ensure(Element).Bitmap = Picture;
    FStyles->viewport()->update();
    UpdateControls();
}

// Rebuilds the preview as five sample rows with fixed texts. Each cell takes its background,
// foreground and font from TableViewStyleData, and the view takes its palette and header from
// ApplyTableViewSheet. Roles that have no value are left unset, so the view's defaults apply.
void TdlgStylesEditor::FillPreview() {
    FPreviewModel->clear();
    FPreviewModel->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Records")});
    const QStringList Items = {QStringLiteral("Checked"), QStringLiteral("Good"), QStringLiteral("Rejected"),
                               QStringLiteral("Identified"), QStringLiteral("Non-Critical")};
    const QStringList Values = {QStringLiteral("35"), QStringLiteral("29 (82.9%)"),
                                QStringLiteral("1 (2.9%)"), QStringLiteral("4 (11.4%)"),
                                QStringLiteral("1 (2.9%)")};
    const TStyleSheet* Sheet = WorkingSheet();
    const TStyleSheet* Table = Sheet && Sheet->Kind == 0 ? Sheet : nullptr;
    for (int Row = 0; Row < Items.size(); ++Row) {
        QList<QStandardItem*> Cells = {new QStandardItem(Items[Row]), new QStandardItem(Values[Row])};
        for (QStandardItem* Cell : Cells)
            for (int Role : {int(Qt::BackgroundRole), int(Qt::ForegroundRole), int(Qt::FontRole)})
                if (const QVariant Value = TableViewStyleData(Sheet ? Sheet : Table, Row, Role, palette());
                    Value.isValid())
                    Cell->setData(Value, Role);
        FPreviewModel->appendRow(Cells);
    }
    ApplyTableViewSheet(*FPreview, Sheet);
    FPreview->resizeColumnsToContents();
}

// The kind is stored as 0 Flat, 1 Standard, 2 Ultra Flat. The no-theme entry stores an empty
// current theme name.
void TdlgStylesEditor::accept() {
    FStore.LookAndFeelKind = FFlat->isChecked() ? 0 : FUltraFlat->isChecked() ? 2 : 1;
    FStore.LookAndFeelNative = FNative->isChecked();
    const QString Theme = FThemes->currentIndex() > 0 ? FThemes->currentText() : QString();
    const bool Changed = Theme != FStore.CurrentThemeName;
    FStore.SetCurrentTheme(Theme);
    FStore.SaveToFile();
    // A new theme was applied by SetCurrentTheme; edits and a new look and feel are applied here.
    if (!Changed)
        FStore.ApplyLookAndFeel();
    QDialog::accept();
}

// Edits were written straight into the store's sheets, so reloading the file discards them.
void TdlgStylesEditor::reject() {
    FStore.LoadFromFile();
    QDialog::reject();
}
