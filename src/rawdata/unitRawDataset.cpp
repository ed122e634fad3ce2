// Raw datasets over the lines of one record type.
#include "rawdata/unitRawDataset.h"

#include "common/unitTextUtils.h"
#include "foundation/unitFixedRowStore.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTextKeyMap.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"
#include "rawdata/unitRawDataIndexBuilder.h"
#include "rawdata/unitRawDatasetView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// GetDataValue returns values by const reference, so its null comes from this one static value
// rather than from a temporary.
const Variant& NullValue() {
    static const Variant Null = Variant::Null();
    return Null;
}

// These four fields locate a line and are not key fields, so ImportIndex and ForEachRepeatedKey
// skip them. Names are compared ignoring Latin-1 case.
bool IsLineField(std::string_view Name) {
    return SameTextLatin1(Name, cstrFILEPOS_FIELD) || SameTextLatin1(Name, cstrLINENO_FIELD) ||
           SameTextLatin1(Name, cstrLINESIZE_FIELD) || SameTextLatin1(Name, cstrHIERARCHYINDEX_FIELD);
}

// Gives the storage column for the table's Row accessors. It returns -1 when the table lacks the
// field, which OrderOf and LocateRow read as "not carried by this table".
int ColumnOfField(TMemTable& Table, std::string_view Name) {
    TField* F = Table.FindField(Name);
    return F ? Table.StorageColumn(F->Index()) : -1;
}

// A variant array becomes its items from the low bound to the high bound. Any other value, null
// included, becomes a single value, so a one-field key needs no array.
std::vector<Variant> ValuesOf(const Variant& KeyValues) {
    std::vector<Variant> Values;
    if (KeyValues.IsArray())
        for (int I = KeyValues.ArrayLowBound(); I <= KeyValues.ArrayHighBound(); ++I)
            Values.push_back(KeyValues.ArrayItem(I));
    else
        Values.push_back(KeyValues);
    return Values;
}

} // namespace

TRawDataset::TRawDataset() = default;

TRawDataset::~TRawDataset() {
    Close();
    FMasterLink.SetDataSource(nullptr);
}

std::string TRawDataset::GetRecordName() const {
    return FRecordSpec ? FRecordSpec->Name : std::string();
}

// The dataset owns this table, and FLineIndex points into it until the next SetLineIndex or
// SetBorrowedLineIndex.
void TRawDataset::SetLineIndex(std::unique_ptr<TMemTable> Table) {
    FOwnedLineIndex = std::move(Table);
    FLineIndex = FOwnedLineIndex.get();
}

// Any owned table is freed first. Only a raw pointer to the borrowed table is kept, so that table
// must outlive its use here.
void TRawDataset::SetBorrowedLineIndex(TMemTable* Table) {
    FOwnedLineIndex.reset();
    FLineIndex = Table;
}

void TRawDataset::AttachIndexes(TRawDatasetIndexes& Indexes) {
    // The line index is taken only when there are no field indexes; otherwise the index tables
    // alone give the file order (see SetCurrentIndex). Tables are named INDEX0, INDEX1 and so on
    // by their slot, and an empty slot is skipped but still counted.
    if (!Indexes.HasFieldIndexes())
        SetLineIndex(Indexes.TakeLineIndex());
    for (int I = 0; I < Indexes.IndexCount(); ++I)
        if (std::unique_ptr<TMemTable> Table = Indexes.TakeIndexTable(I))
            ImportIndex("INDEX" + std::to_string(I), std::move(Table));
}

void TRawDataset::ImportIndex(const std::string& Name, std::unique_ptr<TMemTable> Table) {
    // An imported table must carry the three line-locating fields, because LoadLine, RowLineNo and
    // the subsets read the line through them.
    for (const char* Field : {cstrLINENO_FIELD, cstrFILEPOS_FIELD, cstrLINESIZE_FIELD})
        if (!Table->FindField(Field))
            throw Exception(std::string("Failed to import index.  ") + Field + " field not present");
    std::string Keys;
    // Every other field becomes a key field, joined with ';' in table order. For example, LineNo,
    // FilePos, CODE, NAME, LineSize gives "CODE;NAME".
    for (int F = 0; F < Table->FieldCount(); ++F) {
        const std::string& FieldName = Table->Fields(F).FieldName();
        if (IsLineField(FieldName))
            continue;
        if (!Keys.empty())
            Keys += ";";
        Keys += FieldName;
    }
    TIndexDef Def;
    Def.Name = Name;
    Def.Fields = Keys;
    MutableIndexDefs().Add(Def);
    // The definition and its entry are both in place before BuildIndexes runs, so no second table
    // is built for it. On an open dataset the index choice and the master range are reapplied and
    // the cursor restarts.
    FIndexTables.push_back({Name, Def, std::move(Table)});
    if (Active()) {
        BuildIndexes();
        SetCurrentIndex();
        First();
        CopyMasterValues();
    }
}

// Filter results gathered while the index was incomplete are dropped once it is complete.
void TRawDataset::MarkIndexComplete() {
    if (!FIndexComplete) {
        FIndexComplete = true;
        InvalidateFilterCache();
    }
}

// ---- opening ----

void TRawDataset::DefineFields() {
    // A subset made by MakeSubset reuses its parent's field layout. Only a standalone open checks
    // the file and derives the fields from the record spec.
    if (!FOpenFromParent) {
        if (FFileName.empty() || !std::filesystem::exists(FFileName))
            DatabaseError("TRawDataset.InternalOpen - \"" + FFileName + "\" does not exist!");
        if (!FRecordSpec)
            DatabaseError("TRawDataset.InternalOpen - File Format not supplied!");
        auto Fields = std::make_shared<TSpecFields>();
        DefineRecordSpecFields(Fields->Defs, *FRecordSpec, Fields->Start, Fields->Size, Fields->RecordLength);
        FSpecFields = std::move(Fields);
    }
    // Start, Size and RecordLength are indexed by spec field, in the order of the field
    // definitions.
    FieldDefs() = FSpecFields->Defs;
    FSpecStart = FSpecFields->Start;
    FSpecSize = FSpecFields->Size;
    FRecordLength = FSpecFields->RecordLength;
}

void TRawDataset::InternalOpen() {
    // A subset reads through its open parent's pooled reader, which is the one the pool gives for the file.
    if (!FOpenFromParent || !FTextFile)
        FTextFile = FileAccessPool.GetFile(FFileName);
    // The flag is cleared at once, so a later reopen of a subset takes the standalone path.
    FOpenFromParent = false;
    if (!FTextFile)
        DatabaseError("TRawDataset.InternalOpen - \"" + FFileName + "\" does not exist!");
    // Each spec field's tag holds its 1-based start column.
    for (int I = 0; I < SpecFieldCount(); ++I)
        Fields(I).SetTag(FSpecStart[static_cast<std::size_t>(I)]);
    // Field values are cached per field. FValueValid marks which ones are filled for the row in
    // FValuesRow (see GetDataValue).
    FValues.assign(static_cast<std::size_t>(FieldCount()), Variant());
    FValueValid.assign(static_cast<std::size_t>(FieldCount()), 0);
    // FLine is the one record-wide buffer that LoadLine fills. The views below point into it, so
    // it must not be reallocated while they are in use.
    FLine.assign(static_cast<std::size_t>(std::max(FRecordLength, 0)), ' ');
    FLineSpans.clear();
    FLineSpans.reserve(FSpecStart.size());
    for (int I = 0; I < SpecFieldCount(); ++I) {
        const int Start = FSpecStart[static_cast<std::size_t>(I)];
        const int Size = FSpecSize[static_cast<std::size_t>(I)];
        // A field that starts before column 1 or past the record end gets an empty view. substr
        // clamps the size, so a field running past the end is cut short: with RecordLength 10,
        // Start 8 and Size 5, the view covers columns 8 to 10.
        FLineSpans.push_back(Start < 1 || Start - 1 >= FRecordLength
                                 ? std::string_view()
                                 : std::string_view(FLine).substr(static_cast<std::size_t>(Start - 1),
                                                                  static_cast<std::size_t>(Size)));
    }
    FLineLoaded = false;
    FCursorLineReady = false;
    SyncReadyLine();
    FOverride = false;
    SyncReadyLine();
    // A line index or index tables mean the file is already indexed. Only a complete index allows
    // choosing indexes, Last, Prior, SetRecNo and bookmarks.
    if (FLineIndex) {
        FIndexComplete = true;
    } else if (!FIndexTables.empty()) {
        FIndexComplete = true;
    } else {
        // Neither a line index nor index tables: an empty line index of its own (the dataset is never asked
        // to index a file while reading it).
        SetLineIndex(DatasetUtils::CreateLineIndexTable(false, LineIndexOnDisk));
        FIndexComplete = false;
    }
    // Indexes are built and chosen first, then the filter text is compiled, and the master values
    // are applied last.
    BuildIndexes();
    SetCurrentIndex();
    if (Filtered() && !FFilterText.empty())
        CompileFilterText();
    // If applying the master link fails, the dataset is closed again before the error propagates.
    try {
        CopyMasterValues();
    } catch (...) {
        InternalClose();
        throw;
    }
}

void TRawDataset::InternalClose() {
    FTextFile.reset();
    // Clearing the order drops its table pointer, so no row is read after closing. The index
    // tables are kept and reused by the next open.
    FOrder = TOrder();
    FCurrentIndexDef = nullptr;
    FKeyFields.clear();
    FRangeActive = false;
    FLineLoaded = false;
    FCursorLineReady = false;
    SyncReadyLine();
    FOverride = false;
    SyncReadyLine();
    ClearCursor();
    InvalidateFilterCache();
}

// ---- orders ----

TRawDataset::TOrder TRawDataset::OrderOf(TMemTable* Table, bool Natural) {
    // TableNatural remembers the table's own mode, so that ListHierarchyRows can restore Natural
    // after a hierarchy listing has switched it off.
    TOrder Order;
    Order.Table = Table;
    Order.Natural = Natural;
    Order.TableNatural = Natural;
    if (!Table)
        return Order;
    // The columns are looked up once per order, and a field the table lacks gives -1.
    Order.FilePosColumn = ColumnOfField(*Table, cstrFILEPOS_FIELD);
    Order.LineNoColumn = ColumnOfField(*Table, cstrLINENO_FIELD);
    Order.LineSizeColumn = ColumnOfField(*Table, cstrLINESIZE_FIELD);
    Order.HierarchyColumn = ColumnOfField(*Table, cstrHIERARCHYINDEX_FIELD);
    return Order;
}

void TRawDataset::SetOrderTable(TMemTable* Table, bool Natural) {
    // A new order invalidates the ready cursor line. With a hierarchy filter, the listed rows are
    // rebuilt for the new table.
    FOrder = OrderOf(Table, Natural);
    FCursorLineReady = false;
    SyncReadyLine();
    if (!FHierarchyFilter.empty())
        ListHierarchyRows();
}

// The natural order counts every stored row, an index order counts its view (which a range
// narrows), and a hierarchy listing counts only its listed rows.
std::size_t TRawDataset::OrderCount() {
    if (!FOrder.Table)
        return 0;
    if (FOrder.Natural)
        return FOrder.Table->StoredRowCount();
    return FOrder.Listed ? FListedRows.size() : FOrder.Table->ViewCount();
}

// Maps a row id back to its position in the current order; the result is false when the row is not
// in that order.
bool TRawDataset::OrderPosition(std::uint32_t Row, std::size_t& Pos) {
    if (!FOrder.Table)
        return false;
    if (FOrder.Natural)
        return FOrder.Table->StoredPosition(Row, Pos);
    if (!FOrder.Listed)
        return FOrder.Table->ViewPosition(Row, Pos);
    // The reverse map of the listed rows is built on the first lookup and cleared again by
    // ListHierarchyRows.
    if (FListedPositions.empty())
        for (std::size_t P = 0; P < FListedRows.size(); ++P)
            FListedPositions.emplace(FListedRows[P], P);
    auto It = FListedPositions.find(Row);
    if (It == FListedPositions.end())
        return false;
    Pos = It->second;
    return true;
}

// A negative column means the table has no hierarchy field, so no row matches. Labels are compared
// exactly, including case.
bool TRawDataset::HasHierarchyLabel(const TMemTable& Table, int Column, std::uint32_t Row) const {
    return Column >= 0 && const_cast<TMemTable&>(Table).RowText(Row, Column) == FHierarchyFilter;
}

void TRawDataset::ListHierarchyRows() {
    // The rows are listed in the table's order within its range; positions then count listed rows only.
    FListedRows.clear();
    FListedPositions.clear();
    // Natural is reset from TableNatural first, so that OrderCount and OrderRow below walk the
    // table's own order and not an earlier listing.
    FOrder.Natural = FOrder.TableNatural;
    FOrder.Listed = false;
    FCursorLineReady = false;
    SyncReadyLine();
    if (FHierarchyFilter.empty() || !FOrder.Table)
        return;
    TMemTable& Table = *FOrder.Table;
    const std::size_t N = OrderCount();
    for (std::size_t P = 0; P < N; ++P) {
        const std::uint32_t Row = OrderRow(P);
        if (HasHierarchyLabel(Table, FOrder.HierarchyColumn, Row))
            FListedRows.push_back(Row);
    }
    // From here on, positions index FListedRows. Example: rows 4, 9 and 12 with labels A, B and A
    // under filter A list rows 4 and 12, at positions 0 and 1.
    FOrder.Natural = false;
    FOrder.Listed = true;
}

TRawDataset::TIndexEntry* TRawDataset::FindEntry(std::string_view Name) {
    for (TIndexEntry& Entry : FIndexTables)
        if (SameTextLatin1(Entry.Name, Name))
            return &Entry;
    return nullptr;
}

void TRawDataset::SetCurrentIndex() {
    // A range belongs to the old table, so it is cancelled before the order changes.
    if (FRangeActive && FOrder.Table)
        FOrder.Table->CancelRange();
    FRangeActive = false;
    FCurrentIndexDef = nullptr;
    FKeyFields.clear();
    const TIndexDef* Def = nullptr;
    // A named index must exist. Field names use the INDEXFIELDNAMES definition. Otherwise, when
    // DefaultIndex is set, the first primary definition is used, or failing that the first unique
    // one. With none of these, the file order is used.
    if (IndexDefs().Count() > 0) {
        if (!FIndexName.empty()) {
            Def = IndexDefs().Find(FIndexName);
            if (!Def)
                DatabaseError("Index '" + FIndexName + "' not found");
        } else if (!FIndexFieldNames.empty()) {
            Def = IndexDefs().Find("INDEXFIELDNAMES");
        } else if (DefaultIndex) {
            for (const TIndexDef& D : IndexDefs().Items())
                if (!Def && D.Options.Contains(ixPrimary))
                    Def = &D;
            for (const TIndexDef& D : IndexDefs().Items())
                if (!Def && D.Options.Contains(ixUnique))
                    Def = &D;
        }
        // Only a chosen index needs the file index to be complete; the file order does not.
        if (Def && !FIndexComplete)
            DatabaseError("TRawDataset.SetCurrentIndex - File Index not fully built!");
    }
    // The file order: the line index, or else the first index table in the order its rows were stored
    // (every index table of a record type holds the lines in file order).
    TMemTable* FileOrder = FLineIndex;
    for (std::size_t I = 0; !FileOrder && I < FIndexTables.size(); ++I)
        FileOrder = FIndexTables[I].Table.get();
    // A definition whose table was never built, for example because its build was cancelled, also
    // falls back to the file order.
    TIndexEntry* Entry = Def ? FindEntry(Def->Name) : nullptr;
    if (Entry && Entry->Table) {
        SetOrderTable(Entry->Table.get(), false);
        FCurrentIndex = *Def;
        FCurrentIndexDef = &FCurrentIndex;
        // Key fields are resolved by name. A name with no dataset field leaves a null entry, which
        // GetIndexField reports.
        for (const TIndexField& F : ParseIndexFields(*Def))
            FKeyFields.push_back(FindField(F.Name));
    } else {
        SetOrderTable(FileOrder, true);
    }
    // After any change of order the cursor is empty, and callers follow up with First or
    // GotoBookmark.
    FLineLoaded = false;
    FCursorLineReady = false;
    SyncReadyLine();
    ClearCursor();
    InvalidateFilterCache();
}

void TRawDataset::SelectIndex(const std::string& Name, bool Resync) {
    // Selecting the current name does nothing only while no field names are in force. The bookmark
    // is a row id, so it stays meaningful in the new order.
    if (Name == FIndexName && FIndexFieldNames.empty())
        return;
    TBookmark Saved = Active() ? GetBookmark() : NoBookmark;
    FIndexFieldNames.clear();
    FIndexName = Name;
    if (!Active())
        return;
    BuildIndexes();
    SetCurrentIndex();
    CopyMasterValues();
    // With Resync, the old record is restored if it is still in the new order; otherwise the
    // cursor goes to the first record.
    if (Resync && Saved != NoBookmark && FIndexComplete && BookmarkValid(Saved))
        GotoBookmark(Saved);
    else
        First();
}

void TRawDataset::SetIndexFieldNames(const std::string& Names) {
    if (Names == FIndexFieldNames)
        return;
    // The field names replace the index name, and the old record is restored whenever it is still
    // in the new order.
    TBookmark Saved = Active() ? GetBookmark() : NoBookmark;
    FIndexName.clear();
    FIndexFieldNames = Names;
    if (!Active())
        return;
    BuildIndexes();
    SetCurrentIndex();
    CopyMasterValues();
    if (Saved != NoBookmark && FIndexComplete && BookmarkValid(Saved))
        GotoBookmark(Saved);
    else
        First();
}

void TRawDataset::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                           const std::string& DescFields) {
    TIndexDef Def;
    Def.Name = Name;
    Def.Fields = Fields;
    Def.Options = Options;
    Def.DescFields = DescFields;
    // The definition comes first. On an open dataset its table is built at once, and a failed
    // build removes the definition again, so definitions and tables stay in step.
    MutableIndexDefs().Add(Def);
    if (!Active())
        return;
    try {
        BuildIndexes();
    } catch (...) {
        MutableIndexDefs().Remove(Name);
        throw;
    }
    SetCurrentIndex();
    First();
    CopyMasterValues();
}

void TRawDataset::DeleteIndex(const std::string& Name) {
    if (!MutableIndexDefs().Remove(Name))
        return;
    // The current index is also lost when the INDEXFIELDNAMES definition is removed while field
    // names are in force.
    bool WasCurrent = SameTextLatin1(FIndexName, Name) ||
                      (!FIndexFieldNames.empty() && SameTextLatin1(Name, "INDEXFIELDNAMES"));
    if (WasCurrent) {
        FIndexName.clear();
        FIndexFieldNames.clear();
    }
    TMemTable* Gone = nullptr;
    for (auto It = FIndexTables.begin(); It != FIndexTables.end(); ++It)
        if (SameTextLatin1(It->Name, Name)) {
            Gone = It->Table.get();
            // The order is cleared before the entry, and with it the table, is destroyed, so the
            // order never points to a freed table.
            if (FOrder.Table == Gone)
                FOrder = TOrder();
            FIndexTables.erase(It);
            break;
        }
    // The order is rebuilt when the current index went away or the order lost its table.
    if (Active() && (WasCurrent || !FOrder.Table)) {
        SetCurrentIndex();
        First();
        CopyMasterValues();
    }
}

// Index counts definitions, not tables, so a definition without a built table gives nullptr.
TMemTable* TRawDataset::GetIndexTable(int Index) const {
    if (Index < 0 || Index >= IndexDefs().Count())
        return nullptr;
    const std::string& Name = IndexDefs()[Index].Name;
    for (const TIndexEntry& Entry : FIndexTables)
        if (SameTextLatin1(Entry.Name, Name))
            return Entry.Table.get();
    return nullptr;
}

TField& TRawDataset::GetIndexField(int Index) {
    if (!FCurrentIndexDef)
        DatabaseError("No index currently active");
    // Index is a position within the current index's key, not a dataset field index.
    if (Index < 0 || Index >= static_cast<int>(FKeyFields.size()))
        DatabaseError("Field index out of range");
    TField* F = FKeyFields[static_cast<std::size_t>(Index)];
    if (!F) {
        const std::vector<TIndexField> Names = ParseIndexFields(*FCurrentIndexDef);
        DatabaseError("Cannot access index field '" +
                      (static_cast<std::size_t>(Index) < Names.size()
                           ? Names[static_cast<std::size_t>(Index)].Name
                           : std::to_string(Index)) +
                      "'");
    }
    return *F;
}

void TRawDataset::BuildIndexes() {
    if (!Active())
        return;
    // Entries whose definitions are gone are dropped; definitions without a table get one.
    FIndexTables.erase(std::remove_if(FIndexTables.begin(), FIndexTables.end(),
                                      [&](const TIndexEntry& E) { return IndexDefs().IndexOf(E.Name) < 0; }),
                       FIndexTables.end());
    // Missing definitions are collected first, because BuildIndexTable appends to the FIndexTables
    // that FindEntry walks.
    std::vector<TIndexDef> Missing;
    for (const TIndexDef& Def : IndexDefs().Items())
        if (!FindEntry(Def.Name))
            Missing.push_back(Def);
    for (const TIndexDef& Def : Missing)
        BuildIndexTable(Def);
}

void TRawDataset::BuildIndexTable(const TIndexDef& Def) {
    // The rows are read in file order from the line index or the first index table.
    TMemTable* Source = FLineIndex;
    for (std::size_t I = 0; !Source && I < FIndexTables.size(); ++I)
        Source = FIndexTables[I].Table.get();
    if (!Source)
        return;
    const bool WithHierarchy = Source->FindField(cstrHIERARCHYINDEX_FIELD) != nullptr;
    std::unique_ptr<TMemTable> Table = DatasetUtils::CreateWorkTable(IndexesOnDisk);
    // Duplicate keys are kept, so every source line appears once in the new table, whatever its
    // key.
    Table->SetKeepDuplicateKeys(true);
    // The line columns come first, in this order: FilePos, LineNo, the hierarchy field when
    // present, then LineSize. The Values slots below follow that order.
    DatasetUtils::AddLineIndexFieldDefs(Table.get(), WithHierarchy);
    std::vector<TIndexField> KeyFields = ParseIndexFields(Def);
    std::vector<std::pair<int, int>> KeyColumns; // dataset field, table column
    std::string KeyText;
    for (const TIndexField& K : KeyFields) {
        if (!KeyText.empty())
            KeyText += ";";
        KeyText += K.Name;
        TField& Field = FieldByName(K.Name);
        // A key field the table already has, such as LineNo or a field named twice, is not added
        // again; its value comes from the line columns.
        if (Table->FieldDefs().IndexOf(Field.FieldName()) >= 0)
            continue;
        TFieldDef FieldDef = Field.Def();
        FieldDef.FieldKind = TFieldKind::fkData;
        Table->FieldDefs().Add(FieldDef);
        // Each pair holds the dataset field to read and the table column it fills.
        KeyColumns.push_back({Field.Index(), Table->FieldDefs().Count() - 1});
    }
    DatasetUtils::CreateTable(Table.get());
    Table->Open();
    const int SourceFilePos = ColumnOfField(*Source, cstrFILEPOS_FIELD);
    const int SourceLineNo = ColumnOfField(*Source, cstrLINENO_FIELD);
    const int SourceLineSize = ColumnOfField(*Source, cstrLINESIZE_FIELD);
    const int SourceHierarchy = ColumnOfField(*Source, cstrHIERARCHYINDEX_FIELD);
    const std::size_t Rows = Source->StoredRowCount();
    // The key values are read through Source's rows, whatever order the dataset walks meanwhile (at the
    // opening none yet, or another index).
    struct TSourceOrder {
        TRawDataset& Dataset;
        TOrder Saved;
        ~TSourceOrder() {
            Dataset.FOrder = Saved;
            Dataset.FCursorLineReady = false;
            Dataset.SyncReadyLine();
        }
    } Reading{*this, FOrder};
    // The source's rows are read in stored order, so RowFieldValue finds their lines. The guard
    // above restores the previous order on every exit, including exceptions.
    FOrder = OrderOf(Source, true);
    FCursorLineReady = false;
    SyncReadyLine();
    ProgressStatus.StartProgress("Building index for \"" + KeyText + "\"");
    TProgressRegulatorOnTime Regulator;
    // A cancel stops the reading and leaves the definition without a table. The progress display
    // is ended on success, on cancel and on error.
    bool Cancelled = false;
    try {
        std::vector<Variant> Values(static_cast<std::size_t>(Table->FieldCount()));
        for (std::size_t P = 0; P < Rows; ++P) {
            if (ProgressStatus.Cancelled) {
                Cancelled = true;
                break;
            }
            if (Regulator.IsDue()) {
                // Per is the share in tenths of a percent: at row 250 of 1000 it is 250, shown as
                // 25%.
                double Per = std::round(static_cast<double>(P) / static_cast<double>(Rows) * 1000.0);
                ProgressStatus.UpdateProgress("Building index for \"" + KeyText + "\" (" +
                                                  std::to_string(static_cast<int>(std::round(Per / 10))) +
                                                  "%)",
                                              static_cast<float>(Per / 10));
                Regulator.Reset();
            }
            TRowId Row = Source->StoredRow(P);
            int C = 0;
            // C steps through the line columns in table order, so the hierarchy slot exists only
            // when the source has that field.
            Values[static_cast<std::size_t>(C++)] = Variant(Source->RowFloat(Row, SourceFilePos));
            Values[static_cast<std::size_t>(C++)] =
                Variant(static_cast<std::int32_t>(Source->RowInteger(Row, SourceLineNo)));
            if (WithHierarchy)
                Values[static_cast<std::size_t>(C++)] = Variant(Source->RowText(Row, SourceHierarchy));
            Values[static_cast<std::size_t>(C++)] =
                Variant(static_cast<std::int32_t>(Source->RowInteger(Row, SourceLineSize)));
            // The key columns take the dataset's field values for this row, read from its raw
            // line.
            for (const auto& [Field, Column] : KeyColumns)
                Values[static_cast<std::size_t>(Column)] = RowFieldValue(Row, Field);
            Table->AppendRowValues(Values);
        }
    } catch (...) {
        ProgressStatus.EndProgress();
        throw;
    }
    ProgressStatus.EndProgress();
    if (Cancelled)
        return;
    TIndexOptions Options = Def.Options;
    // Index keys are always compared case-insensitively, whatever the definition asks, and the
    // table stays sorted by PK from here on.
    Options.Include(ixCaseInsensitive);
    Table->AddIndex("PK", Def.Fields, Options, Def.DescFields);
    Table->SetIndexName("PK");
    FIndexTables.push_back({Def.Name, Def, std::move(Table)});
}

// ---- reading ----

void TRawDataset::LoadLine(std::uint32_t Row) {
    // The buffer is reused while both the row and the table stay the same.
    if (FLineLoaded && FLineRow == Row && FLineTable == FOrder.Table)
        return;
    FCursorLineReady = false;
    SyncReadyLine();
    TMemTable* Table = FOrder.Table;
    std::size_t Got = 0;
    // The read is capped at the record length, and a negative size reads nothing. The rest of the
    // buffer is blanked, so a short line, a failed read or a missing file leaves trailing spaces:
    // with RecordLength 80 and LineSize 50, 50 bytes are read and 30 are blanked.
    if (Table && FTextFile && !FLine.empty()) {
        double Pos = Table->RowFloat(Row, FOrder.FilePosColumn);
        std::int64_t Size = Table->RowInteger(Row, FOrder.LineSizeColumn);
        std::size_t Want = static_cast<std::size_t>(std::clamp<std::int64_t>(Size, 0, FRecordLength));
        // The table keeps the file position as a float, which is rounded to the nearest byte
        // offset.
        Got = FTextFile->ReadAt(static_cast<std::int64_t>(std::llround(Pos)), FLine.data(), Want);
    }
    std::fill(FLine.begin() + static_cast<std::ptrdiff_t>(Got), FLine.end(), ' ');
    FLineRow = Row;
    FLineTable = Table;
    FLineLoaded = true;
}

// Reads from the current order's table, so the row must belong to it.
std::int32_t TRawDataset::RowLineNo(std::uint32_t Row) {
    return static_cast<std::int32_t>(FOrder.Table->RowInteger(Row, FOrder.LineNoColumn));
}

// The base dataset has no added fields, so their value is null.
Variant TRawDataset::AddedFieldValue(int FieldIndex, std::uint32_t Row) {
    (void)FieldIndex;
    (void)Row;
    return Variant::Null();
}

Variant TRawDataset::RowFieldValue(std::uint32_t Row, int FieldIndex) {
    // Spec fields come from the raw line of Row. The override makes FieldView read that row, and
    // the previous override is put back before the value is returned.
    if (FieldIndex < SpecFieldCount()) {
        bool SavedOverride = FOverride;
        std::uint32_t SavedRow = FOverrideRow;
        FOverride = true;
        SyncReadyLine();
        FOverrideRow = Row;
        std::string_view V = FieldView(FieldIndex);
        FOverride = SavedOverride;
        SyncReadyLine();
        FOverrideRow = SavedRow;
        return Variant(V);
    }
    // After the spec fields come the line number and then the line size, at consecutive field
    // indexes.
    if (FieldIndex == LineNoFieldIndex())
        return Variant(RowLineNo(Row));
    if (FieldIndex == LineNoFieldIndex() + 1)
        return Variant(static_cast<std::int32_t>(FOrder.Table->RowInteger(Row, FOrder.LineSizeColumn)));
    return AddedFieldValue(FieldIndex, Row);
}

bool TRawDataset::HasRecord() const {
    // An override row, set during filtering, lookup or iteration, counts as a record even when the
    // cursor has no row.
    return FOverride || FHasRow;
}

const Variant& TRawDataset::GetDataValue(int Column) {
    const auto C = static_cast<std::size_t>(Column);
    // While a key is being set, values come from the edited key buffer, and an unset value reads
    // as null.
    if (State() == TDataSetState::dsSetKey) {
        int Which = KeyBufferEdited();
        if (Which < 0 || C >= FKeyBuffers[Which].size() || FKeyBuffers[Which][C].IsEmpty())
            return NullValue();
        return FKeyBuffers[Which][C];
    }
    std::uint32_t Row;
    if (!ReadRowId(Row))
        return NullValue();
    // The cache belongs to one row of one table. Moving to another row or order clears every flag,
    // and each field is then read once, on first access.
    if (!FValuesHaveRow || FValuesRow != Row || FValuesTable != FOrder.Table) {
        std::fill(FValueValid.begin(), FValueValid.end(), 0);
        FValuesRow = Row;
        FValuesTable = FOrder.Table;
        FValuesHaveRow = true;
    }
    if (!FValueValid[C]) {
        FValues[C] = RowFieldValue(Row, Column);
        FValueValid[C] = 1;
    }
    return FValues[C];
}

void TRawDataset::SetDataValue(int Column, Variant Value) {
    // Only the key buffers can be written; every other write fails.
    if (State() == TDataSetState::dsSetKey) {
        int Which = KeyBufferEdited();
        if (Which >= 0 && static_cast<std::size_t>(Column) < FKeyBuffers[Which].size())
            FKeyBuffers[Which][static_cast<std::size_t>(Column)] = std::move(Value);
        return;
    }
    DatabaseError("Cannot modify a read-only dataset");
}

std::string TRawDataset::GetCurrentLineText() {
    std::uint32_t Row;
    if (!ReadRowId(Row) || !FTextFile)
        return {};
    // Unlike LoadLine, this reads the whole line without the record-length cap, and the text is
    // cut to what the read returned.
    double Pos = FOrder.Table->RowFloat(Row, FOrder.FilePosColumn);
    std::int64_t Size = FOrder.Table->RowInteger(Row, FOrder.LineSizeColumn);
    std::string Text(static_cast<std::size_t>(std::max<std::int64_t>(Size, 0)), ' ');
    Text.resize(FTextFile->ReadAt(static_cast<std::int64_t>(std::llround(Pos)), Text.data(), Text.size()));
    return Text;
}

std::int32_t TRawDataset::GetCurrentLineNo() {
    std::uint32_t Row;
    return ReadRowId(Row) ? RowLineNo(Row) : 0;
}

std::string TRawDataset::GetHierarchyIndex() {
    std::uint32_t Row;
    // The result is empty when the order's table has no hierarchy field or there is no current
    // row.
    if (FOrder.HierarchyColumn < 0 || !ReadRowId(Row))
        return {};
    return std::string(FOrder.Table->RowText(Row, FOrder.HierarchyColumn));
}

Variant TRawDataset::GetValueAt(int Position, int FieldIndex) {
    if (Position < 0)
        return Variant::Null();
    std::size_t Pos = static_cast<std::size_t>(Position);
    // With a filter, Position counts passing records only, so it is first mapped to a position in
    // the order.
    if (Filtering()) {
        const auto& Positions = FilteredPositions();
        if (Pos >= Positions.size())
            return Variant::Null();
        Pos = Positions[Pos];
    } else if (Pos >= OrderCount()) {
        return Variant::Null();
    }
    return RowFieldValue(OrderRow(Pos), FieldIndex);
}

// ---- cursor ----

void TRawDataset::ClearCursor() {
    // Having no row sets both Bof and Eof, and the ready line and record views are refreshed.
    FHasRow = false;
    FCursorLineReady = false;
    SyncReadyLine();
    FEof = FBof = true;
    RecordChanged();
}

void TRawDataset::MoveTo(std::size_t Pos) {
    FPos = Pos;
    FHasRow = true;
    FCursorLineReady = false;
    SyncReadyLine();
    RecordChanged();
    DataSetScrolled();
}

bool TRawDataset::Filtering() const noexcept {
    // A filter applies only when the dataset is filtered, filtering is in use, and there is either
    // an event or a compiled expression.
    return Filtered() && FUseFilter && (OnFilterRecord || !FFilterExpression.IsEmpty());
}

int TRawDataset::FindFilterField(std::string_view Name) const {
    TField* F = FindField(Name);
    return F ? F->Index() : -1;
}

Variant TRawDataset::FilterFieldValue(int Field) const {
    // Values come from the row under evaluation. The cast is needed because reading a value loads
    // the line.
    auto* Self = const_cast<TRawDataset*>(this);
    std::uint32_t Row;
    if (!Self->ReadRowId(Row))
        return Variant::Null();
    return Self->RowFieldValue(Row, Field);
}

bool TRawDataset::Passes(std::uint32_t Row) {
    // Row is shown as the override while the event and the expression run. The previous override
    // comes back on success and on exception, and RecordChanged announces the restored record.
    bool SavedOverride = FOverride;
    std::uint32_t SavedRow = FOverrideRow;
    FOverride = true;
    SyncReadyLine();
    FOverrideRow = Row;
    bool Accept;
    try {
        Accept = FilterAccepts() && FFilterExpression.Matches(*this);
    } catch (...) {
        FOverride = SavedOverride;
        SyncReadyLine();
        FOverrideRow = SavedRow;
        RecordChanged();
        throw;
    }
    FOverride = SavedOverride;
    SyncReadyLine();
    FOverrideRow = SavedRow;
    RecordChanged();
    return Accept;
}

bool TRawDataset::RecordMatchesFilter(TBookmark Bookmark) {
    if (!Filtered() || !FUseFilter)
        return true;
    std::uint32_t Row;
    // A bookmark is the row id itself; without one, the current row is tested.
    if (Bookmark != NoBookmark)
        Row = static_cast<std::uint32_t>(Bookmark);
    else if (!ReadRowId(Row))
        return false;
    return Passes(Row);
}

void TRawDataset::InvalidateFilterCache() noexcept {
    FFilterCacheValid = false;
    FFilteredPositions.clear();
    FValuesHaveRow = false;
    FCursorLineReady = false;
    SyncReadyLine();
}

const std::vector<std::uint32_t>& TRawDataset::FilteredPositions() {
    // The passing positions are kept while the filter, range, order and actions stay; a filter event may
    // depend on anything, so with one they are found again every time.
    if (!FFilterCacheValid || OnFilterRecord) {
        FFilteredPositions.clear();
        const std::size_t N = OrderCount();
        // Positions are collected in ascending order, which the binary search in RecNo relies on.
        for (std::size_t P = 0; P < N; ++P)
            if (Passes(OrderRow(P)))
                FFilteredPositions.push_back(static_cast<std::uint32_t>(P));
        FFilterCacheValid = true;
    }
    return FFilteredPositions;
}

void TRawDataset::First() {
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
    // Key editing ends first, so the cursor shows a line again.
    if (State() == TDataSetState::dsSetKey)
        SetState(TDataSetState::dsBrowse);
    const std::size_t N = OrderCount();
    std::size_t P = 0;
    // First skips ahead to the first passing position; without a filter that is position 0.
    while (P < N && Filtering() && !Passes(OrderRow(P)))
        ++P;
    if (P >= N) {
        ClearCursor();
        DataSetScrolled();
        return;
    }
    // MoveTo sets neither flag. First then marks Bof, and Last marks Eof.
    MoveTo(P);
    FBof = true;
    FEof = false;
}

void TRawDataset::Last() {
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
    // Walking back from the end needs the whole file indexed, unlike First and Next.
    if (!FIndexComplete)
        DatabaseError("TRawDataset.InternalLast - File Index not fully built!");
    std::size_t P = OrderCount();
    while (P > 0 && Filtering() && !Passes(OrderRow(P - 1)))
        --P;
    if (P == 0) {
        ClearCursor();
        DataSetScrolled();
        return;
    }
    MoveTo(P - 1);
    FBof = false;
    FEof = true;
}

void TRawDataset::Next() {
    if (!FHasRow) {
        FEof = true;
        return;
    }
    const std::size_t N = OrderCount();
    // On the last passing record, Next leaves the cursor where it is and only sets Eof.
    std::size_t P = FPos + 1;
    while (P < N && Filtering() && !Passes(OrderRow(P)))
        ++P;
    if (P >= N) {
        FEof = true;
        return;
    }
    MoveTo(P);
    FBof = FEof = false;
}

void TRawDataset::Prior() {
    if (!FIndexComplete)
        DatabaseError("TRawDataset.GetRecord - File Index not fully built!");
    if (!FHasRow) {
        FBof = true;
        return;
    }
    // On the first passing record, Prior leaves the cursor where it is and only sets Bof.
    std::size_t P = FPos;
    while (P > 0 && Filtering() && !Passes(OrderRow(P - 1)))
        --P;
    if (P == 0) {
        FBof = true;
        return;
    }
    MoveTo(P - 1);
    FBof = FEof = false;
}

int TRawDataset::RecNo() {
    if (!Active() || !FHasRow)
        return 0;
    if (!Filtering())
        return static_cast<int>(FPos + 1);
    const auto& Positions = FilteredPositions();
    // The record number is the index of the cursor's position among the sorted passing positions,
    // plus one. With positions {2, 5, 9} and the cursor at 5, the result is 2.
    auto It = std::lower_bound(Positions.begin(), Positions.end(), static_cast<std::uint32_t>(FPos));
    return static_cast<int>(It - Positions.begin()) + 1;
}

void TRawDataset::SetRecNo(int Value) {
    if (!FIndexComplete)
        DatabaseError("TRawDataset.SetRecNo - File Index not fully built!");
    // Numbers out of range are ignored rather than treated as errors. RecordCount already counts
    // only filtered records.
    if (Value < 1 || Value > RecordCount())
        return;
    std::size_t Pos = static_cast<std::size_t>(Value - 1);
    if (Filtering())
        Pos = FilteredPositions()[Pos];
    MoveTo(Pos);
    FBof = FEof = false;
}

int TRawDataset::RecordCount() {
    if (!Active())
        return 0;
    if (Filtering())
        return static_cast<int>(FilteredPositions().size());
    return static_cast<int>(OrderCount());
}

void TRawDataset::Append() {
    DatabaseError("Cannot modify a read-only dataset");
}

void TRawDataset::Edit() {
    DatabaseError("Cannot modify a read-only dataset");
}

void TRawDataset::Delete() {
    DatabaseError("Cannot modify a read-only dataset");
}

TBookmark TRawDataset::GetBookmark() {
    if (!Active() || !FHasRow)
        return NoBookmark;
    // A bookmark is the current row's id, which is the same in every order; it is NoBookmark when
    // the dataset is closed or has no row.
    return static_cast<TBookmark>(OrderRow(FPos));
}

bool TRawDataset::BookmarkValid(TBookmark Bookmark) {
    if (Active() && !FIndexComplete)
        DatabaseError("TRawDataset.BookmarkValid - File Index not fully built!");
    std::size_t Pos;
    // The bookmark is valid when the row id fits in 32 bits and the row is in the current order,
    // listing and range included. The filter is not checked here.
    return Active() && Bookmark >= 0 && Bookmark <= 0xFFFFFFFFLL &&
           OrderPosition(static_cast<std::uint32_t>(Bookmark), Pos);
}

void TRawDataset::GotoBookmark(TBookmark Bookmark) {
    if (!FIndexComplete)
        DatabaseError("TRawDataset.InternalGotoBookmark - File Index not fully built!");
    std::size_t Pos;
    // Unlike BookmarkValid, this also checks the filter, so a row the filter rejects is not found.
    if (!Active() || Bookmark < 0 || Bookmark > 0xFFFFFFFFLL ||
        !OrderPosition(static_cast<std::uint32_t>(Bookmark), Pos) ||
        (Filtering() && !Passes(static_cast<std::uint32_t>(Bookmark))))
        DatabaseError("Record not found");
    MoveTo(Pos);
    FBof = FEof = false;
}

// ---- searching ----

bool TRawDataset::LocateRow(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                            TLocateOptions Options, std::size_t& FoundPos) {
    // A field the current table carries (the line fields and the key fields of an index table) is compared
    // with the table's value, any other with the dataset's field value.
    TMemTable& Table = *FOrder.Table;
    const bool CI = Options.Contains(loCaseInsensitive);
    const bool Partial = Options.Contains(loPartialKey);
    std::vector<int> TableColumns;
    for (TField* F : Fields)
        TableColumns.push_back(ColumnOfField(Table, F->FieldName()));
    // For a partial match, a string key is compared as a prefix of the value: key "AB" matches
    // "ABC" but not "A". Other values are compared whole, and a non-string key is turned into text
    // when compared with a string field.
    auto Matches = [&](std::uint32_t Row) {
        for (std::size_t I = 0; I < Fields.size(); ++I) {
            Variant V = TableColumns[I] >= 0 ? Table.RowValue(Row, TableColumns[I])
                                             : RowFieldValue(Row, Fields[I]->Index());
            const Variant& K = Values[I];
            if (Partial && V.IsString() && !K.IsNull() && !K.IsEmpty()) {
                std::string KS = K.AsString();
                std::string_view S = V.StringView();
                if (S.size() < KS.size())
                    return false;
                S = S.substr(0, KS.size());
                if (CI ? !SameTextLatin1(S, KS) : S != KS)
                    return false;
                continue;
            }
            Variant KC =
                V.IsString() && !K.IsNull() && !K.IsEmpty() && !K.IsString() ? Variant(K.AsString()) : K;
            if (CompareFieldValues(V, KC, CI) != 0)
                return false;
        }
        return true;
    };
    const std::size_t N = OrderCount();
    std::size_t Lo = 0, Hi = N;
    // In key order, key fields that lead the index narrow the search to the rows of that key.
    if (!FOrder.Natural && !FOrder.Listed && !CI && !Partial && FCurrentIndexDef) {
        std::vector<Variant> Key;
        std::vector<TIndexField> IndexFields = ParseIndexFields(*FCurrentIndexDef);
        for (const TIndexField& IF : IndexFields) {
            std::size_t I = 0;
            while (I < Fields.size() && !SameTextLatin1(Fields[I]->FieldName(), IF.Name))
                ++I;
            if (I == Fields.size() || TableColumns[I] < 0 || IF.CaseInsensitive || IF.Descending)
                break;
            Key.push_back(Values[I]);
        }
        if (!Key.empty()) {
            Lo = Table.ViewKeyBound(Key, false);
            Hi = Table.ViewKeyBound(Key, true);
        }
    }
    // The first matching row in order wins, and when the filter is on it must pass too.
    for (std::size_t P = Lo; P < Hi; ++P) {
        std::uint32_t Row = OrderRow(P);
        if (Matches(Row) && (!Filtering() || Passes(Row))) {
            FoundPos = P;
            return true;
        }
    }
    return false;
}

bool TRawDataset::Locate(std::string_view KeyFields, const std::vector<Variant>& KeyValues,
                         TLocateOptions Options) {
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
    std::vector<TField*> Fields = GetFieldList(KeyFields);
    // There must be exactly one value for each key field.
    if (Fields.size() != KeyValues.size())
        throw ERawDatasetError("Locate needs one value per key field (" + std::to_string(Fields.size()) +
                               " fields, " + std::to_string(KeyValues.size()) + " values)");
    std::size_t Pos;
    if (!FOrder.Table || !LocateRow(Fields, KeyValues, Options, Pos))
        return false;
    MoveTo(Pos);
    FBof = FEof = false;
    return true;
}

Variant TRawDataset::Lookup(std::string_view KeyFields, const Variant& KeyValues,
                            std::string_view ResultFields) {
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
    std::vector<TField*> Keys = GetFieldList(KeyFields);
    std::vector<TField*> Results = GetFieldList(ResultFields);
    std::vector<Variant> Values = ValuesOf(KeyValues);
    if (Keys.size() != Values.size())
        throw ERawDatasetError("Lookup needs one value per key field (" + std::to_string(Keys.size()) +
                               " fields, " + std::to_string(Values.size()) + " values)");
    auto ResultOf = [&](std::uint32_t Row) {
        // A single result field gives its value; several give a variant array in the order they
        // are named.
        if (Results.size() == 1)
            return RowFieldValue(Row, Results[0]->Index());
        std::vector<Variant> Items;
        for (TField* F : Results)
            Items.push_back(RowFieldValue(Row, F->Index()));
        return Variant::ArrayOf(std::move(Items));
    };
    // By line number: through an index over LineNo, made the first time.
    if (Keys.size() == 1 && SameTextLatin1(Keys[0]->FieldName(), cstrLINENO_FIELD)) {
        TIndexEntry* Entry = nullptr;
        // Any built table whose definition is exactly LineNo is reused. Otherwise LINENOINDEX is
        // defined and built, and a build that leaves no table gives null.
        for (TIndexEntry& E : FIndexTables)
            if (!Entry && E.Table && SameTextLatin1(E.Def.Fields, cstrLINENO_FIELD))
                Entry = &E;
        if (!Entry) {
            TIndexDef Def;
            Def.Name = "LINENOINDEX";
            Def.Fields = cstrLINENO_FIELD;
            Def.Options = TIndexOptions{ixNonMaintained};
            MutableIndexDefs().Add(Def);
            BuildIndexTable(Def);
            Entry = FindEntry("LINENOINDEX");
            if (!Entry)
                return Variant::Null();
        }
        TMemTable& Table = *Entry->Table;
        std::vector<Variant> Key{Values[0]};
        // Equal line numbers form the range Lo to Hi of the view, and the first of them gives the
        // result.
        std::size_t Lo = Table.ViewKeyBound(Key, false), Hi = Table.ViewKeyBound(Key, true);
        if (Lo >= Hi)
            return Variant::Null();
        return ResultOf(Table.ViewRow(Lo));
    }
    if (!FOrder.Table)
        return Variant::Null();
    // When every key field is a column of the current table, LocateRow searches that table
    // directly.
    bool KeysInTable = true;
    for (TField* F : Keys)
        KeysInTable = KeysInTable && ColumnOfField(*FOrder.Table, F->FieldName()) >= 0;
    if (KeysInTable) {
        // The table keeps its texts without trailing blanks; a key as wide as the field is looked up so too.
        for (Variant& V : Values)
            if (V.IsString()) {
                Variant Trimmed(TrimRightView(V.StringView()));
                V = std::move(Trimmed);
            }
        // The lookup ignores the filter: filtering is switched off for the search and restored
        // afterwards, also on error.
        bool SavedUse = FUseFilter;
        FUseFilter = false;
        std::size_t Pos;
        bool Found;
        try {
            Found = LocateRow(Keys, Values, {}, Pos);
        } catch (...) {
            FUseFilter = SavedUse;
            throw;
        }
        FUseFilter = SavedUse;
        return Found ? ResultOf(OrderRow(Pos)) : Variant::Null();
    }
    // Otherwise every key field must equal its value, tested record by record; the test is built from the
    // values directly, never from a text.
    std::vector<std::string> Names;
    for (TField* F : Keys)
        Names.push_back(F->FieldName());
    TFilterExpression Test = BuildFieldEqualsFilter(*this, Names, Values);
    // Each row is shown in turn as the override, so the test reads its fields. The previous
    // override is restored afterwards, also on error.
    bool SavedOverride = FOverride;
    std::uint32_t SavedRow = FOverrideRow;
    Variant Result = Variant::Null();
    try {
        const std::size_t N = OrderCount();
        for (std::size_t P = 0; P < N; ++P) {
            FOverride = true;
            SyncReadyLine();
            FOverrideRow = OrderRow(P);
            if (Test.Matches(*this)) {
                Result = ResultOf(FOverrideRow);
                break;
            }
        }
    } catch (...) {
        FOverride = SavedOverride;
        SyncReadyLine();
        FOverrideRow = SavedRow;
        throw;
    }
    FOverride = SavedOverride;
    SyncReadyLine();
    FOverrideRow = SavedRow;
    RecordChanged();
    return Result;
}

bool TRawDataset::FindKey(const std::vector<Variant>& KeyValues) {
    if (!FCurrentIndexDef)
        DatabaseError("No index currently active");
    TMemTable& Table = *FOrder.Table;
    // Only rows within the key's bounds in the index view are tried. Under a hierarchy listing,
    // the view position is mapped to the listed position, and rows outside the listing are
    // skipped.
    std::size_t Lo = Table.ViewKeyBound(KeyValues, false), Hi = Table.ViewKeyBound(KeyValues, true);
    for (std::size_t P = Lo; P < Hi; ++P) {
        const std::uint32_t Row = Table.ViewRow(P);
        std::size_t Pos = P;
        if ((!FOrder.Listed || OrderPosition(Row, Pos)) && (!Filtering() || Passes(Row))) {
            MoveTo(Pos);
            FBof = FEof = false;
            return true;
        }
    }
    return false;
}

void TRawDataset::FindNearest(const std::vector<Variant>& KeyValues) {
    if (!FCurrentIndexDef)
        DatabaseError("No index currently active");
    TMemTable& Table = *FOrder.Table;
    const std::size_t N = Table.ViewCount();
    // The cursor goes to the first passing row at or after the key, or to the last record when
    // there is none.
    std::size_t P = Table.ViewKeyBound(KeyValues, false);
    std::size_t Pos = P;
    for (; P < N; ++P) {
        const std::uint32_t Row = Table.ViewRow(P);
        Pos = P;
        if ((!FOrder.Listed || OrderPosition(Row, Pos)) && (!Filtering() || Passes(Row)))
            break;
    }
    if (P >= N) {
        Last();
        return;
    }
    MoveTo(Pos);
    FBof = FEof = false;
}

void TRawDataset::SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) {
    if (!FCurrentIndexDef || !FOrder.Table)
        return;
    // The range values are kept so that PositionGuard can restore them, and the listing and filter
    // cache are redone for the narrowed view.
    FOrder.Table->SetRange(StartValues, EndValues);
    FRangeActive = true;
    FRangeStart = StartValues;
    FRangeEnd = EndValues;
    if (!FHierarchyFilter.empty())
        ListHierarchyRows();
    InvalidateFilterCache();
    if (Active())
        First();
}

void TRawDataset::CancelRange(bool GoFirst) {
    // With GoFirst false, the cursor is left for the caller to place, as PositionGuard does.
    if (FRangeActive && FOrder.Table)
        FOrder.Table->CancelRange();
    FRangeActive = false;
    FRangeStart.clear();
    FRangeEnd.clear();
    if (!FHierarchyFilter.empty())
        ListHierarchyRows();
    InvalidateFilterCache();
    if (GoFirst && Active())
        First();
}

// ---- master and detail ----

void TRawDataset::SetMasterSource(TDataSource* Source) {
    if (Source == FMasterLink.DataSource())
        return;
    // A source already linked to this dataset would form a loop.
    if (IsLinkedTo(Source))
        DatabaseError("Circular datalinks are not allowed");
    const bool WasActive = FMasterLink.Active();
    FMasterLink.SetDataSource(Source);
    // From one open master to another the link stays active: the new master's record applies now.
    if (WasActive && FMasterLink.Active())
        CopyMasterValues();
}

void TRawDataset::SetMasterFields(const std::string& Value) {
    if (Value == FMasterFields)
        return;
    FMasterFields = Value;
    if (Active() && FMasterLink.Active()) {
        // Empty master fields drop the range; otherwise the range follows the master's current
        // record.
        if (FMasterFields.empty())
            CancelRange(true);
        else
            MasterChanged();
    }
}

void TRawDataset::ListLinkFields(std::vector<TField*>& MasterList, std::vector<TField*>& DetailList) {
    MasterList.clear();
    DetailList.clear();
    TDataset* Master = FMasterLink.DataSet();
    if (!Master || FMasterFields.empty())
        return;
    MasterList = Master->GetFieldList(FMasterFields);
    // The detail fields are the key fields of the matching index: the named one, or else one whose
    // fields equal the field names or INDEXFIELDNAMES, or else the first primary one.
    const TIndexDef* Def = nullptr;
    if (!FIndexName.empty()) {
        Def = IndexDefs().Find(FIndexName);
    } else if (!FIndexFieldNames.empty()) {
        for (const TIndexDef& D : IndexDefs().Items())
            if (!Def && SameTextLatin1(D.Fields, FIndexFieldNames))
                Def = &D;
        if (!Def)
            Def = IndexDefs().Find("INDEXFIELDNAMES");
    } else {
        for (const TIndexDef& D : IndexDefs().Items())
            if (!Def && D.Options.Contains(ixPrimary))
                Def = &D;
    }
    if (!Def)
        return;
    for (const TIndexField& F : ParseIndexFields(*Def))
        if (TField* Field = FindField(F.Name))
            DetailList.push_back(Field);
}

void TRawDataset::MasterChanged() {
    if (!Active() || !FMasterLink.Active() || FMasterFields.empty())
        return;
    if (State() == TDataSetState::dsSetKey)
        SetState(TDataSetState::dsBrowse);
    // The master's values in order are the leading key of the current index, as key editing stores them.
    std::vector<TField*> Masters = FMasterLink.DataSet()->GetFieldList(FMasterFields);
    std::vector<Variant> Key;
    Key.reserve(Masters.size());
    // The i-th master field gives the value of the i-th key field, coerced to that field's type
    // and size. More master fields than key fields makes GetIndexField fail.
    for (std::size_t I = 0; I < Masters.size(); ++I) {
        TField& KeyField = GetIndexField(static_cast<int>(I));
        Key.push_back(CoerceFieldValue(Masters[I]->Value(), KeyField.ValueClass(), KeyField.DataType(),
                                       KeyField.Size()));
    }
    // A range from the key to itself shows only the detail lines of the master's record.
    SetRange(Key, Key);
}

void TRawDataset::MasterActiveChanged() {
    if (!Active())
        return;
    // A master with link fields sets the range, and a master going inactive drops it. An active
    // master without link fields leaves the range as it is.
    if (FMasterLink.Active() && !FMasterFields.empty())
        MasterChanged();
    else if (!FMasterLink.Active())
        CancelRange(true);
}

void TRawDataset::CopyMasterValues() {
    if (FMasterLink.Active() && !FMasterFields.empty())
        MasterChanged();
}

// ---- hierarchy filter ----

void TRawDataset::SetHierarchyFilter(const std::string& Value) {
    if (Value == FHierarchyFilter)
        return;
    if (!Active()) {
        FHierarchyFilter = Value;
        return;
    }
    if (!FIndexComplete)
        DatabaseError("TRawDataset.SetHierarchyFilter - File Index not fully built!");
    // A hierarchy filter needs the hierarchy field in the current table.
    if (!Value.empty() && FOrder.Table && FOrder.HierarchyColumn < 0)
        DatabaseError(std::string("Field '") + cstrHIERARCHYINDEX_FIELD + "' not found");
    if (State() == TDataSetState::dsSetKey)
        SetState(TDataSetState::dsBrowse);
    const TBookmark Saved = GetBookmark();
    FHierarchyFilter = Value;
    ListHierarchyRows();
    InvalidateFilterCache();
    // The current record stays current when it is still shown.
    std::size_t Pos;
    if (Saved != NoBookmark && OrderPosition(static_cast<std::uint32_t>(Saved), Pos) &&
        (!Filtering() || Passes(static_cast<std::uint32_t>(Saved)))) {
        MoveTo(Pos);
        FBof = FEof = false;
    } else {
        First();
    }
}

void TRawDataset::BeginKeyEdit(int Which) {
    // A dataset setting a key shows its key buffer, not the line.
    FReadyLine.Line = nullptr;
    if (!FCurrentIndexDef)
        DatabaseError("No index currently active");
    // The buffer holds one empty value per dataset field. Unset fields stay empty, which
    // KeyBufferValues reads as the end of the key.
    FKeyBuffers[Which].assign(static_cast<std::size_t>(FieldCount()), Variant());
}

std::vector<Variant> TRawDataset::KeyBufferValues(int Which) {
    std::vector<Variant> Values;
    // Key values stop at the first unresolved field or unset value, so a partial key gives only
    // its leading fields.
    for (TField* F : FKeyFields) {
        if (!F)
            break;
        auto C = static_cast<std::size_t>(F->Index());
        if (C >= FKeyBuffers[Which].size() || FKeyBuffers[Which][C].IsEmpty())
            break;
        Values.push_back(FKeyBuffers[Which][C]);
    }
    return Values;
}

// ---- filters ----

TFilterExpression TRawDataset::CompileFilter(std::string_view Text) const {
    return TFilterExpression::Compile(Text, *this);
}

void TRawDataset::CompileFilterText() {
    FFilterExpression = CompileFilter(FFilterText);
}

void TRawDataset::SetFilter(const std::string& Text) {
    // The old expression is dropped. A new one is compiled only while the dataset is open and
    // filtered; otherwise that happens at open or in FilterChanged.
    FFilterText = Text;
    FFilterExpression = TFilterExpression();
    if (Active() && Filtered())
        CompileFilterText();
    InvalidateFilterCache();
    if (Active())
        First();
}

void TRawDataset::SetUseFilter(bool Value) {
    if (Value == FUseFilter)
        return;
    FUseFilter = Value;
    InvalidateFilterCache();
}

void TRawDataset::FilterChanged() {
    if (Filtered() && !FFilterText.empty())
        CompileFilterText();
    InvalidateFilterCache();
    First();
}

// ---- derived data ----

std::unique_ptr<TRawDataset> TRawDataset::CreateSubset(const std::vector<Variant>& KeyValues) {
    if (!FCurrentIndexDef)
        DatabaseError("No index currently active");
    return MakeSubset(FOrder, KeyValues);
}

TMemTable* TRawDataset::FirstIndexTableInPlace() {
    // Choosing the first index and then the file order again would change nothing but the cursor, which the
    // caller puts back; this holds only in file order, with no range or filter, and with every index built
    // (choosing an index builds the missing ones).
    if (!Active() || !FIndexComplete || !FIndexName.empty() || !FIndexFieldNames.empty() ||
        FCurrentIndexDef || FRangeActive || Filtered() || !FHierarchyFilter.empty() ||
        IndexDefs().Count() == 0 || FIndexTables.size() != IndexDefs().Items().size())
        return nullptr;
    for (const TIndexDef& Def : IndexDefs().Items())
        if (!FindEntry(Def.Name))
            return nullptr;
    // The first definition's name must lead back to this very definition, so an empty name, or one
    // that finds another definition, gives nullptr.
    const TIndexDef& First = IndexDefs()[0];
    if (First.Name.empty() || IndexDefs().Find(First.Name) != &First)
        return nullptr;
    return FindEntry(First.Name)->Table.get();
}

std::unique_ptr<TRawDataset> TRawDataset::CreateSubsetOver(TMemTable& Table,
                                                           const std::vector<Variant>& KeyValues) {
    // Over a given table, the subset is taken from that table's view, without a hierarchy listing.
    return MakeSubset(OrderOf(&Table, false), KeyValues);
}

std::unique_ptr<TRawDatasetView> TRawDataset::CreateSubsetView(const std::vector<Variant>& KeyValues) {
    if (!FCurrentIndexDef)
        DatabaseError("No index currently active");
    return MakeSubsetView(FOrder, KeyValues);
}

std::unique_ptr<TRawDatasetView> TRawDataset::CreateSubsetViewOver(TMemTable& Table,
                                                                   const std::vector<Variant>& KeyValues) {
    return MakeSubsetView(OrderOf(&Table, false), KeyValues);
}

std::unique_ptr<TRawDatasetView> TRawDataset::MakeSubsetView(const TOrder& Order,
                                                             const std::vector<Variant>& KeyValues) {
    // The rows MakeSubset copies into the subset's line index, kept as they would be stored there.
    if (!Active() || !FSpecFields || !FTextFile)
        return nullptr;
    TMemTable& Table = *Order.Table;
    std::size_t Lo = 0, Hi = 0;
    // ViewKeyRange gives the key's rows in the view; under a listing, rows outside it are skipped.
    Table.ViewKeyRange(KeyValues, Lo, Hi);
    std::vector<TRawDatasetView::TLine> Lines;
    Lines.reserve(Hi > Lo ? Hi - Lo : 0);
    for (std::size_t P = Lo; P < Hi; ++P) {
        const TRowId Id = Table.ViewRow(P);
        if (Order.Listed && !HasHierarchyLabel(Table, Order.HierarchyColumn, Id))
            continue;
        Lines.push_back({Table.RowFloat(Id, Order.FilePosColumn),
                         static_cast<std::int32_t>(Table.RowInteger(Id, Order.LineNoColumn)),
                         static_cast<std::int32_t>(Table.RowInteger(Id, Order.LineSizeColumn))});
    }
    return std::unique_ptr<TRawDatasetView>(
        new TRawDatasetView(FRecordSpec, FTextFile, FSpecFields, std::move(Lines)));
}

std::unique_ptr<TRawDataset> TRawDataset::MakeSubset(const TOrder& Order,
                                                     const std::vector<Variant>& KeyValues) {
    auto Subset = std::make_unique<TRawDataset>();
    Subset->SetFileName(FFileName);
    Subset->SetRecordSpec(FRecordSpec);
    // The subset gets its own in-memory line index, with one row per matching line: FilePos,
    // LineNo and LineSize in columns 0, 1 and 2.
    std::unique_ptr<TMemTable> Lines = DatasetUtils::CreateLineIndexTable(false, false);
    TMemTable& Table = *Order.Table;
    std::size_t Lo = Table.ViewKeyBound(KeyValues, false), Hi = Table.ViewKeyBound(KeyValues, true);
    const TFixedRowLayout* Layout = Lines->RowLayout();
    std::vector<std::byte> Row(Layout->RowSize());
    for (std::size_t P = Lo; P < Hi; ++P) {
        TRowId Id = Table.ViewRow(P);
        if (Order.Listed && !HasHierarchyLabel(Table, Order.HierarchyColumn, Id))
            continue;
        Layout->Clear(Row.data());
        Layout->SetFloat(Row.data(), 0, Table.RowFloat(Id, Order.FilePosColumn));
        Layout->SetInteger(Row.data(), 1, Table.RowInteger(Id, Order.LineNoColumn));
        Layout->SetInteger(Row.data(), 2, Table.RowInteger(Id, Order.LineSizeColumn));
        Lines->AppendRawRow(Row.data());
    }
    Subset->SetLineIndex(std::move(Lines));
    Subset->FSpecFields = FSpecFields;
    Subset->FTextFile = FTextFile;
    // Sharing the parent's field layout and reader lets the subset open without checking the file
    // or rereading the spec; without both it opens standalone.
    Subset->FOpenFromParent = FSpecFields && FTextFile;
    Subset->Open();
    return Subset;
}

std::unique_ptr<TRawDatasetIterator> TRawDataset::CreateIterator(bool UseFilter) {
    return std::make_unique<TRawDatasetIterator>(*this, UseFilter);
}

std::unique_ptr<TMemTable> TRawDataset::BuildDuplicatesTable() {
    auto Result = DatasetUtils::CreateMemoryTable();
    // Every dataset field becomes a writable data field of the result.
    for (int F = 0; F < FieldCount(); ++F) {
        TFieldDef Def = Fields(F).Def();
        Def.FieldKind = TFieldKind::fkData;
        Def.ReadOnly = false;
        Result->FieldDefs().Add(Def);
    }
    Result->Open();
    std::vector<Variant> Values(static_cast<std::size_t>(FieldCount()));
    ForEachRepeatedKey([&](std::uint32_t Row) {
        for (int F = 0; F < FieldCount(); ++F)
            Values[static_cast<std::size_t>(F)] = RowFieldValue(Row, F);
        Result->AppendRowValues(Values);
    });
    Result->First();
    return Result;
}

std::vector<std::int32_t> TRawDataset::DuplicateLineNumbers() {
    std::vector<std::int32_t> Lines;
    // The line numbers of the repeated rows, sorted ascending.
    ForEachRepeatedKey([&](std::uint32_t Row) { Lines.push_back(RowLineNo(Row)); });
    std::sort(Lines.begin(), Lines.end());
    Lines.shrink_to_fit();
    return Lines;
}

void TRawDataset::ForEachRepeatedKey(const std::function<void(std::uint32_t Row)>& Repeat) {
    if (!FOrder.Table)
        return;
    TMemTable& Table = *FOrder.Table;
    std::vector<int> KeyColumns;
    // The key is made of every non-line column of the current table.
    for (int F = 0; F < Table.FieldCount(); ++F)
        if (!IsLineField(Table.Fields(F).FieldName()))
            KeyColumns.push_back(Table.StorageColumn(F));
    // One key per distinct key: held compactly, since this set peaks with the file's size.
    TTextKeyMap Seen;
    std::string Key;
    const std::size_t N = OrderCount();
    Seen.Reserve(N);
    for (std::size_t P = 0; P < N; ++P) {
        std::uint32_t Row = OrderRow(P);
        Key.clear();
        for (int C : KeyColumns) {
            Variant V = Table.RowValue(Row, C);
            // Each value is tagged, so that null and empty text differ, and ends with a NUL. This
            // way "A" followed by "BC" and "AB" followed by "C" give different keys.
            Key += V.IsNull() ? std::string("\x02") : "\x01" + V.AsString();
            Key += '\0';
        }
        // Insert fails for a key already seen, so the first row of each key is kept and each later
        // one is reported, in order.
        if (!Seen.Insert(Key, 0))
            Repeat(Row);
    }
}

// ---- PositionGuard ----

TRawDataset::PositionGuard::PositionGuard(TRawDataset& Dataset)
    : FDataset(Dataset), FIndexName(Dataset.FIndexName), FIndexFieldNames(Dataset.FIndexFieldNames),
      FRangeActive(Dataset.FRangeActive), FRangeStart(Dataset.FRangeStart), FRangeEnd(Dataset.FRangeEnd),
      FFiltered(Dataset.Filtered()), FBookmark(Dataset.GetBookmark()) {
    // Controls stay disabled while the guarded block runs and are enabled again by the destructor.
    FDataset.DisableControls();
}

TRawDataset::PositionGuard::~PositionGuard() {
    try {
        if (FDataset.Active()) {
            // Restored in order: the index, then the range on it, then the filter, then the
            // bookmarked row, or the first record when that row is gone.
            if (!FIndexFieldNames.empty())
                FDataset.SetIndexFieldNames(FIndexFieldNames);
            else
                FDataset.SelectIndex(FIndexName, false);
            if (FRangeActive)
                FDataset.SetRange(FRangeStart, FRangeEnd);
            else if (FDataset.FRangeActive)
                FDataset.CancelRange(false);
            FDataset.SetFiltered(FFiltered);
            if (FBookmark != NoBookmark && FDataset.BookmarkValid(FBookmark))
                FDataset.GotoBookmark(FBookmark);
            else
                FDataset.First();
        }
    } catch (...) {
        // A failure while restoring must not replace the error that is leaving the guarded block.
    }
    FDataset.EnableControls();
}

// ---- TRawDatasetIterator ----

TRawDatasetIterator::TRawDatasetIterator(TRawDataset& Dataset, bool UseFilter)
    : FDataset(Dataset), FSavedUseFilter(Dataset.FUseFilter), FSavedOverride(Dataset.FOverride),
      FSavedOverrideRow(Dataset.FOverrideRow) {
    // The iterator starts at the dataset's cursor and shows it through the override, without
    // moving the cursor.
    FDataset.SetUseFilter(UseFilter);
    if (FDataset.FHasRow) {
        FPos = FDataset.FPos;
        FEof = false;
        Show();
    }
}

TRawDatasetIterator::~TRawDatasetIterator() {
    // Puts back the override and the filter setting that were in force before the iterator was
    // made.
    FDataset.FOverride = FSavedOverride;
    FDataset.SyncReadyLine();
    FDataset.FOverrideRow = FSavedOverrideRow;
    FDataset.SetUseFilter(FSavedUseFilter);
    FDataset.RecordChanged();
}

void TRawDatasetIterator::Show() {
    FDataset.FOverride = true;
    FDataset.SyncReadyLine();
    // The position's row becomes the override, so field reads return it while the cursor stays
    // put.
    FDataset.FOverrideRow = FDataset.OrderRow(FPos);
    FDataset.RecordChanged();
}

void TRawDatasetIterator::First() {
    const std::size_t N = FDataset.OrderCount();
    FPos = 0;
    // Positions follow the dataset's current order, and the filter applies only when the iterator
    // was made with it.
    while (FPos < N && FDataset.Filtering() && !FDataset.Passes(FDataset.OrderRow(FPos)))
        ++FPos;
    FEof = FPos >= N;
    if (!FEof)
        Show();
}

void TRawDatasetIterator::Next() {
    if (FEof)
        return;
    const std::size_t N = FDataset.OrderCount();
    std::size_t P = FPos + 1;
    while (P < N && FDataset.Filtering() && !FDataset.Passes(FDataset.OrderRow(P)))
        ++P;
    if (P >= N) {
        FEof = true;
        return;
    }
    FPos = P;
    Show();
}
