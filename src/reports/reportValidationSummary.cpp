/*
 * Builds the validation summary report's model: PrepareReport adds, in order, a verdict section, a
 * counts section, a messages memo when the run left any messages, and a list of error codes
 * grouped by action. The counts come either from BuildCountsTable, which fills a work table with
 * one value column per entry of the collection option "ValidationReportAggRecords", or straight
 * from the aggregated summary's own table. Tables and row sources made along the way are handed to
 * Keep, and the sections point at the objects Keep returns. PrepareReport raises when the file has
 * no summaries.
 */
#include "reports/reportValidationSummary.h"

#include "common/unitStringList.h"
#include "common/unitTextUtils.h"
#include "common/unitUtilityValdrix.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"
#include "reportlayer/unitRowSource.h"
#include "validation/unitResultsSummaries.h"

#include <algorithm>
#include <stdexcept>

namespace {

//! The place of Action in the reporting order.
int ReportingPlace(int Action) {
    // A linear search of the reporting order. An action missing from it gets the order's size, so
    // it sorts after every listed action; for example, the third listed action gives 2.
    for (std::size_t Place = 0; Place < cintACTIONS_IN_REPORTING_ORDER.size(); ++Place)
        if (cintACTIONS_IN_REPORTING_ORDER[Place] == Action)
            return static_cast<int>(Place);
    return static_cast<int>(cintACTIONS_IN_REPORTING_ORDER.size());
}

// Upper-cases ASCII letters only and leaves every other byte as it is, so record names match
// without regard to case only in their ASCII letters.
std::string Upper(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

// Always returns at least one item, and empty pieces are kept: "" gives one empty item, and "A,,B"
// gives "A", "" and "B".
std::vector<std::string> SplitAtCommas(const std::string& Text) {
    std::vector<std::string> Items;
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Comma = Text.find(',', Start);
        // With no comma left, the substring runs to the end of the text.
        Items.push_back(Text.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start));
        if (Comma == std::string::npos)
            return Items;
        Start = Comma + 1;
    }
}

std::string Thousands(std::int64_t Value) {
    return ReportFormats::Thousands(Value).toStdString();
}

} // namespace

TrptValidationSummary::TrptValidationSummary(TValidatedDataFile& File)
    : TrptBase(TReportKind::ValidationSummary, QStringLiteral("Validation Summary Report"),
               QStringLiteral("Validation Summary"), &File) {}

// Turns Option into at most cintMAX_VALUE_COLUMNS columns and writes the rows into a six-field
// work table. It then appends a section over that table as the model's last section. It returns
// the column count, but at least 1, so the caller always lays out one value field. For example,
// "All records, Bar" with a record type named Bar gives 2 columns, "Total records" and "Bar".
int TrptValidationSummary::BuildCountsTable(const std::string& Option) {
    TResultsSummaries& Summaries = *File().Summaries();
    TAggregatedSummaryDataset& Whole = Summaries.GetAggregatedSummary();
    // Build runs before any of Whole's counts are read, both in the rows below and through the
    // column callbacks.
    Whole.Build();

    // A column: its name, and its record count and count per action.
    struct TColumn {
        std::string Name;
        // The callbacks hold references to Whole or to one record summary, and they are called
        // only within this method.
        std::function<std::int64_t()> Records;
        std::function<std::int64_t()> Checked;
        std::function<std::int64_t(TValidateAction)> Count;
    };
    std::vector<TColumn> Columns;
    auto& ByRecord = Summaries.SummariesByRecord();
    // Each entry is trimmed and upper-cased. "ALL RECORDS" adds the whole-file column; any other
    // entry adds the first record summary whose upper-cased name equals it. An entry that matches
    // nothing adds no column, and a repeated entry adds the column again.
    for (const std::string& Item : SplitAtCommas(Option)) {
        if (static_cast<int>(Columns.size()) == cintMAX_VALUE_COLUMNS)
            break; // the report has five value columns; further entries are left out
        const std::string Entry = Upper(std::string(TrimWhiteSpaceView(Item)));
        if (Entry == "ALL RECORDS") {
            Columns.push_back({"Total records", [&Whole] { return Whole.Records(); },
                               [&Whole] { return Whole.Checked(); },
                               [&Whole](TValidateAction A) { return Whole.GetActionCount(A); }});
            continue;
        }
        for (int I = 0; I < ByRecord.GetCount(); ++I) {
            TSummaryDataset& Summary = ByRecord.GetItem(I);
            if (Upper(Summary.RecordName()) == Entry) {
                Columns.push_back({Summary.RecordName(), [&Summary] { return Summary.Records(); },
                                   [&Summary] { return Summary.Checked(); },
                                   [&Summary](TValidateAction A) { return Summary.GetActionCount(A); }});
                break;
            }
        }
    }

    // Item plus five 50-character value fields, named as the Detail fields that PrepareReport
    // binds.
    std::vector<TFieldDef> Defs;
    for (const char* Name : {"Item", "Value", "Value2", "Value3", "Value4", "Value5"}) {
        TFieldDef Def;
        Def.Name = Name;
        Def.Size = 50;
        Defs.push_back(Def);
    }
    // The performance option decides whether this work table is on disk.
    std::unique_ptr<TMemTable> Owned =
        DatasetUtils::CreateWorkTable(PerformanceOptions().GetReportValidationSummarySupportTableOnDisk());
    TMemTable& Table = *Owned;
    for (const TFieldDef& Def : Defs)
        Table.FieldDefs().Add(Def);
    DatasetUtils::CreateTable(&Table);
    Table.Open();
    // Moving the unique_ptr into Keep leaves the table where it is, so Table still refers to it.
    Keep(std::move(Owned));
    // Cells past the given values keep default Variants; values beyond the fifth are dropped.
    auto AddRow = [&Table](const std::string& Item, const std::vector<std::string>& Values) {
        std::vector<Variant> Row(6);
        Row[0] = Variant(Item);
        for (std::size_t I = 0; I < Values.size() && I < 5; ++I)
            Row[I + 1] = Variant(Values[I]);
        Table.AppendRowValues(Row);
    };
    // When every record was checked, one combined row replaces the found and checked rows. For
    // example, 1000 records with 1000 checked gives one row, while 900 checked gives two.
    const bool AllChecked = Whole.Checked() == Whole.Records();
    AddRow("Lines Read", {Thousands(Whole.LinesRead())});
    if (AllChecked) {
        AddRow(cstrRECORDS_FOUND_CHECKED, {Thousands(Whole.Records())});
    } else {
        AddRow(cstrRECORDS_FOUND, {Thousands(Whole.Records())});
        AddRow(cstrRECORDS_CHECKED, {Thousands(Whole.Checked())});
    }
    // The unidentified-lines row appears only when there are such lines.
    if (Whole.UnidentifiedLines() > 0)
        AddRow("Unidentified Lines", {Thousands(Whole.UnidentifiedLines())});
    // An empty row that spaces the file totals from the per-column table.
    AddRow("", {});
    std::vector<std::string> Values;
    for (const TColumn& Column : Columns)
        Values.push_back(Column.Name);
    // The header row puts each column's name in its Value field.
    AddRow("Summary by record:", Values);
    // Writes one row holding Of applied to each column, formatted with thousands separators.
    const auto AddCountRow = [&](const char* Item, const std::function<std::int64_t(const TColumn&)>& Of) {
        std::vector<std::string> Counts;
        for (const TColumn& Column : Columns)
            Counts.push_back(Thousands(Of(Column)));
        AddRow(Item, Counts);
    };
    if (AllChecked) {
        AddCountRow(cstrRECORDS_FOUND_CHECKED, [](const TColumn& Column) { return Column.Records(); });
    } else {
        AddCountRow(cstrRECORDS_FOUND, [](const TColumn& Column) { return Column.Records(); });
        AddCountRow(cstrRECORDS_CHECKED, [](const TColumn& Column) { return Column.Checked(); });
    }
    // Action rows follow the reporting order and are skipped for actions that the whole file never
    // took. Each cell gives the column's count for the action beside its percentage of that
    // column's records.
    if (!Columns.empty())
        for (const TValidateAction Action : cintACTIONS_IN_REPORTING_ORDER) {
            if (Whole.GetActionCount(Action) <= 0)
                continue;
            Values.clear();
            for (const TColumn& Column : Columns)
                Values.push_back(
                    UtilityFunctionsValdrix::CountAndPercentText(Column.Count(Action), Column.Records()));
            AddRow(cstrACTIONS_REPORTING_RECORDS_TEXT[Action], Values);
        }
    // This section is appended last, and PrepareReport relies on that when it takes
    // Sections.back().
    TReportSection& Section = FModel.AddSection();
    Section.Rows = &Keep(std::make_unique<TMemTableRowSource>(Table));
    return std::max<int>(static_cast<int>(Columns.size()), 1);
}

// Checks for summaries before anything is prepared. It runs PrepareCommon and AddDatasetLabels
// before the report's own sections, which are then added in their reading order.
void TrptValidationSummary::PrepareReport() {
    TValidatedDataFile& F = File();
    if (!F.Summaries())
        throw std::runtime_error("The validated file has no summaries.");
    PrepareCommon();
    AddDatasetLabels();
    const double W = FModel.BodyWidth();

    // The verdict: the acceptance message and the indicator.
    TReportSection& Verdict = FModel.AddSection();
    // The message leaves the right 40 points of the body free for the 30-wide indicator at W - 30.
    Verdict.Title.Add(TReportElement::Label(0, 6, W - 40, ReportFormats::FromData(F.AcceptanceMessage),
                                            ReportStyle::Group));
    // A check mark when the file was accepted, a cross otherwise, coloured green or red to match.
    TReportElement Indicator =
        TReportElement::Label(W - 30, 0, 30, F.Accepted ? QStringLiteral("\u2714") : QStringLiteral("\u2718"),
                              {TReportFace::Sans, 20}, TReportAlign::Right);
    Indicator.Color = F.Accepted ? QColor(0, 128, 0) : QColor(255, 0, 0);
    Verdict.Title.Add(Indicator);
    Verdict.Title.Height = 30;

    // The counts: the table of the collection option, or the whole-file summary.
    const std::string Option = F.DataCollection().ReadOption("ValidationReportAggRecords", "");
    int ValueColumns = 1;
    TReportSection* Counts = nullptr;
    if (!TrimWhiteSpaceView(Option).empty()) {
        ValueColumns = BuildCountsTable(Option);
        // BuildCountsTable's section is the last one added.
        Counts = &FModel.Sections.back();
    } else {
        // Without the option, the aggregated summary's table is shown as it is, and ValueColumns
        // stays 1, so only Item and Value are placed.
        Counts = &FModel.AddSection();
        Counts->Rows =
            &Keep(std::make_unique<TMemTableRowSource>(F.Summaries()->GetAggregatedSummary().Table()));
    }
    const double ItemWidth = 170;
    // The width is split into five slots whatever the column count, so slots keep one width. For
    // example, W = 520 gives (520 - 170) / 5 = 70.
    const double ValueWidth = (W - ItemWidth) / TrptValidationSummary::cintMAX_VALUE_COLUMNS;
    // Each field is 4 points narrower than its slot, which leaves a gap before the next.
    Counts->Detail.Add(TReportElement::Field(0, 0, ItemWidth - 4, "Item", ReportStyle::Body));
    static const char* const ValueNames[] = {"Value", "Value2", "Value3", "Value4", "Value5"};
    for (int I = 0; I < ValueColumns; ++I)
        Counts->Detail.Add(TReportElement::Field(ItemWidth + I * ValueWidth, 0, ValueWidth - 4, ValueNames[I],
                                                 ReportStyle::Body));
    Counts->Detail.Height = 11;
    Counts->Summary.Add(TReportElement::HRule(0, 4, W, 0.75));
    Counts->Summary.Height = 10;

    // The messages of the run.
    std::string Messages;
    const TStringList& Bank = ProcessingMessageBank.Messages();
    // The bank's lines are joined with newlines; the memo is added only when the result is not
    // empty.
    for (int I = 0; I < Bank.Count(); ++I)
        Messages += (I > 0 ? "\n" : "") + Bank[I];
    if (!Messages.empty()) {
        TReportSection& Memo = FModel.AddSection();
        Memo.Title.Add(TReportElement::Label(0, 2, W, ReportFormats::FromData(Messages), ReportStyle::Body));
        Memo.Title.Height = 16;
    }

    // The error codes grouped by action, most severe first, then by count.
    TMemTableRowSource Summary(F.Summaries()->GetErrorSummary().Table());
    // The error summary is copied into a work table with an extra integer field, ActionOrder. For
    // each row it is set to ReportingPlace of ActionEnum, or of vaNoAction when the field is
    // absent or null.
    TFieldDef Place;
    Place.Name = "ActionOrder";
    Place.DataType = ftInteger;
    TMemTable& Errors = CopyRows(Summary, PerformanceOptions().GetReportValidationSummarySupportTableOnDisk(),
                                 {Place}, nullptr, true, [](TMemTable& Table) {
                                     TField* ActionEnum = Table.FindField("ActionEnum");
                                     Table.FieldByName("ActionOrder")
                                         .SetAsInteger(ReportingPlace(ActionEnum && !ActionEnum->IsNull()
                                                                          ? ActionEnum->AsInteger()
                                                                          : static_cast<int>(vaNoAction)));
                                 });
    TReportSection& List = FModel.AddSection();
    // Rows are sorted by ActionPriority, then by reporting order, then by errorcount descending
    // (":D").
    List.Rows =
        &Keep(std::make_unique<TMemTableRowSource>(Errors, "ActionPriority;ActionOrder;errorcount:D"));
    // With a collection that has at most one record spec, the record type column is dropped and
    // the later columns shift 85 to the left. Field, Code and Description then start at 50, 160
    // and 215 instead of 135, 245 and 300. A collection without record specs keeps the column.
    const bool OneRecordType = F.DataCollection().RecordSpecs &&
                               F.DataCollection().RecordSpecs->GetAllRecordSpecsList().Count() <= 1;
    const double RecordWidth = OneRecordType ? 0 : 85;
    const double XField = 50 + RecordWidth;
    const double XCode = XField + 110;
    const double XDescription = XCode + 55;
    // One group per Action value. Its header shows the action's error text, the captions at height
    // 22 and a rule at 33, with captions aligned to the Detail fields below.
    TReportGroup Group;
    Group.Column = "Action";
    Group.KeepTogether = false;
    Group.Header.Add(TReportElement::Computed(
        0, 6, W,
        [](const TReportContext& C) {
            return QString::fromLatin1(
                cstrACTIONS_REPORTING_ERRORS_TEXT[ConvertActionStr(C.BytesAt(C.Row, "Action"))]);
        },
        ReportStyle::Group));
    Group.Header.Add(
        TReportElement::Label(0, 22, 45, QStringLiteral("Count"), ReportStyle::Caption, TReportAlign::Right));
    if (!OneRecordType)
        Group.Header.Add(TReportElement::Label(50, 22, RecordWidth - 5, QStringLiteral("Record Type"),
                                               ReportStyle::Caption));
    Group.Header.Add(TReportElement::Label(XField, 22, 105, QStringLiteral("Field"), ReportStyle::Caption));
    Group.Header.Add(TReportElement::Label(XCode, 22, 50, QStringLiteral("Code"), ReportStyle::Caption));
    Group.Header.Add(TReportElement::Label(XDescription, 22, W - XDescription, QStringLiteral("Description"),
                                           ReportStyle::Caption));
    Group.Header.Add(TReportElement::HRule(0, 33, W, 0.5));
    Group.Header.Height = 35;
    List.Groups.push_back(std::move(Group));
    List.Detail.Add(TReportElement::Field(0, 1, 45, "errorcount", ReportStyle::Body, TReportAlign::Right));
    if (!OneRecordType)
        List.Detail.Add(TReportElement::Field(50, 1, RecordWidth - 5, "RecordName", ReportStyle::Body));
    List.Detail.Add(TReportElement::Field(XField, 1, 105, "FieldName", ReportStyle::Body));
    List.Detail.Add(TReportElement::Field(XCode, 1, 50, "ErrorCode", ReportStyle::Body));
    List.Detail.Add(
        TReportElement::Field(XDescription, 1, W - XDescription, "Description", ReportStyle::Body));
}
