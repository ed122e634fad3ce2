// Raw datasets: the lines of one record type of a data file as a read-only dataset over its line index or its
// index tables, with indexes, key search, ranges, lookups, filters, subsets and duplicate keys.
#pragma once

#include "common/unitLayoutLineSlot.h"
#include "foundation/unitDataSource.h"
#include "foundation/unitDataset.h"
#include "foundation/unitMemTable.h"
#include "rawdata/unitFileAccessPool.h"
#include "rawdata/unitRawDatasetFilter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TRawRecordSpec;
class TRawDatasetIndexes;
class TRawDatasetIterator;
class TRawDatasetView;

//! The record type's lines as a read-only dataset: one string field per field spec (Size wide, as the line
//! holds it), then LineNo and LineSize. Lines are read by position from the shared pooled reader only when a
//! layout field is read; the order is the file order, or the key order of a chosen index.
class TRawDataset : public TDataset, private TFilterFields, private TFilterRecord {
public:
    TRawDataset();
    ~TRawDataset() override;

    //! The data file (set before Open).
    const std::string& FileName() const noexcept { return FFileName; }
    //! Sets the data file (before Open).
    void SetFileName(const std::string& Value) { FFileName = Value; }
    //! The record type (not owned); set before Open.
    const TRawRecordSpec* RecordSpec() const noexcept { return FRecordSpec; }
    //! Sets the record type (before Open).
    void SetRecordSpec(const TRawRecordSpec* Value) { FRecordSpec = Value; }
    //! The record type's name ('' without one).
    std::string GetRecordName() const;
    //! The specified line length: the largest Start + Size - 1 over the field specs.
    int GetSpecifiedLineSize() const noexcept { return FRecordLength; }

    //! Gives the dataset its line-index table, which it owns from then on (before Open).
    void SetLineIndex(std::unique_ptr<TMemTable> Table);
    //! Lends the dataset a line-index table that stays the caller's and must outlive the dataset.
    void SetBorrowedLineIndex(TMemTable* Table);
    //! The line-index table, nullptr when none.
    TMemTable* LineIndex() const noexcept { return FLineIndex; }
    //! Takes over the tables of a record type's indexes: the line index, or one table per INDEX imported as
    //! "INDEX0", "INDEX1", ...
    virtual void AttachIndexes(TRawDatasetIndexes& Indexes);
    //! Adopts a prepared index table under Name; raises "Failed to import index.  %s field not present".
    void ImportIndex(const std::string& Name, std::unique_ptr<TMemTable> Table);

    //! Index tables built by the dataset go on disk; true after creation.
    bool IndexesOnDisk = true;
    //! A line-index table made by the dataset goes on disk; true after creation.
    bool LineIndexOnDisk = true;
    //! With no index chosen, the first primary (else unique) definition is used; false after creation.
    bool DefaultIndex = false;

    //! True when the line index covers the whole file.
    bool IndexComplete() const noexcept { return FIndexComplete; }
    //! Marks the line index complete.
    void MarkIndexComplete();

    // ---- cursor (TDataset) ----
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    bool Eof() const override { return FEof; }
    bool Bof() const override { return FBof; }
    int RecNo() override;
    void SetRecNo(int Value) override;
    int RecordCount() override;
    void Append() override;
    void Edit() override;
    void Post() override {}
    void Cancel() override {}
    void Delete() override;
    TBookmark GetBookmark() override;
    void GotoBookmark(TBookmark Bookmark) override;
    bool BookmarkValid(TBookmark Bookmark) override;

    using TDataset::Locate;
    bool Locate(std::string_view KeyFields, const std::vector<Variant>& KeyValues,
                TLocateOptions Options) override;
    Variant Lookup(std::string_view KeyFields, const Variant& KeyValues,
                   std::string_view ResultFields) override;

    // ---- indexes ----
    std::string IndexName() const override { return FIndexName; }
    void SetIndexName(const std::string& Name) override { SelectIndex(Name, true); }
    //! Makes the index definition Name current (nothing when it already is); '' for file order.
    void SelectIndex(const std::string& Name, bool Resync);
    //! The chosen index field list.
    const std::string& IndexFieldNames() const noexcept { return FIndexFieldNames; }
    //! Chooses the index "INDEXFIELDNAMES" (which the caller defines first) by its field list.
    void SetIndexFieldNames(const std::string& Names);
    void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options = {},
                  const std::string& DescFields = "") override;
    void DeleteIndex(const std::string& Name) override;
    //! Builds the tables of the index definitions that have none.
    void BuildIndexes();
    //! The table of the index definition at Index; nullptr when none.
    TMemTable* GetIndexTable(int Index) const;
    //! The table whose rows the dataset walks.
    TMemTable* CurrentIndexTable() const noexcept { return FOrder.Table; }
    //! The field at Index of the current index's key; raises without an index or out of range.
    TField& GetIndexField(int Index);
    //! The number of fields of the current index's key (0 in file order).
    int IndexFieldCount() const noexcept { return static_cast<int>(FKeyFields.size()); }

    bool FindKey(const std::vector<Variant>& KeyValues) override;
    void FindNearest(const std::vector<Variant>& KeyValues) override;
    //! Restricts the records to those whose leading key fields of the current index lie between StartValues
    //! and EndValues (both included); nothing in file order.
    void SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) override;
    void CancelRange() override { CancelRange(true); }
    //! Lifts the range; goes to the first record when GoFirst.
    void CancelRange(bool GoFirst);
    //! True while a range is in force.
    bool RangeActive() const noexcept { return FRangeActive; }

    // ---- master and detail ----
    //! The source of the master dataset whose current record restricts the records; nullptr when none.
    TDataSource* MasterSource() const noexcept { return FMasterLink.DataSource(); }
    //! Follows Source as the master (nullptr: none); raises "Circular datalinks are not allowed" when
    //! Source's dataset is this one or follows it.
    void SetMasterSource(TDataSource* Source);
    //! The master's fields (";"-separated) whose values are, in order, the leading key of the current index.
    const std::string& MasterFields() const noexcept { return FMasterFields; }
    //! Sets the master's fields; the records follow the master at once when the link is active.
    void SetMasterFields(const std::string& Value);
    //! The master source: the source this dataset follows.
    TDataSource* DataSource() const override { return MasterSource(); }
    //! The linked fields, for a master source with a dataset and MasterFields set (both lists empty
    //! otherwise): the master's fields named in MasterFields, and this dataset's fields of the chosen index
    //! (by IndexName, else the index of IndexFieldNames, else the first primary definition).
    void ListLinkFields(std::vector<TField*>& MasterList, std::vector<TField*>& DetailList);

    // ---- hierarchy filter ----
    //! The hierarchy label the records are restricted to ('' = all records).
    const std::string& HierarchyFilter() const noexcept { return FHierarchyFilter; }
    //! Shows only the records whose HierarchyIndex is exactly Value ('' shows all again); raises while the
    //! line index is not complete, and when the current table has no HierarchyIndex.
    void SetHierarchyFilter(const std::string& Value);

    // ---- filters ----
    //! The filter text.
    const std::string& Filter() const noexcept { return FFilterText; }
    //! Sets the filter text (compiled when filtering is on); raises EDatabaseError for a bad text.
    void SetFilter(const std::string& Text);
    //! Filtering applies (the iterator may switch it off); true after creation.
    bool UseFilter() const noexcept { return FUseFilter; }
    //! Switches UseFilter.
    void SetUseFilter(bool Value);
    //! True when the record at Bookmark passes the filter event and expression (true when not filtering).
    bool RecordMatchesFilter(TBookmark Bookmark);
    //! Compiles a filter text against this dataset's fields (for callers that filter rows themselves).
    TFilterExpression CompileFilter(std::string_view Text) const;

    // ---- derived data ----
    //! A new open dataset of the records whose key in the current index equals KeyValues (caller owns it).
    std::unique_ptr<TRawDataset> CreateSubset(const std::vector<Variant>& KeyValues);
    //! The table of the first index definition when a subset over it can be made without choosing that index:
    //! in file order, with no range and no filter, and with every index table built; nullptr otherwise (then
    //! the caller chooses the index and calls CreateSubset).
    TMemTable* FirstIndexTableInPlace();
    //! CreateSubset over Table, the index table FirstIndexTableInPlace gave, leaving the dataset as it is.
    std::unique_ptr<TRawDataset> CreateSubsetOver(TMemTable& Table, const std::vector<Variant>& KeyValues);
    //! The records CreateSubset would hold, as a view that reads them through this dataset's reader; nullptr
    //! when the dataset is not open.
    std::unique_ptr<TRawDatasetView> CreateSubsetView(const std::vector<Variant>& KeyValues);
    //! The records CreateSubsetOver would hold, as a view; nullptr when the dataset is not open.
    std::unique_ptr<TRawDatasetView> CreateSubsetViewOver(TMemTable& Table,
                                                          const std::vector<Variant>& KeyValues);
    //! A new iterator over the records; the dataset's fields give the iterator's record meanwhile.
    std::unique_ptr<TRawDatasetIterator> CreateIterator(bool UseFilter);
    //! A new memory table with every field of the dataset holding every record but the first of each key of
    //! the current index, in index order (caller owns it).
    std::unique_ptr<TMemTable> BuildDuplicatesTable();
    //! The line numbers of the records BuildDuplicatesTable would hold, ascending: four bytes a repeat
    //! instead of a row of every field.
    std::vector<std::int32_t> DuplicateLineNumbers();

    // ---- current record ----
    //! The current record's line number; 0 when there is none.
    std::int32_t GetCurrentLineNo();
    //! The current record's hierarchy label; '' when the tables have none.
    std::string GetHierarchyIndex();
    //! True when the current table carries HierarchyIndex.
    bool HasHierarchyIndex() const noexcept { return FOrder.HierarchyColumn >= 0; }
    //! The value of layout field FieldIndex in the record being read: exactly Size characters (blank-padded
    //! when the line is shorter), as a view valid until another record is read. No allocation.
    std::string_view FieldView(int FieldIndex) {
        if (const std::string_view* View = CursorFieldView(FieldIndex))
            return *View;
        std::uint32_t Row;
        if (FieldIndex < 0 || FieldIndex >= SpecFieldCount() || !ReadRowId(Row))
            return {};
        if (!FLineLoaded || FLineRow != Row || FLineTable != FOrder.Table)
            LoadLine(Row);
        const int Start = FSpecStart[static_cast<std::size_t>(FieldIndex)];
        const int Size = FSpecSize[static_cast<std::size_t>(FieldIndex)];
        FCursorLineReady = !FOverride;
        SyncReadyLine();
        if (Start < 1 || Start - 1 >= FRecordLength)
            return {};
        return std::string_view(FLine).substr(static_cast<std::size_t>(Start - 1),
                                              static_cast<std::size_t>(Size));
    }
    //! FieldView's answer without resolving the row again, while the cursor's line is at hand and FieldIndex
    //! is a layout field; nullptr otherwise (then ask FieldView).
    const std::string_view* CursorFieldView(int FieldIndex) const noexcept {
        return FCursorLineReady && !FOverride && static_cast<std::size_t>(FieldIndex) < FLineSpans.size()
                   ? &FLineSpans[static_cast<std::size_t>(FieldIndex)]
                   : nullptr;
    }
    //! The line CursorFieldView cuts its views from while it answers (blank-padded to the record length, Size
    //! its length); null otherwise.
    const char* CursorLine(std::size_t& Size) const noexcept {
        Size = FLine.size();
        return FCursorLineReady && !FOverride ? FLine.data() : nullptr;
    }
    //! CursorLine's answer kept current while the dataset is open and not setting a key: its Line null
    //! whenever CursorLine's is or the dataset is closed or setting a key (it may be null more often).
    const TLayoutLineSlot* ReadyLineSlot() const noexcept { return &FReadyLine; }
    //! The start (from 1) and size of layout field FieldIndex (below SpecFieldCount).
    int SpecFieldStart(int FieldIndex) const { return FSpecStart[static_cast<std::size_t>(FieldIndex)]; }
    int SpecFieldSize(int FieldIndex) const { return FSpecSize[static_cast<std::size_t>(FieldIndex)]; }
    //! FieldView of every layout field of the record being read, in layout order, the record read once; null
    //! when there is none. The views stay valid until another record is read.
    const std::vector<std::string_view>* FieldViews() {
        std::uint32_t Row;
        if (!ReadRowId(Row))
            return nullptr;
        if (!FLineLoaded || FLineRow != Row || FLineTable != FOrder.Table)
            LoadLine(Row);
        return &FLineSpans;
    }
    //! The current record's whole line as read from the file.
    std::string GetCurrentLineText();
    //! The number of layout fields (they come first among the fields).
    int SpecFieldCount() const noexcept { return static_cast<int>(FSpecStart.size()); }

    //! The number of records in the current order (range and filter applied), for grids.
    int GetRowCount() { return RecordCount(); }
    //! The value of field FieldIndex of the record at Position (from 0) of the current order, for grids.
    Variant GetValueAt(int Position, int FieldIndex);

    //! Saves the index, range, filter switch and position; restores them when it goes, also after an error.
    class PositionGuard {
    public:
        //! Saves the state of Dataset.
        explicit PositionGuard(TRawDataset& Dataset);
        //! Restores the saved state.
        ~PositionGuard();
        PositionGuard(const PositionGuard&) = delete;
        PositionGuard& operator=(const PositionGuard&) = delete;

    private:
        TRawDataset& FDataset;
        std::string FIndexName;
        std::string FIndexFieldNames;
        bool FRangeActive;
        std::vector<Variant> FRangeStart;
        std::vector<Variant> FRangeEnd;
        bool FFiltered;
        TBookmark FBookmark;
    };

protected:
    void DefineFields() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool HasRecord() const override;
    const Variant& GetDataValue(int Column) override;
    void SetDataValue(int Column, Variant Value) override;
    void BeginKeyEdit(int Which) override;
    std::vector<Variant> KeyBufferValues(int Which) override;
    void FilterChanged() override;

    //! The value of an added (non-spec, non-line) field of Row; Null here.
    virtual Variant AddedFieldValue(int FieldIndex, std::uint32_t Row);
    //! The line number of Row of the current order's table.
    std::int32_t RowLineNo(std::uint32_t Row);
    //! The row the fields are read from (the cursor's, or the row under test or iteration).
    bool ReadRowId(std::uint32_t& Row) const {
        if (FOverride) {
            Row = FOverrideRow;
            return true;
        }
        if (!FHasRow || !FOrder.Table)
            return false;
        Row = OrderRow(FPos);
        return true;
    }
    //! Forgets the filtered positions and cached values (call when a filter may answer otherwise).
    void InvalidateFilterCache() noexcept;
    //! The position of LineNo's field (the first field after the record's own fields).
    int LineNoFieldIndex() const noexcept { return SpecFieldCount(); }

private:
    friend class TRawDatasetIterator;
    friend class TRawDatasetView;

    struct TIndexEntry {
        std::string Name;                 // the definition's name
        TIndexDef Def;                    // the definition as built
        std::unique_ptr<TMemTable> Table; // the index table, owned
    };
    struct TOrder {
        TMemTable* Table = nullptr; // the table walked
        bool Natural = true;        // stored (file) order rather than the table's current index
        bool Listed = false;        // the rows are FListedRows (then Natural is false)
        bool TableNatural = true;   // the order of the table from which FListedRows were taken
        int FilePosColumn = -1;
        int LineNoColumn = -1;
        int LineSizeColumn = -1;
        int HierarchyColumn = -1;
    };

    std::size_t OrderCount();
    std::uint32_t OrderRow(std::size_t Pos) const {
        if (FOrder.Natural)
            return FOrder.Table->StoredRow(Pos);
        return FOrder.Listed ? FListedRows[Pos] : FOrder.Table->ViewRow(Pos);
    }
    //! Lists the rows of the current order that carry the hierarchy label, when one is chosen.
    void ListHierarchyRows();
    //! True when Row of the current table carries the hierarchy label.
    bool HasHierarchyLabel(const TMemTable& Table, int Column, std::uint32_t Row) const;
    //! The master link: the master's current record sets the range.
    class TMasterLink final : public TDataLink {
    public:
        explicit TMasterLink(TRawDataset& Owner) : FOwner(Owner) {}

    protected:
        void ActiveChanged() override { FOwner.MasterActiveChanged(); }
        void RecordChanged() override { FOwner.MasterChanged(); }

    private:
        TRawDataset& FOwner;
    };
    void MasterChanged();
    void MasterActiveChanged();
    //! After a change of index: the master's values restrict the records of the new index.
    void CopyMasterValues();
    bool OrderPosition(std::uint32_t Row, std::size_t& Pos);
    void SetOrderTable(TMemTable* Table, bool Natural);
    static TOrder OrderOf(TMemTable* Table, bool Natural);
    std::unique_ptr<TRawDataset> MakeSubset(const TOrder& Order, const std::vector<Variant>& KeyValues);
    std::unique_ptr<TRawDatasetView> MakeSubsetView(const TOrder& Order,
                                                    const std::vector<Variant>& KeyValues);
    //! Calls Repeat with each row of the current order, in that order, whose key in the current index's
    //! table came on an earlier row (keys compared as texts, Null apart from every text).
    void ForEachRepeatedKey(const std::function<void(std::uint32_t Row)>& Repeat);
    void SetCurrentIndex();
    TIndexEntry* FindEntry(std::string_view Name);
    void BuildIndexTable(const TIndexDef& Def);
    bool Filtering() const noexcept;
    bool Passes(std::uint32_t Row);
    const std::vector<std::uint32_t>& FilteredPositions();
    void MoveTo(std::size_t Pos);
    void ClearCursor();
    void LoadLine(std::uint32_t Row);
    Variant RowFieldValue(std::uint32_t Row, int FieldIndex);
    Variant FilterFieldValue(int Field) const override;
    int FindFilterField(std::string_view Name) const override;
    void CompileFilterText();
    bool LocateRow(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                   TLocateOptions Options, std::size_t& FoundPos);

    //! The fields of a record type as made from its record layout, shared by a dataset and its subsets.
    struct TSpecFields {
        TFieldDefs Defs;
        std::vector<int> Start;
        std::vector<int> Size;
        int RecordLength = 0;
    };

    std::string FFileName;
    const TRawRecordSpec* FRecordSpec = nullptr;
    TTextFileHandle FTextFile;
    int FRecordLength = 0;
    std::vector<int> FSpecStart;                    // per layout field: Start (from 1)
    std::vector<int> FSpecSize;                     // per layout field: Size
    std::shared_ptr<const TSpecFields> FSpecFields; // the record layout's fields as made at the last Open
    // Set by CreateSubset for the next Open only: the parent's reader (FTextFile) and FSpecFields are used
    // as they stand, with no look at the file system.
    bool FOpenFromParent = false;

    std::unique_ptr<TMemTable> FOwnedLineIndex;
    TMemTable* FLineIndex = nullptr;
    std::vector<TIndexEntry> FIndexTables;
    std::string FIndexName;
    std::string FIndexFieldNames;
    // The current index's definition, as chosen: a copy, since adding or removing definitions moves them.
    TIndexDef FCurrentIndex;
    const TIndexDef* FCurrentIndexDef = nullptr; // &FCurrentIndex while an index is current
    std::vector<TField*> FKeyFields;
    TOrder FOrder;
    bool FIndexComplete = false;

    bool FRangeActive = false;
    std::vector<Variant> FRangeStart;
    std::vector<Variant> FRangeEnd;

    std::size_t FPos = 0;
    bool FHasRow = false;
    bool FEof = true;
    bool FBof = true;
    bool FOverride = false; // fields read FOverrideRow instead of the cursor's row
    std::uint32_t FOverrideRow = 0;

    std::string FFilterText;
    TFilterExpression FFilterExpression;
    bool FUseFilter = true;
    bool FFilterCacheValid = false;
    std::vector<std::uint32_t> FFilteredPositions;

    // The line of the row read last: RecordLength bytes, blank-padded.
    std::uint32_t FLineRow = 0;
    bool FLineLoaded = false;
    const TMemTable* FLineTable = nullptr;
    std::string FLine;
    std::vector<std::string_view> FLineSpans; // per layout field: its span of FLine, as FieldView cuts it
    // FLine holds the line of the cursor's row: set by FieldView, cleared by everything that moves the
    // cursor, changes the order or its view, or loads another line.
    bool FCursorLineReady = false;
    // CursorLine's answer while open and not setting a key, made again wherever the flags above change.
    TLayoutLineSlot FReadyLine;
    void SyncReadyLine() noexcept {
        FReadyLine.Size = FLine.size();
        FReadyLine.Line = FCursorLineReady && !FOverride && Active() && State() != TDataSetState::dsSetKey
                              ? FLine.data()
                              : nullptr;
    }
    std::vector<Variant> FValues; // per field: value of the row read last
    std::vector<std::uint8_t> FValueValid;
    std::uint32_t FValuesRow = 0; // the row FValues belong to
    const TMemTable* FValuesTable = nullptr;
    bool FValuesHaveRow = false;
    std::vector<Variant> FKeyBuffers[3];

    std::string FHierarchyFilter;
    std::vector<std::uint32_t> FListedRows; // the rows of the current order with the hierarchy label
    std::unordered_map<std::uint32_t, std::size_t> FListedPositions; // row -> position in FListedRows
    TMasterLink FMasterLink{*this};
    std::string FMasterFields;
};

//! Walks a raw dataset's records without moving its cursor; while it lives the dataset's fields give the
//! iterator's record.
class TRawDatasetIterator {
public:
    //! An iterator over Dataset at the dataset's current record; UseFilter switches the dataset's filter.
    TRawDatasetIterator(TRawDataset& Dataset, bool UseFilter);
    //! Gives the dataset back its own record, filter switch and position.
    ~TRawDatasetIterator();
    TRawDatasetIterator(const TRawDatasetIterator&) = delete;
    TRawDatasetIterator& operator=(const TRawDatasetIterator&) = delete;

    //! Goes to the first record.
    void First();
    //! Goes to the next record.
    void Next();
    //! True after the last record.
    bool Eof() const noexcept { return FEof; }

private:
    void Show();

    TRawDataset& FDataset;
    bool FSavedUseFilter;
    bool FSavedOverride;
    std::uint32_t FSavedOverrideRow;
    std::size_t FPos = 0;
    bool FEof = true;
};
