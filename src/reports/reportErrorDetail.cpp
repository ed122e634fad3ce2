/*
 * Builds the error detail report: for every row of the error summary, the first 50 findings with
 * that record type, field and error code, in summary order, plus a note for each row that has
 * more. A first pass over the findings collects row numbers for each key. A second pass over the
 * summary joins those row lists in summary order and gathers the notes. CopyRows then copies just
 * the selected rows into a table that the grouped section reads.
 */
#include "reports/reportErrorDetail.h"

#include "foundation/unitPerformanceOptions.h"
#include "reportlayer/unitRowSource.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitResultsSummaries.h"

#include <map>
#include <stdexcept>
#include <tuple>

namespace {

using TKey = std::tuple<int, int, int>; // RecordNameIndex, FieldNameIndex, ErrorCodeIndex

// A missing column, or a null or empty value, gives -1, so findings without an index still form a
// key of their own.
int IndexAt(TRowSource& Rows, std::size_t Row, int Column) {
    if (Column < 0)
        return -1;
    const Variant Value = Rows.Value(Row, Column);
    return Value.IsNull() || Value.IsEmpty() ? -1 : static_cast<int>(Value.AsInt64());
}

// The key is record name, field name and error code index, in that order, for both the findings
// and the summary rows.
TKey KeyAt(TRowSource& Rows, std::size_t Row, const int (&Columns)[3]) {
    return {IndexAt(Rows, Row, Columns[0]), IndexAt(Rows, Row, Columns[1]), IndexAt(Rows, Row, Columns[2])};
}

} // namespace

TrptErrorDetail::TrptErrorDetail(TValidatedDataFile& File)
    : TrptBase(TReportKind::ErrorDetail, QStringLiteral("Error Detail Report"), QString(), &File) {}

// Returns "" when all of the code's findings are printed. Any 'W' or 'w' in the code makes it a
// warning, otherwise it is an error: a count of 73 for "W12" gives "There are 73 lines with
// Warning W12 and only 50 lines are displayed...".
std::string TrptErrorDetail::NoteText(const std::string& Code, std::int64_t Count) {
    if (Count <= cintMAX_LINES_PER_CODE)
        return {};
    bool Warning = false;
    for (char C : Code)
        Warning = Warning || C == 'W' || C == 'w';
    return "There are " + std::to_string(Count) + " lines with " + (Warning ? "Warning " : "Error ") + Code +
           " and only 50 lines are displayed in this report to save pages.";
}

void TrptErrorDetail::PrepareReport() {
    TResultsSummaries& Summaries = TrptBase::Summaries();
    TErrorsDataset& Errors = File().GetErrors();
    PrepareCommon();
    AddDatasetLabels();

    // One pass over the findings in line order: the first 50 of every key.
    TErrorsRowSource Findings(Errors);
    const int FindingKeys[3] = {Findings.FindColumn(TErrorsDataset::cstrRECORDNAMEINDEX),
                                Findings.FindColumn(TErrorsDataset::cstrFIELDNAMEINDEX),
                                Findings.FindColumn(TErrorsDataset::cstrERRORCODEINDEX)};
    std::map<TKey, std::vector<std::size_t>> FirstRows;
    const std::size_t FindingCount = Findings.RowCount();
    // Rows past the 50th of a key are not stored; the note takes its number from the summary's
    // count instead.
    for (std::size_t Row = 0; Row < FindingCount; ++Row) {
        std::vector<std::size_t>& Rows = FirstRows[KeyAt(Findings, Row, FindingKeys)];
        if (Rows.size() < static_cast<std::size_t>(cintMAX_LINES_PER_CODE))
            Rows.push_back(Row);
    }

    // The rows in the summary's order, and a note for every summary row with more findings.
    TMemTableRowSource Summary(Summaries.GetErrorSummary().Table());
    const int SummaryKeys[3] = {Summary.FindColumn(TErrorsDataset::cstrRECORDNAMEINDEX),
                                Summary.FindColumn(TErrorsDataset::cstrFIELDNAMEINDEX),
                                Summary.FindColumn(TErrorsDataset::cstrERRORCODEINDEX)};
    const int CountColumn = Summary.FindColumn(TSummarisedErrorDataset::cstrERRORCOUNT);
    std::vector<std::size_t> Selected;
    std::string Notes;
    // Selected ends up grouped by key in the summary's row order and, within each key, in line
    // order; findings whose key has no summary row are never printed.
    for (std::size_t Row = 0; Row < Summary.RowCount(); ++Row) {
        const TKey Key = KeyAt(Summary, Row, SummaryKeys);
        if (auto Found = FirstRows.find(Key); Found != FirstRows.end())
            Selected.insert(Selected.end(), Found->second.begin(), Found->second.end());
        const Variant Count = Summary.Value(Row, CountColumn);
        // The code index may be -1 or unknown to the list, and a null result gives an empty code
        // in the note.
        const TErrorCodeInfo* Code = Errors.ErrorCodeList().Item(std::get<2>(Key));
        const std::string Note =
            NoteText(Code ? Code->Code : std::string(), Count.IsNull() ? 0 : Count.AsInt64());
        if (!Note.empty())
            Notes += (Notes.empty() ? "" : "\n\n") + Note;
    }
    TMemTable& Copy = CopyRows(Findings, PerformanceOptions().GetReportErrorDetailSupportTableOnDisk(), {},
                               &Selected, false);

    TReportSection& Section = FModel.AddSection();
    Section.Rows = &Keep(std::make_unique<TMemTableRowSource>(Copy));
    TReportGroup Group;
    Group.Column = "RecordName";
    Group.Header.Add(TReportElement::Field(0, 6, 300, "RecordName", ReportStyle::Group));
    AddTableColumns(Group.Header, 22, Section.Detail,
                    {{"Line No.", "LineNo", 40, TReportAlign::Right},
                     {"Action", "Action", 90},
                     {"Code", "ErrorCode", 45},
                     {"Description", "Description", 0},
                     {"Field", "FieldName", 100},
                     {"Data Value", "DataValue", 80}});
    Section.Groups.push_back(std::move(Group));

    // The notes, separated by blank lines, go into one final section only when some summary row
    // exceeded the limit.
    if (!Notes.empty()) {
        TReportSection& NoteSection = FModel.AddSection();
        NoteSection.Title.Add(TReportElement::Label(0, 10, FModel.BodyWidth(), ReportFormats::FromData(Notes),
                                                    ReportStyle::Body));
    }
}
