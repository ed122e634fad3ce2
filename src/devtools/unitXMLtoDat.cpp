/*
 * Compiles a folder's lookup tables: each stale "lookup*.XML" is loaded and written beside itself
 * as a ".DAT" table. It can also delete all compiled tables of a folder and list the folders to
 * compile for a collection. CompileLookupFolder and DeleteCompiledLookups act on one folder each;
 * LookupCompileFolders supplies the folders a caller walks through.
 */
#include "devtools/unitXMLtoDat.h"

#include "common/Exceptions.h"
#include "foundation/unitDatTable.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollections.h"
#include "metadata/unitRepositoryFiles.h"

namespace fs = std::filesystem;

namespace {
// True when Dat exists and is not older than Xml.
bool UpToDate(const fs::path& Xml, const fs::path& Dat) {
    // Any error on either file counts as not up to date, so in doubt the table is compiled again.
    std::error_code Error;
    if (!fs::is_regular_file(Dat, Error))
        return false;
    const auto DatTime = fs::last_write_time(Dat, Error);
    if (Error)
        return false;
    const auto XmlTime = fs::last_write_time(Xml, Error);
    // Equal times count as up to date; only a strictly newer XML triggers a compile.
    return !Error && DatTime >= XmlTime;
}
} // namespace

std::vector<fs::path> CompileLookupFolder(const fs::path& Folder) {
    std::vector<fs::path> Written;
    for (const fs::path& Xml : RepositoryFiles::ListFiles(Folder, "lookup*.XML")) {
        const std::string DatName = Xml.stem().string() + ".DAT";
        // A compiled table already there under another letter case is the one the loaders find: replace it.
        const fs::path Dat = RepositoryFiles::FindFileNoCase(Folder, DatName).value_or(Folder / DatName);
        if (UpToDate(Xml, Dat))
            continue;
        TXMLDataset Table;
        Table.SetFileName(Xml.string());
        // An error while loading the XML passes through unchanged. Only write failures below are
        // rewrapped to name the ".DAT".
        Table.LoadXML();
        try {
            TDatTableFormat::SaveToFile(Table, Dat.string());
        } catch (const std::exception& Failure) {
            throw EInOutError("The compiled lookup table " + QuotedFileName(Dat) +
                              " cannot be written: " + Failure.what());
        }
        Written.push_back(Dat);
        ProgressStatus.SetStatusText("Compiled " + QuotedFileName(Dat));
    }
    return Written;
}

void DeleteCompiledLookups(const fs::path& Folder, const TLookupDeleteEvent& OnEach,
                           const TRemoveFile& Remove) {
    for (const fs::path& Dat : RepositoryFiles::ListFiles(Folder, "lookup*.DAT")) {
        // A fresh error code for each file keeps one failure from being reported again for the
        // next file.
        std::error_code Error;
        // Remove's return value is not used; success or failure is read from Error alone.
        if (Remove)
            Remove(Dat, Error);
        else
            fs::remove(Dat, Error);
        if (OnEach)
            OnEach(Dat, Error ? Error.message() : std::string());
    }
}

std::vector<fs::path> LookupCompileFolders(const TRawDataCollection& Selected,
                                           const TRawDataCollections& All) {
    // Duplicates are kept: two collections sharing a folder make it appear twice.
    std::vector<fs::path> Folders{Selected.Folder};
    for (int i = 0; i < All.GetCount(); ++i)
        for (const fs::path& Shared : All.GetItem(i).SharedFolderPaths)
            Folders.push_back(Shared);
    return Folders;
}
