/*
 * Builds the error detail report whose first column is a customised field named in the
 * collection's options: LinkID or EpisodeID in any case, or FSpecialField's initial value when the
 * option is blank. PrepareReport checks the option before any layout is done. It then copies the
 * findings in line order, up to the performance limit, into a table grouped by record name.
 */
#include "reports/reportErrorDetailMondrel.h"

#include "common/Exceptions.h"
#include "common/unitTextUtils.h"
#include "foundation/unitPerformanceOptions.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "reportlayer/unitRowSource.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitValidatedDataFile.h"

#include <numeric>

TrptErrorDetailMondrel::TrptErrorDetailMondrel(TValidatedDataFile& File)
    : TrptBase(TReportKind::ErrorDetailMondrel, QStringLiteral("Error Detail Report"), QString(), &File) {}

void TrptErrorDetailMondrel::PrepareReport() {
    const std::string Option =
        std::string(TrimWhiteSpaceView(File().DataCollection().ReadOption("CustomisedErrorDetailField", "")));
    // The option is compared in upper case but stored as written, so the column name keeps the
    // option's own casing.
    if (!Option.empty()) {
        std::string Upper = Option;
        for (char& C : Upper)
            if (C >= 'a' && C <= 'z')
                C = static_cast<char>(C - 'a' + 'A');
        // Any other name ends the report with an exception before PrepareCommon runs.
        if (Upper != "LINKID" && Upper != "EPISODEID")
            throw Exception("Invalid Field Name in Options.xml. Should be \"LinkID\" for Brelm, otherwise "
                            "\"EpisodeID\"");
        FSpecialField = Option;
    }
    PrepareCommon();
    AddDatasetLabels();

    // The findings in line order, up to the limit of the performance options (none when 0 or less).
    TErrorsRowSource Findings(File().GetErrors());
    const std::size_t Count = Findings.RowCount();
    const int Limit = PerformanceOptions().GetErrorDetailReportMaxRecords();
    std::size_t Copied = Count;
    // With a limit of 1000 and 2500 findings, rows 0 to 999 are copied and a notice says so; a
    // limit of 0 or less copies every row.
    if (Limit > 0 && Count > static_cast<std::size_t>(Limit)) {
        Copied = static_cast<std::size_t>(Limit);
        AddNotice("The error detail report has been limited to the first " + std::to_string(Limit) +
                  " exceptions");
    }
    // Fills Rows with the numbers 0 to Copied - 1 in order, so the copy keeps the first findings
    // in line order.
    std::vector<std::size_t> Rows(Copied);
    std::iota(Rows.begin(), Rows.end(), std::size_t{0});
    TMemTable& Copy =
        CopyRows(Findings, PerformanceOptions().GetReportErrorDetailSupportTableOnDisk(), {}, &Rows, false);

    TReportSection& Section = FModel.AddSection();
    Section.Rows = &Keep(std::make_unique<TMemTableRowSource>(Copy));
    TReportGroup Group;
    Group.Column = "RecordName";
    Group.Header.Add(TReportElement::Field(0, 6, 300, "RecordName", ReportStyle::Group));
    AddTableColumns(Group.Header, 22, Section.Detail,
                    {{"Episode Id", FSpecialField, 95},
                     {"Action", "Action", 90},
                     {"Description", "Description", 0},
                     {"Field", "FieldName", 100},
                     {"Data Value", "DataValue", 80}});
    Section.Groups.push_back(std::move(Group));
}
