/*
 * Reads and writes the performance options as elements of one XML options file, with each option's
 * key, kind and default text taken from the table below. Reads go through Current, which keeps the
 * parsed file and parses it again only when the file name or the file's stat stamp (device, inode,
 * size, modification time) has changed. Every write and every Reset drops the cached copy first,
 * so the next read sees the file as it now is. Integer and Boolean getters parse the stored text
 * strictly and use the table's default when the file gives none.
 */
#include "foundation/unitPerformanceOptions.h"

#include "common/Exceptions.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitXMLFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Type = TPerformanceOptionType;

// DefaultOf searches this table, so every option read through ReadIntegerOption or
// ReadBooleanOption must have a row here.
const std::vector<TPerformanceOptionInfo> OptionList = {
    {"ERRORDETAIL_GRIDMODE_TRIGGER", Type::Integer, "700000"},
    {"ERRORDETAILREPORT_MAXRECORDS", Type::Integer, "100000"},
    {"CRITICALEXCEPTIONLIMIT", Type::Integer, "700000"},
    {"DISABLE_EXCEPTIONS_LOG", Type::Boolean, "0"},
    {"DISABLELOOKUPCACHE", Type::Boolean, "0"},
    {"ALWAYS_USE_XML_SCRIPTS", Type::Boolean, "0"},
    {"HIERARCHYINDEX_ONDISK", Type::Boolean, "1"},
    {"FILEINDEXES_ONDISK", Type::Boolean, "1"},
    {"RAWDATASET_INDEXES_ONDISK", Type::Boolean, "1"},
    {"RAWDATASET_ADDEDFIELDS_ONDISK", Type::Boolean, "1"},
    {"ERRORS_ONDISK", Type::Boolean, "1"},
    {"REJECTALLRECORDS_COMMANDS_CACHE_ONDISK", Type::Boolean, "0"},
    {"REPORTERRORSUMMARY_SUPPORTTABLE_ONDISK", Type::Boolean, "0"},
    {"REPORTERRORDETAIL_SUPPORTTABLE_ONDISK", Type::Boolean, "0"},
    {"REPORTVALIDATIONSUMMARY_SUPPORTTABLE_ONDISK", Type::Boolean, "0"},
    {"FIELDSTATISTICSSUMMARY_ONDISK", Type::Boolean, "0"},
    {"ERRORSUMMARY_ONDISK", Type::Boolean, "0"},
    {"CACHERULESOBJECT", Type::Boolean, "1"},
    {"TEMPFILEPATH", Type::Text, ""},
};

std::string DefaultOf(const std::string& Key) {
    for (const TPerformanceOptionInfo& Each : OptionList)
        if (Each.Key == Key)
            return Each.Default;
    // A key missing from the table raises EListError instead of reading as empty, so a misspelt
    // key fails at its first read.
    throw EListError("Unknown performance option \"" + Key + "\"");
}

// A decimal integer with an optional sign, in the range of a 32-bit integer.
int ToInteger(const std::string& Text) {
    std::size_t At = 0;
    const bool Negative = !Text.empty() && Text[0] == '-';
    if (!Text.empty() && (Text[0] == '-' || Text[0] == '+'))
        At = 1;
    long long Value = 0;
    const bool HasDigits = At < Text.size();
    for (; At < Text.size() && HasDigits; ++At) {
        // Value is checked before each digit is appended, so it is at most 2147483648 there and
        // Value * 10 + 9 stays within long long for any length; for "99999999999" the eleventh
        // digit finds 9999999999 and throws.
        if (Text[At] < '0' || Text[At] > '9' || Value > static_cast<long long>(INT_MAX) + 1)
            throw EConvertError("'" + Text + "' is not a valid integer value");
        Value = Value * 10 + (Text[At] - '0');
    }
    // An empty text or a lone sign has no digits and is rejected. The negative side allows one
    // more: "-2147483648" gives Value 2147483648, whose negation equals INT_MIN, while
    // "2147483648" is above INT_MAX and throws.
    if (!HasDigits || (Negative ? -Value < INT_MIN : Value > INT_MAX))
        throw EConvertError("'" + Text + "' is not a valid integer value");
    return static_cast<int>(Negative ? -Value : Value);
}

} // namespace

std::string TPerformanceOptions::FileName() const {
    if (!FFileName.empty())
        return FFileName;
    const std::string Name = FilesAndFolderUtils::GetFileBesideProgram(OptionsFileName);
    // When the default name lies directly in the local app-data folder, the user data folder is
    // created before the name is used.
    if (fs::path(Name).parent_path() == fs::path(FilesAndFolderUtils::GetLocalAppDataFolder())) {
        try {
            FilesAndFolderUtils::CreateUserDataFolder();
        } catch (const EInOutError&) {
            // The options then read as their defaults; a write reports the error.
        }
    }
    return Name;
}

const std::vector<TPerformanceOptionInfo>& TPerformanceOptions::GetOptionList() {
    return OptionList;
}

TPerformanceOptions::TPerformanceOptions() = default;

TPerformanceOptions::TPerformanceOptions(const std::string& FileName) : FFileName(FileName) {}

TPerformanceOptions::~TPerformanceOptions() = default;

void TPerformanceOptions::SetFileName(const std::string& FileName) {
    FFileName = FileName;
    // The next read opens the file under the new name.
    FRead.reset();
}

TPerformanceOptions::TFileStamp TPerformanceOptions::StampOf(const std::string& Name) {
    struct stat Info {};
    // A file that stat cannot reach gives the all-zero stamp, so a missing file matches its cached
    // stamp and is not parsed again on each read.
    if (::stat(Name.c_str(), &Info) != 0)
        return {};
    return {static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino),
            static_cast<std::int64_t>(Info.st_size), static_cast<std::int64_t>(Info.st_mtim.tv_sec),
            static_cast<std::int64_t>(Info.st_mtim.tv_nsec)};
}

const TXMLFile& TPerformanceOptions::Current() const {
    const std::string Name = FileName();
    if (FRead && Name == FReadName && StampOf(Name) == FReadStamp)
        return *FRead;
    // Dropping the old copy first means that an exception not caught below leaves no stale copy,
    // and the next read tries again.
    FRead.reset();
    std::unique_ptr<TXMLFile> File;
    try {
        File = std::make_unique<TValidatorOptions>(Name);
    } catch (const EFCreateError&) {
        // A file that cannot be created (a full or read-only folder) reads as every option's default.
        File = std::make_unique<TXMLFile>(Name);
    } catch (const ENotRegularFile& Error) {
        // Nothing is read from a FIFO or a device, nor written over it; told once while it stands there.
        File = std::make_unique<TXMLFile>(std::string());
        // The empty-named file is cached under the stamp of whatever stands at Name, so this
        // notice comes again only after that stamp changes.
        if (OnRefusedFile)
            OnRefusedFile(std::string(Error.what()) + " The performance options take their defaults.");
    }
    // The stamp is taken after opening, so it describes the file as the open left it, including a
    // file the open created.
    FReadStamp = StampOf(Name);
    FReadName = Name;
    FRead = std::move(File);
    return *FRead;
}

std::string TPerformanceOptions::ReadOption(const std::string& Key, const std::string& Default) const {
    return Current().ReadString(Key, Default);
}

void TPerformanceOptions::WriteOption(const std::string& Key, const std::string& Value) {
    // The cache is dropped before writing, so even after a failed write the next read reopens the
    // file; the writer is its own TValidatorOptions and is not cached.
    FRead.reset();
    TValidatorOptions File(FileName());
    File.WriteString(Key, Value);
}

void TPerformanceOptions::Reset() {
    FRead.reset();
    const std::string Name = FileName();
    // A missing file (ENOENT) already reads as every default, so only other unlink failures raise
    // EInOutError.
    if (::unlink(Name.c_str()) != 0 && errno != ENOENT)
        throw EInOutError("Cannot delete file \"" + Name + "\". " + std::strerror(errno));
}

int TPerformanceOptions::ReadIntegerOption(const std::string& Key) const {
    try {
        // An unknown key raises EListError from DefaultOf before the file is read; a conversion
        // failure is raised again with the key and file name added.
        return ToInteger(ReadOption(Key, DefaultOf(Key)));
    } catch (const EConvertError& Error) {
        throw EConvertError(Error.Message() + " (option " + Key + " in \"" + FileName() + "\")");
    }
}

bool TPerformanceOptions::ReadBooleanOption(const std::string& Key) const {
    // Only the lowest byte counts: "1" and "-1" read as true, "0" and "256" as false.
    return (ReadIntegerOption(Key) & 0xFF) != 0;
}

// Integers are stored with std::to_string and Booleans as "1" or "0".
#define VALDRIX_INTEGER_OPTION(NAME, KEY)                                                                    \
    int TPerformanceOptions::Get##NAME() const {                                                             \
        return ReadIntegerOption(KEY);                                                                       \
    }                                                                                                        \
    void TPerformanceOptions::Set##NAME(int Value) {                                                         \
        WriteOption(KEY, std::to_string(Value));                                                             \
    }

#define VALDRIX_BOOLEAN_GETTER(NAME, KEY)                                                                    \
    bool TPerformanceOptions::Get##NAME() const {                                                            \
        return ReadBooleanOption(KEY);                                                                       \
    }

#define VALDRIX_BOOLEAN_OPTION(NAME, KEY)                                                                    \
    VALDRIX_BOOLEAN_GETTER(NAME, KEY)                                                                        \
    void TPerformanceOptions::Set##NAME(bool Value) {                                                        \
        WriteOption(KEY, Value ? "1" : "0");                                                                 \
    }

// CACHERULESOBJECT, the last entry, gets a getter only.
VALDRIX_INTEGER_OPTION(ErrorDetailGridModeTrigger, "ERRORDETAIL_GRIDMODE_TRIGGER")
VALDRIX_INTEGER_OPTION(ErrorDetailReportMaxRecords, "ERRORDETAILREPORT_MAXRECORDS")
VALDRIX_INTEGER_OPTION(CriticalExceptionLimit, "CRITICALEXCEPTIONLIMIT")
VALDRIX_BOOLEAN_OPTION(DisableExceptionsLog, "DISABLE_EXCEPTIONS_LOG")
VALDRIX_BOOLEAN_OPTION(DisableLookupCache, "DISABLELOOKUPCACHE")
VALDRIX_BOOLEAN_OPTION(AlwaysUseXMLScripts, "ALWAYS_USE_XML_SCRIPTS")
VALDRIX_BOOLEAN_OPTION(HierarchyIndexOnDisk, "HIERARCHYINDEX_ONDISK")
VALDRIX_BOOLEAN_OPTION(FileIndexesOnDisk, "FILEINDEXES_ONDISK")
VALDRIX_BOOLEAN_OPTION(RawDatasetIndexesOnDisk, "RAWDATASET_INDEXES_ONDISK")
VALDRIX_BOOLEAN_OPTION(RawDatasetAddedFieldsOnDisk, "RAWDATASET_ADDEDFIELDS_ONDISK")
VALDRIX_BOOLEAN_OPTION(ErrorsOnDisk, "ERRORS_ONDISK")
VALDRIX_BOOLEAN_OPTION(RejectAllRecordsCommandsCacheOnDisk, "REJECTALLRECORDS_COMMANDS_CACHE_ONDISK")
VALDRIX_BOOLEAN_OPTION(ReportErrorSummarySupportTableOnDisk, "REPORTERRORSUMMARY_SUPPORTTABLE_ONDISK")
VALDRIX_BOOLEAN_OPTION(ReportErrorDetailSupportTableOnDisk, "REPORTERRORDETAIL_SUPPORTTABLE_ONDISK")
VALDRIX_BOOLEAN_OPTION(ReportValidationSummarySupportTableOnDisk,
                       "REPORTVALIDATIONSUMMARY_SUPPORTTABLE_ONDISK")
VALDRIX_BOOLEAN_OPTION(FieldStatisticsSummaryOnDisk, "FIELDSTATISTICSSUMMARY_ONDISK")
VALDRIX_BOOLEAN_OPTION(ErrorSummaryOnDisk, "ERRORSUMMARY_ONDISK")
VALDRIX_BOOLEAN_GETTER(CacheRulesObject, "CACHERULESOBJECT")

std::string TPerformanceOptions::GetTempFilePath() const {
    // Read with an empty fallback, leaving out the table default and the integer parsing.
    return ReadOption("TEMPFILEPATH", "");
}

void TPerformanceOptions::SetTempFilePath(const std::string& Value) {
    WriteOption("TEMPFILEPATH", Value);
}

TPerformanceOptions& PerformanceOptions() {
    // Built on the first call, with the options file in the default place.
    static TPerformanceOptions Options;
    return Options;
}
