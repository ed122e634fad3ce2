// Field frequencies of a validated file: per record type, one Value/Frequency table per field, built on
// request.
#pragma once

#include "validation/unitSummaryDatasets.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMemTable;
class TRawFieldSpec;

//! The frequency table of one field: each distinct value with the number of records holding it.
class TFieldStatisticsDataset {
public:
    //! A table over an open Value/Frequency Table (taken over) of the field FieldName, whose spec is
    //! FieldSpec (null for a dataset column that is not a field of the record type).
    TFieldStatisticsDataset(const TRawFieldSpec* FieldSpec, std::unique_ptr<TMemTable> Table,
                            std::string FieldName);
    ~TFieldStatisticsDataset();
    TFieldStatisticsDataset(const TFieldStatisticsDataset&) = delete;
    TFieldStatisticsDataset& operator=(const TFieldStatisticsDataset&) = delete;

    //! The field's spec; null for a dataset column that is not a field of the record type.
    const TRawFieldSpec* FieldSpec() const noexcept { return FFieldSpec; }
    //! The table: columns Value (text) and Frequency (integer), unique index "PK" on Value selected.
    TMemTable& Table() const noexcept { return *FTable; }
    //! The field's name.
    const std::string& FieldName() const noexcept { return FFieldName; }

    //! The name of the index on Value.
    static constexpr const char* cstrPK = "PK";

private:
    const TRawFieldSpec* FFieldSpec;
    std::unique_ptr<TMemTable> FTable; // owned
    std::string FFieldName;
};

//! The frequency tables of one record type, in the order they were built.
class TFieldStatisticsCollection : public TBaseSummaryDataset {
public:
    TFieldStatisticsCollection();
    ~TFieldStatisticsCollection() override;

    //! Nothing: frequency tables are built on request.
    void Build() override {}
    //! The number of tables built so far.
    int GetCount() const noexcept { return static_cast<int>(FItems.size()); }
    //! The table at Index; raises ESummaryError "%d not in TFieldStatisticsCollection".
    TFieldStatisticsDataset& GetItem(int Index) const;
    //! The table whose field name equals FieldName with case; null when none is built.
    TFieldStatisticsDataset* FindFieldStatistics(std::string_view FieldName) const;
    //! The table of FieldName, built when missing; raises ESummaryError "(%s) not in
    //! TFieldStatisticsCollection" when there is still none.
    TFieldStatisticsDataset& GetFieldStatistics(const std::string& FieldName);
    //! Builds the tables of the fields named in FieldNames (separated by ";"), or of every field of the
    //! record type when it is empty, in one walk over the records. Fields that have a table keep it. A name
    //! that is not a column of the dataset raises EDatabaseError. A cancel on the progress channel frees
    //! every table of the record type.
    void BuildFrequencies(std::string_view FieldNames);

    //! Text width of the Value column for a dataset column of a type with no width of its own.
    static constexpr int cintDEFAULT_VALUE_WIDTH = 20;

private:
    std::vector<std::unique_ptr<TFieldStatisticsDataset>> FItems;
};
