// The SMTP sending through libcurl: its URL, TLS and login options, the MIME message, and
// its errors turned into the failures the user is told about.
#include "orders/SmtpMail.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace varko::smtp {

QString securityText(Security s)
{
    switch (s) {
    case Security::StartTls:
        return QStringLiteral("STARTTLS");
    case Security::Tls:
        return QStringLiteral("TLS");
    case Security::None:
        break;
    }
    return QStringLiteral("Nenhuma");
}

Security securityFromText(const QString& text)
{
    if (text == QLatin1String("TLS"))
        return Security::Tls;
    if (text == QLatin1String("Nenhuma"))
        return Security::None;
    return Security::StartTls;
}

int defaultPort(Security s)
{
    switch (s) {
    case Security::StartTls:
        return 587;
    case Security::Tls:
        return 465;
    case Security::None:
        break;
    }
    return 25;
}

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == QLatin1String("::1") || host == QLatin1String("[::1]"))
        return true;
    // 127.0.0.0/8, written as four numbers.
    static const QRegularExpression v4(QStringLiteral(
        "^127\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.(25[0-5]|2[0-4]"
        "\\d|1?\\d?\\d)$"));
    return v4.match(host).hasMatch();
}

bool isValidAddress(const QString& address)
{
    // One mailbox: something before one "@", a domain with a dot after it; nothing that
    // could end a header line or an SMTP command.
    static const QRegularExpression re(
        QStringLiteral("^[^\\s@<>(),;:\"\\\\\\[\\]]+@[^\\s@<>(),;:\"\\\\\\[\\]]+\\.[^\\s@<>(),;:"
                       "\"\\\\\\[\\]]+$"));
    // Plain ASCII: an address with accents needs a server that takes them (SMTPUTF8), which
    // is not asked for.
    for (QChar c : address)
        if (c.unicode() > 0x7e)
            return false;
    return address.size() <= 254 && re.match(address).hasMatch();
}

namespace {

// A host name or address that goes into the URL as it is: letters, digits, dots, hyphens
// and the colons of an IPv6 address, nothing that could change the URL.
bool isValidHost(const QString& host)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    return !host.isEmpty() && host.size() <= 253 && re.match(host).hasMatch();
}

QString oneLine(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
    return text.trimmed();
}

bool plainAscii(const QString& text, bool phrase)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e)
            return false;
        // In a name before an address only letters, digits, blanks and the plain signs go
        // unquoted.
        if (phrase && !(c.isLetterOrNumber() || c == ' ' ||
                        QStringLiteral("!#$%&'*+-/=?^_`{|}~").contains(c)))
            return false;
    }
    return true;
}

QByteArray words(const QString& text, bool phrase)
{
    const QString line = oneLine(text);
    if (plainAscii(line, phrase))
        return line.toLatin1();
    // Each word at most 75 characters: "=?UTF-8?B?" + 60 of base64 (45 bytes) + "?=", cut
    // between characters, never inside one.
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < line.size(); ++i) {
        int n = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const QByteArray c = line.mid(i, n).toUtf8();
        i += n - 1;
        if (chunk.size() + c.size() > 45)
            flush();
        chunk += c;
    }
    flush();
    return out;
}

QByteArray mailbox(const QString& name, const QString& address)
{
    const QByteArray a = "<" + address.toLatin1() + ">";
    if (oneLine(name).isEmpty())
        return a;
    return words(name, true) + " " + a;
}

QByteArray dateHeader()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return "Date: " +
           QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() +
           " +0000";
}

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

int stopWhenCancelled(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic_bool*>(data);
    return cancel && cancel->load() ? 1 : 0;
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The SMTP code in libcurl's words "MAIL failed: 553", 0 when there is none.
int replyCode(const QString& detail)
{
    static const QRegularExpression re(QStringLiteral("failed: (\\d{3})"));
    const auto m = re.match(detail);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

Result resultOf(CURLcode code, const char* errors)
{
    Result r;
    if (code == CURLE_OK)
        return r;
    r.detail = QString::fromUtf8(errors && *errors ? errors : curl_easy_strerror(code));
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        r.failure = Failure::NoServer;
        break;
    case CURLE_LOGIN_DENIED:
        r.failure = Failure::LoginRefused;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        r.failure = Failure::Timeout;
        break;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        r.failure = Failure::Tls;
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        r.failure = Failure::Cancelled;
        break;
    default:
        if (r.detail.startsWith(QLatin1String("RCPT failed")))
            r.failure = Failure::RecipientRefused;
        else if (r.detail.startsWith(QLatin1String("MAIL failed")))
            // 530: the server wants a login first (it offered none, or none was set).
            r.failure = replyCode(r.detail) == 530 ? Failure::LoginRefused : Failure::SenderRefused;
        else
            r.failure = Failure::Other;
    }
    return r;
}

// One connection's options: the URL, TLS, login, time limits and the cancel check. False,
// with the result, when the server's settings cannot be used.
bool setUp(CURL* c, const Server& server, const std::atomic_bool* cancel, char* errors,
           Result* refused)
{
    if (!isValidHost(server.host) || server.port <= 0 || server.port > 65535) {
        refused->failure = Failure::NoServer;
        refused->detail = QStringLiteral("servidor ou porta inválidos");
        return false;
    }
    // Without TLS the password would cross the network in the clear: only a server on this
    // PC (a test server) is reached that way.
    if (server.security == Security::None && !isLoopback(server.host)) {
        refused->failure = Failure::Tls;
        refused->detail = QStringLiteral("sem TLS só para um servidor neste computador");
        return false;
    }
    QString host = server.host;
    if (host.contains(':'))
        host = '[' + host + ']';
    const QByteArray url = (server.security == Security::Tls ? "smtps://" : "smtp://") +
                           host.toLatin1() + ":" + QByteArray::number(server.port);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     long(server.security == Security::None ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv(kTestCaEnv); ca && *ca)
        curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    if (!server.user.isEmpty()) {
        // Copied by libcurl; never part of the URL, so never in its error texts.
        curl_easy_setopt(c, CURLOPT_USERNAME, server.user.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.toUtf8().constData());
    }
    const long seconds = std::max(1, server.timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &stopWhenCancelled);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool*>(cancel));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    return true;
}

} // namespace

QByteArray encodedWords(const QString& text)
{
    return words(text, false);
}

Result send(const Server& server, const Message& message, const std::atomic_bool* cancel)
{
    globalInit();
    Result r;
    if (!isValidAddress(message.toAddress)) {
        r.failure = Failure::RecipientRefused;
        r.detail = QStringLiteral("endereço inválido");
        return r;
    }
    if (!isValidAddress(message.fromAddress)) {
        r.failure = Failure::SenderRefused;
        r.detail = QStringLiteral("endereço inválido");
        return r;
    }
    std::unique_ptr<CURL, CurlDeleter> c(curl_easy_init());
    char errors[CURL_ERROR_SIZE] = {};
    if (!setUp(c.get(), server, cancel, errors, &r))
        return r;

    const QByteArray from = "<" + message.fromAddress.toLatin1() + ">";
    curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, CurlDeleter> rcpt(
        curl_slist_append(nullptr, ("<" + message.toAddress.toLatin1() + ">").constData()));
    curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, rcpt.get());

    curl_slist* h = nullptr;
    const QString domain = message.fromAddress.section('@', 1);
    for (const QByteArray& line :
         {dateHeader(), "From: " + mailbox(message.fromName, message.fromAddress),
          "To: " + mailbox(message.toName, message.toAddress),
          "Subject: " + encodedWords(message.subject),
          "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
              domain.toLatin1() + ">"})
        h = curl_slist_append(h, line.constData());
    std::unique_ptr<curl_slist, CurlDeleter> headers(h);
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, CurlDeleter> mime(curl_mime_init(c.get()));
    QString body = message.body;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QByteArray text = body.toUtf8();
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_data(part, text.constData(), size_t(text.size()));
    curl_mime_type(part, "text/plain; charset=UTF-8");
    curl_mime_encoder(part, "quoted-printable");
    if (!message.attachment.isNull()) {
        part = curl_mime_addpart(mime.get());
        curl_mime_data(part, message.attachment.constData(), size_t(message.attachment.size()));
        curl_mime_type(part, message.attachmentType.toLatin1().constData());
        curl_mime_filename(part, message.attachmentName.toUtf8().constData());
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, mime.get());
    return resultOf(curl_easy_perform(c.get()), errors);
}

Result testLogin(const Server& server, const std::atomic_bool* cancel)
{
    globalInit();
    Result r;
    std::unique_ptr<CURL, CurlDeleter> c(curl_easy_init());
    char errors[CURL_ERROR_SIZE] = {};
    if (!setUp(c.get(), server, cancel, errors, &r))
        return r;
    // The connection's start does the greeting, STARTTLS and the login; a NOOP ends it.
    curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, "NOOP");
    return resultOf(curl_easy_perform(c.get()), errors);
}

} // namespace varko::smtp
