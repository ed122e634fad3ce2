// The headless validator: validates one data file through the validation system as the window does and
// writes the findings, the record counts by action and the acceptance verdict as tab-separated lines.

#include "common/Exceptions.h"
#include "foundation/unitDataset.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitStartup.h"
#include "foundation/unitTempFileManager.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"
#include "validation/unitValidatedDataFile.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

//! The exit status of a run that stopped before the end of the file (at the critical exception limit, or
//! cancelled): its results are printed, but they are not those of the whole file.
const int cintSTOPPED_STATUS = 3;

const char* const cstrUSAGE =
    "usage: valdrix2-validate [--metadata DIR] [--scripts] --collection CODE DATAFILE";

struct TArguments {
    std::string Metadata;
    bool Scripts = false;
    std::string Collection;
    std::string DataFile;
};

//! The arguments, or false with a message for arguments that do not make one validation.
bool ParseArguments(int Argc, char** Argv, TArguments& Arguments, std::string& Message) {
    for (int i = 1; i < Argc; ++i) {
        const std::string Argument = Argv[i];
        if (Argument == "--metadata" || Argument == "--collection") {
            if (i + 1 >= Argc) {
                Message = Argument + " needs a value";
                return false;
            }
            (Argument == "--metadata" ? Arguments.Metadata : Arguments.Collection) = Argv[++i];
        } else if (Argument == "--scripts") {
            Arguments.Scripts = true;
        } else if (Argument.size() > 1 && Argument[0] == '-') {
            Message = "unknown option " + Argument;
            return false;
        } else if (Arguments.DataFile.empty()) {
            Arguments.DataFile = Argument;
        } else {
            Message = "only one data file can be validated";
            return false;
        }
    }
    if (Arguments.Collection.empty())
        Message = "--collection is missing";
    else if (Arguments.DataFile.empty())
        Message = "the data file is missing";
    return Message.empty();
}

//! Points the performance options at a private copy with "ALWAYS_USE_XML_SCRIPTS" set, for this run only.
void UseScriptsForThisRun() {
    TPerformanceOptions& Options = PerformanceOptions();
    const std::string Original = Options.FileName();
    const std::string Copy =
        (fs::path(TempFileManager().Folder()) / TPerformanceOptions::OptionsFileName).string();
    std::error_code Error;
    if (fs::exists(Original, Error))
        FilesAndFolderUtils::CopyFile(Original, Copy);
    Options.SetFileName(Copy);
    Options.SetAlwaysUseXMLScripts(true);
}

std::string Text(TDataset& Dataset, const char* Column) {
    TField* Field = Dataset.FindField(Column);
    return Field ? Field->AsString() : std::string();
}

//! A text on one output line: line breaks and tabs become blanks.
std::string OneLine(std::string Value) {
    for (char& C : Value)
        if (C == '\r' || C == '\n' || C == '\t')
            C = ' ';
    return Value;
}

void PrintResults(TValidatedDataFile& File) {
    TMemTable& Errors = File.GetErrors().Table();
    for (Errors.First(); !Errors.Eof(); Errors.Next())
        std::cout << "FINDING\t" << Text(Errors, TErrorsDataset::cstrLINENO) << '\t'
                  << Text(Errors, TErrorsDataset::cstrRECORDNAME) << '\t'
                  << Text(Errors, TErrorsDataset::cstrFIELDNAME) << '\t'
                  << Text(Errors, TErrorsDataset::cstrERRORCODE) << '\t'
                  << Text(Errors, TErrorsDataset::cstrACTION) << '\n';
    if (TResultsSummaries* Summaries = File.Summaries()) {
        auto& ByRecord = Summaries->SummariesByRecord();
        for (int i = 0; i < ByRecord.GetCount(); ++i) {
            TSummaryDataset& Summary = ByRecord.GetItem(i);
            for (const TValidateAction Action : cintACTIONS_IN_REPORTING_ORDER)
                if (const std::int32_t Count = Summary.GetActionCount(Action); Count > 0)
                    std::cout << "RECORDS\t" << Summary.RecordName() << '\t' << cstrACTIONS[Action] << '\t'
                              << Count << '\n';
        }
    }
    const int Unidentified = File.UnidentifiedLines() ? File.UnidentifiedLines()->RecordCount() : 0;
    std::cout << "UNIDENTIFIED\t" << Unidentified << '\n';
    if (File.StoppedEarly())
        std::cout << "STOPPED\t" << OneLine(File.AcceptanceMessage) << '\n';
    std::cout << "ACCEPTED\t" << (File.Accepted ? 'Y' : 'N') << '\n';
    std::cout << "MESSAGE\t" << OneLine(File.AcceptanceMessage) << '\n';
    // The messages the run banked for the user's attention, such as lookup tables that were not found.
    for (const std::string& Banked : ProcessingMessageBank.Messages().Lines())
        std::cout << "NOTICE\t" << OneLine(Banked) << '\n';
}

void PrintLoadErrors(const std::vector<std::string>& Errors) {
    for (const std::string& Error : Errors)
        std::cerr << "valdrix2-validate: " << Error << '\n';
}

int Run(const TArguments& Arguments) {
    if (Arguments.Scripts)
        UseScriptsForThisRun();
    TPlyxValidationSystem& System = ValidationSystem();
    // A file of the user's that could not be read (options, history) is moved aside and named here.
    System.OnUserFileNotice = [](const std::string& Notice) {
        std::cerr << "valdrix2-validate: notice: " << Notice << '\n';
    };
    for (const std::string& Notice : System.TakeUserFileNotices())
        System.OnUserFileNotice(Notice);
    const std::string Metadata =
        Arguments.Metadata.empty() ? System.DefaultMetadataPath() : Arguments.Metadata;
    // Every collection that could not be loaded is named with its error, as the window's start-up shows them.
    try {
        System.InitializeWithMetadataPath(Metadata);
    } catch (const ENoDataCollections& Error) {
        PrintLoadErrors(Error.LoadErrors());
        throw;
    }
    PrintLoadErrors(System.LoadErrors());
    InstallProcessFile(&System);
    SetUpProcessingLogs(TempFileManager().Folder(), System.ReadUserOption("EnableLog", "N"));
    if (!System.DataCollections()->FindByCode(Arguments.Collection)) {
        // A collection whose load failed is there: its error is printed above.
        const std::vector<std::string>& Failed = System.LoadErrors();
        if (std::any_of(Failed.begin(), Failed.end(), [&](const std::string& Error) {
                return TRawDataCollections::IsLoadErrorOf(Error, Arguments.Collection);
            }))
            throw Exception("Data collection \"" + Arguments.Collection + "\" could not be loaded from " +
                            System.MetadataPath() + "; its error is above.");
        throw Exception("Data collection \"" + Arguments.Collection + "\" not found in " +
                        System.MetadataPath());
    }
    System.CommandProcessor().AddCommand(std::make_unique<TProcessFileCommand>(
        fs::absolute(Arguments.DataFile).string(), Arguments.Collection));
    System.CommandProcessor().ExecuteNextCommand();
    TValidatedDataFile* File = System.CurrentFile();
    if (!File)
        throw Exception("The validation produced no validated file.");
    PrintResults(*File);
    std::cout.flush();
    if (!std::cout.good())
        return 1;
    return File->StoppedEarly() ? cintSTOPPED_STATUS : 0;
}

} // namespace

int main(int Argc, char** Argv) {
    TArguments Arguments;
    std::string Message;
    if (!ParseArguments(Argc, Argv, Arguments, Message)) {
        std::cerr << "valdrix2-validate: " << Message << '\n' << cstrUSAGE << '\n';
        return 2;
    }
    try {
        const int Status = Run(Arguments);
        ValidationSystem().CloseFile();
        ShutDownProcessingLogs();
        return Status;
    } catch (const std::exception& Error) {
        std::cout.flush();
        std::cerr << "valdrix2-validate: " << Error.what() << '\n';
        ShutDownProcessingLogs();
        return 1;
    }
}
