// Compiling lookup tables: each "lookup*.XML" of a folder written beside it as a ".DAT" table file, which the
// loaders prefer, and removing those files again.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

class TRawDataCollection;
class TRawDataCollections;

//! Writes the ".DAT" of every "lookup*.XML" of Folder (names matched ignoring case) whose ".DAT" is missing
//! or older than the XML (equal times are up to date), through the table file writer that replaces a file
//! only when the whole file is written, and sends "Compiled \"<file>\"" as the progress channel's status text
//! for each. Raises an error naming a ".DAT" that cannot be written. The files written, in order.
std::vector<std::filesystem::path> CompileLookupFolder(const std::filesystem::path& Folder);

//! Told about each compiled table deleted (Error empty) or that could not be deleted (Error the reason).
using TLookupDeleteEvent = std::function<void(const std::filesystem::path& File, const std::string& Error)>;

//! Deletes one file; false with Error set when it cannot.
using TRemoveFile = std::function<bool(const std::filesystem::path& File, std::error_code& Error)>;

//! Deletes every "lookup*.DAT" of Folder (ignoring case) with Remove (the file system's when empty); a file
//! that cannot be deleted is reported and the others are still deleted.
void DeleteCompiledLookups(const std::filesystem::path& Folder, const TLookupDeleteEvent& OnEach,
                           const TRemoveFile& Remove = {});

//! The folders whose lookup tables are compiled for Selected: its own folder, then the Shared folders of
//! every collection of All, in order (a folder shared by several collections is visited once per collection).
std::vector<std::filesystem::path> LookupCompileFolders(const TRawDataCollection& Selected,
                                                        const TRawDataCollections& All);
