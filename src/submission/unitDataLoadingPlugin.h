// The data-loading plug-in: the four upload commands, the upload databases of "UploadSettings.xml", the
// upload of the validated file, resubmissions and filing, stored-file lists and synchronise.
#pragma once

#include "submission/unitPluginAbstract.h"
#include "submission/unitUploadJournal.h"
#include "submission/unitUploadPrompter.h"

#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataLoadingPlugin;
class TRawDataExporter;
class TSubmissionsDatabase;
class TValidatedDataFile;
class TXMLFile;

//! The record number of the last Header row written (the batch's e-mail reads it).
extern std::int32_t UploadHeaderId;

//! Timings of an upload that tests replace.
struct TUploadTuning {
    int DatabaseTimeoutMs = 30000; //!< busy and lock timeout of the database
    int SQLiteMaxPageCount = 0;    //!< a page limit of SQLite files; 0 for none
    std::function<double()> Clock; //!< seconds of a steady clock; the system's when empty
    int CountdownSeconds = 10;     //!< the closing countdown of an interactive upload
    //! Told each step of the filing ("journal written", "copy staged", "rows written", "committed",
    //! "commit marked", "file moved", "filed"); tests stop the process there.
    std::function<void(const std::string& Step)> FilingStep;
    //! The owner of an upload journal; the file's user when empty (tests make a journal another user's).
    TJournalOwner JournalOwner;
    //! Writes an upload's journal to disk; fsync when empty (tests make it fail).
    TJournalSync JournalSync;
    //! Reads upload journals; pread when empty (tests make it fail).
    TJournalRead JournalRead;
    //! Changes the mode of a new upload journal; fchmod when empty (tests make it fail).
    TJournalMode JournalMode;
};

//! False when Name occurs, case-sensitively, in the names of the file's and fund's headers and trailers.
bool IncludeRecordType(const std::string& Name);
//! The English name of a month 1..12 ("July").
std::string EnglishMonth(int Month);
//! The first day of the month of a "YYYYMM" text; EConvertError when it is none.
QDate MonthOfYearMonth(const std::string& Text);
//! "\\" made "/".
std::string ForwardSlashes(std::string Path);

//! The facts of one submission.
struct TUploadSummary {
    QDate DatePrepared;                        //!< Mondrel: the File Header's DatePrepared
    QDate PeriodFrom;                          //!< first day of the period
    QDate PeriodTo;                            //!< last day of the period
    std::string TestFlag;                      //!< Mondrel: the File Header's TestFlag
    bool IsResubmission = false;               //!< an earlier submission with another file time exists
    bool ResubmissionAccepted = false;         //!< the resubmission was accepted
    std::string BrelmVersion;                  //!< Mondrel: the File Header's BrelmVersion
    std::string ICDEdition;                    //!< Mondrel: the File Header's ICDVersion
    std::int32_t ReportingMonth = 0;           //!< month of the period
    std::string SourceFileName;                //!< the name the file is filed under
    QDateTime SourceFileDateTime;              //!< last change of the data file, whole seconds
    std::string DestinationFolder;             //!< the folder the file is filed into
    std::int32_t NumberOfRecords = 0;          //!< records found
    std::int32_t ErrorRecordCount = 0;         //!< critical records
    std::int32_t ErrorTotalCount = 0;          //!< reject and critical findings
    std::int32_t RejectByAssocErrorsCount = 0; //!< findings rejected by association
    std::int32_t WarningRecordCount = 0;       //!< identified records
    std::int32_t WarningTotalCount = 0;        //!< identify, internal and non-critical findings
    std::int32_t RejectRecordCount = 0;        //!< rejected records, also by association
    std::int32_t UnidentifiedRecordCount = 0;  //!< lines read less records found
    std::string ValdrixVersionNumber;          //!< the program's version text
    std::string MetadataVersionNumber;         //!< the collection's version string
    bool Uploaded = false;                     //!< the file passed
    std::int32_t ExistingRecordID = -1;        //!< the Header row updated; -1 for a new row
    bool SamePath = false;                     //!< the earlier row names this very data file
    std::string ValdrixDataColl;               //!< the collection code
    std::string ProviderNumber;                //!< Mondrel: the provider
    std::string FundIdentifier;                //!< the others: the fund
    std::string FinancialYear;                 //!< "1920"
    std::string FinancialYearEnd;              //!< Brelm: "2020"
    std::string ReferenceNumber;               //!< Mondrel: always empty
};

//! One error code's count in a submission.
struct TErrorCountRow {
    std::string ErrorCode;
    std::int32_t ErrorCount = 0;
    bool IsError = false;
};

//! One record type's counts in a submission.
struct TRecordTypeSummaryRow {
    std::string RecordType;
    std::int32_t TotalRecords = 0, ErrorRecords = 0, WarningRecords = 0, RejectByAssocRecords = 0;
};

//! The collections the department loads.
enum class TUploadCollection { Mondrel, Brelm, Brelm2, Gantrel };

//! The constants of one upload command.
struct TUploadCommandKind {
    TUploadCollection Collection;
    const char* Caption;        //!< "Upload Mondrel File"
    const char* SettingsPrefix; //!< "Mondrel"
    const char* Banner;         //!< "***** Mondrel Data Upload Utility *****"
    const char* RootMarker;     //!< "Mondrel/RawData"
    const char* FolderMarker;   //!< "Mondrel/"
    const char* FolderWord;     //!< "Mondrel" of the not-a-folder message
    int HeaderIDDivisor;        //!< 100 or 10
    char TablePrefixLetter;     //!< 'm', 'c' or 'g'
};

//! An earlier Header row of the same file name.
struct TEarlierSubmission {
    std::int32_t RecordId = 0;
    std::string SourceFileName, DestinationFolderPath;
    QDateTime SourceFileDateTime;
    bool Uploaded = false;
    std::int32_t NumberOfRecords = 0, WarningRecordCount = 0, ErrorRecordCount = 0;
    std::string ValdrixVersionNumber, MetadataVersionNumber, BrelmVersion, ICDEdition;
    bool Replaced = false; //!< same file: its details are rewritten
    bool Accepted = false; //!< an accepted resubmission: the row and its copy move away
    std::string FiledCopy; //!< where its filed copy was found; '' when it was found nowhere
};

//! A filing of an earlier upload that could not be completed yet: the files its journal names.
struct TUnfinishedFiling {
    std::string Target;             //!< the filed copy it makes
    std::vector<std::string> Paths; //!< every file it names
    std::string FailedFolder;       //!< the folder of the step that failed
    std::string Error;              //!< why it failed
    //! A file it was to move is no longer the one planned: a person must complete it.
    bool Replaced = false;
    std::string Staged;  //!< the copy it was to file; '' when it files none
    std::string Journal; //!< its journal file
};

//! The common part of the four upload commands.
class TUploadCommand : public TPluginCommand {
public:
    TUploadCommand(TDataLoadingPlugin& Plugin, const TUploadCommandKind& Kind);
    ~TUploadCommand() override;

    //! Uploads the validation system's current file.
    void Execute() override;
    //! Whether a Header row's filed copy is Path.
    virtual bool IsFileUploaded(const std::string& Path);
    //! Appends the filed copy of every Header row of collection Code.
    virtual void GetStoredFiles(const std::string& Code, std::vector<std::string>& List, bool ExcludeLatest,
                                const std::string& FinancialYear);
    //! The synchronise utility; appends the files to validate again.
    virtual void Synchronise(const std::string& Code, std::vector<std::string>& List);

    //! Reads the command's section; incomplete settings raise in batch mode and open the settings dialog
    //! otherwise (unless EditWhenIncomplete is false); PostLines posts the configuration lines.
    void ReadSettings(bool PostLines = true, bool EditWhenIncomplete = true);
    //! The settings dialog; saves on Save.
    void EditSettings();
    //! The upload database chosen in the main window.
    std::string GetDatabaseName() const;
    //! Whether that is "PRODUCTION".
    bool IsProduction() const;
    //! The command's section name.
    std::string SectionName() const;
    //! The submissions file or connection shown to the user.
    std::string GetDatabaseFileName() const;
    //! The submissions database of the selected upload database, after ReadSettings, opened read-only; never
    //! created. Raises EUploadFailed with the "could not be opened" text.
    std::unique_ptr<TSubmissionsDatabase> OpenDatabaseReadOnly();
    //! Completes or undoes the filings that production uploads of this command left unfinished in the upload
    //! folder; Database gives the submissions database to ask (null when there is none). Each journal acted
    //! on or refused is told as a line posted, banked in batch mode and kept in RecoveryMessages.
    void RecoverFilings(const std::function<TSubmissionsDatabase*()>& Database);
    //! The filings the last RecoverFilings could not complete.
    std::vector<TUnfinishedFiling> UnfinishedFilings;
    //! RecoverFilings with the production settings, whichever database is selected; asks nothing.
    void RecoverAtStart();
    //! Opens the production raw-data SQLite file for writing and takes its write lock, so that what a killed
    //! upload left in its journal is rolled back (or the journal removed) now; nothing when there is no file.
    void SettleRawDataFile() noexcept;

    const TUploadCommandKind& Kind() const noexcept { return FKind; }
    std::string SettingsPrefix;      //!< first part of the section names
    bool BatchMode = false;          //!< no window, no questions
    std::string RawFileUploadFolder; //!< production: upload folder, with a trailing "/"
    std::string RawDataDBFolder;     //!< production: raw-data folder, with a trailing "/"
    std::string SummaryDBPath;       //!< the submissions database's folder
    std::string SummaryDBConnection; //!< a PostgreSQL connection; '' for SQLite
    std::string RootFolder;          //!< SummaryDBPath before the root marker
    std::string StoredFolder, StoredFile, FailedFolder, FailedFile, PreviouslySubmittedFolder;
    std::string DataFileName;                  //!< the data file uploaded
    std::string RawDataTableTag;               //!< financial year, or the per-submission tag
    std::vector<std::string> RecoveryMessages; //!< what the last RecoverFilings told
    bool EnableRawDataExporter = false;
    bool RawDataExportPerSubmission = false;

protected:
    TDataLoadingPlugin& FPlugin;

private:
    friend class TUploadRun;
    friend class TSynchroniseRun;
    void DeriveRootFolder();
    std::unique_ptr<TSubmissionsDatabase> OpenDatabase(bool RawData);
    void ReadSubmissionFacts(TValidatedDataFile& File, TUploadSummary& Summary);
    void NameFolders(TValidatedDataFile& File, TUploadSummary& Summary);
    void BuildCounts(TValidatedDataFile& File, TUploadSummary& Summary);
    void ConfigureExporter(TRawDataExporter& Exporter, std::int32_t HeaderID, bool Writing) const;

    const TUploadCommandKind& FKind;
    std::string FForcedDatabase; // the database GetDatabaseName answers instead of the selected one
    std::vector<TErrorCountRow> FErrorCounts;
    std::vector<TRecordTypeSummaryRow> FRecordTypeSummary;
};

//! The Mondrel collection's upload.
class TUploadMondrelCommand : public TUploadCommand {
public:
    explicit TUploadMondrelCommand(TDataLoadingPlugin& Plugin);
};
//! The first Brelm FD collection's upload.
class TUploadBrelmCommand : public TUploadCommand {
public:
    explicit TUploadBrelmCommand(TDataLoadingPlugin& Plugin);
};
//! The second Brelm FD collection's upload.
class TUploadBrelm2Command : public TUploadCommand {
public:
    explicit TUploadBrelm2Command(TDataLoadingPlugin& Plugin);
};
//! The dental collection's upload.
class TUploadGantrelCommand : public TUploadCommand {
public:
    explicit TUploadGantrelCommand(TDataLoadingPlugin& Plugin);
};

//! The plug-in through which every caller reaches the upload side; made for one operation and freed.
class TDataLoadingPlugin : public TPluginAbstract {
public:
    TDataLoadingPlugin();

    bool BatchMode = false; //!< set by the batch before an upload
    TUploadMondrelCommand* MondrelCommand = nullptr;
    TUploadBrelmCommand* BrelmCommand = nullptr;
    TUploadBrelm2Command* Brelm2Command = nullptr;
    TUploadGantrelCommand* GantrelCommand = nullptr;
    TUploadPrompter* Prompter = nullptr; //!< the questions (not owned); none in batch mode
    std::function<std::unique_ptr<TUploadFeedback>()> FeedbackFactory; //!< the feedback window; none headless
    TUploadTuning Tuning;                                              //!< timings
    //! The timings every new plug-in starts with (tests shorten them).
    static TUploadTuning& DefaultTuning();

    //! The full name of "UploadSettings.xml".
    static std::string GetSettingsFileName();
    //! Appends the section names beginning with Prefix and ":" (whole, or the part after the colon).
    void GetSectionNames(const std::string& Prefix, bool WholeNames, std::vector<std::string>& List);
    //! PRODUCTION, the Brelm and Mondrel databases, then the names made with NewUploadDatabase.
    void GetDatabaseNames(std::vector<std::string>& List);
    //! Asks for a new database name; '' when nothing was made.
    std::string NewUploadDatabase();
    //! The selected upload database; "PRODUCTION" by default.
    std::string GetSelectedDatabaseName();
    //! Selects an upload database.
    void SetSelectedDatabaseName(const std::string& Name);
    //! The command of a collection code; none for other codes.
    TUploadCommand* GetCommandForCollection(const std::string& Code);
    //! Uploads the current validated file.
    void UploadCurrentFile();
    //! Completes or undoes the filings of production uploads that a stopped process left (at start); never
    //! raises. Gives one line for each journal completed, undone or left alone, to show the user.
    std::vector<std::string> RecoverInterruptedUploads() noexcept;
    //! The filed copies of collection Code.
    void GetStoredFiles(const std::string& Code, std::vector<std::string>& List, bool ExcludeLatest,
                        const std::string& FinancialYear);
    //! The synchronise utility of collection Code.
    void Synchronise(const std::string& Code, std::vector<std::string>& List);
    //! Seconds of the tuning's clock.
    double Now() const;

private:
    TUploadCommand& RequireCommand(const std::string& Code);
};
