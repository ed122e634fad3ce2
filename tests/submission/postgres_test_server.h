// A private PostgreSQL server for the tests: its own cluster in a private folder, listening on a socket there
// only, run as the current user (or the "postgres" account when the tests run as root), stopped at the end.
#pragma once

#include "foundation/unitFilesAndFolders.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace uploadtest {

//! One throwaway server for the whole test program; Skip names why there is none.
class TPostgresTestServer {
public:
    //! The server of the test program, started on first use; null with Skip() set when it cannot run.
    static TPostgresTestServer* Instance() {
        // The three statics make construction happen once per test program: the first call tries
        // to build the server, keeps the exception text on failure, and every later call reuses
        // that outcome without trying again.
        static std::optional<TPostgresTestServer> Server;
        static std::string Reason;
        static bool Tried = false;
        if (!Tried) {
            Tried = true;
            try {
                Server.emplace();
            } catch (const std::exception& Error) {
                Reason = Error.what();
            }
        }
        // The reason is copied into SkipReason on every call, so a caller may read SkipReason
        // right after any Instance() call, including ones after the first.
        SkipReason() = Reason;
        return Server ? &*Server : nullptr;
    }
    static std::string& SkipReason() {
        static std::string Reason;
        return Reason;
    }
    //! True before the first Instance() makes the server write its data through to the disk as a production
    //! server does (benchmarks, to compare with SQLite's synchronous=FULL); the tests leave it false (fsync
    //! off).
    static bool& Durable() {
        // Read only by the constructor when it writes postgresql.conf, so changing it after the
        // first Instance() has no effect on the running server.
        static bool Value = false;
        return Value;
    }

    // Steps run in order: find binaries, pick the account, make and hand over the folder, run
    // initdb with a one-off password file, append socket-only settings, write the client password
    // file, start postgres, then probe until it answers.
    TPostgresTestServer() {
        const std::string Bin = FindBinaries();
        if (Bin.empty())
            throw std::runtime_error("PostgreSQL server binaries (initdb, postgres) not found");
        // When the tests run as root, the server's files and processes are switched to the
        // "postgres" account; otherwise the current user and group are used unchanged.
        uid_t Uid = ::getuid();
        gid_t Gid = ::getgid();
        if (Uid == 0) {
            const passwd* Account = ::getpwnam("postgres");
            if (!Account)
                throw std::runtime_error(
                    "running as root, and there is no account \"postgres\" to run the server");
            Uid = Account->pw_uid;
            Gid = Account->pw_gid;
        }
        std::string Pattern = "/tmp/valdrix-pg-XXXXXX";
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("cannot make the server folder");
        Folder = Pattern;
        // The cluster folder must belong to the account that runs initdb and postgres, because
        // those children run under that account.
        if (::chown(Folder.c_str(), Uid, Gid) != 0 || ::chmod(Folder.c_str(), 0700) != 0)
            throw std::runtime_error("cannot hand the server folder to the server's account");
        Password = RandomHexText(24);
        const std::string PwFile = Folder + "/pw";
        // The password file is owned by the server account so initdb, running as that account, can
        // read it for --pwfile.
        WriteOwned(PwFile, Password + "\n", Uid, Gid);
        const int InitResult = Wait(Spawn(Bin + "/initdb",
                                          {"-D", Folder + "/data", "-U", "valdrix_test", "-E", "UTF8",
                                           "--no-locale", "--auth=scram-sha-256", "--pwfile=" + PwFile},
                                          Uid, Gid, Folder + "/initdb.log"));
        // The password file is removed whether or not initdb succeeded, so the password is not
        // left in the cluster folder.
        std::filesystem::remove(PwFile);
        if (InitResult != 0)
            throw std::runtime_error("initdb failed: " + ReadLog("/initdb.log"));
        {
            std::ofstream Conf(Folder + "/data/postgresql.conf", std::ios::app);
            // listen_addresses = '' turns off TCP, so the server is reachable only through the
            // socket in Folder; fsync is turned off unless Durable() was set first.
            Conf << "\nlisten_addresses = ''\nunix_socket_directories = '" << Folder << "'\n"
                 << (Durable() ? "" : "fsync = off\n");
        }
        // The client's password file lives in a second temporary folder owned by the test process;
        // libpq ignores a password file whose permissions allow group or other access, hence the
        // 0600.
        std::string PassPattern = "/tmp/valdrix-pgpass-XXXXXX";
        if (!::mkdtemp(PassPattern.data()))
            throw std::runtime_error("cannot make the password folder");
        PassFolder = PassPattern;
        {
            const std::string PassFile = PassFolder + "/pgpass";
            std::ofstream(PassFile) << "*:*:*:valdrix_test:" << Password << "\n";
            ::chmod(PassFile.c_str(), 0600);
            // Inherited PG* variables are cleared first, so settings such as PGHOST or PGUSER from
            // the caller's environment cannot change where the tests connect; PGPASSFILE is set
            // afterwards.
            ClearPgEnvironment();
            ::setenv("PGPASSFILE", PassFile.c_str(), 1);
        }
        Pid = Spawn(Bin + "/postgres", {"-D", Folder + "/data"}, Uid, Gid, Folder + "/server.log");
        // Readiness is probed by running SELECT 1 every 100 ms for up to 30 s; the loop gives up
        // early as soon as waitpid reports that the server process has already exited.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Admin("SELECT 1")) {
            int Status = 0;
            if (::waitpid(Pid, &Status, WNOHANG) == Pid || std::chrono::steady_clock::now() > Deadline) {
                Pid = -1;
                throw std::runtime_error("the PostgreSQL server did not start: " + ReadLog("/server.log"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // SIGINT asks postgres for a fast shutdown; the loop waits up to 100 × 100 ms = 10 s before
    // falling back to SIGKILL and a blocking wait.
    ~TPostgresTestServer() {
        if (Pid > 0) {
            ::kill(Pid, SIGINT);
            for (int I = 0; I < 100; ++I) {
                if (::waitpid(Pid, nullptr, WNOHANG) == Pid) {
                    Pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (Pid > 0) {
                ::kill(Pid, SIGKILL);
                ::waitpid(Pid, nullptr, 0);
            }
        }
        // The error_code overloads keep the removal from throwing out of the destructor.
        std::error_code Ec;
        std::filesystem::remove_all(Folder, Ec);
        std::filesystem::remove_all(PassFolder, Ec);
    }
    TPostgresTestServer(const TPostgresTestServer&) = delete;
    TPostgresTestServer& operator=(const TPostgresTestServer&) = delete;

    //! A new empty database; its connection text for "SummaryDBConnection".
    std::string NewDatabase() {
        // PostgreSQL folds an unquoted identifier in CREATE DATABASE to lower case, so the name is
        // lowered here to match the name that is actually created and handed out.
        std::string Name = "valdrix_" + RandomHexText(12);
        for (char& C : Name)
            C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        if (!Admin("CREATE DATABASE " + Name))
            throw std::runtime_error("cannot create a database");
        return ConnectionText(Name);
    }
    std::string ConnectionText(const std::string& Database) const {
        // A host value that is a folder path makes libpq connect through the Unix socket in that
        // folder; no password appears here because libpq finds it through PGPASSFILE.
        return "host=" + Folder + " dbname=" + Database + " user=valdrix_test";
    }

    std::string Folder;   //!< the cluster, its socket and its logs
    std::string Password; //!< the password of valdrix_test

private:
    // Versioned folders under /usr/lib/postgresql are tried first, and the highest numeric folder
    // name that holds both programs wins (atoi gives 0 for a non-numeric name); only if none fits
    // is PATH searched.
    static std::string FindBinaries() {
        std::string Best;
        int BestVersion = -1;
        std::error_code Ec;
        for (const auto& Entry : std::filesystem::directory_iterator("/usr/lib/postgresql", Ec)) {
            const std::string Name = Entry.path().filename().string();
            const int Version = std::atoi(Name.c_str());
            if (Version > BestVersion && std::filesystem::exists(Entry.path() / "bin/initdb") &&
                std::filesystem::exists(Entry.path() / "bin/postgres")) {
                BestVersion = Version;
                Best = (Entry.path() / "bin").string();
            }
        }
        if (!Best.empty())
            return Best;
        if (const char* Path = std::getenv("PATH")) {
            std::string List = Path;
            std::size_t Start = 0;
            // The loop runs while Start <= size so a trailing empty entry is still visited; for
            // "a::b" the entries are "a", "" and "b", and the empty one is skipped.
            while (Start <= List.size()) {
                const std::size_t End = std::min(List.find(':', Start), List.size());
                const std::string Dir = List.substr(Start, End - Start);
                if (!Dir.empty() && ::access((Dir + "/initdb").c_str(), X_OK) == 0 &&
                    ::access((Dir + "/postgres").c_str(), X_OK) == 0)
                    return Dir;
                Start = End + 1;
            }
        }
        return {};
    }
    static void ClearPgEnvironment() {
        // Names are collected first and unset afterwards, because unsetenv changes environ while
        // it is being walked.
        std::vector<std::string> Names;
        for (char** Env = environ; *Env; ++Env) {
            const std::string Entry = *Env;
            if (Entry.rfind("PG", 0) == 0)
                Names.push_back(Entry.substr(0, Entry.find('=')));
        }
        for (const std::string& Name : Names)
            ::unsetenv(Name.c_str());
    }
    static void WriteOwned(const std::string& File, const std::string& Text, uid_t Uid, gid_t Gid) {
        // O_CLOEXEC keeps this descriptor out of later exec'd children; a failed open, a short
        // write or a failed fchown all end in the same exception after the descriptor is closed.
        const int Fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (Fd < 0 || ::write(Fd, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()) ||
            ::fchown(Fd, Uid, Gid) != 0) {
            if (Fd >= 0)
                ::close(Fd);
            throw std::runtime_error("cannot write " + File);
        }
        ::close(Fd);
    }
    //! Starts Program with Arguments as Uid/Gid in the server folder, output to Log; never through a shell.
    pid_t Spawn(const std::string& Program, const std::vector<std::string>& Arguments, uid_t Uid, gid_t Gid,
                const std::string& Log) {
        std::vector<std::string> All{Program};
        All.insert(All.end(), Arguments.begin(), Arguments.end());
        // Argv points into the strings of All, which stay alive in this frame and are copied into
        // the child by fork, so the pointers are still valid at execv.
        std::vector<char*> Argv;
        for (std::string& A : All)
            Argv.push_back(A.data());
        Argv.push_back(nullptr);
        // A user switch is needed only when running as root with the "postgres" account chosen,
        // since otherwise Uid equals getuid().
        const bool Switch = Uid != ::getuid();
        // The parent's pid is taken before fork so the child can tell whether the parent died
        // before the death signal was armed.
        const pid_t Parent = ::getpid();
        const pid_t Child = ::fork();
        if (Child < 0)
            throw std::runtime_error("fork failed");
        if (Child == 0) {
            const int Out = ::open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (Out >= 0) {
                ::dup2(Out, 1);
                ::dup2(Out, 2);
                // While the child is still root, the log is handed to the server account so it
                // stays writable by that account.
                if (Switch && ::fchown(Out, Uid, Gid) != 0)
                    ::_exit(126);
            }
            // Supplementary groups and the group must be dropped before setuid, because once the
            // user id changes the process may no longer change them.
            if (Switch && (::setgroups(0, nullptr) != 0 || ::setgid(Gid) != 0 || ::setuid(Uid) != 0))
                ::_exit(126);
            ::prctl(PR_SET_PDEATHSIG, SIGINT);
            if (::getppid() != Parent)
                ::_exit(126);
            if (::chdir(Folder.c_str()) != 0)
                ::_exit(126);
            ::execv(Program.c_str(), Argv.data());
            ::_exit(127);
        }
        return Child;
    }
    // Returns the exit code, or -1 when the child ended by a signal; the child's own setup
    // failures show up here as 126 and a failed exec as 127.
    static int Wait(pid_t Child) {
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    std::string ReadLog(const std::string& Name) const {
        // Name is a path tail starting with "/", appended to Folder.
        std::ifstream In(Folder + Name);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    // Serves both as the readiness probe and for CREATE DATABASE: any failure to connect or to run
    // Sql just yields false.
    bool Admin(const std::string& Sql) {
        bool Ok = false;
        {
            // The handle is confined to this block so it is destroyed before removeDatabase, which
            // expects no handle on the named connection to remain.
            QSqlDatabase Db = QSqlDatabase::addDatabase("QPSQL", "valdrix-pg-admin");
            Db.setHostName(QString::fromStdString(Folder));
            Db.setDatabaseName("postgres");
            Db.setUserName("valdrix_test");
            if (Db.open()) {
                QSqlQuery Query(Db);
                Ok = Query.exec(QString::fromStdString(Sql));
            }
            Db.close();
        }
        QSqlDatabase::removeDatabase("valdrix-pg-admin");
        return Ok;
    }

    std::string PassFolder;
    // Stays -1 until the server is started, so the destructor only signals a process that was
    // actually spawned.
    pid_t Pid = -1;
};

} // namespace uploadtest
