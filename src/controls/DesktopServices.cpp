/*
 * Turns addresses and command strings into requests to the desktop. URLs leave through open() and
 * programs through startProgram(), and both hand the request to a recorder instead while one is
 * set. The plain functions report failure only by their result, and the OrTell variants add an
 * error box.
 */
#include "controls/DesktopServices.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "controls/MessageBox.h"

namespace varko::desktop {

namespace {
// Not owned: whoever sets a recorder must keep it alive until record() is called with another one
// or nullptr.
testing::Recorder* g_recorder = nullptr;

bool open(const QUrl& url)
{
    if (g_recorder) {
        g_recorder->urls << url;
        return true;
    }
    return QDesktopServices::openUrl(url);
}

// The order of the names decides, not the order of directories on PATH. The result is empty when
// none is found, which startProgram() later turns down.
QString firstOnPath(std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(n)).isEmpty())
            return QString::fromLatin1(n);
    return QString();
}
} // namespace

const QString kNoBrowser =
    QStringLiteral("Não foi possível abrir o navegador de internet.\rVerifique se há um navegador "
                   "instalado e definido como padrão neste computador.");
const QString kNoCalculator = QStringLiteral(
    "Não foi possível iniciar a calculadora.\rNenhum programa de calculadora foi encontrado "
    "neste computador.");
const QString kNoKeyboard = QStringLiteral(
    "Não foi possível iniciar o teclado virtual.\rNenhum programa de teclado virtual foi "
    "encontrado neste computador.");

QUrl mailtoUrl(const QString& address)
{
    // Only the address part: every character that could start a query, a fragment or a
    // second address is encoded.
    const QByteArray enc = QUrl::toPercentEncoding(address, "@.-_+");
    // A typed "a@b?cc=d" arrives here as "a@b%3Fcc%3Dd", so it stays one address.
    return QUrl(QStringLiteral("mailto:") + QString::fromLatin1(enc), QUrl::StrictMode);
}

QUrl browserUrl(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QUrl("about:blank");
    const int colon = t.indexOf(':');
    const int slash = t.indexOf('/');
    const bool hasScheme =
        colon > 0 && (slash < 0 || colon < slash) &&
        t.left(colon).contains(QRegularExpression("^[A-Za-z][A-Za-z0-9+.-]*$")) &&
        !t.mid(colon + 1).contains(QRegularExpression("^[0-9]+(/|$)")); // host:port
    const QUrl u = QUrl::fromUserInput(hasScheme ? t : "http://" + t);
    const QString scheme = u.scheme().toLower();
    // Checked on the parsed URL, so the decision rests on the scheme that would really be opened.
    if (!u.isValid() || (scheme != "http" && scheme != "https"))
        return QUrl();
    return u;
}

bool sendMail(const QString& address)
{
    return open(mailtoUrl(address));
}

bool openBrowser(const QString& text)
{
    const QUrl u = browserUrl(text);
    // Only a refused address is empty here; blank input has become about:blank and is opened.
    if (u.isEmpty())
        return false;
    return open(u);
}

void openBrowserOrTell(const QString& text)
{
    // The address is tested first so that a refused one stays silent and a false from
    // openBrowser() can only come from the desktop.
    if (!browserUrl(text).isEmpty() && !openBrowser(text))
        msg::error(kNoBrowser);
}

bool openUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Unlike openBrowser(), this adds no scheme and also refuses about:blank.
    if (!url.isValid() || (scheme != "http" && scheme != "https"))
        return false;
    return open(url);
}

void openUrlOrTell(const QUrl& url)
{
    if (!openUrl(url))
        msg::error(kNoBrowser);
}

void startProgramOrTell(const QString& command, const QString& failure)
{
    if (!startProgram(command))
        msg::error(failure);
}

bool startProgram(const QString& command)
{
    // Double quotes keep spaces together: "my tool" -x, with the quotes as shown, gives the
    // program my tool and one argument. An empty or blank command gives no parts.
    QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty())
        return false;
    if (g_recorder) {
        g_recorder->programs << parts;
        return true;
    }
    const QString program = parts.takeFirst();
    // The process runs on independently of this one, and the result tells only whether it started,
    // not how it ended.
    return QProcess::startDetached(program, parts);
}

QString defaultKeyboardCommand()
{
    return firstOnPath({"onboard", "florence"});
}

QString defaultCalculatorCommand()
{
    return firstOnPath({"gnome-calculator", "galculator", "kcalc"});
}

namespace testing {
void record(Recorder* recorder)
{
    g_recorder = recorder;
}
} // namespace testing

} // namespace varko::desktop
