#include "LiveBench.h"

#include "BenchCommon.h"
#include "DataGenerator.h"

#include "app/UntQuirn.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "data/ChangeWatcher.h"
#include "data/Connection.h"
#include "data/ProcessConnection.h"
#include "data/Table.h"
#include "registers/UntCadCliente.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace varko::bench {

namespace {

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One client's phone written as the program writes it: its table object, one row by key.
QString changeClient(Connection& c, qint64 key, int n)
{
    const QString phone = QString("(81) 3%1").arg(n % 10000000, 7, 10, QChar('0'));
    Table t(c, "TbCliente");
    t.addField("Codigo_Cliente");
    t.addField("Fone");
    t.setFilter(QString("Codigo_Cliente=%1").arg(key));
    t.setFiltered(true);
    t.open();
    if (t.isEmpty())
        return phone;
    t.edit();
    t.fieldByName("Fone").setText(phone);
    t.post();
    return phone;
}

// The client register in change mode on every client, as a person has it open.
TFrmCadCliente* openRegister()
{
    TFrmCadCliente* f = createForm(FrmCadCliente);
    f->show();
    QCoreApplication::processEvents();
    guarded([&] { f->BdcAlterarClick(); });
    f->TxtLocCliente->closeUp();
    QCoreApplication::processEvents();
    return f;
}

void closeRegister(TFrmCadCliente* f)
{
    f->close();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

struct Writer
{
    QProcess proc;
    Writer(const QString& self, const QString& db, int ms)
    {
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(self, {"--live-writer", db, QString::number(ms)});
        proc.waitForStarted();
    }
    ~Writer()
    {
        proc.closeWriteChannel();
        if (!proc.waitForFinished(10000))
            proc.kill();
    }
    // Has client `key` changed and waits until it is committed; answers the phone written.
    QString change(qint64 key)
    {
        proc.write(QByteArray::number(key) + '\n');
        while (!proc.canReadLine())
            if (!proc.waitForReadyRead(10000))
                return {};
        const QByteArray line = proc.readLine().trimmed();
        return line.startsWith("ok ") ? QString::fromUtf8(line.mid(3)) : QString();
    }
};

// Seconds from another process's commit of one client to the register showing it: the
// look for changes, the row read again and the controls and the list shown afresh.
double refreshAfterOneChange(const QString& path, const QString& self)
{
    TFrmInicial splash("sqlite:" + path);
    FrmInicial = &splash;
    TFrmCadCliente* f = openRegister();
    Table& t = *f->TbCadCliente;
    const int key = t.fieldByName("Codigo_Cliente").column();
    Writer w(self, path, 0);
    std::vector<qint64> keys;
    for (int i = 0; i < 40; ++i)
        keys.push_back(t.rowValue(int(qint64(i) * 7919 % t.rowCount()), key).toLongLong());
    std::vector<double> times;
    QString phone;
    for (size_t i = 0; i < keys.size(); ++i) {
        phone = w.change(keys[i]);
        if (phone.isEmpty())
            break;
        const auto t0 = std::chrono::steady_clock::now();
        Conect().changes().check();
        QCoreApplication::processEvents();
        if (i > 0) // the first builds what the next ones find rows by
            times.push_back(since(t0));
    }
    // The last change is what the register holds now.
    const int fone = t.fieldByName("Fone").column();
    for (int r = 0; r < t.rowCount(); ++r)
        if (t.rowValue(r, key).toLongLong() == keys.back() &&
            t.rowValue(r, fone).toString() != phone)
            std::fprintf(stderr, "refresh_one_change: the change was not shown\n");
    const int rows = t.rowCount();
    closeRegister(f);
    FrmInicial = nullptr;
    if (stages() && !times.empty())
        std::fprintf(stderr, "  %d clients: %.1f to %.1f µs\n", rows,
                     *std::min_element(times.begin(), times.end()) * 1e6,
                     *std::max_element(times.begin(), times.end()) * 1e6);
    return median(times);
}

// Seconds of work per key typed into the register's locator, at a person's pace, with or
// without another process committing a change every 100 ms.
double typing(const QString& path, const QString& self, bool otherWrites)
{
    TFrmInicial splash("sqlite:" + path);
    FrmInicial = &splash;
    TFrmCadCliente* f = openRegister();
    Table& t = *f->TbCadCliente;
    const int name = t.fieldByName("Razao_Social").column();
    std::vector<QString> names;
    // Names whose first letters a test key press can carry (no accents).
    for (int i = 0; names.size() < 30 && i < 1000; ++i) {
        const QString n = t.rowValue(int(qint64(i) * 104729 % t.rowCount()), name).toString();
        if (std::all_of(n.begin(), n.begin() + std::min<qsizetype>(4, n.size()),
                        [](QChar c) { return c.unicode() < 128; }))
            names.push_back(n);
    }
    std::unique_ptr<Writer> w;
    if (otherWrites)
        w = std::make_unique<Writer>(self, path, 100);
    f->TxtLocCliente->setFocus();
    double busy = 0;
    int keys = 0;
    for (const QString& n : names) {
        for (const QChar ch : n.left(4)) {
            // A person's pace: the other copy's commits come in between.
            QThread::msleep(25);
            const auto t0 = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            QTest::keyClick(f->TxtLocCliente, ch.toLatin1());
            QCoreApplication::processEvents();
            busy += since(t0);
            ++keys;
        }
        // A pause: the next name is typed from its first letter.
        QThread::msleep(600);
    }
    w.reset();
    closeRegister(f);
    FrmInicial = nullptr;
    return busy / keys;
}

} // namespace

int liveWriter(const QString& database, int ms)
{
    Connection c;
    c.open("sqlite:" + database);
    if (ms == 0) {
        char line[64];
        // Each run writes phones of its own: a value written again would change nothing.
        int n = int(QDateTime::currentMSecsSinceEpoch() % 1000000) * 10;
        while (std::fgets(line, sizeof line, stdin)) {
            const QString phone = changeClient(c, QByteArray(line).trimmed().toLongLong(), ++n);
            std::fprintf(stdout, "ok %s\n", qPrintable(phone));
            std::fflush(stdout);
        }
        return 0;
    }
    // Until the parent closes our input.
    const qint64 last = c.counterValue(*schema::table("TbCliente"));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char b[64];
        if (::read(STDIN_FILENO, b, sizeof b) <= 0)
            QCoreApplication::quit();
    });
    int n = int(QDateTime::currentMSecsSinceEpoch() % 1000000) * 10;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++n;
        changeClient(c, 1 + (qint64(n) * 7919) % last, n);
    });
    tick.start(ms);
    return QCoreApplication::exec();
}

void liveBench(const std::function<bool(const char*)>& wants, const QString& dir,
               const QString& self)
{
    if (!wants("refresh_one_change_100k") && !wants("live_typing"))
        return;
    const QString small = dir + "/live-1k.db", big = dir + "/live-100k.db";
    makeShopDatabase(small, 1000, 0, 51);
    makeShopDatabase(big, 100000, 0, 52);
    if (wants("refresh_one_change_100k")) {
        double s = 1e100, b = 1e100;
        for (int round = 0; round < 2; ++round) {
            s = std::min(s, refreshAfterOneChange(small, self));
            b = std::min(b, refreshAfterOneChange(big, self));
        }
        if (stages())
            std::fprintf(stderr,
                         "one client changed elsewhere: shown in %.2f ms at 1 000 clients, "
                         "%.2f ms at 100 000 (looked for every %d ms)\n",
                         s * 1e3, b * 1e3, ChangeWatcher::kIntervalMs);
        report("refresh_one_change_100k", b / s, 1.5);
    }
    if (wants("live_typing")) {
        double quiet = 1e100, busy = 1e100;
        for (int round = 0; round < 2; ++round) {
            quiet = std::min(quiet, typing(big, self, false));
            busy = std::min(busy, typing(big, self, true));
        }
        if (stages())
            std::fprintf(stderr,
                         "a key in the locator at 100 000 clients: %.2f ms, %.2f ms while "
                         "another copy commits every 100 ms\n",
                         quiet * 1e3, busy * 1e3);
        report("live_typing", busy / quiet, 1.3);
    }
}

} // namespace varko::bench
