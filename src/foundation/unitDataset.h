// The dataset base of the dataset layer: fields, cursor, editing, bookmarks, keys, ranges, filters and
// locate.
#pragma once

#include "common/EnumSet.h"
#include "common/Exceptions.h"
#include "foundation/unitFieldDefs.h"
#include "script/runtime/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

//! A position in a dataset that survives moves and changes of other rows.
using TBookmark = std::int64_t;
//! The bookmark of no row.
constexpr TBookmark NoBookmark = -1;

//! What a dataset is doing.
enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };

//! The options of Locate.
enum TLocateOption { loCaseInsensitive, loPartialKey };
//! A set of locate options.
using TLocateOptions = EnumSet<TLocateOption>;

class TDataset;
class TDataSource;

//! One field of an open dataset: its definition and access to its value in the current record.
class TField {
public:
    //! A field of Owner made from Def at position Index.
    TField(TDataset& Owner, const TFieldDef& Def, int Index);

    //! The dataset the field belongs to.
    TDataset& Dataset() const noexcept { return FOwner; }
    //! The field's name.
    const std::string& FieldName() const noexcept { return FDef.Name; }
    //! The field's position in the dataset, from 0.
    int Index() const noexcept { return FIndex; }
    //! The data type.
    TFieldType DataType() const noexcept { return FDef.DataType; }
    //! How values of the field are held.
    TValueClass ValueClass() const noexcept { return FClass; }
    //! The size of the definition (characters of a String field).
    int Size() const noexcept { return FDef.Size; }
    //! Data or computed.
    TFieldKind FieldKind() const noexcept { return FDef.FieldKind; }
    //! True for fields computed when a record is read (every kind but data).
    bool IsCalculated() const noexcept { return FDef.FieldKind != TFieldKind::fkData; }
    //! The definition as it stands, display properties included.
    const TFieldDef& Def() const noexcept { return FDef; }

    //! True when the field is shown.
    bool Visible() const noexcept { return FDef.Visible; }
    //! Shows or hides the field.
    void SetVisible(bool Value) noexcept { FDef.Visible = Value; }
    //! True when the field cannot be changed.
    bool ReadOnly() const noexcept { return FDef.ReadOnly; }
    //! Makes the field read-only or writable.
    void SetReadOnly(bool Value) noexcept { FDef.ReadOnly = Value; }
    //! True when a value is required.
    bool Required() const noexcept { return FDef.Required; }
    //! The caption as set (may be empty).
    const std::string& DisplayLabel() const noexcept { return FDef.DisplayLabel; }
    //! Sets the caption.
    void SetDisplayLabel(const std::string& Value) { FDef.DisplayLabel = Value; }
    //! The caption shown: the display label, or the name when it has none.
    const std::string& DisplayName() const noexcept {
        return FDef.DisplayLabel.empty() ? FDef.Name : FDef.DisplayLabel;
    }
    //! Characters shown; negative for the default.
    int DisplayWidth() const noexcept { return FDef.DisplayWidth; }
    //! Sets the characters shown.
    void SetDisplayWidth(int Value) noexcept { FDef.DisplayWidth = Value; }
    //! A number free for the owner's use.
    int Tag() const noexcept { return FTag; }
    //! Sets the number free for the owner's use.
    void SetTag(int Value) noexcept { FTag = Value; }

    //! The value in the current record: Null when the field has none.
    const Variant& Value() const;
    //! Stores a value, converted to the field's type (texts cut to the size of a String field).
    void SetValue(const Variant& Value);
    //! Clears the value to Null.
    void Clear();
    //! True when the field has no value.
    bool IsNull() const { return Value().IsNull(); }
    //! The value as text; '' for Null.
    std::string AsString() const;
    //! The value as a 32-bit integer; 0 for Null.
    std::int32_t AsInteger() const;
    //! The value as a real; 0 for Null.
    double AsFloat() const;
    //! The value as days since 1899-12-30; 0 for Null.
    double AsDateTime() const;
    //! The value as a truth value; false for Null.
    bool AsBoolean() const;
    //! Stores a text.
    void SetAsString(std::string_view Value) { SetValue(Variant(Value)); }
    //! Stores a 32-bit integer.
    void SetAsInteger(std::int32_t Value) { SetValue(Variant(Value)); }
    //! Stores a real.
    void SetAsFloat(double Value) { SetValue(Variant(Value)); }
    //! Stores a date-time.
    void SetAsDateTime(double Days) { SetValue(Variant::DateTime(Days)); }
    //! Stores a truth value.
    void SetAsBoolean(bool Value) { SetValue(Variant(Value)); }

private:
    TDataset& FOwner;
    TFieldDef FDef;
    TValueClass FClass;
    int FIndex;
    int FTag = 0;
};

//! The value converted to the storage form of a field of class Class and Size (Null stays Null).
Variant CoerceFieldValue(const Variant& Value, TValueClass Class, TFieldType Type, int Size);
//! Compares two stored values of one class: Null first, texts by bytes or ignoring case; negative, 0 or
//! positive.
int CompareFieldValues(const Variant& A, const Variant& B, bool CaseInsensitive);

//! A dataset: field definitions, fields, a cursor over records, editing, bookmarks, indexes, keys and ranges.
//! Derived classes hold the records; this class holds the fields, the state, calculated fields and the
//! events.
class TDataset {
public:
    TDataset();
    TDataset(const TDataset&) = delete;
    TDataset& operator=(const TDataset&) = delete;
    virtual ~TDataset();

    //! The dataset's name, used in error messages when set.
    const std::string& Name() const noexcept { return FName; }
    //! Sets the dataset's name.
    void SetName(const std::string& Value) { FName = Value; }

    //! The field definitions (changes take effect at the next Open).
    TFieldDefs& FieldDefs() noexcept { return FFieldDefs; }
    //! The field definitions.
    const TFieldDefs& FieldDefs() const noexcept { return FFieldDefs; }
    //! The index definitions.
    const TIndexDefs& IndexDefs() const noexcept { return FIndexDefs; }
    //! Removes the field and index definitions of a closed dataset; raises EDatabaseError when open.
    void ClearDefinitions();

    //! Opens the dataset: creates the fields from the definitions and goes to the first record.
    void Open();
    //! Closes the dataset (what happens to its records is the derived class's).
    void Close();
    //! True when open.
    bool Active() const noexcept { return FState != TDataSetState::dsInactive; }
    //! Opens or closes.
    void SetActive(bool Value) { Value ? Open() : Close(); }
    //! The current state.
    TDataSetState State() const noexcept { return FState; }

    //! The number of fields of the open dataset.
    int FieldCount() const noexcept { return static_cast<int>(FFields.size()); }
    //! The field at Index; raises EListError out of range.
    TField& Fields(int Index) const;
    //! The field named Name ignoring case; raises EDatabaseError "Field 'Name' not found".
    TField& FieldByName(std::string_view Name) const;
    //! The field named Name ignoring case, nullptr when none.
    TField* FindField(std::string_view Name) const noexcept;
    //! The fields of a ";"-separated list in order; raises EDatabaseError for a name that is not a field.
    std::vector<TField*> GetFieldList(std::string_view Names) const;
    //! The value of the one field given, or an array of the values of several (the result of Lookup).
    static Variant FieldListValue(const std::vector<TField*>& Fields);
    //! The value of the field at Index in the current record (Null when none); valid until the cursor moves.
    const Variant& GetFieldValue(int Index);
    //! Stores a value in the field at Index of the record being edited, inserted, keyed or calculated.
    void SetFieldValue(int Index, const Variant& Value);

    //! Goes to the first record.
    virtual void First() = 0;
    //! Goes to the last record.
    virtual void Last() = 0;
    //! Goes to the next record; at the last one Eof becomes true.
    virtual void Next() = 0;
    //! Goes to the previous record; at the first one Bof becomes true.
    virtual void Prior() = 0;
    //! Moves Distance records forward (negative: backward); the number of records actually moved.
    int MoveBy(int Distance);
    //! True after a move past the last record or in an empty dataset.
    virtual bool Eof() const = 0;
    //! True after a move before the first record or at the first after First.
    virtual bool Bof() const = 0;
    //! True when the dataset has no record (in its range and filter).
    bool IsEmpty() { return Active() && RecordCount() == 0; }
    //! The number of the current record from 1; 0 when there is none.
    virtual int RecNo() = 0;
    //! Goes to record Value (from 1); values out of range move nothing.
    virtual void SetRecNo(int Value) = 0;
    //! The number of records (in the range and passing the filter).
    virtual int RecordCount() = 0;

    //! Starts a new record to be added.
    virtual void Append() = 0;
    //! Starts a new record to be added (records are always added to the end of the stored order).
    void Insert() { Append(); }
    //! Starts editing the current record; raises EDatabaseError when there is none.
    virtual void Edit() = 0;
    //! Stores the record being edited or added; the cursor stays on it.
    virtual void Post() = 0;
    //! Drops the changes of the record being edited or added.
    virtual void Cancel() = 0;
    //! Deletes the current record; the cursor goes to the next one (or the previous one at the end).
    virtual void Delete() = 0;
    //! Adds a record with Values for the first fields in order and posts it.
    void AppendRecord(const std::vector<Variant>& Values);

    //! The bookmark of the current record; NoBookmark when there is none.
    virtual TBookmark GetBookmark() = 0;
    //! Goes to a bookmarked record; raises EDatabaseError "Record not found" when it is gone or hidden.
    virtual void GotoBookmark(TBookmark Bookmark) = 0;
    //! True when the bookmark names a record that still exists.
    virtual bool BookmarkValid(TBookmark Bookmark) = 0;

    //! Goes to the first record whose fields KeyFields (";"-separated) hold KeyValues (one value, or an array
    //! with one value per field); false, without moving, when none does.
    bool Locate(std::string_view KeyFields, const Variant& KeyValues, TLocateOptions Options = {});
    //! Locate with the values given one per field.
    virtual bool Locate(std::string_view KeyFields, const std::vector<Variant>& KeyValues,
                        TLocateOptions Options) = 0;
    //! The value of ResultFields (an array for several) of the first record matching the keys, without
    //! moving; Null when none matches.
    virtual Variant Lookup(std::string_view KeyFields, const Variant& KeyValues,
                           std::string_view ResultFields);

    //! The name of the current index; empty for the stored order.
    virtual std::string IndexName() const = 0;
    //! Makes the index Name current (empty: the stored order); the current record stays current.
    virtual void SetIndexName(const std::string& Name) = 0;
    //! Adds an index over Fields (";"-separated); an open dataset builds it at once. Never marks data
    //! modified.
    virtual void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options = {},
                          const std::string& DescFields = "") = 0;
    //! Removes the index Name (ignoring case); nothing when there is none.
    virtual void DeleteIndex(const std::string& Name) = 0;
    //! The fields of the current index; empty when none is current.
    std::vector<TField*> IndexFields();

    //! Goes to the first record whose leading key fields of the current index equal KeyValues.
    virtual bool FindKey(const std::vector<Variant>& KeyValues) = 0;
    //! Goes to the first record whose key is not below KeyValues (the last record when all are below).
    virtual void FindNearest(const std::vector<Variant>& KeyValues) = 0;
    //! Enters key editing: the key fields of the current index are then set and GotoKey searches.
    void SetKey();
    //! Searches the key set since SetKey (its leading assigned fields) and leaves key editing.
    bool GotoKey();
    //! Enters key editing of the start of a range.
    void SetRangeStart();
    //! Enters key editing of the end of a range.
    void SetRangeEnd();
    //! Applies the range whose start and end were set since SetRangeStart and SetRangeEnd.
    void ApplyRange();
    //! Restricts the records to those whose key lies between StartValues and EndValues, both included.
    virtual void SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) = 0;
    //! Lifts the range.
    virtual void CancelRange() = 0;

    //! True when the filter event decides which records are seen.
    bool Filtered() const noexcept { return FFiltered; }
    //! Switches filtering on or off; the cursor goes to the first record.
    void SetFiltered(bool Value);
    //! The filter event: true keeps the current record (read its fields through the dataset).
    std::function<bool(TDataset&)> OnFilterRecord;
    //! The calculated-field event: sets the calculated fields of the current record.
    std::function<void(TDataset&)> OnCalcFields;
    //! The new-record event: runs after Append prepared an empty record.
    std::function<void(TDataset&)> OnNewRecord;

    //! True when records were added, changed or deleted since the last ClearDataModified.
    bool IsDataModified() const noexcept { return FDataModified; }
    //! Forgets earlier changes.
    void ClearDataModified() noexcept { FDataModified = false; }

    //! Stops the window layer from following moves (counted).
    void DisableControls() noexcept { ++FDisableCount; }
    //! Undoes one DisableControls.
    void EnableControls() noexcept {
        if (FDisableCount > 0)
            --FDisableCount;
    }

    //! Raises EDatabaseError with Message, prefixed by the dataset's name and ": " when it has one.
    [[noreturn]] void DatabaseError(const std::string& Message) const;

    //! The data source this dataset follows (as the detail of a master); nullptr when none.
    virtual TDataSource* DataSource() const { return nullptr; }
    //! True when Source's dataset is this one, or follows this one through the sources the datasets follow.
    bool IsLinkedTo(const TDataSource* Source) const noexcept;

protected:
    //! Tells the data sources of this dataset that its current record changed (call after every move);
    //! nothing more than one test when it has none.
    void DataSetScrolled() {
        if (!FDataSources.empty()) [[unlikely]]
            NotifyDataSources(false);
    }

    //! Sets up the records for Fields() (called by Open after the fields are made).
    virtual void InternalOpen() = 0;
    //! Releases the records (called by Close).
    virtual void InternalClose() = 0;
    //! Called before the dataset closes, while its records are still there.
    virtual void DoBeforeClose() {}
    //! Makes FieldDefs() complete before the fields are made (a dataset that defines its own fields).
    virtual void DefineFields() {}
    //! True when there is a current record whose fields can be read.
    virtual bool HasRecord() const = 0;
    //! The stored value of storage column Column in the current record, the edit buffer or the key buffer.
    virtual const Variant& GetDataValue(int Column) = 0;
    //! Stores an already converted value of storage column Column in the edit or key buffer.
    virtual void SetDataValue(int Column, Variant Value) = 0;
    //! Starts key editing of buffer Which (0 key, 1 range start, 2 range end) for the current index.
    virtual void BeginKeyEdit(int Which) = 0;
    //! The leading assigned values of key buffer Which (0 key, 1 range start, 2 range end).
    virtual std::vector<Variant> KeyBufferValues(int Which) = 0;
    //! Called when filtering is switched.
    virtual void FilterChanged() = 0;

    //! Changes the state.
    void SetState(TDataSetState Value) noexcept { FState = Value; }
    //! Marks the records changed.
    void MarkDataModified() noexcept { FDataModified = true; }
    //! Tells that the current record changed, so calculated fields are computed again when read.
    void RecordChanged() noexcept { FCalcStale = true; }
    //! True when the filter event keeps the current record (always true when not filtering).
    bool FilterAccepts();
    //! The index definitions.
    TIndexDefs& MutableIndexDefs() noexcept { return FIndexDefs; }
    //! The data-field number (storage column) of field Index; -1 for a calculated field.
    int ColumnOf(int Index) const noexcept { return FColumnOf[static_cast<std::size_t>(Index)]; }
    //! The number of data fields.
    int ColumnCount() const noexcept { return FColumnCount; }
    //! The field holding storage column Column.
    TField& FieldOfColumn(int Column) const {
        return *FFields[static_cast<std::size_t>(FFieldOfColumn[Column])];
    }
    //! The state under a calculation or filter test (what the fields are read from).
    TDataSetState OuterState() const noexcept { return FOuterState; }
    //! The key buffer being edited (0 key, 1 range start, 2 range end); -1 outside key editing.
    int KeyBufferEdited() const noexcept { return FKeyBuffer; }

private:
    std::string FName;
    TFieldDefs FFieldDefs;
    TIndexDefs FIndexDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<int> FColumnOf;
    std::vector<int> FFieldOfColumn;
    std::vector<int> FCalcSlot;
    std::vector<Variant> FCalcValues;
    int FColumnCount = 0;
    TDataSetState FState = TDataSetState::dsInactive;
    TDataSetState FOuterState = TDataSetState::dsBrowse;
    int FKeyBuffer = -1;
    bool FCalcStale = true;
    bool FFiltered = false;
    bool FDataModified = false;
    int FDisableCount = 0;
    std::vector<TDataSource*> FDataSources; // the sources of this dataset, not owned

    friend class TDataSource;
    void ComputeCalcFields();
    //! Tells the data sources that the dataset was opened or closed (Active) or that its record changed.
    void NotifyDataSources(bool Active);
};

//! Keeps a dataset's display controls off for as long as it lives.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataset& Dataset) noexcept : FDataset(Dataset) { FDataset.DisableControls(); }
    ~TControlsDisabled() { FDataset.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataset& FDataset;
};
