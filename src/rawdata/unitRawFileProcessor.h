// The identification pass: reads the data files line by line, types each line by the file format's record
// tree and identification rules, and files it in its record type's indexes.
#pragma once

#include "foundation/unitContentDigest.h"
#include "foundation/unitNotifyEventList.h"
#include "rawdata/UnitRawData.h"
#include "rawdata/unitFileAccessPool.h"
#include "rawdata/unitRawDataIndexBuilder.h"
#include "rawdata/unitRawLineDataset.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMemTable;
class TRawRecordSpec;
class TRawRecordSpecs;

//! The longest line the identification pass reads: a line's length is kept as a 32-bit integer in the
//! indexes and the line datasets. A longer line stops the pass with an EInOutError that names it.
constexpr std::size_t RawMaxLineLength = std::numeric_limits<std::int32_t>::max();

//! The pass over one data file.
class TRawFileProcessor {
public:
    //! A pass over FileName with the file format, the index builder and the table of unidentified lines (none
    //! owned; the builder and the table may be null); one opened line dataset per record type.
    TRawFileProcessor(std::string FileName, const TRawRecordSpecs& RecordSpecs,
                      TRawDataIndexBuilder* IndexBuilder, TMemTable* UnidentifiedLines,
                      bool DrivenByValidator);
    ~TRawFileProcessor();
    TRawFileProcessor(const TRawFileProcessor&) = delete;
    TRawFileProcessor& operator=(const TRawFileProcessor&) = delete;

    //! Opens the file for reading from its first line.
    void Open();
    //! Reads and types the next line; false at the end of the file or when cancelled.
    bool NextLine();
    //! Reports the file's last progress; logs a cancel.
    void Close();

    //! The data file.
    const std::string& FileName() const noexcept { return FFileName; }
    //! The current line's number (lines read so far).
    std::int32_t LineNo() const noexcept { return FLineNo; }
    //! The byte position of the current line.
    std::int64_t LinePos() const noexcept { return FLinePos; }
    //! The current line's text, valid until the next line is read (an identified line is held by the line
    //! dataset of its record type).
    std::string_view Line() const noexcept;
    //! The sum of the lengths of the lines read (line breaks not counted).
    std::int64_t TotalBytes() const noexcept { return FTotalBytes; }
    //! The current line's record type is known.
    bool Identified() const noexcept { return FIdentified; }
    //! The line dataset of the current line's record type; nullptr when unidentified.
    TRawLineDataset* CurrentLine() const noexcept { return FCurrentLine; }
    //! The current line's record type's indexes; nullptr when none.
    TRawDatasetIndexes* CurrentIndexes() const noexcept { return FCurrentIndexes; }
    //! The current line's record type name; '' when unidentified.
    const std::string& CurrentRecordName() const noexcept;
    //! The current line's hierarchy label ('' when none).
    const std::string& CurrentHierarchyLabel() const noexcept { return FCurrentHierarchyLabel; }
    //! The current line's length; 0 when unidentified.
    std::int32_t CurrentLineSize() const noexcept { return FCurrentLineSize; }
    //! The length of the longest unidentified line of this file.
    std::int32_t MaxUnidentifiedLineLength() const noexcept { return FMaxUnidentifiedLineLength; }
    //! The digest of the whole file, taken while it was read, once `Close` has run; null before, after a
    //! cancel or when the rest of the file could not be read.
    const TContentDigest* Digest() const noexcept { return FDigest.get(); }

    //! 0: by the rules; 1: the first line by the rules, every later line as the first top-level record
    //! type; 2: every line as the first top-level record type.
    std::uint8_t IdentificationMode = 0;
    //! An unidentified line raises instead of being recorded.
    bool StrictIdentification = false;
    //! Hierarchy labels are computed when the builder has a hierarchy table.
    bool BuildHierarchyIndex = true;
    //! The longest line read (set before `Open`); a longer one raises EInOutError naming the line.
    std::size_t MaxLineLength = RawMaxLineLength;

private:
    struct TNode {
        const TRawRecordSpec* Spec = nullptr;
        TNode* Parent = nullptr;
        TNode* NextSibling = nullptr;
        std::vector<TNode*> Children;
        int Position = 0; // among its siblings, from 0
        std::unique_ptr<TRawLineDataset> LineDataset;
        TRawDatasetIndexes* Indexes = nullptr;
        bool FieldIndexes = false;
        bool Filed = false; // a line of this file was filed under it
    };

    TNode* AddNode(const TRawRecordSpec& Spec, TNode* Parent, int Position);
    bool Accepts(TNode* Node);
    bool SearchBelow(TNode* Node);
    bool Search();
    TNode* Advance(bool& Accepted);
    void File(TNode* Node);
    void LogRun();
    void RecordUnidentified();

    std::string FFileName;
    const TRawRecordSpecs& FRecordSpecs;
    TRawDataIndexBuilder* FIndexBuilder;
    TMemTable* FUnidentifiedLines;
    bool FDrivenByValidator;
    TTextFileHandle FPooled;
    std::unique_ptr<TTextFile> FReader;
    std::unique_ptr<TContentDigest> FDigest; // of the whole file, once closed
    std::vector<std::unique_ptr<TNode>> FNodes;
    std::vector<TNode*> FTop;
    std::vector<TNode*> FPath;
    std::string FLine;
    std::int32_t FLineNo = 0;
    std::int64_t FLinePos = 0;
    std::int64_t FTotalBytes = 0;
    bool FIdentified = false;
    bool FOpened = false;
    TNode* FCurrent = nullptr;
    TRawLineDataset* FCurrentLine = nullptr;
    TRawDatasetIndexes* FCurrentIndexes = nullptr;
    std::string FCurrentHierarchyLabel;
    std::string FLastHierarchyLabel;
    std::int32_t FCurrentLineSize = 0;
    std::int32_t FMaxUnidentifiedLineLength = 0;
    TNode* FRun = nullptr;
    std::int32_t FRunCount = 0;
    std::int32_t FRunFirstLineNo = 0;
    std::int64_t FRunFirstPos = 0;
    std::int32_t FRunLastLineNo = 0;
    std::int64_t FRunLastPos = 0;
    std::vector<std::byte> FRow;
};

//! The identification pass over the data files of a submission: one file, or one file per top-level record
//! type. Run as its own pass (NextLine until false) or driven line by line by the validator.
class TRawAllFilesProcessor {
public:
    TRawAllFilesProcessor();
    virtual ~TRawAllFilesProcessor();
    TRawAllFilesProcessor(const TRawAllFilesProcessor&) = delete;
    TRawAllFilesProcessor& operator=(const TRawAllFilesProcessor&) = delete;

    //! A new raw data object of the class this pass provides.
    virtual std::unique_ptr<TRawData> CreateRawData();
    //! A new index builder of the class this pass uses.
    virtual std::unique_ptr<TRawDataIndexBuilder> CreateIndexBuilder();

    //! Prepares the pass over FileNames with the file format (not owned); raises for a missing file or for
    //! several files that are not one per top-level record type.
    void StartScan(const TRawRecordSpecs& RecordSpecs, const std::vector<std::string>& FileNames,
                   bool DrivenByValidator);
    //! Reads and types the next line of the submission; false when there is none (or on cancel).
    bool NextLine();
    //! Ends the pass: progress, the summary of records found, OnFinished.
    void FinishScan();
    //! The raw data built from the indexes (caller owns it). Before FinishScan the datasets are not whole:
    //! the raw data then holds none and reports that its scan is unfinished. Raises without indexes.
    virtual std::unique_ptr<TRawData> ProvideRawData();
    //! Hands over the table of unidentified lines (FilePos, LineNo, LineSize).
    std::unique_ptr<TMemTable> DetachUnidentifiedLines();
    //! The file being read; '' when none.
    std::string GetCurrentFileName() const;

    //! Line-index tables go on disk ("FILEINDEXES_ONDISK").
    bool FileIndexesOnDisk = true;
    //! Field index tables go on disk ("RAWDATASET_INDEXES_ONDISK").
    bool RawDatasetIndexesOnDisk = true;
    //! The hierarchy table goes on disk ("HIERARCHYINDEX_ONDISK").
    bool HierarchyIndexOnDisk = true;
    //! Indexes are built.
    bool BuildIndexes = true;
    //! See TRawFileProcessor::IdentificationMode.
    std::uint8_t IdentificationMode = 0;
    //! See TRawFileProcessor::StrictIdentification.
    bool StrictIdentification = false;
    //! Hierarchy labels are kept.
    bool BuildHierarchyIndex = true;
    //! See TRawFileProcessor::MaxLineLength.
    std::size_t MaxLineLength = RawMaxLineLength;
    //! Notified when FinishScan ends, with this object as the sender.
    TNotifyEventList OnFinished;

    //! The current line's line dataset; nullptr when unidentified or at the end.
    TRawLineDataset* CurrentLine() const noexcept { return FCurrentLine; }
    //! The current line's record type name; '' when unidentified.
    const std::string& CurrentRecordName() const noexcept { return FCurrentRecordName; }
    //! The current line's number within its file; -1 when no identified line is current.
    std::int32_t CurrentLineNo() const noexcept { return FCurrentLineNo; }
    //! The current line's hierarchy label.
    const std::string& CurrentHierarchyLabel() const noexcept { return FCurrentHierarchyLabel; }
    //! The current line's length; 0 when no identified line is current.
    std::int32_t CurrentLineSize() const noexcept { return FCurrentLineSize; }
    //! The current line's record type's indexes; nullptr when none.
    TRawDatasetIndexes* CurrentIndexes() const noexcept { return FCurrentIndexes; }
    //! Lines read in all files.
    std::int32_t LinesRead() const noexcept { return FLinesRead; }
    //! The longest unidentified line of all files.
    std::int32_t MaxUnidentifiedLineLength() const noexcept { return FMaxUnidentifiedLineLength; }
    //! The digest of the file of Index taken while it was read, once the pass over it ended; null before
    //! and when none was taken.
    const TContentDigest* FileDigest(std::size_t Index) const noexcept {
        return Index < FDigests.size() ? FDigests[Index].get() : nullptr;
    }
    //! The index builder; nullptr when indexes are not built.
    TRawDataIndexBuilder* IndexBuilder() const noexcept { return FIndexBuilder.get(); }
    //! FinishScan has run.
    bool Finished() const noexcept { return FFinished; }
    //! The pass is driven by the validator.
    bool DrivenByValidator() const noexcept { return FDrivenByValidator; }
    //! The table of unidentified lines while held here.
    TMemTable* UnidentifiedLines() const noexcept { return FUnidentifiedLines.get(); }

private:
    void OpenFileProcessor();
    void CloseFileProcessor();

    const TRawRecordSpecs* FRecordSpecs = nullptr;
    std::vector<std::string> FFileNames;
    std::size_t FCurrentFileIndex = 0;
    std::unique_ptr<TRawFileProcessor> FFileProcessor;
    std::unique_ptr<TRawDataIndexBuilder> FIndexBuilder;
    std::unique_ptr<TMemTable> FUnidentifiedLines;
    std::chrono::steady_clock::time_point FStartTime;
    bool FFinished = false;
    bool FDrivenByValidator = true;
    std::int64_t FBytesDone = 0;
    std::int64_t FTotalBytes = 0;
    std::int32_t FLinesRead = 0;
    int FLastPercent = -1;
    TRawLineDataset* FCurrentLine = nullptr;
    std::string FCurrentRecordName;
    std::int32_t FCurrentLineNo = -1;
    std::string FCurrentHierarchyLabel;
    std::int32_t FCurrentLineSize = 0;
    TRawDatasetIndexes* FCurrentIndexes = nullptr;
    std::int32_t FMaxUnidentifiedLineLength = 0;
    std::vector<std::unique_ptr<TContentDigest>> FDigests; // per file, once its pass ended
};
