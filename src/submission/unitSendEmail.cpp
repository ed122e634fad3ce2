/*
 * Sends one plain-text e-mail over SMTP through libcurl, with up to two PDF attachments.
 * TMailSettings::Load reads the host, mailbox, security, port, CA file and signature from an XML
 * file beside the program, and MissingKeys names the required keys that are empty.
 * TSendEmail::Send checks the host, the addresses and the CA path, builds the envelope, the
 * headers and a MIME body, and runs one transfer; Status becomes "Completed" only on success. The
 * free helpers shape header text: EncodeHeaderValue folds a value or B-encodes it,
 * AttachmentDisposition builds the attachment header, OneLine flattens control characters and
 * Rfc5322DateNow formats the Date. Failures found here are raised as ESendEmailFailed.
 */
#include "submission/unitSendEmail.h"

#include "common/unitTextUtils.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitXMLFile.h"

#include <QByteArray>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace fs = std::filesystem;

namespace {

void InitCurlOnce() {
    static std::once_flag Once;
    // If the lambda throws, call_once leaves the flag unset, so the next send tries to initialise
    // again.
    std::call_once(Once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw ESendEmailFailed("The mail library could not be initialised");
    });
}

struct TCurlDeleter {
    void operator()(CURL* Handle) const noexcept { curl_easy_cleanup(Handle); }
    void operator()(curl_mime* Mime) const noexcept { curl_mime_free(Mime); }
    void operator()(curl_slist* List) const noexcept { curl_slist_free_all(List); }
};

//! Appends Text to List, raising when the library cannot.
void Append(std::unique_ptr<curl_slist, TCurlDeleter>& List, const std::string& Text) {
    // On failure curl_slist_append returns null and leaves the old list intact, so List still owns
    // it and frees it.
    curl_slist* Grown = curl_slist_append(List.get(), Text.c_str());
    if (!Grown)
        throw ESendEmailFailed("Out of memory");
    (void)List.release();
    List.reset(Grown);
}

//! A host name or address that can stand in the URL as it is.
bool IsPlainHost(const std::string& Host) {
    if (Host.empty())
        return false;
    for (char C : Host) {
        const bool Ok = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
                        C == '.' || C == '-' || C == '_';
        if (!Ok)
            return false;
    }
    return true;
}

} // namespace

std::string TMailSettings::FileName() {
    return FilesAndFolderUtils::GetFileBesideProgram("Valdrix2MailSettings.xml");
}

TMailSettings TMailSettings::Load() {
    TMailSettings Settings;
    const std::string Name = FileName();
    std::error_code Ignored;
    // A missing file gives the defaults of TMailSettings.
    if (!fs::is_regular_file(Name, Ignored))
        return Settings;
    TXMLFile File(Name);
    const auto Read = [&](const char* Key) { return std::string(TrimView(File.ReadString(Key, ""))); };
    Settings.SmtpHost = Read("SmtpHost");
    Settings.Mailbox = Read("Mailbox");
    Settings.SmtpCaFile = Read("SmtpCaFile");
    // The comparison ignores case. Any value other than SMTPS or NONE leaves Security as
    // constructed.
    const std::string Security = Read("SmtpSecurity");
    if (SameText(Security, "SMTPS"))
        Settings.Security = TSmtpSecurity::Smtps;
    else if (SameText(Security, "NONE"))
        Settings.Security = TSmtpSecurity::None;
    // The default port follows the security setting: 465 for SMTPS and 25 otherwise.
    Settings.SmtpPort = Settings.Security == TSmtpSecurity::Smtps ? 465 : 25;
    const std::string Port = Read("SmtpPort");
    if (!Port.empty()) {
        try {
            // stoi takes leading digits, so "587x" gives 587. An out-of-range or non-numeric value
            // keeps the default.
            const int Value = std::stoi(Port);
            if (Value > 0 && Value < 65536)
                Settings.SmtpPort = Value;
        } catch (const std::exception&) {
            // the default port stays
        }
    }
    // The signature fields are read untrimmed, unlike the keys above, which go through TrimView.
    Settings.SignatureTeam = File.ReadString("SignatureTeam", "");
    Settings.SignatureBranch = File.ReadString("SignatureBranch", "");
    Settings.SignatureDepartment = File.ReadString("SignatureDepartment", "");
    Settings.SignaturePhone = File.ReadString("SignaturePhone", "");
    Settings.SignatureFax = File.ReadString("SignatureFax", "");
    Settings.SignatureEmail = File.ReadString("SignatureEmail", "");
    return Settings;
}

std::vector<std::string> TMailSettings::MissingKeys() const {
    // An empty result means that both required keys are set.
    std::vector<std::string> Keys;
    if (SmtpHost.empty())
        Keys.push_back("SmtpHost");
    if (Mailbox.empty())
        Keys.push_back("Mailbox");
    return Keys;
}

bool IsPlainEmailAddress(const std::string& Address) {
    const std::size_t At = Address.find('@');
    // Exactly one '@' is allowed, and never as the first or last character.
    if (At == std::string::npos || At == 0 || At + 1 == Address.size() ||
        Address.find('@', At + 1) != std::string::npos)
        return false;
    // Blanks, control bytes, DEL and <>,;" are refused, since the address is sent inside "<...>"
    // in the envelope and the headers. Bytes of 128 and above pass.
    for (unsigned char C : Address)
        if (C <= 32 || C == 127 ||
            std::string_view("<>,;\"").find(static_cast<char>(C)) != std::string_view::npos)
            return false;
    return true;
}

namespace {

constexpr std::size_t cintLINE = 78;   // the length a header line should keep to
constexpr std::size_t cintLIMIT = 998; // the length no line may pass

bool IsControl(unsigned char C) {
    return C < 32 || C == 127;
}

//! The value's words joined by blanks, a line break put before a word that would pass the line length.
std::string FoldWords(const std::string& Value, std::size_t Used) {
    std::string Out;
    std::size_t Line = Used;
    std::size_t At = 0;
    // The test uses <= so that an empty value still makes one pass, with an empty word.
    while (At <= Value.size()) {
        std::size_t End = Value.find(' ', At);
        if (End == std::string::npos)
            End = Value.size();
        const std::string Word = Value.substr(At, End - At);
        if (At > 0) {
            // A break is only put in when the line already holds more than one character, so a
            // long word never leaves a line that holds nothing. The break is CRLF followed by the
            // blank, which folds the header.
            if (Line + 1 + Word.size() > cintLINE && Line > 1) {
                Out += "\r\n";
                Line = 0;
            }
            Out += ' ';
            ++Line;
        }
        Out += Word;
        Line += Word.size();
        // A single word longer than 998 characters cannot be folded and is refused.
        if (Line > cintLIMIT)
            throw ESendEmailFailed("E-mail header too long");
        At = End + 1;
    }
    return Out;
}

} // namespace

std::string EncodeHeaderValue(const std::string& Value, std::size_t Used) {
    bool Ascii = true;
    for (unsigned char C : Value) {
        // Control characters, CR and LF among them, are refused, so a value cannot start a new
        // header line.
        if (IsControl(C))
            throw ESendEmailFailed("Invalid character in e-mail header");
        if (C > 127)
            Ascii = false;
    }
    if (Ascii)
        return FoldWords(Value, Used);
    // Encoded words of at most 75 characters, each cut between two characters of the UTF-8 text.
    static const std::string Open = "=?UTF-8?B?", Close = "?=";
    std::string Out;
    std::size_t Line = Used;
    std::size_t At = 0;
    while (At < Value.size()) {
        if (!Out.empty()) {
            Out += "\r\n ";
            Line = 1;
        }
        // The room is what is left of 78, capped at 75. With Used 9 the room is 69, so (69-12)/4*3
        // = 42 bytes become 56 base64 characters and a word of 68. On a continuation line the room
        // is 75, giving 45 bytes.
        const std::size_t Room = std::min<std::size_t>(75, cintLINE > Line ? cintLINE - Line : 0);
        std::size_t Bytes =
            Room > Open.size() + Close.size() + 4 ? (Room - Open.size() - Close.size()) / 4 * 3 : 3;
        Bytes = std::min(Bytes, Value.size() - At);
        // The cut steps back while the next byte is a UTF-8 continuation byte (10xxxxxx), so a
        // character is never split between two words.
        while (Bytes > 0 && At + Bytes < Value.size() &&
               (static_cast<unsigned char>(Value[At + Bytes]) & 0xC0) == 0x80)
            --Bytes;
        if (Bytes == 0) { // a character longer than the room: it goes whole
            Bytes = 1;
            while (At + Bytes < Value.size() &&
                   (static_cast<unsigned char>(Value[At + Bytes]) & 0xC0) == 0x80)
                ++Bytes;
        }
        const std::string Word =
            Open + QByteArray::fromStdString(Value.substr(At, Bytes)).toBase64().toStdString() + Close;
        Out += Word;
        Line += Word.size();
        At += Bytes;
    }
    return Out;
}

std::string AttachmentDisposition(const std::string& FileName) {
    std::string Clean;
    bool Ascii = true;
    for (unsigned char C : FileName) {
        // Control characters in the file name become '_'.
        Clean += IsControl(C) ? '_' : static_cast<char>(C);
        Ascii = Ascii && C < 128;
    }
    std::string Quoted; // the name as a quoted string
    for (char C : Clean) {
        if (C == '"' || C == '\\')
            Quoted += '\\';
        Quoted += C;
    }
    std::string Header = "Content-Disposition: attachment";
    // 12 is the length of the filename=" prefix plus the closing quote; a plain ASCII name that
    // fits stays one quoted parameter.
    if (Ascii && Quoted.size() + 12 <= cintLIMIT)
        return Header + ";\r\n filename=\"" + Quoted + "\"";
    // For example "é.pdf" gives a plain name of "__.pdf" and an RFC 2231 name of "%C3%A9.pdf".
    std::string Plain; // for readers without RFC 2231
    for (unsigned char C : Clean)
        Plain += C >= 128 || C == '"' || C == '\\' ? '_' : static_cast<char>(C);
    if (Plain.size() > 60)
        Plain.erase(0, Plain.size() - 60); // the end keeps the extension
    Header += ";\r\n filename=\"" + Plain + "\"";
    static const char Digits[] = "0123456789ABCDEF";
    std::vector<std::string> Pieces(1);
    for (unsigned char C : Clean) {
        std::string Code;
        // Letters, digits and the listed marks go as they are; every other byte becomes %XX in
        // upper-case hex.
        if ((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') ||
            std::string_view("!#$&+-.^_`|~").find(static_cast<char>(C)) != std::string_view::npos)
            Code = std::string(1, static_cast<char>(C));
        else
            Code = std::string("%") + Digits[C >> 4] + Digits[C & 15];
        // An %XX triple is never split; a new piece starts once a piece would pass 60 characters.
        if (Pieces.back().size() + Code.size() > 60)
            Pieces.emplace_back();
        Pieces.back() += Code;
    }
    if (Pieces.size() == 1)
        return Header + ";\r\n filename*=UTF-8''" + Pieces[0];
    // Several pieces become numbered continuations, filename*0*=UTF-8''..., filename*1*=..., and
    // only the first carries the charset.
    for (std::size_t I = 0; I < Pieces.size(); ++I)
        Header += ";\r\n filename*" + std::to_string(I) + "*=" + (I == 0 ? "UTF-8''" : "") + Pieces[I];
    return Header;
}

std::string OneLine(const std::string& Text) {
    std::string Out;
    bool Gap = false;
    // A run of control characters becomes one blank between kept text, and runs at either end are
    // dropped: "a\r\n\tb" gives "a b".
    for (unsigned char C : Text) {
        if (IsControl(C)) {
            Gap = true;
            continue;
        }
        if (Gap && !Out.empty())
            Out += ' ';
        Gap = false;
        Out += static_cast<char>(C);
    }
    return Out;
}

std::string Rfc5322DateNow() {
    static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    // tm_gmtoff is in seconds east of UTC; -19800 gives -330 minutes, which is written as "-0530".
    const long Offset = Local.tm_gmtoff / 60;
    const long Abs = Offset < 0 ? -Offset : Offset;
    char Text[64];
    std::snprintf(Text, sizeof Text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", Days[Local.tm_wday],
                  Local.tm_mday, Months[Local.tm_mon], Local.tm_year + 1900, Local.tm_hour, Local.tm_min,
                  Local.tm_sec, Offset < 0 ? '-' : '+', Abs / 60, Abs % 60);
    return Text;
}

TSendEmail::TSendEmail() : Status("Startsending email") {}

void TSendEmail::Send() {
    InitCurlOnce();
    // The host is checked before anything is set up, since it goes into the URL as it is.
    if (!IsPlainHost(Host))
        throw ESendEmailFailed("Invalid SMTP host \"" + Host + "\"");
    for (const std::string* Address : {&FromAddress, &ToAddress, &CCAddress})
        if (!Address->empty() && !IsPlainEmailAddress(*Address))
            throw ESendEmailFailed("Invalid e-mail address \"" + *Address + "\"");
    // The TLS library would open whatever stands there, and a FIFO would hold the send for ever.
    std::error_code Missing;
    // Only a path that exists and is not a regular file goes through CheckReadableFile; anything
    // that call throws becomes ESendEmailFailed naming SmtpCaFile.
    if (!CaFile.empty() && fs::exists(fs::status(CaFile, Missing)) && !fs::is_regular_file(CaFile, Missing)) {
        try {
            FilesAndFolderUtils::CheckReadableFile(CaFile);
        } catch (const std::exception& Error) {
            throw ESendEmailFailed(
                std::string("The CA file of the mail settings (SmtpCaFile) cannot be used: ") + Error.what());
        }
    }

    // Recipients, Headers and Mime are declared later, so they are freed before the handle is
    // cleaned up.
    std::unique_ptr<CURL, TCurlDeleter> Curl(curl_easy_init());
    if (!Curl)
        throw ESendEmailFailed("The mail library could not be initialised");
    CURL* H = Curl.get();
    const std::string Url = std::string(Security == TSmtpSecurity::Smtps ? "smtps://" : "smtp://") + Host +
                            ":" + std::to_string(Port);
    // ErrorText must outlive curl_easy_perform, since libcurl writes its last message there.
    char ErrorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(H, CURLOPT_ERRORBUFFER, ErrorText);
    curl_easy_setopt(H, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(H, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // An empty proxy makes libcurl connect directly, ignoring any proxy environment variables.
    curl_easy_setopt(H, CURLOPT_PROXY, "");
    curl_easy_setopt(H, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(H, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(H, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    // With a limit of 1 byte/s, a transfer that moves nothing for StallSeconds is aborted.
    curl_easy_setopt(H, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(H, CURLOPT_LOW_SPEED_TIME, StallSeconds);
    curl_easy_setopt(H, CURLOPT_USE_SSL,
                     Security == TSmtpSecurity::StartTls ? static_cast<long>(CURLUSESSL_ALL)
                                                         : static_cast<long>(CURLUSESSL_NONE));
    curl_easy_setopt(H, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(H, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CaFile.empty())
        curl_easy_setopt(H, CURLOPT_CAINFO, CaFile.c_str());

    // The same "<address>" is used as the envelope sender and in the From header; an empty
    // FromAddress gives "<>".
    const std::string From = "<" + FromAddress + ">";
    curl_easy_setopt(H, CURLOPT_MAIL_FROM, From.c_str());
    std::unique_ptr<curl_slist, TCurlDeleter> Recipients;
    Append(Recipients, "<" + ToAddress + ">");
    if (!CCAddress.empty())
        Append(Recipients, "<" + CCAddress + ">");
    curl_easy_setopt(H, CURLOPT_MAIL_RCPT, Recipients.get());

    std::unique_ptr<curl_slist, TCurlDeleter> Headers;
    Append(Headers, "Date: " + Rfc5322DateNow());
    Append(Headers, "From: " + From);
    Append(Headers, "To: <" + ToAddress + ">");
    if (!CCAddress.empty())
        Append(Headers, "Cc: <" + CCAddress + ">");
    // 9 is the length of "Subject: ", which already fills the start of the line.
    Append(Headers, "Subject: " + EncodeHeaderValue(Subject, 9));
    Append(Headers, "MIME-Version: 1.0");
    // With a MIME post, libcurl sends this list as the mail's own headers.
    curl_easy_setopt(H, CURLOPT_HTTPHEADER, Headers.get());

    std::unique_ptr<curl_mime, TCurlDeleter> Mime(curl_mime_init(H));
    std::string Letter;
    // Body lines are joined with CRLF, and quoted-printable keeps long lines within SMTP limits.
    for (const std::string& Line : Body)
        Letter += Line + "\r\n";
    curl_mimepart* Text = curl_mime_addpart(Mime.get());
    curl_mime_data(Text, Letter.data(), Letter.size());
    curl_mime_type(Text, "text/plain; charset=UTF-8");
    curl_mime_encoder(Text, "quoted-printable");
    for (const std::string* Attachment : {&Attachment1, &Attachment2}) {
        std::error_code Ignored;
        // An empty path, or a path that is not a regular file, is skipped without an error.
        if (Attachment->empty() || !fs::is_regular_file(*Attachment, Ignored))
            continue;
        curl_mimepart* Part = curl_mime_addpart(Mime.get());
        if (curl_mime_filedata(Part, Attachment->c_str()) != CURLE_OK)
            throw ESendEmailFailed("Report file could not be read: " + *Attachment);
        // The library would put the file's name into the header as it is; the header is made here.
        curl_mime_filename(Part, nullptr);
        std::unique_ptr<curl_slist, TCurlDeleter> PartHeaders;
        Append(PartHeaders, AttachmentDisposition(fs::path(*Attachment).filename().string()));
        // With take-ownership set to 1, the part frees the list, so it is released here only after
        // success; on failure PartHeaders still frees it.
        if (curl_mime_headers(Part, PartHeaders.get(), 1) != CURLE_OK)
            throw ESendEmailFailed("Out of memory");
        (void)PartHeaders.release();
        curl_mime_type(Part, "application/pdf");
        curl_mime_encoder(Part, "base64");
    }
    curl_easy_setopt(H, CURLOPT_MIMEPOST, Mime.get());

    // The whole transfer runs here; libcurl's detailed message is preferred over the generic text
    // for its code.
    const CURLcode Result = curl_easy_perform(H);
    if (Result != CURLE_OK)
        throw ESendEmailFailed(ErrorText[0] ? std::string(ErrorText)
                                            : std::string(curl_easy_strerror(Result)));
    Status = "Completed";
}
