/*
 * Runs a batch of data files through validation and the manager's save options, and keeps a CSV
 * resume list of the files not yet validated. TBatchManager owns the TBatchValidatedFile objects,
 * and AddFile points each file's OnStart and OnEnd at the manager, which relays them to
 * OnFileStart and OnFileEnd. ProcessAll writes the resume list, then calls Process on each file
 * until the progress status reports a cancel. Each Process validates, runs the options, rewrites
 * the resume list and turns failures and messages into Notes. LoadResumeList reads the list back
 * with ParseCsv, whose rules match CsvLine.
 */
#include "submission/unitBatchManager.h"

#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "validation/unitValidatedDataFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

std::string CsvLine(const std::vector<std::string>& Fields, bool QuoteBlanks) {
    std::string Line;
    for (std::size_t I = 0; I < Fields.size(); ++I) {
        if (I > 0)
            Line += ',';
        const std::string& Field = Fields[I];
        // With QuoteBlanks a field holding a space is quoted too; a field a "b" is written as "a
        // ""b""" with its inner quotes doubled.
        const bool Quote = Field.find_first_of(QuoteBlanks ? ",\" \r\n" : ",\"\r\n") != std::string::npos;
        if (!Quote) {
            Line += Field;
            continue;
        }
        Line += '"';
        for (char C : Field) {
            if (C == '"')
                Line += '"';
            Line += C;
        }
        Line += '"';
    }
    return Line;
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& Text) {
    std::vector<std::vector<std::string>> Records;
    std::vector<std::string> Record;
    std::string Field;
    // FieldStarted tells an empty field from a blank line, so EndRecord drops blank lines but
    // keeps the line a, as the two fields "a" and "".
    bool Quoted = false, FieldStarted = false;
    const auto EndRecord = [&] {
        if (FieldStarted || !Record.empty()) {
            Record.push_back(std::move(Field));
            Records.push_back(std::move(Record));
        }
        Record.clear();
        Field.clear();
        FieldStarted = false;
    };
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (Quoted) {
            if (C == '"') {
                // Inside quotes a doubled quote stands for one quote; a single quote ends the
                // quoted part but not the field, so any text after it joins the same field.
                if (I + 1 < Text.size() && Text[I + 1] == '"') {
                    Field += '"';
                    ++I;
                } else {
                    Quoted = false;
                }
            } else {
                Field += C;
            }
            continue;
        }
        if (C == '"') {
            Quoted = true;
            FieldStarted = true;
        } else if (C == ',') {
            Record.push_back(std::move(Field));
            Field.clear();
            FieldStarted = true;
        } else if (C == '\r' || C == '\n') {
            // CR LF counts as one break; a lone CR or LF also ends a record.
            if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
                ++I;
            EndRecord();
        } else {
            Field += C;
            FieldStarted = true;
        }
    }
    // Flushes a last record that has no trailing line break; empty text gives no records.
    EndRecord();
    return Records;
}

TBatchValidatedFile::TBatchValidatedFile(std::string FileName, TRawDataCollectionValdrix* Collection,
                                         std::string CollectionCode)
    : Collection(Collection), CollectionCode(Collection ? Collection->Code : std::move(CollectionCode)),
      FileName(std::move(FileName)) {}

TBatchValidatedFile::~TBatchValidatedFile() = default;

void TBatchValidatedFile::Process() {
    if (OnStart)
        OnStart(this, *this);
    // OnEnd fires from this guard's destructor, so every return after OnStart reports the end, and
    // so does an exception raised below.
    struct TEndGuard {
        TBatchValidatedFile& File;
        ~TEndGuard() {
            if (File.OnEnd)
                File.OnEnd(&File, File);
        }
    } End{*this};
    // The bank is cleared for each file so that the messages turned into notes below belong to
    // this file alone.
    ProcessingMessageBank.Clear();
    // A file whose code matched no collection is noted and never validated; Processed stays false,
    // so any later save keeps it on the resume list.
    if (!Collection) {
        Notes.push_back("Unknown data collection \"" + CollectionCode + "\"");
        return;
    }
    std::string Failure;
    bool Failed = false, InOptions = false;
    try {
        // A cancel during validation skips the options; InOptions tells a failure in the options
        // from one in validation.
        Validate();
        if (!ProgressStatus.Cancelled) {
            InOptions = true;
            RunOptions();
        }
    } catch (const std::exception& Error) {
        Failed = true;
        Failure = Error.what();
    } catch (...) {
        Failed = true;
        Failure = "Unknown error";
    }
    // The file leaves the resume list only now that its options are done, so that a run that dies in the
    // middle of an upload offers the file again.
    if (Processed && Manager)
        Manager->SaveResumeList();
    if (Failed) {
        Notes.push_back("Exception \"" + Failure + "\" encountered during processing.");
        // The options a failed one kept from running say what did not happen.
        if (InOptions && Manager)
            Notes.insert(Notes.end(), Manager->Options.NotRun().begin(), Manager->Options.NotRun().end());
        return;
    }
    // A file whose validation stopped early fails; the note says why.
    if (ValidatedFile && ValidatedFile->StoppedEarly())
        Notes.push_back(ValidatedFile->AcceptanceMessage);
    // Each message is followed by an empty note as a separator.
    if (ProcessingMessageBank.Count() > 0) {
        Notes.push_back("Processing messages:");
        for (const std::string& Message : ProcessingMessageBank.Messages().Lines()) {
            Notes.push_back(Message);
            Notes.push_back("");
        }
    }
}

void TBatchValidatedFile::Validate() {
    if (!ValidationRunFactory)
        throw EValidationRunUnavailable("No validation run is installed");
    // A fresh run object is made for each file and freed right after ProcessFile, while its result
    // stays in ValidatedFile; Processed is set only when ProcessFile returned without raising.
    std::unique_ptr<TValidationRunAbstract> Run = ValidationRunFactory();
    ValidatedFile = Run->ProcessFile(FileName, *Collection);
    Run.reset();
    Processed = true;
}

void TBatchValidatedFile::RunOptions() {
    if (Manager && ValidatedFile)
        Manager->Options.RunAll(*ValidatedFile);
}

TBatchManager::TBatchManager(TPlyxValidationSystem& System) : System(System), Options(System) {
    Options.Load();
}

TBatchManager::~TBatchManager() {
    FreeFiles();
}

void TBatchManager::RefuseWhileRunning(const char* Refusal) const {
    if (FRunning)
        throw EBatchRunning(Refusal);
}

// The lambdas capture the manager, which owns the file, so the relay lasts as long as the file
// does.
TBatchValidatedFile& TBatchManager::AddFile(std::unique_ptr<TBatchValidatedFile> File) {
    RefuseWhileRunning("A file cannot be added to a batch while it runs.");
    File->Manager = this;
    File->OnStart = [this](void*, TBatchValidatedFile& F) { DoFileStart(F); };
    File->OnEnd = [this](void*, TBatchValidatedFile& F) { DoFileEnd(F); };
    Files.push_back(std::move(File));
    return *Files.back();
}

void TBatchManager::DoFileStart(TBatchValidatedFile& File) {
    if (OnFileStart)
        OnFileStart(this, File);
}

void TBatchManager::DoFileEnd(TBatchValidatedFile& File) {
    if (OnFileEnd)
        OnFileEnd(this, File);
}

void TBatchManager::Clear() {
    RefuseWhileRunning("The files of a batch cannot be cleared while it runs.");
    FreeFiles();
}

void TBatchManager::FreeFiles() {
    while (!Files.empty())
        Files.pop_back();
}

bool TBatchManager::ProcessAll() {
    // A call from inside a running batch, such as from a relayed event, returns without touching
    // the files.
    if (FRunning)
        return false;
    FRunning = true;
    // The guard clears FRunning on every exit, an exception from Process included.
    struct TReset {
        bool& Running;
        ~TReset() { Running = false; }
    } Reset{FRunning};
    ProgressStatus.Cancelled = false;
    // Written before the first file so that a run that dies early offers every unprocessed file
    // again.
    SaveResumeList();
    // After a cancel the loop still walks the remaining files but processes none of them.
    for (const auto& File : Files)
        if (!ProgressStatus.Cancelled)
            File->Process();
    return true;
}

std::string TBatchManager::GetResumeListFileName() {
    return (fs::path(FilesAndFolderUtils::GetLocalAppDataFolder()) / "BatchedFiles.csv").string();
}

bool TBatchManager::ResumeListExists() {
    std::error_code Ignored;
    return fs::is_regular_file(GetResumeListFileName(), Ignored);
}

void TBatchManager::SaveResumeList() {
    // While cancelled the last list written stays on disk, so the files not yet validated remain
    // offered.
    if (ProgressStatus.Cancelled)
        return;
    std::string Text;
    for (const auto& File : Files)
        if (!File->Processed)
            Text += CsvLine({File->CollectionCode, File->FileName}) + "\r\n";
    const std::string FileName = GetResumeListFileName();
    // With nothing left the file is removed, errors ignored, and ResumeListExists turns false.
    if (Text.empty()) {
        std::error_code Ignored;
        fs::remove(FileName, Ignored);
        return;
    }
    fs::create_directories(fs::path(FileName).parent_path());
    FilesAndFolderUtils::SaveFileAtomic(FileName, Text);
}

void TBatchManager::LoadResumeList() {
    if (!ResumeListExists())
        return;
    std::ifstream In(GetResumeListFileName(), std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    for (const auto& Record : ParseCsv(Text.str())) {
        // Records with fewer than two fields are skipped; fields past the second are ignored.
        if (Record.size() < 2)
            continue;
        TRawDataCollectionValdrix* Collection =
            System.DataCollections() ? System.DataCollections()->FindByCode(Record[0]) : nullptr;
        // A code with no loaded collection still yields a file with a null Collection, which
        // Process then reports; these files have no Manager, so their Process neither relays
        // events nor rewrites the resume list.
        Files.push_back(std::make_unique<TBatchValidatedFile>(Record[1], Collection, Record[0]));
    }
}
