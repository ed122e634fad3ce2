/*
 * Keeps two parallel vectors, one text and one object holder per line, and each method that adds
 * or removes lines changes both so their sizes stay equal. A holder's deleter marks whether the
 * line owns its object, with DeleteNothing meaning borrowed or absent. Name=value lookups, comma
 * text and line text are all read from and written to the same text vector, and file loading and
 * saving pass through SetText and Text.
 */
#include "common/unitStringList.h"

#include "common/Exceptions.h"
#include "common/unitTextUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

// Codes 1 to 32; NUL is left out because SplitCommaText cuts the text at the first NUL before
// scanning.
static bool IsBlankOrControl(char C) {
    auto U = static_cast<unsigned char>(C);
    return U >= 1 && U <= ' ';
}

TStringList::TStringList(std::initializer_list<std::string> Lines)
    : TStringList(std::vector<std::string>(Lines)) {}

// Each line starts with an empty borrowed holder, so FObjects matches FLines in size.
TStringList::TStringList(std::vector<std::string> Lines) : FLines(std::move(Lines)) {
    FObjects.reserve(FLines.size());
    for (std::size_t I = 0; I < FLines.size(); ++I)
        FObjects.emplace_back(nullptr, &DeleteNothing);
}

void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

const std::string& TStringList::Strings(int Index) const {
    CheckIndex(Index);
    return FLines[static_cast<std::size_t>(Index)];
}

void TStringList::SetString(int Index, std::string Text) {
    CheckIndex(Index);
    FLines[static_cast<std::size_t>(Index)] = std::move(Text);
}

int TStringList::Add(std::string Text) {
    FLines.push_back(std::move(Text));
    FObjects.emplace_back(nullptr, &DeleteNothing);
    return Count() - 1;
}

void TStringList::AddStrings(const TStringList& Other) {
    for (const std::string& Line : Other.FLines)
        Add(Line);
}

// Index may equal Count here, unlike in CheckIndex, so inserting at Count appends.
void TStringList::Insert(int Index, std::string Text) {
    if (Index < 0 || Index > Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    FLines.insert(FLines.begin() + Index, std::move(Text));
    FObjects.insert(FObjects.begin() + Index, ObjectHolder(nullptr, &DeleteNothing));
}

void TStringList::Delete(int Index) {
    CheckIndex(Index);
    // The holder is moved out first, so an owned object is freed only when Gone leaves scope,
    // after both vectors have dropped the line.
    ObjectHolder Gone = std::move(FObjects[static_cast<std::size_t>(Index)]);
    FLines.erase(FLines.begin() + Index);
    FObjects.erase(FObjects.begin() + Index);
}

void TStringList::Clear() {
    // Moving out leaves FObjects in an unspecified state, hence the clear; the objects are freed
    // afterwards, first to last, while the list is already empty.
    std::vector<ObjectHolder> Gone = std::move(FObjects);
    FObjects.clear();
    FLines.clear();
    for (ObjectHolder& Holder : Gone)
        Holder.reset();
}

void TStringList::Assign(const TStringList& Other) {
    // Without this check Clear would empty Other before it is copied.
    if (&Other == this)
        return;
    Clear();
    for (int I = 0; I < Other.Count(); ++I) {
        Add(Other.FLines[static_cast<std::size_t>(I)]);
        // The objects are borrowed and stay valid only while Other still holds them.
        SetObjectHolder(I, ObjectHolder(Other.ObjectPtr(I), &DeleteNothing));
    }
}

int TStringList::IndexOf(std::string_view Text) const {
    for (std::size_t I = 0; I < FLines.size(); ++I)
        if (CaseSensitive ? FLines[I] == Text : SameText(FLines[I], Text))
            return static_cast<int>(I);
    return -1;
}

void* TStringList::ObjectPtr(int Index) const {
    CheckIndex(Index);
    return FObjects[static_cast<std::size_t>(Index)].get();
}

bool TStringList::OwnsObject(int Index) const {
    CheckIndex(Index);
    const ObjectHolder& Holder = FObjects[static_cast<std::size_t>(Index)];
    return Holder && Holder.get_deleter() != &DeleteNothing;
}

void TStringList::SetObjectHolder(int Index, ObjectHolder Holder) {
    CheckIndex(Index);
    // The old holder ends up in Holder, and an owned object is freed when Holder goes out of scope
    // on return.
    std::swap(FObjects[static_cast<std::size_t>(Index)], Holder);
}

std::string TStringList::Names(int Index) const {
    const std::string& Line = Strings(Index);
    // Only the first '=' splits: "a=b=c" gives name "a" and value "b=c".
    auto Pos = Line.find('=');
    return Pos == std::string::npos ? std::string() : Line.substr(0, Pos);
}

std::string TStringList::ValueFromIndex(int Index) const {
    const std::string& Line = Strings(Index);
    auto Pos = Line.find('=');
    return Pos == std::string::npos ? std::string() : Line.substr(Pos + 1);
}

int TStringList::IndexOfName(std::string_view Name) const {
    for (std::size_t I = 0; I < FLines.size(); ++I) {
        auto Pos = FLines[I].find('=');
        // Lines without '=' never match, so a plain line "Key" is not found by IndexOfName("Key").
        if (Pos == std::string::npos)
            continue;
        std::string_view Key(FLines[I].data(), Pos);
        if (CaseSensitive ? Key == Name : SameText(Key, Name))
            return static_cast<int>(I);
    }
    return -1;
}

std::string TStringList::Values(std::string_view Name) const {
    int Index = IndexOfName(Name);
    return Index < 0 ? std::string() : ValueFromIndex(Index);
}

void TStringList::SetValue(std::string_view Name, std::string_view Value) {
    int Index = IndexOfName(Name);
    // SetValue("Port", "") removes the first Port line; SetValue("Port", "80") rewrites that line
    // to "Port=80" or appends it.
    if (Value.empty()) {
        if (Index >= 0)
            Delete(Index);
        return;
    }
    std::string Line = std::string(Name) + "=" + std::string(Value);
    if (Index < 0)
        Add(std::move(Line));
    else
        SetString(Index, std::move(Line));
}

std::string TStringList::CommaText() const {
    // A single empty line becomes "" so that it differs from an empty list, which gives an empty
    // string.
    if (FLines.size() == 1 && FLines[0].empty())
        return "\"\"";
    std::string Result;
    for (std::size_t I = 0; I < FLines.size(); ++I) {
        const std::string& Item = FLines[I];
        // Lines a b and c give "a b",c; a line say "hi" gives "say ""hi""" with each quote
        // doubled.
        bool NeedsQuotes = std::any_of(Item.begin(), Item.end(), [](char C) {
            return static_cast<unsigned char>(C) <= ' ' || C == '"' || C == ',';
        });
        if (I > 0)
            Result += ',';
        if (!NeedsQuotes) {
            Result += Item;
            continue;
        }
        Result += '"';
        for (char C : Item) {
            if (C == '"')
                Result += '"';
            Result += C;
        }
        Result += '"';
    }
    return Result;
}

std::vector<std::string> TStringList::SplitCommaText(std::string_view Text) {
    // A NUL ends the text, as it ends a C string.
    Text = Text.substr(0, std::min(Text.size(), Text.find('\0')));
    std::vector<std::string> Items;
    std::size_t P = 0;
    const std::size_t End = Text.size();
    while (P < End && IsBlankOrControl(Text[P]))
        ++P;
    while (P < End) {
        std::string Item;
        // A quoted item runs to its closing quote, taking "" as one quote and keeping blanks and
        // commas.
        if (Text[P] == '"') {
            ++P;
            while (P < End) {
                if (Text[P] == '"') {
                    if (P + 1 < End && Text[P + 1] == '"') {
                        Item += '"';
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                Item += Text[P++];
            }
        } else {
            std::size_t Start = P;
            // An unquoted item ends at a blank, control character or comma, so blanks also
            // separate items: a b,"c,d" splits into a, b and c,d.
            while (P<End&& static_cast<unsigned char>(Text[P])> ' ' && Text[P] != ',')
                ++P;
            Item.assign(Text.substr(Start, P - Start));
        }
        Items.push_back(std::move(Item));
        while (P < End && IsBlankOrControl(Text[P]))
            ++P;
        if (P < End && Text[P] == ',') {
            // A comma that is the last character adds an empty item, so "a," gives a and an empty
            // string, as CommaText writes a trailing empty line.
            if (P + 1 == End)
                Items.emplace_back();
            do
                ++P;
            while (P < End && IsBlankOrControl(Text[P]));
        }
    }
    return Items;
}

void TStringList::SetCommaText(std::string_view Text) {
    Clear();
    for (std::string& Item : SplitCommaText(Text))
        Add(std::move(Item));
}

std::string TStringList::Text() const {
    std::string Result;
    for (const std::string& Line : FLines) {
        Result += Line;
        // The last line gets a break too; SetText does not turn that final break into an extra
        // empty line.
        Result += LineBreak;
    }
    return Result;
}

void TStringList::SetText(std::string_view Text) {
    Clear();
    std::size_t P = 0;
    while (P < Text.size()) {
        std::size_t Start = P;
        while (P < Text.size() && Text[P] != '\r' && Text[P] != '\n')
            ++P;
        Add(std::string(Text.substr(Start, P - Start)));
        // CR LF counts as one break, while two LFs in a row give an empty line: "a\n\nb" gives a,
        // an empty line and b.
        if (P < Text.size() && Text[P] == '\r')
            ++P;
        if (P < Text.size() && Text[P] == '\n')
            ++P;
    }
}

void TStringList::LoadFromFile(const std::string& FileName) {
    // Binary mode keeps the CR bytes so SetText can split at them itself.
    std::ifstream In(FileName, std::ios::binary);
    if (!In)
        throw EInOutError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    std::ostringstream Buffer;
    Buffer << In.rdbuf();
    if (In.bad())
        throw EInOutError("Cannot read file \"" + FileName + "\". " + std::strerror(errno));
    SetText(Buffer.str());
}

void TStringList::SaveToFile(const std::string& FileName) const {
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    if (!Out)
        throw EInOutError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
    const std::string Contents = Text();
    Out.write(Contents.data(), static_cast<std::streamsize>(Contents.size()));
    // Closing before the check makes a failed final flush show up as an error.
    Out.close();
    if (!Out)
        throw EInOutError("Cannot write file \"" + FileName + "\". " + std::strerror(errno));
}
