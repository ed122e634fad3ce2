// A small SMTP server for the e-mail tests: a thread on 127.0.0.1 that records envelopes and messages and can
// refuse at the greeting, after the data, or close before its final reply.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace BatchTest {

//! One message as the server received it.
struct TReceivedMail {
    std::string From;                    //!< MAIL FROM address
    std::vector<std::string> Recipients; //!< RCPT TO addresses
    std::string Data;                    //!< the message, dot-unstuffed, without the final dot
};

//! How the server answers.
enum class TSmtpBehaviour { Accept, Refuse421AtGreeting, Refuse554AfterData, CloseBeforeFinalReply };

// Connections are served one after another on a single background thread; FBuffer and FSsl
// describe the one session in progress and are reset between sessions.
class TSmtpTestServer {
public:
    //! A server that answers as Behaviour says; with a certificate and key (PEM files) it offers STARTTLS.
    explicit TSmtpTestServer(TSmtpBehaviour Behaviour = TSmtpBehaviour::Accept,
                             const std::string& Certificate = {}, const std::string& Key = {})
        : FBehaviour(Behaviour), FOfferStartTls(!Certificate.empty()) {
        // The TLS context is built only when a certificate path is given; the key argument is used
        // only in that case.
        if (FOfferStartTls) {
            FContext = SSL_CTX_new(TLS_server_method());
            if (!FContext ||
                SSL_CTX_use_certificate_file(FContext, Certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_use_PrivateKey_file(FContext, Key.c_str(), SSL_FILETYPE_PEM) != 1)
                throw std::runtime_error("the test certificate cannot be used");
        }
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (FListener < 0)
            throw std::runtime_error("socket");
        const int One = 1;
        ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free loopback port, which getsockname then reads back
        // into Port.
        Address.sin_port = 0;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
            ::listen(FListener, 4) != 0)
            throw std::runtime_error("bind");
        socklen_t Length = sizeof Address;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length);
        Port = ntohs(Address.sin_port);
        // The thread is started last, after Port and the listener are ready, because Serve uses
        // both straight away.
        FThread = std::thread([this] { Serve(); });
    }
    ~TSmtpTestServer() {
        // Serve and ReadLine check FStop whenever a 50 ms poll times out, so the join returns
        // shortly after; the listener is closed only after the join because the thread still polls
        // it.
        FStop = true;
        FThread.join();
        ::close(FListener);
        if (FContext)
            SSL_CTX_free(FContext);
    }
    TSmtpTestServer(const TSmtpTestServer&) = delete;
    TSmtpTestServer& operator=(const TSmtpTestServer&) = delete;

    //! The messages accepted or refused after their data, in order.
    std::vector<TReceivedMail> Mails() {
        // A copy is returned under the lock because Talk appends to FMails from the server thread.
        std::lock_guard<std::mutex> Lock(FMutex);
        return FMails;
    }
    //! A loopback port with no listener (bound, then released).
    static int UnusedPort() {
        // The probe server's destructor closes its listener, so the returned port is left unbound
        // once this function returns.
        TSmtpTestServer Probe;
        return Probe.Port;
    }

    int Port = 0;                     //!< the port listened on
    // Set by the server thread and read by the test thread, hence atomic.
    std::atomic<bool> Secured{false}; //!< a session switched to TLS

private:
    // The 50 ms poll timeout lets the loop notice FStop without a client; after each session the
    // TLS state is shut down and freed so the next client starts in plain text.
    void Serve() {
        while (!FStop) {
            pollfd Wait{FListener, POLLIN, 0};
            if (::poll(&Wait, 1, 50) <= 0)
                continue;
            const int Client = ::accept(FListener, nullptr, nullptr);
            if (Client < 0)
                continue;
            Talk(Client);
            if (FSsl) {
                SSL_shutdown(FSsl);
                SSL_free(FSsl);
                FSsl = nullptr;
            }
            ::close(Client);
        }
    }
    void Send(int Client, const std::string& Text) {
        if (FSsl)
            SSL_write(FSsl, Text.data(), static_cast<int>(Text.size()));
        else
            (void)!::write(Client, Text.data(), Text.size());
    }
    //! The next line without its CR LF; false when the peer closed or the server stops.
    bool ReadLine(int Client, std::string& Line) {
        while (true) {
            // Bytes after the returned line stay in FBuffer for the next call: with "EHLO
            // x\r\nMAIL" buffered, "EHLO x" is returned and "MAIL" is kept.
            const std::size_t End = FBuffer.find("\r\n");
            if (End != std::string::npos) {
                Line = FBuffer.substr(0, End);
                FBuffer.erase(0, End + 2);
                return true;
            }
            pollfd Wait{Client, POLLIN, 0};
            if (FStop)
                return false;
            // Data that OpenSSL has already decrypted sits in its own buffer, where poll on the
            // socket cannot see it, so SSL_pending is checked before polling.
            if (!(FSsl && SSL_pending(FSsl) > 0) && ::poll(&Wait, 1, 50) <= 0)
                continue;
            char Chunk[4096];
            const ssize_t Got = FSsl ? SSL_read(FSsl, Chunk, static_cast<int>(sizeof Chunk))
                                     : ::read(Client, Chunk, sizeof Chunk);
            if (Got <= 0)
                return false;
            FBuffer.append(Chunk, static_cast<std::size_t>(Got));
        }
    }
    void Talk(int Client) {
        FBuffer.clear();
        // For this behaviour the 421 is the only reply; returning makes Serve close the
        // connection.
        if (FBehaviour == TSmtpBehaviour::Refuse421AtGreeting) {
            Send(Client, "421 test server not available\r\n");
            return;
        }
        Send(Client, "220 127.0.0.1 ESMTP test\r\n");
        TReceivedMail Mail;
        std::string Line;
        while (ReadLine(Client, Line)) {
            // Commands are matched on their first four characters; a shorter line is taken whole
            // and falls through to 502.
            const std::string Verb = Line.substr(0, 4);
            if (Verb == "EHLO") {
                Send(Client, FOfferStartTls && !FSsl ? "250-127.0.0.1\r\n250-STARTTLS\r\n250 8BITMIME\r\n"
                                                     : "250-127.0.0.1\r\n250 8BITMIME\r\n");
            } else if (Verb == "HELO") {
                Send(Client, "250 127.0.0.1\r\n");
            } else if (Verb == "MAIL") {
                // MAIL starts a new transaction, so recipients and data of an earlier message on
                // the same connection are dropped.
                Mail = {};
                Mail.From = Between(Line);
                Send(Client, "250 OK\r\n");
            } else if (Verb == "RCPT") {
                Mail.Recipients.push_back(Between(Line));
                Send(Client, "250 OK\r\n");
            } else if (Verb == "DATA") {
                Send(Client, "354 go ahead\r\n");
                std::string Data;
                // Reading stops at the lone "." line; a line starting with ".." loses its first
                // dot, so "..x" is stored as ".x", and every stored line gets CR LF back.
                while (ReadLine(Client, Line) && Line != ".")
                    Data += (Line.rfind("..", 0) == 0 ? Line.substr(1) : Line) + "\r\n";
                Mail.Data = Data;
                {
                    // The message is recorded before any final reply, which is why refused
                    // messages and ones closed before the reply still appear in Mails.
                    std::lock_guard<std::mutex> Lock(FMutex);
                    FMails.push_back(Mail);
                }
                if (FBehaviour == TSmtpBehaviour::CloseBeforeFinalReply)
                    return;
                Send(Client, FBehaviour == TSmtpBehaviour::Refuse554AfterData ? "554 message refused\r\n"
                                                                              : "250 queued\r\n");
            } else if (Line == "STARTTLS" && FOfferStartTls && !FSsl) {
                Send(Client, "220 ready to start TLS\r\n");
                // Anything the client sent in plain text before the handshake is discarded, so it
                // cannot be taken as a command inside the TLS session.
                FBuffer.clear();
                FSsl = SSL_new(FContext);
                SSL_set_fd(FSsl, Client);
                // A failed handshake ends the session; Serve then frees FSsl.
                if (SSL_accept(FSsl) != 1)
                    return;
                Secured = true;
            } else if (Verb == "RSET" || Verb == "NOOP") {
                Send(Client, "250 OK\r\n");
            } else if (Verb == "QUIT") {
                Send(Client, "221 bye\r\n");
                return;
            } else {
                Send(Client, "502 not implemented\r\n");
            }
        }
    }
    static std::string Between(const std::string& Line) {
        // Returns the text between the first '<' and the first '>': "MAIL FROM:<a@b>" gives "a@b",
        // and a line missing either bracket gives an empty string.
        const std::size_t Open = Line.find('<'), Close = Line.find('>');
        return Open == std::string::npos || Close == std::string::npos
                   ? std::string()
                   : Line.substr(Open + 1, Close - Open - 1);
    }

    TSmtpBehaviour FBehaviour;
    bool FOfferStartTls;         // EHLO lists STARTTLS
    SSL_CTX* FContext = nullptr; // the TLS settings with the certificate
    // Used only by the server thread; null outside a TLS session.
    SSL* FSsl = nullptr;         // the session's TLS once started
    int FListener = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    // Guards FMails only; the other session state is touched by the server thread alone.
    std::mutex FMutex;
    std::vector<TReceivedMail> FMails;
    std::string FBuffer;
};

} // namespace BatchTest
