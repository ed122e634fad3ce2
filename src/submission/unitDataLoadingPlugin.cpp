/*
 * Uploads validated data files of four collections into a submissions database and works out the
 * names, periods and folders of each submission. TDataLoadingPlugin keeps the upload settings in
 * an XML file in the user's local data folder, with one section per settings prefix and database
 * name, and picks a TUploadCommand per collection by the collection code's prefix. A command loads
 * its section with ReadSettings, which prompts or throws when folders are missing. BuildCounts
 * then tallies the file's errors and summaries, and ReadSubmissionFacts reads the file header and
 * calls NameFolders last. The selected database name is read from the settings file again on every
 * call, so each command method sees the latest choice unless a forced name is set.
 */
#include "submission/unitDataLoadingPlugin.h"

#include "common/unitStringList.h"
#include "common/unitUtility.h"
#include "foundation/unitDataset.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitXMLFile.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "submission/unitSubmissionsDatabase.h"
#include "submission/unitUploadExceptions.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"
#include "validation/unitValidatedDataFile.h"
#include "validation/unitVersionInfo.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

std::int32_t UploadHeaderId = 0;

namespace {

// Each kind bundles one collection's caption, settings prefix, folder names and marker; the four
// commands are built on these namespace constants, which live as long as the program.
const TUploadCommandKind cMondrel{TUploadCollection::Mondrel,
                                  "Upload Mondrel File",
                                  "Mondrel",
                                  "***** Mondrel Data Upload Utility *****",
                                  "Mondrel/RawData",
                                  "Mondrel/",
                                  "Mondrel",
                                  100,
                                  'm'};
const TUploadCommandKind cBrelm{TUploadCollection::Brelm,
                                "Upload Brelm File",
                                "Brelm",
                                "***** Brelm Data Upload Utility *****",
                                "Brelm/RawData",
                                "Brelm/",
                                "Brelm",
                                10,
                                'c'};
const TUploadCommandKind cBrelm2{TUploadCollection::Brelm2,
                                 "Upload Brelm 2 File",
                                 "Brelm2",
                                 "***** Brelm 2 Data Upload Utility *****",
                                 "Brelm/RawDataBrelm2",
                                 "Brelm/",
                                 "Brelm",
                                 10,
                                 'c'};
const TUploadCommandKind cGantrel{TUploadCollection::Gantrel,
                                  "Upload Gantrel File",
                                  "Gantrel",
                                  "***** Gantrel Data Upload Utility *****",
                                  "Brelm/RawDataGantrel",
                                  "Brelm/",
                                  "Brelm",
                                  10,
                                  'g'};

// Compares whole strings case-insensitively through QString, so "production" matches "PRODUCTION".
bool SameTextAscii(const std::string& A, const std::string& B) {
    return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0;
}

// The length check comes first, so a prefix longer than the text gives false rather than a short
// substring that could match.
bool StartsWithText(const std::string& Text, const std::string& Prefix) {
    return Text.size() >= Prefix.size() && SameTextAscii(Text.substr(0, Prefix.size()), Prefix);
}

// Turns backslashes into slashes and appends one '/' when missing; an empty folder stays empty, so
// "" is never turned into the root "/".
std::string WithSlash(std::string Folder) {
    Folder = ForwardSlashes(std::move(Folder));
    if (!Folder.empty() && Folder.back() != '/')
        Folder += '/';
    return Folder;
}

// Uses the error_code overload, so an unreadable or missing path gives false instead of throwing;
// an empty path is false too.
bool FolderExists(const std::string& Folder) {
    std::error_code Ec;
    return !Folder.empty() && fs::is_directory(Folder, Ec);
}

// Falls back to the system temporary folder when HOME is unset or empty.
std::string HomeFolder() {
    const char* Home = std::getenv("HOME");
    return Home && *Home ? std::string(Home) : fs::temp_directory_path().string();
}

// The default for every production folder setting: "<home>/Submissions/" followed by the kind's
// root marker.
std::string DefaultProductionFolder(const TUploadCommandKind& Kind) {
    return HomeFolder() + "/Submissions/" + Kind.RootMarker;
}

// A day count from the base date 1899-12-30 held in a double: the next day gives 1.0, and earlier
// dates give negative numbers.
double DaysOf(const QDate& Date) {
    return static_cast<double>(QDate(1899, 12, 30).daysTo(Date));
}

} // namespace

// Month 1 gives "January" and 12 gives "December"; the modulo wraps 13 back to "January".
std::string EnglishMonth(int Month) {
    static const char* const Names[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
    return Names[(Month - 1) % 12];
}

namespace {

// Pads to two digits: 7 gives "07" and 11 gives "11".
std::string TwoDigits(int N) {
    return (N < 10 ? "0" : "") + std::to_string(N);
}

// Trims the text and throws EConvertError unless all of it is an integer, so "7a" or "" fails
// instead of reading as 0.
int StrictInt(const std::string& Text) {
    bool Ok = false;
    const int Value = QString::fromStdString(Text).trimmed().toInt(&Ok);
    if (!Ok)
        throw EConvertError("'" + Text + "' is not a valid integer value");
    return Value;
}

// Reads "DDMMYYYY": day from characters 0–1, month from 2–3, year from 4–7. Text shorter than 8 or
// an impossible day such as 31 in month 02 gives an invalid QDate and throws.
QDate DateDDMMYYYY(const std::string& Text) {
    const QDate Date = Text.size() >= 8 ? QDate(StrictInt(Text.substr(4, 4)), StrictInt(Text.substr(2, 2)),
                                                StrictInt(Text.substr(0, 2)))
                                        : QDate();
    if (!Date.isValid())
        throw EConvertError("'" + Text + "' is not a valid date");
    return Date;
}

} // namespace

// Reads "YYYYMM" as the first day of that month; text under six characters or month 13 throws
// EConvertError.
QDate MonthOfYearMonth(const std::string& Text) {
    const QDate Date =
        Text.size() >= 6 ? QDate(StrictInt(Text.substr(0, 4)), StrictInt(Text.substr(4, 2)), 1) : QDate();
    if (!Date.isValid())
        throw EConvertError("'" + Text + "' is not a valid year and month");
    return Date;
}

namespace {

// The identifier becomes a folder and file name part, so after illegal characters are removed, an
// empty result, "." or ".." is refused with EUploadFailed rather than naming the parent or current
// folder.
std::string CheckedIdentifier(const std::string& Value) {
    const std::string Clean = RemoveIllegalFolderChars(Value);
    if (Clean.empty() || Clean == "." || Clean == "..")
        throw EUploadFailed("Invalid provider or fund identifier \"" + Value + "\"");
    return Clean;
}

} // namespace

// Looks the name up as a substring of the joined names, so "File Header", "Fund Header", "Fund
// Trailer" and "File Trailer" are left out, as is any other name found inside that text; an empty
// name is kept.
bool IncludeRecordType(const std::string& Name) {
    static const std::string Excluded = "File HeaderFund HeaderFund TrailerFile Trailer";
    return Name.empty() || Excluded.find(Name) == std::string::npos;
}

std::string ForwardSlashes(std::string Path) {
    for (char& C : Path)
        if (C == '\\')
            C = '/';
    return Path;
}

// ---- the plug-in
// -------------------------------------------------------------------------------------------

TUploadTuning& TDataLoadingPlugin::DefaultTuning() {
    // A function-local static made on the first call; each plug-in's Tuning is initialised from
    // it.
    static TUploadTuning Tuning;
    return Tuning;
}

// Builds all four commands up front, each bound to this plug-in, whose settings file, prompter and
// tuning they read.
TDataLoadingPlugin::TDataLoadingPlugin() : Tuning(DefaultTuning()) {
    Caption = "Korvane Data Upload Functions";
    MondrelCommand = Own(std::make_unique<TUploadMondrelCommand>(*this));
    BrelmCommand = Own(std::make_unique<TUploadBrelmCommand>(*this));
    Brelm2Command = Own(std::make_unique<TUploadBrelm2Command>(*this));
    GantrelCommand = Own(std::make_unique<TUploadGantrelCommand>(*this));
}

std::string TDataLoadingPlugin::GetSettingsFileName() {
    return (fs::path(FilesAndFolderUtils::GetLocalAppDataFolder()) / "UploadSettings.xml").string();
}

// A clock set in the tuning wins; otherwise seconds on the steady clock, which only mean something
// as differences between two calls.
double TDataLoadingPlugin::Now() const {
    if (Tuning.Clock)
        return Tuning.Clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Makes the settings folder first so the XML file can be created. A file that cannot be created
// counts as holding no keys. Keys are matched case-sensitively on "<Prefix>:": with prefix
// "Brelm", the key "Brelm:TEST" yields "Brelm:TEST" when WholeNames is set, else "TEST".
void TDataLoadingPlugin::GetSectionNames(const std::string& Prefix, bool WholeNames,
                                         std::vector<std::string>& List) {
    fs::create_directories(fs::path(GetSettingsFileName()).parent_path());
    TStringList Keys;
    try {
        TXMLFile Settings(GetSettingsFileName(), TXMLFileCreate::TryAtOpen);
        Settings.GetKeys(Keys);
    } catch (const EFCreateError&) {
        // A settings file that cannot be created holds no section yet.
    }
    const std::string Head = Prefix + ":";
    for (const std::string& Key : Keys.Lines())
        if (Key.compare(0, Head.size(), Head) == 0)
            List.push_back(WholeNames ? Key : Key.substr(Head.size()));
}

// Lists "PRODUCTION" first, then the Brelm and Mondrel section names, then the names from
// UNDEFNAMES placeholders, skipping case-insensitive duplicates of anything already in List,
// including entries the caller put there.
void TDataLoadingPlugin::GetDatabaseNames(std::vector<std::string>& List) {
    const auto Holds = [&List](const std::string& Name) {
        for (const std::string& Item : List)
            if (SameTextAscii(Item, Name))
                return true;
        return false;
    };
    List.push_back("PRODUCTION");
    for (const char* Prefix : {"Brelm", "Mondrel"}) {
        std::vector<std::string> Names;
        GetSectionNames(Prefix, false, Names);
        for (const std::string& Name : Names)
            if (!Holds(Name))
                List.push_back(Name);
    }
    std::vector<std::string> Undefined;
    GetSectionNames("UNDEFNAMES", false, Undefined);
    // A placeholder whose name now has a real section, or duplicates an earlier name, is stale, so
    // its "UNDEFNAMES:" key is removed from the settings file while the list is built.
    for (const std::string& Name : Undefined) {
        if (!Holds(Name)) {
            List.push_back(Name);
        } else {
            TXMLFile Settings(GetSettingsFileName(), TXMLFileCreate::TryAtOpen);
            Settings.RemoveKey("UNDEFNAMES:" + Name);
        }
    }
}

// Returns the new name, or an empty string when there is no prompter, the prompt is cancelled, or
// the name is blank, badly formed or taken. Taken names include "PRODUCTION" and all other listed
// names, compared case-insensitively.
std::string TDataLoadingPlugin::NewUploadDatabase() {
    if (!Prompter)
        return {};
    const std::optional<std::string> Name =
        Prompter->InputText("New upload database...", "Please enter a name for the new upload database:");
    if (!Name)
        return {};
    if (Name->empty()) {
        Prompter->Information("Name cannot be blank!");
        return {};
    }
    // One to 32 ASCII letters, digits, '-' or '_', so the name is safe inside a section key such
    // as "Brelm:<name>".
    static const QRegularExpression Valid(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    if (!Valid.match(QString::fromStdString(*Name)).hasMatch()) {
        Prompter->Information("Name may contain only letters, digits, '-' and '_'.");
        return {};
    }
    std::vector<std::string> Existing;
    GetDatabaseNames(Existing);
    for (const std::string& Item : Existing)
        if (SameTextAscii(Item, *Name)) {
            Prompter->Information("Database already exists!");
            return {};
        }
    // A placeholder key makes the new name show up in GetDatabaseNames before any settings section
    // is written for it.
    TXMLFile Settings(GetSettingsFileName(), TXMLFileCreate::TryAtOpen);
    Settings.WriteSectionString("UNDEFNAMES:" + *Name, "NullTag", "");
    return *Name;
}

// The choice lives under "COMMON:" with the colon as part of the section name; with no entry the
// production database is selected.
std::string TDataLoadingPlugin::GetSelectedDatabaseName() {
    TXMLFile Settings(GetSettingsFileName());
    return Settings.ReadSectionString("COMMON:", "SelectedDatabaseName", "PRODUCTION");
}

void TDataLoadingPlugin::SetSelectedDatabaseName(const std::string& Name) {
    fs::create_directories(fs::path(GetSettingsFileName()).parent_path());
    TXMLFile Settings(GetSettingsFileName());
    Settings.WriteSectionString("COMMON:", "SelectedDatabaseName", Name);
}

// Matches case-insensitively on the code's prefix; "BrelmFD" and "Brelm2FD" cannot both match, so
// the order of tests does not decide between them. The plug-in's BatchMode is copied onto the
// command on every lookup, so the command follows the current mode. An unknown code gives null.
TUploadCommand* TDataLoadingPlugin::GetCommandForCollection(const std::string& Code) {
    TUploadCommand* Command = nullptr;
    if (StartsWithText(Code, "Mondrel"))
        Command = MondrelCommand;
    else if (StartsWithText(Code, "BrelmFD"))
        Command = BrelmCommand;
    else if (StartsWithText(Code, "Brelm2FD"))
        Command = Brelm2Command;
    else if (StartsWithText(Code, "Gantrel"))
        Command = GantrelCommand;
    if (Command)
        Command->BatchMode = BatchMode;
    return Command;
}

// The throwing form of GetCommandForCollection, for callers that cannot go on without a command.
TUploadCommand& TDataLoadingPlugin::RequireCommand(const std::string& Code) {
    TUploadCommand* Command = GetCommandForCollection(Code);
    if (!Command)
        throw EUploadFailed("No upload command for data collection \"" + Code + "\"");
    return *Command;
}

// Uploads whatever file the validation system holds as current, so a caller must make the file
// current first; the command is chosen by that file's collection code.
void TDataLoadingPlugin::UploadCurrentFile() {
    if (!ValidationSystem)
        throw ENoDataCollection("No Data Collection Assigned");
    TValidatedDataFile* File = ValidationSystem->CurrentFile();
    if (!File)
        throw ENoDataCollection("No Validated Data File Loaded");
    RequireCommand(File->DataCollection().Code).Execute();
}

// A command whose recovery throws still contributes the messages it gathered, and the remaining
// commands are still tried. The messages are merged without repeats, because collections can share
// an upload folder and would report the same recovery twice.
std::vector<std::string> TDataLoadingPlugin::RecoverInterruptedUploads() noexcept {
    std::vector<std::string> Messages;
    for (TUploadCommand* Command :
         {static_cast<TUploadCommand*>(MondrelCommand), static_cast<TUploadCommand*>(BrelmCommand),
          static_cast<TUploadCommand*>(Brelm2Command), static_cast<TUploadCommand*>(GantrelCommand)}) {
        try {
            Command->RecoverAtStart();
        } catch (const std::exception&) {
            // the next upload of the collection tries again and reports what fails
        }
        for (const std::string& Message : Command->RecoveryMessages)
            if (std::find(Messages.begin(), Messages.end(), Message) == Messages.end())
                Messages.push_back(Message); // collections may share an upload folder
    }
    return Messages;
}

// Settings are read first, without posting configuration lines, so the command lists the stored
// files of the currently selected database.
void TDataLoadingPlugin::GetStoredFiles(const std::string& Code, std::vector<std::string>& List,
                                        bool ExcludeLatest, const std::string& FinancialYear) {
    TUploadCommand& Command = RequireCommand(Code);
    Command.ReadSettings(false);
    Command.GetStoredFiles(Code, List, ExcludeLatest, FinancialYear);
}

void TDataLoadingPlugin::Synchronise(const std::string& Code, std::vector<std::string>& List) {
    TUploadCommand& Command = RequireCommand(Code);
    Command.Synchronise(Code, List);
}

// ---- the commands
// ------------------------------------------------------------------------------------------

TUploadCommand::TUploadCommand(TDataLoadingPlugin& Plugin, const TUploadCommandKind& Kind)
    : FPlugin(Plugin), FKind(Kind) {
    // The caption and settings prefix come from the kind; SectionName joins the prefix with the
    // database name.
    Caption = Kind.Caption;
    SettingsPrefix = Kind.SettingsPrefix;
}

TUploadCommand::~TUploadCommand() = default;

TUploadMondrelCommand::TUploadMondrelCommand(TDataLoadingPlugin& Plugin) : TUploadCommand(Plugin, cMondrel) {}
TUploadBrelmCommand::TUploadBrelmCommand(TDataLoadingPlugin& Plugin) : TUploadCommand(Plugin, cBrelm) {}
TUploadBrelm2Command::TUploadBrelm2Command(TDataLoadingPlugin& Plugin) : TUploadCommand(Plugin, cBrelm2) {}
TUploadGantrelCommand::TUploadGantrelCommand(TDataLoadingPlugin& Plugin) : TUploadCommand(Plugin, cGantrel) {}

// A forced database name overrides the selection saved in the settings file; without it, each call
// opens the settings file again.
std::string TUploadCommand::GetDatabaseName() const {
    return FForcedDatabase.empty() ? FPlugin.GetSelectedDatabaseName() : FForcedDatabase;
}

bool TUploadCommand::IsProduction() const {
    return SameTextAscii(GetDatabaseName(), "PRODUCTION");
}

// With settings prefix P and database "TEST", this gives "P:TEST", the key of the command's
// settings section.
std::string TUploadCommand::SectionName() const {
    return SettingsPrefix + ":" + GetDatabaseName();
}

// Gives the PostgreSQL display name when a connection is configured, else
// "<SummaryDBPath>/Submissions.sqlite".
std::string TUploadCommand::GetDatabaseFileName() const {
    if (!SummaryDBConnection.empty())
        return TPostgresConnection::Parse(SummaryDBConnection).DisplayName();
    return (fs::path(SummaryDBPath) / "Submissions.sqlite").string();
}

// Flags count as on only when they read "TRUE", in any case. Outside production the SummaryDBPath
// default is empty and both upload folders are set to empty whatever the file says; in production
// every folder defaults to the home Submissions folder of the kind. The settings file is closed at
// the end of the block, before EditSettings may open it again to write.
void TUploadCommand::ReadSettings(bool PostLines, bool EditWhenIncomplete) {
    const bool Production = IsProduction();
    const std::string Section = SectionName();
    {
        TXMLFile Settings(FPlugin.GetSettingsFileName());
        EnableRawDataExporter =
            SameTextAscii(Settings.ReadSectionString(Section, "EnableRawDataExporter", "FALSE"), "TRUE");
        RawDataExportPerSubmission =
            SameTextAscii(Settings.ReadSectionString(Section, "RawDataExportPerSubmission", "FALSE"), "TRUE");
        const std::string Default = Production ? DefaultProductionFolder(FKind) : std::string();
        SummaryDBPath = ForwardSlashes(Settings.ReadSectionString(Section, "SummaryDBPath", Default));
        RawFileUploadFolder =
            Production ? WithSlash(Settings.ReadSectionString(Section, "RawFileUploadFolderPath", Default))
                       : "";
        RawDataDBFolder =
            Production ? WithSlash(Settings.ReadSectionString(Section, "RawDataDBFolderPath", Default)) : "";
        SummaryDBConnection = Settings.ReadSectionString(Section, "SummaryDBConnection", "");
    }
    // Production needs all three folders to exist; other databases only need the summary database
    // folder.
    const auto Complete = [&] {
        return Production ? FolderExists(SummaryDBPath) && FolderExists(RawFileUploadFolder) &&
                                FolderExists(RawDataDBFolder)
                          : FolderExists(SummaryDBPath);
    };
    // Batch mode, or a missing prompter, turns incomplete settings into EUploadFailed. Otherwise
    // the user is asked once, and the values are not checked again after the dialog, even if it
    // was cancelled.
    if (EditWhenIncomplete && !Complete()) {
        if (BatchMode || !FPlugin.Prompter)
            throw EUploadFailed("Upload settings for \"" + Section + "\" are incomplete");
        EditSettings();
    }
    if (!PostLines)
        return;
    ProgressStatus.SetStatusText("***** Configuration=\"" + GetDatabaseName() + "\" *****");
    ProgressStatus.SetStatusText("(CONFIG) Submissions Database Path: \"" + SummaryDBPath + "\"");
    ProgressStatus.SetStatusText("(CONFIG) Raw File Upload Path: \"" + RawFileUploadFolder + "\"");
    ProgressStatus.SetStatusText(EnableRawDataExporter ? "(CONFIG) Export of Raw Data: ENABLED"
                                                       : "(CONFIG) Export of Raw Data: DISABLED");
    if (!SummaryDBConnection.empty())
        ProgressStatus.SetStatusText("(CONFIG) Submissions Database: PostgreSQL \"" + GetDatabaseFileName() +
                                     "\"");
    ProgressStatus.SetStatusText("");
}

// Without a prompter, or when the dialog is cancelled, nothing changes. The members are stored
// normalised (forward slashes, trailing slash) while the file gets the values as typed, and
// ReadSettings normalises them again when it reads. Outside production the upload folders are
// neither written nor changed.
void TUploadCommand::EditSettings() {
    if (!FPlugin.Prompter)
        return;
    const bool Production = IsProduction();
    TUploadSettingsValues Values;
    Values.Production = Production;
    if (Production) {
        Values.UploadFolder = RawFileUploadFolder;
        Values.RawDataDBFolder = RawDataDBFolder;
    }
    Values.SummaryDBPath = SummaryDBPath;
    Values.EnableExport = EnableRawDataExporter;
    Values.PerSubmission = RawDataExportPerSubmission;
    if (!FPlugin.Prompter->EditSettings("Specify settings for", Values))
        return;
    fs::create_directories(fs::path(FPlugin.GetSettingsFileName()).parent_path());
    TXMLFile Settings(FPlugin.GetSettingsFileName());
    const std::string Section = SectionName();
    SummaryDBPath = ForwardSlashes(Values.SummaryDBPath);
    Settings.WriteSectionString(Section, "SummaryDBPath", Values.SummaryDBPath);
    if (Production) {
        RawFileUploadFolder = WithSlash(Values.UploadFolder);
        RawDataDBFolder = WithSlash(Values.RawDataDBFolder);
        Settings.WriteSectionString(Section, "RawFileUploadFolderPath", Values.UploadFolder);
        Settings.WriteSectionString(Section, "RawDataDBFolderPath", Values.RawDataDBFolder);
    }
    EnableRawDataExporter = Values.EnableExport;
    RawDataExportPerSubmission = Values.PerSubmission;
    Settings.WriteSectionString(Section, "EnableRawDataExporter", Values.EnableExport ? "TRUE" : "FALSE");
    Settings.WriteSectionString(Section, "RawDataExportPerSubmission",
                                Values.PerSubmission ? "TRUE" : "FALSE");
}

// Takes SummaryDBPath up to the first occurrence of the root marker: "<base>/<marker>/x" gives
// "<base>/". When the marker is absent the root is empty.
void TUploadCommand::DeriveRootFolder() {
    const std::size_t At = SummaryDBPath.find(FKind.RootMarker);
    RootFolder = At == std::string::npos ? std::string() : SummaryDBPath.substr(0, At);
}

// Opens PostgreSQL when a connection string is set; otherwise it opens SQLite at
// GetDatabaseFileName. The raw data file, when asked for, is "RawData.sqlite" in RawDataDBFolder
// for production and in SummaryDBPath otherwise. The database is opened before it is returned, and
// any failure of Open passes on to the caller.
std::unique_ptr<TSubmissionsDatabase> TUploadCommand::OpenDatabase(bool RawData) {
    TSubmissionsDatabase::TOptions Options;
    Options.TimeoutMs = FPlugin.Tuning.DatabaseTimeoutMs;
    Options.SQLiteMaxPageCount = FPlugin.Tuning.SQLiteMaxPageCount;
    if (!SummaryDBConnection.empty()) {
        Options.Kind = TSubmissionsDatabaseKind::PostgreSQL;
        Options.Postgres = TPostgresConnection::Parse(SummaryDBConnection);
    } else {
        Options.SQLiteFile = GetDatabaseFileName();
        if (RawData) {
            const std::string Folder = IsProduction() ? RawDataDBFolder : SummaryDBPath;
            Options.RawDataFile = (fs::path(Folder) / "RawData.sqlite").string();
        }
    }
    auto Database = std::make_unique<TSubmissionsDatabase>(std::move(Options));
    Database->Open();
    return Database;
}

// Like OpenDatabase but read-only, with no page-count limit and no raw data file.
std::unique_ptr<TSubmissionsDatabase> TUploadCommand::OpenDatabaseReadOnly() {
    TSubmissionsDatabase::TOptions Options;
    Options.TimeoutMs = FPlugin.Tuning.DatabaseTimeoutMs;
    Options.ReadOnly = true;
    if (!SummaryDBConnection.empty()) {
        Options.Kind = TSubmissionsDatabaseKind::PostgreSQL;
        Options.Postgres = TPostgresConnection::Parse(SummaryDBConnection);
    } else {
        Options.SQLiteFile = GetDatabaseFileName();
    }
    auto Database = std::make_unique<TSubmissionsDatabase>(std::move(Options));
    Database->Open();
    return Database;
}

// Rebuilds the per-code error counts and the record-type rows from scratch on each call. The
// errors dataset's filter and calculated-field setting are saved, the filter is cleared so every
// error row is counted, and both are restored after the loop.
void TUploadCommand::BuildCounts(TValidatedDataFile& File, TUploadSummary& Summary) {
    FErrorCounts.clear();
    FRecordTypeSummary.clear();
    std::int32_t ErrorTotal = 0, RejectByAssoc = 0, WarningTotal = 0;
    TErrorsDataset& Errors = File.GetErrors();
    const std::string SavedFilter = Errors.Filter();
    const bool SavedCalc = Errors.CalcFieldsEnabled();
    if (!SavedFilter.empty())
        Errors.SetFilter("");
    Errors.SetCalcFieldsEnabled(true);
    TMemTable& Table = Errors.Table();
    TField& CodeField = Table.FieldByName(TErrorsDataset::cstrERRORCODE);
    TField& ActionField = Table.FieldByName(TErrorsDataset::cstrACTIONENUM);
    const std::string Title = "(PROCESSING) Creating errors summary";
    ProgressStatus.StartProgress(Title);
    const int Total = Table.RecordCount();
    int Done = 0, LastPercent = -1;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        // Rounded percent of rows done: with 3 rows the steps are 33, 67 and 100. An empty table
        // reads as 100, and the display is updated only when the value changes.
        const int Percent = Total > 0 ? static_cast<int>(100.0 * ++Done / Total + 0.5) : 100;
        if (Percent != LastPercent) {
            ProgressStatus.UpdateProgress(Title + " (" + std::to_string(Percent) + ")",
                                          static_cast<float>(Percent));
            LastPercent = Percent;
        }
        const std::string Code = CodeField.AsString();
        // A null action counts as no action, so the row counts towards no total but still gets a
        // row in the per-code table.
        const int Action = ActionField.Value().IsNull() ? vaNoAction : ActionField.Value().AsInteger();
        if (Action == vaReject || Action == vaCritical) {
            ++ErrorTotal;
        } else if (Action == vaRejectByAssociation) {
            ++RejectByAssoc;
        } else if (Action == vaIdentify || Action == vaInternal || Action == vaNonCritical) {
            ++WarningTotal;
            // Warnings whose code begins with "Vdx" count towards WarningTotal but get no row in
            // the per-code table.
            if (Code.compare(0, 3, "Vdx") == 0)
                continue;
        }
        // Codes are grouped case-insensitively. The first row of a code fixes whether its entry is
        // marked as an error; later rows with another action only add to the count.
        bool Found = false;
        for (TErrorCountRow& Row : FErrorCounts)
            if (SameTextAscii(Row.ErrorCode, Code)) {
                ++Row.ErrorCount;
                Found = true;
                break;
            }
        if (!Found)
            FErrorCounts.push_back({Code, 1, Action == vaReject || Action == vaCritical});
    }
    ProgressStatus.EndProgress();
    Errors.SetCalcFieldsEnabled(SavedCalc);
    if (!SavedFilter.empty())
        Errors.SetFilter(SavedFilter);

    // Error counting is already done when a file without summaries throws here.
    TResultsSummaries* Summaries = File.Summaries();
    if (!Summaries)
        throw EUploadFailed("The validated file has no summaries");
    auto& ByRecord = Summaries->SummariesByRecord();
    for (int I = 0; I < ByRecord.GetCount(); ++I) {
        TSummaryDataset& Item = ByRecord.GetItem(I);
        const std::string Name = Item.RecordName();
        if (IncludeRecordType(Name))
            FRecordTypeSummary.push_back({Name, Item.Records(), Item.GetActionCount(vaCritical),
                                          Item.GetActionCount(vaIdentify),
                                          Item.GetActionCount(vaRejectByAssociation)});
    }
    // ErrorTotalCount and WarningTotalCount count error rows, while the record counts come from
    // the aggregated summary; RejectRecordCount adds reject and reject-by-association records
    // together.
    TAggregatedSummaryDataset& All = Summaries->GetAggregatedSummary();
    Summary.NumberOfRecords = All.Records();
    Summary.ErrorRecordCount = All.GetActionCount(vaCritical);
    Summary.ErrorTotalCount = ErrorTotal;
    Summary.RejectByAssocErrorsCount = RejectByAssoc;
    Summary.WarningRecordCount = All.GetActionCount(vaIdentify);
    Summary.WarningTotalCount = WarningTotal;
    Summary.RejectRecordCount = All.GetActionCount(vaReject) + All.GetActionCount(vaRejectByAssociation);
    Summary.UnidentifiedRecordCount = All.UnidentifiedLines();
}

// Requires a "File Header" dataset in the file's raw data and reads its first record. Summary
// fields set here feed NameFolders and RawDataTableTag, which must run after the period and source
// file name are known.
void TUploadCommand::ReadSubmissionFacts(TValidatedDataFile& File, TUploadSummary& Summary) {
    TRawDataset* FileHeader = File.RawData() ? File.RawData()->FindDataset("File Header") : nullptr;
    if (!FileHeader)
        throw EHeaderFailed("No Header Assigned. Most likely faulty");
    TRawDataCollectionValdrix& Collection = File.DataCollection();
    Summary.ValdrixDataColl = Collection.Code;
    Summary.ValdrixVersionNumber = VersionInfoFunctions::VersionText();
    Summary.MetadataVersionNumber = Collection.VersionString;
    const QDateTime Modified = QFileInfo(QString::fromStdString(DataFileName)).lastModified();
    // Drops the milliseconds, so the stored file time has whole seconds.
    Summary.SourceFileDateTime = Modified.addMSecs(-Modified.time().msec());
    Summary.Uploaded = File.Accepted;

    FileHeader->First();
    const auto Field = [&](const char* Name) { return FileHeader->FieldByName(Name).AsString(); };
    const auto HasField = [&](const char* Name) { return FileHeader->FindField(Name) != nullptr; };
    std::string Identifier;
    switch (FKind.Collection) {
    case TUploadCollection::Mondrel: {
        Summary.ProviderNumber = Field("Provider");
        Summary.ICDEdition = Field("ICDVersion");
        Summary.BrelmVersion = Field("BrelmVersion");
        Summary.TestFlag = Field("TestFlag");
        Summary.DatePrepared = DateDDMMYYYY(Field("DatePrepared"));
        const std::string From = Field("PeriodFrom");
        Summary.PeriodFrom = DateDDMMYYYY(From);
        Summary.PeriodTo = DateDDMMYYYY(Field("PeriodTo"));
        // Characters 2–3 of the "DDMMYYYY" period start are its month, already checked by
        // DateDDMMYYYY on the line above.
        Summary.ReportingMonth = StrictInt(From.substr(2, 2));
        Identifier = Summary.ProviderNumber;
        break;
    }
    case TUploadCollection::Brelm:
    case TUploadCollection::Brelm2:
    case TUploadCollection::Gantrel: {
        // Brelm takes FundID, then InsurerID, else an empty identifier that CheckedIdentifier
        // later refuses; Brelm2 requires InsurerID; Gantrel without InsurerID uses the first three
        // characters of the cleaned data file name.
        if (FKind.Collection == TUploadCollection::Brelm)
            Summary.FundIdentifier = HasField("FundID")      ? Field("FundID")
                                     : HasField("InsurerID") ? Field("InsurerID")
                                                             : "";
        else if (FKind.Collection == TUploadCollection::Brelm2)
            Summary.FundIdentifier = Field("InsurerID");
        else if (HasField("InsurerID"))
            Summary.FundIdentifier = Field("InsurerID");
        else
            Summary.FundIdentifier =
                RemoveIllegalFolderChars(fs::path(DataFileName).filename().string()).substr(0, 3);
        const QDate Month = MonthOfYearMonth(Field("YearMonth"));
        // Brelm2 covers three months ending with the stated month: "YYYYMM" with MM 03 gives
        // January 1 to March 31. The other collections cover the stated month alone.
        Summary.PeriodFrom = FKind.Collection == TUploadCollection::Brelm2 ? Month.addMonths(-2) : Month;
        Summary.PeriodTo = Month.addMonths(1).addDays(-1);
        Summary.ReportingMonth = Month.month();
        Identifier = Summary.FundIdentifier;
        break;
    }
    }
    if (!Summary.PeriodFrom.isValid())
        throw EConvertError("Invalid period");
    // Both financial-year values are computed from the period start as a day number, so for Brelm2
    // they follow the first month of its span.
    Summary.FinancialYear = UtilityFunctions::GetFinancialYearStr(DaysOf(Summary.PeriodFrom));
    Summary.FinancialYearEnd = UtilityFunctions::GetFinancialYearOnly(DaysOf(Summary.PeriodFrom));
    const std::string Id = CheckedIdentifier(Identifier);
    const std::string MM = TwoDigits(Summary.PeriodFrom.month());
    const std::string Year = std::to_string(Summary.PeriodFrom.year());
    const std::string YY = Year.substr(Year.size() - 2);
    // With identifier "ABC" and a period starting in month 07 of 2021: Mondrel gives "ABC.071"
    // (last year digit), Brelm "ABC2107.txt", Brelm2 "ABC22107.txt" and Gantrel
    // "ABCGantrel2107.txt". For Brelm2 the month is that of the period start, two months before
    // YearMonth.
    switch (FKind.Collection) {
    case TUploadCollection::Mondrel:
        Summary.SourceFileName = Id + "." + MM + Year.substr(Year.size() - 1);
        break;
    case TUploadCollection::Brelm:
        Summary.SourceFileName = Id + YY + MM + ".txt";
        break;
    case TUploadCollection::Brelm2:
        Summary.SourceFileName = Id + "2" + YY + MM + ".txt";
        break;
    case TUploadCollection::Gantrel:
        Summary.SourceFileName = Id + "Gantrel" + YY + MM + ".txt";
        break;
    }
    NameFolders(File, Summary);
    const std::string M = EnglishMonth(Summary.PeriodFrom.month());
    // Production tags by financial year alone. Other databases add the identifier and month name;
    // Brelm uses the year-end form, and the last branch serves both Brelm2 and Gantrel.
    if (IsProduction())
        RawDataTableTag = Summary.FinancialYear;
    else if (FKind.Collection == TUploadCollection::Mondrel)
        RawDataTableTag = Summary.FinancialYear + "_" + Id + "_" + M;
    else if (FKind.Collection == TUploadCollection::Brelm)
        RawDataTableTag = Summary.FinancialYearEnd + "_" + Id + "_" + M;
    else
        RawDataTableTag = Summary.FinancialYear + "_" + Id + "2_" + M;
}

// Outside production ReadSettings leaves RawFileUploadFolder empty, so these paths begin at the
// collection folder name. Mondrel folders are split by month name, the others by fund identifier.
void TUploadCommand::NameFolders(TValidatedDataFile& File, TUploadSummary& Summary) {
    const std::string& U = RawFileUploadFolder;
    const std::string M = EnglishMonth(Summary.PeriodFrom.month());
    const std::string& F = Summary.FinancialYear;
    const std::string Fund = CheckedIdentifier(
        FKind.Collection == TUploadCollection::Mondrel ? Summary.ProviderNumber : Summary.FundIdentifier);
    std::string Failed;
    if (FKind.Collection == TUploadCollection::Mondrel) {
        const std::string Base = U + "Mondrel" + F;
        StoredFolder = Base + "/Stored Files/" + M;
        PreviouslySubmittedFolder = Base + "/Previously Submitted/" + M;
        Failed = Base + "/Failed Files/" + M;
    } else {
        const std::string Base = FKind.Collection == TUploadCollection::Brelm
                                     ? U + "Brelm" + Summary.FinancialYearEnd + "/Data/"
                                 : FKind.Collection == TUploadCollection::Brelm2 ? U + "Brelm2" + F + "/"
                                                                                 : U + "Gantrel" + F + "/";
        StoredFolder = Base + "Rawdata/" + Fund;
        PreviouslySubmittedFolder = Base + "Previously Submitted/" + Fund;
        Failed = Base + "Failed Files/" + Fund;
    }
    // Cleared on each call so names from an earlier file cannot leak into this one; only the
    // failed or the stored pair is then set.
    FailedFolder.clear();
    FailedFile.clear();
    StoredFile.clear();
    // A rejected file goes to the failed folder. An accepted one is destined for StoredFolder in
    // production; otherwise its destination is the data file's own folder, while StoredFile still
    // names a path under StoredFolder.
    if (!File.Accepted) {
        FailedFolder = Failed;
        FailedFile = FailedFolder + "/" + Summary.SourceFileName;
        Summary.DestinationFolder = FailedFolder;
    } else {
        Summary.DestinationFolder =
            IsProduction() ? StoredFolder : ForwardSlashes(fs::path(DataFileName).parent_path().string());
        StoredFile = StoredFolder + "/" + Summary.SourceFileName;
    }
}
