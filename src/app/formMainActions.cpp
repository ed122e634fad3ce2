/*
 * Maps a snapshot of the main window's state to the visibility and enabled flag of every action,
 * menu and navigation group, keyed by object name. The three name lists are function-local statics
 * built on first use and shared by every call. UpdateActions first gives each listed name a
 * default entry, then overrides visibility rule by rule. Some rules read the result of an earlier
 * one. Enabling depends only on whether a validation runs and whether an action is wired, plus the
 * find state for find-next.
 */
#include "app/formMainActions.h"

#include "app/formDetailBase.h"

namespace {

// True when any bit of Capability is set in Capabilities; a zero mask is always false.
bool Has(unsigned Capabilities, TDetailCapability Capability) {
    return (Capabilities & static_cast<unsigned>(Capability)) != 0;
}

// Text shorter than Prefix never matches, since compare then sees fewer characters; an empty
// Prefix always matches.
bool StartsWith(const std::string& Text, const std::string& Prefix) {
    return Text.compare(0, Prefix.size(), Prefix) == 0;
}

} // namespace

// Built once on the first call; std::set keeps the names sorted, so iteration is alphabetical and
// a repeated name is stored once.
const std::set<std::string>& MainActionNames() {
    static const std::set<std::string> Names = {"actLoadDataFile",
                                                "actCloseFile",
                                                "actExportErrors",
                                                "actPrint",
                                                "actExit",
                                                "actEditCopy",
                                                "actEditExport",
                                                "actEditSelectAll",
                                                "actEditFind",
                                                "actEditFindNext",
                                                "actSetMetaDataPath",
                                                "actStyles",
                                                "actEnableLog",
                                                "actViewProcessingLog",
                                                "actViewLookupTables",
                                                "actDataUpload",
                                                "actCreateMondrelData",
                                                "actNewUploadDatabase",
                                                "actConfigureUploadPathsBrelm",
                                                "actConfigureUploadPathsBrelm2",
                                                "actConfigureUploadPathsMondrel",
                                                "actConfigureUploadPathsGantrel",
                                                "actBatchValidation",
                                                "actReportValidationSummary",
                                                "actReportDatasetSummary",
                                                "actReportErrorSummary",
                                                "actReportErrorDetail",
                                                "actReportErrorDetailMondrel",
                                                "actReportFieldFrequency",
                                                "actReportDatasetDetail",
                                                "actWindowArrangeAll",
                                                "actWindowNext",
                                                "actWindowPrevious",
                                                "actUserGuide",
                                                "actAbout",
                                                "actViewStartPage",
                                                "actGridViewDatasetSummary",
                                                "actGridViewErrorSummary",
                                                "actGridViewErrorDetail",
                                                "actGridViewFieldFrequencies",
                                                "actGridViewDataExplorer",
                                                "actReportViewValidationSummary",
                                                "actReportViewDatasetSummary",
                                                "actReportViewErrorSummary",
                                                "actReportViewErrorDetail",
                                                "actReportViewErrorDetailMondrel",
                                                "actReportViewFieldFrequency",
                                                "actReportViewDatasetDetail",
                                                "actViewSpecifications"};
    return Names;
}

const std::set<std::string>& MainMenuNames() {
    static const std::set<std::string> Names = {
        "mnuFile",    "mnuEdit", "mnuOptions",     "mnuDataLoading",    "mnuReports",
        "mnuWindows", "mnuHelp", "mnuRecentFiles", "mnuUploadDatabase", "mnuCurrentWindows"};
    return Names;
}

const std::set<std::string>& MainGroupNames() {
    static const std::set<std::string> Names = {"bgWelcome", "bgReports", "bgDataTables", "bgResultsOverview",
                                                "bgSpecifications"};
    return Names;
}

TMainActionViews UpdateActions(const TMainActionState& State) {
    // Every listed name gets an entry before any rule runs, so each Show changes an existing
    // entry; a name outside the lists would be added with both flags true.
    TMainActionViews Views;
    const bool Idle = !State.Processing;
    for (const std::string& Name : MainActionNames())
        Views[Name] = {true, Idle && State.Wired.count(Name) > 0};
    for (const std::string& Name : MainMenuNames())
        Views[Name] = {true, Idle};
    for (const std::string& Name : MainGroupNames())
        Views[Name] = {true, Idle};
    auto Show = [&](const std::string& Name, bool Visible) { Views[Name].Visible = Visible; };

    // Report commands show only with a file loaded and no validation running; during a validation
    // they hide even with a file loaded.
    const bool Reports = State.FileLoaded && !State.Processing;
    const bool ManyRecordTypes = State.RecordTypeCount > 1;

    // Reduces to !Processing: the welcome group hides while a validation runs, whatever FileLoaded
    // is.
    Show("bgWelcome", !(State.FileLoaded && State.Processing) && !State.Processing);
    for (const char* Name :
         {"bgReports", "bgDataTables", "bgResultsOverview", "actExportErrors", "actCloseFile"})
        Show(Name, Reports);
    // The metadata path can be set only while the reports are hidden, that is with no file loaded
    // or during a validation.
    Show("actSetMetaDataPath", !Reports);
    // Unlike the report groups, this group stays visible during a validation as long as a file is
    // loaded and its specifications can be opened.
    Show("bgSpecifications", State.FileLoaded && State.SpecificationsAvailable);
    for (const char* Name : {"mnuReports", "actReportValidationSummary", "actReportDatasetSummary",
                             "actReportErrorSummary", "actReportErrorDetail"})
        Show(Name, Reports);
    const bool Frequencies = Reports && State.FrequencyCountsPresent;
    Show("actReportFieldFrequency", Frequencies);
    Show("actReportViewFieldFrequency", Frequencies);
    // Dataset detail needs more than one record type: with RecordTypeCount 1 it hides even with
    // reports shown.
    Show("actReportDatasetDetail", Reports && ManyRecordTypes);
    Show("actReportViewDatasetDetail", Reports && ManyRecordTypes);
    // Reads the visibility set by the loop above, so it must stay after it; the customised report
    // shows only where the standard error detail does.
    const bool Mondrel = Views["actReportErrorDetail"].Visible && State.CustomisedErrorDetail;
    Show("actReportErrorDetailMondrel", Mondrel);
    Show("actReportViewErrorDetailMondrel", Mondrel);

    const unsigned Caps = State.Capabilities;
    // Print is not part of this test: a window that can only print leaves the Edit menu hidden
    // while actPrint shows.
    Show("mnuEdit", Has(Caps, TDetailCapability::dcCopy) || Has(Caps, TDetailCapability::dcExport) ||
                        Has(Caps, TDetailCapability::dcSelectAll) || Has(Caps, TDetailCapability::dcFind));
    Show("actPrint", Has(Caps, TDetailCapability::dcPrint));
    Show("actEditExport", Has(Caps, TDetailCapability::dcExport));
    Show("actEditCopy", Has(Caps, TDetailCapability::dcCopy));
    Show("actEditSelectAll", Has(Caps, TDetailCapability::dcSelectAll));
    Show("actEditFind", Has(Caps, TDetailCapability::dcFind));
    Show("actEditFindNext", Has(Caps, TDetailCapability::dcFind));
    // Find-next keeps its idle-and-wired condition and also needs find to be visible and a search
    // text in the dialog.
    Views["actEditFindNext"].Enabled =
        Views["actEditFindNext"].Enabled && Views["actEditFind"].Visible && State.FindTextPresent;

    // Without reports these two keep the default visibility from the first loop; they follow the
    // record type count only while reports show.
    if (Reports) {
        Show("actReportViewDatasetSummary", ManyRecordTypes);
        Show("actGridViewDatasetSummary", ManyRecordTypes);
    }
    Show("actViewProcessingLog", State.LogFileExists);

    // Each configure-upload action shows whenever reports are hidden; with reports it shows only
    // if the collection code starts with its prefix. A code beginning "Brelm2FD" matches only the
    // Brelm2 entry, since "BrelmFD" differs from it at the sixth character; an empty code matches
    // none.
    const std::pair<const char*, const char*> Uploads[] = {{"actConfigureUploadPathsMondrel", "Mondrel"},
                                                           {"actConfigureUploadPathsBrelm", "BrelmFD"},
                                                           {"actConfigureUploadPathsBrelm2", "Brelm2FD"},
                                                           {"actConfigureUploadPathsGantrel", "Gantrel"}};
    for (const auto& [Name, Prefix] : Uploads)
        Show(Name, !Reports || StartsWith(State.CollectionCode, Prefix));
    // The data loading menu's visibility depends only on InternalMode; its enabled flag stays the
    // idle one.
    Show("mnuDataLoading", State.InternalMode);
    return Views;
}
