// The base of every report: the report model with the common page header, footer and dataset labels, the
// document name, the support tables and row sources it owns, and the notices of its preparation.
#pragma once

#include "foundation/unitFieldDefs.h"
#include "reportlayer/unitReportModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMemTable;
class TPlyxValidationSystem;
class TRawDataCollection;
class TResultsSummaries;
class TRowSource;
class TValidatedDataFile;

//! The eight reports, for their document names.
enum class TReportKind {
    DatasetSummary,
    ErrorSummary,
    DatasetDetail,
    ErrorDetail,
    ErrorDetailMondrel,
    ValidationSummary,
    FieldFrequencies,
    DataCollectionFormat
};

//! The document name of a report of kind Kind of a file whose first file is FileName (a path or a bare name):
//! the file's name, the report's suffix (the internal-mode suffix in internal mode, where it has one), "_"
//! and VersionTag in development mode, "." replaced by "_" (only the first one for the dataset detail and
//! field frequencies). The format report is always "Data Collection Format".
std::string ReportDocumentName(TReportKind Kind, const std::string& FileName, bool InternalMode,
                               bool DevelopmentMode, const std::string& VersionTag);

//! The fonts of the reports.
struct ReportStyle {
    static constexpr TReportFont Body{TReportFace::Sans, 8};         //!< cells
    static constexpr TReportFont Caption{TReportFace::SansBold, 8};  //!< column captions and labels
    static constexpr TReportFont Group{TReportFace::SansBold, 9};    //!< group headers
    static constexpr TReportFont Title{TReportFace::SansBold, 14};   //!< the report title
    static constexpr TReportFont Section{TReportFace::SansBold, 11}; //!< section titles
    static constexpr TReportFont Small{TReportFace::Sans, 7};        //!< footer and header notes
    static constexpr TReportFont Code{TReportFace::Mono, 7.5};       //!< rule texts
};

//! One column of a report table: its caption, the column or function its cells show, its width (0: the rest
//! of the width) and alignment.
struct TReportColumn {
    QString Caption;                         //!< the caption
    std::string Field;                       //!< the column shown
    double Width = 0;                        //!< the width in points; 0 takes what is left
    TReportAlign Align = TReportAlign::Left; //!< the alignment of caption and cells
    TReportTextFunction Compute = {};        //!< computes the cell instead of Field when set
    TReportFont Font = ReportStyle::Body;    //!< the font of the cells
};

//! A prepared report. Made by a factory of unitReports, which runs PrepareReport; the caller owns it.
class TrptBase {
public:
    virtual ~TrptBase();
    TrptBase(const TrptBase&) = delete;
    TrptBase& operator=(const TrptBase&) = delete;

    //! The report model, ready to lay out once prepared.
    TReportModel& GetReport() noexcept { return FModel; }
    //! The report model.
    const TReportModel& GetReport() const noexcept { return FModel; }
    //! Binds the data, builds the support tables and sets the texts and the document name.
    virtual void PrepareReport() = 0;
    //! The document name (print job, PDF title and PDF file name).
    const std::string& DocumentName() const noexcept { return FDocumentName; }
    //! The report's title ("Validation Summary Report").
    const QString& Title() const noexcept { return FTitle; }
    //! Reads the modes of System instead of the program's validation system (set before PrepareReport).
    void SetSystem(TPlyxValidationSystem* System) noexcept { FSystem = System; }
    //! Messages for the user that the preparation produced (shown by the caller, never by the report).
    const std::vector<std::string>& Notices() const noexcept { return FNotices; }

protected:
    //! A report titled Title whose footer names it FooterName (none when empty) over File (null for the
    //! format report).
    TrptBase(TReportKind Kind, QString Title, QString FooterName, TValidatedDataFile* File);

    //! Builds the page header and footer, and the document name from the validation system's modes.
    void PrepareCommon();
    //! Adds the sections "Dataset:" and "Filename:" of the validated file.
    void AddDatasetLabels();
    //! Adds a section of one label line Caption: Text (word-wrapped).
    TReportSection& AddLabelSection(const QString& Caption, const QString& Text);
    //! Adds the captions of Columns side by side to Header at Top, with a rule below them, and their cells to
    //! Detail, within Width points from the left; returns the bottom of the captions' rule.
    double AddTableColumns(TReportBand& Header, double Top, TReportBand& Detail,
                           const std::vector<TReportColumn>& Columns, double Width = 0);
    //! True when the validated file's collection has more than one record type.
    bool HasSeveralRecordTypes() const;
    //! The validated file's summaries; raises when it has none.
    TResultsSummaries& Summaries() const;
    //! Adds a section of the file's Item/Value summary rows, with a rule below them.
    void AddAggregatedSummarySection();
    //! A group of rows by record type: with several record types its header names the record type and
    //! Top becomes the room it takes, else Top stays.
    TReportGroup RecordNameGroup(double& Top) const;
    //! Keeps Source for the report's life and returns it.
    TRowSource& Keep(std::unique_ptr<TRowSource> Source);
    //! Keeps Table for the report's life and returns it.
    TMemTable& Keep(std::unique_ptr<TMemTable> Table);
    //! A new support table, in memory or on disk as OnDisk says, with Source's columns (all of them stored)
    //! followed by Extra, holding Source's rows Rows (every row when null) in that order. With
    //! ComputeReadable the readable error columns of each row are computed from its stored indexes by the
    //! validated file's errors dataset. OnRow may set the extra columns of the row being added.
    TMemTable& CopyRows(TRowSource& Source, bool OnDisk, const std::vector<TFieldDef>& Extra,
                        const std::vector<std::size_t>* Rows, bool ComputeReadable,
                        const std::function<void(TMemTable&)>& OnRow = {});
    //! Adds a notice for the caller.
    void AddNotice(std::string Notice) { FNotices.push_back(std::move(Notice)); }
    //! The validated file reported on.
    TValidatedDataFile& File() const;

    TReportKind FKind;
    TReportModel FModel;
    std::string FDocumentName;
    QString FTitle;
    QString FFooterName;
    TValidatedDataFile* FFile;

private:
    std::vector<std::unique_ptr<TMemTable>> FTables;   // support tables (freed after the sources)
    std::vector<std::unique_ptr<TRowSource>> FSources; // row sources over the tables
    std::vector<std::string> FNotices;
    TPlyxValidationSystem* FSystem = nullptr; // null: the program's validation system
};
