#include "validation/unitUserOptions.h"

#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitXMLFile.h"

#include <exception>
#include <filesystem>

TUserOptions::TUserOptions(const std::string& UserFolder)
    : FFileName((std::filesystem::path(UserFolder) / OptionsFileName).string()) {}

// The options hold the user's folders and files: the file is the user's alone. A file that cannot be read is
// moved aside; one that cannot be created (a full or read-only folder) raises EFCreateError to the caller.
std::unique_ptr<TValidatorOptions> TUserOptions::Open() {
    std::string Why;
    try {
        return std::make_unique<TValidatorOptions>(FFileName, FilesAndFolderUtils::PrivateFileMode);
    } catch (const EFCreateError&) {
        throw;
    } catch (const ENotRegularFile& Error) {
        // Not the user's options at all (a FIFO, a folder): left where it is, told the first time only.
        if (!FStuckReported && OnDamagedFile)
            OnDamagedFile(std::string(Error.what()) + " The program goes on with the default options.");
        FStuckReported = true;
        return nullptr;
    } catch (const std::exception& Error) {
        Why = Error.what();
    }
    bool Moved = false;
    const std::string Notice = FilesAndFolderUtils::MoveDamagedFileAside(
        FFileName, Why, "the program goes on with the default options.", Moved);
    // A file that stays where it is fails every open; it is reported the first time only.
    if ((Moved || !FStuckReported) && OnDamagedFile)
        OnDamagedFile(Notice);
    FStuckReported = !Moved;
    if (!Moved)
        return nullptr;
    return std::make_unique<TValidatorOptions>(FFileName, FilesAndFolderUtils::PrivateFileMode);
}

std::string TUserOptions::ReadUserOption(const std::string& Name, const std::string& Default) {
    try {
        const std::unique_ptr<TValidatorOptions> Options = Open();
        return Options ? Options->ReadString(Name, Default) : Default;
    } catch (const EFCreateError&) {
        // A file that cannot be created (a full or read-only folder) holds no option yet.
        return Default;
    }
}

void TUserOptions::WriteUserOption(const std::string& Name, const std::string& Value) {
    const std::unique_ptr<TValidatorOptions> Options = Open();
    if (!Options)
        throw EFCreateError("Cannot write the option \"" + Name + "\": the options file \"" + FFileName +
                                "\" cannot be read.",
                            "damaged file");
    Options->WriteString(Name, Value);
}

void TUserOptions::DeleteUserOption(const std::string& Name) {
    if (const std::unique_ptr<TValidatorOptions> Options = Open())
        Options->DeleteKey(Name);
}
