// The performance options: which working tables live on disk, the limits of validation and views, a few
// switches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXMLFile;

//! The kind of value an option holds.
enum class TPerformanceOptionType { Integer, Boolean, Text };

//! One option of the performance options file: its key, kind and default as stored text.
struct TPerformanceOptionInfo {
    std::string Key;             // the element name in the file
    TPerformanceOptionType Type; // how the stored text is read
    std::string Default;         // the stored text of the default ("1", "0", "700000", "")
};

//! The performance options file "Valdrix2PerformanceOptions.xml"; reads come from the file as last read,
//! read again only when the file changed, and every write goes to the file at once.
class TPerformanceOptions {
public:
    //! The name of the options file.
    static constexpr const char* OptionsFileName = "Valdrix2PerformanceOptions.xml";

    //! Options in the file beside the program, or in the user's data folder when that folder is not writable.
    TPerformanceOptions();
    //! Options in the file FileName.
    explicit TPerformanceOptions(const std::string& FileName);
    ~TPerformanceOptions();
    TPerformanceOptions(const TPerformanceOptions&) = delete;
    TPerformanceOptions& operator=(const TPerformanceOptions&) = delete;

    //! The full name of the options file.
    std::string FileName() const;
    //! Uses FileName from now on; empty goes back to the default place.
    void SetFileName(const std::string& FileName);
    //! Every option with its kind and default, in the order the options dialog shows them.
    static const std::vector<TPerformanceOptionInfo>& GetOptionList();

    //! The stored text of Key, else Default; the first read creates the file when that is possible.
    std::string ReadOption(const std::string& Key, const std::string& Default) const;
    //! Stores Value under Key at once; EFCreateError when the file cannot be written.
    void WriteOption(const std::string& Key, const std::string& Value);
    //! Deletes the options file, so that every option reads its default again.
    void Reset();
    //! Told, with a sentence naming the file, when something other than a regular file (a FIFO, a folder)
    //! stands in the options file's place; the options then read as their defaults.
    std::function<void(const std::string& Notice)> OnRefusedFile;

    //! "ERRORDETAIL_GRIDMODE_TRIGGER": above this many findings the error detail grid drops grouping and
    //! sorting.
    int GetErrorDetailGridModeTrigger() const;
    //! Sets "ERRORDETAIL_GRIDMODE_TRIGGER".
    void SetErrorDetailGridModeTrigger(int Value);
    //! "ERRORDETAILREPORT_MAXRECORDS": when positive, the most findings the error detail report takes.
    int GetErrorDetailReportMaxRecords() const;
    //! Sets "ERRORDETAILREPORT_MAXRECORDS".
    void SetErrorDetailReportMaxRecords(int Value);
    //! "CRITICALEXCEPTIONLIMIT": validation stops at this many critical findings (0 or less: no limit).
    int GetCriticalExceptionLimit() const;
    //! Sets "CRITICALEXCEPTIONLIMIT".
    void SetCriticalExceptionLimit(int Value);
    //! "DISABLE_EXCEPTIONS_LOG": findings add no rows to the errors dataset.
    bool GetDisableExceptionsLog() const;
    //! Sets "DISABLE_EXCEPTIONS_LOG".
    void SetDisableExceptionsLog(bool Value);
    //! "DISABLELOOKUPCACHE": lookup tables are not cached.
    bool GetDisableLookupCache() const;
    //! Sets "DISABLELOOKUPCACHE".
    void SetDisableLookupCache(bool Value);
    //! "ALWAYS_USE_XML_SCRIPTS": edit rules run as scripts even when a compiled rule package exists.
    bool GetAlwaysUseXMLScripts() const;
    //! Sets "ALWAYS_USE_XML_SCRIPTS".
    void SetAlwaysUseXMLScripts(bool Value);
    //! "HIERARCHYINDEX_ONDISK": the hierarchy index is a disk table.
    bool GetHierarchyIndexOnDisk() const;
    //! Sets "HIERARCHYINDEX_ONDISK".
    void SetHierarchyIndexOnDisk(bool Value);
    //! "FILEINDEXES_ONDISK": the line index of each data file is a disk table.
    bool GetFileIndexesOnDisk() const;
    //! Sets "FILEINDEXES_ONDISK".
    void SetFileIndexesOnDisk(bool Value);
    //! "RAWDATASET_INDEXES_ONDISK": the field indexes of the raw datasets are disk tables.
    bool GetRawDatasetIndexesOnDisk() const;
    //! Sets "RAWDATASET_INDEXES_ONDISK".
    void SetRawDatasetIndexesOnDisk(bool Value);
    //! "RAWDATASET_ADDEDFIELDS_ONDISK": shown and set by the options dialog only.
    bool GetRawDatasetAddedFieldsOnDisk() const;
    //! Sets "RAWDATASET_ADDEDFIELDS_ONDISK".
    void SetRawDatasetAddedFieldsOnDisk(bool Value);
    //! "ERRORS_ONDISK": the errors dataset is a disk table.
    bool GetErrorsOnDisk() const;
    //! Sets "ERRORS_ONDISK".
    void SetErrorsOnDisk(bool Value);
    //! "REJECTALLRECORDS_COMMANDS_CACHE_ONDISK": the cache of reject-all-records calls is a disk table.
    bool GetRejectAllRecordsCommandsCacheOnDisk() const;
    //! Sets "REJECTALLRECORDS_COMMANDS_CACHE_ONDISK".
    void SetRejectAllRecordsCommandsCacheOnDisk(bool Value);
    //! "REPORTERRORSUMMARY_SUPPORTTABLE_ONDISK": the error summary report's support table is a disk table.
    bool GetReportErrorSummarySupportTableOnDisk() const;
    //! Sets "REPORTERRORSUMMARY_SUPPORTTABLE_ONDISK".
    void SetReportErrorSummarySupportTableOnDisk(bool Value);
    //! "REPORTERRORDETAIL_SUPPORTTABLE_ONDISK": the error detail reports' support table is a disk table.
    bool GetReportErrorDetailSupportTableOnDisk() const;
    //! Sets "REPORTERRORDETAIL_SUPPORTTABLE_ONDISK".
    void SetReportErrorDetailSupportTableOnDisk(bool Value);
    //! "REPORTVALIDATIONSUMMARY_SUPPORTTABLE_ONDISK": the validation summary report's support table is a disk
    //! table.
    bool GetReportValidationSummarySupportTableOnDisk() const;
    //! Sets "REPORTVALIDATIONSUMMARY_SUPPORTTABLE_ONDISK".
    void SetReportValidationSummarySupportTableOnDisk(bool Value);
    //! "FIELDSTATISTICSSUMMARY_ONDISK": shown and set by the options dialog only.
    bool GetFieldStatisticsSummaryOnDisk() const;
    //! Sets "FIELDSTATISTICSSUMMARY_ONDISK".
    void SetFieldStatisticsSummaryOnDisk(bool Value);
    //! "ERRORSUMMARY_ONDISK": the error summary dataset is a disk table.
    bool GetErrorSummaryOnDisk() const;
    //! Sets "ERRORSUMMARY_ONDISK".
    void SetErrorSummaryOnDisk(bool Value);
    //! "CACHERULESOBJECT": the rule set of the last validation is kept for the next one (no setter).
    bool GetCacheRulesObject() const;
    //! "TEMPFILEPATH": the temporary folder; empty means the system temporary folder.
    std::string GetTempFilePath() const;
    //! Sets "TEMPFILEPATH".
    void SetTempFilePath(const std::string& Value);
    //! No hierarchy index is built or stored.
    bool GetBuildHierarchyIndex() const { return false; }
    //! The collection's additional error fields are stored columns of the errors dataset.
    bool GetStoreAdditionalErrorFields() const { return true; }

    //! The stored integer of an option; EConvertError when the text is not a decimal integer.
    int ReadIntegerOption(const std::string& Key) const;
    //! The stored Boolean of an option: an integer whose lowest eight bits are not all zero.
    bool ReadBooleanOption(const std::string& Key) const;

private:
    //! Where the options file lies, its size and when it was last written (all zero when it is missing).
    struct TFileStamp {
        std::uint64_t Device = 0, Inode = 0;
        std::int64_t Size = 0, Seconds = 0, Nanoseconds = 0;
        bool operator==(const TFileStamp&) const = default;
    };
    static TFileStamp StampOf(const std::string& Name);
    const TXMLFile& Current() const;

    std::string FFileName;                   // the options file; empty for the default place
    mutable std::unique_ptr<TXMLFile> FRead; // the file as last read
    mutable std::string FReadName;           // the name it was read from
    mutable TFileStamp FReadStamp;           // the file's stamp when it was read
};

//! The program's performance options.
TPerformanceOptions& PerformanceOptions();
