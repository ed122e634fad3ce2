/*
 * Shows how often each value of one field of one record type occurs, either as a grid table or as
 * a scrolling bar chart. The constructor builds the view-mode and record-type toolbars, the field
 * list and the chart page. It moves the base grid into a stack beside the chart and then selects a
 * record type. SelectRecordType finds that type's statistics, loads the earlier period's counts
 * when they exist, builds the frequencies and lists the fields. SelectField calls BuildData to
 * fill two memory tables, one for the grid and one for the chart. It then installs the first and
 * calls RebuildChart for the second. ClearData detaches the grid and the chart before the tables
 * are freed, which is why the destructor calls it.
 */
#include "app/formDetailGridFieldFrequencies.h"

#include "foundation/unitMemTable.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTextCodec.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDataset.h"
#include "reportlayer/unitRowSource.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitGridPrinter.h"
#include "ui/unitGridView.h"
#include "ui/unitGuarded.h"
#include "validation/unitFieldFrequencies.h"
#include "validation/unitLookupTables.h"
#include "validation/unitPreviousFrequencyDataset.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitValidatedDataFile.h"

#include <QAction>
#include <QActionGroup>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// Strips spaces only, from both ends; an empty or all-space value gives an empty string. For
// example, "  A1 " has First 2 and last 3, giving "A1".
std::string Trimmed(const std::string& Value) {
    const std::size_t First = Value.find_first_not_of(' ');
    if (First == std::string::npos)
        return {};
    return Value.substr(First, Value.find_last_not_of(' ') - First + 1);
}

//! A new open memory table with the fields Defs (name, type, size).
std::unique_ptr<TMemTable> NewTable(const std::vector<std::tuple<std::string, TFieldType, int>>& Defs) {
    // The table is created and opened only after all fields are defined.
    std::unique_ptr<TMemTable> Table = DatasetUtils::CreateMemoryTable();
    for (const auto& [Name, Type, Size] : Defs)
        Table->FieldDefs().Add(Name, Type, Size);
    DatasetUtils::CreateTable(Table.get());
    Table->Open();
    return Table;
}

// Caption and field name of the column that compares the two periods.
const char* const cstrDIFFERENCE = "Difference (%)";

} // namespace

TfrmDetailGridFieldFrequencies::TfrmDetailGridFieldFrequencies(TValidatedDataFile& File, QWidget* Parent)
    : TfrmDetailGrid(Parent), FFile(File) {
    setObjectName(QStringLiteral("frmDetailGridFieldFrequencies"));

    FViewModeBar = new QToolBar(Client());
    FViewModeBar->setObjectName(QStringLiteral("ViewMode"));
    FViewModeBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* Modes = new QActionGroup(this);
    Modes->setExclusive(true);
    // Each action is registered in FActions under its object name; Action, ShowTableView and
    // ShowGraphView look actions up there.
    auto MakeAction = [this](const char* Name, const char* Caption, const char* Hint) {
        auto* Action = new QAction(QString::fromLatin1(Caption), this);
        Action->setObjectName(QString::fromLatin1(Name));
        Action->setToolTip(QString::fromLatin1(Hint));
        Action->setStatusTip(QString::fromLatin1(Hint));
        FActions[Action->objectName()] = Action;
        return Action;
    };
    QAction* Table = MakeAction("actSwitchToTableView", "Table View", "Show Table View");
    QAction* Graph = MakeAction("actSwitchToGraphView", "Graph View", "Show Graph View");
    // The exclusive group keeps exactly one of the two view modes checked.
    for (QAction* Mode : {Table, Graph}) {
        Mode->setCheckable(true);
        Modes->addAction(Mode);
        FViewModeBar->addAction(Mode);
    }
    connect(Table, &QAction::triggered, this, [this] { ShowTableView(); });
    connect(Graph, &QAction::triggered, this, [this] { ShowGraphView(); });

    FRecordTypeBar = new QToolBar(Client());
    FRecordTypeBar->setObjectName(QStringLiteral("RecordType"));
    QAction* Select = MakeAction("actSelectRecordType", "Record Type", "Select Record Type");
    FRecordTypeBar->addWidget(new QLabel(Select->text() + QLatin1Char(' '), FRecordTypeBar));
    FRecordTypeCombo = new QComboBox(FRecordTypeBar);
    FRecordTypeCombo->setObjectName(QStringLiteral("dxBarComboSelectRecordType"));
    FRecordTypeCombo->setToolTip(Select->toolTip());
    FRecordTypeCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FRecordTypeBar->addWidget(FRecordTypeCombo);
    // The record-type combo triggers this action, so both the combo and the action lead to
    // SelectRecordType with the combo's current text.
    connect(Select, &QAction::triggered, this,
            [this] { Guarded([this] { SelectRecordType(FRecordTypeCombo->currentText()); }); });

    FFields = new QTreeWidget(Client());
    FFields->setObjectName(QStringLiteral("cxListViewFields"));
    FFields->setColumnCount(1);
    FFields->setHeaderLabels({QStringLiteral("Fields")});
    FFields->setRootIsDecorated(false);
    FFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FFields->header()->setSectionsClickable(true);
    connect(FFields->header(), &QHeaderView::sectionClicked, this, [this] {
        // A header click toggles between sorted by text and the collection's order.
        if (FFields->isSortingEnabled()) {
            FFields->setSortingEnabled(false);
            const QString Current = FFieldName;
            LoadFields();
            if (!Current.isEmpty())
                SelectField(Current);
        } else {
            FFields->setSortingEnabled(true);
            FFields->sortItems(0, Qt::AscendingOrder);
        }
    });
    connect(FFields, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Item) {
        // A change to the field already shown is ignored. SelectField sets FFieldName before it
        // moves the current item, so its own change does not start it again.
        if (Item && Item->text(0) != FFieldName)
            Guarded([this, Name = Item->text(0)] { SelectField(Name); });
    });

    FChart = new QChart();
    FChart->setAnimationOptions(QChart::NoAnimation);
    FChart->legend()->setAlignment(Qt::AlignBottom);
    FChartView = new QChartView(FChart);
    FChartView->setObjectName(QStringLiteral("grdDetailDBChartView1"));
    FChartView->setRenderHint(QPainter::Antialiasing);
    FChartScroll = new QScrollBar(Qt::Horizontal);
    FChartScroll->setObjectName(QStringLiteral("ChartScrollBar"));
    // The scroll value is the index of the first category shown.
    connect(FChartScroll, &QScrollBar::valueChanged, this, [this](int First) { ScrollChart(First); });
    auto* ChartPage = new QWidget;
    auto* ChartLayout = new QVBoxLayout(ChartPage);
    ChartLayout->setContentsMargins(0, 0, 0, 0);
    ChartLayout->setSpacing(0);
    ChartLayout->addWidget(FChartView, 1);
    ChartLayout->addWidget(FChartScroll);

    // The grid the base made moves into the stack beside the chart.
    auto* ClientLayout = static_cast<QVBoxLayout*>(Client()->layout());
    // The grid is taken out of the client layout before the stack adopts it.
    ClientLayout->removeWidget(&Grid());
    FStack = new QStackedWidget;
    FStack->addWidget(&Grid());
    FStack->addWidget(ChartPage);
    auto* Splitter = new QSplitter(Qt::Horizontal, Client());
    Splitter->addWidget(FFields);
    Splitter->addWidget(FStack);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({160, 600});
    auto* Bars = new QHBoxLayout;
    Bars->setContentsMargins(0, 0, 0, 0);
    Bars->addWidget(FViewModeBar);
    Bars->addWidget(FRecordTypeBar);
    Bars->addStretch(1);
    ClientLayout->addLayout(Bars);
    ClientLayout->addWidget(Splitter, 1);
    // The window opens in graph view.
    ShowGraphView();

    // The record types: one is selected at once; of several, the one with the most records.
    QStringList Names;
    QString Largest;
    // Starting below zero means the first record type always becomes Largest, even with no
    // records. A tie keeps the earlier type.
    std::int64_t Most = -1;
    if (TResultsSummaries* Summaries = FFile.Summaries()) {
        auto& Frequencies = Summaries->FrequenciesByRecord();
        for (int I = 0; I < Frequencies.GetCount(); ++I) {
            TFieldStatisticsCollection& Item = Frequencies.GetItem(I);
            const QString Name = DataText(Item.RecordName());
            // A record type without a dataset counts as zero records.
            const std::int64_t Records = Item.Dataset() ? Item.Dataset()->RecordCount() : 0;
            Names << Name;
            if (Records > Most) {
                Most = Records;
                Largest = Name;
            }
        }
    }
    // A single type hides the record-type bar and leaves the combo empty, so SelectRecordType
    // makes a title without the type's name. With no types, the other branch selects an empty name
    // and finds nothing.
    if (Names.size() == 1) {
        FRecordTypeBar->hide();
        SelectRecordType(Names.front());
    } else {
        FRecordTypeCombo->addItems(Names);
        // The combo is cleared to no selection before the handler is connected. Setting the
        // largest type afterwards then fires the handler, which clears the data and triggers the
        // select action.
        FRecordTypeCombo->setCurrentIndex(-1);
        connect(FRecordTypeCombo, &QComboBox::currentIndexChanged, this, [this, Select](int Index) {
            if (Index < 0)
                return;
            ClearData();
            Select->trigger();
        });
        if (!Largest.isEmpty())
            FRecordTypeCombo->setCurrentText(Largest);
        else
            SelectRecordType(QString());
    }
    // From here on, a cancelled build emits CancelledLater; during construction it only sets
    // FCancelled.
    FConstructing = false;
}

TfrmDetailGridFieldFrequencies::~TfrmDetailGridFieldFrequencies() {
    // The grid and the chart let go of the tables before the tables go.
    ClearData();
}

QAction* TfrmDetailGridFieldFrequencies::Action(const QString& Name) const {
    const auto Found = FActions.find(Name);
    // An unknown name gives null.
    return Found == FActions.end() ? nullptr : Found->second;
}

void TfrmDetailGridFieldFrequencies::ClearData() {
    // The grid lets go of the table first. Axes removed from the chart are deleted here because
    // the chart hands their ownership back. Only then are the two tables freed.
    SetDataSet(nullptr);
    FChart->removeAllSeries();
    for (QAbstractAxis* Axis : FChart->axes())
        FChart->removeAxis(Axis), delete Axis;
    FCategories.clear();
    FChartScroll->setRange(0, 0);
    FTableData.reset();
    FChartData.reset();
    FFieldName.clear();
}

// After the base installs the source, each visible column is sized to its widest text, with every
// row measured.
void TfrmDetailGridFieldFrequencies::SetDataSet(std::unique_ptr<TRowSource> Source) {
    TfrmDetailGrid::SetDataSet(std::move(Source));
    TRowSource* Rows = GetDataSet();
    if (!Rows)
        return;
    // Best fit: each column as wide as its widest text, every row measured (the tables are small).
    TBusyCursor Busy;
    const QFontMetrics Metrics(Grid().TableView()->font());
    const QFontMetrics Header(Grid().TableView()->horizontalHeader()->font());
    for (const int Column : Grid().VisibleColumns()) {
        // For example, a caption 40 pixels wide gives 56 after the header margin; a widest value
        // of 70 pixels then raises it to 82.
        int Width = Header.horizontalAdvance(Grid().Model().Caption(Column)) + 16;
        if (Grid().FilteringEnabled())
            Width += TGridHeader::FilterButtonWidth;
        // ColumnMap turns a visible column into the source column whose text is measured.
        const int SourceColumn = Grid().Model().ColumnMap()[static_cast<std::size_t>(Column)];
        for (std::size_t Row = 0; Row < Rows->RowCount(); ++Row)
            Width = std::max(Width, Metrics.horizontalAdvance(DataText(Rows->Text(Row, SourceColumn))) + 12);
        Grid().SetColumnWidth(Column, Width);
    }
}

std::unique_ptr<TGridPrinter> TfrmDetailGridFieldFrequencies::MakePrinter() {
    if (GraphView()) {
        // The chart lays itself out through posted events; it is printed as it will be shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return TGridPrinter::ForChart(*FChart, PrintTitle());
    }
    return TfrmDetailGrid::MakePrinter();
}

void TfrmDetailGridFieldFrequencies::SelectRecordType(const QString& Name) {
    ClearData();
    FRecordType = Name;
    // The combo holds entries only when there are several types, so this decides whether the title
    // names the type.
    const bool Several = FRecordTypeCombo->count() >= 2;
    SetTitle(Several ? QStringLiteral("Field Frequencies - %1").arg(Name)
                     : QStringLiteral("Field Frequencies"));
    SetPrintTitle(Title());
    FStatistics = nullptr;
    FPrevious.reset();
    FFields->clear();
    TResultsSummaries* Summaries = FFile.Summaries();
    if (!Summaries)
        return;
    auto& Frequencies = Summaries->FrequenciesByRecord();
    // The first summary whose record name matches is used.
    for (int I = 0; I < Frequencies.GetCount() && !FStatistics; ++I)
        if (DataText(Frequencies.GetItem(I).RecordName()) == Name)
            FStatistics = &Frequencies.GetItem(I);
    if (!FStatistics)
        return;
    const std::string RecordName = FStatistics->RecordName();
    // The earlier period's counts come from the collection's folder and are kept only when they
    // loaded.
    auto Previous = std::make_unique<TPreviousFrequencyDataset>(FFile.DataCollection().Folder, RecordName);
    if (Previous->Loaded())
        FPrevious = std::move(Previous);
    // The earlier period's field names, joined with semicolons, for example "A;B;C"; the string is
    // empty when there is no earlier period.
    std::string Names;
    if (FPrevious)
        for (const std::string& Field : FPrevious->FieldNames())
            Names += (Names.empty() ? "" : ";") + Field;
    FStatistics->BuildFrequencies(Names);
    // After a cancel, the field list stays empty and no statistics are shown. The signal is held
    // back while the constructor is running.
    if (ProgressStatus.Cancelled) {
        FCancelled = true;
        FFields->clear();
        if (!FConstructing)
            emit CancelledLater();
        return;
    }
    LoadFields();
}

void TfrmDetailGridFieldFrequencies::LoadFields() {
    FFields->clear();
    if (!FStatistics)
        return;
    for (int I = 0; I < FStatistics->GetCount(); ++I) {
        const std::string& Name = FStatistics->GetItem(I).FieldName();
        // When there is an earlier period, only the fields it also has are listed.
        if (FPrevious && !FPrevious->HasField(Name))
            continue;
        auto* Item = new QTreeWidgetItem(FFields, {DataText(Name)});
        Item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    // This keeps the list sorted by text when the header toggle has sorting on.
    if (FFields->isSortingEnabled())
        FFields->sortItems(0, Qt::AscendingOrder);
}

// The names are in the list's current order, sorted or not.
QStringList TfrmDetailGridFieldFrequencies::ListedFields() const {
    QStringList Names;
    for (int I = 0; I < FFields->topLevelItemCount(); ++I)
        Names << FFields->topLevelItem(I)->text(0);
    return Names;
}

void TfrmDetailGridFieldFrequencies::SelectField(const QString& Name) {
    const QList<QTreeWidgetItem*> Items = FFields->findItems(Name, Qt::MatchExactly);
    // An unknown name leaves the current data untouched.
    if (Items.isEmpty() || !FStatistics)
        return;
    ClearData();
    // This is set after ClearData, which empties it, and before the current item moves; see the
    // currentItemChanged handler.
    FFieldName = Name;
    if (FFields->currentItem() != Items.front())
        FFields->setCurrentItem(Items.front());
    BuildData();
    SetDataSet(std::make_unique<TMemTableRowSource>(*FTableData));
    RebuildChart();
}

void TfrmDetailGridFieldFrequencies::BuildData() {
    TFieldStatisticsDataset* Statistics =
        FStatistics->FindFieldStatistics(Utf8ToWin1252(FFieldName.toStdString()));
    if (!Statistics)
        return;
    const std::string Field = Statistics->FieldName();
    const TRawFieldSpec* Spec = Statistics->FieldSpec();
    TMemTableRowSource Counts(Statistics->Table());
    const int ValueColumn = Counts.FindColumn("Value");
    const int FrequencyColumn = Counts.FindColumn("Frequency");
    // The width is at least 1, and 1 when the statistics table has no Value column.
    const int ValueWidth = std::max(1, ValueColumn >= 0 ? Counts.Column(ValueColumn).Size : 1);

    TBusyCursor Busy;
    ProgressStatus.StartProgress("Building View", true);
    TProgressEnd End;

    // 1. The field's lookup table, when its file exists and it has a Description column.
    std::unique_ptr<TLookupTable> Lookup;
    int DescriptionWidth = 0;
    // A lookup is used only when the spec names both a table and a field, the file exists and it
    // has a Description column. Any exception while opening it means no lookup.
    if (Spec && !Spec->LookupTable.empty() && !Spec->LookupField.empty()) {
        try {
            const std::filesystem::path FileName =
                FFile.DataCollection().GetLookupFileName(Spec->LookupTable);
            std::error_code Error;
            if (!FileName.empty() && std::filesystem::exists(FileName, Error)) {
                Lookup = std::make_unique<TLookupTable>(FileName);
                if (const TField* Description = Lookup->Dataset().FindField("Description"))
                    DescriptionWidth = std::max(1, Description->Size());
                else
                    Lookup.reset();
            }
        } catch (const std::exception&) {
            Lookup.reset();
        }
    }
    const bool Described = Lookup != nullptr;
    const bool Compared = FPrevious != nullptr;

    // 2. The table data and the chart data.
    std::vector<std::tuple<std::string, TFieldType, int>> TableDefs{{"Value", ftString, ValueWidth}};
    std::vector<std::tuple<std::string, TFieldType, int>> ChartDefs{
        {"Value", ftString, Described ? ValueWidth + DescriptionWidth + 3 : ValueWidth}};
    if (Described)
        TableDefs.emplace_back("Description", ftString, DescriptionWidth);
    if (Compared) {
        TableDefs.emplace_back("Previous", ftInteger, 0);
        ChartDefs.emplace_back("Previous", ftInteger, 0);
    }
    TableDefs.emplace_back("Current", ftInteger, 0);
    ChartDefs.emplace_back("Current", ftInteger, 0);
    if (Compared)
        // The whole difference text: "19900 %" does not fit six characters.
        TableDefs.emplace_back(cstrDIFFERENCE, ftString, 12);
    FTableData = NewTable(TableDefs);
    FChartData = NewTable(ChartDefs);

    // 3, 4. One row per value, then the earlier period's values the file no longer has.
    std::set<std::string> Values;
    std::vector<std::pair<std::string, std::int64_t>> Rows; // value, current (-1: earlier only)
    for (std::size_t Row = 0; Row < Counts.RowCount(); ++Row) {
        const std::string Value = Trimmed(Counts.Text(Row, ValueColumn));
        const Variant Count = Counts.Value(Row, FrequencyColumn);
        // A null frequency counts as zero.
        Rows.emplace_back(Value, Count.IsNull() ? 0 : Count.AsInt64());
        Values.insert(Value);
        // Progress is reported every 1000 rows and covers the first half. For example, row 3000 of
        // 6000 reports 25.
        if (Row % 1000 == 0)
            ProgressStatus.UpdateProgress("Building View", 50.0F * static_cast<float>(Row) /
                                                               static_cast<float>(Counts.RowCount()));
    }
    std::vector<std::pair<std::string, std::int64_t>> Earlier; // value, previous
    if (Compared)
        for (const TPreviousFrequencyDataset::TCount& Count : FPrevious->FieldCounts(Field)) {
            const std::string Value = Trimmed(Count.Value);
            // The insert succeeds only for values the current data lacks that have not been added
            // already, so each value that exists only earlier is added once.
            if (Values.insert(Value).second)
                Earlier.emplace_back(Value, Count.Frequency);
        }
    auto Append = [&](const std::string& Value, std::int64_t Current, std::int64_t Previous,
                      const std::string& Difference) {
        std::string Description;
        if (Described) {
            // 5. Errors while looking up are ignored.
            try {
                const Variant Found = Lookup->GetValue(Spec->LookupField, Value, "Description");
                if (!Found.IsNull() && !Found.IsEmpty())
                    Description = Found.AsString();
            } catch (const std::exception&) {
                Description.clear();
            }
        }
        std::vector<Variant> TableRow{Variant(Value)};
        // The chart label joins value and description when there is a description; otherwise it is
        // the value alone.
        std::vector<Variant> ChartRow{Variant(Description.empty() ? Value : Value + " = " + Description)};
        if (Described)
            TableRow.emplace_back(Description);
        if (Compared) {
            // Counts are narrowed to 32 bits for the ftInteger columns.
            TableRow.emplace_back(static_cast<std::int32_t>(Previous));
            ChartRow.emplace_back(static_cast<std::int32_t>(Previous));
        }
        TableRow.emplace_back(static_cast<std::int32_t>(Current));
        ChartRow.emplace_back(static_cast<std::int32_t>(Current));
        if (Compared)
            TableRow.emplace_back(Difference);
        FTableData->AppendRowValues(TableRow);
        FChartData->AppendRowValues(ChartRow);
    };
    for (const auto& [Value, Current] : Rows) {
        // A value missing from the earlier period counts 0 there.
        const std::int64_t Previous = Compared ? FPrevious->Frequency(Field, Value).value_or(0) : 0;
        Append(Value, Current, Previous,
               Compared ? FrequencyDifferenceText(Current, Previous) : std::string());
    }
    for (const auto& [Value, Previous] : Earlier)
        Append(Value, 0, Previous, "*NEW*");
    // Both tables are ordered by Value, so the grid rows and the chart bars come in the same
    // order.
    for (TMemTable* Table : {FTableData.get(), FChartData.get()}) {
        Table->AddIndex("SortIndex", "Value");
        Table->SetIndexName("SortIndex");
        Table->First();
    }
}

void TfrmDetailGridFieldFrequencies::RebuildChart() {
    // The old series and axes are dropped even when there is no new data, so a cleared chart stays
    // empty.
    FChart->removeAllSeries();
    for (QAbstractAxis* Axis : FChart->axes())
        FChart->removeAxis(Axis), delete Axis;
    FCategories.clear();
    if (!FChartData)
        return;
    TMemTableRowSource Rows(*FChartData);
    const int Value = Rows.FindColumn("Value");
    const int Previous = Rows.FindColumn("Previous");
    const int Current = Rows.FindColumn("Current");
    auto* Series = new QBarSeries;
    QBarSet* PreviousSet = Previous >= 0 ? new QBarSet(QStringLiteral("Previous")) : nullptr;
    auto* CurrentSet = new QBarSet(QStringLiteral("Current"));
    std::int64_t Largest = 0;
    for (std::size_t Row = 0; Row < Rows.RowCount(); ++Row) {
        // The axis takes each category once and passes over a null one: a blank value is an empty text, and
        // values that read alike (" 1" and "1 " both trimmed to "1") are told apart by invisible marks.
        QString Category = DataText(Rows.Text(Row, Value));
        // A null text becomes an empty one, and a repeated label gets one more zero-width space
        // each time. For example, two labels "1" become "1" and "1" followed by one zero-width
        // space.
        if (Category.isNull())
            Category = QLatin1String("");
        while (FCategories.contains(Category))
            Category += QChar(0x200B);
        FCategories << Category;
        // Missing counts are drawn as zero.
        const std::int64_t Now = Rows.Value(Row, Current).IsNull() ? 0 : Rows.Value(Row, Current).AsInt64();
        *CurrentSet << static_cast<qreal>(Now);
        Largest = std::max(Largest, Now);
        if (PreviousSet) {
            const Variant Then = Rows.Value(Row, Previous);
            *PreviousSet << static_cast<qreal>(Then.IsNull() ? 0 : Then.AsInt64());
            Largest = std::max(Largest, Then.IsNull() ? std::int64_t{0} : Then.AsInt64());
        }
    }
    if (PreviousSet)
        Series->append(PreviousSet);
    Series->append(CurrentSet);
    FChart->addSeries(Series);
    auto* Categories = new QBarCategoryAxis;
    Categories->append(FCategories);
    FChart->addAxis(Categories, Qt::AlignBottom);
    Series->attachAxis(Categories);
    auto* Counts = new QValueAxis;
    Counts->setLabelFormat(QStringLiteral("%d"));
    // The upper bound is at least 1, so all-zero data still gets a usable axis, which is then
    // rounded to nice numbers.
    Counts->setRange(0, static_cast<qreal>(std::max<std::int64_t>(1, Largest)));
    Counts->applyNiceNumbers();
    FChart->addAxis(Counts, Qt::AlignLeft);
    Series->attachAxis(Counts);
    FChart->setTitle(FFieldName);
    // For example, 25 categories with a window of 10 leave 15 hidden, so the bar scrolls from 0 to
    // 15 and is shown.
    const int Hidden = std::max(0, static_cast<int>(FCategories.size()) - cintCHART_CATEGORIES);
    FChartScroll->setRange(0, Hidden);
    FChartScroll->setPageStep(cintCHART_CATEGORIES);
    FChartScroll->setVisible(Hidden > 0);
    FChartScroll->setValue(0);
    // This is called directly because setValue(0) emits nothing when the bar is already at 0.
    ScrollChart(0);
}

void TfrmDetailGridFieldFrequencies::ScrollChart(int First) {
    if (FCategories.isEmpty())
        return;
    const QList<QAbstractAxis*> Axes = FChart->axes(Qt::Horizontal);
    if (Axes.isEmpty())
        return;
    // The horizontal axis is the category axis that RebuildChart attached.
    auto* Categories = static_cast<QBarCategoryAxis*>(Axes.front());
    // First is clamped to the last full window. For example, with 25 categories and a window of
    // 10, First 15 gives Last 24. With fewer categories than the window, First is 0 and Last is
    // the final category.
    First = std::clamp(First, 0, std::max(0, static_cast<int>(FCategories.size()) - cintCHART_CATEGORIES));
    const int Last = std::min(static_cast<int>(FCategories.size()), First + cintCHART_CATEGORIES) - 1;
    Categories->setRange(FCategories[First], FCategories[Last]);
}

// The labels as the axis holds them, including any zero-width spaces.
QStringList TfrmDetailGridFieldFrequencies::ChartCategories() const {
    return FCategories;
}

void TfrmDetailGridFieldFrequencies::ShowTableView() {
    // Page 0 of the stack is the grid and page 1 is the chart. Checking the action keeps the
    // toolbar in step when this is called from code.
    FStack->setCurrentIndex(0);
    FActions.at(QStringLiteral("actSwitchToTableView"))->setChecked(true);
}

void TfrmDetailGridFieldFrequencies::ShowGraphView() {
    FStack->setCurrentIndex(1);
    FActions.at(QStringLiteral("actSwitchToGraphView"))->setChecked(true);
}

bool TfrmDetailGridFieldFrequencies::GraphView() const {
    // Page 1 of the stack is the chart page.
    return FStack->currentIndex() == 1;
}
