// The program's own XML element tree and document: reads and writes the XML of its settings, table and format
// files.
#pragma once

#include "common/Exceptions.h"
#include "foundation/unitECXMLTokenizer.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

//! An element tree that cannot be written as XML (an element or attribute without a valid name).
VALDRIX_DECLARE_EXCEPTION(EXMLError, Exception);

class TECXMLParser;

//! The deepest nesting of elements read or written; deeper elements are an error, far beyond any real file.
constexpr std::size_t MaxXMLDepth = 2000;

//! The attributes of one element: name and value pairs in document order; look-ups by name ignore case.
class TXMLParams {
public:
    //! The number of attributes.
    int Count() const { return static_cast<int>(FItems.size()); }
    //! The name of the attribute at Index.
    const std::string& Names(int Index) const;
    //! The value of the attribute at Index.
    const std::string& ValueFromIndex(int Index) const;
    //! The attribute at Index as "name=value".
    std::string Strings(int Index) const;
    //! The position of the first attribute named Name (ignoring case); -1 when none.
    int IndexOfName(const std::string& Name) const;
    //! The value of the first attribute named Name (ignoring case); empty when none.
    std::string Values(const std::string& Name) const;
    //! Sets the first attribute named Name, or appends it; an empty Value removes the attribute.
    void SetValue(const std::string& Name, const std::string& Value);
    //! Appends an attribute, also one with an empty value.
    void Add(const std::string& Name, const std::string& Value);
    //! Removes the attribute at Index.
    void Delete(int Index);
    //! Removes every attribute.
    void Clear() { FItems.clear(); }
    //! Same names and values in the same order.
    bool operator==(const TXMLParams& Other) const = default;

private:
    std::vector<std::pair<std::string, std::string>> FItems; // name, value
};

//! One element of an XML document: name, attributes, text, CDATA content and owned child elements.
class TXMLItem {
public:
    //! An empty, nameless element without parent or document.
    TXMLItem();
    ~TXMLItem();
    TXMLItem(const TXMLItem&) = delete;
    TXMLItem& operator=(const TXMLItem&) = delete;

    //! The tag name.
    const std::string& Name() const { return FName; }
    //! Sets the tag name and reports the change.
    void SetName(const std::string& Value);
    //! The text content, unescaped; several text runs are joined by CR LF.
    const std::string& Text() const { return FText; }
    //! Sets the text content and reports the change.
    void SetText(const std::string& Value);
    //! The content of the element's CDATA section.
    const std::string& CData() const { return FCData; }
    //! Sets the CDATA content (no change report).
    void SetCData(const std::string& Value) { FCData = Value; }
    //! The attributes.
    const TXMLParams& Params() const { return FParams; }
    //! The attributes (the name used by the window's code).
    const TXMLParams& GetParams() const { return FParams; }
    //! Appends one attribute, also with an empty value, and reports the change.
    void AddParam(const std::string& Name, const std::string& Value);

    //! The number of child elements.
    int SubItemCount() const { return static_cast<int>(FSubItems.size()); }
    //! The number of child elements.
    int GetSubItemCount() const { return SubItemCount(); }
    //! The number of child elements.
    int Count() const { return SubItemCount(); }
    //! The child at Index; EListError outside 0..Count-1.
    TXMLItem& GetSubItem(int Index) const;
    //! The parent element; null for a root.
    TXMLItem* Parent() const { return FParent; }
    //! Moves this element from its parent's children to the end of NewParent's children.
    void SetParent(TXMLItem& NewParent);
    //! The document whose events this element fires; may be null.
    TECXMLParser* Parser() const { return FParser; }
    //! Binds this element and all its descendants to Value.
    void SetParser(TECXMLParser* Value);
    //! Written with line ends and indentation.
    bool CrLfInAsString() const { return FCrLfInAsString; }
    //! Sets whether the element is written with line ends and indentation.
    void SetCrLfInAsString(bool Value) { FCrLfInAsString = Value; }
    //! The names from the root down to this element, joined by "/".
    std::string FullName() const;

    //! Removes children and attributes and empties name, text and CDATA, without change reports.
    void Clear();
    //! Appends a new child bound to this element's document and returns it.
    TXMLItem& New();
    //! Frees the child at Index.
    void Delete(int Index);
    //! Moves the child Item to position NewIndex.
    void Move(const TXMLItem& Item, int NewIndex);
    //! The position of the child Item; -1 when it is not a child.
    int IndexOf(const TXMLItem& Item) const;
    //! The position of the first child at or after StartIndex named Name (ignoring case); -1 when none.
    int IndexOfName(const std::string& Name, int StartIndex = 0) const;
    //! The first child named Name (ignoring case); null when none.
    TXMLItem* FindSubItem(const std::string& Name) const;
    //! Removes the child at Index and hands it to the caller.
    std::unique_ptr<TXMLItem> Extract(int Index);
    //! Appends Item (which has no parent) as the last child and returns it.
    TXMLItem& Append(std::unique_ptr<TXMLItem> Item);

    //! Rebuilds this element from the XML in Stream with the standard tokenizer.
    void LoadFromStream(std::istream& Stream);
    //! Rebuilds this element from the XML in Stream with the whole-stream tokenizer.
    void LoadFromStreamLarge(std::istream& Stream);
    //! The element as XML text, its tags Indent blanks in; EXMLError for an element without a valid name.
    std::string GetXMLText(int Indent) const;
    //! The name followed by the attributes as written in the start tag.
    std::string GetStartTagText() const;
    //! Reports a change of this element to the document's XMLItemChanged handler.
    void Changed();

private:
    void Load(std::istream& Stream, bool Large);
    void FreeSubItems();
    void ReadTokens(TXMLTokenizer& Tokenizer);
    void WriteXMLText(std::string& Out, int Indent, bool CrLf) const;

    std::string FText;                                // text content
    std::string FName;                                // tag name
    TXMLParams FParams;                               // attributes
    std::vector<std::unique_ptr<TXMLItem>> FSubItems; // children, owned
    TXMLItem* FParent = nullptr;                      // parent, null for a root
    TECXMLParser* FParser = nullptr;                  // document, may be null
    bool FChangeEvents = true;                        // change reports on
    bool FCrLfInAsString = true;                      // written with line ends and indentation
    std::string FCData;                               // CDATA content
};

//! One XML document: its root element (the document element), stylesheet reference and events.
class TECXMLParser {
public:
    //! Reports a changed element.
    using TXMLItemChanged = std::function<void(TECXMLParser& Sender, TXMLItem& Item)>;
    //! Asks before a load, save or clear; setting Allow false stops it.
    using TXMLLoadSaveEvent = std::function<void(TECXMLParser& Sender, bool& Allow)>;
    //! Reports a finished load, save or clear.
    using TXMLNotifyEvent = std::function<void(TECXMLParser& Sender)>;

    //! A document with an empty, nameless root element.
    TECXMLParser();
    ~TECXMLParser();
    TECXMLParser(const TECXMLParser&) = delete;
    TECXMLParser& operator=(const TECXMLParser&) = delete;

    //! The root element.
    TXMLItem& GetRootItem() { return *FRoot; }
    //! The root element.
    const TXMLItem& GetRootItem() const { return *FRoot; }
    //! Empties the root element unless BeforeClear refuses.
    void Clear();
    //! Loads the document from a file; EInOutError when it cannot be opened.
    void LoadFromFile(const std::string& FileName);
    //! Loads the document from Stream, from its current position.
    void LoadFromStream(std::istream& Stream);
    //! Loads the document from XML text.
    void LoadFromString(const std::string& Text);
    //! Writes the document to a file, replacing it at once when complete; EFCreateError when that fails. Mode
    //! as for FilesAndFolderUtils::SaveFileAtomic.
    void SaveToFile(const std::string& FileName, unsigned Mode = 0);
    //! Writes the document to Stream; without the stylesheet instruction when IsXSL.
    void SaveToStream(std::ostream& Stream, bool IsXSL = false);
    //! The document as XML text, as SaveToStream writes it.
    std::string SaveToString(bool IsXSL = false);

    //! The href of the stylesheet instruction.
    const std::string& StyleSheet() const { return FStyleSheet; }
    //! Sets the href of the stylesheet instruction.
    void SetStyleSheet(const std::string& Value) { FStyleSheet = Value; }
    //! Whether the root (and so the document) is written with line ends and indentation.
    bool CrLfInAsString() const { return FRoot->CrLfInAsString(); }
    //! Sets whether the document is written with line ends and indentation.
    void SetCrLfInAsString(bool Value) { FRoot->SetCrLfInAsString(Value); }
    //! Loads use the whole-stream tokenizer.
    bool DefaultLargeTokenizer() const { return FDefaultLargeTokenizer; }
    //! Sets whether loads use the whole-stream tokenizer.
    void SetDefaultLargeTokenizer(bool Value) { FDefaultLargeTokenizer = Value; }

    //! Fired when an element changes, never during a load.
    TXMLItemChanged XMLItemChanged;
    //! Fired before an element load.
    TXMLLoadSaveEvent BeforeLoad;
    //! Fired after a completed element load.
    TXMLNotifyEvent OnLoaded;
    //! Fired before a save.
    TXMLLoadSaveEvent BeforeSave;
    //! Fired after a save.
    TXMLNotifyEvent OnSaved;
    //! Fired before Clear.
    TXMLLoadSaveEvent BeforeClear;
    //! Fired after Clear.
    TXMLNotifyEvent OnCleared;

private:
    std::unique_ptr<TXMLItem> FRoot;     // the document element, never replaced
    bool FFireOnSaved = true;            // SaveToStream may fire OnSaved
    std::string FStyleSheet;             // href of the stylesheet instruction
    bool FDefaultLargeTokenizer = false; // loads read the whole stream at once
};

//! The first line of every document written, with its line end.
extern const char* const XMLHeaderLine;

//! Escapes "&", "<", ">", the double quote and CR LF (as "<br/>") for element text.
std::string EscapeXMLText(const std::string& Text);
//! Decodes "<br/>", "&lt;", "&gt;", "&quot;" and "&amp;", in that order.
std::string UnescapeXMLText(const std::string& Text);
//! The element name of a tag's text ("<a b=...>" gives "a").
std::string GetTagName(const std::string& Tag);
//! The content of a CDATA token's text.
std::string GetCDataContent(const std::string& Token);
//! Fills List with the attributes of a tag's text; an attribute written as name="" is kept with an empty
//! value.
void ParseTagAttributes(const std::string& Tag, TXMLParams& List);
//! Text written as element text would not read back unchanged (it belongs in a CDATA section).
bool XMLTextNeedsCData(const std::string& Text);
//! Name can be written as an element or attribute name and read back.
bool IsValidXMLName(const std::string& Name);
