/*
 * Reads and writes file-format specifications: record types made of fixed-width fields, indexes
 * and nested child record types, stored in an XML file-format file. TRawRecordSpecs::LoadFromFile
 * first binds a compiled identification-rule package found beside the file, then builds one
 * TRawRecordSpec per RECORD element. Each spec reads its fields, expanding repeated fields into
 * generated occurrences, then its indexes and children, and finally picks its identification rule.
 * That rule is a compiled rule of the root list matching its name, otherwise a script built from
 * its rule text. Every spec in a tree has the root list as Owner, which is how nested specs reach
 * the compiled rules.
 */
#include "metadata/unitRawDataSpecs.h"
#include "common/unitTextUtils.h"

#include "foundation/unitECXMLParser.h"
#include "metadata/unitRawRecordIDRuleScript.h"
#include "metadata/unitRawRecordIDRulesDLL.h"
#include "metadata/unitRepositoryFiles.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

namespace fs = std::filesystem;

// Indexed by the enum values, so the order must stay fjNotSpecified, fjLeft, fjRight.
const std::array<const char*, 3> cstrJUSTIFICATION_TEXT = {"Not Specified", "Left", "Right"};
const std::array<const char*, 3> cstrDATATYPE_TEXT = {"Alpha Numeric", "Numeric", "Date"};

namespace {
//! A field's element that could not be read; turned into the load message with the field's name.
struct TFieldParamError {
    // The element's name and its raw text, as read.
    std::string Param;
    std::string Value;
};

//! Decimal text (optional sign, surrounding blanks allowed) as an Integer; false when it is none.
bool TryParseInt(const std::string& Text, int& Value) {
    // from_chars accepts a leading '-' but not '+', so a plus is skipped by hand. Parsing into
    // long long lets values beyond int be rejected instead of wrapping: " +42 " gives 42, "12a"
    // fails because ptr stops before last, and "3000000000" fails the range test.
    const std::string t = std::string(TrimWhiteSpaceView(Text));
    if (t.empty())
        return false;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (*first == '+')
        ++first;
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    Value = static_cast<int>(v);
    return true;
}

// The exception carries only the element; TRawFieldSpec::LoadFromXML catches it and adds the field
// name.
int ParamInt(const TXMLItem& Item) {
    int value = 0;
    if (!TryParseInt(Item.Text(), value))
        throw TFieldParamError{Item.Name(), Item.Text()};
    return value;
}

std::string YesNo(bool Value) {
    return Value ? "Y" : "N";
}

TXMLItem& AddChild(TXMLItem& Parent, const std::string& Name, const std::string& Text) {
    TXMLItem& child = Parent.New();
    child.SetName(Name);
    child.SetText(Text);
    return child;
}

} // namespace

// Room counts the columns from Start to the end of the longest line, inclusive. For Start 32760,
// Room is 8: Size 4 passes, Repetition 2 needs 8 and passes, Repetition 3 needs 12 and gives
// "REPETITION". The long long product cannot overflow, and Repetition 0 passes because Size alone
// already fits.
const char* FieldPlacementFault(int Start, int Size, int Repetition) {
    if (Start < 1 || Start > cintMAX_RECORD_LENGTH)
        return "START";
    const int Room = cintMAX_RECORD_LENGTH - Start + 1;
    if (Size < 1 || Size > Room)
        return "SIZE";
    if (Repetition < 0 || static_cast<long long>(Repetition) * Size > Room)
        return "REPETITION";
    return nullptr;
}

namespace {

// The text reads: Exception encountered loading param "SIZE", value "x" for field "DIAG".
std::string LoadParamMessage(const std::string& Param, const std::string& Value, const std::string& Field) {
    return "Exception encountered loading param \"" + Param + "\", value \"" + Value + "\" for field \"" +
           Field + "\"";
}
} // namespace

// LoadFields starts k at 2, so the source field keeps its plain name and the occurrences are
// Name2, Name3 and so on.
std::string GetRepetitionFieldName(const std::string& Name, int k) {
    return Name + std::to_string(k);
}

// --- TRawFieldSpec
// ---------------------------------------------------------------------------------------------

void TRawFieldSpec::Assign(const TRawFieldSpec& Source) {
    // FieldIndex is the position in this spec's own list and is kept. RepeatOf is copied as is;
    // TRawRecordSpec::Assign remaps it.
    const int index = FieldIndex;
    *this = Source;
    FieldIndex = index;
}

// param and value track the element being read, so any other std::exception still names it.
// Unknown elements are ignored, and a missing element leaves the member unchanged. MANDATORY only
// checks the first character for 'Y', while NEGATIVESALLOWED needs exactly "Y": "Yes" sets
// Mandatory but not NegativesAllowed.
void TRawFieldSpec::LoadFromXML(const TXMLItem& Item) {
    std::string param, value;
    try {
        for (int i = 0; i < Item.SubItemCount(); ++i) {
            const TXMLItem& child = Item.GetSubItem(i);
            const std::string& name = child.Name();
            const std::string& text = child.Text();
            param = name;
            value = text;
            if (name == "NAME")
                Name = text;
            else if (name == "DESCRIPTION")
                Description = text;
            else if (name == "JUSTIFICATION")
                Justification = text == "R" ? fjRight : text == "L" ? fjLeft : fjNotSpecified;
            else if (name == "START")
                Start = ParamInt(child);
            else if (name == "SIZE")
                Size = ParamInt(child);
            else if (name == "DATATYPE")
                DataType = text == "N" ? fdtNumeric : text == "D" ? fdtDate : fdtAlphaNumeric;
            else if (name == "FORMAT")
                Format = text;
            else if (name == "MANDATORY")
                Mandatory = !text.empty() && text[0] == 'Y';
            else if (name == "REPETITION")
                Repetition = ParamInt(child);
            else if (name == "NEGATIVESALLOWED")
                NegativesAllowed = text == "Y";
            else if (name == "LOOKUPTABLE")
                LookupTable = text;
            else if (name == "LOOKUPFIELD")
                LookupField = text;
            else if (name == "FREQUENCYTABLERANGE") {
                // Non-numeric text does not fail the load; it stores -1, since TryParseInt writes
                // nothing on failure.
                if (!TryParseInt(text, FrequencyTableRange))
                    FrequencyTableRange = -1;
            } else if (name == "EXCEPTIONCODEFORFAILEDFORMAT")
                ExceptionCodeForFailedFormat = text;
        }
    } catch (const TFieldParamError& e) {
        // Name holds only what has been read so far. If NAME comes after the failing element, the
        // message names the previous value, which is empty for a fresh spec.
        throw EFileFormatError(LoadParamMessage(e.Param, e.Value, Name));
    } catch (const std::exception&) {
        throw EFileFormatError(LoadParamMessage(param, value, Name));
    }
    // A field outside any possible line would make every later column computation meaningless.
    if (const char* Fault = FieldPlacementFault(Start, Size, Repetition)) {
        const std::string Param = Fault;
        // The reported value matches whichever placement value failed.
        const int Value = Param == "START" ? Start : Param == "SIZE" ? Size : Repetition;
        throw EFileFormatError(LoadParamMessage(Param, std::to_string(Value), Name));
    }
}

// RecordName, RepeatOf and FieldIndex are not written; on load, RecordName is set from the
// enclosing record. JUSTIFICATION is omitted when not specified, which reads back as the default.
void TRawFieldSpec::SaveToXML(TXMLItem& Item) const {
    Item.SetName("FIELD");
    AddChild(Item, "NAME", Name);
    AddChild(Item, "DESCRIPTION", Description);
    if (Justification != fjNotSpecified)
        AddChild(Item, "JUSTIFICATION", Justification == fjLeft ? "L" : "R");
    AddChild(Item, "START", std::to_string(Start));
    AddChild(Item, "SIZE", std::to_string(Size));
    AddChild(Item, "DATATYPE", DataType == fdtNumeric ? "N" : DataType == fdtDate ? "D" : "A");
    AddChild(Item, "FORMAT", Format);
    AddChild(Item, "MANDATORY", YesNo(Mandatory));
    AddChild(Item, "NEGATIVESALLOWED", YesNo(NegativesAllowed));
    AddChild(Item, "REPETITION", std::to_string(Repetition));
    AddChild(Item, "LOOKUPTABLE", LookupTable);
    AddChild(Item, "LOOKUPFIELD", LookupField);
    AddChild(Item, "FREQUENCYTABLERANGE", std::to_string(FrequencyTableRange));
    AddChild(Item, "EXCEPTIONCODEFORFAILEDFORMAT", ExceptionCodeForFailedFormat);
}

// --- TRawRecordIndex
// -------------------------------------------------------------------------------------------

void TRawRecordIndex::Assign(const TRawRecordIndex& Source) {
    FieldNames = Source.FieldNames;
    Primary = Source.Primary;
}

// FieldNames is emptied, but Primary keeps its earlier value when there is no PRIMARY element.
void TRawRecordIndex::LoadFromXML(const TXMLItem& Item) {
    FieldNames.clear();
    for (int i = 0; i < Item.SubItemCount(); ++i) {
        const TXMLItem& child = Item.GetSubItem(i);
        if (child.Name() == "FIELDNAME")
            FieldNames.push_back(child.Text());
        else if (child.Name() == "PRIMARY")
            Primary = !child.Text().empty() && child.Text()[0] == 'Y';
    }
}

void TRawRecordIndex::SaveToXML(TXMLItem& Item) const {
    Item.SetName("INDEX");
    for (const std::string& name : FieldNames)
        AddChild(Item, "FIELDNAME", name);
    AddChild(Item, "PRIMARY", YesNo(Primary));
}

// --- TRawRecordSpec
// --------------------------------------------------------------------------------------------

TRawRecordSpec::TRawRecordSpec(TRawRecordSpecs* Owner)
    : Owner(Owner), ChildSpecs(std::make_unique<TRawRecordSpecs>()) {}

TRawRecordSpec::~TRawRecordSpec() = default;

TRawFieldSpec& TRawRecordSpec::AddField(std::unique_ptr<TRawFieldSpec> Field) {
    // Taken before the push, so it equals the field's position in Fields.
    Field->FieldIndex = GetFieldCount();
    Fields.push_back(std::move(Field));
    CalculateRecordLength();
    return *Fields.back();
}

void TRawRecordSpec::ClearFields() {
    Fields.clear();
    CalculateRecordLength();
}

void TRawRecordSpec::ClearIndexes() {
    Indexes.clear();
}

// Takes the first match ignoring case, so of two names differing only in case, the later one is
// never found.
TRawFieldSpec* TRawRecordSpec::FindField(const std::string& Name) const {
    const int index = IndexOfField(Name);
    return index < 0 ? nullptr : Fields[static_cast<std::size_t>(index)].get();
}

int TRawRecordSpec::IndexOfField(const std::string& Name) const {
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (SameText(Fields[i]->Name, Name))
            return static_cast<int>(i);
    return -1;
}

TRawFieldSpec& TRawRecordSpec::GetField(int Index) const {
    if (Index < 0 || Index >= GetFieldCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *Fields[static_cast<std::size_t>(Index)];
}

// With no rule, every line counts as this type.
bool TRawRecordSpec::IsRecordType(const std::string& Line) const {
    return IdentificationRule == nullptr || IdentificationRule->IsRecordType(Line);
}

// Generated occurrences are included. A field at Start 1, Size 2, Repetition 3 has its third
// occurrence at Start 5, so RecordLength is 6.
void TRawRecordSpec::CalculateRecordLength() {
    int length = 0;
    for (const auto& field : Fields)
        length = std::max(length, field->Start + field->Size - 1);
    RecordLength = length;
}

// Appends directly rather than through AddField, so FieldIndex is not set here; RecordLength is
// recomputed at the end of LoadFromXML. For NAME DIAG, START 10, SIZE 5, REPETITION 3 the fields
// are DIAG at 10, DIAG2 at 15 and DIAG3 at 20, end to end. Repetition 0 or 1 adds no occurrences.
void TRawRecordSpec::LoadFields(const TXMLItem& FieldsItem) {
    for (int i = 0; i < FieldsItem.SubItemCount(); ++i) {
        const TXMLItem& item = FieldsItem.GetSubItem(i);
        if (item.Name() != "FIELD")
            continue;
        auto field = std::make_unique<TRawFieldSpec>();
        field->RecordName = Name;
        field->LoadFromXML(item);
        // Moving the unique_ptr leaves the object in place, so source stays valid for the loop.
        TRawFieldSpec* source = field.get();
        Fields.push_back(std::move(field));
        for (int k = 2; k <= source->Repetition; ++k) {
            auto occurrence = std::make_unique<TRawFieldSpec>();
            occurrence->Assign(*source);
            occurrence->RepeatOf = source;
            occurrence->Name = GetRepetitionFieldName(source->Name, k);
            occurrence->Start = source->Start + (k - 1) * source->Size;
            Fields.push_back(std::move(occurrence));
        }
    }
}

// Appends to the current fields, indexes and children. Rule text is taken from CDATA when present,
// else from element text.
void TRawRecordSpec::LoadFromXML(const TXMLItem& Item) {
    for (int i = 0; i < Item.SubItemCount(); ++i) {
        const TXMLItem& child = Item.GetSubItem(i);
        const std::string& name = child.Name();
        if (name == "NAME")
            Name = child.Text();
        else if (name == "OCCURSONCE")
            OccursOnce = child.Text() == "Y";
        else if (name == "IDENTIFICATIONRULE")
            RuleLines.SetText(!child.CData().empty() ? child.CData() : child.Text());
        else if (name == "INDEXES") {
            for (int j = 0; j < child.SubItemCount(); ++j)
                if (child.GetSubItem(j).Name() == "INDEX") {
                    auto index = std::make_unique<TRawRecordIndex>();
                    index->LoadFromXML(child.GetSubItem(j));
                    Indexes.push_back(std::move(index));
                }
        } else if (name == "FIELDS")
            LoadFields(child);
        else if (name == "RECORD") {
            // A nested spec gets the same Owner, the root list, so it can use the root's compiled
            // rules.
            auto spec = std::make_unique<TRawRecordSpec>(Owner);
            TRawRecordSpec& added = ChildSpecs->Add(std::move(spec));
            added.LoadFromXML(child);
        }
    }
    // Runs after the loop so Name and RuleLines are final, whatever the order of elements in the
    // file.
    ChooseIdentificationRule();
    CalculateRecordLength();
}

// The copies made by TRawRecordSpecs::Assign start with the child list itself as Owner; this
// recursion retargets the whole subtree.
void TRawRecordSpec::SetOwnerOfChildren(TRawRecordSpecs* Root) {
    // Every spec of a tree has the root list as owner, also the copies that ChildSpecs->Assign made.
    for (const auto& child : ChildSpecs->Items) {
        child->Owner = Root;
        child->SetOwnerOfChildren(Root);
    }
}

void TRawRecordSpec::DropIdentificationRule() {
    // The pointer is cleared before the owned rule is freed, so it never dangles.
    IdentificationRule = nullptr;
    FOwnedRule.reset();
}

// A compiled rule, matched by name ignoring case, wins over the rule text. It is borrowed from
// CompiledRules, whereas a script rule is owned through FOwnedRule. With neither,
// IdentificationRule stays null.
void TRawRecordSpec::ChooseIdentificationRule() {
    DropIdentificationRule();
    if (Owner && Owner->CompiledRules) {
        for (int i = 0; i < Owner->CompiledRules->GetCount(); ++i) {
            TRawRecordIDRule* rule = Owner->CompiledRules->GetItem(i);
            if (SameText(rule->GetRecordName(), Name)) {
                IdentificationRule = rule;
                return;
            }
        }
    }
    if (RuleLines.Count() > 0) {
        auto rule = std::make_unique<TRawRecordIDRuleScript>();
        rule->SetScript(Name, RuleLines.Lines());
        FOwnedRule = std::move(rule);
        IdentificationRule = FOwnedRule.get();
    }
}

// Generated occurrences are skipped because loading regenerates them from REPETITION. Rule lines
// are joined with CRLF. INDEXES and FIELDS are omitted when empty.
void TRawRecordSpec::SaveToXML(TXMLItem& Item) const {
    AddChild(Item, "NAME", Name);
    AddChild(Item, "OCCURSONCE", YesNo(OccursOnce));
    // The rule text goes into CDATA: element text would lose its leading and repeated blanks.
    TXMLItem& rule = AddChild(Item, "IDENTIFICATIONRULE", "");
    std::string ruleText;
    for (int i = 0; i < RuleLines.Count(); ++i)
        ruleText += (i > 0 ? "\r\n" : "") + RuleLines[i];
    rule.SetCData(ruleText);
    if (!Indexes.empty()) {
        TXMLItem& indexes = AddChild(Item, "INDEXES", "");
        for (const auto& index : Indexes)
            index->SaveToXML(indexes.New());
    }
    if (!Fields.empty()) {
        TXMLItem& fields = AddChild(Item, "FIELDS", "");
        for (const auto& field : Fields)
            if (!field->RepeatOf)
                field->SaveToXML(fields.New());
    }
    for (const auto& child : ChildSpecs->Items) {
        TXMLItem& record = Item.New();
        record.SetName("RECORD");
        child->SaveToXML(record);
    }
}

// The rule is dropped and not chosen again, so the copy has no IdentificationRule and treats every
// line as its type. RecordLength is copied rather than recomputed.
void TRawRecordSpec::Assign(const TRawRecordSpec& Source) {
    OccursOnce = Source.OccursOnce;
    Name = Source.Name;
    ChildSpecs->Assign(*Source.ChildSpecs);
    SetOwnerOfChildren(Owner);
    RuleLines.Assign(Source.RuleLines);
    ShowOnLoad = Source.ShowOnLoad;
    DropIdentificationRule();
    Fields.clear();
    // A generated occurrence points at its source field; in the copy it points at the copy of that field.
    std::unordered_map<const TRawFieldSpec*, TRawFieldSpec*> copies;
    for (const auto& field : Source.Fields) {
        auto copy = std::make_unique<TRawFieldSpec>();
        copy->Assign(*field);
        copies[field.get()] = copy.get();
        Fields.push_back(std::move(copy));
    }
    for (const auto& field : Fields)
        if (field->RepeatOf) {
            const auto found = copies.find(field->RepeatOf);
            field->RepeatOf = found != copies.end() ? found->second : nullptr;
        }
    Indexes.clear();
    for (const auto& index : Source.Indexes) {
        auto copy = std::make_unique<TRawRecordIndex>();
        copy->Assign(*index);
        Indexes.push_back(std::move(copy));
    }
    RecordLength = Source.RecordLength;
}

// --- TRawRecordSpecs
// -------------------------------------------------------------------------------------------

TRawRecordSpecs::TRawRecordSpecs() = default;

// Items is cleared before CompiledRules, so no spec outlives the compiled rule it borrows.
TRawRecordSpecs::~TRawRecordSpecs() {
    // Specs point at compiled rules; the rules (and the package with their code) go last.
    Items.clear();
    CompiledRules.reset();
}

TRawRecordSpec& TRawRecordSpecs::Add(std::unique_ptr<TRawRecordSpec> Spec) {
    Items.push_back(std::move(Spec));
    return *Items.back();
}

TRawRecordSpec& TRawRecordSpecs::GetItem(int Index) const {
    if (Index < 0 || Index >= GetCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *Items[static_cast<std::size_t>(Index)];
}

// Depth first: a spec's whole subtree is searched before its next sibling. Unlike FindField, the
// match keeps case.
TRawRecordSpec* TRawRecordSpecs::FindRecordSpec(const std::string& Name) const {
    for (const auto& spec : Items) {
        if (spec->Name == Name)
            return spec.get();
        if (TRawRecordSpec* found = spec->ChildSpecs->FindRecordSpec(Name))
            return found;
    }
    return nullptr;
}

// Pre-order, parents before their children; the objects stay owned by the specs.
void TRawRecordSpecs::AddToList(TStringList& List) const {
    for (const auto& spec : Items) {
        List.AddObject(spec->Name, spec.get());
        spec->ChildSpecs->AddToList(List);
    }
}

TStringList TRawRecordSpecs::GetAllRecordSpecsList() const {
    TStringList list;
    AddToList(list);
    return list;
}

// 0 for an empty list; std::max over the initializer list takes this level's names and each
// subtree's longest.
int TRawRecordSpecs::GetMaxRecordNameLength() const {
    int length = 0;
    for (const auto& spec : Items)
        length = std::max(
            {length, static_cast<int>(spec->Name.size()), spec->ChildSpecs->GetMaxRecordNameLength()});
    return length;
}

// Looks only at the top level; false for an empty list.
bool TRawRecordSpecs::HasHierarchy() const {
    return std::any_of(Items.begin(), Items.end(),
                       [](const auto& spec) { return spec->ChildSpecs->GetCount() > 0; });
}

// stem drops only the last extension: "claims.xml" gives "claimsIDRules.so" and "a.b.xml" gives
// "a.bIDRules.so".
std::string TRawRecordSpecs::GetIDRulesPackageName(const fs::path& FileFormatFileName) {
    return FileFormatFileName.stem().string() + "IDRules.so";
}

void TRawRecordSpecs::LoadFromFile(const fs::path& FileName) {
    // A bare file name has an empty parent path, so the current folder is searched.
    const fs::path folder = FileName.parent_path().empty() ? fs::path(".") : FileName.parent_path();
    // The package is found ignoring case and bound before parsing, so each spec's
    // ChooseIdentificationRule already sees CompiledRules.
    if (const auto package = RepositoryFiles::FindPresentFileNoCase(folder, GetIDRulesPackageName(FileName)))
        CompiledRules = std::make_unique<TRawRecordIDRulesDLL>(fs::absolute(*package));
    TECXMLParser parser;
    parser.LoadFromFile(FileName.string());
    const TXMLItem& root = parser.GetRootItem();
    for (int i = 0; i < root.SubItemCount(); ++i) {
        const TXMLItem& item = root.GetSubItem(i);
        if (item.Name() != "RECORD")
            continue;
        // Specs are appended, so the list must be empty beforehand, as the header requires.
        TRawRecordSpec& spec = Add(std::make_unique<TRawRecordSpec>(this));
        spec.LoadFromXML(item);
    }
}

// Writes only the specs; the compiled package stays a separate file, found again next to the saved
// file on load.
void TRawRecordSpecs::SaveToFile(const fs::path& FileName) const {
    TECXMLParser parser;
    TXMLItem& root = parser.GetRootItem();
    root.SetName("FILE_FORMAT");
    for (const auto& spec : Items) {
        TXMLItem& record = root.New();
        record.SetName("RECORD");
        spec->SaveToXML(record);
    }
    parser.SaveToFile(FileName.string());
}

// Copies get this list as Owner, and CompiledRules is reset after Items is cleared, the same order
// the destructor keeps. The copies therefore have no rule objects.
void TRawRecordSpecs::Assign(const TRawRecordSpecs& Source) {
    Items.clear();
    for (const auto& spec : Source.Items) {
        auto copy = std::make_unique<TRawRecordSpec>(this);
        copy->Assign(*spec);
        Items.push_back(std::move(copy));
    }
    CompiledRules.reset();
}
