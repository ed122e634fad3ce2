// The factories of the reports: each makes its report from the current validated file (the format report from
// a collection), prepares it and hands it to the caller; and the PDF file of a prepared report.
#pragma once

#include "reports/reportBase.h"

#include <memory>
#include <string>

class TPlyxValidationSystem;
class TRawDataCollectionValdrix;

//! The report factories; each raises when no validated file is current and lets the preparation's errors out.
namespace unitReports {

//! The error detail report (at most 50 findings per error code, record type and field).
std::unique_ptr<TrptBase> CreateErrorDetailReport();
//! The same over the current file of System.
std::unique_ptr<TrptBase> CreateErrorDetailReport(TPlyxValidationSystem& System);
//! The error detail report keyed by the collection's customised field.
std::unique_ptr<TrptBase> CreateErrorDetailMondrelReport();
//! The same over the current file of System.
std::unique_ptr<TrptBase> CreateErrorDetailMondrelReport(TPlyxValidationSystem& System);
//! The dataset detail report (every finding).
std::unique_ptr<TrptBase> CreateDatasetDetailReport();
//! The same over the current file of System.
std::unique_ptr<TrptBase> CreateDatasetDetailReport(TPlyxValidationSystem& System);
//! The error summary report.
std::unique_ptr<TrptBase> CreateErrorSummaryReport();
//! The same over the current file of System.
std::unique_ptr<TrptBase> CreateErrorSummaryReport(TPlyxValidationSystem& System);
//! The results by record type report.
std::unique_ptr<TrptBase> CreateDatasetSummaryReport();
//! The same over the current file of System.
std::unique_ptr<TrptBase> CreateDatasetSummaryReport(TPlyxValidationSystem& System);
//! The validation summary report.
std::unique_ptr<TrptBase> CreateValidationSummaryReport();
//! The same over the current file of System.
std::unique_ptr<TrptBase> CreateValidationSummaryReport(TPlyxValidationSystem& System);
//! The field frequencies report.
std::unique_ptr<TrptBase> CreateFieldFrequenciesReport();
//! The same over the current file of System.
std::unique_ptr<TrptBase> CreateFieldFrequenciesReport(TPlyxValidationSystem& System);
//! The format report of Collection (needs no validated file).
std::unique_ptr<TrptBase> CreateDataCollectionFormatReport(TRawDataCollectionValdrix& Collection);

//! Writes Report as "<Folder>/<document name>.pdf" and returns that path; the file appears only when
//! complete. Raises std::runtime_error naming the file when it cannot be written.
std::string WriteReportPdf(const TrptBase& Report, const std::string& Folder);

} // namespace unitReports
