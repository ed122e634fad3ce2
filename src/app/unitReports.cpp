/*
 * Factories for the program's reports. Each one builds one report type on the validation system's
 * current file (or, for the data collection format report, on the collection given), prepares it
 * and hands it back owned by the caller. A further helper writes a report's layout to a PDF file
 * in a given folder.
 */
#include "app/unitReports.h"

#include "app/reportDataCollectionFormat.h"
#include "app/reportDatasetDetail.h"
#include "app/reportDatasetSummary.h"
#include "app/reportErrorDetail.h"
#include "app/reportErrorDetailMondrel.h"
#include "app/reportErrorSummary.h"
#include "app/reportFieldFrequencies.h"
#include "app/reportValidationSummary.h"
#include "common/Exceptions.h"
#include "ui/unitReportOutput.h"
#include "validation/unitPlyxValidator.h"

#include <QFile>

#include <filesystem>

namespace unitReports {

namespace {

//! The validated file the factories read: the validation system's current file.
TValidatedDataFile& CurrentFile() {
    // Throws rather than returning null, so every file report factory fails in the same way when
    // no file is open.
    TValidatedDataFile* File = ValidationSystem().CurrentFile();
    if (!File)
        throw Exception("No validated file is open: validate a data file before making its reports.");
    return *File;
}

template <class TReport, class... TArgs> std::unique_ptr<TrptBase> Prepared(TArgs&... Args) {
    // The arguments reach the constructor as lvalues, so a reference parameter binds to the
    // caller's object. If PrepareReport throws, the unique_ptr frees the report.
    auto Report = std::make_unique<TReport>(Args...);
    Report->PrepareReport();
    return Report;
}

} // namespace

std::unique_ptr<TrptBase> CreateValidationSummaryReport() {
    return Prepared<TrptValidationSummary>(CurrentFile());
}

std::unique_ptr<TrptBase> CreateDatasetSummaryReport() {
    return Prepared<TrptDatasetSummary>(CurrentFile());
}

std::unique_ptr<TrptBase> CreateErrorSummaryReport() {
    return Prepared<TrptErrorSummary>(CurrentFile());
}

std::unique_ptr<TrptBase> CreateDatasetDetailReport() {
    return Prepared<TrptDatasetDetail>(CurrentFile());
}

std::unique_ptr<TrptBase> CreateErrorDetailReport() {
    return Prepared<TrptErrorDetail>(CurrentFile());
}

std::unique_ptr<TrptBase> CreateErrorDetailMondrelReport() {
    return Prepared<TrptErrorDetailMondrel>(CurrentFile());
}

std::unique_ptr<TrptBase> CreateFieldFrequenciesReport() {
    return Prepared<TrptFieldFrequencies>(CurrentFile());
}

std::unique_ptr<TrptBase> CreateDataCollectionFormatReport(TRawDataCollectionValdrix& Collection) {
    return Prepared<TrptDataCollectionFormat>(Collection);
}

std::string WriteReportPdf(const TrptBase& Report, const std::string& Folder) {
    // The name is the report's document name with ".pdf" added, so folder /tmp and name Errors
    // give /tmp/Errors.pdf. The same path is returned.
    const std::filesystem::path FileName = std::filesystem::path(Folder) / (Report.DocumentName() + ".pdf");
    WriteReportPdfFile(Report.GetReport(), QFile::decodeName(FileName.string().c_str()));
    return FileName.string();
}

} // namespace unitReports
