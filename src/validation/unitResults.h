// The counts of a validation as the acceptance rules see them: the object "Results" and its classes.
#pragma once

#include "rules/unitValidateAction.h"
#include "script/runtime/Variant.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TResultsSummaries;
class TScriptEngine;
class TSummaryDataset;

//! The counts of one record type.
class TRecordResults {
public:
    //! Every count 0 and no name.
    TRecordResults() = default;
    //! The counts of a record type's summary (built when it is not yet); the empty object for null.
    explicit TRecordResults(TSummaryDataset* Summary);
    virtual ~TRecordResults() = default;

    //! The records with the action of ordinal Action; 0 for an ordinal that is no action.
    std::int32_t GetRecordsByAction(std::int64_t Action) const noexcept;
    //! The sum of GetRecordsByAction over Actions, an array of ordinals (a single ordinal counts once).
    std::int32_t GetRecordsByActions(const Variant& Actions) const;
    //! GetRecordsByAction as a percentage of TotalRecords (single precision); the integer 0 without records.
    virtual Variant GetPCRecordsByAction(std::int64_t Action) const;
    //! GetRecordsByActions as a percentage of TotalRecords (single precision); the integer 0 without records.
    virtual Variant GetPCRecordsByActions(const Variant& Actions) const;

    //! Defines the script class "TRecordResults" with its six read-only properties, and the action constants.
    static void RegisterClasses(TScriptEngine& Engine);
    //! Adds the named constants vaNoAction = 1 ... vaNonCritical = 7.
    static void RegisterActionConstants(TScriptEngine& Engine);

    //! Records of the record type found in the file.
    std::int32_t TotalRecords = 0;
    //! Rows of the errors table that belong to the record type.
    std::int32_t TotalExceptions = 0;
    //! Records per action.
    std::array<std::int32_t, cintACTION_COUNT> RecordsByAction{};
    //! The record type's name.
    std::string RecordName;

    //! The script class name.
    static constexpr const char* cstrCLASS = "TRecordResults";
};

//! The counts of the whole file, with the counts of each record type.
class TResults : public TRecordResults {
public:
    //! The counts of Summaries (which builds them all); every count 0 and no record type for null.
    explicit TResults(TResultsSummaries* Summaries);
    ~TResults() override;
    TResults(const TResults&) = delete;
    TResults& operator=(const TResults&) = delete;

    //! As for a record type, in double precision.
    Variant GetPCRecordsByAction(std::int64_t Action) const override;
    //! As for a record type, in double precision.
    Variant GetPCRecordsByActions(const Variant& Actions) const override;
    //! The counts of the first record type whose name equals Name ignoring case; EmptyResults when none.
    const TRecordResults& ResultsByRecord(std::string_view Name) const;
    //! The counts of each record type, in the order of the summaries.
    const std::vector<std::unique_ptr<TRecordResults>>& RecordResults() const noexcept {
        return FRecordResults;
    }
    //! The counts of no record type.
    const TRecordResults& EmptyResults() const noexcept { return *FEmptyResults; }

    //! Defines "TRecordResults", then "TResults" with its seven read-only properties, and the constants.
    void RegisterClasses(TScriptEngine& Engine) const;
    //! Binds the script variable "Results" to this object.
    void RegisterObjects(TScriptEngine& Engine);

    //! The script class name.
    static constexpr const char* cstrCLASS = "TResults";
    //! The script variable's name.
    static constexpr const char* cstrOBJECT = "Results";

private:
    std::vector<std::unique_ptr<TRecordResults>> FRecordResults;
    std::unique_ptr<TRecordResults> FEmptyResults;
};
