// Tests of the rule that shows and enables the main window's commands, as a table of states.
#include "app/formDetailBase.h"
#include "app/formMainActions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the baseline with no file loaded: every name from MainActionNames goes into Wired, so in
// this baseline an entry can be disabled only by the rule itself and never for lack of a handler.
TMainActionState AllWired() {
    TMainActionState State;
    for (const std::string& Name : MainActionNames())
        State.Wired.insert(Name);
    return State;
}

// Adds a loaded file to AllWired. The defaults of two record types and code "TEST" match none of
// the upload prefixes and none of the one-record-type cases, so each case below changes one field
// at a time.
TMainActionState Loaded(int RecordTypes = 2, const std::string& Code = "TEST") {
    TMainActionState State = AllWired();
    State.FileLoaded = true;
    State.RecordTypeCount = RecordTypes;
    State.CollectionCode = Code;
    return State;
}

// One row of the visibility table. Only the names listed under Shown or Hidden are checked; any
// other entry may take either state, and Title labels the failure message.
struct TVisibilityCase {
    const char* Title;
    TMainActionState State;
    std::vector<std::string> Shown;
    std::vector<std::string> Hidden;
};

} // namespace

TEST(MainActions, VisibilityFollowsTheStateOfTheFileTheCollectionAndTheCurrentWindow) {
    TMainActionState Processing = Loaded();
    Processing.Processing = true;
    TMainActionState Single = Loaded(1);
    TMainActionState Customised = Loaded();
    Customised.CustomisedErrorDetail = true;
    TMainActionState CustomisedNoFile = AllWired();
    CustomisedNoFile.CustomisedErrorDetail = true;
    TMainActionState Frequencies = Loaded();
    Frequencies.FrequencyCountsPresent = true;
    TMainActionState Specifications = Loaded();
    Specifications.SpecificationsAvailable = true;
    TMainActionState SpecificationsNoFile = AllWired();
    SpecificationsNoFile.SpecificationsAvailable = true;
    TMainActionState Grid = Loaded();
    Grid.Capabilities = 31;
    TMainActionState Report = Loaded();
    Report.Capabilities = static_cast<unsigned>(TDetailCapability::dcPrint);
    TMainActionState Log = AllWired();
    Log.LogFileExists = true;
    TMainActionState Internal = AllWired();
    Internal.InternalMode = true;

    // Each row pairs one state with what it must show and hide, and moves only one field away from
    // either Loaded() or AllWired().
    const std::vector<TVisibilityCase> Cases = {
        {"no file",
         AllWired(),
         {"actSetMetaDataPath", "bgWelcome", "actLoadDataFile"},
         {"bgReports", "bgDataTables", "bgResultsOverview", "bgSpecifications", "actExportErrors",
          "actCloseFile", "mnuReports", "actReportValidationSummary", "actReportDatasetDetail",
          "actReportViewDatasetDetail", "mnuEdit", "actPrint", "actEditFind", "actViewProcessingLog",
          "mnuDataLoading", "actReportFieldFrequency", "actReportErrorDetailMondrel"}},
        {"file loaded",
         Loaded(),
         {"bgReports", "bgDataTables", "bgResultsOverview", "actExportErrors", "actCloseFile", "mnuReports",
          "actReportValidationSummary", "actReportDatasetSummary", "actReportErrorSummary",
          "actReportErrorDetail", "actReportDatasetDetail", "actReportViewDatasetDetail",
          "actReportViewDatasetSummary", "actGridViewDatasetSummary", "bgWelcome"},
         {"actSetMetaDataPath", "bgSpecifications", "actReportFieldFrequency", "actReportViewFieldFrequency",
          "actReportErrorDetailMondrel", "actReportViewErrorDetailMondrel"}},
        {"processing",
         Processing,
         {"actSetMetaDataPath"},
         {"bgReports", "bgDataTables", "bgResultsOverview", "bgWelcome", "mnuReports", "actCloseFile"}},
        {"one record type",
         Single,
         {"actReportDatasetSummary", "actReportErrorDetail"},
         {"actReportDatasetDetail", "actReportViewDatasetDetail", "actReportViewDatasetSummary",
          "actGridViewDatasetSummary"}},
        {"customised error detail",
         Customised,
         {"actReportErrorDetailMondrel", "actReportViewErrorDetailMondrel"},
         {}},
        {"customised without file",
         CustomisedNoFile,
         {},
         {"actReportErrorDetailMondrel", "actReportViewErrorDetailMondrel"}},
        {"comparative counts", Frequencies, {"actReportFieldFrequency", "actReportViewFieldFrequency"}, {}},
        {"specifications", Specifications, {"bgSpecifications"}, {}},
        {"specifications without file", SpecificationsNoFile, {}, {"bgSpecifications"}},
        {"grid window",
         Grid,
         {"mnuEdit", "actPrint", "actEditExport", "actEditCopy", "actEditSelectAll", "actEditFind",
          "actEditFindNext"},
         {}},
        {"report viewer",
         Report,
         {"actPrint"},
         {"mnuEdit", "actEditExport", "actEditCopy", "actEditSelectAll", "actEditFind", "actEditFindNext"}},
        {"log file", Log, {"actViewProcessingLog"}, {}},
        {"internal mode", Internal, {"mnuDataLoading"}, {}},
    };
    for (const TVisibilityCase& Case : Cases) {
        // Views.at throws std::out_of_range for a name the rule does not return. A misspelt name
        // therefore fails the test instead of passing unchecked.
        const TMainActionViews Views = UpdateActions(Case.State);
        for (const std::string& Name : Case.Shown)
            EXPECT_TRUE(Views.at(Name).Visible) << Case.Title << ": " << Name;
        for (const std::string& Name : Case.Hidden)
            EXPECT_FALSE(Views.at(Name).Visible) << Case.Title << ": " << Name;
    }
}

TEST(MainActions, EverythingIsDisabledWhileAValidationRunsAndWhatHasNoHandlerStaysDisabled) {
    TMainActionState Running = Loaded();
    Running.Processing = true;
    // While processing, every view is disabled, including entries that stay visible, such as
    // actSetMetaDataPath in the table.
    for (const auto& [Name, View] : UpdateActions(Running))
        EXPECT_FALSE(View.Enabled) << Name;

    TMainActionState Partly = Loaded();
    // Only actLoadDataFile has a handler. actExportErrors stays visible because a file is loaded,
    // but stays disabled, while the mnuFile menu is enabled even though it is not in Wired.
    Partly.Wired = {"actLoadDataFile"};
    const TMainActionViews Views = UpdateActions(Partly);
    EXPECT_TRUE(Views.at("actLoadDataFile").Enabled);
    EXPECT_FALSE(Views.at("actExportErrors").Enabled);
    EXPECT_TRUE(Views.at("actExportErrors").Visible);
    EXPECT_TRUE(Views.at("mnuFile").Enabled);
}

TEST(MainActions, FindNextNeedsTheFindCommandAndASearchText) {
    struct TCase {
        unsigned Capabilities;
        bool Text;
        bool Enabled;
    };
    // Traced cases: capabilities 31 with a search text enable Find Next; 31 without text disables
    // it; 2 with text still disables it because that capability set lacks the find command.
    for (const TCase& Case : {TCase{31, true, true}, TCase{31, false, false}, TCase{2, true, false}}) {
        TMainActionState State = Loaded();
        State.Capabilities = Case.Capabilities;
        State.FindTextPresent = Case.Text;
        EXPECT_EQ(UpdateActions(State).at("actEditFindNext").Enabled, Case.Enabled)
            << Case.Capabilities << " " << Case.Text;
    }
}

TEST(MainActions, UploadPathEntriesFollowTheCollectionPrefixOnceResultsAreShown) {
    const std::vector<std::string> Entries = {"actConfigureUploadPathsBrelm", "actConfigureUploadPathsBrelm2",
                                              "actConfigureUploadPathsMondrel",
                                              "actConfigureUploadPathsGantrel"};
    struct TCase {
        const char* Code;
        std::vector<bool> Visible; // Brelm, Brelm2, Mondrel, Gantrel
    };
    // The prefixes are matched case-sensitively ("brelmFD1920" shows nothing). "Brelm2FD2021"
    // shows only the Brelm2 entry, not Brelm as well. "TEST" matches no prefix.
    const std::vector<TCase> Cases = {
        {"BrelmFD1920", {true, false, false, false}},  {"Brelm2FD2021", {false, true, false, false}},
        {"MondrelX", {false, false, true, false}},     {"Gantrel1", {false, false, false, true}},
        {"brelmFD1920", {false, false, false, false}}, {"TEST", {false, false, false, false}}};
    for (const TCase& Case : Cases) {
        const TMainActionViews Views = UpdateActions(Loaded(2, Case.Code));
        for (std::size_t Index = 0; Index < Entries.size(); ++Index)
            EXPECT_EQ(Views.at(Entries[Index]).Visible, Case.Visible[Index])
                << Case.Code << " " << Entries[Index];
    }
    // With no file loaded there is no collection code to filter by, so every upload entry is
    // shown.
    const TMainActionViews NoFile = UpdateActions(AllWired());
    for (const std::string& Entry : Entries)
        EXPECT_TRUE(NoFile.at(Entry).Visible) << Entry;
}
