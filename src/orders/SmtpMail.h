// Sending a message through an SMTP server with libcurl: STARTTLS or TLS from the first
// byte, the login, a text in UTF-8 and one attachment; and the login alone ("Testar"). Runs
// in whichever thread calls it (a worker: it blocks until the server is done or gives up).
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

namespace varko::smtp {

enum class Security
{
    StartTls, // a plain connection turned into TLS before the login (port 587)
    Tls,      // TLS from the first byte (port 465)
    None      // no TLS: refused for any server but this PC's own (a test server)
};

// "STARTTLS", "TLS", "Nenhuma": the texts the shop's settings store.
QString securityText(Security s);
Security securityFromText(const QString& text);
// The port a server of that security usually listens on.
int defaultPort(Security s);
// A host name or address of this PC (localhost, 127.x.x.x, ::1).
bool isLoopback(const QString& host);

struct Server
{
    QString host;
    int port = 587;
    Security security = Security::StartTls;
    QString user;
    QString password;
    // Seconds of silence from the server (or of trying to reach it) before giving up.
    int timeoutSeconds = 30;
};

struct Message
{
    QString fromAddress;
    QString fromName;
    QString toAddress;
    QString toName;
    QString subject;
    QString body; // plain text; line breaks as "\n"
    QByteArray attachment;
    QString attachmentName; // "Recibo da OS 00123.pdf"
    QString attachmentType = QStringLiteral("application/pdf");
};

enum class Failure
{
    None,
    NoServer,         // the name is not found, or nothing answers on the port
    LoginRefused,     // the user or the password was refused
    SenderRefused,    // the server would not take the sender's address
    RecipientRefused, // the server would not take the client's address
    Timeout,          // the server stopped answering
    Tls,              // no TLS, or a certificate not to be trusted
    Cancelled,        // the user stopped it
    Other
};

struct Result
{
    Failure failure = Failure::None;
    QString detail; // libcurl's own words, for the log; never holds the password
    bool ok() const { return failure == Failure::None; }
};

// The address is one plain mailbox (name@domain, no blanks, no line breaks, no brackets).
bool isValidAddress(const QString& address);

// A header text as one or more RFC 2047 encoded words when it is not plain ASCII (names and
// subjects with accents), else as it is.
QByteArray encodedWords(const QString& text);

// Sends the message. `cancel`, when set from another thread, stops it within a second.
Result send(const Server& server, const Message& message, const std::atomic_bool* cancel = nullptr);
// Connects, starts TLS and logs in, then says goodbye.
Result testLogin(const Server& server, const std::atomic_bool* cancel = nullptr);

// Where the test runs keep the certificate that their own server's is trusted through
// (a file of PEM certificates): an environment variable, read only when it is set.
inline constexpr const char* kTestCaEnv = "VARKO_TEST_SMTP_CAINFO";

} // namespace varko::smtp
