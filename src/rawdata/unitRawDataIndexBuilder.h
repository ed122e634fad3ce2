// Line and field index builders: per record type, where its lines lie and the key values of its INDEXES.
#pragma once

#include "common/unitStringList.h"
#include "foundation/unitMemTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TRawRecordSpec;
class TRawRecordSpecs;
class TRawRecordIndex;
class TRawFieldSpec;

//! The text of a key field cut from a line: Size bytes from Start (counted from 1), fewer when the line is
//! shorter, with trailing blanks and control characters removed.
std::string_view CutKeyValue(std::string_view Line, int Start, int Size) noexcept;

//! Builds the table of one INDEX of a record type: one row per line with the key fields cut from the line and
//! the line fields, in file order; indexed over the key fields when finished.
class TFieldIndexBuilder {
public:
    //! A builder of the INDEX IndexSpec of RecordSpec (neither owned); no table until Prepare.
    TFieldIndexBuilder(const TRawRecordIndex& IndexSpec, bool WithHierarchy,
                       const TRawRecordSpec& RecordSpec);
    ~TFieldIndexBuilder();
    TFieldIndexBuilder(const TFieldIndexBuilder&) = delete;
    TFieldIndexBuilder& operator=(const TFieldIndexBuilder&) = delete;

    //! Creates the empty, open table; false, without a table, when the INDEX names a field the record type
    //! does not have (MissingField then holds its name).
    bool Prepare();
    //! Appends the row of one line.
    void AppendLine(std::int32_t LineNo, std::int32_t LineSize, std::string_view Line,
                    std::string_view HierarchyLabel, std::int64_t FilePos);
    //! Adds the index over the key fields ("PK" for a PRIMARY INDEX, "DEFAULTINDEX" otherwise) and makes it
    //! current; runs once. Rows with equal keys are all kept, in file order.
    void Finish();
    //! Finishes and hands the table over; nullptr when there is none.
    std::unique_ptr<TMemTable> TakeTable();

    //! The table while it is held here.
    TMemTable* Table() const noexcept { return FTable.get(); }
    //! The rows appended since Prepare.
    std::int32_t RowCount() const noexcept { return FRowCount; }
    //! The INDEX's field names joined with ";".
    const std::string& KeyFields() const noexcept { return FKeyFields; }
    //! The field the record type lacks when Prepare failed.
    const std::string& MissingField() const noexcept { return FMissingField; }
    //! The table is on disk (else in memory); true after creation.
    bool OnDisk = true;

private:
    std::unique_ptr<TMemTable> FTable;
    std::vector<const TRawFieldSpec*> FKeyFieldSpecs;
    std::vector<int> FKeyColumns;
    int FFilePosColumn = -1;
    int FLineNoColumn = -1;
    int FLineSizeColumn = -1;
    int FHierarchyColumn = -1;
    std::int32_t FRowCount = 0;
    bool FWithHierarchy;
    const TRawRecordIndex& FIndexSpec;
    const TRawRecordSpec& FRecordSpec;
    std::string FKeyFields;
    std::string FMissingField;
    bool FFinished = false;
    std::vector<std::byte> FRow;
};

//! The field index builders of one record type, one per INDEX of its file format.
class TFieldIndexesBuilder {
public:
    //! Builders for the INDEXES of RecordSpec (not owned); none until Prepare.
    TFieldIndexesBuilder(const TRawRecordSpec& RecordSpec, bool WithHierarchy);
    ~TFieldIndexesBuilder();

    //! Creates one prepared builder per INDEX; an INDEX naming a missing field is reported and left out (its
    //! position holds no builder).
    void Prepare();
    //! Passes a line to every builder.
    void AppendLine(std::int32_t LineNo, std::int32_t LineSize, std::string_view Line,
                    std::string_view HierarchyLabel, std::int64_t FilePos);
    //! The number of INDEX positions.
    int Count() const noexcept { return static_cast<int>(FBuilders.size()); }
    //! The builder at an INDEX position; nullptr when that INDEX was left out or out of range.
    TFieldIndexBuilder* Builder(int Index) const noexcept;
    //! The table of the INDEX at Index while held here; nullptr when none.
    TMemTable* GetTable(int Index) const noexcept;
    //! The finished table of the INDEX at Index, ownership passing to the caller; nullptr out of range.
    std::unique_ptr<TMemTable> TakeTable(int Index);
    //! True when at least one INDEX has a builder.
    bool HasBuilders() const noexcept;
    //! The tables are on disk; true after creation.
    bool OnDisk = true;

private:
    std::vector<std::unique_ptr<TFieldIndexBuilder>> FBuilders;
    std::vector<TFieldIndexBuilder*> FActive;
    const TRawRecordSpec& FRecordSpec;
    bool FWithHierarchy;
};

//! The line index and the field indexes of one record type, built by the identification pass and taken over
//! by the record type's dataset.
class TRawDatasetIndexes {
public:
    //! Indexes of RecordSpec (not owned); FileName empty, both on-disk switches true.
    TRawDatasetIndexes(const TRawRecordSpec& RecordSpec, bool WithHierarchy, bool CreateLineIndex);
    virtual ~TRawDatasetIndexes();
    TRawDatasetIndexes(const TRawDatasetIndexes&) = delete;
    TRawDatasetIndexes& operator=(const TRawDatasetIndexes&) = delete;

    //! Creates the empty line-index table (when asked) and the field index builders (when the record type has
    //! INDEXES).
    void Prepare();
    //! Appends a row (FilePos, LineNo, [HierarchyIndex], LineSize) to the line-index table.
    void AppendLineIndexRow(std::int64_t FilePos, std::int32_t LineNo, std::string_view HierarchyLabel,
                            std::int32_t LineSize);
    //! Passes the line to the field index builders; nothing without them.
    void AppendLine(std::int32_t LineNo, std::int32_t LineSize, std::string_view Line,
                    std::string_view HierarchyLabel, std::int64_t FilePos);
    //! True when the record type has field index tables.
    bool HasFieldIndexes() const noexcept { return FFieldIndexes && FFieldIndexes->HasBuilders(); }
    //! The table of the INDEX at Index while held here; nullptr when none.
    TMemTable* GetIndexTable(int Index) const noexcept;
    //! The line-index table, ownership passing to the caller.
    std::unique_ptr<TMemTable> TakeLineIndex() { return std::move(FLineIndex); }
    //! The finished table of the INDEX at Index, ownership passing to the caller; nullptr without field
    //! indexes or out of range.
    std::unique_ptr<TMemTable> TakeIndexTable(int Index);
    //! The number of INDEX positions of the record type.
    int IndexCount() const noexcept { return FFieldIndexes ? FFieldIndexes->Count() : 0; }
    //! The number of lines filed: the rows of the first field index table, else of the line index.
    std::int32_t RecordCount() const noexcept { return FLineCount; }

    //! The record type's name.
    const std::string& RecordName() const noexcept { return FRecordName; }
    //! The record type.
    const TRawRecordSpec& RecordSpec() const noexcept { return FRecordSpec; }
    //! The line-index table while held here; nullptr after it was taken or when not created.
    TMemTable* LineIndex() const noexcept { return FLineIndex.get(); }
    //! The field index builders; nullptr when the record type declares no INDEXES.
    TFieldIndexesBuilder* FieldIndexes() const noexcept { return FFieldIndexes.get(); }
    //! True when the tables carry HierarchyIndex.
    bool WithHierarchy() const noexcept { return FWithHierarchy; }

    //! The data file in which lines of this record type were found; empty while none was.
    std::string FileName;
    //! The line-index table goes on disk.
    bool LineIndexOnDisk = true;
    //! The field index tables go on disk.
    bool FieldIndexesOnDisk = true;
    //! Prepare creates the line-index table.
    bool CreateLineIndex;

private:
    std::string FRecordName;
    const TRawRecordSpec& FRecordSpec;
    bool FWithHierarchy;
    std::unique_ptr<TMemTable> FLineIndex;
    std::unique_ptr<TFieldIndexesBuilder> FFieldIndexes;
    std::int32_t FLineCount = 0;
    std::vector<std::byte> FRow;
    int FHierarchyColumn = -1;
};

//! The indexes of every record type of one identification pass.
class TRawDataIndexBuilder {
public:
    //! No record types; the four switches true.
    TRawDataIndexBuilder();
    virtual ~TRawDataIndexBuilder();
    TRawDataIndexBuilder(const TRawDataIndexBuilder&) = delete;
    TRawDataIndexBuilder& operator=(const TRawDataIndexBuilder&) = delete;

    //! Creates the indexes of every record type of RecordSpecs, parents before children, with their empty
    //! tables; with two or more files that are not one per top-level record type nothing is prepared.
    void PrepareIndexes(const TRawRecordSpecs& RecordSpecs, const std::vector<std::string>& Files);
    //! A new indexes object for a record type.
    virtual std::unique_ptr<TRawDatasetIndexes>
    CreateDatasetIndexes(const TRawRecordSpec& RecordSpec, bool CreateLineIndex, bool WithHierarchy);
    //! The number of record types prepared.
    int GetCount() const noexcept { return static_cast<int>(FIndexes.size()); }
    //! The indexes at a position.
    TRawDatasetIndexes* GetIndexes(int Index) const;
    //! The indexes of a record type by name (ignoring case); nullptr when it was not prepared.
    TRawDatasetIndexes* FindIndexes(std::string_view RecordName) const;
    //! The table of hierarchy labels while held here (only when hierarchy labels are built).
    std::unique_ptr<TMemTable> TakeHierarchyTable() { return std::move(FHierarchyTable); }
    //! The table of hierarchy labels; nullptr when none.
    TMemTable* HierarchyTable() const noexcept { return FHierarchyTable.get(); }

    //! Line-index tables go on disk.
    bool LineIndexesOnDisk = true;
    //! Field index tables go on disk.
    bool FieldIndexesOnDisk = true;
    //! The hierarchy table goes on disk.
    bool HierarchyOnDisk = true;
    //! Hierarchy labels are kept.
    bool BuildHierarchyIndex = true;

private:
    void PrepareRecord(const TRawRecordSpec& Spec, bool WithHierarchy);

    std::vector<std::unique_ptr<TRawDatasetIndexes>> FIndexes;
    TStringList FNames;
    std::unique_ptr<TMemTable> FHierarchyTable;
};
