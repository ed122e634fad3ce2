// The counts of a validation as the acceptance rules see them.
#include "validation/unitResults.h"

#include "common/unitTextUtils.h"
#include "script/ScriptEngine.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"

namespace {

// The names of the action constants; 0 (good) has none.
constexpr std::array<const char*, cintACTION_COUNT> cstrACTION_CONSTANTS{
    nullptr,      "vaNoAction",   "vaReject", "vaIdentify", "vaInternal", "vaRejectByAssociation",
    "vaCritical", "vaNonCritical"};

// Every property getter receives the TRecordResults part of its object; RegisterObjects passes a
// TResults upcast in the same way, so this one cast serves both classes.
const TRecordResults& Counts(void* Self) {
    return *static_cast<const TRecordResults*>(Self);
}

// The object of a script variable or property: always the TRecordResults part of the object.
Variant AsScriptObject(const TRecordResults& Results, const TScriptClass* Class) {
    // Variant::Object takes a non-const pointer; the getters in this file only read through it.
    return Variant::Object(const_cast<TRecordResults*>(&Results), Class);
}

// The integer percentage 0 when there is no record, else Count of Total as a real.
Variant Percentage(std::int64_t Count, std::int32_t Total, bool SinglePrecision) {
    // With no records, the result is the integer 0 rather than a real. SinglePrecision rounds the
    // real through float: 1 of 3 gives the float nearest 33.333…, while TResults keeps full double
    // precision.
    if (Total == 0)
        return Variant(std::int32_t(0));
    const double Value = static_cast<double>(Count) / static_cast<double>(Total) * 100.0;
    return Variant(SinglePrecision ? static_cast<double>(static_cast<float>(Value)) : Value);
}

std::int64_t SumOfActions(const TRecordResults& Results, const Variant& Actions) {
    // Actions is either one action or an array with inclusive bounds, and each entry goes through
    // GetRecordsByAction, so an out-of-range action adds 0. An array of 2 and 6 sums the vaReject
    // and vaCritical counts.
    if (!Actions.IsArray())
        return Results.GetRecordsByAction(Actions.AsInt64());
    std::int64_t Sum = 0;
    for (int I = Actions.ArrayLowBound(); I <= Actions.ArrayHighBound(); ++I)
        Sum += Results.GetRecordsByAction(Actions.ArrayItem(I).AsInt64());
    return Sum;
}

// Adds the six count properties shared by both classes.
void AddCountProperties(TScriptClass& Class) {
    // The properties that take one index read Index[0] as an action or an array of actions; the
    // properties without an index read the totals.
    Class.AddProperty("RecordsByAction", 1, VariantKind::Integer,
                      [](TScriptEngine&, void* Self, std::span<Variant> Index) {
                          return Variant(Counts(Self).GetRecordsByAction(Index[0].AsInt64()));
                      });
    Class.AddProperty("RecordsByActions", 1, VariantKind::Integer,
                      [](TScriptEngine&, void* Self, std::span<Variant> Index) {
                          return Variant(Counts(Self).GetRecordsByActions(Index[0]));
                      });
    Class.AddProperty("PCRecordsByAction", 1, VariantKind::Double,
                      [](TScriptEngine&, void* Self, std::span<Variant> Index) {
                          return Counts(Self).GetPCRecordsByAction(Index[0].AsInt64());
                      });
    Class.AddProperty("PCRecordsByActions", 1, VariantKind::Double,
                      [](TScriptEngine&, void* Self, std::span<Variant> Index) {
                          return Counts(Self).GetPCRecordsByActions(Index[0]);
                      });
    Class.AddProperty(
        "TotalRecords", 0, VariantKind::Integer,
        [](TScriptEngine&, void* Self, std::span<Variant>) { return Variant(Counts(Self).TotalRecords); });
    Class.AddProperty(
        "TotalExceptions", 0, VariantKind::Integer,
        [](TScriptEngine&, void* Self, std::span<Variant>) { return Variant(Counts(Self).TotalExceptions); });
}

} // namespace

// ---- TRecordResults ----

TRecordResults::TRecordResults(TSummaryDataset* Summary) {
    // A null summary leaves the members at their defaults; the empty fallback results are
    // constructed without a summary.
    if (!Summary)
        return;
    RecordName = Summary->RecordName();
    TotalRecords = Summary->Records();
    TotalExceptions = Summary->Exceptions();
    for (int A = 0; A < cintACTION_COUNT; ++A)
        RecordsByAction[static_cast<std::size_t>(A)] =
            Summary->GetActionCount(static_cast<TValidateAction>(A));
}

std::int32_t TRecordResults::GetRecordsByAction(std::int64_t Action) const noexcept {
    // An action outside the array counts 0 instead of reading past its end.
    if (Action < 0 || Action >= cintACTION_COUNT)
        return 0;
    return RecordsByAction[static_cast<std::size_t>(Action)];
}

std::int32_t TRecordResults::GetRecordsByActions(const Variant& Actions) const {
    // The 64-bit sum is narrowed to the 32-bit result type.
    return static_cast<std::int32_t>(SumOfActions(*this, Actions));
}

Variant TRecordResults::GetPCRecordsByAction(std::int64_t Action) const {
    return Percentage(GetRecordsByAction(Action), TotalRecords, true);
}

Variant TRecordResults::GetPCRecordsByActions(const Variant& Actions) const {
    return Percentage(SumOfActions(*this, Actions), TotalRecords, true);
}

void TRecordResults::RegisterClasses(TScriptEngine& Engine) {
    AddCountProperties(Engine.DefineClass(cstrCLASS));
    RegisterActionConstants(Engine);
}

void TRecordResults::RegisterActionConstants(TScriptEngine& Engine) {
    // The loop starts at 1 because index 0 has no name; each name gets its own index as its value,
    // so vaReject is 2.
    for (int A = 1; A < cintACTION_COUNT; ++A)
        Engine.AddConstant(cstrACTION_CONSTANTS[static_cast<std::size_t>(A)], Variant(std::int32_t(A)));
}

// ---- TResults ----

TResults::TResults(TResultsSummaries* Summaries) : FEmptyResults(std::make_unique<TRecordResults>()) {
    // FEmptyResults is made in the initializer, before this check, so ResultsByRecord has a
    // fallback even without summaries.
    if (!Summaries)
        return;
    TAggregatedSummaryDataset& Aggregated = Summaries->GetAggregatedSummary();
    TotalRecords = Aggregated.Records();
    TotalExceptions = Aggregated.Exceptions();
    for (int A = 0; A < cintACTION_COUNT; ++A)
        RecordsByAction[static_cast<std::size_t>(A)] =
            Aggregated.GetActionCount(static_cast<TValidateAction>(A));
    TSummaryDatasetCollectionOf<TSummaryDataset>& ByRecord = Summaries->SummariesByRecord();
    // One TRecordResults is kept per record summary, in the collection's order.
    for (int I = 0; I < ByRecord.GetCount(); ++I)
        FRecordResults.push_back(std::make_unique<TRecordResults>(&ByRecord.GetItem(I)));
}

TResults::~TResults() = default;

Variant TResults::GetPCRecordsByAction(std::int64_t Action) const {
    return Percentage(GetRecordsByAction(Action), TotalRecords, false);
}

Variant TResults::GetPCRecordsByActions(const Variant& Actions) const {
    return Percentage(SumOfActions(*this, Actions), TotalRecords, false);
}

const TRecordResults& TResults::ResultsByRecord(std::string_view Name) const {
    // The first record that SameText matches is returned; an unknown name gets the shared empty
    // results, so a script never receives a null object.
    for (const auto& Record : FRecordResults)
        if (SameText(Record->RecordName, Name))
            return *Record;
    return *FEmptyResults;
}

void TResults::RegisterClasses(TScriptEngine& Engine) const {
    // The record class is defined first so that the FindClass lookup below finds it for the
    // ResultsByRecord property.
    TRecordResults::RegisterClasses(Engine);
    const TScriptClass* RecordClass = Engine.Registry().FindClass(TRecordResults::cstrCLASS);
    TScriptClass& Class = Engine.DefineClass(cstrCLASS);
    Class.AddObjectProperty("ResultsByRecord", 1, RecordClass,
                            [RecordClass](TScriptEngine&, void* Self, std::span<Variant> Index) {
                                // Self is the TRecordResults part of a TResults object, so it is
                                // cast back down to reach ResultsByRecord.
                                const auto& Results = static_cast<const TResults&>(Counts(Self));
                                return AsScriptObject(Results.ResultsByRecord(Index[0].AsString()),
                                                      RecordClass);
                            });
    AddCountProperties(Class);
    RegisterActionConstants(Engine);
}

void TResults::RegisterObjects(TScriptEngine& Engine) {
    // this is passed as its TRecordResults part, which matches the cast that every getter makes
    // through Counts.
    Engine.AddObject(cstrOBJECT, Engine.Registry().FindClass(cstrCLASS), static_cast<TRecordResults*>(this));
}
