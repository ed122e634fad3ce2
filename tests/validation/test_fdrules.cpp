// Tests of the sample collection's edit rules 1 to 46: the table's rows, the rules they expand to, every
// script compiled against the bindings rules see, and the findings of the scripts on fixture files and the
// sample file.
#include "common/unitUtility.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "script/ScriptEngine.h"
#include "validation/unitFieldFormatChecks.h"
#include "validation/unitLookupTables.h"

#include "foundation/unitXMLDataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path cRepository = fs::path(VALDRIX_SOURCE_DIR) / "MetaData";
const fs::path cFixtures = fs::path(VALDRIX_TEST_DIR) / "fixtures" / "fdrules";

std::string Lower(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Result;
}

//! Text without surrounding blanks and control characters.
std::string Trim(std::string_view Text) {
    std::size_t B = 0, E = Text.size();
    while (B < E && static_cast<unsigned char>(Text[B]) <= ' ')
        ++B;
    while (E > B && static_cast<unsigned char>(Text[E - 1]) <= ' ')
        --E;
    return std::string(Text.substr(B, E - B));
}

//! The sample repository, loaded once.
TRawDataCollectionValdrix& FD() {
    static const std::unique_ptr<TRawDataCollectionsValdrix> Collections = [] {
        auto C = std::make_unique<TRawDataCollectionsValdrix>();
        C->Load(cRepository);
        return C;
    }();
    TRawDataCollectionValdrix* Found = Collections->FindByCode("BrelmFD1920");
    if (Found == nullptr)
        throw std::runtime_error("BrelmFD1920 not loaded");
    Found->LoadEditRules();
    return *Found;
}

//! One rule as the script rule set makes it from a row: a row's rule, then one per further occurrence.
struct TFDRule {
    int Number = 0;                         //!< 1-based position in the rule set
    std::string TargetRecord;               //!< record type name
    std::string TargetField;                //!< target field; empty for a record-level rule
    std::string Script;                     //!< rule text
    std::vector<std::string> Prerequisites; //!< prerequisite field names
    std::string RunOrders;                  //!< "major/minor" as stored
};

//! The rules of the edit-rules table in rule-set order, repeated target fields expanded.
std::vector<TFDRule> LoadRules() {
    TRawDataCollectionValdrix& Collection = FD();
    TXMLDataset& Table = *Collection.EditRules;
    std::vector<TFDRule> Rules;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        TFDRule Rule;
        Rule.TargetRecord = Trim(Table.FieldByName("TargetRecord").AsString());
        Rule.TargetField = Table.FieldByName("Fields").AsString();
        Rule.Script = Table.FieldByName("Script").AsString();
        Rule.Prerequisites = TStringList::SplitCommaText(Table.FieldByName("PrerequisiteFields").AsString());
        Rule.RunOrders = Table.FieldByName("RunOrderMajor").AsString() + "/" +
                         Table.FieldByName("RunOrderMinor").AsString();
        Rule.Number = static_cast<int>(Rules.size()) + 1;
        Rules.push_back(Rule);
        const TRawRecordSpec* Spec = Collection.RecordSpecs->FindRecordSpec(Rule.TargetRecord);
        const TRawFieldSpec* Field = Spec ? Spec->FindField(Rule.TargetField) : nullptr;
        for (int K = 2; Field && K <= Field->Repetition; ++K) {
            TFDRule Copy = Rule;
            Copy.Number = static_cast<int>(Rules.size()) + 1;
            Copy.TargetField = Rule.TargetField + std::to_string(K);
            const std::string From = Lower("." + Rule.TargetField);
            for (std::size_t At = Lower(Copy.Script).find(From); At != std::string::npos;
                 At = Lower(Copy.Script).find(From, At + 1))
                Copy.Script.replace(At, From.size(), "." + Copy.TargetField);
            Rules.push_back(Copy);
        }
    }
    return Rules;
}

//! The record a rule reads: field values by name ignoring case, and the line sizes.
struct TRecordValues {
    std::map<std::string, std::string> Values; //!< lower-case field name -> text
    int LineSize = 0;                          //!< length of the line
    int SpecifiedLineSize = 0;                 //!< the record type's specified length

    //! The value of a field; empty text when the record type has no such field.
    std::string Get(const std::string& Name) const {
        auto It = Values.find(Lower(Name));
        return It == Values.end() ? std::string() : It->second;
    }
};

//! The answers a rule gets from the utility library; the test double behind the stand-in bindings.
class TRuleServices {
public:
    virtual ~TRuleServices() = default;
    //! Calls the library operation Name with the script's arguments.
    virtual Variant Call(const std::string& Name, std::span<Variant> Args) = 0;
    //! Records a finding.
    virtual void LogException(const std::string& Code) = 0;
};

//! Operations of the rule utility library that scripts reach, with their argument counts.
const std::pair<const char*, int> cUTILITY_METHODS[] = {
    {"IsBlank", 1},
    {"IsValueLeftJustifiedBlankFilled", 1},
    {"IsValueLeftJustifiedZeroFilled", 1},
    {"IsValueRightJustifiedZeroFilled", 1},
    {"IsFloat", 1},
    {"IsInteger", 1},
    {"IsPositiveInteger", 1},
    {"IsPositiveIntegerNotZero", 1},
    {"IsPositiveFloat", 1},
    {"IsPositiveFloatNotZero", 1},
    {"IsValueInLookup", 3},
    {"IsValueInLookupAndCheckDateActive", 6},
    {"IsValueInLookupAndCheckDateRangeActive", 7},
    {"StringToDate", 2},
    {"StringToInt", 1},
    {"StringToIntDefault", 2},
    {"StringToInt64", 1},
    {"StringToInt64Default", 2},
    {"StringToFloat", 1},
    {"StringToFloatDefault", 2},
    {"IsFormatted", 2},
    {"CalculateLOS", 3},
    {"GetValueFromLookup", 4},
    {"GetValueFromLookupAndCheckDateActive", 7},
    {"GetValueFromLookupAndCheckDateRangeActive", 8},
    {"CalcSummary", 3},
    {"CalcRecordCount", 1},
    {"IsTrimedValueInDataset", 3},
    {"GetTrimedValueFromDataset", 4},
    {"IsValueInDataset", 4},
    {"GetValueFromDataset", 4},
    {"GetCountFromDataset", 3},
    {"IsValueInList", 2},
    {"DoesRecordExist", 2},
    {"GetValueFromFirstRecInDataset", 2},
};

//! Methods of the validate log that scripts reach, with their argument counts.
const std::pair<const char*, int> cLOG_METHODS[] = {
    {"LogException", 1},     {"AddMessageToLog", 1},     {"IsDuplicate", 0},  {"IsRejected", 0},
    {"IsRecordRejected", 2}, {"HasPassedValidation", 0}, {"RejectRecord", 3}, {"RejectRecord2", 4},
    {"RejectAllRecords", 3}, {"RejectAllRecords2", 4},
};

//! The bindings of script rules with the names and argument counts rules compile against, over a record
//! and a test double of the library and the log.
struct TFDRulesBindings {
    std::shared_ptr<TScriptRegistry> Registry = std::make_shared<TScriptRegistry>();
    TRecordValues Record;              //!< the record CurrentRecord reads
    TRuleServices* Services = nullptr; //!< library and log answers; null when only compiling

    explicit TFDRulesBindings(const TRawRecordSpecs& Specs) {
        TScriptClass& CurrentRecord = Registry->DefineClass("TCurrentRecord");
        std::set<std::string> Seen;
        const TStringList All = Specs.GetAllRecordSpecsList();
        for (int I = 0; I < All.Count(); ++I)
            for (const auto& Field : All.Objects<TRawRecordSpec>(I)->Fields) {
                if (!Seen.insert(Lower(Field->Name)).second)
                    continue;
                CurrentRecord.AddProperty(
                    UtilityFunctions::ConvertStrForName(Field->Name), 0, VariantKind::String,
                    [Name = Field->Name](TScriptEngine&, void* Self, std::span<Variant>) {
                        return Variant(Host(Self).Record.Get(Name));
                    });
            }
        CurrentRecord.AddProperty("_LineSize", 0, VariantKind::Integer,
                                  [](TScriptEngine&, void* Self, std::span<Variant>) {
                                      return Variant(Host(Self).Record.LineSize);
                                  });
        CurrentRecord.AddProperty("_SpecifiedLineSize", 0, VariantKind::Integer,
                                  [](TScriptEngine&, void* Self, std::span<Variant>) {
                                      return Variant(Host(Self).Record.SpecifiedLineSize);
                                  });

        TScriptClass& Log = Registry->DefineClass("TValidateLog");
        for (const auto& [Name, Count] : cLOG_METHODS)
            Log.AddMethod(
                Name, Count, [N = std::string(Name)](TScriptEngine&, void* Self, std::span<Variant> A) {
                    if (N != "LogException")
                        throw std::runtime_error("ValidateLog." + N + " is not answered by this test");
                    Host(Self).Services->LogException(A[0].AsString());
                    return Variant();
                });
        TScriptClass& Utils = Registry->DefineClass("TRuleUtilityFunctions");
        for (const auto& [Name, Count] : cUTILITY_METHODS)
            Utils.AddMethod(Name, Count,
                            [N = std::string(Name)](TScriptEngine&, void* Self, std::span<Variant> A) {
                                return Host(Self).Services->Call(N, A);
                            });
        TScriptClass& Field = Registry->DefineClass("TField");
        Field.AddProperty("Value", 0, VariantKind::Unassigned,
                          [](TScriptEngine&, void*, std::span<Variant>) { return Variant(); });
        Registry->DefineClass("TRawDataset")
            .AddMethod(
                "FieldByName", 1,
                [](TScriptEngine&, void* Self, std::span<Variant>) { return Variant::Object(Self, nullptr); },
                &Field);
        Registry->DefineClass("TValidationState");
        Registry->AddConstant("dctInRange", Variant(0));
        Registry->AddConstant("dctFromStartDate", Variant(1));
        Registry->AddConstant("dctBeforeEndDate", Variant(2));
    }

    //! Binds the five objects of the rule bindings to an engine.
    void Bind(TScriptEngine& Engine) {
        Engine.AddObject("ValidateLog", Registry->FindClass("TValidateLog"), this);
        Engine.AddObject("ValidateState", Registry->FindClass("TValidationState"), this);
        Engine.AddObject("CurrentDataset", Registry->FindClass("TRawDataset"), this);
        Engine.AddObject("UtilsLibrary", Registry->FindClass("TRuleUtilityFunctions"), this);
        Engine.AddObject("CurrentRecord", Registry->FindClass("TCurrentRecord"), this);
    }

private:
    static TFDRulesBindings& Host(void* Self) { return *static_cast<TFDRulesBindings*>(Self); }
};

//! One finding: file line, record type, field (empty for a record-level rule) and code.
struct TFinding {
    int Line = 0;
    std::string RecordType;
    std::string Field;
    std::string Code;
    auto operator<=>(const TFinding&) const = default;
};

std::string Describe(const std::vector<TFinding>& Findings) {
    std::ostringstream Out;
    for (const TFinding& F : Findings)
        Out << F.Line << "," << F.RecordType << "," << F.Field << "," << F.Code << "\n";
    return Out.str();
}

//! Runs the rules on the records of a file the way the validator does in its one pass: each record's fields
//! in prerequisite order (a field's rules, or the built-in check of a field without a rule; a rule whose
//! prerequisite field has a finding is skipped with "Vdx9"; a rule that raises gives "Vdx8"), then the
//! record-level rules. The library operations rules 1 to 46 use are answered from the collection's lookup
//! tables and format strings.
class TFDRulesRunner : public TRuleServices {
public:
    TFDRulesRunner() : FCollection(FD()), FBindings(*FCollection.RecordSpecs), FLookups(FCollection) {
        FBindings.Services = this;
        for (TFDRule& Rule : LoadRules()) {
            auto Engine = std::make_unique<TScriptEngine>(FBindings.Registry);
            FBindings.Bind(*Engine);
            Engine->SetSource(Rule.Script);
            FRules.push_back({std::move(Rule), std::move(Engine)});
        }
    }

    //! The findings of the rules and built-in checks on every line of FileName.
    std::vector<TFinding> Run(const fs::path& FileName) {
        ReadLines(FileName);
        FFindings.clear();
        for (FLine = 0; FLine < static_cast<int>(FLines.size()); ++FLine)
            RunRecord();
        std::sort(FFindings.begin(), FFindings.end());
        return FFindings;
    }

    void LogException(const std::string& Code) override {
        FFindings.push_back({FLine + 1, FLines[static_cast<std::size_t>(FLine)].first->Name, FField, Code});
        FFieldFailed = true;
    }

    Variant Call(const std::string& Name, std::span<Variant> A) override {
        if (Name == "IsBlank")
            return Variant(Trim(A[0].AsString()).empty());
        if (Name == "IsInteger") {
            std::int32_t Value;
            return Variant(ToInt(A[0].AsString(), Value));
        }
        if (Name == "StringToInt") {
            std::int32_t Value;
            if (!ToInt(A[0].AsString(), Value))
                throw EConvertError("'" + A[0].AsString() + "' is not a valid integer value");
            return Variant(Value);
        }
        if (Name == "StringToIntDefault") {
            std::int32_t Value;
            return Variant(ToInt(A[0].AsString(), Value) ? Value : A[1].AsInteger());
        }
        if (Name == "IsFormatted")
            return Variant(Validator(A[1]).Validate(A[0].AsString()).Valid);
        if (Name == "StringToDate")
            return Variant::DateTime(ToDate(A[0], A[1]));
        if (Name == "CalculateLOS") {
            const double First = std::floor(ToDate(A[0], A[2]));
            const double Second = std::floor(ToDate(A[1], A[2]));
            const int Days = static_cast<int>(std::fabs(Second - First));
            return Variant(Days == 0 ? 1 : Days);
        }
        if (Name == "IsValueInLookup")
            return Variant(FLookups.IsValueInLookup(nullptr, Trim(A[0].AsString()), Expand(A[1].AsString()),
                                                    A[2].AsString()));
        if (Name == "GetValueFromLookup")
            return FLookups.GetValue(nullptr, Trim(A[0].AsString()), Expand(A[1].AsString()), A[2].AsString(),
                                     A[3].AsString());
        if (Name == "IsValueInLookupAndCheckDateRangeActive") {
            const double Start = ToDate(A[3], A[5]);
            const double End = ToDate(A[4], A[5]);
            return Variant(FLookups.IsValueActiveInRange(
                nullptr, Trim(A[0].AsString()), Expand(A[1].AsString()), A[2].AsString(), Start, End,
                static_cast<TDateActiveCheckType>(A[6].AsInteger())));
        }
        if (Name == "GetValueFromDataset" && A[1].AsString().empty()) {
            for (const auto& [Spec, Values] : FLines)
                if (Lower(Spec->Name) == Lower(A[0].AsString()))
                    return Variant(Values.Get(A[3].AsString()));
            return Variant(false);
        }
        ADD_FAILURE() << "UtilsLibrary." << Name << " is not answered by this test";
        throw std::runtime_error("not answered: " + Name);
    }

private:
    struct TLoadedRule {
        TFDRule Rule;
        std::unique_ptr<TScriptEngine> Engine;
    };

    static bool ToInt(const std::string& Text, std::int32_t& Value) {
        const std::string T = Trim(Text);
        std::size_t I = (!T.empty() && (T[0] == '+' || T[0] == '-')) ? 1 : 0;
        if (I == T.size() || T.size() > 11 ||
            !std::all_of(T.begin() + static_cast<long>(I), T.end(),
                         [](char C) { return C >= '0' && C <= '9'; }))
            return false;
        const long long V = std::stoll(T);
        if (V < INT32_MIN || V > INT32_MAX)
            return false;
        Value = static_cast<std::int32_t>(V);
        return true;
    }

    const TFormatStringValidator& Validator(const Variant& Format) {
        return FChecks.FormatValidators().GetValidator(Format.AsString());
    }

    double ToDate(const Variant& Value, const Variant& Format) {
        const TFormatValidation V = Validator(Format).Validate(Value.AsString());
        if (!V.Valid)
            throw EConvertError("'" + Value.AsString() + "' is not a valid date.");
        return V.ConvertedValue;
    }

    //! A lookup name with "[Field]" replaced by that field's value in the current record.
    std::string Expand(std::string Name) const {
        const auto Open = Name.find('['), Close = Name.find(']');
        if (Open != std::string::npos && Close != std::string::npos && Close > Open)
            Name.replace(Open, Close - Open + 1,
                         CurrentValues().Get(Name.substr(Open + 1, Close - Open - 1)));
        return Name;
    }

    const TRecordValues& CurrentValues() const { return FLines[static_cast<std::size_t>(FLine)].second; }

    void ReadLines(const fs::path& FileName) {
        FLines.clear();
        std::ifstream In(FileName, std::ios::binary);
        if (!In)
            throw std::runtime_error("cannot read " + FileName.string());
        const TStringList All = FCollection.RecordSpecs->GetAllRecordSpecsList();
        for (std::string Line; std::getline(In, Line);) {
            if (!Line.empty() && Line.back() == '\r')
                Line.pop_back();
            const TRawRecordSpec* Found = nullptr;
            for (int I = 0; I < All.Count() && !Found; ++I)
                if (All.Objects<TRawRecordSpec>(I)->IsRecordType(Line))
                    Found = All.Objects<TRawRecordSpec>(I);
            if (Found == nullptr)
                throw std::runtime_error("line not identified: " + Line.substr(0, 30));
            TRecordValues Values;
            Values.LineSize = static_cast<int>(Line.size());
            Values.SpecifiedLineSize = Found->RecordLength;
            for (const auto& Field : Found->Fields) {
                const auto Start = static_cast<std::size_t>(Field->Start - 1);
                Values.Values[Lower(Field->Name)] =
                    Start < Line.size() ? Line.substr(Start, static_cast<std::size_t>(Field->Size))
                                        : std::string();
            }
            FLines.emplace_back(Found, std::move(Values));
        }
    }

    void Execute(TLoadedRule& Loaded) {
        try {
            Loaded.Engine->RunMain();
        } catch (const std::exception&) {
            LogException("Vdx8");
        }
    }

    void RunRecord() {
        const TRawRecordSpec& Spec = *FLines[static_cast<std::size_t>(FLine)].first;
        FBindings.Record = CurrentValues();
        std::map<std::string, std::vector<TLoadedRule*>> FieldRules;
        std::vector<TLoadedRule*> RecordRules;
        for (TLoadedRule& Loaded : FRules)
            if (Loaded.Rule.TargetRecord == Spec.Name) {
                if (Loaded.Rule.TargetField.empty())
                    RecordRules.push_back(&Loaded);
                else
                    FieldRules[Lower(Loaded.Rule.TargetField)].push_back(&Loaded);
            }
        std::set<std::string> Done, Failed;
        std::vector<const TRawFieldSpec*> Pending;
        for (const auto& Field : Spec.Fields)
            Pending.push_back(Field.get());
        while (!Pending.empty()) {
            const auto Ready = std::find_if(Pending.begin(), Pending.end(), [&](const TRawFieldSpec* Field) {
                for (TLoadedRule* Loaded : FieldRules[Lower(Field->Name)])
                    for (const std::string& Name : Loaded->Rule.Prerequisites)
                        if (Lower(Name) != Lower(Field->Name) && Spec.FindField(Name) &&
                            !Done.count(Lower(Name)))
                            return false;
                return true;
            });
            ASSERT_NE(Ready, Pending.end()) << "prerequisites form a cycle in " << Spec.Name;
            const TRawFieldSpec& Field = **Ready;
            Pending.erase(Ready);
            FField = Field.Name;
            FFieldFailed = false;
            const auto& Rules = FieldRules[Lower(Field.Name)];
            if (Rules.empty()) {
                TFieldLog Log(*this);
                TFieldLookups Lookups(FLookups);
                // The check's answer is the field's validity: a justification finding alone leaves it valid.
                FFieldFailed = !FChecks.CheckField(Field, CurrentValues().Get(Field.Name), Log, Lookups);
            }
            for (TLoadedRule* Loaded : Rules) {
                const auto& Names = Loaded->Rule.Prerequisites;
                if (std::any_of(Names.begin(), Names.end(),
                                [&](const std::string& N) { return Failed.count(Lower(N)); }))
                    LogException("Vdx9");
                else
                    Execute(*Loaded);
            }
            Done.insert(Lower(Field.Name));
            if (FFieldFailed)
                Failed.insert(Lower(Field.Name));
        }
        FField.clear();
        for (TLoadedRule* Loaded : RecordRules)
            Execute(*Loaded);
    }

    //! The built-in checks' log: the runner's findings.
    struct TFieldLog : TFieldCheckLog {
        explicit TFieldLog(TFDRulesRunner& Runner) : FRunner(Runner) {}
        void LogException(const std::string& Code) override { FRunner.LogException(Code); }
        TFDRulesRunner& FRunner;
    };
    //! The built-in checks' lookups: the runner's lookup manager.
    struct TFieldLookups : TFieldCheckLookups {
        explicit TFieldLookups(TLookupManager& Manager) : FManager(Manager) {}
        bool IsValueInLookup(std::string_view Value, const std::string& Table,
                             const std::string& Field) override {
            return FManager.IsValueInLookup(nullptr, Value, Table, Field);
        }
        bool GetLookupTableNotFound() const override { return false; }
        TLookupManager& FManager;
    };

    TRawDataCollectionValdrix& FCollection;
    TFDRulesBindings FBindings;
    TLookupManager FLookups;
    TFieldFormatChecks FChecks;
    std::vector<TLoadedRule> FRules;
    std::vector<std::pair<const TRawRecordSpec*, TRecordValues>> FLines;
    std::vector<TFinding> FFindings;
    int FLine = 0;
    std::string FField;
    bool FFieldFailed = false;
};

//! The findings listed in an expected-findings file ("Line,RecordType,Field,Code" after a header line).
std::vector<TFinding> ReadExpected(const fs::path& FileName) {
    std::ifstream In(FileName);
    std::vector<TFinding> Result;
    std::string Line;
    std::getline(In, Line);
    while (std::getline(In, Line)) {
        if (Line.empty() || Line[0] == '#')
            continue;
        std::vector<std::string> Parts;
        std::stringstream Items(Line);
        for (std::string Item; std::getline(Items, Item, ',');)
            Parts.push_back(Item);
        Parts.resize(4);
        Result.push_back({std::stoi(Parts[0]), Parts[1], Parts[2], Parts[3]});
    }
    std::sort(Result.begin(), Result.end());
    return Result;
}

// The rules of the table in rule-set order: the target field of each rule 1 to 46 (record level: empty).
TEST(FDRulesTable, RowsExpandToRulesOneToFortySixInOrder) {
    const char* const Targets[] = {"",
                                   "",
                                   "TotalDaysPaid",
                                   "Provider",
                                   "AccommodationCharge",
                                   "AccommodationBenefit",
                                   "TheatreCharge",
                                   "TheatreBenefit",
                                   "LabourWardCharge",
                                   "LabourWardBenefit",
                                   "ICUCharge",
                                   "ICUBenefit",
                                   "ProsthesisCharge",
                                   "ProsthesisBenefit",
                                   "PharmacyCharge",
                                   "PharmacyBenefit",
                                   "BundledCharges",
                                   "BundledBenefits",
                                   "OtherCharges",
                                   "OtherBenefits",
                                   "FEDeductible",
                                   "AncillaryBenefit",
                                   "MBSCharges",
                                   "TotalBenefits",
                                   "Postcode",
                                   "SeparationDate",
                                   "HospitalType",
                                   "ICUDays",
                                   "DRG",
                                   "DRGVersion",
                                   "AdmissionTime",
                                   "InfantWeight",
                                   "HoursofVentilation",
                                   "PrincipalMBSItem",
                                   "SecondaryMBSItem",
                                   "SecondaryMBSItem2",
                                   "SecondaryMBSItem3",
                                   "SecondaryMBSItem4",
                                   "SecondaryMBSItem5",
                                   "SecondaryMBSItem6",
                                   "SecondaryMBSItem7",
                                   "SecondaryMBSItem8",
                                   "SecondaryMBSItem9",
                                   "SeparationTime",
                                   "NonCertifiedDays",
                                   "PrincipalDiagnosis"};
    const std::vector<TFDRule> Rules = LoadRules();
    ASSERT_EQ(Rules.size(), std::size(Targets));
    for (const TFDRule& Rule : Rules) {
        SCOPED_TRACE("rule " + std::to_string(Rule.Number));
        EXPECT_EQ(Rule.TargetField, Targets[Rule.Number - 1]);
        EXPECT_EQ(Rule.TargetRecord, Rule.Number == 1   ? "File Header"
                                     : Rule.Number == 2 ? "Insurer Header"
                                                        : "Episode Record");
        EXPECT_EQ(Rule.RunOrders, "0/0");
        EXPECT_FALSE(Rule.Script.empty());
        EXPECT_NE(Rule.Script.back(), '\n');
        EXPECT_NE(Rule.Script.back(), '\r');
        // Every prerequisite and target names a field of the rule's record type (ignoring case).
        const TRawRecordSpec* Spec = FD().RecordSpecs->FindRecordSpec(Rule.TargetRecord);
        ASSERT_NE(Spec, nullptr);
        if (!Rule.TargetField.empty()) {
            EXPECT_NE(Spec->FindField(Rule.TargetField), nullptr) << Rule.TargetField;
        }
        for (const std::string& Name : Rule.Prerequisites)
            EXPECT_NE(Spec->FindField(Name), nullptr) << Name;
    }
    EXPECT_EQ(Rules[20].Prerequisites.back(), "ICUCharge");
    EXPECT_EQ(Rules[20].Prerequisites.size(), 16u);
    // Further occurrences read their own field and the other fields unchanged.
    EXPECT_NE(Rules[42].Script.find("CurrentRecord.SecondaryMBSItem9,"), std::string::npos);
    EXPECT_NE(Rules[42].Script.find("CurrentRecord.AdmissionDate"), std::string::npos);
}

// Every rule compiles against the bindings of script rules: a misspelt field, operation or argument count
// fails here.
TEST(FDRulesTable, EveryScriptCompiles) {
    TFDRulesBindings Bindings(*FD().RecordSpecs);
    for (const TFDRule& Rule : LoadRules()) {
        TScriptEngine Engine(Bindings.Registry);
        Bindings.Bind(Engine);
        Engine.SetSource(Rule.Script);
        bool Compiled = false;
        EXPECT_NO_THROW(Compiled = Engine.Compile()) << "rule " << Rule.Number;
        EXPECT_TRUE(Compiled) << "rule " << Rule.Number << ": " << Engine.CompileError().Message << " at "
                              << Engine.CompileError().Line << ":" << Engine.CompileError().Col;
    }
}

// The findings of rules 1 to 46 on the fixture files equal their expected-findings tables.
TEST(FDRulesRun, FixturesGiveTheExpectedFindings) {
    TFDRulesRunner Runner;
    for (const char* Name : {"FDRules1to46", "FDRulesLongFileHeader"}) {
        SCOPED_TRACE(Name);
        const std::vector<TFinding> Found = Runner.Run(cFixtures / (std::string(Name) + ".txt"));
        EXPECT_EQ(Describe(Found), Describe(ReadExpected(cFixtures / (std::string(Name) + ".expected.csv"))));
    }
}

// The sample file with rules 1 to 46: its planted faults as its README lists them for these rules.
TEST(FDRulesRun, SampleFileGivesItsPlantedFindings) {
    TFDRulesRunner Runner;
    const std::vector<TFinding> Found = Runner.Run(cRepository / "SampleData" / "BrelmFD1920Sample.txt");
    EXPECT_EQ(Describe(Found),
              Describe(ReadExpected(cRepository / "SampleData" / "BrelmFD1920Sample.rules1to46.csv")));
}

} // namespace
