// The letter that tells a provider or insurer how its file fared, and the e-mail attempt of the batch that
// looks up the submission and the contact and sends the letter with the PDF reports.
#pragma once

#include "submission/unitSendEmail.h"

#include <string>
#include <vector>

class TValidatedDataFile;

//! The lines of one letter, built from its facts and the signature of the mail settings.
class TValdrixEmails {
public:
    explicit TValdrixEmails(TMailSettings Settings = {}) : Settings(std::move(Settings)) {}

    void AddPassedBody();
    void AddFailedBody();
    void AddNoFindingsBody();
    void AddUnidentifiedLinesNote();
    void AddSignature();
    void AddDisclaimer();

    std::string CollectionLabel, MonthName, Year, ProviderName; //!< the letter's facts
    std::string FindingsText, FindingsNoun, SubmissionKind;     //!< "errors only", "errors", "submission"
    std::vector<std::string> Body;                              //!< the lines so far
    TMailSettings Settings;                                     //!< the signature block's values

private:
    void AddThanks();
};

//! What the letter of a file takes from its File Header and collection.
struct TLetterFacts {
    std::string CollectionLabel; //!< "Mondrel", "Brelm", "Brelm2" or "Gantrel"
    int Month = 0;               //!< the reporting month 1..12
    std::string Year;            //!< four digits
    std::string ProviderId;      //!< provider or fund
    //! The subject: "<label> Submission From <id> For <Month> <Year>".
    std::string Subject() const;
};

//! The facts of File's letter; raises for a collection of none of the four kinds or a malformed period.
TLetterFacts ReadLetterFacts(TValidatedDataFile& File);

//! One e-mail attempt for File (the validation system's current file), the PDF reports read from
//! ReportFolder; the outcome is banked as a processing message. Never raises.
void SendValidationReports(TValidatedDataFile& File, const std::string& ReportFolder);
