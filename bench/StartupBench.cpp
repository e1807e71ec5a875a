#include "StartupBench.h"

#include "FormBench.h"

#include "data/Connection.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace varko::bench {

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Seconds from just before `program` starts to the time it stamps in `stamp` (its first
// painted window); negative if it stamps nothing within a minute. The program is ended then.
double timeToPaint(const QString& program, const QStringList& args, const QString& display,
                   const QString& stamp)
{
    QFile::remove(stamp);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.remove("QT_QPA_PLATFORM");
    env.insert("VARKO_PAINT_STAMP", stamp);
    QProcess p;
    p.setProcessEnvironment(env);
    const qint64 start = monotonicNs();
    p.start(program, args);
    qint64 painted = 0;
    // Only waits for the stamp; the time measured is the program's own.
    for (int i = 0; i < 6000 && painted == 0 && p.state() != QProcess::NotRunning; ++i) {
        p.waitForFinished(10);
        QFile f(stamp);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll();
            if (text.endsWith('\n'))
                painted = text.trimmed().toLongLong();
        }
    }
    p.kill();
    p.waitForFinished(5000);
    if (painted == 0)
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return painted > 0 ? double(painted - start) / 1e9 : -1;
}

} // namespace

void startup(const QString& dir, const QString& clients)
{
    // Both windows are mapped by a window manager, as on a desktop.
    Display screen;
    const QString display = screen.name();
    if (display.isEmpty()) {
        std::fprintf(stderr, "startup: Xvfb or openbox is not available\n");
        return;
    }
    // A user, so the login comes up without the first-run dialog.
    {
        Connection c;
        c.open("sqlite:" + clients);
        c.exec("INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Acesso\") SELECT 'A', 'A', "
               "'AVANÇADO' WHERE NOT EXISTS (SELECT 1 FROM \"TbCadUso\")");
    }
    const QString stamp = dir + "/paint-stamp";
    double ours = 1e9, bare = 1e9;
    for (int i = 0; i < 5; ++i) {
        const double o = timeToPaint(
            VARKO_BINARY, {"--config", dir + "/bench.ini", "--database", "sqlite:" + clients},
            display, stamp);
        const double b = timeToPaint(VARKO_BARE_WINDOW, {}, display, stamp);
        if (o < 0 || b <= 0) {
            std::fprintf(stderr, "startup: a window was never painted\n");
            ours = -1;
            break;
        }
        ours = std::min(ours, o);
        bare = std::min(bare, b);
    }
    if (ours < 0)
        return;
    // The splash's one and a half seconds before the hand-over are by design, not work.
    const double work = std::max(0.0, ours - 1.5);
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr,
                     "start-up: %.3f s to the painted login window (%.3f s of it work), "
                     "%.3f s to a bare window's first painting\n",
                     ours, work, bare);
    std::printf("RATIO startup %.3f %.3g\n", work / bare, 2.0);
    std::fflush(stdout);
}

} // namespace varko::bench
