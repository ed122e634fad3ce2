// Translations of today's field names into the column names of the department's older raw-data tables.
#pragma once

#include <map>
#include <string>

//! One translation: a field of a record type of a table layout and its column name.
struct TFieldNameMapping {
    std::string TableCode;  //!< the layout: a collection name and the year 0809 ("BrelmFD0809")
    std::string RecordName; //!< the record type
    std::string FieldName;  //!< the field of the current file format
    std::string ColumnName; //!< the column of the raw-data tables
};

//! The translations by key, compared ignoring case; the first translation of a key stays.
class TFieldNameMappingList {
public:
    //! The key of a translation: the three names each followed by "&@".
    static std::string MakeKey(const std::string& TableCode, const std::string& RecordName,
                               const std::string& FieldName);
    //! Adds a translation; with Count > 0 one per occurrence of a repeated field.
    void AddMapping(const std::string& TableCode, const std::string& RecordName, const std::string& FieldName,
                    const std::string& ColumnName, int Count);
    //! The column of a field of a collection (its code less the last four characters); '' when none.
    std::string Lookup(const std::string& CollectionCode, const std::string& RecordName,
                       const std::string& FieldName) const;
    //! The number of translations.
    std::size_t Count() const noexcept { return FItems.size(); }

private:
    struct TLess {
        bool operator()(const std::string& A, const std::string& B) const;
    };
    void Add(const std::string& TableCode, const std::string& RecordName, const std::string& FieldName,
             const std::string& ColumnName);
    std::map<std::string, TFieldNameMapping, TLess> FItems;
};

//! The translations of the department's 2008-09 layouts, filled on first use.
const TFieldNameMappingList& FieldNameMapping();
