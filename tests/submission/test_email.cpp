// The e-mail of validation reports: the letters of a batch as the test SMTP server receives them, and each
// outcome that sends nothing.
#include "batch_test_support.h"
#include "postgres_test_server.h"
#include "smtp_test_server.h"

#include "foundation/unitProcessingMessageBank.h"
#include "submission/unitBatchManager.h"
#include "submission/unitValdrixEmails.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

#include <sys/stat.h>

#include <QProcess>

namespace {

using namespace BatchTest;
using uploadtest::ReadAll;
using uploadtest::TPostgresTestServer;
using uploadtest::WriteDataFile;

//! A Mondrel file of one month of 2019 for Provider: "clean" episodes, one "warning" (care type 99) or all
//! "rejected" (sex 3).
std::string MondrelMonth(const std::string& Provider, int Month, const std::string& Kind) {
    // Each buffer has room for an eight-digit DDMMYYYY date and its terminator.
    char From[16], To[16], Separation[16];
    // Days in each month of 2019, which is not a leap year, indexed by Month - 1, so Month must be
    // 1 to 12; Month 9 gives To "30092019".
    const int Last[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The period starts on the first of the month, so Month 7 gives "01072019".
    std::snprintf(From, sizeof From, "01%02d2019", Month);
    std::snprintf(To, sizeof To, "%02d%02d2019", Last[Month - 1], Month);
    // Each episode separates on the third of the month, inside the period written into the header.
    std::snprintf(Separation, sizeof Separation, "03%02d2019", Month);
    std::vector<std::string> Episodes;
    // Each file has three episodes, numbered 1 to 3.
    for (int I = 1; I <= 3; ++I) {
        // In a "warning" file only episode 2 gets care type "99", so one episode warns and the
        // other two stay as in a clean file.
        std::string Line = MondrelEpisode(I, Separation, Kind == "warning" && I == 2 ? "99" : "01");
        // A "rejected" file overwrites the character at offset 17 of every episode line, the sex
        // field named in the doc comment above, so all three episodes fail.
        if (Kind == "rejected")
            Line[17] = '3';
        Episodes.push_back(Line);
    }
    // MondrelText puts the episodes under a header that carries the provider and the From-To
    // period.
    return MondrelText(Provider, From, To, Episodes);
}

// Each test gets a production Mondrel configuration whose submissions database already holds two
// contacts.
class EmailTest : public ::testing::Test {
protected:
    EmailTest() {
        F.ConfigureProduction("Mondrel", "Mondrel/RawData");
        TSubmissionsDatabase::TOptions Options;
        Options.SQLiteFile = (F.Production / "Mondrel/RawData/Submissions.sqlite").string();
        // The database object is local, so it exists only while the contacts are inserted.
        TSubmissionsDatabase Db(Options);
        Db.Open();
        // Provider 23456789 gets an address of only spaces; the batch test expects "No email
        // assigned to the hospital" for it.
        for (const auto& [Provider, Hospital, Email] : std::vector<std::array<const char*, 3>>{
                 {"12345678", "St Elsewhere Private", "records@elsewhere.example"},
                 {"23456789", "Hill Private", "  "}})
            Db.Run(
                QStringLiteral("INSERT INTO Contacts (Provider, Hospital, Email) VALUES (?, ?, ?)"),
                {QString::fromLatin1(Provider), QString::fromLatin1(Hospital), QString::fromLatin1(Email)});
    }
    //! Writes the mail settings beside the program: the test server on Port, plain SMTP unless Security.
    void MailSettings(int Port, const std::string& Security = "NONE", const std::string& CaFile = {}) {
        // Every setting is written on each call, so a later call with another port or security
        // fully replaces an earlier one; an empty CaFile means no authority file is named.
        TXMLFile Settings((F.Folders.Program / "Valdrix2MailSettings.xml").string());
        Settings.WriteString("SmtpCaFile", CaFile);
        Settings.WriteString("SmtpHost", "127.0.0.1");
        Settings.WriteString("SmtpPort", std::to_string(Port));
        Settings.WriteString("SmtpSecurity", Security);
        // Mailbox is both the sender and the copied recipient: the tests expect it as From, in the
        // Cc header and as the last recipient.
        Settings.WriteString("Mailbox", "data.admin@dept.example");
        // The signature settings appear in the letter body; the batch test checks that the team
        // and branch lines follow "Regards,".
        Settings.WriteString("SignatureTeam", "Data Administration Team");
        Settings.WriteString("SignatureBranch", "Data Branch");
        Settings.WriteString("SignatureDepartment", "Department of Health");
        Settings.WriteString("SignaturePhone", "Phone: 02 0000 0000");
        Settings.WriteString("SignatureFax", "Fax: 02 0000 0001");
        Settings.WriteString("SignatureEmail", "Email: data.admin@dept.example");
    }
    //! Validates and uploads a Mondrel file, leaves it current and two report files named as the export names
    //! them; the outcome of one e-mail attempt.
    std::string Attempt(const std::string& Text, bool Reports = true) {
        // Every attempt reuses the one file name "one.txt", which is why the report names below
        // start with "one_".
        WriteDataFile(F.DataFile("one.txt"), Text);
        F.Validate(F.DataFile("one.txt"), "Mondrel1920");
        // Batch mode is set before the upload, as the batch manager would have set it.
        F.Plugin.BatchMode = true;
        // The header id is reset first so that, if the upload is refused, a stale id from an
        // earlier attempt cannot make the mail step think the file was uploaded.
        UploadHeaderId = 0;
        // A refused upload throws; the exception is dropped so the mail step still runs and its
        // outcome says why nothing was sent.
        try {
            F.Plugin.UploadCurrentFile();
        } catch (const std::exception&) {
            // a refused upload leaves no header row
        }
        fs::create_directories(F.Documents());
        // The sender reads the report names from this global, so they are set before every send.
        PDFDocumentNameArray = {"one_ValidationSummary", "one_ErrorDetail"};
        // With Reports a small stub PDF is written for each name; without, both are removed to
        // exercise the missing-report outcome.
        for (const std::string& Name : PDFDocumentNameArray)
            if (Reports)
                std::ofstream(F.Documents() / (Name + ".pdf")) << "%PDF-1.4 test";
            else
                fs::remove(F.Documents() / (Name + ".pdf"));
        // The bank is cleared so the single message read below is the one from this send.
        ProcessingMessageBank.Clear();
        SendValidationReports(*F.System.CurrentFile(), F.Documents().string());
        // Each send is expected to leave exactly one message, whether it sends or refuses.
        EXPECT_EQ(ProcessingMessageBank.Count(), 1);
        // Falls back to an empty string when no message was left, so a failed expectation above
        // does not also index an empty list.
        return ProcessingMessageBank.Count() > 0 ? ProcessingMessageBank.Messages()[0] : std::string();
    }
    // True only while both reports still exist; a sent letter deletes them, every refusal keeps
    // them.
    bool ReportsStay() const {
        return fs::exists(F.Documents() / "one_ValidationSummary.pdf") &&
               fs::exists(F.Documents() / "one_ErrorDetail.pdf");
    }
    TBatchFixture F;
};

// Six files pass through one batch: three are mailed and three are refused, each for a different
// reason.
TEST_F(EmailTest, ABatchSendsEachFileItsLetterAndDeletesTheReportsOfSentLetters) {
    // A default server accepts every message.
    TSmtpTestServer Server;
    MailSettings(Server.Port);
    // Ten lines, seven of them unidentified: too many to upload or mail.
    std::string Junk = MondrelText("12345678", "01122019", "31122019",
                                   {MondrelEpisode(1, "03122019"), MondrelEpisode(2, "04122019")});
    for (int I = 0; I < 7; ++I)
        Junk += "junk line " + std::to_string(I) + "\r\n";
    // One file of the batch, with the note it must produce and the letter it must or must not
    // send.
    struct TCase {
        const char* Name;
        std::string Text;
        const char* Outcome;
        const char* Letter; // a line of the letter; empty: none sent
        // Whether both reports are expected as attachments; the clean letter carries none.
        bool Attachments;
    } const Cases[] = {
        {"clean.txt", MondrelMonth("12345678", 7, "clean"), "The email has been sent successfully.",
         "No errors were found in your file for July 2019.", false},
        {"warning.txt", MondrelMonth("12345678", 8, "warning"), "The email has been sent successfully.",
         "Your file has passed with warnings only. Please find attached reports for August 2019.", true},
        {"rejected.txt", MondrelMonth("12345678", 9, "rejected"), "The email has been sent successfully.",
         "Please find reports for September 2019. Your file failed validation and will need to be corrected "
         "and resubmitted.",
         true},
        {"fih03.txt", MondrelMonth("99999999", 10, "clean"),
         "Wrong Provider Number in File Header - Email Not Out.", "", true},
        {"blank.txt", MondrelMonth("23456789", 11, "warning"), "No email assigned to the hospital", "", true},
        {"junk.txt", Junk, "Too many unidentified lines - Email Not Out.", "", true},
    };
    // The manager processes the files in the order they are added, so the mails arrive in the
    // order of Cases.
    TBatchManager M(F.System);
    // Notes holds each file's notes and Printed holds the report names in use when that file
    // ended, both keyed by bare file name.
    std::map<std::string, std::vector<std::string>> Notes;
    std::map<std::string, std::array<std::string, 2>> Printed;
    for (const TCase& Case : Cases) {
        WriteDataFile(F.DataFile(Case.Name), Case.Text);
        M.AddFile(std::make_unique<TBatchValidatedFile>(
            F.DataFile(Case.Name).string(), F.System.DataCollections()->FindByCode("Mondrel1920")));
    }
    // The global report names are copied at the end of each file, before the next file replaces
    // them; releasing the validated file afterwards frees it before the next file starts.
    M.OnFileEnd = [&](void*, TBatchValidatedFile& File) {
        const std::string Name = fs::path(File.FileName).filename().string();
        Notes[Name] = File.Notes;
        Printed[Name] = PDFDocumentNameArray;
        File.ReleaseValidatedFile();
    };
    M.ProcessAll();

    // Next walks the received mails in Cases order, advancing only for the cases that send.
    const std::vector<TReceivedMail> Mails = Server.Mails();
    std::size_t Next = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const auto& Lines = Notes[Case.Name];
        // The expected outcome must be one of that file's notes, not necessarily the only one.
        EXPECT_NE(std::find(Lines.begin(), Lines.end(), Case.Outcome), Lines.end());
        const auto& Names = Printed[Case.Name];
        // An empty first name would mean no reports were printed for the file, which would make
        // the checks below pass without testing anything.
        ASSERT_FALSE(Names[0].empty());
        // An empty Letter marks a case that must send nothing.
        const bool Sent = *Case.Letter != 0;
        // A sent letter deletes its reports and a refusal keeps them, so existence must equal
        // !Sent for both names.
        for (const std::string& Name : Names)
            EXPECT_EQ(fs::exists(F.Documents() / (Name + ".pdf")), !Sent)
                << "reports go once the letter is sent";
        if (!Sent)
            continue;
        // Stops this case before reading past the end if fewer mails arrived than cases that send.
        ASSERT_LT(Next, Mails.size());
        const TReceivedMail& Mail = Mails[Next++];
        EXPECT_EQ(Mail.From, "data.admin@dept.example");
        // The contact's address comes first, then the mailbox copied in.
        EXPECT_EQ(Mail.Recipients,
                  (std::vector<std::string>{"records@elsewhere.example", "data.admin@dept.example"}));
        EXPECT_NE(Mail.Data.find("Subject: Mondrel Submission From 12345678 For "), std::string::npos);
        EXPECT_NE(Mail.Data.find("[SEC=UNCLASSIFIED]"), std::string::npos);
        EXPECT_NE(Mail.Data.find("Cc: <data.admin@dept.example>"), std::string::npos);
        EXPECT_NE(Mail.Data.find("Date: "), std::string::npos);
        // The letter is quoted-printable: soft line breaks joined, the lines compared whole.
        std::string Letter = Mail.Data;
        // Quoted-printable breaks long body lines with "=" before CRLF; each search restarts from
        // the start, and erasing all of these joins the lines back.
        for (std::size_t At; (At = Letter.find("=\r\n")) != std::string::npos;)
            Letter.erase(At, 3);
        // The trailing CRLF makes the expected text match only as a whole line, not as a prefix of
        // a longer one.
        EXPECT_NE(Letter.find(std::string(Case.Letter) + "\r\n"), std::string::npos) << Letter;
        EXPECT_NE(Letter.find("Thank you for your Mondrel submission for St Elsewhere Private."),
                  std::string::npos);
        EXPECT_NE(Letter.find("Regards,\r\nData Administration Team\r\n\r\n\r\nData Branch\r\n"),
                  std::string::npos);
        EXPECT_NE(Letter.find("charset=UTF-8"), std::string::npos);
        // Each report is attached exactly when the case expects attachments, so the clean letter
        // must name neither file.
        for (const std::string& Name : Names)
            EXPECT_EQ(Mail.Data.find("filename=\"" + Name + ".pdf\"") != std::string::npos, Case.Attachments)
                << Name;
    }
    // Together with the checks above, exactly the three letter-bearing cases sent mail.
    EXPECT_EQ(Next, Mails.size()) << "no other message was sent";
    // Six files give four header rows: clean, warning, rejected and blank are uploaded, while the
    // FiH03 file and the junk file are not.
    EXPECT_EQ(uploadtest::TSqliteReader(F.Production / "Mondrel/RawData/Submissions.sqlite")
                  .Count("SELECT count(*) FROM Header"),
              4)
        << "header rows for the uploaded files only (not the FiH03 file)";
    // After a completed batch no resume list remains.
    EXPECT_FALSE(TBatchManager::ResumeListExists());
}

// Each refusal is checked in turn; none of them may send a letter or delete the reports.
TEST_F(EmailTest, FailuresSendNothingKeepTheReportsAndSayWhy) {
    const std::string Warning = MondrelMonth("12345678", 8, "warning");
    // No mail settings have been written yet, so the message names both SmtpHost and Mailbox.
    EXPECT_EQ(Attempt(Warning), "Email settings incomplete: SmtpHost, Mailbox");
    EXPECT_TRUE(ReportsStay());

    // A failure of the mail server keeps its words and says that nothing went.
    const auto NotOut = [](const std::string& Outcome) {
        const std::string Ending = " - Email Not Out.";
        return Outcome.size() > Ending.size() &&
               Outcome.compare(Outcome.size() - Ending.size(), Ending.size(), Ending) == 0;
    };
    // Nothing listens on this port, so the connection fails.
    MailSettings(TSmtpTestServer::UnusedPort());
    EXPECT_TRUE(NotOut(Attempt(Warning))) << EmailInfo;
    // Matching "onnect" accepts both "Connect" and "connect" in the server's words.
    EXPECT_NE(EmailInfo.find("onnect"), std::string::npos) << EmailInfo;
    EXPECT_TRUE(ReportsStay());

    // The server refuses at its greeting, refuses after the data, or closes before its final
    // reply; every case must report not-out and keep the reports.
    for (const TSmtpBehaviour Behaviour :
         {TSmtpBehaviour::Refuse421AtGreeting, TSmtpBehaviour::Refuse554AfterData,
          TSmtpBehaviour::CloseBeforeFinalReply}) {
        TSmtpTestServer Server(Behaviour);
        MailSettings(Server.Port);
        const std::string Outcome = Attempt(Warning);
        EXPECT_TRUE(NotOut(Outcome)) << static_cast<int>(Behaviour) << " " << Outcome;
        EXPECT_TRUE(ReportsStay()) << Outcome;
    }

    {
        TSmtpTestServer Server;
        // STARTTLS is requested from a server that does not offer it, so some outcome is reported
        // and nothing is sent.
        MailSettings(Server.Port, "STARTTLS");
        EXPECT_FALSE(Attempt(Warning).empty());
        EXPECT_TRUE(Server.Mails().empty()) << "STARTTLS required and not offered: nothing is sent";
        EXPECT_TRUE(ReportsStay());
    }

    // One accepting server serves all the remaining checks, and the last line confirms that none
    // of them reached it.
    TSmtpTestServer Server;
    MailSettings(Server.Port);
    std::string Critical = MondrelMonth("12345678", 8, "clean");
    Critical[31] = 'X'; // a critical File Header finding of the fixture collection
    WriteDataFile(F.DataFile("critical.txt"), Critical);
    // This file is validated under the Mondrel2021 collection, not Mondrel1920.
    F.Validate(F.DataFile("critical.txt"), "Mondrel2021");
    // The file is sent without an upload, yet the outcome is the critical-error one, so that check
    // is reported before the upload check.
    SendValidationReports(*F.System.CurrentFile(), F.Documents().string());
    EXPECT_EQ(EmailInfo, "Critical Error in File Header - Email Not Out!");
    // Provider 99999999 has no contact and gives the wrong-provider outcome, the same one the
    // batch reports.
    WriteDataFile(F.DataFile("fih03.txt"), MondrelMonth("99999999", 8, "clean"));
    F.Validate(F.DataFile("fih03.txt"), "Mondrel1920");
    SendValidationReports(*F.System.CurrentFile(), F.Documents().string());
    EXPECT_EQ(EmailInfo, "Wrong Provider Number in File Header - Email Not Out.");
    // With the reports removed, the outcome names the first missing report by its full path.
    EXPECT_EQ(Attempt(Warning, false),
              "Report file missing: " + (F.Documents() / "one_ValidationSummary.pdf").string());
    // Switching to the test configuration gives an outcome saying the data did not reach
    // PRODUCTION.
    F.ConfigureTest("Mondrel", false, false);
    EXPECT_EQ(Attempt(Warning), "Data Not Uploaded to PRODUCTION - Email Not Out.");
    EXPECT_TRUE(Server.Mails().empty());
}

// STARTTLS must refuse a certificate the system does not trust and send once SmtpCaFile names the
// issuing certificate.
TEST_F(EmailTest, StartTlsSendsOnlyToACertificateOfTheGivenAuthority) {
    const fs::path Certificate = F.Folders.Root / "smtp-cert.pem", Key = F.Folders.Root / "smtp-key.pem";
    QProcess Openssl; // the certificate of this run, for IP 127.0.0.1
    Openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                   QString::fromStdString(Key.string()), "-out", QString::fromStdString(Certificate.string()),
                   "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // Allows up to 60 seconds for key generation.
    ASSERT_TRUE(Openssl.waitForFinished(60000));
    ASSERT_EQ(Openssl.exitCode(), 0) << Openssl.readAllStandardError().toStdString();
    const std::string Warning = MondrelMonth("12345678", 8, "warning");
    {
        // No CaFile is given, so only the system's authorities are used and this certificate is
        // refused.
        TSmtpTestServer Server(TSmtpBehaviour::Accept, Certificate.string(), Key.string());
        MailSettings(Server.Port, "STARTTLS");
        EXPECT_NE(Attempt(Warning), "The email has been sent successfully.")
            << "not a certificate the system trusts";
        EXPECT_TRUE(Server.Mails().empty());
    }
    TSmtpTestServer Server(TSmtpBehaviour::Accept, Certificate.string(), Key.string());
    // The certificate itself is named as the authority, so verification succeeds.
    MailSettings(Server.Port, "STARTTLS", Certificate.string());
    EXPECT_EQ(Attempt(Warning), "The email has been sent successfully.");
    // Secured shows the session was upgraded before the message was sent.
    EXPECT_TRUE(Server.Secured);
    ASSERT_EQ(Server.Mails().size(), 1u);
    EXPECT_NE(Server.Mails()[0].Data.find("filename=\"one_ErrorDetail.pdf\""), std::string::npos);
    EXPECT_FALSE(ReportsStay()) << "sent: the reports are deleted";
}

// Only the header row of this file's own upload counts as an upload.
TEST_F(EmailTest, TheHeaderRowMustBeThisFilesUpload) {
    TSmtpTestServer Server;
    MailSettings(Server.Port);
    const std::string July = MondrelMonth("12345678", 7, "warning");
    // Provider 23456789 is uploaded first so that a real header id of another provider exists.
    WriteDataFile(F.DataFile("first.txt"), MondrelMonth("23456789", 7, "warning"));
    F.Validate(F.DataFile("first.txt"), "Mondrel1920");
    F.Plugin.BatchMode = true;
    // The id left by this upload is kept in Other.
    F.Plugin.UploadCurrentFile();
    const std::int32_t Other = UploadHeaderId;
    WriteDataFile(F.DataFile("one.txt"), July);
    F.Validate(F.DataFile("one.txt"), "Mondrel1920");
    UploadHeaderId = Other; // the upload of this file was refused: the id is another provider's
    ProcessingMessageBank.Clear();
    SendValidationReports(*F.System.CurrentFile(), F.Documents().string());
    // The row exists but belongs to another provider, so the file counts as not uploaded.
    EXPECT_EQ(EmailInfo, "Data Not Uploaded");
    // No header row has id 9999, which gives the same outcome.
    UploadHeaderId = 9999;
    SendValidationReports(*F.System.CurrentFile(), F.Documents().string());
    EXPECT_EQ(EmailInfo, "Data Not Uploaded") << "no such row";
    EXPECT_TRUE(Server.Mails().empty());
}

// With no contact row, and with a row whose address lists two addresses, nothing is sent.
TEST_F(EmailTest, ProviderNotInDatabaseAndRefusedAddresses) {
    TSmtpTestServer Server;
    MailSettings(Server.Port);
    TSubmissionsDatabase::TOptions Options;
    Options.SQLiteFile = (F.Production / "Mondrel/RawData/Submissions.sqlite").string();
    {
        TSubmissionsDatabase Db(Options);
        Db.Open();
        // With every contact deleted the provider cannot be found.
        Db.Run(QStringLiteral("DELETE FROM Contacts"));
    }
    EXPECT_EQ(Attempt(MondrelMonth("12345678", 8, "warning")), "Provider Not In Database");
    {
        TSubmissionsDatabase Db(Options);
        Db.Open();
        // A comma-separated pair is refused as a whole, and the outcome quotes the stored text
        // unchanged.
        Db.Run(QStringLiteral("INSERT INTO Contacts (Provider, Hospital, Email) VALUES ('12345678', 'X', "
                              "'a@b.example, evil@x.example')"));
    }
    EXPECT_EQ(Attempt(MondrelMonth("12345678", 8, "warning")),
              "Invalid e-mail address \"a@b.example, evil@x.example\"");
    EXPECT_TRUE(Server.Mails().empty());
}

// Unit checks of address checking, header encoding and the date header.
TEST(EmailUnits, AddressesHeaderValuesAndLetterFacts) {
    struct TAddress {
        const char* Text;
        bool Plain;
    } const Addresses[] = {{"a@b.example", true}, {"a@b@c", false},      {"a b@c", false}, {"<a@b>", false},
                           {"a@b,c@d", false},    {"a;b@c", false},      {"", false},      {"@b", false},
                           {"a\"x\"@b", false},   {"a@b\r\nRCPT", false}};
    for (const TAddress& Case : Addresses)
        EXPECT_EQ(IsPlainEmailAddress(Case.Text), Case.Plain) << Case.Text;
    // ASCII text passes unchanged; non-ASCII becomes a UTF-8 B-encoded word.
    EXPECT_EQ(EncodeHeaderValue("Mondrel Submission"), "Mondrel Submission");
    EXPECT_EQ(EncodeHeaderValue("Caf\xc3\xa9"), "=?UTF-8?B?Q2Fmw6k=?=");
    // CRLF throws, and a bare LF throws too, with the message checked below.
    EXPECT_THROW(EncodeHeaderValue("x\r\nBcc: a@b"), ESendEmailFailed);
    try {
        EncodeHeaderValue("x\nBcc: a@b");
    } catch (const ESendEmailFailed& Error) {
        EXPECT_EQ(Error.Message(), "Invalid character in e-mail header");
    }
    // The date must have a three-letter weekday and month, a two-digit day, a four-digit year, a
    // time with seconds and a numeric zone offset.
    const std::string Date = Rfc5322DateNow();
    EXPECT_TRUE(std::regex_match(
        Date, std::regex(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} [+-]\d{4})")))
        << Date;
}

// The TLS library would open the CA file as it finds it, and wait for ever on a FIFO: anything but a regular
// file fails the send by name before any connection is made.
TEST(EmailUnits, ACaFileThatIsNotARegularFileFailsTheSendByName) {
    // mkdtemp replaces the XXXXXX in place, so Pattern then holds the path of the folder it
    // created.
    std::string Pattern = (fs::temp_directory_path() / "valdrix-mail-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    const fs::path Folder = Pattern;
    // A FIFO, a folder and a symlink to /dev/zero, each with the ending of its expected message;
    // the symlink gets the same reason as the FIFO.
    const std::pair<std::function<void(const fs::path&)>, const char*> Kinds[] = {
        {[](const fs::path& File) { EXPECT_EQ(::mkfifo(File.c_str(), 0600), 0); },
         "\" is not a regular file."},
        {[](const fs::path& File) { fs::create_directory(File); }, "\" is a folder, not a file."},
        {[](const fs::path& File) { fs::create_symlink("/dev/zero", File); }, "\" is not a regular file."},
    };
    for (const auto& [Put, Reason] : Kinds) {
        // The same path is reused for every kind, so the previous kind's FIFO, empty folder or
        // link is removed first.
        const fs::path CaFile = Folder / "ca.pem";
        fs::remove(CaFile);
        Put(CaFile);
        TSendEmail Mail;
        Mail.FromAddress = "data.admin@dept.example";
        Mail.ToAddress = "records@elsewhere.example";
        Mail.Host = "127.0.0.1";
        // A connection to this port would fail anyway, so the expected message shows that the CA
        // check comes first.
        Mail.Port = TSmtpTestServer::UnusedPort();
        Mail.CaFile = CaFile.string();
        try {
            Mail.Send();
            // Reaching this line means Send returned without throwing.
            ADD_FAILURE() << "sent with " << Reason;
        } catch (const ESendEmailFailed& Error) {
            EXPECT_EQ(Error.Message(), "The CA file of the mail settings (SmtpCaFile) cannot be used: \"" +
                                           CaFile.string() + Reason);
        }
        // Status keeps the text it was given when sending started, so no later step was reached.
        EXPECT_EQ(Mail.Status, "Startsending email");
    }
    // Removes the temporary folder and whatever the last kind left in it.
    fs::remove_all(Folder);
}

// For the Brelm2FD2021 collection the subject month is two months before the YYYYMM in the header
// line.
TEST_F(EmailTest, TheSecondFDCollectionReportsTheMonthTwoBeforeItsYearMonth) {
    struct TCase {
        const char* Text;
        const char* Subject;
    } const Cases[] = {
        {"FHA'B201909\r\nSRAAAA01072019000100\r\n", "Brelm2 Submission From A'B For July 2019"},
        {"FHXYZ202001\r\nSRAAAA01072019000100\r\n", "Brelm2 Submission From XYZ For November 2019"},
        {"FHXYZ202002\r\nSRAAAA01072019000100\r\n", "Brelm2 Submission From XYZ For December 2019"},
    };
    for (const TCase& Case : Cases) {
        WriteDataFile(F.DataFile("b2.txt"), Case.Text);
        F.Validate(F.DataFile("b2.txt"), "Brelm2FD2021");
        // The letter facts are read without sending anything.
        EXPECT_EQ(ReadLetterFacts(*F.System.CurrentFile()).Subject(), Case.Subject);
    }
    // The BrelmHF1920 collection has no report e-mail, and the outcome names its code.
    WriteDataFile(F.DataFile("hf.txt"),
                  ReadAll(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/SampleData/BrelmHF1920Sample.txt"));
    F.Validate(F.DataFile("hf.txt"), "BrelmHF1920");
    ProcessingMessageBank.Clear();
    SendValidationReports(*F.System.CurrentFile(), F.Documents().string());
    EXPECT_EQ(EmailInfo, "No report e-mail for data collection \"BrelmHF1920\" - Email Not Out.");
}

// The same flow run against a PostgreSQL submissions database; each test is skipped when no test
// server is available.
class EmailPostgreSQLTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server = TPostgresTestServer::Instance();
        // GTEST_SKIP ends SetUp, and the reason explains why the server is missing.
        if (!Server)
            GTEST_SKIP() << TPostgresTestServer::SkipReason();
    }
    //! Points the production settings of Prefix at a new database of the server.
    std::string Configure(const std::string& Prefix, const std::string& Marker) {
        // Every call creates a fresh database and writes its connection into the PRODUCTION
        // settings under Prefix.
        F.ConfigureProduction(Prefix, Marker);
        const std::string Connection = Server->NewDatabase();
        F.Write(Prefix + ":PRODUCTION", "SummaryDBConnection", Connection);
        return Connection;
    }
    // Each statement opens its own connection, so rows are written before the next batch reads
    // them.
    static void Run(const std::string& Connection, const QString& Sql, const QVariantList& Values = {}) {
        TSubmissionsDatabase::TOptions Options;
        Options.Kind = TSubmissionsDatabaseKind::PostgreSQL;
        Options.Postgres = TPostgresConnection::Parse(Connection);
        TSubmissionsDatabase Db(Options);
        Db.Open();
        Db.Run(Sql, Values);
    }
    //! One batch over Files with every option on; the notes of each file.
    std::vector<std::vector<std::string>> Batch(const std::vector<std::pair<fs::path, std::string>>& Files) {
        TBatchManager M(F.System);
        std::vector<std::vector<std::string>> Notes;
        for (const auto& [File, Code] : Files)
            M.AddFile(std::make_unique<TBatchValidatedFile>(File.string(),
                                                            F.System.DataCollections()->FindByCode(Code)));
        M.OnFileEnd = [&](void*, TBatchValidatedFile& File) {
            Notes.push_back(File.Notes);
            File.ReleaseValidatedFile();
        };
        M.ProcessAll();
        return Notes;
    }
    static bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
        return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
    }
    TPostgresTestServer* Server = nullptr;
    TBatchFixture F;
};

TEST_F(EmailPostgreSQLTest, ABatchUploadsAndMailsThroughPostgreSQL) {
    TSmtpTestServer Smtp;
    {
        // Only host, port, security and mailbox are set; no CA file and no signature are needed to
        // send.
        TXMLFile Settings((F.Folders.Program / "Valdrix2MailSettings.xml").string());
        Settings.WriteString("SmtpHost", "127.0.0.1");
        Settings.WriteString("SmtpPort", std::to_string(Smtp.Port));
        Settings.WriteString("SmtpSecurity", "NONE");
        Settings.WriteString("Mailbox", "data.admin@dept.example");
    }
    // The new database has no contacts, so the first batch reports that the provider is not in the
    // database.
    const std::string Mondrel = Configure("Mondrel", "Mondrel/RawData");
    WriteDataFile(F.DataFile("july.txt"), MondrelMonth("12345678", 7, "warning"));
    WriteDataFile(F.DataFile("august.txt"), MondrelMonth("12345678", 8, "warning"));
    auto Notes = Batch({{F.DataFile("july.txt"), "Mondrel1920"}});
    ASSERT_EQ(Notes.size(), 1u);
    EXPECT_TRUE(Has(Notes[0], "Provider Not In Database"));
    Run(Mondrel, QStringLiteral("INSERT INTO Contacts (Provider, Hospital, Email) VALUES (?, ?, ?)"),
        {QStringLiteral("12345678"), QStringLiteral("St Elsewhere Private"),
         QStringLiteral("r@elsewhere.example")});
    // After the contact is added, the August file is mailed; the subject check below expects
    // August.
    Notes = Batch({{F.DataFile("august.txt"), "Mondrel1920"}});
    EXPECT_TRUE(Has(Notes.at(0), "The email has been sent successfully.")) << ::testing::PrintToString(Notes);

    const std::string Brelm = Configure("Brelm", "Brelm/RawData");
    const fs::path Sample = F.SampleBrelmFile();
    // The Brelm database has no MasterContactList table yet.
    Notes = Batch({{Sample, "BrelmFD1920"}});
    bool TableMissing = false;
    for (const std::string& Line : Notes.at(0))
        TableMissing = TableMissing || Line.find("mastercontactlist") != std::string::npos;
    EXPECT_TRUE(TableMissing) << "the driver's error names the missing table: "
                              << ::testing::PrintToString(Notes);
    Run(Brelm,
        QStringLiteral("CREATE TABLE MasterContactList (BrelmCode text PRIMARY KEY, QuenlarRegName text, "
                       "BrelmEmail text)"));
    // The codes are stored lower-cased, so the lookup must ignore case to find the fund.
    Run(Brelm,
        QStringLiteral("INSERT INTO MasterContactList SELECT lower(FundIdentifier), 'Fund', 'f@fund.example' "
                       "FROM Header"));
    Notes = Batch({{Sample, "BrelmFD1920"}});
    EXPECT_TRUE(Has(Notes.at(0), "The email has been sent successfully.")) << ::testing::PrintToString(Notes);

    const std::vector<TReceivedMail> Mails = Smtp.Mails();
    // The July file sent nothing, so the mails are the August Mondrel letter and the Brelm letter.
    ASSERT_EQ(Mails.size(), 2u);
    EXPECT_NE(Mails[0].Data.find("Subject: Mondrel Submission From 12345678 For August 2019"),
              std::string::npos);
    EXPECT_EQ(Mails[1].Recipients.at(0), "f@fund.example") << "the fund's code is found ignoring case";
    EXPECT_NE(Mails[1].Data.find("Subject: Brelm Submission From "), std::string::npos);
}

} // namespace

// Attachment names and long headers are encoded so that no line break in a value can start a new
// header.
TEST(EmailUnits, HeadersAreFoldedAndAttachmentNamesCannotAddHeaders) {
    struct TCase {
        const char* Name;
        const char* Disposition;
    } const Cases[] = {
        {"one_ErrorDetail.pdf", "Content-Disposition: attachment;\r\n filename=\"one_ErrorDetail.pdf\""},
        {"a\r\nX-Injected: yes.pdf",
         "Content-Disposition: attachment;\r\n filename=\"a__X-Injected: yes.pdf\""},
        {"say \"hi\"\\.pdf", "Content-Disposition: attachment;\r\n filename=\"say \\\"hi\\\"\\\\.pdf\""},
        {"Caf\xc3\xa9\n.pdf",
         "Content-Disposition: attachment;\r\n filename=\"Caf___.pdf\";\r\n filename*=UTF-8''Caf%C3%A9_.pdf"},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(AttachmentDisposition(Case.Name), Case.Disposition) << Case.Name;
    // A name of 100 letters plus é is split into numbered continuation parameters, filename*0* and
    // filename*1*.
    const std::string Long = AttachmentDisposition(std::string(100, 'x') + "\xc3\xa9.pdf");
    EXPECT_NE(Long.find("filename*0*=UTF-8''xxx"), std::string::npos) << Long;
    EXPECT_NE(Long.find(";\r\n filename*1*=xxx"), std::string::npos) << Long;

    // Every line of a header fits, every break is a fold, and the words come back whole.
    const auto Lines = [](const std::string& Header) {
        std::vector<std::string> Result;
        std::size_t At = 0;
        for (std::size_t End; (End = Header.find("\r\n", At)) != std::string::npos; At = End + 2)
            Result.push_back(Header.substr(At, End - At));
        Result.push_back(Header.substr(At));
        return Result;
    };
    std::string Words;
    for (int I = 0; I < 30; ++I)
        Words += "word" + std::to_string(I) + " ";
    // The 9 matches the length of the "Subject: " prefix put in front of the value.
    const std::string Folded = "Subject: " + EncodeHeaderValue(Words, 9);
    std::string Unfolded;
    for (const std::string& Line : Lines(Folded)) {
        // Each line must fit in 78 characters and none may be blank, and removing only the CRLFs
        // must give the words back, so every fold is placed before an existing space.
        EXPECT_LE(Line.size(), 78u) << Line;
        EXPECT_NE(Line.find_first_not_of(' '), std::string::npos);
        Unfolded += Line;
    }
    EXPECT_EQ(Unfolded, "Subject: " + Words);
    std::string Accents;
    // Forty repetitions of a six-byte word make 240 bytes, which needs more than two encoded
    // lines.
    for (int I = 0; I < 40; ++I)
        Accents += "\xc3\xa9t\xc3\xa9 ";
    const std::vector<std::string> Encoded = Lines("Subject: " + EncodeHeaderValue(Accents, 9));
    EXPECT_GT(Encoded.size(), 2u);
    std::string Decoded;
    for (const std::string& Line : Encoded) {
        EXPECT_LE(Line.size(), 78u) << Line;
        // The payload lies between the ten characters of "=?UTF-8?B?" and the last "?=".
        const std::size_t Open = Line.find("=?UTF-8?B?"), Close = Line.rfind("?=");
        ASSERT_NE(Open, std::string::npos) << Line;
        Decoded +=
            QByteArray::fromBase64(QByteArray::fromStdString(Line.substr(Open + 10, Close - Open - 10)))
                .toStdString();
    }
    // The decoded payloads joined in order give back the original text.
    EXPECT_EQ(Decoded, Accents) << "each encoded word holds whole characters";
    // Runs of CR, LF and tab collapse to one space, so the blank line between the two names
    // becomes a single space.
    EXPECT_EQ(OneLine("St Elsewhere\r\n\r\nPrivate\tHospital"), "St Elsewhere Private Hospital");
}

TEST_F(EmailTest, NamesWithLineBreaksStayInsideTheirHeaderAndTheLetter) {
    TSmtpTestServer Server;
    MailSettings(Server.Port);
    {
        TSubmissionsDatabase::TOptions Options;
        Options.SQLiteFile = (F.Production / "Mondrel/RawData/Submissions.sqlite").string();
        TSubmissionsDatabase Db(Options);
        Db.Open();
        // The hospital name stored for the provider carries CRLFs followed by header-like text.
        Db.Run(QStringLiteral("UPDATE Contacts SET Hospital = ? WHERE Provider = '12345678'"),
               {QStringLiteral("St Elsewhere\r\nBcc: evil@x.example\r\nPrivate")});
    }
    WriteDataFile(F.DataFile("one.txt"), MondrelMonth("12345678", 8, "warning"));
    F.Validate(F.DataFile("one.txt"), "Mondrel1920");
    F.Plugin.BatchMode = true;
    F.Plugin.UploadCurrentFile();
    fs::create_directories(F.Documents());
    // One report name holds a CRLF and another holds non-ASCII bytes.
    PDFDocumentNameArray = {"one\r\nX-Injected: yes", "caf\xc3\xa9_ErrorDetail"};
    for (const std::string& Name : PDFDocumentNameArray)
        std::ofstream(F.Documents() / (Name + ".pdf")) << "%PDF-1.4 test";
    SendValidationReports(*F.System.CurrentFile(), F.Documents().string());
    // The send succeeds, and EmailInfo stays empty.
    EXPECT_EQ(EmailInfo, "");
    ASSERT_EQ(Server.Mails().size(), 1u);
    const std::string Data = Server.Mails()[0].Data;
    // No header line of the message may start with the text that follows a break in either name.
    EXPECT_EQ(Data.find("\r\nX-Injected:"), std::string::npos) << Data;
    EXPECT_EQ(Data.find("\r\nBcc:"), std::string::npos) << Data;
    // The CRLF in the report name becomes two underscores.
    EXPECT_NE(Data.find("filename=\"one__X-Injected: yes.pdf\""), std::string::npos) << Data;
    EXPECT_NE(Data.find("filename*=UTF-8''caf%C3%A9_ErrorDetail.pdf"), std::string::npos) << Data;
    std::string Letter = Data;
    for (std::size_t At; (At = Letter.find("=\r\n")) != std::string::npos;)
        Letter.erase(At, 3);
    // In the letter the hospital's line breaks became single spaces, so the whole name stays
    // inside one sentence.
    EXPECT_NE(Letter.find("for St Elsewhere Bcc: evil@x.example Private."), std::string::npos) << Letter;
}

// On SQLite a missing MasterContactList is reported with the database path, what to check and the
// driver's own error in parentheses.
TEST_F(EmailTest, AMissingContactTableSaysWhatFailedAndWhatToDo) {
    TSmtpTestServer Server;
    MailSettings(Server.Port);
    F.ConfigureProduction("Brelm", "Brelm/RawData");
    F.Plugin.BatchMode = true;
    const fs::path Data = F.DataFile("BrelmSample.txt");
    WriteDataFile(Data, ReadAll(fs::path(VALDRIX_SOURCE_DIR) / "MetaData/SampleData/BrelmFD1920Sample.txt"));
    F.Validate(Data, "BrelmFD1920");
    F.Plugin.UploadCurrentFile();
    // The Brelm data is uploaded first, so the contact lookup itself is what fails.
    SendValidationReports(*F.System.CurrentFile(), F.Documents().string());
    const std::string Database = (F.Production / "Brelm/RawData/Submissions.sqlite").string();
    EXPECT_EQ(EmailInfo,
              "The provider's contact could not be looked up - Email Not Out. Submissions database \"" +
                  Database +
                  "\" lacks a table or column that this step reads. Check that the upload settings name "
                  "the department's submissions database, or have the missing table added to it (no "
                  "such table: MasterContactList Unable to execute statement).");
    EXPECT_TRUE(Server.Mails().empty());
}
