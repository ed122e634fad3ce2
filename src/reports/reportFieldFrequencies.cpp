/*
 * Builds the field frequencies report. For every record type that has a loaded previous frequency
 * file, it lists the current count of each value of the fields named in that file, beside the
 * previous count, the difference and a description from a lookup file. Frequencies are built on
 * the record type's statistics, and their rows are copied together with the previous counts into
 * one table. Values found only in the previous file are added with a current count of 0. The
 * section sorts this table by record type, field and value, then groups it by record type and by
 * field, with totals for each field.
 */
#include "reports/reportFieldFrequencies.h"

#include "foundation/unitMemTable.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDataset.h"
#include "reportlayer/unitRowSource.h"
#include "validation/unitLookupTables.h"
#include "validation/unitPreviousFrequencyDataset.h"
#include "validation/unitResultsSummaries.h"

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// Strips spaces only, not tabs: "  A1 " gives "A1", and a text of spaces alone gives "".
std::string Trimmed(const std::string& Text) {
    const std::size_t First = Text.find_first_not_of(' ');
    if (First == std::string::npos)
        return {};
    return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

std::unique_ptr<TMemTable> FrequencyTable() {
    std::unique_ptr<TMemTable> Table = DatasetUtils::CreateMemoryTable();
    Table->FieldDefs().Add("RecordType", ftString, 20);
    Table->FieldDefs().Add("FieldName", ftString, 25);
    Table->FieldDefs().Add("Value", ftString, 25);
    Table->FieldDefs().Add("Description", ftString, 50);
    Table->FieldDefs().Add("Frequency", ftInteger);
    Table->FieldDefs().Add("Previous", ftInteger);
    // The whole difference text: "19900 %" does not fit six characters.
    Table->FieldDefs().Add("Difference", ftString, 12);
    DatasetUtils::CreateTable(Table.get());
    Table->Open();
    return Table;
}

//! The description of Value in the lookup file of Spec among Collection's lookup files; "" when there is none
//! or the file cannot be read.
class TDescriptions {
public:
    // Opens each lookup table at most once per report and keeps it in FTables by name.
    explicit TDescriptions(const TRawDataCollectionValdrix& Collection) : FCollection(Collection) {}
    std::string Find(const TRawFieldSpec* Spec, const std::string& Value) {
        // No spec, or a spec without a lookup table or lookup field, gives no description.
        if (!Spec || Spec->LookupTable.empty() || Spec->LookupField.empty())
            return {};
        // Any standard exception while opening or reading gives "", so one unreadable lookup file
        // does not stop the report.
        try {
            TLookupTable* Table = Open(Spec->LookupTable);
            if (!Table)
                return {};
            const Variant Found = Table->GetValue(Spec->LookupField, Value, "Description");
            return Found.IsNull() || Found.IsEmpty() ? std::string() : Found.AsString();
        } catch (const std::exception&) {
            return {};
        }
    }

private:
    // A missing or unnamed file is cached as a null entry too, so the disk is checked for it only
    // once; exists gets an error_code, so it does not throw.
    TLookupTable* Open(const std::string& Name) {
        auto Found = FTables.find(Name);
        if (Found != FTables.end())
            return Found->second.get();
        std::unique_ptr<TLookupTable> Table;
        const std::filesystem::path FileName = FCollection.GetLookupFileName(Name);
        std::error_code Error;
        if (!FileName.empty() && std::filesystem::exists(FileName, Error))
            Table = std::make_unique<TLookupTable>(FileName);
        return (FTables[Name] = std::move(Table)).get();
    }

    const TRawDataCollectionValdrix& FCollection;
    std::map<std::string, std::unique_ptr<TLookupTable>> FTables;
};

} // namespace

TrptFieldFrequencies::TrptFieldFrequencies(TValidatedDataFile& File)
    : TrptBase(TReportKind::FieldFrequencies, QStringLiteral("Field Frequencies Report"),
               QStringLiteral("Field Frequencies"), &File) {}

void TrptFieldFrequencies::PrepareReport() {
    TResultsSummaries& Summaries = TrptBase::Summaries();
    const TRawDataCollectionValdrix& Collection = File().DataCollection();
    PrepareCommon();
    AddDatasetLabels();

    TMemTable& Table = Keep(FrequencyTable());
    TDescriptions Descriptions(Collection);
    auto& Frequencies = Summaries.FrequenciesByRecord();
    for (int I = 0; I < Frequencies.GetCount(); ++I) {
        TFieldStatisticsCollection& Statistics = Frequencies.GetItem(I);
        const std::string RecordType = Statistics.RecordName();
        // The previous counts for this record type are read from the collection's folder; record
        // types without them, or without a dataset, are left out entirely.
        TPreviousFrequencyDataset Previous(Collection.Folder, RecordType);
        if (!Previous.Loaded() || !Statistics.Dataset())
            continue;
        // Field names match exactly: a name in another case than the file format's matches nothing. A name
        // that is no column at all is handed on, so that the build names it in its error.
        std::string Names;
        std::vector<std::string> Built;
        for (const std::string& Name : Previous.FieldNames()) {
            const TField* Field = Statistics.Dataset()->FindField(Name);
            if (Field && Field->FieldName() != Name)
                continue;
            // Names is the ';'-separated list that BuildFrequencies takes, and Built keeps the
            // same names for reading the results.
            Names += (Names.empty() ? "" : ";") + Name;
            Built.push_back(Name);
        }
        // With no names left, nothing is built and every previous value is listed below as
        // "*NEW*".
        if (!Names.empty())
            Statistics.BuildFrequencies(Names);
        // Spec may be null, and then no row of this record type gets a description.
        const TRawRecordSpec* Spec =
            Collection.RecordSpecs ? Collection.RecordSpecs->FindRecordSpec(RecordType) : nullptr;

        std::set<std::pair<std::string, std::string>> Listed; // field and value of this record type
        auto AddRow = [&](const std::string& FieldName, const std::string& Value, std::int64_t Current,
                          std::int64_t Earlier, const std::string& Difference) {
            // The last field spec with a matching name is used, because the loop does not stop at
            // the first match.
            const TRawFieldSpec* FieldSpec = nullptr;
            if (Spec)
                for (const auto& Candidate : Spec->Fields)
                    if (Candidate->Name == FieldName)
                        FieldSpec = Candidate.get();
            std::vector<Variant> Row{Variant(RecordType),
                                     Variant(FieldName),
                                     Variant(Value),
                                     Variant(Descriptions.Find(FieldSpec, Value)),
                                     Variant(static_cast<std::int32_t>(Current)),
                                     Variant(static_cast<std::int32_t>(Earlier)),
                                     Variant(Difference)};
            Table.AppendRowValues(Row);
            // Listed records each field and value already added, so that the previous-only loop
            // below skips them.
            Listed.emplace(FieldName, Value);
        };
        for (const std::string& Name : Built) {
            TFieldStatisticsDataset* Counts = Statistics.FindFieldStatistics(Name);
            if (!Counts)
                continue;
            TMemTableRowSource Rows(Counts->Table());
            const int ValueColumn = Rows.FindColumn("Value");
            const int FrequencyColumn = Rows.FindColumn("Frequency");
            for (std::size_t Row = 0; Row < Rows.RowCount(); ++Row) {
                // Values are trimmed before they are looked up, and previous values are trimmed
                // the same way below, so padding does not split one value into two rows.
                const std::string Value = Trimmed(Rows.Text(Row, ValueColumn));
                const Variant Count = Rows.Value(Row, FrequencyColumn);
                const std::int64_t Current = Count.IsNull() ? 0 : Count.AsInt64();
                // A value that is absent from the previous file counts as 0 before.
                const std::int64_t Earlier = Previous.Frequency(Name, Value).value_or(0);
                AddRow(Name, Value, Current, Earlier, FrequencyDifferenceText(Current, Earlier));
            }
        }
        // Only pairs not listed yet are added here: a value with a previous count but no current
        // occurrence gets a current count of 0 and the text "*NEW*" in place of a percentage.
        for (const TPreviousFrequencyDataset::TCount& Count : Previous.Counts()) {
            const std::string Value = Trimmed(Count.Value);
            if (!Listed.count({Count.FieldName, Value}))
                AddRow(Count.FieldName, Value, 0, Count.Frequency, "*NEW*");
        }
    }

    const double W = FModel.BodyWidth();
    TReportSection& Section = FModel.AddSection();
    Section.Rows = &Keep(std::make_unique<TMemTableRowSource>(Table, "RecordType;FieldName;Value"));
    auto Count = [](const char* Column) {
        return [Column](const TReportContext& C) {
            // Prints the row's count in Column with thousands separators.
            return ReportFormats::Thousands(C.IntegerAt(C.Row, Column));
        };
    };
    TReportGroup Type;
    Type.Column = "RecordType";
    Type.Header.Add(TReportElement::Field(0, 6, 300, "RecordType", ReportStyle::Group));
    AddTableColumns(Type.Header, 22, Section.Detail,
                    {{"Data Value", "Value", 110},
                     {"Description", "Description", 0},
                     {"Previous Frequency", "Previous", 70, TReportAlign::Right, Count("Previous")},
                     {"Percentage Difference", "Difference", 70, TReportAlign::Right},
                     {"Current Frequency", "Frequency", 70, TReportAlign::Right, Count("Frequency")}});
    Section.Groups.push_back(std::move(Type));

    TReportGroup Field;
    Field.Column = "FieldName";
    Field.KeepTogether = true;
    Field.Header.Add(TReportElement::Field(0, 4, 300, "FieldName", ReportStyle::Caption));
    Field.Header.Height = 16;
    auto Sum = [](const char* Column) {
        return [Column](const TReportContext& C) {
            std::int64_t Total = 0;
            // Sums Column from the group's first row up to the current row.
            for (int Row = C.GroupFirst; Row <= C.Row; ++Row)
                Total += C.IntegerAt(Row, Column);
            return ReportFormats::Thousands(Total);
        };
    };
    const double XCurrent = W - 70;
    // XPrevious lies two 75-point steps left of XCurrent: with a body width of 540, the current
    // total sits at 470, the previous total at 320, and the rule runs from 320 to 540.
    const double XPrevious = XCurrent - 2 * 75;
    Field.Footer.Add(TReportElement::HRule(XPrevious, 1, W - XPrevious, 0.5));
    Field.Footer.Add(TReportElement::Computed(XPrevious, 3, 70, Sum("Previous"), ReportStyle::Caption,
                                              TReportAlign::Right));
    Field.Footer.Add(TReportElement::Computed(XCurrent, 3, 70, Sum("Frequency"), ReportStyle::Caption,
                                              TReportAlign::Right));
    Field.Footer.Height = 18;
    Section.Groups.push_back(std::move(Field));
}
