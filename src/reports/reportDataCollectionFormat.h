// The data collection format report: the acceptance rule, every record type with its size, identification
// rule and fields with format, position and edit rules, the global rules, and the error codes.
#pragma once

#include "reports/reportBase.h"

class TRawDataCollectionValdrix;
class TRawFieldSpec;
class TRawRecordSpecs;
class TRules;

//! "Data Collection Format Report".
class TrptDataCollectionFormat : public TrptBase {
public:
    //! The report of Collection (not owned); it needs no validated file.
    explicit TrptDataCollectionFormat(TRawDataCollectionValdrix& Collection);
    void PrepareReport() override;

    //! The format and position lines of a field: its format string or "A%d", "N%d", "DATE"; "%d-%d"; and for
    //! a repeated field "%d times..." and the last occurrence's "%d-%d".
    static std::string FormatText(const TRawFieldSpec& Field);

private:
    void FillRecordSpecs(const TRawRecordSpecs& Specs, const std::string& ParentLabel, const TRules& Rules);

    TRawDataCollectionValdrix& FCollection;
    TMemTable* FFormat = nullptr; // the format table (owned by the base)
};
