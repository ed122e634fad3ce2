// The consistency report of a data collection: field layouts, lookup tables, format strings, error codes,
// rules.
#pragma once

#include "common/unitStringList.h"

#include <memory>
#include <string>
#include <vector>

class TRawDataCollection;
class TRawDataCollectionValdrix;
class TRawRecordSpec;
class TRawRecordSpecs;
class TRule;
class TRules;

//! Checks the file format of a data collection: overlapping, misordered and uncovered field positions, record
//! sizes and lookup tables. Every report line begins with "ERROR:", "WARNING:" or "NOTE:".
class TCollectionConsistency {
public:
    //! A report over Collection (borrowed; it must outlive the report object).
    explicit TCollectionConsistency(const TRawDataCollection& Collection);
    virtual ~TCollectionConsistency();
    TCollectionConsistency(const TCollectionConsistency&) = delete;
    TCollectionConsistency& operator=(const TCollectionConsistency&) = delete;

    //! Appends the findings of the record type RecordSpec, named in the report by Label, to Notes.
    virtual void CheckRecordSpec(TStringList& Notes, const TRawRecordSpec& RecordSpec,
                                 const std::string& Label);
    //! The findings of every record type of the file format, parents before their children.
    virtual TStringList CheckConsistency();

    //! The label of the record type at Position (from 1) under the record type labelled ParentLabel ("" at
    //! the top level): "2", "2.1".
    static std::string RecordLabel(const std::string& ParentLabel, int Position);
    //! Whether a rule line logs an error code ("LogException" in any case); Code is then the text inside the
    //! first parentheses after it without its first and last character (empty without a closing parenthesis).
    static bool FindLoggedCode(const std::string& Line, std::string& Code);

protected:
    //! The collection reported on.
    const TRawDataCollection& FCollection;

private:
    void CheckRecordSpecs(TStringList& Notes, const TRawRecordSpecs& Specs, const std::string& ParentLabel);
};

//! Adds to the file-format checks those of the program's collections: format strings, error codes of fields
//! and rules, rules aimed at unknown record types or fields, rules that do not compile, cyclic prerequisites
//! and the error-code table. A report without findings is the single line "No errors found!".
class TCollectionConsistencyValdrix : public TCollectionConsistency {
public:
    //! A report over Collection (borrowed; it must outlive the report object).
    explicit TCollectionConsistencyValdrix(TRawDataCollectionValdrix& Collection);
    ~TCollectionConsistencyValdrix() override;

    //! The file-format checks of RecordSpec, then the checks of its fields and record rules against the error
    //! codes.
    void CheckRecordSpec(TStringList& Notes, const TRawRecordSpec& RecordSpec,
                         const std::string& Label) override;
    //! The whole report: every record type, the rule set and the error-code table.
    TStringList CheckConsistency() override;

    //! The rules of the collection's edit-rules table as rules that do nothing when run, each followed by its
    //! copies for the further occurrences of a repeated target field; an empty set without a table. Raises
    //! the table's error for a missing column and EConvertError for a run order that is not a whole number.
    static std::unique_ptr<TRules> ReadEditRules(TRawDataCollectionValdrix& Collection);

private:
    class TRuleSet;

    void CheckCodes(TStringList& Notes, const std::vector<TRule*>& Rules, const std::string& Prefix) const;
    void CheckRules(TStringList& Notes, const TRules& Rules) const;
    void CheckErrorCodeTable(TStringList& Notes) const;

    TRawDataCollectionValdrix& FCollectionValdrix; // the collection with its error codes and rules
    TRules* FReportRules = nullptr; // the rule set of the report being built, shared by its parts
};
