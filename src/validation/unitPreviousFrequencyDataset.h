// The comparative frequency counts of a record type: the counts of an earlier period that a collection ships,
// and the difference text that sets them beside the current counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TXMLDataset;

//! The name of the comparative counts file of RecordTypeName: "Comparative_" + name + "_FrequencyCounts.xml".
std::string ComparativeCountsFileName(const std::string& RecordTypeName);
//! The existing comparative counts file of RecordTypeName in CollectionFolder, found ignoring case; none when
//! there is no such file or when the name could leave the folder ("/", "\", "." or "..").
std::optional<std::filesystem::path> FindComparativeCountsFile(const std::filesystem::path& CollectionFolder,
                                                               const std::string& RecordTypeName);
//! The difference between a current count Current and a previous count Previous: |Current - Previous| * 100 /
//! Current rounded half to even, as "%3d %"; "*NEW*" when either count is not positive.
std::string FrequencyDifferenceText(std::int64_t Current, std::int64_t Previous);

//! The comparative counts file of one record type, read when it exists.
class TPreviousFrequencyDataset {
public:
    //! One row of the file: a field's value (trimmed) and its earlier count.
    struct TCount {
        std::string FieldName;
        std::string Value;
        std::int64_t Frequency = 0;
    };

    //! Reads the comparative counts of RecordTypeName in CollectionFolder when the file exists.
    TPreviousFrequencyDataset(const std::filesystem::path& CollectionFolder,
                              const std::string& RecordTypeName);
    ~TPreviousFrequencyDataset();
    TPreviousFrequencyDataset(const TPreviousFrequencyDataset&) = delete;
    TPreviousFrequencyDataset& operator=(const TPreviousFrequencyDataset&) = delete;

    //! True when the file exists and was read.
    bool Loaded() const noexcept { return FDataset != nullptr; }
    //! The file's table (open); only when Loaded.
    TXMLDataset& Dataset() const { return *FDataset; }
    //! The file read; empty when not Loaded.
    const std::filesystem::path& FileName() const noexcept { return FFileName; }
    //! The distinct field names in the order of their first row.
    const std::vector<std::string>& FieldNames() const noexcept { return FFieldNames; }
    //! True when a row has exactly the field name Name (case counts).
    bool HasField(std::string_view Name) const;
    //! The rows in file order.
    const std::vector<TCount>& Counts() const noexcept { return FCounts; }
    //! The rows of FieldName: from its first row on, while the field name stays the same.
    std::vector<TCount> FieldCounts(std::string_view FieldName) const;
    //! The earlier count of FieldName's value Value (trimmed; an empty value matches an empty one); none when
    //! the file has no such row.
    std::optional<std::int64_t> Frequency(std::string_view FieldName, std::string_view Value) const;

private:
    std::filesystem::path FFileName;
    std::unique_ptr<TXMLDataset> FDataset;
    std::vector<std::string> FFieldNames;
    std::vector<TCount> FCounts;
};
