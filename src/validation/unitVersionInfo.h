// Version information of program files: the block the build puts into the program, and the version texts.
#pragma once

#include <string>

//! The version information of one program file.
struct TVersionInfo {
    std::string FileName;      //!< the file name without folder
    std::string Signature;     //!< the signature of the version block, 8 hexadecimal digits
    std::string Major;         //!< the first part of the file version
    std::string Minor;         //!< the second part of the file version
    std::string Release;       //!< the third part of the file version
    std::string Build;         //!< the fourth part of the file version
    bool Debug = false;        //!< the file is a debug build
    bool PrivateBuild = false; //!< the file is a private build
    std::string Translation;   //!< language and code page, 4 upper-case hexadecimal digits each ("0C0904E4")
    std::string FileVersion;   //!< the version text "FileVersion"
    std::string CompanyName;   //!< the version text "CompanyName"
    std::string FileDescription; //!< the version text "FileDescription"
    std::string InternalName;    //!< the version text "InternalName"
    std::string LegalCopyright;  //!< the version text "LegalCopyright"
    std::string LegalTradeMarks; //!< the version text "LegalTradeMarks"
    std::string ProductName;     //!< the version text "ProductName"
    std::string ProductVersion;  //!< the version text "ProductVersion"
    std::string DataGroup;       //!< the version text "DataGroup"
    std::string Comments;        //!< the version text "Comments"
};

//! Reads version information of program files and makes the version texts of the running program.
class VersionInfoFunctions {
public:
    //! The name of the section of a program file that holds its version block.
    static constexpr const char* VersionSectionName = ".valdrix_version";

    //! The version information of FileName; only FileName is set when the file has no version block.
    static TVersionInfo GetVersionInfo(const std::string& FileName);
    //! The version information of the running program, as the build made it.
    static TVersionInfo GetBuiltVersionInfo();
    //! The full name of the running program file.
    static std::string ProgramFileName();
    //! "Ver: " major.minor.release.build ", " and the date of the program file's last change (dd/mm/yyyy).
    static std::string VersionText();
    //! "V" followed by major, minor, release and build without separators ("V2105").
    static std::string VersionTag();
    //! The text of VersionText for Info and a file changed at the date-time FileDate (0: no date).
    static std::string FormatVersionText(const TVersionInfo& Info, double FileDate);
    //! The text of VersionTag for Info.
    static std::string FormatVersionTag(const TVersionInfo& Info);
    //! Fills the fields of Info from a version block ("key=value" texts after the block's mark); false when
    //! Block is not a version block.
    static bool ParseVersionBlock(const std::string& Block, TVersionInfo& Info);
};
