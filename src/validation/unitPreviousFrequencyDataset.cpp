/*
 * Finds and reads a record type's comparative counts file in a collection folder, and formats the
 * difference between a current and a previous count. The constructor locates the file through
 * FindComparativeCountsFile, loads it as an XML dataset, and copies each stored row into a TCount
 * list while collecting the distinct field names in first-seen order. HasField, FieldCounts and
 * Frequency then search only those copied lists. When no file is found, the object stays empty and
 * unloaded.
 */
#include "validation/unitPreviousFrequencyDataset.h"

#include "common/unitTextUtils.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRepositoryFiles.h"

#include <algorithm>
#include <cstdio>

// For example, "Orders" gives "Comparative_Orders_FrequencyCounts.xml".
std::string ComparativeCountsFileName(const std::string& RecordTypeName) {
    return "Comparative_" + RecordTypeName + "_FrequencyCounts.xml";
}

std::optional<std::filesystem::path> FindComparativeCountsFile(const std::filesystem::path& CollectionFolder,
                                                               const std::string& RecordTypeName) {
    // The name is joined onto the folder, so an empty name, a dot name, a separator or an embedded
    // NUL is refused before any file system lookup.
    if (RecordTypeName.empty() || RecordTypeName == "." || RecordTypeName == ".." ||
        RecordTypeName.find_first_of("/\\") != std::string::npos ||
        RecordTypeName.find('\0') != std::string::npos)
        return std::nullopt;
    return RepositoryFiles::FindFileNoCase(CollectionFolder, ComparativeCountsFileName(RecordTypeName));
}

std::string FrequencyDifferenceText(std::int64_t Current, std::int64_t Previous) {
    if (Current <= 0 || Previous <= 0)
        return "*NEW*";
    // The percentage of change relative to Current is first truncated, and a remainder exactly
    // half way then rounds to the even neighbour. Current 8 and Previous 5 give 300/8 = 37
    // remainder 4; Twice is 8, which equals Current, and 37 is odd, so the result is 38. Current 8
    // and Previous 3 give 62 remainder 4 and stay at 62.
    const std::int64_t Numerator = (Current > Previous ? Current - Previous : Previous - Current) * 100;
    std::int64_t Quotient = Numerator / Current;
    const std::int64_t Twice = (Numerator % Current) * 2;
    if (Twice > Current || (Twice == Current && Quotient % 2 != 0))
        ++Quotient;
    char Buffer[32];
    // %3lld pads to width three, so 38 becomes " 38 %"; values of four or more digits widen the
    // text.
    std::snprintf(Buffer, sizeof Buffer, "%3lld %%", static_cast<long long>(Quotient));
    return Buffer;
}

TPreviousFrequencyDataset::TPreviousFrequencyDataset(const std::filesystem::path& CollectionFolder,
                                                     const std::string& RecordTypeName) {
    const std::optional<std::filesystem::path> File =
        FindComparativeCountsFile(CollectionFolder, RecordTypeName);
    // Without a file, every member stays empty and Loaded reports false.
    if (!File)
        return;
    auto Dataset = std::make_unique<TXMLDataset>();
    Dataset->SetFileName(File->string());
    Dataset->LoadXML();
    // A column missing from the field definitions gets -1, which the row reader turns into empty
    // text or a zero frequency.
    const int FieldName = Dataset->FieldDefs().IndexOf("FieldName");
    const int Value = Dataset->FieldDefs().IndexOf("Value");
    const int Frequency = Dataset->FieldDefs().IndexOf("Frequency");
    const int FieldNameColumn = FieldName < 0 ? -1 : Dataset->StorageColumn(FieldName);
    const int ValueColumn = Value < 0 ? -1 : Dataset->StorageColumn(Value);
    const int FrequencyColumn = Frequency < 0 ? -1 : Dataset->StorageColumn(Frequency);
    Dataset->ForEachStoredRow(false, [&](const Variant* Values) {
        TCount Count;
        auto Text = [Values](int Column) {
            return Column < 0 || Values[Column].IsNull() || Values[Column].IsEmpty()
                       ? std::string()
                       : Values[Column].AsString();
        };
        Count.FieldName = Text(FieldNameColumn);
        // The value is trimmed here because Frequency trims the looked-up value, so trimmed is
        // compared with trimmed; field names are kept as stored.
        Count.Value = std::string(TrimWhiteSpaceView(Text(ValueColumn)));
        // Frequency keeps its default 0 when the column is missing or the cell is null or empty.
        if (FrequencyColumn >= 0 && !Values[FrequencyColumn].IsNull() && !Values[FrequencyColumn].IsEmpty())
            Count.Frequency = Values[FrequencyColumn].AsInt64();
        // A linear search keeps the names in first-seen order.
        if (std::find(FFieldNames.begin(), FFieldNames.end(), Count.FieldName) == FFieldNames.end())
            FFieldNames.push_back(Count.FieldName);
        FCounts.push_back(std::move(Count));
    });
    // The file name and dataset are set last, so Loaded turns true only once every row has been
    // copied.
    FFileName = *File;
    FDataset = std::move(Dataset);
}

TPreviousFrequencyDataset::~TPreviousFrequencyDataset() = default;

bool TPreviousFrequencyDataset::HasField(std::string_view Name) const {
    return std::find(FFieldNames.begin(), FFieldNames.end(), Name) != FFieldNames.end();
}

std::vector<TPreviousFrequencyDataset::TCount>
TPreviousFrequencyDataset::FieldCounts(std::string_view FieldName) const {
    std::vector<TCount> Result;
    // Rows A, A, B, A give FieldCounts("A") only the first two, because copying stops at the first
    // different field name.
    auto It = std::find_if(FCounts.begin(), FCounts.end(),
                           [FieldName](const TCount& Count) { return Count.FieldName == FieldName; });
    for (; It != FCounts.end() && It->FieldName == FieldName; ++It)
        Result.push_back(*It);
    return Result;
}

std::optional<std::int64_t> TPreviousFrequencyDataset::Frequency(std::string_view FieldName,
                                                                 std::string_view Value) const {
    // When rows repeat a field and value, the first one in file order wins.
    const std::string_view Wanted = TrimWhiteSpaceView(Value);
    for (const TCount& Count : FCounts)
        if (Count.FieldName == FieldName && Count.Value == Wanted)
            return Count.Frequency;
    return std::nullopt;
}
