// The desktop's services as the shell uses them: a new message in the mail program, a
// browser window on an address, and the system programs of the main window (on-screen
// keyboard, calculator), always started as an argument list, never through a shell.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace varko::desktop {

// "mailto:" with the address percent-encoded, so that a typed "?", "&" or line break can
// never add headers or attachments to the new message.
QUrl mailtoUrl(const QString& address);
// The address for the browser: http and https only; a text without a scheme gets
// "http://"; the empty text gives a blank page. Another scheme gives an empty QUrl.
QUrl browserUrl(const QString& text);

// Open a new mail message to the address / a browser window on the address. A missing
// handler reports nothing. Returns whether the desktop took the request.
bool sendMail(const QString& address);
bool openBrowser(const QString& text);

// The same, telling the user in an error box when nothing on this computer can open the
// address (an address that is not a web address opens nothing, and says nothing).
void openBrowserOrTell(const QString& text);

// An address the program made itself (WhatsApp's click-to-chat), opened as it is, in the
// desktop's browser; the error box when nothing on this computer can open it.
bool openUrl(const QUrl& url);
void openUrlOrTell(const QUrl& url);

// Splits the command of a setting into program and arguments and starts it detached.
// A program that cannot start reports nothing; returns whether it started.
bool startProgram(const QString& command);
// The same, telling the user `failure` in an error box when the program cannot start (an
// empty command: none was found).
void startProgramOrTell(const QString& command, const QString& failure);
// The error boxes.
extern const QString kNoBrowser;
extern const QString kNoCalculator;
extern const QString kNoKeyboard;
// The default commands: the first program found on PATH.
QString defaultKeyboardCommand();
QString defaultCalculatorCommand();

namespace testing {
// While set, URLs and programs are handed to the hook instead of the desktop.
struct Recorder
{
    QList<QUrl> urls;
    QList<QStringList> programs; // program first, then its arguments
};
void record(Recorder* recorder); // nullptr: back to the real desktop
} // namespace testing

} // namespace varko::desktop
