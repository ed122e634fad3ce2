// What a data collection asks of the layers above it: rule sets (with the program's one cached set) and user
// options.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

class TRules;
class TRawDataCollectionValdrix;

//! The kind of rule set of a collection.
enum TRulesKind {
    rkScripts, //!< the scripts of the collection's edit-rules table
    rkPackage  //!< the collection's compiled rule package
};

//! Frees a rule set with the function of the layer that made it (this layer does not know TRules).
struct TRulesDeleter {
    //! Frees one rule set; set by the rules layer.
    void (*Free)(TRules* Rules) = nullptr;
    void operator()(TRules* Rules) const noexcept {
        if (Rules && Free)
            Free(Rules);
    }
};
//! An owned rule set.
using TRulesOwner = std::unique_ptr<TRules, TRulesDeleter>;

//! Makes rule sets for collections and keeps the program's one cached set; the rules layer installs it.
class TRulesProviderAbstract {
public:
    virtual ~TRulesProviderAbstract() = default;
    //! A new rule set of Kind for Collection (PackageFileName: the absolute package file for rkPackage); the
    //! caller owns it.
    virtual TRulesOwner CreateRules(TRawDataCollectionValdrix& Collection, TRulesKind Kind,
                                    const std::filesystem::path& PackageFileName) = 0;
    //! The cached rule set when it belongs to Collection's Code (with case) and is of Kind; otherwise the
    //! cache is emptied and a new set is made, kept and returned. The provider owns it.
    virtual TRules& GetCachedRules(TRawDataCollectionValdrix& Collection, TRulesKind Kind,
                                   const std::filesystem::path& PackageFileName) = 0;
    //! Frees the cached rule set, unloading its package.
    virtual void ClearRulesCache() = 0;
};

//! Reads and writes the user's options; the validation system installs it.
class TUserOptionsAbstract {
public:
    virtual ~TUserOptionsAbstract() = default;
    //! The option Name, Default when it is not set.
    virtual std::string ReadUserOption(const std::string& Name, const std::string& Default) = 0;
    //! Stores the option Name.
    virtual void WriteUserOption(const std::string& Name, const std::string& Value) = 0;
};

//! The program's rule-set provider; null until the rules layer installs one (it stays the installer's).
extern TRulesProviderAbstract* RulesProvider;
//! The program's user options; null until the validation system installs them (they stay the installer's).
extern TUserOptionsAbstract* UserOptions;
