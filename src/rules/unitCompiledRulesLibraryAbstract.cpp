/*
 * Gives the default behaviour of the current-dataset interface and of the library object, the
 * naming and checking of package file names, and the reads that a package's record accessor
 * shares. Bind gives the index that later reads take, or -1 when there is nothing to bind. Each
 * read raises EFieldNotBound when the dataset is null or the index is negative. Otherwise it reads
 * through the dataset and, while the log is logging, writes the value read as a value-entry line.
 */
#include "rules/unitCompiledRulesLibraryAbstract.h"

#include "common/unitLogAbstractValdrix.h"
#include "script/runtime/Variant.h"

TCurrentDatasetAbstract::~TCurrentDatasetAbstract() = default;

// The default copies the text into FViewText, so the view lasts only until the next FieldView call
// on the same dataset.
std::string_view TCurrentDatasetAbstract::FieldView(int Index) const {
    FViewText = FieldText(Index);
    return FViewText;
}

// By default a dataset reads no layout. LayoutField gives zeros, and LayoutLine gives null with
// size 0, so readers fall back to FieldView.
int TCurrentDatasetAbstract::LayoutFieldCount() const {
    return 0;
}

void TCurrentDatasetAbstract::LayoutField(int, int& Start, int& Size) const {
    Start = 0;
    Size = 0;
}

const char* TCurrentDatasetAbstract::LayoutLine(std::size_t& Size) const {
    Size = 0;
    return nullptr;
}

TCompiledRulesLibraryAbstract::~TCompiledRulesLibraryAbstract() = default;

void TCompiledRulesLibraryAbstract::SetCurrentDataset(TCurrentDatasetAbstract*, int) {}

// For example, the code "ABC" gives "ABCEditRules.so".
std::string RulePackageFileName(const std::string& Code) {
    return Code + "EditRules.so";
}

// Rejects the two dot names, both slash kinds, bytes below 0x20 and 0x7F. Bytes from 0x80 up pass.
bool IsPlainFileNameComponent(const std::string& Code) {
    if (Code.empty() || Code == "." || Code == "..")
        return false;
    for (unsigned char c : Code)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

namespace {
// The message carries the accessor's name of the field, prefixed with "CurrentRecord.".
[[noreturn]] void NotBound(const char* Name) {
    throw EFieldNotBound(std::string("CurrentRecord.") + Name + ": field not bound");
}

bool IsLogging(const TLogAbstractValdrix* Log) {
    return Log && Log->Logging();
}
} // namespace

namespace {
// The value is logged in quotes with both the info and value-entry flags, and the view is handed
// back without a copy.
std::string_view ReadField(const TCurrentDatasetAbstract* Dataset, int Index, const char* Name,
                           TLogAbstractValdrix* Log) {
    if (!Dataset || Index < 0)
        NotBound(Name);
    const std::string_view value = Dataset->FieldView(Index);
    if (IsLogging(Log))
        Log->AddLine({clfInfo, clfValueEntry},
                     "CurrentRecord." + Dataset->FieldName(Index) + "=\"" + std::string(value) + "\"");
    return value;
}
} // namespace

std::string CurrentRecordReads::FieldText(const TCurrentDatasetAbstract* Dataset, int Index, const char* Name,
                                          TLogAbstractValdrix* Log) {
    return std::string(ReadField(Dataset, Index, Name, Log));
}

std::string_view CurrentRecordReads::FieldBytes(const TCurrentDatasetAbstract* Dataset, int Index,
                                                const char* Name, TLogAbstractValdrix* Log) {
    return ReadField(Dataset, Index, Name, Log);
}

Variant CurrentRecordReads::FieldString(const TCurrentDatasetAbstract* Dataset, int Index, const char* Name,
                                        TLogAbstractValdrix* Log) {
    return Variant(ReadField(Dataset, Index, Name, Log));
}

// Reads the field's full text and converts it to an integer through a Variant. It logs under a
// leading underscore with only the value-entry flag.
int CurrentRecordReads::LineSize(const TCurrentDatasetAbstract* Dataset, int Index,
                                 TLogAbstractValdrix* Log) {
    if (!Dataset || Index < 0)
        NotBound("_LineSize");
    const std::string text = Dataset->FieldText(Index);
    const int value = Variant(text).AsInteger();
    if (IsLogging(Log))
        Log->AddLine({clfValueEntry}, "CurrentRecord._" + Dataset->FieldName(Index) + "=" + text);
    return value;
}

std::uint16_t CurrentRecordReads::SpecifiedLineSize(std::uint16_t Value, TLogAbstractValdrix* Log) {
    if (IsLogging(Log))
        Log->AddLine({clfValueEntry}, "CurrentRecord._SpecifiedLineSize=" + std::to_string(Value));
    return Value;
}

// Returns -1 for a null dataset as well as for a missing field, and the reads then raise for
// either.
int CurrentRecordReads::Bind(const TCurrentDatasetAbstract* Dataset, const char* Name) {
    return Dataset ? Dataset->FieldIndex(Name) : -1;
}

Variant CurrentRecordReads::DatasetField(const TCurrentDatasetAbstract* Dataset, const std::string& Name) {
    if (!Dataset)
        throw EFieldNotBound("CurrentDataset.FieldByName: no dataset bound");
    return Variant(Dataset->FieldByName(Name));
}

// Field must hold an Integer Variant, as DatasetField gives it; any other kind raises.
Variant CurrentRecordReads::DatasetFieldValue(const TCurrentDatasetAbstract* Dataset, const Variant& Field) {
    if (!Dataset)
        throw EFieldNotBound("CurrentDataset.FieldByName: no dataset bound");
    if (Field.Kind() != VariantKind::Integer)
        throw EFieldNotBound("Value: no field");
    return Dataset->FieldValue(Field.IntegerValue());
}

// Layout holds Count pairs of start and size. For example, {1,5,6,3} with Count 2 matches a
// dataset whose LayoutField gives 1,5 for field 0 and 6,3 for field 1. A null dataset, a different
// count or any mismatched pair gives false.
bool CurrentRecordReads::ReadsLayout(const TCurrentDatasetAbstract* Dataset, const int* Layout, int Count) {
    if (!Dataset || Dataset->LayoutFieldCount() != Count)
        return false;
    for (int i = 0; i < Count; ++i) {
        int start = 0, size = 0;
        Dataset->LayoutField(i, start, size);
        if (start != Layout[2 * i] || size != Layout[2 * i + 1])
            return false;
    }
    return true;
}
