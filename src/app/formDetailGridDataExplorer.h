// The data explorer: the raw lines of the validated file, one record type at a time, with the cells that
// findings concern coloured, quick filters by action, a navigator over the errors and warnings, hints, the
// lines no record type claimed, and the drill-down to a line.
#pragma once

#include "app/formDetailGrid.h"
#include "rules/unitValidateAction.h"

#include <QPoint>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QTimer;
class QToolButton;
class TFindingsByLine;
class TRawDataset;
class TRawFieldSpec;
class TRawRecordSpec;
class TValidatedDataFile;

//! The data explorer window.
class TfrmDetailGridDataExplorer : public TfrmDetailGrid {
    Q_OBJECT
public:
    //! The choice of the lines no record type claimed.
    static constexpr const char* cstrUNIDENTIFIED = "Unidentified Records";
    //! The colours of error and warning cells, and of a flashing column.
    static const QColor ErrorColor;
    static const QColor WarningColor;
    static const QColor FlashColor;
    //! How a cell of the current row is drawn: its fill over the cell's own colour, its text, and the two
    //! lines of the frame (FrameWidth pixels in all) round the row: the outer one stands out from what lies
    //! beside the row there, the inner one from the cell's fill.
    struct TCurrentRowLook {
        QColor Fill;
        QColor Text;
        QColor Frame;
        QColor Inner;
    };
    static constexpr int FrameWidth = 2;
    //! The current row's look for a cell of colour Cell beside the colour Beside (the neighbouring row's
    //! cell, marked or not, or the view's background).
    static TCurrentRowLook CurrentRowLook(const QColor& Cell, const QColor& Beside);
    //! The navigator's search filters.
    enum TSearchFilter { sfAll = 0, sfErrors = 1, sfWarnings = 2 };
    //! The navigator's buttons.
    enum TNavigatorButton { nbFirst, nbPrior, nbNext, nbLast };
    //! The bars, by index.
    enum TBar { barRecordType, barQuickFilter, barUnidentified, barSearch, barFunctions, barCount };

    //! The lines of File (which outlives the window).
    explicit TfrmDetailGridDataExplorer(TValidatedDataFile& File, QWidget* Parent = nullptr);
    ~TfrmDetailGridDataExplorer() override;

    bool BuildCancelled() const override { return FBuildCancelled; }

    //! The choices of the record type combo.
    QStringList RecordTypeChoices() const;
    //! Shows the record type Name (a dataset name, or "Unidentified Records"); false when there is none.
    bool SelectRecordType(const QString& Name);
    //! The record type shown.
    const QString& SelectedRecordType() const { return FSelected; }
    //! The templates offered for the unidentified lines ("<no template>" first).
    QStringList TemplateChoices() const;
    //! Lays the unidentified lines out with template choice Index (0: none) and shows them.
    void SelectTemplate(int Index);

    //! Finds the line of the drill-down: selects RecordType when it differs (and exists), clears the
    //! window's filters when they hide the line, and focuses the row whose field Field holds Value.
    bool LocateDrill(const QString& RecordType, const QString& Field, const QString& Value);

    //! The quick-filter buttons shown, in reporting order, each with its action.
    std::vector<std::pair<QToolButton*, TValidateAction>> QuickFilterButtons() const;
    //! Checks or unchecks the quick-filter button of Action.
    void SetQuickFilter(TValidateAction Action, bool On);
    //! The actions of the checked quick filters.
    const std::set<TValidateAction>& ActionFilter() const { return FActionFilter; }

    //! Sets the navigator's search filter.
    void SetSearchFilter(TSearchFilter Filter);
    //! Runs a navigator button; true when a cell was found.
    bool Navigate(TNavigatorButton Button);
    bool AtEnd() const { return FAtEnd; }
    //! The navigator button Button.
    QToolButton* NavigatorButton(TNavigatorButton Button) const { return FNavigator[Button]; }

    //! Toggles "Show/Hide spaces".
    void SetShowSpaces(bool On);
    //! Asks for a column through the pick-from-grid dialog and flashes it; false when none was chosen.
    bool LocateFieldColumn();
    //! The model column flashing now; -1 when none.
    int FlashingColumn() const { return FFlashCount > 0 || FFlashOn ? FFlashColumn : -1; }
    //! True while the flashing column shows the flash colour.
    bool FlashOn() const { return FFlashOn; }
    //! Sets the flash interval in milliseconds (500 by default).
    void SetFlashInterval(int Milliseconds);

    //! The hint of data row Leaf (display position), model column Column: empty when the line has no
    //! finding there.
    QString HintText(std::size_t Leaf, int Column);
    //! The background a data cell shows for its findings (an invalid colour for none).
    QColor CellColor(std::size_t Leaf, int Column);

    //! Remembers the data cell at Index for the cell menu; false when it is no data cell.
    bool CellRightClicked(const QModelIndex& Index);
    //! "Show additional information...": opens the additional details of the remembered cell.
    void ShowAdditionalInformation();
    //! The cell menu.
    QMenu* CellMenu() const { return FCellMenu; }
    //! The bar Bar.
    QWidget* Bar(TBar Bar) const { return FBars[Bar]; }

protected:
    QVariant CellStyle(std::size_t Row, int Column, int Role) const override;
    //! The lines are read in columns: every row is drawn in the fixed font, at the theme's size and style.
    void AdjustGridStyles(TGridStyles& Styles) const override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TMarks {
        std::vector<std::pair<int, int>> Fields; // (dataset field, 1 error / 2 warning bits)
        int Record = 0;                          // bits for the whole record
        int Count = 0;                           // findings of the record type
    };

    TValidatedDataFile& FFile;
    TFindingsByLine* FFindings = nullptr;
    bool FBuildCancelled = false;
    QString FSelected;
    int FRecordIndex = -1; // the shown record type's dataset position; -1 for the unidentified lines
    TRawDataset* FDataset = nullptr;
    std::unique_ptr<TRawRecordSpec> FDefaultLayout;
    std::unique_ptr<TRawRecordSpec> FTemplateLayout;
    std::unique_ptr<TRawDataset> FUnidentified;
    std::vector<const TRawRecordSpec*> FTemplates; // the template choices after the first
    std::set<TValidateAction> FActionFilter;
    int FLineNoColumn = -1; // source columns of the dataset shown
    int FActionColumn = -1;
    int FSpecFields = 0;
    bool FShowSpaces = false;
    bool FAtBeginning = false;
    bool FAtEnd = false;
    bool FWholeRecordFocused = false; // the focus stands for the last match, a whole-record mark
    int FSearchFilter = sfAll;
    int FFlashColumn = -1;
    int FFlashCount = 0;
    bool FFlashOn = false;
    bool FListing = false;
    int FQuickShown = 0; // quick-filter buttons in use

    std::array<QWidget*, barCount> FBars{};
    QComboBox* FRecordCombo;
    QComboBox* FTemplateCombo;
    QComboBox* FSearchCombo;
    std::vector<QToolButton*> FQuickButtons;
    std::array<QToolButton*, 4> FNavigator{};
    QAction* FShowSpacesAction;
    QAction* FLocateAction;
    QMenu* FCellMenu;
    QTimer* FFlashTimer;
    QTimer* FHintTimer;
    QTimer* FHintDisablingTimer;
    QPoint FHintPosition;
    std::optional<std::pair<std::size_t, int>> FHintCell;
    QString FShownHint;

    // The cell the menu was opened on.
    const TRawFieldSpec* FMenuField = nullptr;
    int FMenuLineNo = 0;
    std::string FMenuValue;

    void ListRecordTypes();
    void ShowRecordType(const QString& Name);
    void BindDataset(TRawDataset* Dataset);
    void UpdateQuickFilters();
    void QuickFilterClicked();
    void UpdateNavigator();
    void FlashTick();
    void ShowHint();
    void HideHint();
    std::int32_t RowLineNo(std::size_t SourceRow) const;
    TMarks LineMarks(std::int32_t LineNo) const;
    std::optional<std::pair<std::size_t, int>> FindMark(bool Forward, std::size_t StartLeaf,
                                                        int StartPosition);
    std::vector<std::pair<QString, std::string>> ColumnFilterValues(int Column);
};
