/*
 * Builds and sends the report e-mail for a validated file and banks a message on how the attempt
 * ended. ReadLetterFacts takes the collection label, reporting month, year and provider id from
 * the file's File Header. Attempt then checks the upload in the submissions database, looks up the
 * provider's contact and fills a TValdrixEmails letter, whose Add methods append lines to Body in
 * the order they are called. Attempt also checks the mail settings and the PDF reports and sends
 * the letter. Any stop is thrown as a TOutcome or another exception, and SendValidationReports
 * turns each one into the text it banks.
 */
#include "submission/unitValdrixEmails.h"

#include "common/unitTextUtils.h"
#include "common/unitUtility.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitTextCodec.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "rules/unitValidateAction.h"
#include "submission/unitBatchOptions.h"
#include "submission/unitDataLoadingPlugin.h"
#include "submission/unitSubmissionsDatabase.h"
#include "submission/unitUploadExceptions.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitValidatedDataFile.h"

#include <QDate>
#include <QSqlRecord>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

//! The ending of a note on an attempt that sent nothing.
constexpr const char* cstrNOT_OUT = " - Email Not Out.";

//! An attempt that ends with its outcome (no e-mail).
struct TOutcome {
    // Banked word for word, so each text that should say nothing went out carries that ending
    // itself.
    std::string Text;
};

// Throwing unwinds the whole attempt to SendValidationReports, so code after a Fail call runs only
// when its check passed.
void Fail(std::string Text) {
    throw TOutcome{std::move(Text)};
}

} // namespace

// Reads CollectionLabel, SubmissionKind and ProviderName, so a caller must set them before adding
// any of the three bodies.
void TValdrixEmails::AddThanks() {
    Body.push_back("Hi,");
    Body.push_back("");
    Body.push_back("Thank you for your " + CollectionLabel + " " + SubmissionKind + " for " +
                   OneLine(ProviderName) + ".");
    Body.push_back("");
}

// Needs FindingsText and FindingsNoun, which Attempt sets only for a passed file that has errors
// or warnings.
void TValdrixEmails::AddPassedBody() {
    AddThanks();
    Body.push_back("Your file has passed with " + FindingsText + ". Please find attached reports for " +
                   MonthName + " " + Year + ".");
    Body.push_back(
        "As your file has passed, you are not required to provide resubmissions unless you wish to do "
        "so.  However, you may like to review the " +
        FindingsNoun + " identified in these reports in order to improve future submissions.");
}

void TValdrixEmails::AddFailedBody() {
    AddThanks();
    Body.push_back("Please find reports for " + MonthName + " " + Year + ". " +
                   "Your file failed validation and will need to be corrected and resubmitted.");
}

void TValdrixEmails::AddNoFindingsBody() {
    AddThanks();
    Body.push_back("No errors were found in your file for " + MonthName + " " + Year + ".");
}

// Attempt adds this after a failed or passed body, and only when the header counted unidentified
// records.
void TValdrixEmails::AddUnidentifiedLinesNote() {
    Body.push_back("");
    Body.push_back(
        "You will note that your file has received the warning \u201cOne or more input lines were not "
        "recognised.\u201d  This warning occurs most commonly when there is an extra return at the end "
        "of your file. The validation program reads that return as a blank line of data, causing the "
        "error.  You can avoid this warning in future by ensuring there are no returns at the end of "
        "your last line of data.");
}

// Each setting gives one line, in the order shown, after a blank line and the closing.
void TValdrixEmails::AddSignature() {
    Body.push_back("");
    Body.push_back("Regards,");
    Body.push_back(Settings.SignatureTeam);
    Body.push_back("");
    Body.push_back("");
    Body.push_back(Settings.SignatureBranch);
    Body.push_back(Settings.SignatureDepartment);
    Body.push_back(Settings.SignaturePhone);
    Body.push_back(Settings.SignatureFax);
    Body.push_back(Settings.SignatureEmail);
    Body.push_back("");
}

void TValdrixEmails::AddDisclaimer() {
    Body.push_back("");
    Body.push_back(
        "\"Important: This transmission is intended only for the use of the addressee and may contain "
        "confidential or legally privileged information. If you are not the intended recipient, you "
        "are notified that any use or dissemination of this communication is strictly prohibited. If "
        "you receive this transmission in error please notify the author immediately and delete all "
        "copies of this transmission.\"");
}

// The subject reads "<label> Submission From <id> For <month name> <year>", with the month name
// taken from EnglishMonth(Month).
std::string TLetterFacts::Subject() const {
    return CollectionLabel + " Submission From " + ProviderId + " " + "For " + EnglishMonth(Month) + " " +
           Year;
}

// Codes are tested by prefix. "Brelm2FD" does not start with "BrelmFD", so each code matches at
// most one label, and an unknown code ends the attempt as an outcome.
TLetterFacts ReadLetterFacts(TValidatedDataFile& File) {
    const std::string& Code = File.DataCollection().Code;
    TLetterFacts Facts;
    if (StartsText(Code, "Mondrel"))
        Facts.CollectionLabel = "Mondrel";
    else if (StartsText(Code, "BrelmFD"))
        Facts.CollectionLabel = "Brelm";
    else if (StartsText(Code, "Brelm2FD"))
        Facts.CollectionLabel = "Brelm2";
    else if (StartsText(Code, "Gantrel"))
        Facts.CollectionLabel = "Gantrel";
    else
        Fail("No report e-mail for data collection \"" + Code + "\" - Email Not Out.");
    // A missing header is an ordinary exception rather than an outcome, so SendValidationReports
    // adds the not-out ending to its text.
    TRawDataset* Header = File.RawData() ? File.RawData()->FindDataset("File Header") : nullptr;
    if (!Header)
        throw Exception("The file has no File Header");
    // Moves to the first record so the Field and Has lookups read the header row.
    Header->First();
    const auto Field = [&](const char* Name) { return Header->FieldByName(Name).AsString(); };
    const auto Has = [&](const char* Name) { return Header->FindField(Name) != nullptr; };
    if (Facts.CollectionLabel == "Mondrel") {
        const std::string From = Field("PeriodFrom");
        bool Ok = false;
        // Characters 3–4 of PeriodFrom hold the month and characters 5–8 the year. For example,
        // characters 3–4 "07" give month 7. A value shorter than 8 characters, or with a month
        // outside 1..12, raises.
        Facts.Month = From.size() >= 8 ? QString::fromStdString(From.substr(2, 2)).toInt(&Ok) : 0;
        if (!Ok || Facts.Month < 1 || Facts.Month > 12)
            throw EConvertError("'" + From + "' is not a valid date");
        Facts.Year = From.substr(4, 4);
        Facts.ProviderId = Field("Provider");
        return Facts;
    }
    QDate Month = MonthOfYearMonth(Field("YearMonth"));
    if (Facts.CollectionLabel == "Brelm2")
        Month = Month.addMonths(-2);
    Facts.Month = Month.month();
    Facts.Year = std::to_string(Month.year());
    // FundID is preferred over InsurerID, and the id is empty when the header has neither field.
    Facts.ProviderId = Has("FundID") ? Field("FundID") : Has("InsurerID") ? Field("InsurerID") : "";
    // For Gantrel only, a header with neither field takes the id from the first three characters
    // of the first file's name, after illegal folder characters are removed.
    if (Facts.CollectionLabel == "Gantrel" && !Has("FundID") && !Has("InsurerID"))
        Facts.ProviderId =
            RemoveIllegalFolderChars(fs::path(File.FileNames[0]).filename().string()).substr(0, 3);
    return Facts;
}

namespace {

//! The attempt; returns normally only when the letter was sent.
void Attempt(TValidatedDataFile& File, const std::string& ReportFolder) {
    const TLetterFacts Facts = ReadLetterFacts(File);
    const std::string& Code = File.DataCollection().Code;
    const bool Mondrel = Facts.CollectionLabel == "Mondrel";

    // Batch mode is set on the plugin and again on the returned command.
    TDataLoadingPlugin Plugin;
    Plugin.BatchMode = true;
    TUploadCommand* Command = Plugin.GetCommandForCollection(Code);
    if (!Command)
        Fail("No report e-mail for data collection \"" + Code + "\" - Email Not Out.");
    Command->BatchMode = true;
    // Only an upload to production is reported.
    if (!Command->IsProduction())
        Fail("Data Not Uploaded to PRODUCTION - Email Not Out.");
    // The command's settings are read before its database is opened read-only.
    Command->ReadSettings(false, false);
    std::unique_ptr<TSubmissionsDatabase> Database = Command->OpenDatabaseReadOnly();

    TResultsSummaries* Summaries = File.Summaries();
    // These two header checks run only for Mondrel, and are skipped when the file has no
    // summaries.
    if (Mondrel && Summaries) {
        if (Summaries->GetErrorSummary().LocateErrorCode("FiH03"))
            Fail("Wrong Provider Number in File Header - Email Not Out.");
        if (Summaries->SummariesByRecord().ByName("File Header").GetActionCount(vaCritical) > 0)
            Fail("Critical Error in File Header - Email Not Out!");
    }

    const QString IdColumn = Mondrel ? QStringLiteral("ProviderNumber") : QStringLiteral("FundIdentifier");
    // The result columns are read by position: 1 is the id, 2 the resubmission flag, 3 and 4 the
    // two error counts, 5 the warnings and 6 the unidentified records.
    QSqlQuery Row = Database->Run(
        QStringLiteral("SELECT RecordId, %1, ResubmissionFlag, ErrorRecordCount, RejectByAssocErrorsCount, "
                       "WarningTotalCount, UnIdentifiedRecordCount FROM Header WHERE RecordId = ?")
            .arg(IdColumn),
        {UploadHeaderId});
    // The row must exist and its id must match the header's id regardless of case. Otherwise the
    // file is treated as not uploaded.
    if (!Row.next() || !SameText(Row.value(1).toString().toStdString(), Facts.ProviderId))
        Fail("Data Not Uploaded");
    const bool Resubmission = Row.value(2).toBool();
    // Both error counts are added, so 2 error records plus 1 rejected by association errors gives
    // 3.
    const long long Errors = Row.value(3).toLongLong() + Row.value(4).toLongLong();
    const long long Warnings = Row.value(5).toLongLong();
    const long long Unidentified = Row.value(6).toLongLong();

    TValdrixEmails Letter(TMailSettings::Load());
    Letter.CollectionLabel = Facts.CollectionLabel;
    Letter.MonthName = EnglishMonth(Facts.Month);
    Letter.Year = Facts.Year;
    // A file that is not accepted always fails, whatever its counts. For an accepted file, 0
    // errors and 4 warnings gives Passed with "warnings only" and "warnings", and zero of both
    // gives NoFindings.
    enum { Failed, Passed, NoFindings } Kind = Failed;
    if (!File.Accepted) {
        Kind = Failed;
    } else if (Errors > 0 || Warnings > 0) {
        Kind = Passed;
        Letter.FindingsText = Errors > 0 && Warnings > 0 ? "errors and warnings"
                              : Warnings > 0             ? "warnings only"
                                                         : "errors only";
        Letter.FindingsNoun = Errors > 0 && Warnings > 0 ? "errors and warnings"
                              : Warnings > 0             ? "warnings"
                                                         : "errors";
    } else {
        Kind = NoFindings;
    }

    QSqlQuery Contact;
    // Both lookups compare ids in lower case. Only EUploadFailed becomes an outcome here, and any
    // other exception goes straight to SendValidationReports.
    try {
        Contact =
            Mondrel ? Database->Run(QStringLiteral("SELECT ProviderName, Email FROM qryProviderContact "
                                                   "WHERE lower(ProviderNo) = lower(?)"),
                                    {QString::fromStdString(Facts.ProviderId)})
                    : Database->Run(QStringLiteral("SELECT QuenlarRegName, BrelmEmail FROM MasterContactList "
                                                   "WHERE lower(BrelmCode) = lower(?)"),
                                    {QString::fromStdString(Facts.ProviderId)});
    } catch (const EUploadFailed& Error) {
        Fail("The provider's contact could not be looked up - Email Not Out. " + Error.Message());
    }
    if (!Contact.next())
        Fail("Provider Not In Database");
    Letter.ProviderName = Contact.value(0).toString().toStdString();
    // The address is trimmed. An empty address stops Mondrel here, and for the other collections
    // it meets the address check below.
    const std::string Address = std::string(TrimView(Contact.value(1).toString().toStdString()));
    if (Mondrel && Address.empty())
        Fail("No email assigned to the hospital");
    // The database is closed once its last value is read, before the letter is composed and sent.
    Database.reset();

    // Set before the body because AddThanks reads it.
    Letter.SubmissionKind = Resubmission ? "resubmission" : "submission";
    if (Kind == Failed)
        Letter.AddFailedBody();
    else if (Kind == Passed)
        Letter.AddPassedBody();
    else
        Letter.AddNoFindingsBody();
    if (Kind != NoFindings && Unidentified > 0)
        Letter.AddUnidentifiedLinesNote();
    Letter.AddSignature();
    Letter.AddDisclaimer();

    const TMailSettings& Settings = Letter.Settings;
    // Missing keys are joined with ", ", so keys "A" and "B" give "A, B".
    if (const std::vector<std::string> Missing = Settings.MissingKeys(); !Missing.empty()) {
        std::string Keys;
        for (const std::string& Key : Missing)
            Keys += (Keys.empty() ? "" : ", ") + Key;
        Fail("Email settings incomplete: " + Keys);
    }
    // Both the sender's mailbox and the recipient are checked before any mail is built.
    for (const std::string* Mail : {&Settings.Mailbox, &Address})
        if (!IsPlainEmailAddress(*Mail))
            Fail("Invalid e-mail address \"" + *Mail + "\"");

    TSendEmail Mail;
    Mail.FromAddress = Settings.Mailbox;
    // The sender's mailbox also gets a copy.
    Mail.CCAddress = Settings.Mailbox;
    Mail.ToAddress = Address;
    Mail.Host = Settings.SmtpHost;
    Mail.Port = Settings.SmtpPort;
    Mail.Security = Settings.Security;
    Mail.CaFile = Settings.SmtpCaFile;
    Mail.Subject =
        Win1252ToUtf8(Facts.Subject()) + " [SEC=UNCLASSIFIED]"; // the file's bytes are Windows-1252
    Mail.Body = Letter.Body;
    // A letter with no findings goes without attachments. Otherwise both reports must exist as
    // regular files. The error_code stops is_regular_file from raising, and a failed check counts
    // as missing.
    if (Kind != NoFindings) {
        Mail.Attachment1 = (fs::path(ReportFolder) / (PDFDocumentNameArray[0] + ".pdf")).string();
        Mail.Attachment2 = (fs::path(ReportFolder) / (PDFDocumentNameArray[1] + ".pdf")).string();
        for (const std::string* Attachment : {&Mail.Attachment1, &Mail.Attachment2}) {
            std::error_code Ignored;
            if (!fs::is_regular_file(*Attachment, Ignored))
                Fail("Report file missing: " + *Attachment);
        }
    }
    // Anything Send raises is caught by SendValidationReports.
    Mail.Send();
}

} // namespace

void SendValidationReports(TValidatedDataFile& File, const std::string& ReportFolder) {
    // EmailInfo is cleared first, so an empty value after the attempt means the letter was sent.
    EmailInfo.clear();
    try {
        Attempt(File, ReportFolder);
    } catch (const TOutcome& Outcome) {
        // An outcome's text is banked as it stands, with no ending added.
        EmailInfo = Outcome.Text;
    } catch (const std::exception& Error) {
        // A failure of the database or the mail server keeps its own words and says that nothing went.
        EmailInfo = Error.what();
        // An exception with empty text becomes "Unknown error" before the ending is added.
        EmailInfo = (EmailInfo.empty() ? std::string("Unknown error") : EmailInfo) + cstrNOT_OUT;
    } catch (...) {
        EmailInfo = std::string("Unknown error") + cstrNOT_OUT;
    }
    // On any stop the message is banked and the reports stay in the folder.
    if (!EmailInfo.empty()) {
        ProcessingMessageBank.AddMessage(EmailInfo);
        return;
    }
    // After a send, each named report PDF in ReportFolder is deleted. Empty names are skipped, and
    // a failed removal is ignored.
    for (const std::string& Name : PDFDocumentNameArray) {
        if (Name.empty())
            continue;
        std::error_code Ignored;
        fs::remove(fs::path(ReportFolder) / (Name + ".pdf"), Ignored);
    }
    ProcessingMessageBank.AddMessage("The email has been sent successfully.");
}
