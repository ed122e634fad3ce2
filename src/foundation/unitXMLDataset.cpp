// XML-backed tables: the XML table format and TXMLDataset.
#include "foundation/unitXMLDataset.h"
#include "foundation/unitDatTable.h"
#include "foundation/unitECXMLParser.h"
#include "foundation/unitFilesAndFolders.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Bytes up to and including the space, which covers tabs, CR and LF, are stripped from both ends;
// bytes from 0x80 up are kept because the comparison is unsigned.
std::string TrimText(const std::string& S) {
    std::size_t B = 0, E = S.size();
    while (B < E && static_cast<unsigned char>(S[B]) <= ' ')
        ++B;
    while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ')
        --E;
    return S.substr(B, E - B);
}

// std::from_chars rejects a leading '+', so one is skipped first. The whole trimmed text must be
// consumed: " +42 " gives 42, while "42x", "" and values outside int64 give false.
bool TryParseInt64(const std::string& Text, std::int64_t& Value) {
    std::string S = TrimText(Text);
    const char* B = S.data();
    const char* E = B + S.size();
    if (B != E && *B == '+')
        ++B;
    auto R = std::from_chars(B, E, Value);
    return B != E && R.ec == std::errc() && R.ptr == E;
}

// The same rules as TryParseInt64, with from_chars' general format: "1.5e3" parses, hexadecimal
// text and trailing units do not.
bool TryParseDouble(const std::string& Text, double& Value) {
    std::string S = TrimText(Text);
    const char* B = S.data();
    const char* E = B + S.size();
    if (B != E && *B == '+')
        ++B;
    auto R = std::from_chars(B, E, Value);
    return B != E && R.ec == std::errc() && R.ptr == E;
}

std::int64_t ParseInteger(const std::string& Text) {
    std::int64_t V;
    if (!TryParseInt64(Text, V))
        throw EConvertError("'" + Text + "' is not a valid integer value");
    return V;
}

// std::to_chars without a precision writes the shortest text that reads back to the same double,
// so 0.1 is written as "0.1" and TryParseDouble restores it exactly.
std::string FormatDouble(double D) {
    char Buffer[64];
    auto R = std::to_chars(Buffer, Buffer + sizeof(Buffer), D);
    return std::string(Buffer, R.ptr);
}

// "d/m/yyyy" with an optional time "hh:nn[:ss]": the form that files of older versions hold.
bool TryParseDayMonthYear(const std::string& Text, double& DateTime) {
    int D = 0, M = 0, Y = 0, H = 0, N = 0, S = 0;
    char Slash1 = 0, Slash2 = 0;
    int Used = 0;
    std::string T = TrimText(Text);
    // %c accepts any separator, so both characters are checked for '/' after the scan. %n does not
    // count toward the expected 5, and Used tells where the date part ends.
    if (std::sscanf(T.c_str(), "%2d%c%2d%c%4d%n", &D, &Slash1, &M, &Slash2, &Y, &Used) != 5 ||
        Slash1 != '/' || Slash2 != '/')
        return false;
    std::string Rest = TrimText(T.substr(static_cast<std::size_t>(Used)));
    if (!Rest.empty()) {
        int RestUsed = 0;
        // The first %n records the end after "hh:nn"; the second overwrites it only when seconds
        // follow. "14:30" gives Got 2 and RestUsed 5, "14:30:15" gives Got 3 and RestUsed 8, and
        // "14" gives Got 1 and fails.
        int Got = std::sscanf(Rest.c_str(), "%2d:%2d%n:%2d%n", &H, &N, &RestUsed, &S, &RestUsed);
        if (Got < 2 || static_cast<std::size_t>(RestUsed) != Rest.size())
            return false;
    }
    char Iso[40];
    // The parts are not range-checked here; TryParseISODateTime decides on the ISO text whether
    // they form a date.
    std::snprintf(Iso, sizeof(Iso), "%04d-%02d-%02dT%02d:%02d:%02d", Y, M, D, H, N, S);
    return TryParseISODateTime(Iso, DateTime);
}

double ParseDateValue(const std::string& Text, int FileVersion) {
    double Days;
    if (TryParseISODateTime(TrimText(Text), Days))
        return Days;
    // Files without a version attribute (FileVersion 0) get 0 for a non-ISO date instead of an
    // error. Only versioned files try the d/m/yyyy form, and they raise when that fails too.
    if (FileVersion <= 0)
        return 0;
    if (TryParseDayMonthYear(Text, Days))
        return Days;
    throw EConvertError("'" + Text + "' is not a valid date");
}

Variant ReadXMLValue(const std::string& Text, const TField& F, int FileVersion) {
    switch (F.ValueClass()) {
    case TValueClass::Text:
        return Variant(Text);
    case TValueClass::Binary:
        return Variant(DecodeBinaryText(Text));
    case TValueClass::Boolean:
        // Only the text "1" is true; "true", "0" and anything else read as false.
        return Variant(Text == "1");
    case TValueClass::Integer: {
        std::int64_t V = ParseInteger(Text);
        // Integer fields hold 32 bits, so a value that parses as int64 but lies outside that range
        // raises the same error as unparsable text.
        if (V < INT32_MIN || V > INT32_MAX)
            throw EConvertError("'" + Text + "' is not a valid integer value");
        return Variant(static_cast<int>(V));
    }
    case TValueClass::LargeInt:
        return Variant(static_cast<long long>(ParseInteger(Text)));
    case TValueClass::Float: {
        double D;
        if (!TryParseDouble(Text, D))
            throw EConvertError("'" + Text + "' is not a valid floating point value");
        return Variant(D);
    }
    case TValueClass::Date:
    case TValueClass::DateTime:
        return Variant::DateTime(ParseDateValue(Text, FileVersion));
    case TValueClass::Time: {
        double Days;
        if (!TryParseISODateTime(TrimText(Text), Days))
            throw EConvertError("'" + Text + "' is not a valid time");
        return Variant::DateTime(Days);
    }
    case TValueClass::Unsupported:
        break;
    }
    return Variant::Null();
}

void WriteXMLValue(TXMLItem& Item, const Variant& V, TValueClass Class) {
    // Nothing is set for a null or empty value, so the element stays empty, which ReadRows reads
    // back as Null.
    if (V.IsNull() || V.IsEmpty())
        return;
    std::string Text;
    switch (Class) {
    case TValueClass::Text:
        Text = V.IsString() ? std::string(V.StringView()) : V.AsString();
        break;
    case TValueClass::Binary:
        Text = EncodeBinaryText(V.IsString() ? std::string(V.StringView()) : V.AsString());
        break;
    case TValueClass::Boolean:
        Text = V.AsBoolean() ? "1" : "0";
        break;
    case TValueClass::Integer:
    case TValueClass::LargeInt:
        Text = std::to_string(V.AsInt64());
        break;
    case TValueClass::Float:
        Text = FormatDouble(V.AsDouble());
        break;
    case TValueClass::Date:
        Text = FormatISODate(V.AsDouble());
        break;
    case TValueClass::Time:
        Text = FormatISOTime(V.AsDouble());
        break;
    case TValueClass::DateTime:
        Text = FormatISODateTime(V.AsDouble());
        break;
    case TValueClass::Unsupported:
        return;
    }
    // ReadRows accepts either form, because it takes the element's text and falls back to its
    // CDATA.
    if (NeedsCData(Text) || XMLTextNeedsCData(Text))
        Item.SetCData(Text);
    else
        Item.SetText(Text);
}

// The index's field list with ":D" after every field that DescFields names, as the file holds it.
std::string FieldsWithDescending(const TIndexDef& Def) {
    // With Fields "A;B;C" and DescFields "b", the result is "A;B:D;C". Names are matched with
    // SameTextLatin1 and the list is rebuilt with ';' separators; without descending fields,
    // Fields is returned untouched.
    std::vector<std::string> Desc = SplitFieldList(Def.DescFields);
    if (Desc.empty())
        return Def.Fields;
    std::string Result;
    for (const std::string& Name : SplitFieldList(Def.Fields)) {
        if (!Result.empty())
            Result += ";";
        Result += Name;
        for (const std::string& D : Desc)
            if (SameTextLatin1(D, Name)) {
                Result += ":D";
                break;
            }
    }
    return Result;
}

void CheckElementName(const std::string& Name, const char* What) {
    // Field and index names become element names in WriteDefinitions and WriteRows, so
    // SaveToString checks them all before it builds any output.
    if (!IsValidXMLName(Name))
        throw EMemTableError(std::string("The ") + What + " name \"" + Name +
                             "\" cannot be written to an XML table");
}

std::string ReadWholeFile(const std::string& FileName) {
    return TRegularFileStream(FileName).ReadAll();
}

// The file of Name with its extension changed to Extension; a file whose extension differs only in case
// serves too. Empty when there is none; ENotRegularFile when something else (a FIFO, a folder) stands there.
std::string FindWithExtension(const std::string& Name, const std::string& Extension) {
    fs::path Candidate = fs::path(Name).replace_extension(Extension);
    std::error_code Ec;
    // fs::status follows symbolic links, so a link to a regular file is accepted under the exact
    // name.
    const fs::file_status Status = fs::status(Candidate, Ec);
    if (fs::is_regular_file(Status))
        return Candidate.string();
    // The exact name comes first: anything there that is not a regular file goes to
    // CheckReadableFile before the folder is scanned for case variants.
    if (fs::exists(Status))
        FilesAndFolderUtils::CheckReadableFile(Candidate.string());
    fs::path Folder = Candidate.parent_path();
    if (Folder.empty())
        Folder = ".";
    const std::string Wanted = Candidate.filename().string();
    std::string Other; // a name that matches but is not a regular file
    // Directory order is unspecified, so when several names differ only in case, the file system
    // decides which regular file is returned. A non-regular match matters only when no regular
    // file matches.
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        if (!SameTextLatin1(It->path().filename().string(), Wanted))
            continue;
        std::error_code KindError;
        if (It->is_regular_file(KindError))
            return (Candidate.parent_path() / It->path().filename()).string();
        if (Other.empty())
            Other = (Candidate.parent_path() / It->path().filename()).string();
    }
    if (!Other.empty())
        FilesAndFolderUtils::CheckReadableFile(Other);
    return std::string();
}

} // namespace

bool NeedsCData(const std::string& S) {
    if (S.empty())
        return false;
    // Leading, trailing or doubled spaces, bytes below 32, quotes, '/' and angle brackets send
    // text to CDATA: "a b" stays plain, "a  b" and " a" do not, and empty text never does.
    if (S.front() == ' ' || S.back() == ' ')
        return true;
    for (std::size_t I = 0; I < S.size(); ++I) {
        const auto C = static_cast<unsigned char>(S[I]);
        if (C < 32 || C == '"' || C == '\'' || C == '/' || C == '<' || C == '>')
            return true;
        if (C == ' ' && I + 1 < S.size() && S[I + 1] == ' ')
            return true;
    }
    return false;
}

std::string EncodeBinaryText(const std::string& Bytes) {
    std::string Out;
    // Each output character carries 6 bits, least significant first, offset by 32 into ' '..'_'.
    // The two bytes 0x01 0x02 give 16 bits, emitted as 32+1, 32+8 and a last partial group 32+0,
    // the text "!( ".
    Out.reserve((4 * Bytes.size() + 2) / 3);
    std::uint32_t Acc = 0;
    int Bits = 0;
    for (char C : Bytes) {
        Acc |= static_cast<std::uint32_t>(static_cast<unsigned char>(C)) << Bits;
        Bits += 8;
        while (Bits >= 6) {
            Out.push_back(static_cast<char>(32 + (Acc & 63)));
            Acc >>= 6;
            Bits -= 6;
        }
    }
    if (Bits > 0)
        Out.push_back(static_cast<char>(32 + (Acc & 63)));
    return Out;
}

std::string DecodeBinaryText(const std::string& Text) {
    // Count drops the padding bits of the last character: 3 characters hold 18 bits and 3*3/4
    // gives 2 bytes. Decoding "!( " adds 1, then 8<<6 to make 0x201 and emits 0x01, then emits
    // 0x02 with the last group.
    const std::size_t Count = 3 * Text.size() / 4;
    std::string Out;
    Out.reserve(Count);
    std::uint32_t Acc = 0;
    int Bits = 0;
    for (char C : Text) {
        Acc |= (static_cast<std::uint32_t>(static_cast<unsigned char>(C) - 32) & 63) << Bits;
        Bits += 6;
        while (Bits >= 8 && Out.size() < Count) {
            Out.push_back(static_cast<char>(Acc & 0xFF));
            Acc >>= 8;
            Bits -= 8;
        }
    }
    return Out;
}

double StrToDateISO(const std::string& S) {
    double Days;
    // Only a 10-character text, the date-only form, is tried; longer or unparsable texts give 0.
    if (S.size() == 10 && TryParseISODateTime(S, Days))
        return Days;
    return 0;
}

std::string GetAttributeValue(const TXMLItem& Element, const std::string& Name, const std::string& Default) {
    int I = Element.Params().IndexOfName(Name);
    if (I < 0)
        return Default;
    std::string V = Element.Params().ValueFromIndex(I);
    // One matching pair of surrounding quotes, of either kind, is removed; a lone quote or a
    // mismatched pair is kept.
    if (V.size() >= 2 && ((V.front() == '"' && V.back() == '"') || (V.front() == '\'' && V.back() == '\'')))
        V = V.substr(1, V.size() - 2);
    return V;
}

TXMLItem* FindNamedChild(const TXMLItem& Element, const std::string& Name) {
    // Only direct children are searched, by exact name, and the first match wins.
    for (int I = 0; I < Element.SubItemCount(); ++I)
        if (Element.GetSubItem(I).Name() == Name)
            return &Element.GetSubItem(I);
    return nullptr;
}

TFieldType FieldTypeFromXMLName(const std::string& Name) {
    static const std::pair<const char*, TFieldType> Short[] = {
        {"string", ftString}, {"integer", ftInteger}, {"memo", ftMemo},        {"boolean", ftBoolean},
        {"float", ftFloat},   {"date", ftDate},       {"datetime", ftDateTime}};
    // The short names compare with SameTextLatin1. The full names from FieldTypeName, which
    // WriteDefinitions writes, must match exactly; anything else gives ftUnknown.
    for (const auto& [Text, Type] : Short)
        if (SameTextLatin1(Name, Text))
            return Type;
    for (int T = 0; T < FieldTypeCount; ++T)
        if (Name == FieldTypeName(static_cast<TFieldType>(T)))
            return static_cast<TFieldType>(T);
    return ftUnknown;
}

// ---- TkbmCustomXMLStreamFormat ----

void TkbmCustomXMLStreamFormat::Assign(const TkbmCustomXMLStreamFormat& Source) {
    // Only settings and handlers are copied; SaveCount, LoadCount, LoadedCompletely and
    // FileVersion describe a single run and are left as they are.
    Comments = Source.Comments;
    SaveLimit = Source.SaveLimit;
    LoadLimit = Source.LoadLimit;
    OnProgress = Source.OnProgress;
    OnSaveRecord = Source.OnSaveRecord;
    OnLoadRecord = Source.OnLoadRecord;
}

void TkbmCustomXMLStreamFormat::StartSave(TECXMLParser& Document) {
    TXMLItem& Root = Document.GetRootItem();
    Root.SetName("table");
    // StartLoad reads this attribute back into FileVersion; any positive value lets ParseDateValue
    // fall back to the d/m/yyyy form.
    Root.AddParam("version", "100");
    if (!Comments.empty()) {
        std::string Text;
        for (const std::string& Line : Comments)
            Text += Line + "\r\n";
        TXMLItem& Item = Root.New();
        Item.SetName("Comments");
        Item.SetCData(Text);
    }
}

void TkbmCustomXMLStreamFormat::WriteDefinitions(TECXMLParser& Document, TMemTable& Table) {
    TXMLItem& Root = Document.GetRootItem();
    TXMLItem& FieldsItem = Root.New();
    FieldsItem.SetName("fields");
    for (int I = 0; I < Table.FieldCount(); ++I) {
        const TField& F = Table.Fields(I);
        // Calculated fields are not stored; WriteRows and ReadRows skip the same fields, so the
        // definitions and the row elements line up.
        if (F.IsCalculated())
            continue;
        const TFieldDef& D = F.Def();
        TXMLItem& Item = FieldsItem.New();
        Item.SetName(D.Name);
        Item.AddParam("size", std::to_string(D.Size));
        Item.AddParam("type", FieldTypeName(D.DataType));
        Item.AddParam("displaylabel", D.DisplayLabel);
        Item.AddParam("editmask", D.EditMask);
        Item.AddParam("displaywidth", std::to_string(D.DisplayWidth));
        Item.AddParam("required", D.Required ? "1" : "0");
        Item.AddParam("readonly", D.ReadOnly ? "1" : "0");
        Item.AddParam("visible", D.Visible ? "1" : "0");
        Item.AddParam("fieldkind", FieldKindName(D.FieldKind));
        Item.AddParam("defaultexpression", D.DefaultExpression);
    }
    TXMLItem& IndexesItem = Root.New();
    IndexesItem.SetName("indexes");
    for (const TIndexDef& D : Table.IndexDefs().Items()) {
        TXMLItem& Item = IndexesItem.New();
        Item.SetName(D.Name);
        Item.AddParam("descending", D.Options.Contains(ixDescending) ? "1" : "0");
        Item.AddParam("caseinsensitive", D.Options.Contains(ixCaseInsensitive) ? "1" : "0");
        Item.AddParam("nonmaintained", D.Options.Contains(ixNonMaintained) ? "1" : "0");
        // Primary indexes are written as unique, and ReadDefinitions sets only ixUnique, so a
        // primary index loads back as a unique one.
        Item.AddParam("unique", D.Options.Contains(ixUnique) || D.Options.Contains(ixPrimary) ? "1" : "0");
        Item.AddParam("fields", FieldsWithDescending(D));
        Item.AddParam("displayname", D.DisplayName);
    }
}

void TkbmCustomXMLStreamFormat::WriteRows(TECXMLParser& Document, TMemTable& Table) {
    TXMLItem& RowsItem = Document.GetRootItem().New();
    RowsItem.SetName("rows");
    // Each row's Values[C] is written under the name and value class in Saved[C].
    std::vector<std::pair<std::string, TValueClass>> Saved;
    for (int I = 0; I < Table.FieldCount(); ++I)
        if (!Table.Fields(I).IsCalculated())
            Saved.emplace_back(Table.Fields(I).FieldName(), Table.Fields(I).ValueClass());
    const std::size_t Total = Table.StoredRowCount();
    std::size_t Done = 0;
    SaveCount = 0;
    Table.ForEachStoredRow(true, [&](const Variant* Values) {
        // Once the limit is reached, the remaining rows are still visited but skipped.
        if (SaveLimit > 0 && SaveCount >= SaveLimit)
            return;
        // Done counts every row visited, including rows OnSaveRecord rejects. With Total 250,
        // progress is reported as 40 at row 100 and 80 at row 200; Total cannot be zero while a
        // row is being visited.
        if (++Done % 100 == 0 && OnProgress)
            OnProgress(static_cast<int>(Done * 100 / Total));
        if (OnSaveRecord && !OnSaveRecord(Values))
            return;
        TXMLItem& Row = RowsItem.New();
        Row.SetName("row");
        for (std::size_t C = 0; C < Saved.size(); ++C) {
            TXMLItem& Item = Row.New();
            Item.SetName(Saved[C].first);
            WriteXMLValue(Item, Values[C], Saved[C].second);
        }
        ++SaveCount;
    });
}

std::string TkbmCustomXMLStreamFormat::SaveToString(TMemTable& Table) {
    if (!Table.Active())
        Table.DatabaseError("Cannot save a closed table");
    for (int I = 0; I < Table.FieldCount(); ++I)
        if (!Table.Fields(I).IsCalculated())
            CheckElementName(Table.Fields(I).FieldName(), "field");
    for (const TIndexDef& D : Table.IndexDefs().Items())
        CheckElementName(D.Name, "index");
    TECXMLParser Document;
    StartSave(Document);
    WriteDefinitions(Document, Table);
    WriteRows(Document, Table);
    return Document.SaveToString();
}

void TkbmCustomXMLStreamFormat::SaveToFile(TMemTable& Table, const std::string& FileName, unsigned Mode) {
    FilesAndFolderUtils::SaveFileAtomic(FileName, SaveToString(Table), Mode);
}

void TkbmCustomXMLStreamFormat::StartLoad(TECXMLParser& Document, const std::string& Text) {
    std::istringstream Stream(Text);
    try {
        Document.LoadFromStream(Stream);
    } catch (const std::exception&) {
        Stream.clear();
        std::streamoff Pos = Stream.tellg();
        // clear() resets the failure bits so that tellg reports the read position; a position of
        // -1 or past the text is replaced by the text's length.
        if (Pos < 0 || static_cast<std::size_t>(Pos) > Text.size())
            Pos = static_cast<std::streamoff>(Text.size());
        std::size_t End = static_cast<std::size_t>(Pos);
        // The sample is at most the 50 characters before the position where reading stopped.
        std::size_t Begin = End > 50 ? End - 50 : 0;
        throw EMemTableError("XML is not well formed - Please correct using an XML editor or notepad!\r\n\r\n"
                             "Note: The file was read up until position " +
                             std::to_string(End) + ".  The text sample around is position is \"" +
                             Text.substr(Begin, End - Begin) + "\".");
    }
    const TXMLItem& Root = Document.GetRootItem();
    std::string Version = GetAttributeValue(Root, "version", "");
    // A missing version attribute means 0; a version that is not an integer raises EConvertError.
    FileVersion = Version.empty() ? 0 : static_cast<int>(ParseInteger(Version));
    Comments.clear();
    if (const TXMLItem* Item = Root.FindSubItem("Comments")) {
        std::string Data = Item->CData();
        std::size_t Start = 0;
        while (Start < Data.size()) {
            std::size_t End = Data.find('\n', Start);
            std::string Line = Data.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
            // This undoes the CRLF that StartSave writes; a text ending in a line break gives no
            // empty last line.
            if (!Line.empty() && Line.back() == '\r')
                Line.pop_back();
            Comments.push_back(Line);
            if (End == std::string::npos)
                break;
            Start = End + 1;
        }
    }
}

std::vector<TIndexDef> TkbmCustomXMLStreamFormat::ReadDefinitions(TECXMLParser& Document, TMemTable& Table) {
    // The table is closed and its definitions cleared before anything is read, so a later failure
    // in this method leaves the table closed.
    Table.Close();
    Table.ClearDefinitions();
    Table.SetIndexName("");
    const TXMLItem& Root = Document.GetRootItem();
    if (const TXMLItem* FieldsItem = FindNamedChild(Root, "fields")) {
        for (int I = 0; I < FieldsItem->SubItemCount(); ++I) {
            const TXMLItem& Item = FieldsItem->GetSubItem(I);
            TFieldDef D;
            D.Name = Item.Name();
            std::string TypeText = GetAttributeValue(Item, "type", "");
            D.DataType = FieldTypeFromXMLName(TypeText);
            if (ValueClassOf(D.DataType) == TValueClass::Unsupported)
                throw EMemTableError("Unknown field type (" + TypeText + ")");
            // Size is read only for string and memo fields; other types get 0 whatever the file
            // says.
            D.Size = (D.DataType == ftString || D.DataType == ftMemo)
                         ? static_cast<int>(ParseInteger(GetAttributeValue(Item, "size", "0")))
                         : 0;
            D.Required = GetAttributeValue(Item, "required", "0") == "1";
            std::string Kind = GetAttributeValue(Item, "fieldkind", "Data");
            // A fieldkind text that matches no FieldKindName leaves the TFieldDef's default kind
            // in place.
            for (TFieldKind K : {TFieldKind::fkData, TFieldKind::fkCalculated, TFieldKind::fkLookup,
                                 TFieldKind::fkInternalCalc, TFieldKind::fkAggregate})
                if (Kind == FieldKindName(K))
                    D.FieldKind = K;
            D.DisplayLabel = GetAttributeValue(Item, "displaylabel", "");
            D.ReadOnly = GetAttributeValue(Item, "readonly", "0") == "1";
            D.EditMask = GetAttributeValue(Item, "editmask", "");
            // The default -1 keeps the TFieldDef's own display width when the attribute is
            // missing; a negative value in the file does the same.
            int Width = static_cast<int>(ParseInteger(GetAttributeValue(Item, "displaywidth", "-1")));
            if (Width >= 0)
                D.DisplayWidth = Width;
            D.DefaultExpression = GetAttributeValue(Item, "defaultexpression", "");
            D.Visible = GetAttributeValue(Item, "visible", "1") == "1";
            Table.FieldDefs().Add(D);
        }
    }
    std::vector<TIndexDef> Indexes;
    if (const TXMLItem* IndexesItem = FindNamedChild(Root, "indexes")) {
        for (int I = 0; I < IndexesItem->SubItemCount(); ++I) {
            const TXMLItem& Item = IndexesItem->GetSubItem(I);
            TIndexDef D;
            D.Name = Item.Name();
            D.Fields = GetAttributeValue(Item, "fields", "");
            D.DisplayName = GetAttributeValue(Item, "displayname", "");
            if (GetAttributeValue(Item, "descending", "0") == "1")
                D.Options.Include(ixDescending);
            if (GetAttributeValue(Item, "caseinsensitive", "0") == "1")
                D.Options.Include(ixCaseInsensitive);
            if (GetAttributeValue(Item, "nonmaintained", "0") == "1")
                D.Options.Include(ixNonMaintained);
            if (GetAttributeValue(Item, "unique", "0") == "1")
                D.Options.Include(ixUnique);
            // Indexes are collected here, not added; LoadFromString adds them after the rows are
            // read.
            Indexes.push_back(std::move(D));
        }
    }
    bool AnyData = false;
    for (const TFieldDef& D : Table.FieldDefs().Items())
        AnyData = AnyData || D.FieldKind == TFieldKind::fkData;
    // A table with no data field has nothing to store, so this raises before the table is opened.
    if (!AnyData)
        throw EMemTableError("The fields of the table could not be determined from the XML");
    Table.Open();
    return Indexes;
}

void TkbmCustomXMLStreamFormat::ReadRows(TECXMLParser& Document, TMemTable& Table) {
    LoadCount = 0;
    LoadedCompletely = true;
    const TXMLItem* RowsItem = FindNamedChild(Document.GetRootItem(), "rows");
    if (!RowsItem)
        return;
    // Values ends up with one slot per stored (non-calculated) field and is reused for every row;
    // StorageColumn maps a field's index to its slot.
    std::vector<Variant> Values(static_cast<std::size_t>(Table.FieldCount()));
    std::size_t Columns = 0;
    for (int I = 0; I < Table.FieldCount(); ++I)
        if (!Table.Fields(I).IsCalculated())
            ++Columns;
    Values.resize(Columns);
    for (int R = 0; R < RowsItem->SubItemCount(); ++R) {
        // LoadedCompletely turns false only when a row is left unread because of the limit, not
        // when the limit equals the row count.
        if (LoadLimit > 0 && LoadCount >= LoadLimit) {
            LoadedCompletely = false;
            break;
        }
        for (Variant& V : Values)
            V = Variant::Null();
        const TXMLItem& Row = RowsItem->GetSubItem(R);
        for (int C = 0; C < Row.SubItemCount(); ++C) {
            const TXMLItem& Item = Row.GetSubItem(C);
            // Plain text wins; CDATA is used when the element has no text, matching the two forms
            // WriteXMLValue writes.
            const std::string& Text = Item.Text().empty() ? Item.CData() : Item.Text();
            TField* F = Table.FindField(Item.Name());
            // An element whose name matches no field raises rather than being skipped; an element
            // for a calculated field is ignored.
            if (!F)
                throw EMemTableError("Unknown field (\"" + Item.Name() + "\")");
            if (F->IsCalculated())
                continue;
            auto Column = static_cast<std::size_t>(Table.StorageColumn(F->Index()));
            // An empty element reads as Null, which is how WriteXMLValue saves a null or empty
            // value; fields missing from the row element also stay Null.
            Values[Column] = Text.empty() ? Variant::Null() : ReadXMLValue(Text, *F, FileVersion);
        }
        // A row rejected by OnLoadRecord is not appended and does not count toward LoadLimit.
        if (OnLoadRecord && !OnLoadRecord(Values))
            continue;
        Table.AppendRowValues(Values);
        ++LoadCount;
    }
}

void TkbmCustomXMLStreamFormat::LoadFromString(TMemTable& Table, const std::string& Text) {
    TECXMLParser Document;
    StartLoad(Document, Text);
    std::vector<TIndexDef> Indexes = ReadDefinitions(Document, Table);
    try {
        ReadRows(Document, Table);
        for (const TIndexDef& D : Indexes)
            Table.AddIndexDef(D);
    } catch (...) {
        // A failure while reading rows or adding indexes closes the table, so it is not left open
        // half loaded.
        Table.Close();
        throw;
    }
    // The loaded rows do not count as changes, so DoBeforeClose does not write them straight back.
    Table.ClearDataModified();
    Table.First();
}

void TkbmCustomXMLStreamFormat::LoadFromFile(TMemTable& Table, const std::string& FileName) {
    LoadFromString(Table, ReadWholeFile(FileName));
}

// ---- TXMLDataset ----

TXMLDataset::TXMLDataset() = default;

TXMLDataset::~TXMLDataset() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report the failed save; Close() called beforehand does.
    }
}

void TXMLDataset::Load(const std::string& Name) {
    // Close saves pending changes through DoBeforeClose before another file is chosen.
    Close();
    // .DAT is tried before .XML, so when both exist the .DAT file is loaded.
    std::string Dat = FindWithExtension(Name, ".DAT");
    if (!Dat.empty()) {
        FFileName = Dat;
        // Comments come only from XML files, so those of an earlier load are dropped.
        FComments.clear();
        TDatTableFormat::LoadFromFile(*this, Dat);
        return;
    }
    std::string Xml = FindWithExtension(Name, ".XML");
    if (!Xml.empty()) {
        FFileName = Xml;
        LoadXML();
        return;
    }
    // With neither file found, the table stays closed and only FFileName is set, to Name with an
    // .XML extension; Save does nothing while the table is inactive.
    FFileName = fs::path(Name).replace_extension(".XML").string();
}

void TXMLDataset::LoadXML() {
    Close();
    FFormat.LoadFromFile(*this, FFileName);
    FComments = FFormat.Comments;
    ClearDataModified();
}

void TXMLDataset::Save() {
    if (!Active())
        return;
    std::string Ext = fs::path(FFileName).extension().string();
    // The extension of FFileName picks the format and is compared with SameTextLatin1, so a name
    // ending in ".dat" is saved as DAT too; every other extension gets XML with FComments.
    if (SameTextLatin1(Ext, ".DAT")) {
        TDatTableFormat::SaveToFile(*this, FFileName, FFileMode);
    } else {
        FFormat.Comments = FComments;
        FFormat.SaveToFile(*this, FFileName, FFileMode);
    }
    ClearDataModified();
}

void TXMLDataset::DoBeforeClose() {
    // Modified data is saved whenever the table closes, including the Close at the start of Load
    // and LoadXML and the one in the destructor.
    if (IsDataModified())
        Save();
}
