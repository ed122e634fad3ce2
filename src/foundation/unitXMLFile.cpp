/*
 * Keeps key/value settings in an XML document held by a TECXMLParser and mirrors every change to
 * disk. The constructor loads the file or names a fresh root, creating the file at once only for
 * TryAtOpen. Reads look up a top-level key element, or a key inside a section element, and return
 * its text or else its CDATA. Writes check the names, add missing elements, set the content and
 * then rewrite the whole file through Save.
 */
#include "foundation/unitXMLFile.h"

#include "common/unitStringList.h"
#include "foundation/unitFilesAndFolders.h"

#include <sys/stat.h>

namespace {

// True for any path stat can reach, a directory included; false when stat fails for any reason,
// not only absence.
bool FileExists(const std::string& FileName) {
    struct stat Info {};
    return ::stat(FileName.c_str(), &Info) == 0;
}

void CheckKeyName(const std::string& Name) {
    if (!IsValidXMLName(Name))
        throw EXMLError("Invalid settings key name \"" + Name + "\"");
}

// A value stored as CDATA leaves the text empty, so reads fall back to the CDATA; an element with
// neither gives an empty string.
std::string TextOrCData(const TXMLItem& Item) {
    return Item.Text().empty() ? Item.CData() : Item.Text();
}

// The other form is emptied so that TextOrCData sees the new value: old text "a" left beside new
// CDATA "b" would still read back "a".
void SetContent(TXMLItem& Item, const std::string& Value, bool AsCData) {
    if (AsCData) {
        Item.SetText("");
        Item.SetCData(Value);
    } else {
        Item.SetCData("");
        Item.SetText(Value);
    }
}

} // namespace

TXMLFile::TXMLFile(const std::string& FileName, TXMLFileCreate Create, unsigned Mode)
    : FFileName(FileName), FMode(Mode) {
    if (FileExists(FFileName)) {
        FParser.LoadFromFile(FFileName);
        // An empty or rootless file would be written back as "<>"; it gets the root a new file has.
        if (Root().Name().empty())
            Root().SetName("Root");
        return;
    }
    // No file is written here; the first Save creates it.
    if (Create == TXMLFileCreate::OnWrite) {
        Root().SetName("Root");
        return;
    }
    // Save runs inside the constructor, so a write failure propagates out of it.
    CreateNewFile("Root");
}

TXMLFile::~TXMLFile() = default;

void TXMLFile::CreateNewFile(const std::string& RootName) {
    Root().SetName(RootName);
    Save();
}

void TXMLFile::Save() {
    try {
        FParser.SaveToFile(FFileName, FMode);
    } catch (const EFCreateError& Error) {
        // Keeps the original Reason while adding the file name to the message.
        throw EFCreateError("XML File write error in " + FFileName + ": " + Error.Reason(), Error.Reason());
    }
}

TXMLItem* TXMLFile::FindSubItem(const TXMLItem& Element, const std::string& Name) {
    return Element.FindSubItem(Name);
}

bool TXMLFile::KeyExists(const std::string& Key) const {
    return FindSubItem(FParser.GetRootItem(), Key) != nullptr;
}

std::string TXMLFile::ReadString(const std::string& Key, const std::string& Default) const {
    const TXMLItem* Item = FindSubItem(FParser.GetRootItem(), Key);
    return Item == nullptr ? Default : TextOrCData(*Item);
}

std::string TXMLFile::GetValue(const std::string& Key) const {
    return ReadString(Key, std::string());
}

bool TXMLFile::SetValue(const std::string& Key, const std::string& Value, bool AsCData) {
    // The name is checked before any element is added, so an invalid key never enters the
    // document.
    CheckKeyName(Key);
    TXMLItem* Item = FindSubItem(Root(), Key);
    if (Item == nullptr) {
        Item = &Root().New();
        Item->SetName(Key);
    }
    SetContent(*Item, Value, AsCData);
    // Each write rewrites the whole file, so a batch of writes costs one file rewrite per value.
    Save();
    return true;
}

void TXMLFile::WriteString(const std::string& Key, const std::string& Value) {
    SetValue(Key, Value, XMLTextNeedsCData(Value));
}

void TXMLFile::WriteCData(const std::string& Key, const std::string& Value) {
    SetValue(Key, Value, true);
}

std::string TXMLFile::ReadSectionString(const std::string& Section, const std::string& Key,
                                        const std::string& Default) const {
    const TXMLItem* SectionItem = FindSubItem(FParser.GetRootItem(), Section);
    const TXMLItem* Item = SectionItem == nullptr ? nullptr : FindSubItem(*SectionItem, Key);
    return Item == nullptr ? Default : TextOrCData(*Item);
}

bool TXMLFile::SetSectionValue(const std::string& Section, const std::string& Key, bool AsCData,
                               const std::string& Value) {
    CheckKeyName(Section);
    CheckKeyName(Key);
    TXMLItem* SectionItem = FindSubItem(Root(), Section);
    if (SectionItem == nullptr) {
        SectionItem = &Root().New();
        SectionItem->SetName(Section);
    }
    TXMLItem* Item = FindSubItem(*SectionItem, Key);
    if (Item == nullptr) {
        Item = &SectionItem->New();
        Item->SetName(Key);
    }
    // Only one form is set here; a value held earlier in the other form stays in the element.
    if (AsCData)
        Item->SetCData(Value);
    else
        Item->SetText(Value);
    Save();
    return true;
}

void TXMLFile::WriteSectionString(const std::string& Section, const std::string& Key,
                                  const std::string& Value) {
    CheckKeyName(Section);
    CheckKeyName(Key);
    // The names are checked here as well, so an invalid name throws before the text of an existing
    // item is emptied below.
    if (!XMLTextNeedsCData(Value)) {
        SetSectionValue(Section, Key, false, Value);
        return;
    }
    // The text would not read back as written: the value goes into CDATA and the text is emptied so it is
    // read.
    TXMLItem* SectionItem = FindSubItem(Root(), Section);
    TXMLItem* Item = SectionItem == nullptr ? nullptr : FindSubItem(*SectionItem, Key);
    if (Item != nullptr)
        Item->SetText("");
    SetSectionValue(Section, Key, true, Value);
}

void TXMLFile::GetKeys(TStringList& List) const {
    const TXMLItem& RootItem = FParser.GetRootItem();
    // Names are appended; List is not cleared first.
    for (int I = 0; I < RootItem.Count(); ++I)
        List.Add(RootItem.GetSubItem(I).Name());
}

bool TXMLFile::DeleteKey(const std::string& Key) {
    // Compares names with ==, stops at the first match, and saves only when something was deleted.
    for (int I = 0; I < Root().Count(); ++I)
        if (Root().GetSubItem(I).Name() == Key) {
            Root().Delete(I);
            Save();
            return true;
        }
    return false;
}

void TXMLFile::RemoveKey(const std::string& Key) {
    // Finds the element through IndexOfName rather than the exact comparison DeleteKey uses.
    const int Index = Root().IndexOfName(Key);
    if (Index < 0)
        return;
    Root().Delete(Index);
    Save();
}
