// The binary table file (".DAT").
#include "foundation/unitDatTable.h"
#include "foundation/unitFilesAndFolders.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

// Each file is laid out as these eight bytes, a 4-byte version and an 8-byte body length
// (HeaderSize in total), then the body, then a 4-byte checksum of the body alone.
constexpr char Magic[8] = {'V', 'D', 'X', 'T', 'A', 'B', 'L', 'E'};
constexpr std::size_t HeaderSize = 8 + 4 + 8;
constexpr std::uint32_t MaxFields = 65535;

// One byte before each stored value. The numbers are written into files, so the order of the tags
// must not change.
enum ValueTag : std::uint8_t {
    tagNull,
    tagString,
    tagBoolean,
    tagInteger,
    tagLargeInt,
    tagFloat,
    tagDateTime
};

// Table-driven CRC with bytes taken lowest bit first. The table is built once, on first use.
std::uint32_t Crc32(const char* Data, std::size_t Size) {
    static const std::array<std::uint32_t, 256> Table = [] {
        std::array<std::uint32_t, 256> T{};
        for (std::uint32_t I = 0; I < 256; ++I) {
            std::uint32_t C = I;
            for (int K = 0; K < 8; ++K)
                C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
            T[I] = C;
        }
        return T;
    }();
    std::uint32_t Crc = 0xFFFFFFFFu;
    for (std::size_t I = 0; I < Size; ++I)
        Crc = Table[(Crc ^ static_cast<unsigned char>(Data[I])) & 0xFF] ^ (Crc >> 8);
    return Crc ^ 0xFFFFFFFFu;
}

class TWriter {
public:
    std::string Out;
    // Writes the low sizeof(T) bytes, lowest first. Example: Int<std::int32_t>(-2) writes FE FF FF
    // FF, and TReader::Int turns these back into -2.
    template <typename T> void Int(T Value) {
        auto U = static_cast<std::uint64_t>(Value);
        for (std::size_t I = 0; I < sizeof(T); ++I)
            Out.push_back(static_cast<char>((U >> (8 * I)) & 0xFF));
    }
    // A 4-byte length, then the bytes themselves with no terminator.
    void Str(std::string_view S) {
        Int<std::uint32_t>(static_cast<std::uint32_t>(S.size()));
        Out.append(S.data(), S.size());
    }
    void Real(double D) {
        std::uint64_t Bits;
        std::memcpy(&Bits, &D, sizeof(Bits));
        Int(Bits);
    }
};

// Reads within the byte range [Begin, End) of Bytes. It keeps references to Bytes and Source, so
// both must outlive the reader.
class TReader {
public:
    TReader(const std::string& Bytes, std::size_t Begin, std::size_t End, const std::string& Source)
        : FBytes(Bytes), FPos(Begin), FEnd(End), FSource(Source) {}

    [[noreturn]] void Fail(const std::string& Reason) const {
        throw EDatFileError("Damaged table file" +
                            (FSource.empty() ? std::string() : " \"" + FSource + "\"") + ": " + Reason);
    }
    std::size_t Remaining() const { return FEnd - FPos; }
    template <typename T> T Int(const char* What) {
        if (Remaining() < sizeof(T))
            Fail(std::string("it ends inside ") + What);
        std::uint64_t U = 0;
        for (std::size_t I = 0; I < sizeof(T); ++I)
            U |= static_cast<std::uint64_t>(static_cast<unsigned char>(FBytes[FPos + I])) << (8 * I);
        FPos += sizeof(T);
        return static_cast<T>(U);
    }
    // The length is checked against the bytes left, so a damaged length fails here and never reads
    // past End.
    std::string Str(const char* What) {
        auto Length = Int<std::uint32_t>(What);
        if (Length > Remaining())
            Fail(std::string("the length of ") + What + " runs past the end of the file");
        std::string S = FBytes.substr(FPos, Length);
        FPos += Length;
        return S;
    }
    double Real(const char* What) {
        auto Bits = Int<std::uint64_t>(What);
        double D;
        std::memcpy(&D, &Bits, sizeof(D));
        return D;
    }

private:
    const std::string& FBytes;
    std::size_t FPos;
    std::size_t FEnd;
    const std::string& FSource;
};

// A null or empty value is stored as tagNull whatever the field's class. Date, Time and DateTime
// all share tagDateTime, stored as a double.
void WriteValue(TWriter& W, const Variant& V, TValueClass Class) {
    if (V.IsNull() || V.IsEmpty()) {
        W.Int<std::uint8_t>(tagNull);
        return;
    }
    switch (Class) {
    case TValueClass::Text:
    case TValueClass::Binary:
        W.Int<std::uint8_t>(tagString);
        W.Str(V.IsString() ? V.StringView() : std::string_view(V.AsString()));
        return;
    case TValueClass::Boolean:
        W.Int<std::uint8_t>(tagBoolean);
        W.Int<std::uint8_t>(V.AsBoolean() ? 1 : 0);
        return;
    case TValueClass::Integer:
        W.Int<std::uint8_t>(tagInteger);
        W.Int<std::int32_t>(V.AsInteger());
        return;
    case TValueClass::LargeInt:
        W.Int<std::uint8_t>(tagLargeInt);
        W.Int<std::int64_t>(V.AsInt64());
        return;
    case TValueClass::Float:
        W.Int<std::uint8_t>(tagFloat);
        W.Real(V.AsDouble());
        return;
    case TValueClass::Date:
    case TValueClass::Time:
    case TValueClass::DateTime:
        W.Int<std::uint8_t>(tagDateTime);
        W.Real(V.AsDouble());
        return;
    case TValueClass::Unsupported:
        break;
    }
    // Reached only for Unsupported, which is stored as null.
    W.Int<std::uint8_t>(tagNull);
}

// Null is accepted for every class. Any other tag must match the field's class, or the file counts
// as damaged.
Variant ReadValue(TReader& R, TValueClass Class, const std::string& FieldName) {
    auto Tag = R.Int<std::uint8_t>("a value");
    auto Expect = [&](bool Ok) {
        if (!Ok)
            R.Fail("a value of field \"" + FieldName + "\" has the wrong kind");
    };
    switch (Tag) {
    case tagNull:
        return Variant::Null();
    case tagString:
        Expect(Class == TValueClass::Text || Class == TValueClass::Binary);
        return Variant(R.Str("a text value"));
    case tagBoolean: {
        Expect(Class == TValueClass::Boolean);
        auto B = R.Int<std::uint8_t>("a Boolean value");
        // Only 0 and 1 are accepted, so a damaged byte is not silently read as true.
        Expect(B <= 1);
        return Variant(B == 1);
    }
    case tagInteger:
        Expect(Class == TValueClass::Integer);
        return Variant(R.Int<std::int32_t>("an integer value"));
    case tagLargeInt:
        Expect(Class == TValueClass::LargeInt);
        return Variant(static_cast<long long>(R.Int<std::int64_t>("an integer value")));
    case tagFloat:
        Expect(Class == TValueClass::Float);
        return Variant(R.Real("a real value"));
    case tagDateTime:
        Expect(Class == TValueClass::Date || Class == TValueClass::Time || Class == TValueClass::DateTime);
        return Variant::DateTime(R.Real("a date value"));
    default:
        R.Fail("unknown value kind " + std::to_string(Tag));
    }
}

} // namespace

// Builds the body first, so its size and checksum are known before the header is written.
std::string TDatTableFormat::SaveToString(TMemTable& Table) {
    if (!Table.Active())
        Table.DatabaseError("Cannot save a closed table");
    TWriter Body;
    const TFieldDefs& Fields = Table.FieldDefs();
    Body.Int<std::uint32_t>(static_cast<std::uint32_t>(Fields.Count()));
    for (const TFieldDef& F : Fields.Items()) {
        Body.Str(F.Name);
        Body.Int<std::uint16_t>(static_cast<std::uint16_t>(F.DataType));
        Body.Int<std::int32_t>(F.Size);
        // Flag bits: 1 means required, 2 read-only and 4 visible; LoadFromString reads the same
        // bits.
        Body.Int<std::uint8_t>(
            static_cast<std::uint8_t>((F.Required ? 1 : 0) | (F.ReadOnly ? 2 : 0) | (F.Visible ? 4 : 0)));
        Body.Int<std::uint8_t>(static_cast<std::uint8_t>(F.FieldKind));
        Body.Str(F.DisplayLabel);
        Body.Str(F.EditMask);
        Body.Int<std::int32_t>(F.DisplayWidth);
        Body.Str(F.DefaultExpression);
    }
    const TIndexDefs& Indexes = Table.IndexDefs();
    Body.Int<std::uint32_t>(static_cast<std::uint32_t>(Indexes.Count()));
    for (const TIndexDef& I : Indexes.Items()) {
        Body.Str(I.Name);
        Body.Str(I.Fields);
        Body.Str(I.DescFields);
        Body.Str(I.DisplayName);
        Body.Int<std::uint32_t>(static_cast<std::uint32_t>(I.Options.Bits()));
    }
    // Only non-calculated fields are stored, in field order. Values[C] below is taken as the C-th
    // of these, matching the loader's Classes.
    std::vector<TValueClass> Classes;
    for (int I = 0; I < Table.FieldCount(); ++I)
        if (!Table.Fields(I).IsCalculated())
            Classes.push_back(Table.Fields(I).ValueClass());
    Body.Int<std::uint64_t>(Table.StoredRowCount());
    Table.ForEachStoredRow(false, [&](const Variant* Values) {
        for (std::size_t C = 0; C < Classes.size(); ++C)
            WriteValue(Body, Values[C], Classes[C]);
    });
    TWriter File;
    File.Out.append(Magic, sizeof(Magic));
    File.Int<std::uint32_t>(Version);
    File.Int<std::uint64_t>(Body.Out.size());
    File.Out += Body.Out;
    File.Int<std::uint32_t>(Crc32(Body.Out.data(), Body.Out.size()));
    return File.Out;
}

void TDatTableFormat::SaveToFile(TMemTable& Table, const std::string& FileName, unsigned Mode) {
    FilesAndFolderUtils::SaveFileAtomic(FileName, SaveToString(Table), Mode);
}

// The header, length and checksum are all verified before Table is touched, so a damaged file
// leaves the table as it was.
void TDatTableFormat::LoadFromString(TMemTable& Table, const std::string& Bytes, const std::string& Source) {
    TReader Header(Bytes, 0, Bytes.size(), Source);
    // A file shorter than the header plus the checksum cannot hold either, and fails before any
    // field is read.
    if (Bytes.size() < HeaderSize + 4 || std::memcmp(Bytes.data(), Magic, sizeof(Magic)) != 0)
        Header.Fail("it is not a table file");
    TReader Head(Bytes, sizeof(Magic), HeaderSize, Source);
    auto FileVersion = Head.Int<std::uint32_t>("the version");
    if (FileVersion != Version)
        Header.Fail("version " + std::to_string(FileVersion) + " is not supported");
    auto BodySize = Head.Int<std::uint64_t>("the body length");
    // The body must fill exactly the space between header and checksum. Example: a 30-byte file
    // needs a body length of 30 - 20 - 4 = 6.
    if (BodySize != Bytes.size() - HeaderSize - 4)
        Header.Fail("its length does not match its header");
    TReader Tail(Bytes, HeaderSize + BodySize, Bytes.size(), Source);
    if (Tail.Int<std::uint32_t>("the checksum") != Crc32(Bytes.data() + HeaderSize, BodySize))
        Header.Fail("its checksum does not match");

    TReader R(Bytes, HeaderSize, HeaderSize + BodySize, Source);
    Table.Close();
    Table.ClearDefinitions();
    // The old index name is cleared along with the definitions it could refer to.
    Table.SetIndexName("");
    auto FieldCount = R.Int<std::uint32_t>("the field count");
    // Every field takes several bytes, so a count above the bytes left cannot be real. Rejecting
    // it stops a damaged count from driving a huge loop.
    if (FieldCount == 0 || FieldCount > MaxFields || FieldCount > R.Remaining())
        R.Fail("the field count " + std::to_string(FieldCount) + " is not possible");
    for (std::uint32_t I = 0; I < FieldCount; ++I) {
        TFieldDef F;
        F.Name = R.Str("a field name");
        auto Type = R.Int<std::uint16_t>("a field type");
        if (Type >= FieldTypeCount || ValueClassOf(static_cast<TFieldType>(Type)) == TValueClass::Unsupported)
            R.Fail("field \"" + F.Name + "\" has an unknown type " + std::to_string(Type));
        F.DataType = static_cast<TFieldType>(Type);
        F.Size = R.Int<std::int32_t>("a field size");
        if (F.Size < 0)
            R.Fail("field \"" + F.Name + "\" has a negative size");
        auto Flags = R.Int<std::uint8_t>("the field flags");
        F.Required = (Flags & 1) != 0;
        F.ReadOnly = (Flags & 2) != 0;
        F.Visible = (Flags & 4) != 0;
        auto Kind = R.Int<std::uint8_t>("a field kind");
        if (Kind > static_cast<std::uint8_t>(TFieldKind::fkAggregate))
            R.Fail("field \"" + F.Name + "\" has an unknown kind");
        F.FieldKind = static_cast<TFieldKind>(Kind);
        F.DisplayLabel = R.Str("a display label");
        F.EditMask = R.Str("an edit mask");
        F.DisplayWidth = R.Int<std::int32_t>("a display width");
        F.DefaultExpression = R.Str("a default expression");
        try {
            // A definition the table refuses, for instance a second field of the same name, is
            // reported as a damaged file.
            Table.FieldDefs().Add(F);
        } catch (const EDatabaseError& E) {
            R.Fail(E.what());
        }
    }
    auto IndexCount = R.Int<std::uint32_t>("the index count");
    // The same bound as for fields applies, since each index takes at least its four length words.
    if (IndexCount > R.Remaining())
        R.Fail("the index count " + std::to_string(IndexCount) + " is not possible");
    std::vector<TIndexDef> IndexDefs;
    for (std::uint32_t I = 0; I < IndexCount; ++I) {
        TIndexDef D;
        D.Name = R.Str("an index name");
        D.Fields = R.Str("an index field list");
        D.DescFields = R.Str("an index field list");
        D.DisplayName = R.Str("an index display name");
        // Only the six lowest option bits are kept.
        D.Options = TIndexOptions::FromBits(R.Int<std::uint32_t>("the index options") & 0x3F);
        // Indexes are collected now and added only after the rows are loaded.
        IndexDefs.push_back(std::move(D));
    }
    // Opening builds the fields from the new definitions. Their non-calculated order must match
    // SaveToString's.
    Table.Open();
    std::vector<TValueClass> Classes;
    std::vector<std::string> Names;
    for (int I = 0; I < Table.FieldCount(); ++I)
        if (!Table.Fields(I).IsCalculated()) {
            Classes.push_back(Table.Fields(I).ValueClass());
            Names.push_back(Table.Fields(I).FieldName());
        }
    auto RowCount = R.Int<std::uint64_t>("the row count");
    // Every value takes at least its tag byte, so rows times columns cannot exceed the bytes left.
    // Dividing avoids overflow: 3 columns with 10 bytes left allow at most 3 rows.
    if (RowCount > 0 && (Classes.empty() || RowCount > R.Remaining() / Classes.size()))
        R.Fail("the row count " + std::to_string(RowCount) + " is not possible");
    std::vector<Variant> Values(Classes.size());
    try {
        for (std::uint64_t Row = 0; Row < RowCount; ++Row) {
            for (std::size_t C = 0; C < Classes.size(); ++C)
                Values[C] = ReadValue(R, Classes[C], Names[C]);
            Table.AppendRowValues(Values);
        }
        // A row count smaller than the rows actually stored is caught here.
        if (R.Remaining() != 0)
            R.Fail("it holds bytes after its last row");
        for (const TIndexDef& D : IndexDefs) {
            try {
                Table.AddIndexDef(D);
            } catch (const EDatFileError&) {
                throw;
            } catch (const EDatabaseError& E) {
                R.Fail(E.what());
            }
        }
    } catch (...) {
        // Any failure from here on closes the table, so no half-loaded table stays open.
        Table.Close();
        throw;
    }
    // Loaded rows do not count as edits, and the cursor starts on the first row.
    Table.ClearDataModified();
    Table.First();
}

void TDatTableFormat::LoadFromFile(TMemTable& Table, const std::string& FileName) {
    // Errors from opening the file pass through unchanged; only a read failure is replaced by a
    // message naming the file.
    TRegularFileStream File(FileName);
    std::string Bytes;
    try {
        Bytes = File.ReadAll();
    } catch (const EInOutError&) {
        throw EInOutError("Cannot read file \"" + FileName + "\"");
    }
    LoadFromString(Table, Bytes, FileName);
}
