#include "validation/unitUserOptions.h"

#include "foundation/unitXMLFile.h"

#include <filesystem>

TUserOptions::TUserOptions(const std::string& UserFolder)
    : FFileName((std::filesystem::path(UserFolder) / OptionsFileName).string()) {}

std::string TUserOptions::ReadUserOption(const std::string& Name, const std::string& Default) {
    TValidatorOptions Options(FFileName);
    return Options.ReadString(Name, Default);
}

void TUserOptions::WriteUserOption(const std::string& Name, const std::string& Value) {
    TValidatorOptions Options(FFileName);
    Options.WriteString(Name, Value);
}

void TUserOptions::DeleteUserOption(const std::string& Name) {
    TValidatorOptions Options(FFileName);
    Options.DeleteKey(Name);
}
