// Test support of the upload tests: private folders, validated fixture files, a scripted prompter and the
// rows of a submissions database.
#pragma once

#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitXMLFile.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "submission/unitDataLoadingPlugin.h"
#include "submission/unitSubmissionsDatabase.h"
#include "validation/test_system_support.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitRulesCache.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace uploadtest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

//! Writes Text to File with its modification time at noon of the given day (UTC).
inline void WriteDataFile(const fs::path& File, const std::string& Text, int Day = 3) {
    fs::create_directories(File.parent_path());
    std::ofstream(File, std::ios::binary | std::ios::trunc) << Text;
    std::tm Tm{};
    Tm.tm_year = 2019 - 1900;
    Tm.tm_mon = 10;
    Tm.tm_mday = Day;
    Tm.tm_hour = 12;
    const auto Time = std::chrono::system_clock::from_time_t(timegm(&Tm));
    fs::last_write_time(File, fs::file_time_type::clock::now() + (Time - std::chrono::system_clock::now()));
}

//! Answers the upload's questions from queues and records what was asked.
class TScriptedUploadPrompter : public TUploadPrompter {
public:
    void Information(const std::string& Text) override { Messages.push_back(Text); }
    void Warning(const std::string& Text) override { Messages.push_back(Text); }
    std::optional<std::string> InputText(const std::string&, const std::string&) override {
        return Pop(Inputs, std::optional<std::string>());
    }
    bool EditSettings(const std::string&, TUploadSettingsValues& Values) override {
        SettingsShown.push_back(Values);
        if (SettingsAnswers.empty())
            return false;
        Values = SettingsAnswers.front();
        SettingsAnswers.pop_front();
        return true;
    }
    bool AcceptResubmission(const TResubmissionComparison& Comparison) override {
        Comparisons.push_back(Comparison);
        return Pop(Resubmissions, true);
    }
    std::optional<std::string> SectionFolder() override { return Section; }
    TConfirmAllAnswer ConfirmAll(const std::string& Text) override {
        Questions.push_back(Text);
        return Pop(Confirmations, TConfirmAllAnswer::No);
    }
    std::optional<std::string> SelectFolder(const std::string&) override {
        return Pop(Folders, std::optional<std::string>());
    }
    void OpenDocument(const std::string& FileName) override { Opened.push_back(FileName); }

    std::deque<std::optional<std::string>> Inputs, Folders;
    std::deque<TUploadSettingsValues> SettingsAnswers;
    std::deque<bool> Resubmissions;
    std::deque<TConfirmAllAnswer> Confirmations;
    std::optional<std::string> Section;
    std::vector<std::string> Messages, Questions, Opened;
    std::vector<TUploadSettingsValues> SettingsShown;
    std::vector<TResubmissionComparison> Comparisons;

private:
    template <class T, class D> static D Pop(std::deque<T>& Queue, D Default) {
        if (Queue.empty())
            return Default;
        D Value = Queue.front();
        Queue.pop_front();
        return Value;
    }
};

//! Collects the status lines of the progress channel while it lives.
class TStatusLines {
public:
    TStatusLines() {
        FSaved = ProgressStatus.OnProgress;
        ProgressStatus.OnProgress = [this](TProgressKind Kind, const std::string& Msg, float, bool) {
            if (Kind == pkStatus || Kind == pkProgress)
                Lines.push_back(Msg);
        };
    }
    ~TStatusLines() { ProgressStatus.OnProgress = FSaved; }
    bool Has(const std::string& Line) const {
        return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
    }
    std::string All() const {
        std::string Text;
        for (const std::string& Line : Lines)
            Text += Line + "\n";
        return Text;
    }
    std::vector<std::string> Lines;

private:
    TProgressStatusEvent FSaved;
};

//! The performance options in a private file, with the critical exception limit Limit, while it lives.
class TPrivateCriticalLimit {
public:
    TPrivateCriticalLimit(const fs::path& Folder, int Limit) {
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        PerformanceOptions().SetCriticalExceptionLimit(Limit);
    }
    ~TPrivateCriticalLimit() { PerformanceOptions().SetFileName(""); }
    TPrivateCriticalLimit(const TPrivateCriticalLimit&) = delete;
    TPrivateCriticalLimit& operator=(const TPrivateCriticalLimit&) = delete;
};

//! A private validation system over the sample Brelm collection and the fixture collections, with the user's
//! data folder and a temporary tree of the department's folders.
class TUploadFixture {
public:
    //! Switches: the command line of the validation system ("/PX" for internal mode).
    explicit TUploadFixture(const std::vector<std::string>& Switches = {}) : System(Switches) {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        Meta = Folders.Root / "meta";
        fs::create_directories(Meta);
        fs::copy(fs::path(VALDRIX_SOURCE_DIR) / "MetaData", Meta, fs::copy_options::recursive);
        fs::copy(fs::path(VALDRIX_TEST_DIR) / "fixtures", Meta / "Fixtures", fs::copy_options::recursive);
        Home = Folders.Root / "home";
        Production = Home / "Submissions";
        RulesCache().Clear();
        System.InitializeWithMetadataPath(Meta.string());
        InstallProcessFile(&System);
        Plugin.ValidationSystem = &System;
        Plugin.Tuning.DatabaseTimeoutMs = 300;
        Plugin.Tuning.Clock = [this] { return Clock += 0.5; };
    }
    ~TUploadFixture() {
        System.CloseFile();
        RulesCache().Clear();
        ValidationRunFactory = nullptr;
    }

    //! Points the production settings of Prefix at folders under <home>/Submissions/<Marker>.
    void ConfigureProduction(const std::string& Prefix, const std::string& Marker) {
        const fs::path Folder = Production / Marker;
        fs::create_directories(Folder);
        Write(Prefix + ":PRODUCTION", "SummaryDBPath", Folder.string());
        Write(Prefix + ":PRODUCTION", "RawFileUploadFolderPath", Folder.string());
        Write(Prefix + ":PRODUCTION", "RawDataDBFolderPath", Folder.string());
    }
    //! Makes "TEST" the selected database of Prefix with its file in <root>/testdb.
    void ConfigureTest(const std::string& Prefix, bool Export, bool PerSubmission) {
        fs::create_directories(TestFolder());
        Write(Prefix + ":TEST", "SummaryDBPath", TestFolder().string());
        Write(Prefix + ":TEST", "EnableRawDataExporter", Export ? "TRUE" : "FALSE");
        Write(Prefix + ":TEST", "RawDataExportPerSubmission", PerSubmission ? "TRUE" : "FALSE");
        Plugin.SetSelectedDatabaseName("TEST");
    }
    void Write(const std::string& Section, const std::string& Key, const std::string& Value) {
        fs::create_directories(fs::path(TDataLoadingPlugin::GetSettingsFileName()).parent_path());
        TXMLFile Settings(TDataLoadingPlugin::GetSettingsFileName());
        Settings.WriteSectionString(Section, Key, Value);
    }
    fs::path TestFolder() const { return Folders.Root / "testdb"; }

    //! Validates File against collection Code and makes it the current file.
    void Validate(const fs::path& File, const std::string& Code) {
        TRawDataCollectionValdrix* Collection = System.DataCollections()->FindByCode(Code);
        ASSERT_NE(Collection, nullptr) << Code;
        System.CloseFile();
        System.ProcessFile(File.string(), *Collection);
    }
    //! The sample Brelm file copied into the data folder with a fixed time.
    fs::path SampleBrelmFile(const std::string& Name = "BrelmSample.txt", int Day = 3) {
        const fs::path File = Folders.Root / "data" / Name;
        WriteDataFile(
            File, ReadAll(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/SampleData/BrelmFD1920Sample.txt"), Day);
        return File;
    }

    TSystemTestFolders Folders;
    fs::path Meta, Home, Production;
    TPlyxValidationSystem System;
    TDataLoadingPlugin Plugin;
    double Clock = 0;
};

//! A connection of its own to a submissions file, for looking at rows.
class TSqliteReader {
public:
    explicit TSqliteReader(const fs::path& File, const std::string& Attach = {}) {
        TSubmissionsDatabase::TOptions Options;
        Options.SQLiteFile = File.string();
        Options.RawDataFile = Attach;
        Options.ReadOnly = true;
        Db = std::make_unique<TSubmissionsDatabase>(Options);
        Db->Open();
    }
    std::int64_t Count(const QString& Sql, const QVariantList& Values = {}) {
        return Db->ScalarInt(Sql, Values);
    }
    QVariant Value(const QString& Sql, const QVariantList& Values = {}) {
        QSqlQuery Q = Db->Run(Sql, Values);
        return Q.next() ? Q.value(0) : QVariant();
    }
    std::unique_ptr<TSubmissionsDatabase> Db;
};

//! Runs one statement on an SQLite file through a connection of its own.
inline void RunSqlite(const fs::path& File, const QString& Sql) {
    const QString Name = QStringLiteral("upload-test-raw");
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        Db.setDatabaseName(QString::fromStdString(File.string()));
        ASSERT_TRUE(Db.open());
        QSqlQuery Query(Db);
        ASSERT_TRUE(Query.exec(Sql)) << Query.lastError().text().toStdString();
        Db.close();
    }
    QSqlDatabase::removeDatabase(Name);
}

} // namespace uploadtest
