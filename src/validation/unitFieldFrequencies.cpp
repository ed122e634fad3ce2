// Field frequencies of a validated file.
#include "validation/unitFieldFrequencies.h"

#include "foundation/unitMemTable.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDataset.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace {

// Texts kept in large blocks, so that counting a new value does not allocate one string of its own.
class TTextArena {
public:
    // Returns a view of the copy, which stays valid for the arena's lifetime because blocks are
    // only added and never moved or freed. An empty text is not stored and gets an empty view.
    std::string_view Store(std::string_view Text) {
        if (Text.empty())
            return {};
        // A text that does not fit the current block opens a new block, and the unused tail of the
        // old block is given up. On the first call FCapacity is 0, so a 10-byte text opens a 64
        // KiB block.
        if (FUsed + Text.size() > FCapacity) {
            // A text longer than 64 KiB gets a block of exactly its own size.
            FCapacity = std::max(Text.size(), BlockBytes);
            FBlocks.push_back(std::make_unique<char[]>(FCapacity));
            FUsed = 0;
        }
        char* Dest = FBlocks.back().get() + FUsed;
        std::memcpy(Dest, Text.data(), Text.size());
        FUsed += Text.size();
        return {Dest, Text.size()};
    }

private:
    static constexpr std::size_t BlockBytes = std::size_t(64) << 10;
    std::vector<std::unique_ptr<char[]>> FBlocks;
    std::size_t FUsed = 0;
    std::size_t FCapacity = 0;
};

// The distinct values of one field in the order first seen, with their counts.
class TValueCounter {
public:
    explicit TValueCounter(std::size_t Width) : FWidth(Width) {}

    // Counts Value, cut to the field width, so values that differ only past the width count as one
    // value.
    void Add(std::string_view Value) {
        if (Value.size() > FWidth)
            Value = Value.substr(0, FWidth);
        // Runs of equal values are common (sorted files, sparse fields): test the last value first.
        if (FLast < FEntries.size() && FEntries[FLast].Value == Value) {
            ++FEntries[FLast].Count;
            return;
        }
        // Lookups use the caller's view directly, because the keys compare by content and no
        // string is built.
        auto Found = FIndex.find(Value);
        if (Found != FIndex.end()) {
            FLast = Found->second;
            ++FEntries[FLast].Count;
            return;
        }
        // Value may view text that does not outlive this call, such as a line buffer or a returned
        // string. So the index key and the entry both view the arena's copy.
        std::string_view Stored = FArena.Store(Value);
        FLast = FEntries.size();
        FIndex.emplace(Stored, FLast);
        FEntries.push_back({Stored, 1});
    }

    struct TEntry {
        std::string_view Value;
        std::int32_t Count;
    };
    const std::vector<TEntry>& Entries() const noexcept { return FEntries; }

private:
    std::size_t FWidth;
    TTextArena FArena;
    std::unordered_map<std::string_view, std::size_t> FIndex;
    std::vector<TEntry> FEntries;
    // Starts out of range so that the run test fails until the first entry exists.
    std::size_t FLast = static_cast<std::size_t>(-1);
};

// One field being counted.
struct TFieldPlan {
    TField* Field;
    const TRawFieldSpec* Spec;
    std::string Name;
    // The text width of the Value column, and also the length that values are cut to.
    int Width;
    bool SpecColumn; // read as a view of the line
    TValueCounter Counter;
};

// The text width of the Value column of a dataset column that is not a field of the record type.
int ColumnValueWidth(const TField& Field) {
    // Integer widths fit the longest text of their range, for example "-2147483648" has 11
    // characters and "65535" has 5.
    switch (Field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return Field.Size();
    case ftSmallint:
        return 6;
    case ftInteger:
        return 11;
    case ftWord:
        return 5;
    case ftBoolean:
        return 1;
    case ftFloat:
        return 15;
    default:
        return TFieldStatisticsCollection::cintDEFAULT_VALUE_WIDTH;
    }
}

std::unique_ptr<TMemTable> CreateFrequencyTable(const TFieldPlan& Plan) {
    std::unique_ptr<TMemTable> Table = DatasetUtils::CreateMemoryTable();
    // A field of width 0 still gets a one-character Value column.
    Table->FieldDefs().Add("Value", ftString, std::max(1, Plan.Width));
    Table->FieldDefs().Add("Frequency", ftInteger);
    // Values cut from a line may carry bytes that make two of them equal as keys; both rows are kept.
    Table->SetKeepDuplicateKeys(true);
    Table->Open();
    std::vector<Variant> Row(2);
    // Rows are appended in first-seen order, and the index is added only after all rows are in.
    for (const TValueCounter::TEntry& Entry : Plan.Counter.Entries()) {
        Row[0] = Variant(Entry.Value);
        Row[1] = Variant(Entry.Count);
        Table->AppendRowValues(Row);
    }
    Table->AddIndex(TFieldStatisticsDataset::cstrPK, "Value", {ixPrimary, ixUnique});
    Table->SetIndexName(TFieldStatisticsDataset::cstrPK);
    Table->First();
    return Table;
}

} // namespace

// ---- TFieldStatisticsDataset ----

TFieldStatisticsDataset::TFieldStatisticsDataset(const TRawFieldSpec* FieldSpec,
                                                 std::unique_ptr<TMemTable> Table, std::string FieldName)
    : FFieldSpec(FieldSpec), FTable(std::move(Table)), FFieldName(std::move(FieldName)) {}

TFieldStatisticsDataset::~TFieldStatisticsDataset() = default;

// ---- TFieldStatisticsCollection ----

TFieldStatisticsCollection::TFieldStatisticsCollection() = default;

TFieldStatisticsCollection::~TFieldStatisticsCollection() = default;

TFieldStatisticsDataset& TFieldStatisticsCollection::GetItem(int Index) const {
    if (Index < 0 || Index >= GetCount())
        throw ESummaryError(std::to_string(Index) + " not in TFieldStatisticsCollection");
    return *FItems[static_cast<std::size_t>(Index)];
}

TFieldStatisticsDataset* TFieldStatisticsCollection::FindFieldStatistics(std::string_view FieldName) const {
    for (const auto& Item : FItems)
        if (Item->FieldName() == FieldName)
            return Item.get();
    return nullptr;
}

// Builds only the named field. If the dataset is inactive, the column is a calculated one outside
// the spec, or the build was cancelled, there is still no table and the call raises.
TFieldStatisticsDataset& TFieldStatisticsCollection::GetFieldStatistics(const std::string& FieldName) {
    if (TFieldStatisticsDataset* Found = FindFieldStatistics(FieldName))
        return *Found;
    BuildFrequencies(FieldName);
    if (TFieldStatisticsDataset* Found = FindFieldStatistics(FieldName))
        return *Found;
    throw ESummaryError("(" + FieldName + ") not in TFieldStatisticsCollection");
}

void TFieldStatisticsCollection::BuildFrequencies(std::string_view FieldNames) {
    // Without an active dataset nothing is built, and GetFieldStatistics then raises.
    if (!FDataset || !FDataset->Active())
        return;
    TRawDataset& Dataset = *FDataset;
    const TRawRecordSpec* RecordSpec = Dataset.RecordSpec();

    std::vector<TField*> Fields;
    // With no names, only dataset columns that are fields of the record type are counted.
    if (!SplitFieldList(FieldNames).empty())
        Fields = Dataset.GetFieldList(FieldNames);
    else
        for (int I = 0; I < Dataset.FieldCount(); ++I)
            if (RecordSpec && RecordSpec->FindField(Dataset.Fields(I).FieldName()))
                Fields.push_back(&Dataset.Fields(I));

    std::vector<TFieldPlan> Plans;
    for (TField* Field : Fields) {
        // A field that already has a table keeps it, and a name listed twice is counted once.
        if (FindFieldStatistics(Field->FieldName()))
            continue;
        if (std::any_of(Plans.begin(), Plans.end(),
                        [Field](const TFieldPlan& P) { return P.Field == Field; }))
            continue;
        const TRawFieldSpec* Spec = RecordSpec ? RecordSpec->FindField(Field->FieldName()) : nullptr;
        // A calculated column that is not a field of the record type gets no table.
        if (!Spec && Field->IsCalculated())
            continue;
        const int Width = Spec ? Spec->Size : ColumnValueWidth(*Field);
        const std::string Name = Spec ? Spec->Name : Field->FieldName();
        // Columns below SpecFieldCount are read as views of the record's line, and the others
        // through AsString.
        Plans.push_back(TFieldPlan{Field, Spec, Name, Width, Field->Index() < Dataset.SpecFieldCount(),
                                   TValueCounter(static_cast<std::size_t>(std::max(1, Width)))});
    }

    {
        TSummaryProgress Progress("Building Frequency Table", Dataset.RecordCount());
        std::unique_ptr<TRawDatasetIterator> Iterator = Dataset.CreateIterator(false);
        for (Iterator->First(); !Iterator->Eof(); Iterator->Next()) {
            for (TFieldPlan& Plan : Plans) {
                if (Plan.SpecColumn)
                    Plan.Counter.Add(Dataset.FieldView(Plan.Field->Index()));
                else
                    Plan.Counter.Add(Plan.Field->AsString());
            }
            Progress.Step();
            // A cancel frees every table of the collection, including tables built earlier, and
            // drops this walk's counts.
            if (ProgressStatus.Cancelled) {
                FItems.clear();
                return;
            }
        }
    }

    // Tables are added only after a complete walk, so a cancelled build never leaves a partial
    // table.
    for (const TFieldPlan& Plan : Plans)
        FItems.push_back(
            std::make_unique<TFieldStatisticsDataset>(Plan.Spec, CreateFrequencyTable(Plan), Plan.Name));
}
