// Edit rules run as scripts: the rule set read from a collection's edit-rules table, the script rule, and the
// bindings through which scripts reach the record, the validate log and the rule utility library.
#pragma once

#include "rules/unitRules.h"
#include "script/runtime/Variant.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDataset;
class TField;
class TRawDataCollection;
class TRawRecordSpecs;
class TRulesCache;
class TRuleUtilityFunctions;
class TScriptEngine;
class TScriptRegistry;
class TRawDataset;

//! One property of CurrentRecord: reads a field of the dataset it is bound to.
class TFieldGetterAbstract {
public:
    //! A getter for the field named Name.
    explicit TFieldGetterAbstract(std::string Name) : FName(std::move(Name)) {}
    virtual ~TFieldGetterAbstract() = default;
    TFieldGetterAbstract(const TFieldGetterAbstract&) = delete;
    TFieldGetterAbstract& operator=(const TFieldGetterAbstract&) = delete;

    //! Binds the getter to Dataset (null: unbound).
    virtual void Bind(TDataset* Dataset) = 0;
    //! The value for a script, written to the processing log while it is logging.
    virtual Variant Read() const = 0;
    //! The name the getter was made for.
    const std::string& Name() const noexcept { return FName; }

private:
    std::string FName;
};

//! Reads a dataset field by the field's data type; an unbound getter gives the empty text.
class TFieldGetter : public TFieldGetterAbstract {
public:
    //! A getter of the field Name; with StripPrefix the dataset field is Name without its first character.
    TFieldGetter(std::string Name, bool StripPrefix)
        : TFieldGetterAbstract(std::move(Name)), FStripPrefix(StripPrefix) {}
    void Bind(TDataset* Dataset) override;
    Variant Read() const override;
    //! The bound field, null when unbound.
    TField* Field() const noexcept { return FField; }

private:
    TField* FField = nullptr;
    TRawDataset* FRaw = nullptr; // the bound dataset when it is a raw dataset
    bool FStripPrefix;
};

//! Gives the specified line length of the bound raw dataset's or scanned line's record type; 0 for other
//! datasets.
class TRecordSizeFieldGetter : public TFieldGetterAbstract {
public:
    using TFieldGetterAbstract::TFieldGetterAbstract;
    void Bind(TDataset* Dataset) override;
    Variant Read() const override;
    //! The bound record size.
    std::uint16_t RecordSize() const noexcept { return FRecordSize; }

private:
    std::uint16_t FRecordSize = 0;
};

//! The value of Field as a rule reads its Value: the dataset's value of the field, kept as it is typed.
Variant ScriptFieldValue(const TField& Field);

//! The object scripts know as CurrentRecord; its properties are the getters of the bindings.
class TCurrentRecord {};

//! The bindings of one rule set: the script classes, constants and named objects (registered once in a
//! registry that every rule's engine shares), and the CurrentRecord getters shared by all rules.
class TRuleScripterFunctions {
public:
    //! Bindings with one getter per distinct field name of Collection's record types (may be null: no
    //! getters).
    explicit TRuleScripterFunctions(const TRawDataCollection* Collection);
    ~TRuleScripterFunctions();
    TRuleScripterFunctions(const TRuleScripterFunctions&) = delete;
    TRuleScripterFunctions& operator=(const TRuleScripterFunctions&) = delete;

    //! Adds a getter for every field name not yet known, record types depth first, then "_LineSize" and
    //! "_SpecifiedLineSize".
    void AddFieldGetters(const TRawRecordSpecs& RecordSpecs);
    //! Binds every getter to Dataset unless it is the dataset bound last.
    void BindDataset(TDataset* Dataset);
    //! Unbinds every getter and forgets the dataset bound last (its object is about to go).
    void ForgetDataset();
    //! Registers the bindings with Engine (classes and constants only when its registry is not this one) and
    //! binds CurrentRecord to it. A foreign registry must not outlive these bindings.
    void RegisterFunctions(TScriptEngine& Engine);
    //! Makes the design objects and binds them to Engine as ValidateLog, ValidateState, CurrentDataset and
    //! UtilsLibrary, so that scripts compile and run without a validation: the log accepts every call and
    //! records nothing, the library answers lookups from the collection's tables.
    void RegisterDesignObjects(TScriptEngine& Engine);

    //! The registry the rules' engines share.
    const std::shared_ptr<TScriptRegistry>& Registry() const noexcept { return FRegistry; }
    //! The object scripts know as CurrentRecord.
    TCurrentRecord& CurrentRecord() noexcept { return FCurrentRecord; }
    //! The dataset the getters were bound to last.
    TDataset* BoundDataset() const noexcept { return FBoundDataset; }
    //! The number of getters.
    int GetterCount() const noexcept { return static_cast<int>(FGetters.size()); }
    //! The getter named Name (ignoring case), null when none.
    TFieldGetterAbstract* FindGetter(std::string_view Name) const;

    //! The script class of ValidateLog.
    static constexpr const char* cstrVALIDATELOG_CLASS = "TValidateLog";
    //! The script class of ValidateState.
    static constexpr const char* cstrVALIDATESTATE_CLASS = "TValidationState";
    //! The script class of CurrentDataset.
    static constexpr const char* cstrDATASET_CLASS = "TRawDataset";
    //! The script class of the fields FieldByName gives.
    static constexpr const char* cstrFIELD_CLASS = "TField";
    //! The script class of UtilsLibrary.
    static constexpr const char* cstrUTILS_CLASS = "TRuleUtilityFunctions";
    //! The script class of CurrentRecord.
    static constexpr const char* cstrCURRENTRECORD_CLASS = "TCurrentRecord";

private:
    struct TNameLess {
        using is_transparent = void;
        bool operator()(std::string_view A, std::string_view B) const noexcept;
    };

    void AddGetter(std::unique_ptr<TFieldGetterAbstract> Getter);
    void AddRecordGetters(const TRawRecordSpecs& RecordSpecs);
    void RegisterClasses(TScriptRegistry& Registry);

    std::shared_ptr<TScriptRegistry> FRegistry;
    TCurrentRecord FCurrentRecord;
    TDataset* FBoundDataset = nullptr;
    std::vector<std::unique_ptr<TFieldGetterAbstract>> FGetters;
    std::map<std::string, std::size_t, TNameLess> FGetterIndex;
    const TRawDataCollection* FCollection = nullptr;
    std::unique_ptr<TRawDataset> FDesignDataset;
    std::unique_ptr<TRuleUtilityFunctions> FDesignLibrary;
    std::unique_ptr<TValidateLogAbstract> FDesignLog;
};

//! An edit rule whose check is its script text, compiled at its first run against the rule set's bindings.
class TRuleScript : public TRule {
public:
    //! A rule without text over Functions (not owned) of Collection (not owned, may be null).
    TRuleScript(TRuleScripterFunctions& Functions, const TRawDataCollection* Collection);
    ~TRuleScript() override;

    //! Reads the rule from the current row of an edit-rules table and makes its further occurrences when its
    //! field repeats; raises the table's error for a missing column or a run order that is not a number.
    void LoadFromDataset(TDataset& Row);
    //! Compiles the text against the bindings; raises the compile error.
    void Compile();
    //! The rule copies made for the further occurrences of a repeated target field; the caller takes them.
    std::vector<std::unique_ptr<TRuleScript>> TakeOccurrences() { return std::move(FOccurrences); }

    void SetCurrentDataset(TDataset* Dataset) override;
    void SetUtilsLibrary(TRuleUtilityFunctionsAbstract* Library) override;
    void SetValidateLog(TValidateLogAbstract* Log) override;
    //! Whether the text fails to compile, tried in a separate engine with fresh bindings.
    bool DoesRuleHaveErrors() override;
    void ForgetBindings() override;

    //! Whether the current text has compiled.
    bool IsCompiled() const noexcept { return FCompiledVersion == GetRuleLinesVersion(); }
    //! Whether the script was stopped by its statement budget in this validation; it is then not run again
    //! until the next validation (or a new text), each run logging "Vdx8" at once.
    bool IsOutOfStatements() const noexcept { return FOutOfStatements; }
    //! Whether the last compile reported an error.
    bool HasCompileError() const noexcept { return FCompileError; }
    //! The message of the last compile error.
    const std::string& CompileErrorMessage() const noexcept { return FCompileErrorMessage; }
    //! The line (from 1) of the rule's text at which the last compile error was found.
    int CompileErrorLine() const noexcept { return FCompileErrorLine; }
    //! Sets the row (from 1) of the edit-rules table the rule was read from; 0 for a rule of no table.
    void SetTableRow(int Row) noexcept { FTableRow = Row; }
    //! The row (from 1) of the edit-rules table the rule was read from, 0 when none.
    int TableRow() const noexcept { return FTableRow; }
    //! The processing message naming this rule (table row, record type and field) and the compile error
    //! Message, with its line when the compiler gave one.
    std::string CompileFailureNotice(const std::string& Message) const;

    //! The finding logged when a script does not compile or fails.
    static constexpr const char* cstrSCRIPT_FAILED_CODE = "Vdx8";
    //! The processing message of a script that does not compile.
    static constexpr const char* cstrCOMPILE_FAILED_MESSAGE = "One or more scripts could not be compiled.";
    //! The processing message of a script that failed while running.
    static constexpr const char* cstrRUN_FAILED_MESSAGE = "One or more scripts failed to run.";
    //! The help topic of a script that failed while running.
    static constexpr const char* cstrRUN_FAILED_TOPIC = "After Processing - Script Crash";

protected:
    //! Compiles when needed and runs the script; compile and run failures become "Vdx8" and log lines.
    void Execute() override;

private:
    void BindScriptObjects();
    void BindLog();
    void LogFailure(const std::string& Line);
    std::string OutOfStatementsMessage() const;

    TRuleScripterFunctions& FFunctions;
    const TRawDataCollection* FCollection;
    std::unique_ptr<TScriptEngine> FEngine;
    std::uint64_t FCompiledVersion = ~std::uint64_t{0};
    bool FCompileError = false;
    bool FOutOfStatements = false; // stopped by the statement budget in this validation
    std::string FCompileErrorMessage;
    int FCompileErrorLine = 0;
    int FTableRow = 0;
    std::vector<std::unique_ptr<TRuleScript>> FOccurrences;
};

//! The rule set of a collection's edit-rules table; its rules share one set of bindings.
class TRulesScript : public TRules {
public:
    //! The rules of EditRules (null: an empty set) for Collection.
    TRulesScript(TDataset* EditRules, const TRawDataCollection& Collection);
    //! Frees the rules, then the bindings.
    ~TRulesScript() override;

    //! Replaces the rules by those of EditRules, each followed by its further occurrences.
    void LoadRuleSet(TDataset* EditRules, const TRawDataCollection& Collection);
    //! Also unbinds the shared getters, so that a reused set never reads a freed dataset.
    void ForgetBindings() override;
    //! The shared bindings; null for an empty set.
    TRuleScripterFunctions* Functions() const noexcept { return FFunctions.get(); }

private:
    std::unique_ptr<TRuleScripterFunctions> FFunctions;
};

//! Registers the maker of script rule sets (from the collection's edit-rules table) with Cache.
void RegisterScriptRulesFactory(TRulesCache& Cache);
