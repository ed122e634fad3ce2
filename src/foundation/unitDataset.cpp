// The dataset base of the dataset layer.
#include "foundation/unitDataset.h"

#include "foundation/unitDataSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Null and Empty variants count alike as "no value" in conversion, comparison and the As* readers.
bool IsMissing(const Variant& V) noexcept {
    return V.IsNull() || V.IsEmpty();
}

// Text types whose definition size limits the characters held.
bool IsSizedText(TFieldType Type) noexcept {
    return Type == ftString || Type == ftFixedChar || Type == ftWideString || Type == ftFixedWideChar ||
           Type == ftGuid || Type == ftStringEx;
}

// A text in ISO form is parsed first; any other value goes through the variant's own date-time
// conversion.
double ToDateTime(const Variant& Value) {
    double Days;
    if (Value.IsString() && TryParseISODateTime(Value.StringView(), Days))
        return Days;
    return Value.AsDateTime();
}

} // namespace

Variant CoerceFieldValue(const Variant& Value, TValueClass Class, TFieldType Type, int Size) {
    // A missing value is stored as Null whatever the field's class, so coercion never turns "no
    // value" into 0 or ''.
    if (IsMissing(Value))
        return Variant::Null();
    switch (Class) {
    case TValueClass::Text:
    case TValueClass::Binary: {
        // A non-text value is turned into its text and coerced again; the recursion ends at once
        // because the result is a string.
        if (!Value.IsString())
            return CoerceFieldValue(Variant(Value.AsString()), Class, Type, Size);
        // Only sized text types are cut, and only when Size is positive: Size 3 turns "abcdef"
        // into "abc", while binary values are never cut.
        if (Class == TValueClass::Text && IsSizedText(Type) && Size > 0 &&
            Value.StringView().size() > static_cast<std::size_t>(Size))
            return Variant(Value.StringView().substr(0, static_cast<std::size_t>(Size)));
        return Value;
    }
    case TValueClass::Boolean:
        return Variant(Value.AsBoolean());
    case TValueClass::Integer: {
        // Smallint and Word values wrap to 16 bits: 40000 becomes -25536 as a Smallint, and -1
        // becomes 65535 as a Word.
        std::int32_t I = Value.AsInteger();
        if (Type == ftSmallint)
            I = static_cast<std::int16_t>(I);
        else if (Type == ftWord)
            I = static_cast<std::uint16_t>(I);
        return Variant(I);
    }
    case TValueClass::LargeInt:
        return Variant(static_cast<long long>(Value.AsInt64()));
    case TValueClass::Float:
        return Variant(Value.AsDouble());
    case TValueClass::Date:
        // A date keeps only the whole days, truncated toward zero.
        return Variant::DateTime(std::trunc(ToDateTime(Value)));
    case TValueClass::Time: {
        double D = ToDateTime(Value);
        // A time keeps only the fraction of the day, made positive: 45000.75 gives 0.75, and -1.25
        // gives 0.25.
        return Variant::DateTime(std::fabs(D - std::trunc(D)));
    }
    case TValueClass::DateTime:
        return Variant::DateTime(ToDateTime(Value));
    case TValueClass::Unsupported:
        break;
    }
    // Only the Unsupported class gets here, because every other case returns.
    throw EDatabaseError(std::string("Field type ") + FieldTypeName(Type) + " is not supported");
}

int CompareFieldValues(const Variant& A, const Variant& B, bool CaseInsensitive) {
    bool AN = IsMissing(A), BN = IsMissing(B);
    if (AN || BN)
        return AN == BN ? 0 : (AN ? -1 : 1);
    if (A.IsString() && B.IsString()) {
        int R = CaseInsensitive ? CompareTextLatin1(A.StringView(), B.StringView())
                                : A.StringView().compare(B.StringView());
        return R < 0 ? -1 : (R > 0 ? 1 : 0);
    }
    // Integers and booleans compare as 64-bit integers, so true and 1 are equal.
    if ((A.IsInteger() || A.IsBoolean()) && (B.IsInteger() || B.IsBoolean())) {
        std::int64_t X = A.AsInt64(), Y = B.AsInt64();
        return X < Y ? -1 : (X > Y ? 1 : 0);
    }
    // When only one side is text, both sides compare by the bytes of their text forms, without
    // case folding.
    if (A.IsString() || B.IsString()) {
        int R = A.AsString().compare(B.AsString());
        return R < 0 ? -1 : (R > 0 ? 1 : 0);
    }
    // Any other pair compares as reals; when either value is NaN, both tests are false and the
    // result is 0.
    double X = A.AsDouble(), Y = B.AsDouble();
    return X < Y ? -1 : (X > Y ? 1 : 0);
}

TField::TField(TDataset& Owner, const TFieldDef& Def, int Index)
    : FOwner(Owner), FDef(Def), FClass(ValueClassOf(Def.DataType)), FIndex(Index) {}

const Variant& TField::Value() const {
    return FOwner.GetFieldValue(FIndex);
}

void TField::SetValue(const Variant& Value) {
    FOwner.SetFieldValue(FIndex, Value);
}

void TField::Clear() {
    FOwner.SetFieldValue(FIndex, Variant::Null());
}

std::string TField::AsString() const {
    const Variant& V = Value();
    if (IsMissing(V))
        return std::string();
    if (V.IsString())
        return std::string(V.StringView());
    return V.AsString();
}

std::int32_t TField::AsInteger() const {
    const Variant& V = Value();
    return IsMissing(V) ? 0 : V.AsInteger();
}

double TField::AsFloat() const {
    const Variant& V = Value();
    return IsMissing(V) ? 0 : V.AsDouble();
}

double TField::AsDateTime() const {
    const Variant& V = Value();
    return IsMissing(V) ? 0 : ToDateTime(V);
}

bool TField::AsBoolean() const {
    const Variant& V = Value();
    return IsMissing(V) ? false : V.AsBoolean();
}

TDataset::TDataset() = default;

TDataset::~TDataset() {
    // The dataset clears each source's pointer directly, so a source destroyed later does not
    // erase itself from this freed dataset; ActiveChanged then finds no dataset, and the links go
    // inactive.
    for (TDataSource* Source : std::vector<TDataSource*>(FDataSources)) {
        Source->FDataSet = nullptr;
        Source->ActiveChanged();
    }
}

bool TDataset::IsLinkedTo(const TDataSource* Source) const noexcept {
    // Sources refuse to close a circle, so the walk ends; the bound only guards against a broken chain.
    for (int Steps = 0; Source && Steps < 10000; ++Steps) {
        const TDataset* D = Source->DataSet();
        if (!D)
            break;
        if (D == this)
            return true;
        Source = D->DataSource();
    }
    return false;
}

void TDataset::NotifyDataSources(bool Active) {
    for (TDataSource* Source : std::vector<TDataSource*>(FDataSources)) {
        // A handler run earlier in this loop may have removed a later source, so sources no longer
        // listed are skipped.
        if (std::find(FDataSources.begin(), FDataSources.end(), Source) == FDataSources.end())
            continue;
        if (Active)
            Source->ActiveChanged();
        else
            Source->RecordChanged();
    }
}

void TDataset::Open() {
    if (Active())
        return;
    // DefineFields runs before the check, so a derived dataset can supply its definitions here.
    DefineFields();
    if (FFieldDefs.Count() == 0)
        DatabaseError("Cannot open a dataset without fields");
    FFields.clear();
    FColumnOf.clear();
    FFieldOfColumn.clear();
    FCalcSlot.clear();
    FColumnCount = 0;
    int CalcCount = 0;
    // Data fields get consecutive storage columns, and calculated fields get slots in FCalcValues;
    // for example, the definitions [data, calc, data] give FColumnOf [0,-1,1], FFieldOfColumn
    // [0,2] and FCalcSlot [-1,0,-1].
    for (int I = 0; I < FFieldDefs.Count(); ++I) {
        const TFieldDef& Def = FFieldDefs[I];
        if (ValueClassOf(Def.DataType) == TValueClass::Unsupported)
            DatabaseError("Field '" + Def.Name + "' has a type that cannot be held (" +
                          FieldTypeName(Def.DataType) + ")");
        FFields.push_back(std::make_unique<TField>(*this, Def, I));
        if (Def.FieldKind == TFieldKind::fkData) {
            FColumnOf.push_back(FColumnCount++);
            FFieldOfColumn.push_back(I);
            FCalcSlot.push_back(-1);
        } else {
            FColumnOf.push_back(-1);
            FCalcSlot.push_back(CalcCount++);
        }
    }
    FCalcValues.assign(static_cast<std::size_t>(CalcCount), Variant::Null());
    FCalcStale = true;
    FKeyBuffer = -1;
    // The state is set to browse before InternalOpen, so Active() is already true while the
    // records are set up.
    FState = TDataSetState::dsBrowse;
    try {
        InternalOpen();
    } catch (...) {
        // On failure the dataset is inactive again and has no fields, and the exception goes on to
        // the caller.
        FState = TDataSetState::dsInactive;
        FFields.clear();
        throw;
    }
    First();
    // The argument true makes each source's links check whether they are active, and they now find
    // the dataset open.
    if (!FDataSources.empty())
        NotifyDataSources(true);
}

void TDataset::Close() {
    if (!Active())
        return;
    // An edit or insert in progress is dropped, not posted.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Cancel();
    // Browse state keeps Active() true while DoBeforeClose and InternalClose still reach the
    // records.
    FState = TDataSetState::dsBrowse;
    FKeyBuffer = -1;
    DoBeforeClose();
    InternalClose();
    FState = TDataSetState::dsInactive;
    FFields.clear();
    // The links check whether they are active again, and they now see a closed dataset.
    if (!FDataSources.empty())
        NotifyDataSources(true);
}

void TDataset::ClearDefinitions() {
    if (Active())
        DatabaseError("Cannot perform this operation on an open dataset");
    FFieldDefs.Clear();
    FIndexDefs.Clear();
}

TField& TDataset::Fields(int Index) const {
    // This error is not raised through DatabaseError, so its message carries no dataset name.
    if (Index < 0 || Index >= FieldCount())
        throw EListError("Field index out of range (" + std::to_string(Index) + ")");
    return *FFields[static_cast<std::size_t>(Index)];
}

TField& TDataset::FieldByName(std::string_view Name) const {
    TField* F = FindField(Name);
    if (!F)
        DatabaseError("Field '" + std::string(Name) + "' not found");
    return *F;
}

TField* TDataset::FindField(std::string_view Name) const noexcept {
    for (const auto& F : FFields)
        if (SameTextLatin1(F->FieldName(), Name))
            return F.get();
    return nullptr;
}

std::vector<TField*> TDataset::GetFieldList(std::string_view Names) const {
    std::vector<TField*> Result;
    for (const std::string& Name : SplitFieldList(Names))
        Result.push_back(&FieldByName(Name));
    return Result;
}

const Variant& TDataset::GetFieldValue(int Index) {
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
    // The at() call rejects an index outside the fields by throwing std::out_of_range.
    int Column = FColumnOf.at(static_cast<std::size_t>(Index));
    if (Column >= 0)
        return GetDataValue(Column);
    const Variant& V = FCalcValues[static_cast<std::size_t>(FCalcSlot[static_cast<std::size_t>(Index)])];
    // Inside OnCalcFields, and while keys are edited, the slot is returned as it stands; this
    // keeps reads of calculated fields from recomputing within the calculation.
    if (FState == TDataSetState::dsCalcFields || FState == TDataSetState::dsSetKey)
        return V;
    if (FCalcStale)
        ComputeCalcFields();
    return V;
}

void TDataset::SetFieldValue(int Index, const Variant& Value) {
    TField& F = Fields(Index);
    int Column = FColumnOf[static_cast<std::size_t>(Index)];
    // The value is converted before the state is checked, so a conversion error comes first.
    Variant Stored = CoerceFieldValue(Value, F.ValueClass(), F.DataType(), F.Size());
    if (Column < 0) {
        // Calculated fields can be set only from inside OnCalcFields.
        if (FState != TDataSetState::dsCalcFields)
            DatabaseError("Field '" + F.FieldName() + "' cannot be modified");
        FCalcValues[static_cast<std::size_t>(FCalcSlot[static_cast<std::size_t>(Index)])] = std::move(Stored);
        return;
    }
    switch (FState) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
        if (F.ReadOnly())
            DatabaseError("Field '" + F.FieldName() + "' cannot be modified");
        SetDataValue(Column, std::move(Stored));
        return;
    // Key editing ignores ReadOnly, so read-only fields can still serve as search or range keys.
    case TDataSetState::dsSetKey:
        SetDataValue(Column, std::move(Stored));
        return;
    default:
        DatabaseError("Dataset not in edit or insert mode");
    }
}

void TDataset::ComputeCalcFields() {
    // The flag is cleared first, and every slot is reset to Null, so fields the handler leaves
    // unset read as Null.
    FCalcStale = false;
    for (Variant& V : FCalcValues)
        V = Variant::Null();
    if (!OnCalcFields || FCalcValues.empty() || !HasRecord())
        return;
    TDataSetState Saved = FState;
    // FOuterState keeps the state the calculation was called from, so the derived class can read
    // the fields from the matching buffer.
    FOuterState = FState;
    FState = TDataSetState::dsCalcFields;
    try {
        OnCalcFields(*this);
    } catch (...) {
        FState = Saved;
        throw;
    }
    FState = Saved;
}

int TDataset::MoveBy(int Distance) {
    // As an example, with 5 records and the cursor on record 4, MoveBy(3) moves to 5, then Next
    // sets Eof, and the result is 1.
    int Moved = 0;
    while (Distance > 0) {
        Next();
        if (Eof())
            break;
        ++Moved;
        --Distance;
    }
    while (Distance < 0) {
        Prior();
        if (Bof())
            break;
        --Moved;
        ++Distance;
    }
    return Moved;
}

void TDataset::AppendRecord(const std::vector<Variant>& Values) {
    Append();
    try {
        // Values fill the fields by position, and a value at a calculated field's position is
        // skipped rather than shifted to the next field.
        for (std::size_t I = 0; I < Values.size() && static_cast<int>(I) < FieldCount(); ++I)
            if (FColumnOf[I] >= 0)
                SetFieldValue(static_cast<int>(I), Values[I]);
        Post();
    } catch (...) {
        // When Post fails, the dataset is still inserting, so the new record is cancelled before
        // the error goes on.
        if (FState == TDataSetState::dsInsert)
            Cancel();
        throw;
    }
}

bool TDataset::Locate(std::string_view KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    std::vector<Variant> Values;
    // The array items are taken from the low bound to the high bound, one per key field; a single
    // value is one key.
    if (KeyValues.IsArray()) {
        for (int I = KeyValues.ArrayLowBound(); I <= KeyValues.ArrayHighBound(); ++I)
            Values.push_back(KeyValues.ArrayItem(I));
    } else {
        Values.push_back(KeyValues);
    }
    return Locate(KeyFields, Values, Options);
}

Variant TDataset::Lookup(std::string_view KeyFields, const Variant& KeyValues,
                         std::string_view ResultFields) {
    // The result fields are resolved before the cursor moves, so an unknown name raises with the
    // position untouched.
    std::vector<TField*> Results = GetFieldList(ResultFields);
    TBookmark Saved = GetBookmark();
    TControlsDisabled Disabled(*this);
    Variant Result = Variant::Null();
    if (Locate(KeyFields, KeyValues, {}))
        Result = FieldListValue(Results);
    // The cursor goes back only to a record that still exists; with no current record before the
    // call, it stays where Locate left it.
    if (Saved != NoBookmark && BookmarkValid(Saved))
        GotoBookmark(Saved);
    return Result;
}

Variant TDataset::FieldListValue(const std::vector<TField*>& Fields) {
    // One field gives its plain value; any other count, even zero, gives an array.
    if (Fields.size() == 1)
        return Fields[0]->Value();
    std::vector<Variant> Items;
    Items.reserve(Fields.size());
    for (TField* F : Fields)
        Items.push_back(F->Value());
    return Variant::ArrayOf(std::move(Items));
}

std::vector<TField*> TDataset::IndexFields() {
    std::vector<TField*> Result;
    const TIndexDef* Def = FIndexDefs.Find(IndexName());
    // No current index, or a name with no definition, gives an empty list.
    if (!Def || IndexName().empty())
        return Result;
    for (const TIndexField& F : ParseIndexFields(*Def))
        Result.push_back(&FieldByName(F.Name));
    return Result;
}

void TDataset::SetKey() {
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
    // A pending edit or insert is posted before key editing starts.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Post();
    BeginKeyEdit(0);
    FKeyBuffer = 0;
    FState = TDataSetState::dsSetKey;
}

bool TDataset::GotoKey() {
    if (FState != TDataSetState::dsSetKey || FKeyBuffer != 0)
        DatabaseError("Dataset not in key editing mode");
    // The key values are read before the state goes back to browse, because they come from the key
    // buffer.
    std::vector<Variant> Values = KeyBufferValues(0);
    FState = TDataSetState::dsBrowse;
    FKeyBuffer = -1;
    return FindKey(Values);
}

void TDataset::SetRangeStart() {
    SetKey();
    // SetKey opens buffer 0 first, and the range start then replaces it as the buffer being
    // edited.
    BeginKeyEdit(1);
    FKeyBuffer = 1;
}

void TDataset::SetRangeEnd() {
    // When key editing is already on, it is kept, so the start and the end of a range can be set
    // one after the other.
    if (FState != TDataSetState::dsSetKey)
        SetKey();
    BeginKeyEdit(2);
    FKeyBuffer = 2;
}

void TDataset::ApplyRange() {
    if (FState == TDataSetState::dsSetKey) {
        FState = TDataSetState::dsBrowse;
        FKeyBuffer = -1;
    }
    // The range uses buffers 1 and 2 as they were last set.
    SetRange(KeyBufferValues(1), KeyBufferValues(2));
}

void TDataset::SetFiltered(bool Value) {
    if (Value == FFiltered)
        return;
    FFiltered = Value;
    // A closed dataset only remembers the setting.
    if (Active())
        FilterChanged();
}

bool TDataset::FilterAccepts() {
    if (!FFiltered || !OnFilterRecord)
        return true;
    TDataSetState Saved = FState;
    // While the handler runs, the state is dsFilter; RecordChanged before and after makes
    // calculated fields read during the test, and afterwards, be computed for the record then
    // current.
    FOuterState = FState;
    FState = TDataSetState::dsFilter;
    RecordChanged();
    bool Accept;
    try {
        Accept = OnFilterRecord(*this);
    } catch (...) {
        FState = Saved;
        RecordChanged();
        throw;
    }
    FState = Saved;
    RecordChanged();
    return Accept;
}

void TDataset::DatabaseError(const std::string& Message) const {
    if (FName.empty())
        throw EDatabaseError(Message);
    // For a dataset named Orders, the message X becomes "Orders: X".
    throw EDatabaseError(FName + ": " + Message);
}
