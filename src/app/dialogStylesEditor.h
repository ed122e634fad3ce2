// The styles editor: choose the current theme and the look and feel, add, copy and delete themes, reset them,
// and edit the styles of one sheet with a preview.
#pragma once

#include "app/unitStyles.h"

#include <QDialog>

#include <map>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class QToolButton;

//! The dialog "Styles List..." over the program's style store.
class TdlgStylesEditor : public QDialog {
    Q_OBJECT
public:
    //! The dialog over Store.
    explicit TdlgStylesEditor(TStyles& Store, QWidget* Parent = nullptr);
    ~TdlgStylesEditor() override;
    //! Fills the controls from the store.
    void LoadControls();
    //! The sheet shown (of the theme and kind chosen), or null.
    TStyleSheet* WorkingSheet() const;
    //! Sets kind, native flag and theme, saves, applies and closes with OK.
    void accept() override;
    //! Reads the file again and closes with Cancel.
    void reject() override;
    //! Shows the sheet of the theme and kind chosen.
    void ShowSheet();
    //! Enables the controls and sets the tick boxes from the selected styles.
    void UpdateControls();

private:
    void FillThemes(const QString& Selected);
    void AddOrCopy(bool Copy);
    void TickChanged(QCheckBox* Box);
    void ChooseColor();
    void ChooseFont();
    void ChooseBitmap();
    QStringList SelectedElements() const;
    void FillPreview();

    TStyles& FStore;
    QComboBox* FThemes; // cmbThemes
    QPushButton* FAdd;
    QPushButton* FCopy;
    QPushButton* FDelete;
    QListWidget* FSheets;       // lbStyleSheets
    QGroupBox* FStylesGroup;    // "Styles"
    QListWidget* FStyles;       // lbStyles
    QCheckBox* FColor;          // "Color"
    QCheckBox* FFont;           // "Font"
    QCheckBox* FBitmap;         // "Bitmap"
    QToolButton* FColorButton;  // btnColor1
    QToolButton* FFontButton;   // btnFont1
    QToolButton* FBitmapButton; // btnBitmap
    QGroupBox* FPreviewGroup;   // "Preview"
    QTableView* FPreview;       // the preview grid
    QStandardItemModel* FPreviewModel;
    QRadioButton* FFlat;
    QRadioButton* FStandard;
    QRadioButton* FUltraFlat;
    QCheckBox* FNative; // "Native Style"
    bool FUpdating = false;
    bool FRegistered = false;
    std::map<QString, TStyle> FRemoved; // parts of styles unticked, to give back when ticked again
};

//! Gives a table view the styles of Sheet (null for none): background, alternate rows, selection, header.
void ApplyTableViewSheet(QTableView& View, const TStyleSheet* Sheet);
//! What a model answers for Role on Row under Sheet (background, text colour, font); invalid for none.
QVariant TableViewStyleData(const TStyleSheet* Sheet, int Row, int Role, const QPalette& Palette);
