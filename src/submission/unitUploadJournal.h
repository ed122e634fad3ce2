// The journal of an upload's filing: the copy and the moves planned before the submissions database is
// written, so that a filing cut short (the process killed) is completed or undone by the next upload or
// start.
#pragma once

#include "common/Exceptions.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

//! What a file holds: its size and the digest of its bytes; unknown (Size -1) when not recorded.
struct TFileIdentity {
    std::int64_t Size = -1;
    std::uint64_t Digest = 0;

    //! The identity of the file FileName; unknown when there is no such file.
    static TFileIdentity Of(const std::string& FileName);
    bool Known() const noexcept { return Size >= 0; }
    bool operator==(const TFileIdentity&) const = default;
};

//! The user who owns a journal file, given the file's name and the user the file system names; the check
//! and the recovery ask it, tests give another owner. Empty: the file system's user.
using TJournalOwner = std::function<unsigned(const std::string& FileName, unsigned FileUser)>;
//! Writes a journal's file, open as Handle, to disk as fsync does (0, or -1 with errno); tests make it fail.
using TJournalSync = std::function<int(int Handle)>;
//! Reads Size bytes at At of a journal's file, open as Handle, as pread does (the count, or -1 with errno);
//! tests make it fail.
using TJournalRead = std::function<ssize_t(int Handle, void* Buffer, std::size_t Size, off_t At)>;
//! Gives a journal's file, open as Handle, the mode Mode as fchmod does (0, or -1 with errno); tests make
//! it fail.
using TJournalMode = std::function<int(int Handle, mode_t Mode)>;

//! One planned move of a file.
struct TUploadJournalMove {
    std::string From;       //!< where the file is
    std::string To;         //!< where it goes
    TFileIdentity Identity; //!< the file that is to move; unknown in journals of earlier versions
};

//! A step of a filing that failed: the move of From to To.
class EFilingStepFailed : public EInOutError {
public:
    EFilingStepFailed(const std::string& Message, std::string From, std::string To, bool Replaced = false)
        : EInOutError(Message), From(std::move(From)), To(std::move(To)), Replaced(Replaced) {}
    const char* ClassName() const noexcept override { return "EFilingStepFailed"; }
    //! The folder the failed step moved into.
    std::string Folder() const { return std::filesystem::path(To).parent_path().string(); }
    std::string From, To;
    //! A file of the step is no longer the one planned (someone else changed it): no later run can make it.
    bool Replaced = false;
};

//! A journal found in the upload folder, as read without acting on it: whoever owns it, what it names.
struct TPendingJournal {
    std::string FileName;  //!< the journal file
    unsigned Owner = 0;    //!< the user who owns it
    std::string OwnerName; //!< that user's name, or the number when the user has none
    //! The filed copy it makes, as reached from the folder it was found in; '' when it names none.
    std::string Target;
    std::vector<std::string> Paths; //!< every file it names, as reached from that folder
    std::string Error;              //!< why it could not be read; then it names nothing known
    //! The step at which its filing stopped because one of its files was changed by someone else; '' when
    //! it did not (or its journal does not say).
    std::string Changed;
    std::string Staged; //!< the copy it was to file, as reached from that folder; '' when it files none
};

//! One filing's journal file, locked by the process that works on it while it exists.
class TUploadJournal {
public:
    //! A new journal file in Folder, locked by this process, readable by every user of the folder (Mode
    //! gives it read for group and others when the umask took them; where the file system refuses, it stays
    //! as made); its plan is empty until Write.
    static std::unique_ptr<TUploadJournal> Create(const std::string& Folder, const TJournalMode& Mode = {});
    //! The journals in Folder that no live process holds, locked by this process. Only the user's own
    //! journals that name nothing outside Folder are given: one of another user is left to that user; one of
    //! the user's own that cannot be read now is left for the next run; one whose plan was never finished is
    //! deleted (nothing was done after it); one that is not a small regular file, cannot be parsed although
    //! its plan was finished, or names a path outside is set aside (Refuse). Notice is told of each one not
    //! given, but the unfinished. Read reads the files; pread when empty.
    static std::vector<std::unique_ptr<TUploadJournal>>
    Abandoned(const std::string& Folder, const std::function<void(const std::string&)>& Notice = {},
              const TJournalOwner& Owner = {}, const TJournalRead& Read = {});
    //! Every journal in Folder, of any user and whether or not a live process holds it, that is a small
    //! regular file (opened without following a link); it is only read. One that cannot be opened or read is
    //! given with its Error; one that reads but is not whole (being written) is left out. Owner tells whose
    //! each is; Read reads the files. Folder holds none when it does not exist; raises EInOutError when it
    //! exists and cannot be listed.
    static std::vector<TPendingJournal> Pending(const std::string& Folder, const TJournalOwner& Owner = {},
                                                const TJournalRead& Read = {});
    //! Whether FileName is named as a journal or a staged copy of a filing.
    static bool IsFilingFile(const std::string& FileName);
    //! Unlocks the file (it stays when Remove has not run).
    ~TUploadJournal();
    TUploadJournal(const TUploadJournal&) = delete;
    TUploadJournal& operator=(const TUploadJournal&) = delete;

    std::string Token;                //!< the journal's name part; the row of UploadJournal written with it
    std::string Database;             //!< the submissions database written with it; '' when none is
    std::vector<std::string> Folders; //!< folders the filing makes, parents first
    std::string Staged;               //!< the hidden copy of the data file; '' when nothing is copied
    std::string Target;               //!< the name the staged copy takes
    std::vector<TUploadJournalMove>
        Moves;              //!< earlier copies moved away before the staged copy takes its name
    bool Committed = false; //!< the filing is to be completed (the database was written)
    //! The upload writes no submissions database (no folder for its tables was chosen); journals of earlier
    //! versions do not say.
    bool NoDatabase = false;
    //! The file at Target that the staged copy may replace (the same submission filed before); unknown when
    //! there is none, and then a file at Target stops the filing.
    TFileIdentity Replaces;
    //! Writes the journal's file to disk; fsync when empty.
    TJournalSync Sync;
    //! Reads the journal's file; pread when empty.
    TJournalRead Read;

    //! The name of the staged copy of Target for this journal.
    std::string StagedNameFor(const std::string& Target) const;
    //! Writes the plan and syncs it; once, before anything of the plan is done.
    void Write();
    //! Marks the filing as to be completed and syncs the mark.
    void MarkCommitted();
    //! Whether the mark of MarkCommitted reached the file, though it may not have been synced.
    bool CommitMarkWritten() const noexcept { return FMarkWritten; }
    //! Does what is not done yet of the moves, then gives the staged copy its name; Moved is told each move
    //! made now. Each step is recorded when done, and a step checks that its source is still the file
    //! planned, so that it can run any number of times. No move replaces a file other than Replaces. Raises
    //! EFilingStepFailed when a step fails; a step that found a file changed by someone else is recorded
    //! too (Changed), so that other users' uploads can say so.
    void RollForward(const std::function<void(const std::string& From, const std::string& To)>& Moved = {});
    //! Removes the staged copy and the folders made for the filing that are empty.
    void Undo() noexcept;
    //! Deletes the journal file.
    void Remove() noexcept;
    //! The journal file.
    const std::string& FileName() const noexcept { return FFileName; }
    //! The first path of the plan that does not resolve inside Folder, or a staged copy not named for
    //! Target by this journal; empty when the plan keeps inside Folder.
    std::string PathOutside(const std::string& Folder) const;
    //! The files the plan touches: both ends of each move, then the target and the staged copy (when staged).
    std::vector<std::string> FilePaths() const;
    //! The files the filing names: FilePaths, and the target also when nothing is staged.
    std::vector<std::string> NamedPaths() const;
    //! NamedPaths as reached from Folder, the upload folder the journal is in: a journal records the folder
    //! it was written in, which another user may reach by another path (a link, another mount).
    std::vector<std::string> NamedPathsFrom(const std::string& Folder) const;
    //! The step at which the filing stopped because one of its files was changed by someone else; '' when
    //! it has not.
    const std::string& Changed() const noexcept { return FChanged; }

    //! The largest journal file that is read.
    static constexpr long long cMaxSize = 64 * 1024;

private:
    TUploadJournal(std::string FileName, int Handle) : FFileName(std::move(FileName)), FHandle(Handle) {}
    //! What Parse found.
    enum class TParsed {
        Whole,      //!< a journal whose plan and records were read
        Unfinished, //!< no end of the plan: it was cut short while it was written
        Broken      //!< the plan was ended, but the text is not a journal's
    };
    //! The file's text, up to one byte past cMaxSize; 0, or the errno of a read that failed.
    int ReadText(std::string& Text) const;
    //! Takes the plan and records from Text.
    TParsed Parse(const std::string& Text);
    //! Path, named by the journal, as reached from Folder.
    std::string PathFrom(const std::string& Folder, const std::string& Path) const;
    //! Records that the step Why found a file changed by someone else, once.
    void RecordChanged(const std::string& Why) noexcept;
    //! Sync on the file: 0, or -1 with errno.
    int SyncFile() const;
    bool ReadRecord(const std::string& Line);
    void MarkDone(std::size_t Step) noexcept;
    void MoveAway(std::size_t Step, const std::function<void(const std::string&, const std::string&)>& Moved);
    void FileStaged(const std::function<void(const std::string&, const std::string&)>& Moved);

    std::string FFileName;    // the journal file
    int FHandle = -1;         // open and locked while this object lives
    std::vector<bool> FDone;  // the steps recorded as done: the moves, then the staged copy
    bool FOldVersion = false; // written by a version that recorded neither identities nor steps
    std::string FWrittenIn;   // the upload folder as the writer named it; '' in journals of earlier versions
    std::string FChanged;     // the step that found a file changed by someone else; '' when none did
    bool FMarkWritten = false;
};
