// Field and index definitions of the dataset layer: data types, field kinds, index options and their lists.
#pragma once

#include "common/EnumSet.h"
#include "common/Exceptions.h"

#include <string>
#include <string_view>
#include <vector>

//! The data types of fields, numbered as the table files number them.
enum TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftHugeBlob,
    ftHugeClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftTimeStampEx,
    ftStringEx
};

//! The number of field types (the highest number plus one).
constexpr int FieldTypeCount = ftStringEx + 1;

//! How values of a field type are held and written.
enum class TValueClass {
    Text,       //!< bytes, written as they are
    Binary,     //!< bytes, written encoded
    Boolean,    //!< a truth value
    Integer,    //!< a 32-bit integer
    LargeInt,   //!< a 64-bit integer
    Float,      //!< a real number
    Date,       //!< a date-time without time of day
    Time,       //!< a time of day (the fraction of a date-time)
    DateTime,   //!< days since 1899-12-30 with the time as the fraction
    Unsupported //!< a type no table can hold
};

//! The value class of a field type.
TValueClass ValueClassOf(TFieldType Type) noexcept;
//! The name of a field type as table files write it ("String", "Integer", ...); "Unknown" when out of range.
const char* FieldTypeName(TFieldType Type) noexcept;

//! The kind of a field: stored data or computed when a record is read.
enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

//! The name of a field kind as table files write it ("Data", "Calculated", ...).
const char* FieldKindName(TFieldKind Kind) noexcept;

//! The definition of one field of a dataset.
struct TFieldDef {
    std::string Name;                          //!< the field's name, unique ignoring case
    TFieldType DataType = ftString;            //!< the data type
    int Size = 0;                              //!< characters of a String field; 0 for most other types
    bool Required = false;                     //!< a value is required
    std::string DisplayLabel;                  //!< the caption shown for the field; empty means the name
    std::string EditMask;                      //!< the edit mask of the window layer
    int DisplayWidth = -1;                     //!< characters shown; negative means the default
    bool ReadOnly = false;                     //!< the field cannot be changed
    bool Visible = true;                       //!< the field is shown
    TFieldKind FieldKind = TFieldKind::fkData; //!< data or computed
    std::string DefaultExpression;             //!< the default expression as text
};

//! The definitions of a dataset's fields in field order.
class TFieldDefs {
public:
    //! Adds a definition; raises EDatabaseError for an empty or duplicate name.
    TFieldDef& Add(const TFieldDef& Def);
    //! Adds a definition of Name, Type, Size and Required.
    TFieldDef& Add(const std::string& Name, TFieldType Type, int Size = 0, bool Required = false);
    //! Removes every definition.
    void Clear() noexcept { FItems.clear(); }
    //! The number of definitions.
    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    //! The definition at Index; raises EListError out of range.
    const TFieldDef& operator[](int Index) const;
    //! The definition at Index; raises EListError out of range.
    TFieldDef& operator[](int Index);
    //! The position of the definition named Name ignoring case, -1 when none.
    int IndexOf(std::string_view Name) const noexcept;
    //! The definitions as a vector.
    const std::vector<TFieldDef>& Items() const noexcept { return FItems; }

private:
    std::vector<TFieldDef> FItems;
};

//! The options of an index.
enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
//! A set of index options.
using TIndexOptions = EnumSet<TIndexOption>;

//! The definition of one index: its name, its fields and its options.
struct TIndexDef {
    std::string Name; //!< the index's name, unique ignoring case
    std::string
        Fields; //!< field names separated by ";"; a name may end in ":D" (descending), ":C" (ignoring case)
    std::string DescFields;  //!< field names separated by ";" that sort descending
    TIndexOptions Options;   //!< the options
    std::string DisplayName; //!< the name shown to the user
};

//! The definitions of a dataset's indexes in order.
class TIndexDefs {
public:
    //! Adds a definition; raises EDatabaseError for an empty or duplicate name or an empty field list.
    TIndexDef& Add(const TIndexDef& Def);
    //! Adds a definition of Name, Fields and Options.
    TIndexDef& Add(const std::string& Name, const std::string& Fields, TIndexOptions Options = {});
    //! Removes the definition named Name ignoring case; false when there is none.
    bool Remove(std::string_view Name);
    //! Removes every definition.
    void Clear() noexcept { FItems.clear(); }
    //! The number of definitions.
    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    //! The definition at Index; raises EListError out of range.
    const TIndexDef& operator[](int Index) const;
    //! The position of the definition named Name ignoring case, -1 when none.
    int IndexOf(std::string_view Name) const noexcept;
    //! The definition named Name ignoring case, nullptr when none.
    const TIndexDef* Find(std::string_view Name) const noexcept;
    //! The definitions as a vector.
    const std::vector<TIndexDef>& Items() const noexcept { return FItems; }

private:
    std::vector<TIndexDef> FItems;
};

//! One field of an index's field list with its modifiers.
struct TIndexField {
    std::string Name;             //!< the field's name
    bool Descending = false;      //!< sorts descending
    bool CaseInsensitive = false; //!< compares ignoring case
};

//! The fields of an index definition with the descending and case options applied to each.
std::vector<TIndexField> ParseIndexFields(const TIndexDef& Def);

//! The names of a ";"-separated field list, each trimmed; empty items are left out.
std::vector<std::string> SplitFieldList(std::string_view List);

//! Days since 1899-12-30 of a calendar date (no range check).
double EncodeDateDays(int Year, int Month, int Day) noexcept;
//! The calendar date of a date-time's day.
void DecodeDateDays(double DateTime, int& Year, int& Month, int& Day) noexcept;
//! The date-time's day as "yyyy-mm-dd".
std::string FormatISODate(double DateTime);
//! The date-time's time of day as "hh:nn:ss" (rounded to the second).
std::string FormatISOTime(double DateTime);
//! The date-time as "yyyy-mm-ddThh:nn:ss" (rounded to the second).
std::string FormatISODateTime(double DateTime);
//! Reads "yyyy-mm-dd", optionally followed by "T" or a blank and "hh:nn" or "hh:nn:ss[.zzz]", or a time
//! "hh:nn[:ss]" alone; false when Text is not such a valid date or time.
bool TryParseISODateTime(std::string_view Text, double& DateTime) noexcept;

//! True when A and B are equal ignoring the case of ASCII and Latin-1 letters.
bool SameTextLatin1(std::string_view A, std::string_view B) noexcept;
//! Compares A and B ignoring the case of ASCII and Latin-1 letters: negative, 0 or positive.
int CompareTextLatin1(std::string_view A, std::string_view B) noexcept;
//! The lower-case form of one ISO-8859-1 byte.
inline unsigned char LowerLatin1(unsigned char C) noexcept {
    if ((C >= 'A' && C <= 'Z') || (C >= 0xC0 && C <= 0xDE && C != 0xD7))
        return static_cast<unsigned char>(C + 32);
    return C;
}
