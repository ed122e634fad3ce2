/*
 * Builds the data collection format report from a collection definition alone: a caption, the
 * acceptance rule, a table of every record type's fields with format, position and edit rules, and
 * the error codes grouped by target record. PrepareReport creates an in-memory format table, hands
 * it to the base and keeps a pointer to it in FFormat. It then fills the table by recursing
 * through the record specs with FillRecordSpecs, which calls FormatText for each field, and adds
 * the global rules as rows with an empty record name. FFormat must be set before FillRecordSpecs
 * runs, because every row it adds goes into that table.
 */
#include "reports/reportDataCollectionFormat.h"

#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "metadata/unitCollectionServices.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"
#include "reportlayer/unitRowSource.h"
#include "rules/unitRules.h"
#include "validation/unitFieldFormatChecks.h"

#include <map>

namespace {

//! Lines joined by line breaks; a text's CR LF become LF.
std::string Joined(const std::vector<std::string>& Lines) {
    // Every line after the first gets a "\n" in front of it, so {"a", "b"} gives "a\nb" with no
    // trailing break and an empty vector gives "".
    std::string Text;
    for (std::size_t I = 0; I < Lines.size(); ++I)
        Text += (I ? "\n" : "") + Lines[I];
    return Text;
}

// Removes every carriage return anywhere in the text, then strips all trailing line feeds, so
// "x\r\n\r\n" becomes "x".
std::string WithoutCR(std::string Text) {
    std::erase(Text, '\r');
    while (!Text.empty() && Text.back() == '\n')
        Text.pop_back();
    return Text;
}

std::string RuleText(const TRule& Rule) {
    return Joined(Rule.GetRuleLines());
}

// Copies a string list into a vector so that it can go through Joined.
std::vector<std::string> Lines(const TStringList& List) {
    std::vector<std::string> Result;
    for (int I = 0; I < List.Count(); ++I)
        Result.push_back(List[I]);
    return Result;
}

} // namespace

TrptDataCollectionFormat::TrptDataCollectionFormat(TRawDataCollectionValdrix& Collection)
    : TrptBase(TReportKind::DataCollectionFormat, QStringLiteral("Data Collection Format Report"),
               QStringLiteral("Data Collection Format"), nullptr),
      FCollection(Collection) {}

// The type line is chosen in this order: an explicit format string wins, then the numeric and date
// types, and any other type counts as alphanumeric. Example: a numeric field of size 5 at start
// 10, repeated 3 times, gives "N5", "10-14", "2 times..." and "20-24".
std::string TrptDataCollectionFormat::FormatText(const TRawFieldSpec& Field) {
    std::string Text;
    if (!Field.Format.empty())
        Text = Field.Format;
    else if (Field.DataType == fdtNumeric)
        Text = "N" + std::to_string(Field.Size);
    else if (Field.DataType == fdtDate)
        Text = "DATE";
    else
        Text = "A" + std::to_string(Field.Size);
    // The position range is inclusive and starts at Start, so the last column is Start + Size - 1.
    Text += "\n" + std::to_string(Field.Start) + "-" + std::to_string(Field.Start + Field.Size - 1);
    if (Field.Repetition > 1) {
        // Last is the start of the final occurrence, since the occurrences sit Size apart: with
        // Start 10, Size 5 and three repetitions it is 10 + 5 * 2 = 20.
        const int Last = Field.Start + Field.Size * (Field.Repetition - 1);
        Text += "\n" + std::to_string(Field.Repetition - 1) + " times...\n" + std::to_string(Last) + "-" +
                std::to_string(Last + Field.Size - 1);
    }
    return Text;
}

// For each spec this adds one row per listed field, then one row per record-only rule, then
// recurses into the child specs, so children follow their parent in table order. K counts from 1
// to build the label, while GetItem is zero-based.
void TrptDataCollectionFormat::FillRecordSpecs(const TRawRecordSpecs& Specs, const std::string& ParentLabel,
                                               const TRules& Rules) {
    for (int K = 1; K <= Specs.GetCount(); ++K) {
        const TRawRecordSpec& Spec = Specs.GetItem(K - 1);
        // Labels nest with dots: the second child of top-level record 1 is "1.2", and its first
        // child is "1.2.1".
        const std::string Label =
            ParentLabel.empty() ? std::to_string(K) : ParentLabel + "." + std::to_string(K);
        const std::string RecordName = Label + ": " + Spec.Name;
        const std::string IDRule = Joined(Lines(Spec.RuleLines));
        auto AddRow = [&](const Variant& ItemNo, const std::string& DataItem, const std::string& Format,
                          const std::string& EditRules) {
            // The nine values follow the column order of the format table built in PrepareReport;
            // ValidValues and Error stay null.
            std::vector<Variant> Row{Variant(RecordName),
                                     Variant(static_cast<std::int32_t>(Spec.RecordLength)),
                                     Variant(IDRule),
                                     ItemNo,
                                     Variant(DataItem),
                                     Variant(Format),
                                     Variant(),
                                     Variant(EditRules),
                                     Variant()};
            FFormat->AppendRowValues(Row);
        };
        int ItemNo = 0;
        for (const auto& Field : Spec.Fields) {
            // Fields with a RepeatOf are left out and get no item number.
            if (Field->RepeatOf)
                continue;
            std::string EditRules;
            // All rules of the field are joined with a blank line between them.
            for (const TRule* Rule : Rules.GetFieldRulesList(Spec.Name, Field->Name, -1))
                EditRules += (EditRules.empty() ? "" : "\n\n") + RuleText(*Rule);
            // Only when no rule applies to the field does the report fall back to the script text
            // of its format checks, with carriage returns and trailing breaks removed.
            if (EditRules.empty())
                EditRules = WithoutCR(TFieldFormatChecks::GetScriptText(*Field));
            // ItemNo grows only for listed fields, so the numbers have no gaps where repeat fields
            // were skipped.
            AddRow(Variant(static_cast<std::int32_t>(++ItemNo)), Field->Name + "\n" + Field->Description,
                   FormatText(*Field), EditRules + "\n");
        }
        // Rules on the record as a whole follow its fields, each as a row with a null item number
        // and an empty item and format.
        for (const TRule* Rule : Rules.GetRecordOnlyRulesList(Spec.Name, -1))
            AddRow(Variant(), "", "", RuleText(*Rule) + "\n");
        if (Spec.ChildSpecs && Spec.ChildSpecs->GetCount() > 0)
            FillRecordSpecs(*Spec.ChildSpecs, Label, Rules);
    }
}

void TrptDataCollectionFormat::PrepareReport() {
    PrepareCommon();
    const double W = FModel.BodyWidth();
    TReportSection& Label = FModel.AddSection();
    Label.Title.Add(TReportElement::Label(
        0, 0, W, ReportFormats::FromData(FCollection.Description + " (" + FCollection.Code + ")"),
        ReportStyle::Caption));
    Label.Title.Height = 16;

    // The rule set: the cached one, or one made for the report and freed with it here.
    TRulesOwner Owned;
    // Owned is declared before Rules is used, so a rule set built here lives until PrepareReport
    // returns; every rule text has been copied into the table by then.
    TRules* Rules = nullptr;
    if (PerformanceOptions().GetCacheRulesObject()) {
        Rules = &FCollection.GetCachedRules();
    } else {
        Owned = FCollection.CreateRules();
        Rules = Owned.get();
    }

    // These nine columns fix the order of the Variant rows appended in FillRecordSpecs and in the
    // global-rule loop below, so all three lists have to change together.
    std::unique_ptr<TMemTable> Format = DatasetUtils::CreateMemoryTable();
    Format->FieldDefs().Add("RecordName", ftString, 100);
    Format->FieldDefs().Add("RecordSize", ftInteger);
    Format->FieldDefs().Add("RecordIDRule", ftMemo);
    Format->FieldDefs().Add("ItemNo", ftInteger);
    for (const char* Name : {"DataItem", "Format", "ValidValues", "EditRules", "Error"})
        Format->FieldDefs().Add(Name, ftMemo);
    DatasetUtils::CreateTable(Format.get());
    Format->Open();
    // Keep hands the table to the base and returns it, which keeps FFormat valid for the report's
    // lifetime.
    FFormat = &Keep(std::move(Format));
    // A collection without record specs still gets its global rules, acceptance rule and error
    // codes.
    if (FCollection.RecordSpecs)
        FillRecordSpecs(*FCollection.RecordSpecs, "", *Rules);
    // Rules that belong to no record get an empty record name, so they form one group of their own
    // under an empty record code heading.
    for (const TRule* Rule : Rules->GetNoRecordRulesList(-1)) {
        std::vector<Variant> Row{Variant(std::string()),
                                 Variant(),
                                 Variant(),
                                 Variant(),
                                 Variant(std::string()),
                                 Variant(std::string()),
                                 Variant(),
                                 Variant(RuleText(*Rule) + "\n"),
                                 Variant()};
        FFormat->AppendRowValues(Row);
    }

    // The acceptance rule: the message rule, an empty line, the indicator rule.
    TReportSection& Acceptance = FModel.AddSection();
    Acceptance.Title.Add(
        TReportElement::Label(0, 4, W, QStringLiteral("Acceptance Rule"), ReportStyle::Section));
    // The two rules are separated by one empty line, which stays even when either rule is empty.
    std::string AcceptanceText = Joined(Lines(FCollection.AcceptanceMessageRule)) + "\n\n" +
                                 Joined(Lines(FCollection.AcceptanceIndicatorRule));
    Acceptance.Title.Add(
        TReportElement::Label(0, 22, W, ReportFormats::FromData(AcceptanceText), ReportStyle::Code));
    Acceptance.Title.Height = 30;

    TReportSection& Records = FModel.AddSection();
    Records.Title.Add(
        TReportElement::Label(0, 8, W, QStringLiteral("Format and Edit Rules"), ReportStyle::Section));
    Records.Rows = &Keep(std::make_unique<TMemTableRowSource>(*FFormat));
    TReportGroup Group;
    Group.Column = "RecordName";
    // Prefixed builds the text of a computed element: the prefix followed by the current row's
    // text in Column, for example "Record Size - 120".
    const auto Prefixed = [](const char* Prefix, const char* Column) {
        return [Prefix, Column](const TReportContext& C) {
            return QString::fromLatin1(Prefix) + C.Text(Column);
        };
    };
    Group.Header.Add(
        TReportElement::Computed(0, 8, W / 2, Prefixed("Record Code - ", "RecordName"), ReportStyle::Group));
    Group.Header.Add(TReportElement::Computed(W / 2, 8, W / 2, Prefixed("Record Size - ", "RecordSize"),
                                              ReportStyle::Group));
    Group.Header.Add(TReportElement::Label(0, 22, 50, QStringLiteral("ID Rule - "), ReportStyle::Caption));
    Group.Header.Add(TReportElement::Field(50, 22, W - 50, "RecordIDRule", ReportStyle::Code));
    Records.Groups.push_back(std::move(Group));
    // The captions are a header of their own on the same column, so that they stand below the
    // identification rule however many lines it has.
    TReportGroup Captions;
    Captions.Column = "RecordName";
    Records.Groups.push_back(std::move(Captions));
    // These are column borders in points from the left edge; each caption width is the gap to the
    // next border less 5, so "Data Item" gets 150 - 32 - 5 = 113.
    const double Columns[] = {0, 32, 150, 245, W};
    AddTableColumns(Records.Groups[1].Header, 4, Records.Detail,
                    {{"Item No.", "ItemNo", Columns[1] - 5, TReportAlign::Right},
                     {"Data Item", "DataItem", Columns[2] - Columns[1] - 5},
                     {"Format & Position", "Format", Columns[3] - Columns[2] - 5},
                     {"Edit Rules", "EditRules", 0, TReportAlign::Left, {}, ReportStyle::Code}},
                    W - 3);
    Records.Detail.KeepTogether = true;
    // Inner borders are drawn 2.5 points left of the column start, inside the 5-point gap, while
    // the outer edges at 0 and W stay where they are.
    for (double X : Columns)
        Records.Detail.Add(TReportElement::VRule(X > 0 && X < W ? X - 2.5 : X, 0.25));
    Records.Detail.Add(TReportElement::HRule(0, 0, W, 0.25));

    // The error codes, one header per target record in order of first appearance.
    TMemTableRowSource CodeRows(*FCollection.ErrorCodes);
    // Maps each target record to the order in which it first appeared among the error codes.
    std::map<std::string, int> FirstPlace;
    TFieldDef Place;
    Place.Name = "GroupOrder";
    Place.DataType = ftInteger;
    const int TargetColumn = CodeRows.FindColumn("TargetRecord");
    std::size_t Row = 0;
    // The callback runs for each copied row and reads its target through the Row counter. Because
    // emplace keeps an existing entry, targets "B", "A", "B" get the orders 0, 1, 0.
    TMemTable& Codes = CopyRows(CodeRows, false, {Place}, nullptr, false, [&](TMemTable& Table) {
        const std::string Target = CodeRows.Text(Row++, TargetColumn);
        const auto Found = FirstPlace.emplace(Target, static_cast<int>(FirstPlace.size())).first;
        Table.FieldByName("GroupOrder").SetAsInteger(Found->second);
    });
    TReportSection& ErrorCodes = FModel.AddSection();
    ErrorCodes.StartOnNewPage = false;
    ErrorCodes.Title.Add(
        TReportElement::Label(0, 12, W, QStringLiteral("Error Codes"), ReportStyle::Section));
    // Sorting by GroupOrder brings each target's rows together in order of first appearance, so
    // each target gets one header.
    ErrorCodes.Rows = &Keep(std::make_unique<TMemTableRowSource>(Codes, "GroupOrder"));
    TReportGroup Target;
    Target.Column = "TargetRecord";
    Target.Header.Add(
        TReportElement::Computed(0, 8, W, Prefixed("Record Code - ", "TargetRecord"), ReportStyle::Group));
    AddTableColumns(Target.Header, 24, ErrorCodes.Detail,
                    {{"Code", "Code", 60}, {"Description", "Description", 0}, {"Action", "Action", 100}});
    ErrorCodes.Groups.push_back(std::move(Target));
}
