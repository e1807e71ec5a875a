/*
 * Sends Qt's log messages to a file. install() stores the terminal flag, opens the file and only
 * then registers handler(), which turns each message into one line. The flag and the open file are
 * shared state that handler() reads, so both must be ready before it is registered.
 */
#include "app/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#include "data/PrivateFiles.h"

namespace varko::log {

namespace {

constexpr qint64 kMaxBytes = 1 << 20;

bool g_toTerminal = false;
QFile* g_file = nullptr;

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void openFile()
{
    const QString name = fileName();
    if (!privatefiles::makeFolder(QFileInfo(name).absolutePath()))
        return;
    // Checked only at opening, so a run may grow the file past the limit. The old ".1" goes first
    // because QFile::rename() does not overwrite an existing file.
    if (QFileInfo(name).size() > kMaxBytes) {
        QFile::remove(name + ".1");
        QFile::rename(name, name + ".1");
    }
    if (!privatefiles::createFile(name))
        return;
    auto* f = new QFile(name);
    if (!f->open(QIODevice::Append | QIODevice::Text)) {
        delete f;
        return;
    }
    g_file = f;
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const char* category = context.category ? context.category : "default";
    const QByteArray line = QString("%1 %2 %3: %4\n")
                                .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                                     levelName(type), QString::fromUtf8(category), text)
                                .toUtf8();
    if (g_file) {
        g_file->write(line);
        g_file->flush();
    }
    // Without an open file the terminal is the only place left, whatever the flag says.
    if (g_toTerminal || !g_file || type == QtFatalMsg) {
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
    }
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QString fileName()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path counts as unset, or the log's place would depend on the working directory.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + "/.local/state";
    return state + "/varko/varko.log";
}

void install(bool toTerminal)
{
    g_toTerminal = toTerminal || qEnvironmentVariableIntValue("QT_FORCE_STDERR_LOGGING") != 0;
    openFile();
    qInstallMessageHandler(handler);
}

} // namespace varko::log
