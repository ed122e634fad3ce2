// The program's rule utility library: text tests, conversions, lookups and questions about other records,
// each written to the processing log as a call and a result line while the log is logging.
#pragma once

#include "rules/unitRuleUtilityFunctionsAbstract.h"
#include "validation/unitFieldFormatChecks.h"
#include "validation/unitFormatStringValidator.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class TDataset;
class TField;
class TLookupManager;
class TLookupTable;
class TMemTable;
class TRawDataCollection;
class TRawDataValdrix;
class TRawDataset;

//! The rule utility library of one validation run. Answers about other records come from indexes built
//! once per run and per (record type, key fields), with the answers a scan of the dataset would give.
class TRuleUtilityFunctions : public TRuleUtilityFunctionsAbstract {
public:
    //! A library over Collection (its lookup files) and RawData (the datasets of the file); both borrowed and
    //! either may be null for a library that only registers its operations.
    TRuleUtilityFunctions(const TRawDataCollection* Collection, TRawDataValdrix* RawData);
    ~TRuleUtilityFunctions() override;

    // The operations rules call, as TRuleUtilityFunctionsAbstract describes them; each writes its call and
    // result lines while the processing log is logging.
    bool IsBlank(std::string_view Value) override;
    bool IsValueLeftJustifiedBlankFilled(std::string_view Value) override;
    bool IsValueLeftJustifiedZeroFilled(std::string_view Value) override;
    bool IsValueRightJustifiedZeroFilled(std::string_view Value) override;
    bool IsFloat(std::string_view Value) override;
    bool IsInteger(std::string_view Value) override;
    bool IsPositiveInteger(std::string_view Value) override;
    bool IsPositiveIntegerNotZero(std::string_view Value) override;
    bool IsPositiveFloat(std::string_view Value) override;
    bool IsPositiveFloatNotZero(std::string_view Value) override;
    bool IsValueInLookup(std::string_view Value, const std::string& LookupTable,
                         const std::string& LookupField) override;
    bool IsValueInLookupAndCheckDateActive(const std::string& Value, const std::string& LookupTable,
                                           const std::string& LookupField, const std::string& DateValue,
                                           const std::string& DateFormat,
                                           TDateActiveCheckType CheckType) override;
    bool IsValueInLookupAndCheckDateRangeActive(const std::string& Value, const std::string& LookupTable,
                                                const std::string& LookupField,
                                                const std::string& StartDateValue,
                                                const std::string& EndDateValue,
                                                const std::string& DateFormat,
                                                TDateActiveCheckType CheckType) override;
    double StringToDate(const std::string& Value, const std::string& Format) override;
    std::int32_t StringToInt(std::string_view Value) override;
    std::int32_t StringToIntDefault(std::string_view Value, std::int32_t Default) override;
    std::int64_t StringToInt64(std::string_view Value) override;
    std::int64_t StringToInt64Default(std::string_view Value, std::int64_t Default) override;
    double StringToFloat(std::string_view Value) override;
    double StringToFloatDefault(std::string_view Value, double Default) override;
    bool IsFormatted(const std::string& Value, const std::string& Format) override;
    std::int32_t CalculateLOS(const std::string& FirstDate, const std::string& SecondDate,
                              const std::string& Format) override;
    Variant GetValueFromLookup(const std::string& Value, const std::string& LookupTable,
                               const std::string& KeyField, const std::string& ResultFields) override;
    Variant GetValueFromLookupAndCheckDateActive(const std::string& Value, const std::string& LookupTable,
                                                 const std::string& KeyField, const std::string& ResultFields,
                                                 const std::string& DateValue, const std::string& DateFormat,
                                                 TDateActiveCheckType CheckType) override;
    Variant GetValueFromLookupAndCheckDateRangeActive(
        const std::string& Value, const std::string& LookupTable, const std::string& KeyField,
        const std::string& ResultFields, const std::string& StartDateValue, const std::string& EndDateValue,
        const std::string& DateFormat, TDateActiveCheckType CheckType) override;
    Variant CalcSummary(const std::string& RecordType, const std::string& SummaryFields,
                        const std::string& KeyValues) override;
    std::int32_t CalcRecordCount(const std::string& RecordType) override;
    bool IsTrimedValueInDataset(const std::string& RecordType, const std::string& KeyFields,
                                const std::string& Values) override;
    Variant GetTrimedValueFromDataset(const std::string& RecordType, const std::string& KeyFields,
                                      const std::string& Values, const std::string& ResultFields) override;
    bool IsValueInDataset(const std::string& RecordType, const std::string& KeyFields,
                          const std::string& KeyValue, const std::string& ResultFields) override;
    Variant GetValueFromDataset(const std::string& RecordType, const std::string& KeyFields,
                                const std::string& KeyValue, const std::string& ResultFields) override;
    std::int32_t GetCountFromDataset(const std::string& RecordType, const std::string& Fields,
                                     const std::string& Values) override;
    bool IsValueInList(const std::string& Value, const std::string& List) override;
    bool DoesRecordExist(const std::string& RecordType, const std::string& KeyValues) override;
    std::int32_t GetDatasetCount(const std::string& RecordType) override;
    std::string GetValueFromFirstRecInDataset(const std::string& RecordType,
                                              const std::string& FieldName) override;
    bool IsValueInLookupAt(const void* Site, std::string_view Value, const std::string& LookupTable,
                           const std::string& LookupField) override;

    //! The library as the built-in field checks ask it for lookups.
    TFieldCheckLookups& FieldCheckLookups() noexcept { return FFieldCheckLookups; }
    //! The parsed format strings of the run, each parsed once.
    TFormatStringValidators& FormatValidators() noexcept { return FFormatValidators; }
    //! The lookup tables of the run; null before the first lookup.
    TLookupManager* LookupManager() const noexcept { return FLookupManager.get(); }
    //! The collection given at creation.
    const TRawDataCollection* Collection() const noexcept { return FCollection; }
    //! The raw data given at creation.
    TRawDataValdrix* RawData() const noexcept { return FRawData; }
    //! The number of dataset indexes built so far (each once per run and key).
    std::size_t DatasetIndexCount() const noexcept { return FIndexes.size(); }

    //! Set once a lookup found no table for its name; never reset.
    bool LookupTableNotFound = false;
    //! The name of the record type being validated (kept for the validator).
    std::string CurrentRecordName;
    //! The dataset of the record type being validated; a "[Column]" in a lookup name is read from it.
    TDataset* CurrentDataset = nullptr;

    //! The error line written when a lookup table is missing.
    static constexpr const char* cstrLOOKUP_NOT_FOUND_LINE = "Lookup table not found";
    //! The processing message banked when a lookup table is missing.
    static constexpr const char* cstrLOOKUP_NOT_FOUND_MESSAGE = "One or more lookup tables were not found.";

    //! An index of one dataset built for the run (first record or count by key).
    struct TKeyIndex;
    //! Sums of one list of summary fields over the keys of one index table that have many records.
    struct TKeptSums;
    //! The fields of one question GetValueFromDataset is asked of a dataset.
    struct TValueQuery;

    //! The fewest records of a key whose sum is kept for the run: summing a key's records again for each
    //! record that asks costs the square of the records sharing it.
    static constexpr std::size_t cKeptSumRecords = 16;

private:
    class TLookups : public TFieldCheckLookups {
    public:
        explicit TLookups(TRuleUtilityFunctions& Owner);
        bool IsValueInLookup(std::string_view Value, const std::string& LookupTable,
                             const std::string& LookupField) override;
        bool IsValueInFieldLookup(std::string_view Value, const std::string& LookupTable,
                                  const std::string& LookupField, TFieldLookup& Resolved) override;
        bool GetLookupTableNotFound() const override { return FOwner.LookupTableNotFound; }

    private:
        TRuleUtilityFunctions& FOwner;
        const std::uint64_t FSerial; // tells these lookups from those of another library, in TFieldLookup
    };

    //! What IsValueInLookupAt found for one place of a call: the table and column of its names as spelt.
    struct TLookupSite {
        const void* Site = nullptr;
        std::string LookupTable;
        std::string LookupField;
        TLookupTable* Table = nullptr; // owned by FLookupManager
        int Column = 0;
    };
    static constexpr std::size_t cLookupSiteCount = 256;

    TLookupManager& Lookups();
    void CheckTableNotFound();
    bool IsValueInLookupView(std::string_view Value, const std::string& LookupTable,
                             const std::string& LookupField);
    TRawDataset* Dataset(const std::string& RecordType, const char* CallerName) const;
    double ConvertDate(const std::string& Value, const std::string& Format);
    Variant DoGetValueFromDataset(const std::string& RecordType, const std::string& KeyFields,
                                  const std::string& KeyValue, const std::string& ResultFields,
                                  bool& HasDataset);
    bool FindTrimmed(const char* CallerName, const std::string& RecordType, const std::string& KeyFields,
                     const std::string& Values, TRawDataset*& Found, int& Position);
    TKeyIndex& Index(TRawDataset& Dataset, int Kind, const std::string& Signature);
    //! The key values of KeyValues as DoesRecordExist and CalcSummary read them; the last text's are kept.
    const std::vector<Variant>& KeyList(const std::string& KeyValues, const char* CallerName);
    //! The kept sums of SummaryFields over the keys of Table, emptied when Table's rows changed.
    TKeptSums& KeptSums(TMemTable& Table, const std::string& SummaryFields);
    //! The fields of KeyFields and ResultFields in Dataset, found once per dataset and lists.
    TValueQuery& ValueQuery(TRawDataset& Dataset, const std::string& KeyFields,
                            const std::string& ResultFields);
    //! Dataset.GetFieldList(Names), with the fields' positions found once per dataset and list.
    std::vector<TField*> FieldList(TRawDataset& Dataset, const std::string& Names);

    const TRawDataCollection* FCollection;
    TRawDataValdrix* FRawData;
    TFormatStringValidators FFormatValidators;
    std::unique_ptr<TLookupManager> FLookupManager;
    TLookups FFieldCheckLookups{*this};
    // The places of IsValueInLookupAt calls by a few bits of their address; a place that shares its slot
    // with another is resolved again when it comes back.
    std::vector<TLookupSite> FLookupSites;
    std::map<std::tuple<const TRawDataset*, int, std::string>, std::unique_ptr<TKeyIndex>> FIndexes;
    std::string FKeyText;            // the key text read last
    std::vector<Variant> FKeyValues; // its values, while FKeyRead
    bool FKeyRead = false;
    // Per index table and summary field list: the sums kept over its keys' records.
    std::map<const TMemTable*, std::map<std::string, std::unique_ptr<TKeptSums>, std::less<>>> FKeptSums;
    // The answer DoesRecordExist gave last: for a key text asked of an index table holding Rows rows.
    struct {
        const TMemTable* Table = nullptr;
        std::size_t Rows = 0;
        std::string KeyValues;
        bool Result = false;
    } FLastExists;
    // Per dataset, key field list and result field list: the question's fields and index.
    std::map<
        const TRawDataset*,
        std::map<std::string, std::map<std::string, std::unique_ptr<TValueQuery>, std::less<>>, std::less<>>>
        FValueQueries;
    // Per dataset and field list text: the positions of the listed fields.
    std::map<const TRawDataset*, std::map<std::string, std::vector<int>, std::less<>>> FFieldLists;
};
