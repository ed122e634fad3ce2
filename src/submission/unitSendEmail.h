// One SMTP message with a plain-text letter and up to two PDF attachments, sent over libcurl; and the mail
// settings file "Valdrix2MailSettings.xml".
#pragma once

#include "common/Exceptions.h"

#include <string>
#include <vector>

//! The message could not be sent; the message is the reason (libcurl's error text, a refused header value).
VALDRIX_DECLARE_EXCEPTION(ESendEmailFailed, Exception);

//! How the connection to the SMTP server is secured.
enum class TSmtpSecurity { StartTls, Smtps, None };

//! The deployment's mail settings, read from "Valdrix2MailSettings.xml" beside the program (else in the
//! user's data folder); the program never writes the file.
struct TMailSettings {
    std::string SmtpHost;                             //!< the department's SMTP host; empty: no e-mail
    int SmtpPort = 25;                                //!< 25 by default, 465 with SMTPS
    TSmtpSecurity Security = TSmtpSecurity::StartTls; //!< "STARTTLS" (default), "SMTPS" or "NONE"
    std::string SmtpCaFile;                           //!< a CA bundle; empty: the system's
    std::string Mailbox;                              //!< the data-administration mailbox (sender and CC)
    std::string SignatureTeam, SignatureBranch, SignatureDepartment; //!< the signature block
    std::string SignaturePhone, SignatureFax, SignatureEmail;        //!< its contact lines
    //! The settings file's name.
    static std::string FileName();
    //! Reads the settings file; missing keys stay at their defaults.
    static TMailSettings Load();
    //! The names of the keys that must be set and are empty ("SmtpHost", "Mailbox").
    std::vector<std::string> MissingKeys() const;
};

//! One plain address: one "@", no blank, control character or any of <>,;" in it.
bool IsPlainEmailAddress(const std::string& Address);
//! A header value as sent: refused (ESendEmailFailed) with a control character, RFC 2047 encoded when it
//! holds non-ASCII characters, folded (CR LF and a blank) so that no line is longer than 78 characters where
//! it can be broken; Used is the length of the line before the value ("Subject: ").
std::string EncodeHeaderValue(const std::string& Value, std::size_t Used = 0);
//! The Content-Disposition header of an attachment named FileName (UTF-8): control characters replaced by
//! "_", the name quoted, and RFC 2231 encoded (with continuations) when it holds non-ASCII characters or is
//! too long for one line.
std::string AttachmentDisposition(const std::string& FileName);
//! Text on one line: every run of line breaks and other control characters becomes one blank.
std::string OneLine(const std::string& Text);
//! Now as an RFC 5322 date with the zone offset ("Wed, 03 Jul 2024 14:05:00 +1000").
std::string Rfc5322DateNow();

//! One SMTP message.
class TSendEmail {
public:
    TSendEmail();
    //! Sends the message; succeeds only on the server's acceptance of the data; raises ESendEmailFailed.
    void Send();

    std::string FromAddress, ToAddress, CCAddress;    //!< sender, recipient and copy
    std::string Host;                                 //!< SMTP host
    int Port = 25;                                    //!< SMTP port
    TSmtpSecurity Security = TSmtpSecurity::StartTls; //!< the connection's security
    std::string CaFile;                               //!< a CA bundle; empty: the system's
    std::string Subject;                              //!< the subject
    std::string Attachment1, Attachment2;             //!< full names of the PDF files; empty for none
    std::string Status;                               //!< "Startsending email", then "Completed"
    std::vector<std::string> Body;                    //!< the letter's lines (UTF-8)
    long ConnectTimeoutSeconds = 30;                  //!< connect time-out
    long StallSeconds = 30;                           //!< a transfer that stalls this long fails
};
