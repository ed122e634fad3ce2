/*
 * Adds this program's parts to a data collection: two acceptance rules, the PrescanFile flag, an
 * error-code table, an edit-rules dataset, the choice of rule set and an enabled flag. Load runs
 * the base load, then reads the settings file again for its own keys, builds ErrorCodes and loads
 * EditRules, and checks the rules package. ErrorCodes holds the file's rows followed by the
 * built-in codes the file lacks. Rule sets come from the global RulesProvider and the enabled flag
 * from the global UserOptions, both null until set elsewhere. The list subclass creates this item
 * class through NewItem and casts back to it in GetItem and FindByCode.
 */
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "common/unitTextUtils.h"

#include "foundation/unitECXMLParser.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRepositoryFiles.h"

namespace fs = std::filesystem;

// While null: RulesProvider makes CreateRules and GetCachedRules throw and makes clearing the
// cache do nothing. UserOptions makes every collection count as enabled and makes
// SetCollectionEnabled throw.
TRulesProviderAbstract* RulesProvider = nullptr;
TUserOptionsAbstract* UserOptions = nullptr;

// Appended after the file's rows only for codes the file does not define, marked Internal and
// given the identify action.
const std::array<TBuiltInErrorCode, 13> cBUILT_IN_ERROR_CODES = {{
    {"Vdx1", "Mandatory field is blank"},
    {"Vdx2", "Numeric data expected"},
    {"Vdx3", "Format string mismatch"},
    {"Vdx4", "Incorrect field justification"},
    {"Vdx5", "Value out of range"},
    {"Vdx6", "Lookup file not found"},
    {"Vdx7", "Negative value not allowed"},
    {"Vdx8", "Edit script crashed (use log to find out more)"},
    {"rec1", "Record length is not the same as the specifications"},
    {"Vdx9", "Prerequisite fields failed, so field was not checked."},
    {"Vdx10", "Software exception occur while validating field."},
    {"Vdx11", "Software exception occur while validating record."},
    {"Vdx12", "Software exception occur while validating file."},
}};

namespace {
// Every error-code file must have these columns. In this order they also start the table, followed
// by ActionEnum and Internal.
const char* const cstrERROR_CODE_COLUMNS[] = {"Code", "Description", "Action", "TargetRecord"};

std::string Quoted(const std::string& Text) {
    return "\"" + Text + "\"";
}

// Compared exactly, so a name that differs only in case is reported as not an action.
bool IsActionName(const std::string& Name) {
    for (const char* action : cstrACTIONS)
        if (Name == action)
            return true;
    return false;
}

// A value that cannot be turned into text shows as "?", so that the error message being built
// still gets made.
std::string ValueText(const Variant& Value) {
    try {
        return Value.IsNull() || Value.IsEmpty() ? std::string() : Value.AsString();
    } catch (const std::exception&) {
        return "?";
    }
}
} // namespace

// --- TRawDataCollectionValdrix
// ---------------------------------------------------------------------------------

TRawDataCollectionValdrix::TRawDataCollectionValdrix(TRawDataCollections* Collection)
    : TRawDataCollection(Collection) {}

TRawDataCollectionValdrix::~TRawDataCollectionValdrix() {
    EditRules.reset();
    ErrorCodes.reset();
    // Called without a collection, so it clears whatever the provider caches, not only this
    // collection's rule sets.
    ClearRulesCache();
}

void TRawDataCollectionValdrix::SaveToXMLFile(TECXMLParser& XMLFile) const {
    TRawDataCollection::SaveToXMLFile(XMLFile);
    // The rules are written as CDATA, which also clears any element text they had.
    WriteSettingsValue(XMLFile, "AcceptanceMessageRule", AcceptanceMessageRule.Text(), true);
    WriteSettingsValue(XMLFile, "AcceptanceIndicatorRule", AcceptanceIndicatorRule.Text(), true);
    WriteSettingsValue(XMLFile, "PrescanFile", PrescanFile ? "TRUE" : "FALSE", false);
}

void TRawDataCollectionValdrix::Load(const std::string& CodeArgument, const fs::path& FolderArgument) {
    TRawDataCollection::Load(CodeArgument, FolderArgument);
    // Found again because the base load keeps no document; if the file went away between the two
    // reads, the load fails.
    const auto settings = RepositoryFiles::FindFileNoCase(Folder, CodeArgument + "COLLECTION.XML");
    if (!settings)
        throw EDataCollectionError("The data collection file of " + CodeArgument +
                                   " disappeared while loading.");
    TECXMLParser document;
    document.LoadFromFile(settings->string());
    AcceptanceMessageRule.SetText(ReadSettingsValue(document, "AcceptanceMessageRule", ""));
    AcceptanceIndicatorRule.SetText(ReadSettingsValue(document, "AcceptanceIndicatorRule", ""));
    // An absent key counts as TRUE. Otherwise only "TRUE", in any case, is true: "true" gives
    // true, "yes" gives false.
    PrescanFile = SameText(ReadSettingsValue(document, "PrescanFile", "TRUE"), "TRUE");
    // Both loaders return at once on a later call (ErrorCodes already set, EditRules already
    // tried), so loading the same object again keeps the first tables.
    LoadErrorCodes();
    LoadEditRules();
    // A package that is there but is not a file fails the load, as a damaged edit-rules file does.
    GetRulesPackageFileName();
}

void TRawDataCollectionValdrix::LoadErrorCodes() {
    if (ErrorCodes)
        return;
    auto table = std::make_unique<TMemTable>();
    table->SetName(Code + "ErrorCodes");
    TFieldDefs& defs = table->FieldDefs();

    std::unique_ptr<TXMLDataset> file;
    // Only a missing file means no error-code file: anything else put in its place fails the load.
    const auto fileName = FindCollectionEntry("ErrorCodes.xml");
    // The file's own column definitions are copied, renamed to the exact spelling and made
    // optional. A missing column fails the load and names the file.
    if (fileName) {
        file = std::make_unique<TXMLDataset>();
        try {
            RepositoryFiles::CheckRegularFile(*fileName);
            file->Load(fileName->string());
            if (!file->Active())
                file->Open();
        } catch (const std::exception& e) {
            throw EDataCollectionError(std::string(e.what()) + "\r\n\r\n" + Quoted(fileName->string()));
        }
        for (const char* column : cstrERROR_CODE_COLUMNS) {
            const int index = file->FieldDefs().IndexOf(column);
            if (index < 0)
                throw EDataCollectionError("Error:\r\n" +
                                           Quoted(std::string("Field ") + column + " was not found.") +
                                           "\r\n\r\noccured while loading the error code file:\r\n" +
                                           Quoted(fileName->string()) + ".");
            TFieldDef def = file->FieldDefs()[index];
            def.Name = column;
            def.Required = false;
            defs.Add(def);
        }
    } else {
        // Without a file, the four columns become strings of 255 characters and a warning is
        // recorded.
        for (const char* column : cstrERROR_CODE_COLUMNS)
            defs.Add(column, ftString, 255);
        LoadWarnings.push_back(
            "The error-code file " + Quoted((Folder / (Code + "ErrorCodes.xml")).string()) +
            " of the data collection " + Code + " was not found; only the built-in error codes are known.");
    }
    defs.Add("ActionEnum", ftWord);
    defs.Add("Internal", ftBoolean);
    // Codes compare ignoring case everywhere, so two codes differing only in case would be one code twice.
    table->AddIndex("PK", "Code", {ixUnique, ixCaseInsensitive});
    table->Open();

    // ActionEnum is stored from ConvertActionStr, so it always matches the Action text of the same
    // row.
    auto append = [&table](const Variant& CodeValue, const Variant& Description, const std::string& Action,
                           const Variant& TargetRecord, bool Internal) {
        table->Append();
        table->FieldByName("Code").SetValue(CodeValue);
        table->FieldByName("Description").SetValue(Description);
        table->FieldByName("Action").SetAsString(Action);
        table->FieldByName("TargetRecord").SetValue(TargetRecord);
        table->FieldByName("ActionEnum").SetAsInteger(ConvertActionStr(Action));
        table->FieldByName("Internal").SetValue(Variant(Internal));
        table->Post();
    };

    if (file) {
        for (file->First(); !file->Eof(); file->Next()) {
            const Variant code = file->FieldByName("Code").Value();
            const std::string action = file->FieldByName("Action").AsString();
            try {
                append(code, file->FieldByName("Description").Value(), action,
                       file->FieldByName("TargetRecord").Value(), false);
            } catch (const std::exception& e) {
                // Cancelling the pending insert keeps the table from being left half-appended. A
                // row whose code repeats another only in case ends here, rejected by the unique
                // index.
                if (table->State() == TDataSetState::dsInsert || table->State() == TDataSetState::dsEdit)
                    table->Cancel();
                std::string values;
                // The failing row's values are listed, joined by ", "; for example a row X1, Bad,
                // NoAction and an empty target gives "(X1, Bad, NoAction, )".
                for (int i = 0; i < file->FieldCount(); ++i)
                    values += (i > 0 ? ", " : "") + ValueText(file->Fields(i).Value());
                throw EDataCollectionError("Error loading error codes table (adding (" + values + ")) - " +
                                           e.what());
            }
            // The row has already been added; only a warning is recorded.
            if (!IsActionName(action))
                LoadWarnings.push_back("The error code " + ValueText(code) + " of the data collection " +
                                       Code + " has the action " + Quoted(action) +
                                       ", which is not an action name; it is taken as NoAction.");
        }
    }
    // A built-in code that the file defines keeps the file's row.
    table->SetIndexName("PK");
    for (const TBuiltInErrorCode& builtIn : cBUILT_IN_ERROR_CODES)
        if (!table->FindKey({Variant(std::string(builtIn.Code))}))
            append(Variant(std::string(builtIn.Code)), Variant(std::string(builtIn.Description)),
                   cstrACTIONS[vaIdentify], Variant(std::string()), true);
    // Leaves the cursor on the first row.
    table->First();
    ErrorCodes = std::move(table);
}

void TRawDataCollectionValdrix::LoadEditRules() {
    if (FEditRulesTried)
        return;
    // The attempt is recorded before anything else, so after a failed load a later call returns at
    // once with EditRules still null. A missing file also leaves EditRules null, with no warning.
    FEditRulesTried = true;
    const auto fileName = FindCollectionEntry("EditRules.xml");
    if (!fileName)
        return;
    auto rules = std::make_unique<TXMLDataset>();
    try {
        RepositoryFiles::CheckRegularFile(*fileName);
        rules->Load(fileName->string());
        if (!rules->Active())
            rules->Open();
    } catch (const std::exception& e) {
        throw EDataCollectionError("Error:\r\n" + Quoted(e.what()) +
                                   "\r\n\r\noccured while loading the edit rules file:\r\n" +
                                   Quoted(fileName->string()) + ".");
    }
    EditRules = std::move(rules);
}

bool TRawDataCollectionValdrix::FindErrorCode(const std::string& CodeValue, std::string& Action,
                                              std::string& Description) const {
    // The outputs are set first, so a code that is not found leaves Action empty and Description
    // "** Unidentified Code".
    Action.clear();
    Description = "** Unidentified Code";
    if (!ErrorCodes || !ErrorCodes->Locate("Code", Variant(CodeValue), {loCaseInsensitive}))
        return false;
    Description = ErrorCodes->FieldByName("Description").AsString();
    Action = ErrorCodes->FieldByName("Action").AsString();
    return true;
}

std::optional<fs::path> TRawDataCollectionValdrix::GetRulesPackageFileName() const {
    if (auto package = RepositoryFiles::FindPresentFileNoCase(Folder, Code + "EditRules.so"))
        return fs::absolute(*package);
    return std::nullopt;
}

TRulesKind TRawDataCollectionValdrix::GetRulesKind() const {
    // The package is used only when its file exists and the option to always use XML scripts is
    // off.
    return GetRulesPackageFileName() && !PerformanceOptions().GetAlwaysUseXMLScripts() ? rkPackage
                                                                                       : rkScripts;
}

namespace {
TRulesProviderAbstract& Provider() {
    if (!RulesProvider)
        throw EDataCollectionError("No rule sets can be made: the rules layer is not installed.");
    return *RulesProvider;
}
} // namespace

void TRawDataCollectionValdrix::ChooseRules() {
    // The choice is made again on each call, so it follows the current package file and option.
    FRulesKind = GetRulesKind();
    FRulesPackage = FRulesKind == rkPackage ? *GetRulesPackageFileName() : fs::path();
}

TRulesOwner TRawDataCollectionValdrix::CreateRules() {
    // This file does not know TRules: the set is handed through without a local that would have to free it.
    ChooseRules();
    return Provider().CreateRules(*this, FRulesKind, FRulesPackage);
}

TRules& TRawDataCollectionValdrix::GetCachedRules() {
    ChooseRules();
    return Provider().GetCachedRules(*this, FRulesKind, FRulesPackage);
}

void TRawDataCollectionValdrix::ClearRulesCache() {
    if (RulesProvider)
        RulesProvider->ClearRulesCache();
}

bool TRawDataCollectionValdrix::IsCollectionEnabled() const {
    if (!UserOptions)
        return true;
    // Any stored value other than "Y" exactly means disabled, so "y" or "N" both disable.
    return UserOptions->ReadUserOption(Code + "_Enabled", "Y") == "Y";
}

void TRawDataCollectionValdrix::SetCollectionEnabled(bool Enabled) const {
    // The code is checked first, so no option key is built from an invalid code.
    CheckCode(Code);
    if (!UserOptions)
        throw EDataCollectionError("The user options are not available.");
    UserOptions->WriteUserOption(Code + "_Enabled", Enabled ? "Y" : "N");
}

// --- TRawDataCollectionsValdrix
// --------------------------------------------------------------------------------

std::unique_ptr<TRawDataCollection> TRawDataCollectionsValdrix::NewItem() {
    return std::make_unique<TRawDataCollectionValdrix>(this);
}

TRawDataCollectionValdrix& TRawDataCollectionsValdrix::GetItem(int Index) const {
    // Every item enters the list through Add, which calls NewItem, and this class's NewItem makes
    // only TRawDataCollectionValdrix, so the cast holds.
    return static_cast<TRawDataCollectionValdrix&>(TRawDataCollections::GetItem(Index));
}

TRawDataCollectionValdrix* TRawDataCollectionsValdrix::FindByCode(const std::string& CodeValue) const {
    // A null result, when no collection has the code, stays null through the cast.
    return static_cast<TRawDataCollectionValdrix*>(TRawDataCollections::FindByCode(CodeValue));
}
