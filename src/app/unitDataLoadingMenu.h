// The "&Data Loading" menu of the main window over the data-loading plug-in, and the upload's questions
// answered with the program's prompter and the upload dialogs.
#pragma once

#include "submission/unitUploadPrompter.h"

class TfrmMain;
class TDataLoadingPlugin;

//! The upload's questions through the program's prompter, the upload dialogs and the desktop.
class TQtUploadPrompter : public TUploadPrompter {
public:
    void Information(const std::string& Text) override;
    void Warning(const std::string& Text) override;
    std::optional<std::string> InputText(const std::string& Title, const std::string& Prompt) override;
    bool EditSettings(const std::string& Caption, TUploadSettingsValues& Values) override;
    bool AcceptResubmission(const TResubmissionComparison& Comparison) override;
    std::optional<std::string> SectionFolder() override;
    TConfirmAllAnswer ConfirmAll(const std::string& Text) override;
    std::optional<std::string> SelectFolder(const std::string& Start) override;
    void OpenDocument(const std::string& FileName) override;
};

//! Gives Plugin the window's prompter and feedback window.
void MakeInteractive(TDataLoadingPlugin& Plugin, TUploadPrompter& Prompter);
//! Wires "&Upload File", "New database", the four "Configure Upload Paths" and fills the database list.
void WireDataLoading(TfrmMain& Main);
//! Fills the main window's list of upload databases from the settings.
void RefillUploadDatabases(TfrmMain& Main);
