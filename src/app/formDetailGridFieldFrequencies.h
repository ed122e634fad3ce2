// The field frequencies window: for one record type, its fields and the frequency of each value of the field
// chosen, as a table and as a chart, beside the earlier period's counts where the collection ships them.
#pragma once

#include "app/formDetailGrid.h"

#include <QStringList>

#include <map>
#include <memory>

class QAction;
class QChart;
class QChartView;
class QComboBox;
class QScrollBar;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class TFieldStatisticsCollection;
class TMemTable;
class TPreviousFrequencyDataset;
class TValidatedDataFile;

//! The field frequencies window (view kind 6).
class TfrmDetailGridFieldFrequencies : public TfrmDetailGrid {
    Q_OBJECT
public:
    //! At most this many chart categories show at a time; a scroll bar moves over the rest.
    static constexpr int cintCHART_CATEGORIES = 30;

    //! The window over File (not owned); selects the record type with the most records.
    explicit TfrmDetailGridFieldFrequencies(TValidatedDataFile& File, QWidget* Parent = nullptr);
    ~TfrmDetailGridFieldFrequencies() override;

    bool BuildCancelled() const override { return FCancelled; }
    //! The base binding, then every column fitted to its widest text.
    void SetDataSet(std::unique_ptr<TRowSource> Source) override;

    //! In Graph View the chart on one page below the page header; in Table View the table.
    std::unique_ptr<TGridPrinter> MakePrinter() override;

    //! Selects the record type Name: the title, the print title and the field list follow.
    void SelectRecordType(const QString& Name);
    //! The record type selected.
    const QString& RecordType() const noexcept { return FRecordType; }
    //! Shows the frequencies of the field Name of the list; nothing when the list lacks it.
    void SelectField(const QString& Name);
    //! The field shown; empty for none.
    const QString& FieldName() const noexcept { return FFieldName; }
    //! The fields listed, in list order.
    QStringList ListedFields() const;
    //! True when the record type has comparative counts.
    bool HasComparativeCounts() const noexcept { return FPrevious != nullptr; }

    //! Shows the table ("Table View").
    void ShowTableView();
    //! Shows the chart ("Graph View").
    void ShowGraphView();
    //! True while the chart is shown.
    bool GraphView() const;
    //! The chart (its series "Previous" with comparative counts, then "Current").
    QChart& Chart() const noexcept { return *FChart; }
    //! The chart's categories, in order.
    QStringList ChartCategories() const;
    //! The chart's scroll bar over its categories.
    QScrollBar& ChartScrollBar() const noexcept { return *FChartScroll; }
    //! The record type combo and its bar.
    QComboBox& RecordTypeCombo() const noexcept { return *FRecordTypeCombo; }
    QToolBar& RecordTypeBar() const noexcept { return *FRecordTypeBar; }
    //! The field list ("Fields").
    QTreeWidget& FieldList() const noexcept { return *FFields; }
    //! The action named Name (actSwitchToTableView, actSwitchToGraphView, actSelectRecordType), or null.
    QAction* Action(const QString& Name) const;

signals:
    //! Building was cancelled after construction: the main window closes the window.
    void CancelledLater();

private:
    void LoadFields();
    void BuildData();
    void RebuildChart();
    void ScrollChart(int First);
    void ClearData();

    TValidatedDataFile& FFile;
    QString FRecordType;
    QString FFieldName;
    TFieldStatisticsCollection* FStatistics = nullptr; // borrowed from the summaries
    std::unique_ptr<TPreviousFrequencyDataset> FPrevious;
    std::unique_ptr<TMemTable> FTableData;
    std::unique_ptr<TMemTable> FChartData;
    bool FCancelled = false;
    bool FConstructing = true;

    QToolBar* FViewModeBar;
    QToolBar* FRecordTypeBar;
    QComboBox* FRecordTypeCombo;
    QTreeWidget* FFields;
    QStackedWidget* FStack;
    QChartView* FChartView;
    QChart* FChart;
    QScrollBar* FChartScroll;
    QStringList FCategories;
    std::map<QString, QAction*> FActions;
};
