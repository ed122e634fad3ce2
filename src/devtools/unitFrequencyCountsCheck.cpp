/*
 * Finds every frequency-count table of a collection below a folder beside the metadata path and
 * reports the field names those tables use that the collection's top-level record types do not
 * define. FrequencyCountsRoot gives the root, ScanForFrequencyFiles collects the matching files
 * recursively, and CheckFrequencyCounts loads each one and compares its FieldName column with a
 * set of known names.
 */
#include "devtools/unitFrequencyCountsCheck.h"

#include "common/Exceptions.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollections.h"
#include "metadata/unitRawDataSpecs.h"
#include "metadata/unitRepositoryFiles.h"

#include <set>

namespace fs = std::filesystem;

std::string FrequencyCountsRoot(const std::string& MetadataPath) {
    std::string Root = MetadataPath;
    // Trailing slashes are removed, but a lone "/" stays: "/meta//" gives "/meta/../Comparative
    // Frequency Counts".
    while (Root.size() > 1 && Root.back() == '/')
        Root.pop_back();
    return Root + "/../Comparative Frequency Counts";
}

std::vector<fs::path> ScanForFrequencyFiles(const fs::path& Folder, const std::string& FileName) {
    std::vector<fs::path> Found = RepositoryFiles::ListFiles(Folder, FileName);
    for (const fs::path& Sub : RepositoryFiles::ListSubFolders(Folder)) {
        std::vector<fs::path> Inner = ScanForFrequencyFiles(Sub, FileName);
        Found.insert(Found.end(), Inner.begin(), Inner.end());
    }
    return Found;
}

std::vector<std::string> CheckFrequencyCounts(const TRawDataCollection& Collection,
                                              const std::string& MetadataPath) {
    const std::string Root = FrequencyCountsRoot(MetadataPath);
    // Names the tables may use: the fields of the top-level record types, exactly as written.
    std::set<std::string> Known;
    // Only the top-level record types are read, so a name defined only by a nested record type is
    // reported.
    if (Collection.RecordSpecs)
        for (int r = 0; r < Collection.RecordSpecs->GetCount(); ++r) {
            const TRawRecordSpec& Spec = Collection.RecordSpecs->GetItem(r);
            for (int f = 0; f < Spec.GetFieldCount(); ++f)
                Known.insert(Spec.GetField(f).Name);
        }
    const std::vector<fs::path> Files =
        ScanForFrequencyFiles(Root, "Comparative_" + Collection.Code + "_FrequencyCounts.xml");
    std::vector<std::string> Lines;
    if (Files.empty())
        Lines.push_back("No files found in " + Root);
    for (const fs::path& File : Files) {
        const fs::path Relative = File.lexically_relative(Root);
        // The sub-folder is the first path element below the root, and it is empty for a file that
        // lies directly in the root: "2019/a.xml" gives "2019".
        const std::string SubFolder =
            std::distance(Relative.begin(), Relative.end()) > 1 ? Relative.begin()->string() : std::string();
        TXMLDataset Table;
        try {
            Table.SetFileName(File.string());
            Table.LoadXML();
        } catch (const std::exception& Failure) {
            throw EInOutError("The frequency counts \"" + File.string() +
                              "\" cannot be read: " + Failure.what());
        }
        if (!Table.FindField("FieldName"))
            throw EInOutError("The frequency counts \"" + File.string() + "\" have no column \"FieldName\".");
        for (Table.First(); !Table.Eof(); Table.Next()) {
            const std::string Name = Table.FieldByName("FieldName").AsString();
            if (!Known.count(Name))
                Lines.push_back("Field " + Name + " not found in " + Collection.Code + " recordspecs (" +
                                SubFolder + ")");
        }
    }
    // The closing line is added even when no files were found.
    Lines.push_back("<File Check Completed>");
    return Lines;
}
