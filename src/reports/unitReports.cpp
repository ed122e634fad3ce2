/*
 * Creates each report, prepares it and returns it. Every factory that takes no system uses
 * ValidationSystem(). The file factories take the system's current validated file and raise when
 * there is none. Prepared makes the report, hands it the system, then runs PrepareReport, so the
 * caller gets either a prepared report or the exception. WriteReportPdf writes a prepared report
 * to a PDF file named after its document name.
 */
#include "reports/unitReports.h"

#include "common/Exceptions.h"
#include "reportlayer/unitReportOutput.h"
#include "reports/reportDataCollectionFormat.h"
#include "reports/reportDatasetDetail.h"
#include "reports/reportDatasetSummary.h"
#include "reports/reportErrorDetail.h"
#include "reports/reportErrorDetailMondrel.h"
#include "reports/reportErrorSummary.h"
#include "reports/reportFieldFrequencies.h"
#include "reports/reportValidationSummary.h"
#include "validation/unitPlyxValidator.h"

#include <QFile>

#include <filesystem>

namespace unitReports {

namespace {

//! The validated file the factories read: the validation system's current file.
TValidatedDataFile& CurrentFile(TPlyxValidationSystem& System) {
    // A null current file becomes an Exception before any report is constructed.
    TValidatedDataFile* File = System.CurrentFile();
    if (!File)
        throw Exception("No validated file is open: validate a data file before making its reports.");
    return *File;
}

// SetSystem runs before PrepareReport, so the system is set while the report prepares. The default
// argument serves the format report, which passes only its collection.
template <class TReport, class TArg>
std::unique_ptr<TrptBase> Prepared(TArg& Arg, TPlyxValidationSystem& System = ValidationSystem()) {
    auto Report = std::make_unique<TReport>(Arg);
    Report->SetSystem(&System);
    Report->PrepareReport();
    return Report;
}

} // namespace

std::unique_ptr<TrptBase> CreateValidationSummaryReport(TPlyxValidationSystem& System) {
    return Prepared<TrptValidationSummary>(CurrentFile(System), System);
}

std::unique_ptr<TrptBase> CreateValidationSummaryReport() {
    return CreateValidationSummaryReport(ValidationSystem());
}

std::unique_ptr<TrptBase> CreateDatasetSummaryReport(TPlyxValidationSystem& System) {
    return Prepared<TrptDatasetSummary>(CurrentFile(System), System);
}

std::unique_ptr<TrptBase> CreateDatasetSummaryReport() {
    return CreateDatasetSummaryReport(ValidationSystem());
}

std::unique_ptr<TrptBase> CreateErrorSummaryReport(TPlyxValidationSystem& System) {
    return Prepared<TrptErrorSummary>(CurrentFile(System), System);
}

std::unique_ptr<TrptBase> CreateErrorSummaryReport() {
    return CreateErrorSummaryReport(ValidationSystem());
}

std::unique_ptr<TrptBase> CreateDatasetDetailReport(TPlyxValidationSystem& System) {
    return Prepared<TrptDatasetDetail>(CurrentFile(System), System);
}

std::unique_ptr<TrptBase> CreateDatasetDetailReport() {
    return CreateDatasetDetailReport(ValidationSystem());
}

std::unique_ptr<TrptBase> CreateErrorDetailReport(TPlyxValidationSystem& System) {
    return Prepared<TrptErrorDetail>(CurrentFile(System), System);
}

std::unique_ptr<TrptBase> CreateErrorDetailReport() {
    return CreateErrorDetailReport(ValidationSystem());
}

std::unique_ptr<TrptBase> CreateErrorDetailMondrelReport(TPlyxValidationSystem& System) {
    return Prepared<TrptErrorDetailMondrel>(CurrentFile(System), System);
}

std::unique_ptr<TrptBase> CreateErrorDetailMondrelReport() {
    return CreateErrorDetailMondrelReport(ValidationSystem());
}

std::unique_ptr<TrptBase> CreateFieldFrequenciesReport(TPlyxValidationSystem& System) {
    return Prepared<TrptFieldFrequencies>(CurrentFile(System), System);
}

std::unique_ptr<TrptBase> CreateFieldFrequenciesReport() {
    return CreateFieldFrequenciesReport(ValidationSystem());
}

// The format report reads no validated file, and the default system is handed to it.
std::unique_ptr<TrptBase> CreateDataCollectionFormatReport(TRawDataCollectionValdrix& Collection) {
    return Prepared<TrptDataCollectionFormat>(Collection);
}

// The file name joins Folder with the document name and ".pdf". QFile::decodeName turns that local
// 8-bit path into a QString for the writer, and the same path is returned.
std::string WriteReportPdf(const TrptBase& Report, const std::string& Folder) {
    const std::filesystem::path FileName = std::filesystem::path(Folder) / (Report.DocumentName() + ".pdf");
    WriteReportPdfFile(Report.GetReport(), QFile::decodeName(FileName.string().c_str()));
    return FileName.string();
}

} // namespace unitReports
