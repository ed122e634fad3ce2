/*
 * Implements the result object of one validation run. It owns the raw data and builds the errors
 * dataset over it on first use. It keeps that dataset pointed at whichever raw data is held at the
 * moment, and it passes sorting and error-column calculation on to the dataset. DataFileUnchanged
 * compares the first data file on disk with the stamp recorded when the file was validated: first
 * by metadata, then by a digest of the content. The destructor hands the first data file back to
 * the shared file-access pool.
 */
#include "validation/unitValidatedDataFile.h"

#include "foundation/unitContentDigest.h"
#include "foundation/unitMemTable.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitFileAccessPool.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFindingsByLine.h"

#include <sys/stat.h>

TValidatedDataFile::TValidatedDataFile(TRawDataCollectionValdrix& Collection) : FDataCollection(Collection) {}

TValidatedDataFile::~TValidatedDataFile() {
    // Only the first name is released; a file with no names has taken nothing from the pool.
    if (FileNames.Count() > 0)
        FileAccessPool.ReleaseFile(FileNames[0]);
}

TErrorsDataset& TValidatedDataFile::GetErrors() {
    // Built lazily with whatever raw data is held now, which may still be null; a later SetRawData
    // passes the new pointer on to it.
    if (!FErrors)
        FErrors = std::make_unique<TErrorsDataset>(FDataCollection, FRawData.get());
    return *FErrors;
}

void TValidatedDataFile::SetRawData(std::unique_ptr<TRawDataValdrix> RawData) {
    if (RawData.get() == FRawData.get()) {
        (void)RawData.release(); // the same object: it is already held here
        return;
    }
    // The errors dataset must never point at freed raw data, not even for a moment.
    if (FErrors)
        FErrors->SetRawData(RawData.get());
    // The move frees the previously held raw data only now, after the errors dataset has already
    // been switched away from it.
    FRawData = std::move(RawData);
}

void TValidatedDataFile::SetSummaries(TResultsSummariesOwner Summaries) {
    FSummaries = std::move(Summaries);
}

void TValidatedDataFile::SetUnidentifiedLines(std::unique_ptr<TMemTable> Table) {
    FUnidentifiedLines = std::move(Table);
}

void TValidatedDataFile::SetFindingsByLine(std::unique_ptr<TFindingsByLine> Index) {
    FFindingsByLine = std::move(Index);
}

void TValidatedDataFile::SortErrors() {
    GetErrors().SortByLineNo();
}

void TValidatedDataFile::CalcErrorFields(TDataset& Dataset) {
    GetErrors().CalcErrorFields(Dataset);
}

bool TValidatedDataFile::DataFileUnchanged() const {
    // Without a recorded stamp or a file name, the file counts as changed.
    if (!DataFileStamp.Known || FileNames.Count() == 0)
        return false;
    struct stat Status {};
    // Checks the cheap stat fields first, so hashing happens only when size, type and modification
    // time all match; S_ISREG rejects directories and devices.
    if (::stat(FileNames[0].c_str(), &Status) != 0 || !S_ISREG(Status.st_mode) ||
        Status.st_size != DataFileStamp.Size || Status.st_mtim.tv_sec != DataFileStamp.ModifiedSeconds ||
        Status.st_mtim.tv_nsec != DataFileStamp.ModifiedNanoseconds)
        return false;
    try {
        const TContentDigest Digest = DigestOfFile(FileNames[0]);
        // The digest's length must also equal the recorded size, so content and length both have
        // to match.
        return Digest.Length() == DataFileStamp.Size && Digest.Value() == DataFileStamp.Digest;
    } catch (const EInOutError&) {
        // A read failure while digesting counts as a changed file.
        return false;
    }
}
