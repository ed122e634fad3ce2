// The user's options file "Valdrix2UserOptions.xml", opened for every single read or write.
#pragma once

#include "metadata/unitCollectionServices.h"

#include <functional>
#include <memory>
#include <string>

class TValidatorOptions;

//! The user options of the program, kept in a settings file that is opened, used and closed on every call.
//! A file that cannot be read is moved aside as "Valdrix2UserOptions.xml.damaged", the user is told once, and
//! the options start again from their defaults.
class TUserOptions : public TUserOptionsAbstract {
public:
    //! The name of the options file in the user's data folder.
    static constexpr const char* OptionsFileName = "Valdrix2UserOptions.xml";
    //! Tells the user about a damaged options file: the sentence names the file and why it could not be read.
    using TNoticeEvent = std::function<void(const std::string& Notice)>;

    //! Options kept in the file "Valdrix2UserOptions.xml" of UserFolder.
    explicit TUserOptions(const std::string& UserFolder);

    //! The full name of the options file.
    const std::string& FileName() const { return FFileName; }
    //! The option Name, Default when the file has no such key (opening a missing file creates it) or cannot
    //! be created.
    std::string ReadUserOption(const std::string& Name, const std::string& Default) override;
    //! Sets the option Name and saves the file; EFCreateError when it cannot be written.
    void WriteUserOption(const std::string& Name, const std::string& Value) override;
    //! Deletes the first key named exactly Name (with case) and saves the file; nothing when there is none.
    void DeleteUserOption(const std::string& Name);

    //! Told when the options file could not be read and was moved aside.
    TNoticeEvent OnDamagedFile;

private:
    std::unique_ptr<TValidatorOptions> Open();

    std::string FFileName;       // the options file
    bool FStuckReported = false; // a damaged file that could not be moved aside has been reported
};
