// The generators of conversion units: C++ units declaring a data collection's record types with their
// identification functions, and units mapping one collection's data files into another's layout.
#pragma once

#include <filesystem>
#include <string>

class TRawDataCollection;

//! A generated unit: the header's and the source's names and texts.
struct TGeneratedUnit {
    std::string HeaderName; //!< "unit<code>Records.h", "unitMapping<F>TO<T>.h"
    std::string Header;     //!< the header's text
    std::string SourceName; //!< the ".cpp" file's name
    std::string Source;     //!< the ".cpp" file's text
};

//! Name as a C++ identifier: blanks, hyphens and every other character outside [A-Za-z0-9_] become "_", a
//! leading digit gets "_" in front and a C++ keyword "_" after.
std::string ConversionIdentifier(const std::string& Name);

//! The record-type unit of Collection (with its file format loaded): one struct per record type, depth first,
//! with one member per field, and the identification function of each record type whose rule translates. Date
//! is written as it stands ("DD/MM/YYYY").
TGeneratedUnit GenerateRecordTypesUnit(const TRawDataCollection& Collection, const std::string& Date);

//! The unit mapping data files of From into the layout of To (both with their file formats loaded), for use
//! with both collections' record-type units.
TGeneratedUnit GenerateMappingUnit(const TRawDataCollection& From, const TRawDataCollection& To,
                                   const std::string& Date);

//! The folder generated units go to: "GeneratedUnits" in ProgramFolder, or in UserFolder when the program's
//! folder cannot be written; created when missing.
std::filesystem::path GeneratedUnitsFolder(const std::filesystem::path& ProgramFolder,
                                           const std::filesystem::path& UserFolder);

//! Writes Unit's two files into Folder, replacing them; the header's full name.
std::filesystem::path WriteGeneratedUnit(const TGeneratedUnit& Unit, const std::filesystem::path& Folder);
