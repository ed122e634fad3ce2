/*
 * Finds, loads and saves the data collections of a metadata repository. TRawDataCollections::Load
 * records the root and walks every folder below it, adding one item per entry named
 * "...COLLECTION.XML". Each item's Load reads its settings file and checks its code, then finds
 * the Shared folders above its folder and processes their removal lists. It then loads the record
 * specifications and lists the lookup files of its own folder and of those Shared folders. An item
 * whose load throws is removed again, and its message goes to LoadErrors and OnLoadError. Settings
 * are keys under the XML root, read and written by ReadSettingsValue and WriteSettingsValue, and
 * Save writes back into the file that Load read.
 */
#include "metadata/unitRawDataCollections.h"
#include "common/unitTextUtils.h"

#include "common/unitDateUtils.h"
#include "common/unitUtility.h"
#include "foundation/unitECXMLParser.h"
#include "foundation/unitProcessingMessageBank.h"
#include "metadata/unitRawDataSpecs.h"
#include "metadata/unitRepositoryFiles.h"

#include <chrono>
#include <ctime>

namespace fs = std::filesystem;

namespace {
// Upper case on purpose: LoadFolder finds it in an upper-cased copy of each file name.
const char* const cstrCOLLECTION_SUFFIX = "COLLECTION.XML";

// Changes only ASCII a-z, so every byte keeps its offset; LoadFolder relies on that to cut the
// code from the original name at the offset found in the copy.
std::string UpperCase(std::string Text) {
    for (char& c : Text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return Text;
}

// Turns the last write time into local calendar fields, then into a day number through EncodeDate
// plus EncodeTime; 0 when the time cannot be read or converted. Seconds are capped at 59 so that a
// leap second (tm_sec 60) never reaches EncodeTime.
double FileDateOf(const fs::path& FileName) {
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(FileName, ec);
    if (ec)
        return 0;
    // The file clock is converted to the system clock, then cast to its resolution, because
    // to_time_t takes only system_clock time points.
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        return 0;
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
}

//! Name without a trailing ".xml" or ".dat" (ignoring case); other extensions are part of the name.
std::string LookupBaseName(const std::string& Name) {
    // Both extensions are four characters long, hence the fixed 4: "lookupA.dat" gives "lookupA",
    // while "lookupA.txt" is returned whole.
    for (const char* ext : {".xml", ".dat"})
        if (EndsText(Name, ext))
            return Name.substr(0, Name.size() - 4);
    return Name;
}
} // namespace

// --- settings files
// --------------------------------------------------------------------------------------------

std::string ReadSettingsValue(const TECXMLParser& Document, const std::string& Key,
                              const std::string& Default) {
    // Only direct sub-items of the root are searched. A key that is present with empty text and
    // empty CDATA gives "", not Default.
    const TXMLItem* item = Document.GetRootItem().FindSubItem(Key);
    if (!item)
        return Default;
    return item->Text().empty() ? item->CData() : item->Text();
}

void WriteSettingsValue(TECXMLParser& Document, const std::string& Key, const std::string& Value,
                        bool AsCData) {
    TXMLItem& root = Document.GetRootItem();
    TXMLItem* item = root.FindSubItem(Key);
    // An existing element is reused, so other keys and unknown elements of the document survive a
    // rewrite.
    if (!item) {
        item = &root.New();
        item->SetName(Key);
    }
    // The other form is cleared because ReadSettingsValue prefers text: writing CDATA over an
    // element that still had text would otherwise read back the old text.
    if (AsCData) {
        item->SetText("");
        item->SetCData(Value);
    } else {
        item->SetCData("");
        item->SetText(Value);
    }
}

// --- TRawDataCollection
// ----------------------------------------------------------------------------------------

TRawDataCollection::TRawDataCollection(TRawDataCollections* Collection) : FCollection(Collection) {}

TRawDataCollection::~TRawDataCollection() = default;

// ASCII only, so no dot, separator or space can enter the file names made from Code + Suffix. For
// example, "ABC_1" and "x-2" pass, "A.B" fails, and a 65-character code fails.
bool TRawDataCollection::IsValidCode(const std::string& Code) {
    if (Code.empty() || Code.size() > 64)
        return false;
    for (char c : Code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-'))
            return false;
    return true;
}

void TRawDataCollection::CheckCode(const std::string& Code) {
    if (!IsValidCode(Code))
        throw EDataCollectionError("The data collection code \"" + Code +
                                   "\" is not valid: a code is 1 to 64 letters, digits, \"_\" or \"-\".");
}

// Without an owner the path is empty, and FindSharedFolders then finds no Shared folders.
fs::path TRawDataCollection::GetRootPath() const {
    return FCollection ? FCollection->RootPath : fs::path();
}

std::optional<fs::path> TRawDataCollection::FindCollectionFile(const std::string& Suffix) const {
    return RepositoryFiles::FindFileNoCase(Folder, Code + Suffix);
}

std::optional<fs::path> TRawDataCollection::FindCollectionEntry(const std::string& Suffix) const {
    return RepositoryFiles::FindEntryNoCase(Folder, Code + Suffix);
}

// An existing file whose name differs only in case is reused, so "abcFileFormat.xml" keeps its
// spelling; otherwise a new file gets the exact Code + Suffix.
fs::path TRawDataCollection::CollectionFileName(const std::string& Suffix) const {
    if (auto found = FindCollectionFile(Suffix))
        return *found;
    return Folder / (Code + Suffix);
}

void TRawDataCollection::Load(const std::string& CodeArgument, const fs::path& FolderArgument) {
    LoadWarnings.clear();
    // Folder is normalised first because FindSharedFolders computes its path relative to the root.
    Folder = FolderArgument.lexically_normal();
    // Normalising "R/A/" leaves "R/A/" with an empty file name; taking the parent turns it into
    // "R/A".
    if (Folder.has_filename() == false && Folder.has_parent_path())
        Folder = Folder.parent_path();
    FindSharedFolders();
    // The Shared folders' removal lists are processed before their lookup files are listed further
    // down.
    ProcessSharedFolderRemovals();

    // Only a missing file is not found: anything else in its place fails the load with its name, unopened.
    const auto settings =
        RepositoryFiles::FindPresentFileNoCase(Folder, CodeArgument + cstrCOLLECTION_SUFFIX);
    if (!settings)
        throw EDataCollectionError("The data collection file \"" +
                                   (Folder / (CodeArgument + cstrCOLLECTION_SUFFIX)).string() +
                                   "\" was not found.");
    FSettingsFile = *settings;
    TECXMLParser document;
    document.LoadFromFile(settings->string());
    // The code comes from the Code element, not from the file name. From here on every file of the
    // collection is found through this Code.
    Code = ReadSettingsValue(document, "Code", "");
    // An absent or empty Code element fails the load here.
    CheckCode(Code);
    Description = ReadSettingsValue(document, "Description", "");
    VersionString = ReadSettingsValue(document, "VersionString", "");
    SpecificationsDocumentFileName = ReadSettingsValue(document, "SpecificationsDocumentFileName", "");

    LoadFileFormat();

    // The own folder comes first and the nearest Shared folder next. Because AddLookupFiles skips
    // names already listed, the first copy of a name keeps its entry and FileDate; ".xml" is also
    // listed before ".dat".
    AddLookupFiles(Folder, "lookup*.xml");
    AddLookupFiles(Folder, "lookup*.dat");
    for (const fs::path& shared : SharedFolderPaths) {
        AddLookupFiles(shared, "lookup*.xml");
        AddLookupFiles(shared, "lookup*.dat");
    }
}

void TRawDataCollection::LoadFileFormat() {
    // Whatever stands under the name is named as it is (a link to nothing too); a missing file is looked for
    // under the exact name.
    const auto present = RepositoryFiles::FindPresentFileNoCase(Folder, Code + "FileFormat.XML");
    const fs::path fileName = present ? *present : Folder / (Code + "FileFormat.XML");
    // The old specifications are dropped first, so a failing LoadFromFile leaves RecordSpecs null.
    // Specifications that load but hold no record type stay assigned when the exception below is
    // raised.
    RecordSpecs.reset();
    auto specs = std::make_unique<TRawRecordSpecs>();
    specs->LoadFromFile(fileName);
    RecordSpecs = std::move(specs);
    if (RecordSpecs->GetCount() == 0)
        throw EDataCollectionError("No records specifications were loaded.\r\n\r\n\"" + fileName.string() +
                                   "\"");
}

void TRawDataCollection::SaveToXMLFile(TECXMLParser& XMLFile) const {
    WriteSettingsValue(XMLFile, "Code", Code, false);
    WriteSettingsValue(XMLFile, "Description", Description, false);
    WriteSettingsValue(XMLFile, "VersionString", VersionString, false);
    WriteSettingsValue(XMLFile, "SpecificationsDocumentFileName", SpecificationsDocumentFileName, false);
}

void TRawDataCollection::Save() const {
    CheckCode(Code);
    // Saving into the file the collection came from keeps one settings file per folder and collection.
    const fs::path fileName =
        FSettingsFile.empty() ? CollectionFileName(cstrCOLLECTION_SUFFIX) : FSettingsFile;
    TECXMLParser document;
    std::error_code ec;
    // A file whose existence cannot be checked is treated as absent, and a new document is
    // written.
    if (fs::exists(fileName, ec))
        document.LoadFromFile(fileName.string());
    // A new document has an unnamed root, which is named before the keys go under it.
    if (document.GetRootItem().Name().empty())
        document.GetRootItem().SetName("Root");
    SaveToXMLFile(document);
    document.SaveToFile(fileName.string());
}

void TRawDataCollection::SaveFileFormat() const {
    CheckCode(Code);
    if (!RecordSpecs)
        throw EDataCollectionError("The data collection " + Code + " has no file format to save.");
    RecordSpecs->SaveToFile(CollectionFileName("FileFormat.XML"));
}

void TRawDataCollection::AddLookupFiles(const fs::path& LookupFolder, const std::string& Mask) {
    for (const fs::path& file : RepositoryFiles::ListEntries(LookupFolder, Mask)) {
        // The stem is the listed name: "lookupA.xml" is listed as "lookupA".
        const std::string name = file.stem().string();
        if (LookupFiles.IndexOf(name) >= 0)
            continue;
        auto data = std::make_unique<TLookupFileData>();
        data->Name = name;
        data->FileDate = FileDateOf(file);
        LookupFiles.AddObject(name, std::move(data));
    }
}

fs::path TRawDataCollection::GetLookupFileName(const std::string& Name) const {
    // Only the collection's own lookup tables are opened: a name made from data never reaches another file.
    if (!RepositoryFiles::IsPlainFileName(Name))
        return {};
    int index = LookupFiles.IndexOf(Name);
    // A name given with its extension is tried again without it, so "lookupA.DAT" finds the entry
    // "lookupA".
    if (index < 0)
        index = LookupFiles.IndexOf(LookupBaseName(Name));
    if (index < 0)
        return {};
    const std::string base = LookupFiles[index];
    // Whatever stands under a name is the table: one that is not a file fails to load with its name.
    if (auto found = RepositoryFiles::FindEntryNoCase(Folder, base + ".DAT"))
        return *found;
    if (auto found = RepositoryFiles::FindEntryNoCase(Folder, base + ".XML"))
        return *found;
    // ".DAT" is searched through every Shared folder before any ".XML". A ".DAT" in a farther
    // Shared folder therefore beats an ".XML" in a nearer one, while the own folder beats all of
    // them.
    for (const char* ext : {".DAT", ".XML"})
        for (const fs::path& shared : SharedFolderPaths)
            if (auto found = RepositoryFiles::FindEntryNoCase(shared, base + ext))
                return *found;
    return {};
}

void TRawDataCollection::FindSharedFolders() {
    SharedFolders.clear();
    SharedFolderPaths.clear();
    const fs::path root = GetRootPath().lexically_normal();
    if (root.empty())
        return;
    const fs::path rel = Folder.lexically_relative(root);
    // An empty relation, ".", or a path starting with ".." means that Folder is the root itself or
    // lies outside it, so there are no Shared folders.
    if (rel.empty() || rel == "." || *rel.begin() == "..")
        return;
    std::vector<fs::path> parts(rel.begin(), rel.end());
    // A trailing separator yields an empty last element, which would otherwise count as one more
    // level.
    while (!parts.empty() && parts.back().empty())
        parts.pop_back();
    // Ancestors of the collection's folder, nearest first, down to the root itself.
    for (std::size_t depth = parts.size(); depth-- > 0;) {
        fs::path relative;
        for (std::size_t i = 0; i < depth; ++i)
            relative /= parts[i];
        const fs::path scanned = root / relative;
        for (const fs::path& sub : RepositoryFiles::ListSubFolders(scanned)) {
            const std::string name = sub.filename().string();
            if (!StartsText(name, "Shared"))
                continue;
            SharedFolderPaths.push_back(sub);
            SharedFolders.push_back((relative / name).generic_string());
        }
    }
}

void TRawDataCollection::ProcessSharedFolderRemovals() const {
    for (const fs::path& shared : SharedFolderPaths)
        UtilityFunctions::ProcessMetadataRemovals(shared);
}

std::string TRawDataCollection::ReadOption(const std::string& Name, const std::string& Default) const {
    // A missing options file gives "", not Default.
    const auto options = FindCollectionEntry("Options.XML");
    if (!options)
        return "";
    std::error_code ec;
    // When is_regular_file reports false but CheckRegularFile accepts the entry, nothing is banked
    // and the file is read as usual.
    if (!fs::is_regular_file(*options, ec)) {
        try {
            RepositoryFiles::CheckRegularFile(*options);
        } catch (const std::exception& e) {
            std::string reason = e.what();
            // The reason is made to end with a full stop, so "Is a directory" becomes "Is a
            // directory." before the next sentence.
            if (!reason.empty() && reason.back() != '.')
                reason += '.';
            ProcessingMessageBank.AddMessage("The options file of the data collection " + Code +
                                             " was not read: " + reason +
                                             " Its options keep their defaults.");
            return "";
        }
    }
    TECXMLParser document;
    document.LoadFromFile(options->string());
    return ReadSettingsValue(document, Name, Default);
}

// --- TRawDataCollections
// ---------------------------------------------------------------------------------------

TRawDataCollections::~TRawDataCollections() = default;

// Add creates every item through this virtual call, so a derived list gets its own item class.
std::unique_ptr<TRawDataCollection> TRawDataCollections::NewItem() {
    return std::make_unique<TRawDataCollection>(this);
}

TRawDataCollection& TRawDataCollections::Add() {
    FItems.push_back(NewItem());
    return *FItems.back();
}

// Items are matched by address; a pointer that is not in the list changes nothing. The item is
// freed, so references to it become invalid.
void TRawDataCollections::Remove(const TRawDataCollection* Item) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Item) {
            FItems.erase(it);
            return;
        }
}

TRawDataCollection& TRawDataCollections::GetItem(int Index) const {
    if (Index < 0 || Index >= GetCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *FItems[static_cast<std::size_t>(Index)];
}

// Items are searched in loading order, so a code loaded twice finds its first item.
TRawDataCollection* TRawDataCollections::FindByCode(const std::string& Code) const {
    for (const auto& item : FItems)
        if (SameText(item->Code, Code))
            return item.get();
    return nullptr;
}

std::string TRawDataCollections::LoadErrorMessage(const std::string& Code, const std::string& Why) {
    // Example: LoadErrorMessage("ABC", "boom") gives "Error loading data collection (ABC):
    // \r\n\r\nboom".
    return "Error loading data collection (" + Code + "): \r\n\r\n" + Why;
}

bool TRawDataCollections::IsLoadErrorOf(const std::string& Message, const std::string& Code) {
    // The prefix ends with "): ", so the code "AB" does not match a message of "ABC": ")" differs
    // from "C".
    const std::string Start = LoadErrorMessage(Code, "");
    return Message.size() >= Start.size() && SameText(Message.substr(0, Start.size()), Start);
}

void TRawDataCollections::Load(const fs::path& Path) {
    // Only the messages are cleared. Items from an earlier Load stay in the list, and the new
    // items are appended after them.
    RootPath = Path;
    LoadErrors.clear();
    LoadWarnings.clear();
    LoadFolder(Path);
}

void TRawDataCollections::LoadFolder(const fs::path& Folder) {
    // Every entry of the name is a collection: one that is not a regular file fails its load by name.
    for (const fs::path& file :
         RepositoryFiles::ListEntries(Folder, std::string("*") + cstrCOLLECTION_SUFFIX)) {
        const std::string name = file.filename().string();
        // Example: "abcCollection.xml" upper-cases to "ABCCOLLECTION.XML", the suffix is found at
        // offset 3, and the code is "abc".
        const std::string code = name.substr(0, UpperCase(name).find(cstrCOLLECTION_SUFFIX));
        // The item is added before it loads, so that a failure can take it out again by address.
        TRawDataCollection& item = Add();
        try {
            // Runs once for every collection file of the folder, each time before that collection
            // loads.
            UtilityFunctions::ProcessMetadataRemovals(Folder);
            item.Load(code, Folder);
            for (const std::string& warning : item.LoadWarnings) {
                LoadWarnings.push_back(warning);
                if (OnLoadWarning)
                    OnLoadWarning(warning);
            }
        } catch (const std::exception& e) {
            const std::string message = LoadErrorMessage(code, e.what());
            Remove(&item);
            LoadErrors.push_back(message);
            if (OnLoadError)
                OnLoadError(message);
        }
    }
    // Sub-folders are loaded after the folder's own files, so collections end up in depth-first
    // order.
    for (const fs::path& sub : RepositoryFiles::ListSubFolders(Folder))
        LoadFolder(sub);
}

int CountCollectionFiles(const fs::path& Folder) {
    // Uses the same walk and the same mask as LoadFolder, so the count is the number of
    // collections that LoadFolder tries.
    int count = static_cast<int>(
        RepositoryFiles::ListEntries(Folder, std::string("*") + cstrCOLLECTION_SUFFIX).size());
    for (const fs::path& sub : RepositoryFiles::ListSubFolders(Folder))
        count += CountCollectionFiles(sub);
    return count;
}
