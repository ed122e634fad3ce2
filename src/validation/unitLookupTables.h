// Lookup tables of a validation run: the tables in memory with their caches, and the manager that opens them.
#pragma once

#include "common/Exceptions.h"
#include "common/unitTypes.h"
#include "foundation/unitTextKeyMap.h"
#include "script/runtime/Variant.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TDataset;
class TField;
class TRawDataCollection;
class TXMLDataset;

//! A lookup file exists but could not be opened.
VALDRIX_DECLARE_EXCEPTION(ELookupTableCantOpen, Exception);

//! One lookup file in memory: membership, date-checked membership and value lookups on any of its columns.
//! Keys are matched ignoring case, except in the short-list form, where the first column of a small table
//! is matched exactly.
class TLookupTable {
public:
    //! The start and end of a row's period, each possibly absent.
    struct TPeriod {
        bool HasStart = false;
        bool HasEnd = false;
        double Start = 0;
        double End = 0;
    };

    //! A short-list table's first-column values, commas included, fit in this many characters.
    static constexpr std::size_t ShortListLimit = 50;

    //! Loads FileName (".DAT" preferred to ".XML" beside it); raises ELookupTableCantOpen when it cannot be
    //! opened or read, after logging it and banking a message that names the file and the reason.
    explicit TLookupTable(const std::filesystem::path& FileName);
    ~TLookupTable();
    TLookupTable(const TLookupTable&) = delete;
    TLookupTable& operator=(const TLookupTable&) = delete;

    //! Whether a row's column FieldName holds Value.
    bool IsValueInLookup(std::string_view FieldName, std::string_view Value);
    //! The slot of column FieldName for IsValueInColumn; it stays the column's slot while the table lives.
    int ColumnSlot(std::string_view FieldName);
    //! IsValueInLookup on the column of Slot.
    bool IsValueInColumn(int Slot, std::string_view Value);
    //! Whether a row whose column FieldName holds Value is in force at Date under CheckType.
    bool IsValueActive(std::string_view FieldName, std::string_view Value, double Date,
                       TDateActiveCheckType CheckType);
    //! Whether a row whose column FieldName holds Value is in force during RangeStart..RangeEnd under
    //! CheckType.
    bool IsValueActiveInRange(std::string_view FieldName, std::string_view Value, double RangeStart,
                              double RangeEnd, TDateActiveCheckType CheckType);
    //! The columns ResultFields (";"-separated) of the first row whose column FieldName holds Value: one
    //! value, or an array for several; Null when no row does.
    Variant GetValue(std::string_view FieldName, std::string_view Value, std::string_view ResultFields);
    //! GetValue of the first row of that key in force at Date; Null when none is.
    Variant GetValueActive(std::string_view FieldName, std::string_view Value, std::string_view ResultFields,
                           double Date, TDateActiveCheckType CheckType);
    //! An array with GetValue's result for every row of that key in force during RangeStart..RangeEnd, in
    //! key order; Null when none is.
    Variant GetValueActiveInRange(std::string_view FieldName, std::string_view Value,
                                  std::string_view ResultFields, double RangeStart, double RangeEnd,
                                  TDateActiveCheckType CheckType);

    //! The table read from the file.
    TXMLDataset& Dataset() noexcept { return *FDataset; }
    //! The file the table was read from.
    const std::filesystem::path& FileName() const noexcept { return FFileName; }
    //! The name of the first column.
    const std::string& KeyFieldName() const noexcept { return FKeyFieldName; }
    //! True while first-column membership is answered from the short value list.
    bool ShortListForm() const noexcept { return FShortListForm; }
    //! The short value list: ",", then each first-column value followed by ","; empty when not used.
    const std::string& ValueList() const noexcept { return FValueList; }
    //! True when membership answers are not cached.
    bool CacheDisabled() const noexcept { return FCacheDisabled; }
    //! The number of membership answers cached.
    std::size_t CacheCount() const noexcept { return FCacheCount; }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view S) const noexcept { return std::hash<std::string_view>{}(S); }
    };
    using TAnswers = std::unordered_map<std::string, bool, THash, std::equal_to<>>;

    //! Keys that compare ignoring case, as the column's case-insensitive index does.
    struct TFoldedKeys {
        static std::uint32_t Hash(std::string_view Key) noexcept;
        static bool Same(std::string_view Held, std::string_view Key) noexcept;
    };
    //! The rows of one key: the positions First.. First + Count - 1 of the column's index.
    struct TKeyRows {
        std::uint32_t First = 0;
        std::uint32_t Count = 0;
    };
    //! A column's keys (as the first row of each spells it) and their rows.
    using TKeyMap = TTextKeyTable<TFoldedKeys, TKeyRows>;

    //! What the table keeps for one column that was asked about.
    struct TKeyColumn {
        std::string Name;      // the column's name as first asked
        int FieldIndex = -1;   // its field; -1 when the table has no such column
        std::string IndexName; // its case-insensitive index, once made
        bool BlankAnswerKnown = false;
        bool BlankAnswer = false;  // membership of a blank value
        TAnswers Answers;          // membership by exact value
        bool ShortListKey = false; // the first column of a short-list table: answered from the list
        bool KeyMapTried = false;  // BuildKeyMap ran
        bool KeyMapMade = false;   // KeyMap answers for the index; else search the index
        TKeyMap KeyMap;
    };

    TKeyColumn& Column(std::string_view FieldName) {
        return *FColumns[static_cast<std::size_t>(ColumnSlot(FieldName))];
    }
    bool IsValueInKeyColumn(TKeyColumn& Key, std::string_view Value);
    bool Search(TKeyColumn& Column, std::string_view Value, std::size_t& KeyRows);
    void BuildKeyMap(TKeyColumn& Column);
    bool RowHasKey(const TKeyColumn& Column);
    const std::vector<TField*>& ResultList(std::string_view ResultFields);
    template <class TVisit> bool WalkKeyRows(TKeyColumn& Column, std::size_t KeyRows, TVisit Visit);
    bool ShortListAnswer(const TKeyColumn& Column, std::string_view Value, bool& Answer) const;
    TPeriod RowPeriod();
    bool RowActiveAt(double Date, TDateActiveCheckType CheckType);
    bool RowActiveDuring(double RangeStart, double RangeEnd, TDateActiveCheckType CheckType);
    template <class TVisit> void ScanKey(TKeyColumn& Column, std::string_view Value, TVisit Visit);
    template <class TActive>
    bool AnyActive(std::string_view FieldName, std::string_view Value, TActive Active);
    template <class TActive>
    Variant ActiveValues(std::string_view FieldName, std::string_view Value, std::string_view ResultFields,
                         bool All, TActive Active);
    Variant RowValues(const std::vector<TField*>& Results);
    void ForgetAnswers();

    std::unique_ptr<TXMLDataset> FDataset;
    std::filesystem::path FFileName;
    std::string FValueList;
    std::vector<std::string> FShortValues;
    std::string FKeyFieldName;
    bool FShortListForm = false;
    bool FCacheDisabled = false;
    std::size_t FCacheCount = 0;
    std::size_t FRowCount = 0;
    std::vector<std::unique_ptr<TKeyColumn>> FColumns;
    std::vector<Variant> FKey;
    // The periods' columns, found on first use (null: not yet, or the table has no such column).
    const TField* FStartField = nullptr;
    const TField* FEndField = nullptr;
    // The result columns of each ResultFields text asked so far, as spelt.
    std::vector<std::pair<std::string, std::vector<TField*>>> FResultLists;
};

//! The lookup tables of one validation run: resolves lookup names through the collection's own lookup files
//! and opens each table once, on first use.
class TLookupManager {
public:
    //! A manager over the lookup files of Collection (borrowed; it must outlive the manager).
    explicit TLookupManager(const TRawDataCollection& Collection);
    ~TLookupManager();
    TLookupManager(const TLookupManager&) = delete;
    TLookupManager& operator=(const TLookupManager&) = delete;

    //! The table of LookupName (a "[Column]" in it taken from Dataset's current record), opened on first
    //! use; null when the collection has no such lookup file. Raises ELookupTableCantOpen, also at every
    //! later use of a name whose file could not be opened or read (the file is not read again).
    TLookupTable* GetLookupTable(TDataset* Dataset, std::string_view LookupName);
    //! TLookupTable::IsValueInLookup on the table of LookupName; false without one.
    bool IsValueInLookup(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                         std::string_view FieldName);
    //! TLookupTable::IsValueActive on the table of LookupName; false without one.
    bool IsValueActive(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                       std::string_view FieldName, double Date, TDateActiveCheckType CheckType);
    //! TLookupTable::IsValueActiveInRange on the table of LookupName; false without one.
    bool IsValueActiveInRange(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                              std::string_view FieldName, double RangeStart, double RangeEnd,
                              TDateActiveCheckType CheckType);
    //! TLookupTable::GetValue on the table of LookupName; the empty text without one.
    Variant GetValue(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                     std::string_view KeyField, std::string_view ResultFields);
    //! TLookupTable::GetValueActive on the table of LookupName; the empty text without one.
    Variant GetValueActive(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                           std::string_view KeyField, std::string_view ResultFields, double Date,
                           TDateActiveCheckType CheckType);
    //! TLookupTable::GetValueActiveInRange on the table of LookupName; the empty text without one.
    Variant GetValueActiveInRange(TDataset* Dataset, std::string_view Value, std::string_view LookupName,
                                  std::string_view KeyField, std::string_view ResultFields, double RangeStart,
                                  double RangeEnd, TDateActiveCheckType CheckType);

    //! True when the last operation found no lookup file for its name.
    bool TableNotFound() const noexcept { return FTableNotFound; }
    //! The number of tables opened.
    std::size_t TableCount() const noexcept { return FTables.size(); }

    //! LookupName with its first "[Column]" replaced by that column's text in Dataset's current record; as
    //! given when there is no such pair, no dataset or no such column.
    static std::string ExpandLookupName(TDataset* Dataset, std::string_view LookupName);
    //! Whether Name may name a lookup file: not empty, no "/", "\", NUL, and not "." or "..".
    static bool IsSafeLookupName(std::string_view Name) noexcept;

private:
    struct TLess {
        using is_transparent = void;
        bool operator()(std::string_view A, std::string_view B) const noexcept;
    };

    std::filesystem::path ResolveFile(const std::string& Name) const;
    TLookupTable* Found(TDataset* Dataset, std::string_view LookupName);

    //! Hashes a name as it is spelt.
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view Name) const noexcept {
            return std::hash<std::string_view>{}(Name);
        }
    };

    //! The table of Name, opened on first use; null when no lookup file has that name.
    TLookupTable* OpenTable(std::string_view Name);

    //! A recent answer of FByName, in the slot its name's RecentSlot picks.
    struct TRecentName {
        std::string Name;              // the name as asked
        TLookupTable* Table = nullptr; // FByName's answer for it, not owned
        bool Used = false;             // the slot holds an answer
    };
    static constexpr std::size_t RecentCount = 64;
    //! The slot of Name among the recent answers: a few of its bytes, no hashing of the whole text.
    static std::size_t RecentSlot(std::string_view Name) noexcept {
        if (Name.empty())
            return 0;
        const auto Byte = [Name](std::size_t I) {
            return static_cast<std::size_t>(static_cast<unsigned char>(Name[I]));
        };
        const std::size_t N = Name.size();
        return (N * 31 + Byte(N - 1) * 7 + Byte(N / 2) * 3 + Byte(N > 1 ? N - 2 : 0)) % RecentCount;
    }

    std::map<std::string, std::unique_ptr<TLookupTable>, TLess> FTables;
    // FByName's answers by a slot picked from a few bytes of the name: the rules ask by the same few names
    // every record, so most asks are answered by one comparison of the text.
    std::array<TRecentName, RecentCount> FRecent;
    // The answers so far by the name as asked (null: no file): the rules ask by the same spelling every
    // record.
    std::unordered_map<std::string, TLookupTable*, THash, std::equal_to<>> FByName;
    std::set<std::string, TLess> FMissing;
    // The names whose file could not be opened or read, with the error raised for them.
    std::map<std::string, std::string, TLess> FFailed;
    bool FTableNotFound = false;
    const TRawDataCollection& FCollection;
};
