// The result of validating one data file: its raw data, findings, summaries, counts and acceptance verdict.
#pragma once

#include "common/unitStringList.h"

#include <cstdint>
#include <memory>
#include <string>

class TDataset;
class TErrorsDataset;
class TFindingsByLine;
class TMemTable;
class TRawDataCollectionValdrix;
class TRawDataValdrix;
class TResultsSummaries;

//! Frees the summaries of a validated file with the function of the unit that made them.
struct TResultsSummariesDeleter {
    //! Frees one summaries object; set by the maker.
    void (*Free)(TResultsSummaries* Summaries) = nullptr;
    //! Frees Summaries when it and the function are set.
    void operator()(TResultsSummaries* Summaries) const noexcept {
        if (Summaries && Free)
            Free(Summaries);
    }
};
//! Owned summaries of a validated file.
using TResultsSummariesOwner = std::unique_ptr<TResultsSummaries, TResultsSummariesDeleter>;

//! The data file as it was validated: size, time of its last change and a digest of its bytes.
struct TDataFileStamp {
    bool Known = false;                   //!< the run recorded the stamp
    std::int64_t Size = 0;                //!< bytes
    std::int64_t ModifiedSeconds = 0;     //!< time of the last change, seconds since 1970
    std::int64_t ModifiedNanoseconds = 0; //!< and its nanoseconds
    std::uint64_t Digest = 0;             //!< digest of the bytes (TContentDigest)
};

//! The result of one validation run; owns its raw data, errors dataset, summaries and unidentified lines.
class TValidatedDataFile {
public:
    //! A file validated against Collection (not owned): no file names, no errors, raw data or summaries yet.
    explicit TValidatedDataFile(TRawDataCollectionValdrix& Collection);
    //! Lets the data file go from the shared file pool and frees what the file owns.
    ~TValidatedDataFile();
    TValidatedDataFile(const TValidatedDataFile&) = delete;
    TValidatedDataFile& operator=(const TValidatedDataFile&) = delete;

    //! The collection the file was validated against.
    TRawDataCollectionValdrix& DataCollection() const noexcept { return FDataCollection; }
    //! The errors dataset, made on the first call with the file's collection and raw data.
    TErrorsDataset& GetErrors();
    //! True when the errors dataset has been made.
    bool HasErrors() const noexcept { return FErrors != nullptr; }
    //! The raw data; null until given.
    TRawDataValdrix* RawData() const noexcept { return FRawData.get(); }
    //! Takes RawData over (the raw data held before is freed) and hands it to the errors dataset.
    void SetRawData(std::unique_ptr<TRawDataValdrix> RawData);
    //! The summaries; null until given.
    TResultsSummaries* Summaries() const noexcept { return FSummaries.get(); }
    //! Takes Summaries over (those held before are freed).
    void SetSummaries(TResultsSummariesOwner Summaries);
    //! The table of the lines no record type claimed (FilePos, LineNo, LineSize); null until given.
    TMemTable* UnidentifiedLines() const noexcept { return FUnidentifiedLines.get(); }
    //! Takes the table of unidentified lines over.
    void SetUnidentifiedLines(std::unique_ptr<TMemTable> Table);
    //! Orders the findings by line number.
    void SortErrors();
    //! The findings-by-line index; null until given (the views build it when first needed).
    TFindingsByLine* FindingsByLine() const noexcept { return FFindingsByLine.get(); }
    //! Takes the findings-by-line index over.
    void SetFindingsByLine(std::unique_ptr<TFindingsByLine> Index);
    //! Computes the readable error columns of the current row of Dataset, a dataset carrying the errors
    //! columns (found by name).
    void CalcErrorFields(TDataset& Dataset);

    //! The data file names; the validation run puts the one data file here.
    TStringList FileNames;
    //! The validation run completed.
    bool Validated = false;
    //! The text of the collection's acceptance message rule.
    std::string AcceptanceMessage;
    //! The verdict of the acceptance indicator rule.
    bool Accepted = false;
    //! Validation stopped at the limit of critical findings.
    bool CriticalLimitReached = false;
    //! Validation was cancelled before it reached the end of the file.
    bool Cancelled = false;
    //! True when validation stopped before the end of the file (at the critical limit or cancelled): such a
    //! file never passes, and its acceptance message says why.
    bool StoppedEarly() const noexcept { return CriticalLimitReached || Cancelled; }
    //! The length of the longest unidentified line.
    std::int32_t MaxUnidentifiedLineLength = 0;
    //! The number of lines read from the data file.
    std::int32_t LineCount = 0;
    //! The first data file as the run read it.
    TDataFileStamp DataFileStamp;

    //! True when the first data file is the file that was validated: same size, time of its last change and
    //! digest; false when the stamp is unknown or the file cannot be read.
    bool DataFileUnchanged() const;
    //! The text of the refusal to use a data file that changed since it was validated.
    static constexpr const char* cstrFILE_CHANGED =
        "The file has changed since it was validated; validate it again before uploading.";

private:
    TRawDataCollectionValdrix& FDataCollection;
    // Freed in reverse order: the summaries and the errors borrow the raw data.
    std::unique_ptr<TRawDataValdrix> FRawData;
    std::unique_ptr<TMemTable> FUnidentifiedLines;
    std::unique_ptr<TErrorsDataset> FErrors;
    std::unique_ptr<TFindingsByLine> FFindingsByLine; // reads FErrors
    TResultsSummariesOwner FSummaries;
};
