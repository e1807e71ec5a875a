// A PostgreSQL server of one test alone (scripts/pg-test-server), which the test stops and
// starts again at will with its data kept, as a server that restarts.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace varko::test {

class PrivatePgServer
{
public:
    explicit PrivatePgServer(const QString& name)
        : m_dir(QDir::tempPath() + "/varko-" + name + "-" +
                QString::number(QCoreApplication::applicationPid()))
    {
        run("start");
        QFile f(m_dir + "/url");
        if (f.open(QIODevice::ReadOnly))
            m_url = QString::fromUtf8(f.readAll()).trimmed();
    }
    ~PrivatePgServer() { run("stop"); }
    PrivatePgServer(const PrivatePgServer&) = delete;
    PrivatePgServer& operator=(const PrivatePgServer&) = delete;

    // "start", "stop", "halt" (stopped, its data kept) or "resume".
    bool run(const char* verb)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(VARKO_SOURCE_DIR "/scripts/pg-test-server", {verb, m_dir});
        return p.waitForFinished(120000) && p.exitCode() == 0;
    }
    bool halt() { return run("halt"); }
    bool resume() { return run("resume"); }
    // The server's maintenance database; empty when it did not start.
    const QString& url() const { return m_url; }

private:
    QString m_dir;
    QString m_url;
};

} // namespace varko::test
