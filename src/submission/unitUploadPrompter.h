// What the upload asks of a person and of the feedback window, as plain values; absent in batch mode.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

//! The four answers of a question that may be answered once for all.
enum class TConfirmAllAnswer { Yes, No, NoToAll, YesToAll };

//! The fields of an upload command's settings dialog.
struct TUploadSettingsValues {
    bool Production = false;     //!< the production-only fields are enabled
    std::string SummaryDBPath;   //!< location of the submissions database
    std::string UploadFolder;    //!< location for uploaded data (production only)
    std::string RawDataDBFolder; //!< location of the raw-data database (production only)
    bool EnableExport = false;   //!< export of raw records switched on
    bool PerSubmission = false;  //!< one set of raw-data tables per submission
};

//! The values an earlier submission and its resubmission are compared by.
struct TResubmissionComparison {
    std::string FileName; //!< the file name as filed
    bool ExistingPassed = false, ResubmittedPassed = false;
    std::int32_t ExistingTotalRecords = 0, ResubmittedTotalRecords = 0;
    std::int32_t ExistingWarningRecords = 0, ResubmittedWarningRecords = 0;
    std::int32_t ExistingErrorRecords = 0, ResubmittedErrorRecords = 0;
    std::string ExistingValdrixVersion, ResubmittedValdrixVersion;
    std::string ExistingMetadataVersion, ResubmittedMetadataVersion;
    std::string ExistingBrelmVersion, ResubmittedBrelmVersion;
    std::string ExistingICDEdition, ResubmittedICDEdition;
};

//! The questions and messages of the upload side; the window answers them with dialogs, tests with scripts.
class TUploadPrompter {
public:
    virtual ~TUploadPrompter() = default;
    //! An information box with an OK button.
    virtual void Information(const std::string& Text) = 0;
    //! A warning box with an OK button.
    virtual void Warning(const std::string& Text) = 0;
    //! A text input; nothing when cancelled.
    virtual std::optional<std::string> InputText(const std::string& Title, const std::string& Prompt) = 0;
    //! The settings dialog over Values; true when saved (Values then hold the dialog's fields).
    virtual bool EditSettings(const std::string& Caption, TUploadSettingsValues& Values) = 0;
    //! The resubmission comparison; true for Accept.
    virtual bool AcceptResubmission(const TResubmissionComparison& Comparison) = 0;
    //! The section folder question of the synchronise utility; nothing when it was closed unconfirmed.
    virtual std::optional<std::string> SectionFolder() = 0;
    //! A question with the buttons Yes, No, No to All and Yes to All.
    virtual TConfirmAllAnswer ConfirmAll(const std::string& Text) = 0;
    //! A folder selection starting at Start that may create folders; nothing when cancelled.
    virtual std::optional<std::string> SelectFolder(const std::string& Start) = 0;
    //! Opens a file (a report) with the desktop's viewer.
    virtual void OpenDocument(const std::string& FileName) = 0;
};

//! The feedback window of an interactive upload or synchronise run, as the upload drives it.
class TUploadFeedback {
public:
    //! Closes the window and hands the progress channel back.
    virtual ~TUploadFeedback() = default;
    //! Shows the window with the other windows disabled.
    virtual void ShowModalLike() = 0;
    //! Enables the other windows and hides the window (while a dialog is shown).
    virtual void HideForDialog() = 0;
    //! Lets the window and the program handle pending events (a countdown waits through this).
    virtual void ProcessEvents() = 0;
};
