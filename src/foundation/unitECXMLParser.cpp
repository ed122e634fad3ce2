/*
 * Reads and writes a small XML dialect as a tree of TXMLItem elements, with a TECXMLParser owning
 * the root. Loading pulls tokens from a tokenizer and builds the tree under the loading element.
 * It decodes text and attribute entities, rejoins split CDATA and keeps start-line numbers for
 * error messages. Saving walks the same tree with an explicit stack, validates names and escapes
 * text, and the parser puts a header and an optional stylesheet instruction in front. Items
 * attached through New or Append take their parent's parser pointer, and edits made through them
 * raise XMLItemChanged; the parser's Before events can veto loads, saves and clears.
 */
#include "foundation/unitECXMLParser.h"

#include "common/unitTextUtils.h"
#include "foundation/unitFilesAndFolders.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

const char* const XMLHeaderLine = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n";

namespace {

// Attribute values are read up to the first ">", so a line break (written as "<br/>" in text) becomes a
// blank.
std::string EscapeAttributeValue(const std::string& Value) {
    // Pairs are replaced first so that a CR LF becomes one blank, not two.
    std::string Flat = ReplaceAll(Value, "\r\n", " ");
    std::replace(Flat.begin(), Flat.end(), '\r', ' ');
    std::replace(Flat.begin(), Flat.end(), '\n', ' ');
    return EscapeXMLText(Flat);
}

// Writing refuses names that IsValidXMLName rejects, so a saved file never contains a name that
// would break the tag syntax.
void CheckName(const std::string& Name, const char* What) {
    if (!IsValidXMLName(Name))
        throw EXMLError(std::string("Invalid XML ") + What + " name \"" + Name + "\"");
}

std::string TooDeepMessage(const std::string& Name) {
    return "The element <" + Name + "> is nested deeper than " + std::to_string(MaxXMLDepth) + " levels";
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TXMLParams

const std::string& TXMLParams::Names(int Index) const {
    // Attributes are indexed from 0 to Count()-1; any other index throws EListError.
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<std::size_t>(Index)].first;
}

const std::string& TXMLParams::ValueFromIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<std::size_t>(Index)].second;
}

// Gives the pair as "Name=Value".
std::string TXMLParams::Strings(int Index) const {
    return Names(Index) + "=" + ValueFromIndex(Index);
}

// Returns the first match checked with SameText. Add allows duplicate names, so later duplicates
// are not found here.
int TXMLParams::IndexOfName(const std::string& Name) const {
    for (std::size_t I = 0; I < FItems.size(); ++I)
        if (SameText(FItems[I].first, Name))
            return static_cast<int>(I);
    return -1;
}

// An absent name gives an empty string, the same as an empty value.
std::string TXMLParams::Values(const std::string& Name) const {
    const int Index = IndexOfName(Name);
    return Index < 0 ? std::string() : FItems[static_cast<std::size_t>(Index)].second;
}

// An empty value removes the attribute, so empty and absent stay the same thing. Otherwise the
// first match is overwritten, or a new pair is appended when there is no match.
void TXMLParams::SetValue(const std::string& Name, const std::string& Value) {
    const int Index = IndexOfName(Name);
    if (Value.empty()) {
        if (Index >= 0)
            Delete(Index);
    } else if (Index >= 0) {
        FItems[static_cast<std::size_t>(Index)].second = Value;
    } else {
        FItems.emplace_back(Name, Value);
    }
}

void TXMLParams::Add(const std::string& Name, const std::string& Value) {
    FItems.emplace_back(Name, Value);
}

void TXMLParams::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    FItems.erase(FItems.begin() + Index);
}

// ---------------------------------------------------------------------------------------------------------------
// Unit routines

std::string EscapeXMLText(const std::string& Text) {
    // "&" must be escaped first; otherwise the "&" of the entities added below would be escaped
    // again. CR LF is turned into "<br/>" last, so those brackets are not escaped.
    std::string Result = ReplaceAll(Text, "&", "&amp;");
    Result = ReplaceAll(Result, "<", "&lt;");
    Result = ReplaceAll(Result, ">", "&gt;");
    Result = ReplaceAll(Result, "\"", "&quot;");
    return ReplaceAll(Result, "\r\n", "<br/>");
}

std::string UnescapeXMLText(const std::string& Text) {
    // Text with no "&" or "<" cannot hold an entity or "<br/>", so it is returned unchanged.
    if (Text.find_first_of("&<") == std::string::npos)
        return Text;
    std::string Result = ReplaceAll(Text, "<br/>", "\r\n");
    Result = ReplaceAll(Result, "&lt;", "<");
    Result = ReplaceAll(Result, "&gt;", ">");
    Result = ReplaceAll(Result, "&quot;", "\"");
    // "&amp;" is decoded last, so "&amp;lt;" gives the literal text "&lt;" rather than "<".
    return ReplaceAll(Result, "&amp;", "&");
}

// Tag is a whole start tag. "<Item a=\"1\">" gives "Item" at the blank, "<Item/>" gives "Item" at
// the slash, and "<Item>" loses its final ">".
std::string GetTagName(const std::string& Tag) {
    const std::string Rest = Tag.empty() ? std::string() : Tag.substr(1);
    const std::size_t Blank = Rest.find(' ');
    if (Blank != std::string::npos)
        return Rest.substr(0, Blank);
    const std::size_t Slash = Rest.find('/');
    if (Slash != std::string::npos)
        return Rest.substr(0, Slash);
    return Rest.empty() ? Rest : Rest.substr(0, Rest.size() - 1);
}

// Strips "</" and ">": "</Item >" gives "Item" after trimming. A token shorter than 3 characters
// gives an empty name.
std::string GetEndTagName(const std::string& Token) {
    if (Token.size() < 3)
        return std::string();
    return std::string(TrimView(std::string_view(Token).substr(2, Token.size() - 3)));
}

// The 9 characters of "<![CDATA[" and the 3 of "]]>" are removed, so any token shorter than 12
// characters gives empty content.
std::string GetCDataContent(const std::string& Token) {
    if (Token.size() < 12)
        return std::string();
    return Token.substr(9, Token.size() - 12);
}

// Attributes start after the first blank and run to the first ">", with a final "/" of an
// empty-element tag dropped. For <A x="1 2" y=""> this adds x with the value 1 2 and y with an
// empty value.
void ParseTagAttributes(const std::string& Tag, TXMLParams& List) {
    List.Clear();
    const std::size_t Blank = Tag.find(' ');
    if (Blank == std::string::npos)
        return;
    std::size_t End = Tag.find('>', Blank);
    if (End == std::string::npos)
        End = Tag.size();
    if (End > Blank + 1 && Tag[End - 1] == '/')
        --End;
    std::string Inner = Tag.substr(Blank + 1, End - Blank - 1);
    std::vector<std::string> Lines;
    bool Quoted = false;
    std::string Line;
    for (std::size_t I = 0; I < Inner.size(); ++I) {
        const char C = Inner[I];
        if (C == '"')
            Quoted = !Quoted;
        // Blanks inside quotes stay part of the value. A blank that is the last character does not
        // start a new, empty entry.
        if (C == ' ' && !Quoted && I + 1 < Inner.size()) {
            Lines.push_back(Line);
            Line.clear();
        } else {
            Line += C;
        }
    }
    Lines.push_back(Line);
    for (const std::string& Each : Lines) {
        const std::size_t Equals = Each.find('=');
        if (Equals == std::string::npos)
            continue;
        std::string Value(TrimView(Each.substr(Equals + 1)));
        if (Value == "\"\"") {
            // An empty quoted value: the attribute is there with an empty value.
            List.Add(Each.substr(0, Equals), std::string());
            continue;
        }
        // Only values longer than the two quotes are stripped. A value without "=" is skipped, and
        // a value that is empty after decoding is not added at all.
        if (Value.size() > 2) {
            if (Value.front() == '"')
                Value.erase(0, 1);
            if (!Value.empty() && Value.back() == '"')
                Value.pop_back();
        }
        Value = UnescapeXMLText(std::string(TrimView(Value)));
        if (!Value.empty())
            List.Add(Each.substr(0, Equals), Value);
    }
}

// True for text with a leading or trailing byte of 32 or less, any control byte, two blanks in a
// row, or a literal "<br/>".
bool XMLTextNeedsCData(const std::string& Text) {
    if (Text.empty())
        return false;
    if (static_cast<unsigned char>(Text.front()) <= 32 || static_cast<unsigned char>(Text.back()) <= 32)
        return true;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const auto C = static_cast<unsigned char>(Text[I]);
        if (C < 32 || (C == ' ' && I + 1 < Text.size() && Text[I + 1] == ' '))
            return true;
    }
    return Text.find("<br/>") != std::string::npos;
}

bool IsValidXMLName(const std::string& Name) {
    // Names starting with "!" or "?" would read as a declaration or comment, so they are refused
    // along with blanks, control bytes and tag punctuation.
    if (Name.empty() || Name.front() == '!' || Name.front() == '?')
        return false;
    for (const char C : Name)
        if (static_cast<unsigned char>(C) <= 32 || std::strchr("<>/\"'=&", C) != nullptr)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TXMLItem

TXMLItem::TXMLItem() = default;

TXMLItem::~TXMLItem() {
    // Events are switched off so that freeing the children does not call XMLItemChanged on an item
    // being destroyed.
    FChangeEvents = false;
    FreeSubItems();
}

void TXMLItem::FreeSubItems() {
    // Children are freed one level at a time through a list of their own, so that a tree of any depth is
    // freed without one nested call per level.
    std::vector<std::unique_ptr<TXMLItem>> Pending = std::move(FSubItems);
    FSubItems.clear();
    while (!Pending.empty()) {
        // Each item is destroyed at the end of its iteration, after its children have been moved
        // to Pending. Its destructor therefore finds FSubItems empty and does not recurse.
        std::unique_ptr<TXMLItem> Item = std::move(Pending.back());
        Pending.pop_back();
        Item->FChangeEvents = false;
        for (auto& Child : Item->FSubItems)
            Pending.push_back(std::move(Child));
        Item->FSubItems.clear();
    }
}

void TXMLItem::SetName(const std::string& Value) {
    FName = Value;
    Changed();
}

void TXMLItem::SetText(const std::string& Value) {
    FText = Value;
    Changed();
}

void TXMLItem::AddParam(const std::string& Name, const std::string& Value) {
    FParams.Add(Name, Value);
    Changed();
}

TXMLItem& TXMLItem::GetSubItem(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *FSubItems[static_cast<std::size_t>(Index)];
}

// Moving to the current parent does nothing. A root (no parent) cannot be moved, and NewParent may
// not be this item or one of its descendants, since that would make a cycle.
void TXMLItem::SetParent(TXMLItem& NewParent) {
    if (FParent == &NewParent)
        return;
    if (FParent == nullptr)
        throw EXMLError("An element without a parent cannot be moved to another parent");
    for (const TXMLItem* Up = &NewParent; Up != nullptr; Up = Up->FParent)
        if (Up == this)
            throw EXMLError("An element cannot become a child of its own descendant");
    // Extract clears the parent pointer, which Append requires, and Append hands the whole subtree
    // the new parent's parser.
    NewParent.Append(FParent->Extract(FParent->IndexOf(*this)));
}

// Sets the parser on this item and its entire subtree, using an explicit stack rather than one
// nested call per level.
void TXMLItem::SetParser(TECXMLParser* Value) {
    std::vector<TXMLItem*> Pending{this};
    while (!Pending.empty()) {
        TXMLItem* Item = Pending.back();
        Pending.pop_back();
        Item->FParser = Value;
        for (const auto& Child : Item->FSubItems)
            Pending.push_back(Child.get());
    }
}

// Builds a path of names from the root down, such as "Root/Group/Item".
std::string TXMLItem::FullName() const {
    std::string Result = FName;
    for (const TXMLItem* Up = FParent; Up != nullptr; Up = Up->FParent)
        Result = Up->FName + "/" + Result;
    return Result;
}

void TXMLItem::Clear() {
    // No change event fires while clearing. Events are switched back on afterwards, whatever their
    // state before.
    FChangeEvents = false;
    FreeSubItems();
    FParams.Clear();
    FName.clear();
    FText.clear();
    FCData.clear();
    FChangeEvents = true;
}

// The child gets its parser before it joins the list, and the change event is raised on this item,
// the parent.
TXMLItem& TXMLItem::New() {
    auto Child = std::make_unique<TXMLItem>();
    TXMLItem& Result = *Child;
    Child->FParent = this;
    Child->SetParser(FParser);
    FSubItems.push_back(std::move(Child));
    Changed();
    return Result;
}

void TXMLItem::Delete(int Index) {
    // The call is kept only for the EListError it throws on a bad index.
    GetSubItem(Index);
    FSubItems.erase(FSubItems.begin() + Index);
    Changed();
}

// NewIndex is checked against the count before removal, so it must be from 0 to Count()-1. With
// three children, moving index 0 to 2 makes it the last one. Reordering raises no change event.
void TXMLItem::Move(const TXMLItem& Item, int NewIndex) {
    const int Index = IndexOf(Item);
    if (Index < 0)
        throw EListError("The element is not a child of " + FName);
    if (NewIndex < 0 || NewIndex >= Count())
        throw EListError("List index out of bounds (" + std::to_string(NewIndex) + ")");
    auto Moving = std::move(FSubItems[static_cast<std::size_t>(Index)]);
    FSubItems.erase(FSubItems.begin() + Index);
    FSubItems.insert(FSubItems.begin() + NewIndex, std::move(Moving));
}

int TXMLItem::IndexOf(const TXMLItem& Item) const {
    for (std::size_t I = 0; I < FSubItems.size(); ++I)
        if (FSubItems[I].get() == &Item)
            return static_cast<int>(I);
    return -1;
}

// A negative StartIndex is treated as 0. Calling again with the last result plus 1 finds the next
// child with the same name.
int TXMLItem::IndexOfName(const std::string& Name, int StartIndex) const {
    for (int I = std::max(0, StartIndex); I < Count(); ++I)
        if (SameText(FSubItems[static_cast<std::size_t>(I)]->FName, Name))
            return I;
    return -1;
}

TXMLItem* TXMLItem::FindSubItem(const std::string& Name) const {
    const int Index = IndexOfName(Name);
    return Index < 0 ? nullptr : FSubItems[static_cast<std::size_t>(Index)].get();
}

// The caller takes ownership of the detached child, whose parent is cleared; its parser pointer is
// left as it was.
std::unique_ptr<TXMLItem> TXMLItem::Extract(int Index) {
    GetSubItem(Index);
    auto Result = std::move(FSubItems[static_cast<std::size_t>(Index)]);
    FSubItems.erase(FSubItems.begin() + Index);
    Result->FParent = nullptr;
    Changed();
    return Result;
}

TXMLItem& TXMLItem::Append(std::unique_ptr<TXMLItem> Item) {
    // Only an item whose parent pointer is null can be appended, for example one returned by
    // Extract, so an item is never in two lists.
    if (!Item || Item->FParent != nullptr)
        throw EXMLError("Only an element without a parent can be appended");
    TXMLItem& Result = *Item;
    Item->FParent = this;
    Item->SetParser(FParser);
    FSubItems.push_back(std::move(Item));
    Changed();
    return Result;
}

void TXMLItem::LoadFromStream(std::istream& Stream) {
    Load(Stream, false);
}

void TXMLItem::LoadFromStreamLarge(std::istream& Stream) {
    Load(Stream, true);
}

// BeforeLoad may veto the whole load. While reading, XMLItemChanged is swapped out, so building
// the tree fires no change events. It is restored whether reading succeeds or throws, and OnLoaded
// runs only after a successful read.
void TXMLItem::Load(std::istream& Stream, bool Large) {
    bool Allow = true;
    if (FParser != nullptr && FParser->BeforeLoad)
        FParser->BeforeLoad(*FParser, Allow);
    if (!Allow)
        return;
    TECXMLParser::TXMLItemChanged Handler;
    if (FParser != nullptr)
        std::swap(Handler, FParser->XMLItemChanged);
    try {
        if (Large) {
            TXMLLargeTokenizer Tokenizer(Stream);
            ReadTokens(Tokenizer);
        } else {
            TXMLTokenizer Tokenizer(Stream);
            ReadTokens(Tokenizer);
        }
    } catch (...) {
        if (FParser != nullptr)
            FParser->XMLItemChanged = std::move(Handler);
        throw;
    }
    if (FParser != nullptr) {
        FParser->XMLItemChanged = std::move(Handler);
        if (FParser->OnLoaded)
            FParser->OnLoaded(*FParser);
    }
}

void TXMLItem::ReadTokens(TXMLTokenizer& Tokenizer) {
    // After Clear the name is blank, so the first start tag names this item and every later one
    // creates a child.
    Clear();
    TXMLItem* Current = this;
    const TXMLItem* LastCDataItem = nullptr; // the element whose CDATA the previous token set
    std::vector<int> OpenLines;              // the start line of each open element, outermost first
    // The first token is expected to be read already; each pass handles the current token and then
    // reads the next.
    for (; Tokenizer.TokenKind() != xtkEndOfInput; Tokenizer.ReadToken()) {
        const TXMLItem* CDataItem = nullptr;
        switch (Tokenizer.TokenKind()) {
        case xtkDeclaration: {
            const std::string Token = Tokenizer.GetTokenText();
            const std::string Upper = UpperCaseAscii(Token);
            if (Upper.find("XML-STYLESHEET") != std::string::npos && FParser != nullptr) {
                const std::size_t Href = Upper.find("HREF=\"");
                if (Href != std::string::npos) {
                    const std::size_t Start = Href + 6;
                    const std::size_t End = Token.find('"', Start);
                    // When the closing quote is missing, npos is passed as the count, so the href
                    // runs to the end of the token.
                    FParser->SetStyleSheet(Token.substr(Start, End == std::string::npos ? End : End - Start));
                }
            }
            break;
        }
        case xtkComment:
            break;
        case xtkText: {
            const std::string Decoded = UnescapeXMLText(Tokenizer.GetTokenText());
            // Text pieces of one element are joined with CR LF. An element's text may be split by
            // "<br/>" tokens, which are skipped below.
            if (!TrimView(Current->FText).empty())
                Current->FText += "\r\n" + Decoded;
            else
                Current->FText = Decoded;
            break;
        }
        case xtkStartTag: {
            const std::string Token = Tokenizer.GetTokenText();
            // At most MaxXMLDepth elements may be open at once. The check comes before the push,
            // so a file at that limit is still accepted.
            if (OpenLines.size() >= MaxXMLDepth)
                throw EParserError(TooDeepMessage(GetTagName(Token)) + " (line " +
                                   std::to_string(Tokenizer.LineNumber()) + ").");
            if (!TrimView(Current->FName).empty())
                Current = &Current->New();
            Current->FName = GetTagName(Token);
            ParseTagAttributes(Token, Current->FParams);
            OpenLines.push_back(Tokenizer.LineNumber());
            break;
        }
        case xtkEndTag: {
            // An end tag with no element left open is surplus and ignored.
            if (OpenLines.empty())
                break;
            const std::string Name = GetEndTagName(Tokenizer.GetTokenText());
            // Names are compared with SameText. A mismatch reports both lines, using the start
            // line kept in OpenLines.
            if (!SameText(Name, Current->FName))
                throw EParserError("The end tag </" + Name + "> on line " +
                                   std::to_string(Tokenizer.LineNumber()) + " does not close the element <" +
                                   Current->FName + "> opened on line " + std::to_string(OpenLines.back()) +
                                   ".");
            OpenLines.pop_back();
            // Closing the loading element itself leaves Current on it, so Current never climbs
            // above this item.
            if (Current != this)
                Current = Current->FParent;
            break;
        }
        case xtkEmptyElementTag: {
            const std::string Token = Tokenizer.GetTokenText();
            // An empty element named "<br/>" becomes no element; it is the form that EscapeXMLText
            // writes for a line break in text.
            if (SameText(Token, "<br/>"))
                break;
            if (OpenLines.size() >= MaxXMLDepth)
                throw EParserError(TooDeepMessage(GetTagName(Token)) + " (line " +
                                   std::to_string(Tokenizer.LineNumber()) + ").");
            // A document that is one empty element ("<Root/>") names the loading element itself.
            TXMLItem* Target =
                (Current == this && TrimView(FName).empty() && FSubItems.empty()) ? this : &Current->New();
            Target->FName = GetTagName(Token);
            ParseTagAttributes(Token, Target->FParams);
            break;
        }
        case xtkCData: {
            const std::string Content = GetCDataContent(Tokenizer.GetTokenText());
            // Adjoining sections of one element ("]]]]><![CDATA[>") are one content split around "]]>".
            if (LastCDataItem == Current && Tokenizer.TokenAdjoinsPrevious())
                Current->FCData += Content;
            else
                Current->FCData = Content;
            CDataItem = Current;
            break;
        }
        case xtkEndOfInput:
            break;
        }
        // Only a CDATA token sets CDataItem, so any other token between two sections stops them
        // being joined.
        LastCDataItem = CDataItem;
    }
    // Reaching the end with an element still open is an error, reported with the line where the
    // innermost one was opened.
    if (!OpenLines.empty())
        throw EParserError("The document ends on line " + std::to_string(Tokenizer.LineNumber()) +
                           " with the element <" + Current->FName + "> opened on line " +
                           std::to_string(OpenLines.back()) + " still open.");
}

// Gives the tag body without brackets, such as `Item a="1"`. Attribute values are flattened to one
// line and escaped.
std::string TXMLItem::GetStartTagText() const {
    std::string Result = FName;
    for (int I = 0; I < FParams.Count(); ++I)
        Result += " " + FParams.Names(I) + "=\"" + EscapeAttributeValue(FParams.ValueFromIndex(I)) + "\"";
    return Result;
}

std::string TXMLItem::GetXMLText(int Indent) const {
    std::string Out;
    WriteXMLText(Out, Indent, FCrLfInAsString);
    return Out;
}

void TXMLItem::WriteXMLText(std::string& Out, int Indent, bool CrLf) const {
    // The tree is walked with a list of open elements rather than one nested call per level; an element
    // deeper than the reader accepts is refused, so that every file written can be read again.
    const int Step = CrLf ? 2 : 0;
    const char* LineEnd = CrLf ? "\r\n" : "";
    struct TOpen {
        const TXMLItem* Item;
        std::size_t NextChild;
        int Indent;
    };
    std::vector<TOpen> Open;
    auto Start = [&](const TXMLItem& Item, int At) {
        // Open holds this item at depth 0, so at most MaxXMLDepth elements can be open. This
        // matches the reader's limit.
        if (Open.size() >= MaxXMLDepth)
            throw EXMLError(TooDeepMessage(Item.FName) + ".");
        CheckName(Item.FName, "element");
        for (int I = 0; I < Item.FParams.Count(); ++I)
            CheckName(Item.FParams.Names(I), "attribute");
        const std::string Blanks(static_cast<std::size_t>(std::max(0, At)), ' ');
        Out += Blanks + "<" + Item.GetStartTagText() + ">" + LineEnd;
        // Text that is blank after trimming is not written at all, so whitespace-only text is lost
        // on saving.
        if (!TrimView(Item.FText).empty())
            Out += std::string(static_cast<std::size_t>(std::max(0, At + Step)), ' ') +
                   EscapeXMLText(Item.FText) + LineEnd;
        if (!Item.FCData.empty())
            Out += std::string(static_cast<std::size_t>(std::max(0, At + Step)), ' ') + "<![CDATA[" +
                   ReplaceAll(Item.FCData, "]]>", "]]]]><![CDATA[>") + "]]>" + LineEnd;
        Open.push_back({&Item, 0, At});
    };
    Start(*this, Indent);
    while (!Open.empty()) {
        // Top is not used after Start, because pushing onto Open may move the vector's storage.
        TOpen& Top = Open.back();
        if (Top.NextChild < Top.Item->FSubItems.size()) {
            const TXMLItem& Child = *Top.Item->FSubItems[Top.NextChild++];
            Start(Child, Top.Indent + Step);
            continue;
        }
        // All children are written, so the element is closed at the same indent as its start tag.
        Out += std::string(static_cast<std::size_t>(std::max(0, Top.Indent)), ' ') + "</" + Top.Item->FName +
               ">" + LineEnd;
        Open.pop_back();
    }
}

void TXMLItem::Changed() {
    // Only fires when events are on, the item has a parser and the parser has a handler set.
    if (FChangeEvents && FParser != nullptr && FParser->XMLItemChanged)
        FParser->XMLItemChanged(*FParser, *this);
}

// ---------------------------------------------------------------------------------------------------------------
// TECXMLParser

TECXMLParser::TECXMLParser() : FRoot(std::make_unique<TXMLItem>()) {
    // The root must know its parser so that items added later inherit it through New and Append.
    FRoot->SetParser(this);
}

TECXMLParser::~TECXMLParser() = default;

// BeforeClear may veto. OnCleared runs only when the root was actually cleared.
void TECXMLParser::Clear() {
    bool Allow = true;
    if (BeforeClear)
        BeforeClear(*this, Allow);
    if (!Allow)
        return;
    FRoot->Clear();
    if (OnCleared)
        OnCleared(*this);
}

void TECXMLParser::LoadFromFile(const std::string& FileName) {
    TRegularFileStream File(FileName);
    try {
        LoadFromStream(File.Stream());
    } catch (const EParserError& Error) {
        // Parser errors are rethrown with the file name added; any other exception passes through
        // unchanged.
        throw EParserError("\"" + FileName + "\" cannot be read: " + Error.Message());
    }
}

void TECXMLParser::LoadFromStream(std::istream& Stream) {
    if (FDefaultLargeTokenizer)
        FRoot->LoadFromStreamLarge(Stream);
    else
        FRoot->LoadFromStream(Stream);
}

void TECXMLParser::LoadFromString(const std::string& Text) {
    std::istringstream Stream(Text);
    LoadFromStream(Stream);
}

// BeforeSave may veto writing, but OnSaved still runs when FFireOnSaved is set. The stylesheet
// instruction is left out for XSL output, and the root starts at indent 2.
void TECXMLParser::SaveToStream(std::ostream& Stream, bool IsXSL) {
    bool Allow = true;
    if (BeforeSave)
        BeforeSave(*this, Allow);
    if (Allow) {
        std::string Out = XMLHeaderLine;
        if (!IsXSL && !TrimView(FStyleSheet).empty())
            Out += "<?xml-stylesheet type=\"text/xsl\" href=\"" + FStyleSheet + "\"?>\r\n";
        Out += FRoot->GetXMLText(2);
        Stream.write(Out.data(), static_cast<std::streamsize>(Out.size()));
    }
    if (FFireOnSaved && OnSaved)
        OnSaved(*this);
}

std::string TECXMLParser::SaveToString(bool IsXSL) {
    std::ostringstream Stream;
    SaveToStream(Stream, IsXSL);
    return Stream.str();
}

void TECXMLParser::SaveToFile(const std::string& FileName, unsigned Mode) {
    std::string Extension;
    const std::size_t Dot = FileName.rfind('.');
    // The extension counts only when no "/" follows the last dot: "a/b.xsl" gives ".XSL" and so is
    // saved as XSL, while "dir.v/file" has none.
    if (Dot != std::string::npos && FileName.find('/', Dot) == std::string::npos)
        Extension = UpperCaseAscii(FileName.substr(Dot));
    std::string Data;
    // OnSaved is held back while the text is built, so it fires once, after the file is written.
    // The flag is restored on every path, including errors. If SaveFileAtomic throws, OnSaved does
    // not run.
    FFireOnSaved = false;
    try {
        Data = SaveToString(Extension == ".XSL");
    } catch (const EXMLError& Error) {
        FFireOnSaved = true;
        throw EXMLError("\"" + FileName + "\" cannot be written: " + Error.Message());
    } catch (...) {
        FFireOnSaved = true;
        throw;
    }
    FFireOnSaved = true;
    FilesAndFolderUtils::SaveFileAtomic(FileName, Data, Mode);
    if (OnSaved)
        OnSaved(*this);
}
