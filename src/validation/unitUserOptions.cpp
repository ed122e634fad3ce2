#include "validation/unitUserOptions.h"

#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitXMLFile.h"

#include <filesystem>

TUserOptions::TUserOptions(const std::string& UserFolder)
    : FFileName((std::filesystem::path(UserFolder) / OptionsFileName).string()) {}

// The options hold the user's folders and files: the file is the user's alone.

std::string TUserOptions::ReadUserOption(const std::string& Name, const std::string& Default) {
    try {
        TValidatorOptions Options(FFileName, FilesAndFolderUtils::PrivateFileMode);
        return Options.ReadString(Name, Default);
    } catch (const EFCreateError&) {
        // A file that cannot be created (a full or read-only folder) holds no option yet.
        return Default;
    }
}

void TUserOptions::WriteUserOption(const std::string& Name, const std::string& Value) {
    TValidatorOptions Options(FFileName, FilesAndFolderUtils::PrivateFileMode);
    Options.WriteString(Name, Value);
}

void TUserOptions::DeleteUserOption(const std::string& Name) {
    TValidatorOptions Options(FFileName, FilesAndFolderUtils::PrivateFileMode);
    Options.DeleteKey(Name);
}
