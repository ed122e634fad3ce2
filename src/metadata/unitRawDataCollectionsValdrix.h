// The program's data collections: error codes with the built-in codes, edit rules, acceptance rules, rule
// sets.
#pragma once

#include "metadata/unitCollectionServices.h"
#include "metadata/unitRawDataCollections.h"
#include "rules/unitValidateAction.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class TMemTable;
class TXMLDataset;

//! A built-in error code: its code and description.
struct TBuiltInErrorCode {
    const char* Code;        //!< "Vdx1", ...
    const char* Description; //!< its text
};

//! The codes every error-code table carries after the collection's own (action "Identify").
extern const std::array<TBuiltInErrorCode, 13> cBUILT_IN_ERROR_CODES;

//! A data collection as the program validates with it.
class TRawDataCollectionValdrix : public TRawDataCollection {
public:
    //! An empty collection belonging to Collection; may be null.
    explicit TRawDataCollectionValdrix(TRawDataCollections* Collection);
    //! Frees the tables and empties the rules cache.
    ~TRawDataCollectionValdrix() override;

    //! The identity keys, then the acceptance rules as CDATA and PrescanFile as "TRUE"/"FALSE".
    void SaveToXMLFile(TECXMLParser& XMLFile) const override;
    //! Loads the collection, then its acceptance rules, prescan switch, error codes and edit rules.
    void Load(const std::string& Code, const std::filesystem::path& Folder) override;

    //! Builds ErrorCodes from the error-code file (when there is one) and the built-in codes; once. Anything
    //! but a regular file in the file's place fails as a damaged file does.
    void LoadErrorCodes();
    //! Loads EditRules from the edit-rules file when there is one; once. Anything but a regular file in the
    //! file's place fails as a damaged file does.
    void LoadEditRules();
    //! The description and action name of Code (ignoring case); false, "** Unidentified Code" and "" when
    //! unknown.
    bool FindErrorCode(const std::string& Code, std::string& Action, std::string& Description) const;
    //! The kind of rule set this collection validates with (package when present and scripts are not forced).
    TRulesKind GetRulesKind() const;
    //! The collection's compiled rule package, when it has one; something other than a regular file in its
    //! place raises, naming it.
    std::optional<std::filesystem::path> GetRulesPackageFileName() const;
    //! A new rule set (Cached false, the caller owns it) or the program's cached set (Cached true).
    TRulesOwner CreateRules();
    //! The program's cached rule set for this collection (owned by the cache).
    TRules& GetCachedRules();
    //! Frees the cached rule set.
    static void ClearRulesCache();
    //! Whether the user has this collection enabled (option Code + "_Enabled", default "Y").
    bool IsCollectionEnabled() const;
    //! Stores the user's enabled flag of this collection as "Y" or "N".
    void SetCollectionEnabled(bool Enabled) const;

    //! The error-code table (Code, Description, Action, TargetRecord, ActionEnum, Internal; index "PK"); null
    //! until loaded.
    std::unique_ptr<TMemTable> ErrorCodes;
    //! The edit-rules table; null when the collection has no edit-rules file.
    std::unique_ptr<TXMLDataset> EditRules;
    //! The script composing the acceptance message.
    TStringList AcceptanceMessageRule;
    //! The script deciding acceptance.
    TStringList AcceptanceIndicatorRule;
    //! The identification pass runs over the whole file before validation.
    bool PrescanFile = true;

private:
    void ChooseRules();

    bool FEditRulesTried = false;        // LoadEditRules ran (a failed load is not tried again)
    TRulesKind FRulesKind = rkScripts;   // kind of the rule set asked for last
    std::filesystem::path FRulesPackage; // its package file (rkPackage)
};

//! The program's list of data collections.
class TRawDataCollectionsValdrix : public TRawDataCollections {
public:
    //! The collection at Index; EListError out of range.
    TRawDataCollectionValdrix& GetItem(int Index) const;
    //! The first collection whose Code equals Code ignoring case; null when none.
    TRawDataCollectionValdrix* FindByCode(const std::string& Code) const;

protected:
    std::unique_ptr<TRawDataCollection> NewItem() override;
};
