// The comparative frequency counts check: the fields named by the gathered frequency-count tables of a data
// collection that its file format lacks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TRawDataCollection;

//! The root of the gathered tables: MetadataPath less its trailing "/", then "/../Comparative Frequency
//! Counts".
std::string FrequencyCountsRoot(const std::string& MetadataPath);

//! The files named FileName (ignoring case) in Folder, then in each of its sub-folders scanned the same way;
//! entries in name order ignoring case, links to folders not followed; none for a missing folder.
std::vector<std::filesystem::path> ScanForFrequencyFiles(const std::filesystem::path& Folder,
                                                         const std::string& FileName);

//! The check's report for Collection over the tables below MetadataPath's root: "No files found in <root>",
//! or one line per field name of each table (its "FieldName" column) that no top-level record type of the
//! collection has (exact case), "Field <name> not found in <code> recordspecs (<sub-folder>)"; then
//! "<File Check Completed>". Raises an error naming a table that cannot be read or lacks "FieldName".
std::vector<std::string> CheckFrequencyCounts(const TRawDataCollection& Collection,
                                              const std::string& MetadataPath);
