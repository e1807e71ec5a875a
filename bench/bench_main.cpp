// VARKO's benchmarks: each measure compares two things timed in the same run and prints
// `RATIO <name> <value> <goal>`. Run with `make bench`; never part of the tests.
#include "DataGenerator.h"

#include "data/Connection.h"
#include "data/Money.h"
#include "data/Table.h"

#include "app/UntQuirn.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "print/PageDrawing.h"
#include "registers/UntCadCliente.h"
#include "reports/UntQRepPrinCli.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <vector>

using namespace varko;

namespace {

// The best of `runs` timings of `fn`, in seconds: the least disturbed by the machine.
double best(int runs, const std::function<void()>& fn)
{
    double b = 1e100;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        b = std::min(b, d.count());
    }
    return b;
}

void report(const char* name, double value, double goal)
{
    std::printf("RATIO %s %.3f %.3g\n", name, value, goal);
    std::fflush(stdout);
}

const char* kClientColumns =
    "Codigo_Cliente, Data_Cad, PF_PJ, Nome, Data_Nascimento, CPF, IE, CGC, Razao_Social, RG, "
    "Fone, Fax, E_Mail, Site, Endereco, Cidade, CEP, UF, Obs";

void openClients100k(const QString& path)
{
    const double ours = best(3, [&] {
        Connection c;
        c.open("sqlite:" + path);
        Table t(c, "TbCliente");
        t.addAllFields();
        t.setIndexFieldNames("Nome");
        t.open();
        if (t.rowCount() != 100000)
            std::fprintf(stderr, "unexpected row count %d\n", t.rowCount());
    });
    const double raw = best(3, [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        const QByteArray sql =
            QByteArray("SELECT ") + kClientColumns + " FROM TbCliente ORDER BY Nome";
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        size_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 19; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_INTEGER)
                    sum += size_t(sqlite3_column_int64(st, c));
                else if (const unsigned char* s = sqlite3_column_text(st, c))
                    sum += s[0] + size_t(sqlite3_column_bytes(st, c));
            }
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (sum == 0)
            std::fprintf(stderr, "nothing read\n");
    });
    report("open_clients_100k", ours / raw, 2.5);
}

// Random prefixes of the names in a client table, opened in name order for Locate.
struct LocateCase
{
    explicit LocateCase(const QString& path, int calls)
    {
        c.open("sqlite:" + path);
        t.addField("Codigo_Cliente");
        t.addField("Nome");
        t.setIndexFieldNames("Nome");
        t.open();
        std::mt19937 g(7);
        const int col = t.fieldByName("Nome").column();
        for (int i = 0; i < calls; ++i) {
            const QString n = t.rowValue(int(g() % uint32_t(t.rowCount())), col).toString();
            prefixes.push_back(n.left(3 + int(g() % 6)).toLower());
        }
    }
    // Seconds a call, over every prefix once.
    double perCall()
    {
        int found = 0;
        const double s = best(1, [&] {
            for (const QString& p : prefixes)
                found += t.locate("Nome", p, {true, true}) ? 1 : 0;
        });
        if (found == 0)
            std::fprintf(stderr, "no prefix found\n");
        return s / double(prefixes.size());
    }
    Connection c;
    Table t{c, "TbCliente"};
    std::vector<QString> prefixes;
};

// Locate at a million rows against ten thousand; the two take turns in rounds, so a
// machine that slows down for a while slows both.
void locateGrowth(const QString& small, const QString& big)
{
    LocateCase s(small, 20000), b(big, 20000);
    double ts = 1e100, tb = 1e100;
    for (int round = 0; round < 7; ++round) {
        ts = std::min(ts, s.perCall());
        tb = std::min(tb, b.perCall());
    }
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr, "locate per call: %.0f ns at 10 000 rows, %.0f ns at 1 000 000\n",
                     ts * 1e9, tb * 1e9);
    report("locate_growth", tb / ts, 3);
}

// 10 000 item rows posted one by one through Table against prepared sqlite3 inserts with
// the same durability (WAL, synchronous=FULL, one write transaction a row). The two take
// turns in rounds, so a disk that slows down for a while slows both.
void postItems10k(const QString& dir)
{
    const int rounds = 5, perRound = 2000;
    const QString oursPath = dir + "/items-ours.db";
    const QString rawPath = dir + "/items-raw.db";
    bench::makeShopDatabase(oursPath, 0, 0, 1);
    bench::makeShopDatabase(rawPath, 0, 0, 1);

    Connection c;
    c.open("sqlite:" + oursPath);
    Table t(c, "TBL_Itens_Ordem_Servico");
    for (const char* f : {"Cod_Iten_Ordem", "Cod_Ordem", "Cod_Produto", "Nome", "Val_Unit", "Qtd",
                          "Sub_Total", "Garantia"})
        t.addField(f);
    t.open();

    sqlite3* db = nullptr;
    sqlite3_open(rawPath.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO TBL_Itens_Ordem_Servico (Cod_Ordem, Cod_Produto, Nome, "
                       "Val_Unit, Qtd, Sub_Total, Garantia) VALUES (?,?,?,?,?,?,?) "
                       "RETURNING Cod_Iten_Ordem",
                       -1, &st, nullptr);

    double ours = 0, raw = 0;
    int n = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i, ++n) {
            t.append();
            t.fieldByName("Cod_Ordem").setAsInteger(1 + n / 3);
            t.fieldByName("Cod_Produto").setAsInteger(1 + n % 10);
            t.fieldByName("Nome").setText("Formatação com backup");
            t.fieldByName("Val_Unit").setAsMoney(Money::fromUnits(1234500));
            t.fieldByName("Qtd").setAsFloat(2.5);
            t.fieldByName("Sub_Total").setAsMoney(Money::fromUnits(3086250));
            t.fieldByName("Garantia").setText("3 meses");
            t.post();
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_int(st, 1, 1 + i / 3);
            sqlite3_bind_int(st, 2, 1 + i % 10);
            sqlite3_bind_text(st, 3, "Formatação com backup", -1, SQLITE_STATIC);
            sqlite3_bind_int64(st, 4, 1234500);
            sqlite3_bind_double(st, 5, 2.5);
            sqlite3_bind_int64(st, 6, 3086250);
            sqlite3_bind_text(st, 7, "3 meses", -1, SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW) {
            }
            sqlite3_reset(st);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        raw += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    report("post_items_10k", ours / raw, 1.5);
}

// The client listing to PDF through our engine and drawing routine; returns the pages too.
double listingToPdf(const QString& path, const QString& pdf, ProducedReport* out)
{
    double producing = 0;
    double drawing = 0;
    const double seconds = best(2, [&] {
        const auto t0 = std::chrono::steady_clock::now();
        Connection c;
        c.open("sqlite:" + path);
        TQRepPrinCli report(c, BusinessInfo{});
        std::optional<ProducedReport> r = report.produce();
        const auto t1 = std::chrono::steady_clock::now();
        exportPdf(*r, pdf);
        producing = std::chrono::duration<double>(t1 - t0).count();
        drawing = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        if (out)
            *out = std::move(*r);
    });
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr, "listing of %s: produced in %.3f s, drawn to PDF in %.3f s (last run)\n",
                     qPrintable(QFileInfo(path).fileName()), producing, drawing);
    return seconds;
}

// The same texts at the same places, drawn with QPdfWriter directly.
double directPdf(const ProducedReport& r, const QString& pdf)
{
    return best(2, [&] {
        QPdfWriter w(pdf);
        w.setPageSize(QPageSize(QSizeF(r.page.width, r.page.length), QPageSize::Millimeter));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        w.setResolution(1200);
        QPainter p(&w);
        const double dots = 1200 / 25.4;
        bool first = true;
        for (const ProducedPage& page : r.pages) {
            if (!first)
                w.newPage();
            first = false;
            for (const PageText& t : page.texts) {
                QFont f(t.font.family);
                f.setPointSizeF(t.font.pointSize);
                f.setBold(t.font.bold);
                p.setFont(f);
                p.drawText(QPointF(t.box.left() * dots, t.baseline * dots), t.text);
            }
            for (const PageLine& l : page.lines)
                p.drawLine(QPointF(l.from.x() * dots, l.from.y() * dots),
                           QPointF(l.to.x() * dots, l.to.y() * dots));
        }
    });
}

// Seconds from the start of `program` to a window whose title holds `title`, on the X
// display `display` (polled with xdotool). The program is ended afterwards.
double timeToWindow(const QString& program, const QStringList& args, const QString& title,
                    const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.remove("QT_QPA_PLATFORM");
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForStarted();
    double seconds = -1;
    while (t.elapsed() < 60000) {
        QProcess search;
        search.setProcessEnvironment(env);
        search.start("xdotool", {"search", "--onlyvisible", "--name", title});
        search.waitForFinished(5000);
        if (!search.readAllStandardOutput().trimmed().isEmpty()) {
            seconds = double(t.nsecsElapsed()) / 1e9;
            break;
        }
    }
    p.kill();
    p.waitForFinished(5000);
    return seconds;
}

// The real binary up to its login window, on 100 000 clients, against a bare Qt program
// showing one window. The splash's designed one and a half seconds before the hand-over are
// not work of the program and are taken out.
void startup100k(const QString& dir, const QString& clients)
{
    QProcess xvfb;
    const QString display = ":" + QString::number(90 + QCoreApplication::applicationPid() % 100);
    xvfb.start("Xvfb", {display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (!xvfb.waitForStarted(5000)) {
        std::fprintf(stderr, "startup_100k: Xvfb is not available\n");
        return;
    }
    QThread::msleep(500);
    // A user, so the login comes up without the first-run dialog.
    {
        Connection c;
        c.open("sqlite:" + clients);
        c.exec("INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Acesso\") VALUES ('A', 'A', "
               "'AVANÇADO')");
    }
    double ours = 1e9, bare = 1e9;
    for (int i = 0; i < 3; ++i) {
        ours = std::min(
            ours, timeToWindow(VARKO_BINARY,
                               {"--config", dir + "/bench.ini", "--database", "sqlite:" + clients},
                               "Acesso ao Sistema", display));
        bare = std::min(bare, timeToWindow(VARKO_BARE_WINDOW, {}, "bare window", display));
    }
    xvfb.kill();
    xvfb.waitForFinished(5000);
    if (ours < 0 || bare <= 0) {
        std::fprintf(stderr, "startup_100k: a window never appeared\n");
        return;
    }
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr, "start-up: %.3f s to the login window, %.3f s to a bare window\n",
                     ours, bare);
    report("startup_100k", std::max(0.0, ours - 1.5) / bare, 3);
}

// A memory figure of this process from /proc, in kB: "VmHWM" (the peak) or "VmRSS" (now).
long statusKb(const char* key)
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(k))
            return line.mid(k.size()).trimmed().split(' ').first().toLong();
    return 0;
}

long peakRssKb()
{
    return statusKb("VmHWM");
}

// Child: the client register open on every client ("&Alterar", its locator's list shown);
// prints the peak memory of the process.
int memoryChild(const QString& path)
{
    const bool stages = qEnvironmentVariableIsSet("VARKO_BENCH_STAGES");
    const auto stage = [&](const char* name) {
        if (stages)
            std::fprintf(stderr, "memory stage %-12s peak %ld kB, now %ld kB\n", name, peakRssKb(),
                         statusKb("VmRSS"));
    };
    stage("start");
    FrmInicial = new TFrmInicial("sqlite:" + path);
    stage("connected");
    TFrmCadCliente* f = createForm(FrmCadCliente);
    stage("form made");
    f->show();
    QCoreApplication::processEvents();
    stage("form shown");
    guarded([&] { f->BdcAlterarClick(); });
    QCoreApplication::processEvents();
    stage("editing");
    if (f->TbCadCliente->rowCount() != 100000)
        std::fprintf(stderr, "unexpected row count %d\n", f->TbCadCliente->rowCount());
    std::printf("%ld\n", peakRssKb());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--memory-child")
        return memoryChild(QString::fromLocal8Bit(argv[2]));

    // `varko_bench name ...` runs only the measures named (all of them without a name).
    QStringList only;
    for (int i = 1; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    const auto wants = [&](std::initializer_list<const char*> names) {
        if (only.isEmpty())
            return true;
        for (const char* n : names)
            if (only.contains(QLatin1String(n)))
                return true;
        return false;
    };

    QTemporaryDir dir;
    const QString c100k = dir.filePath("clients-100k.db");
    const QString c10k = dir.filePath("clients-10k.db");
    const QString c1m = dir.filePath("clients-1m.db");
    if (wants({"open_clients_100k", "listing_growth", "startup_100k", "memory_100k"}))
        bench::makeShopDatabase(c100k, 100000, 200, 42);
    if (wants({"locate_growth", "listing_10k_pdf", "listing_growth"}))
        bench::makeShopDatabase(c10k, 10000, 0, 43);

    if (wants({"open_clients_100k"}))
        openClients100k(c100k);

    if (wants({"locate_growth"})) {
        bench::makeShopDatabase(c1m, 1000000, 0, 44);
        locateGrowth(c10k, c1m);
    }

    if (wants({"post_items_10k"}))
        postItems10k(dir.path());

    if (wants({"listing_10k_pdf", "listing_growth"})) {
        ProducedReport pages;
        const double ours10k = listingToPdf(c10k, dir.filePath("ours.pdf"), &pages);
        if (wants({"listing_10k_pdf"})) {
            const double direct10k = directPdf(pages, dir.filePath("direct.pdf"));
            report("listing_10k_pdf", ours10k / direct10k, 2.0);
        }
        if (wants({"listing_growth"})) {
            const double ours100k = listingToPdf(c100k, dir.filePath("ours100k.pdf"), nullptr);
            if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
                std::fprintf(stderr, "listing to PDF: %.3f s at 10 000 clients, %.3f s at 100 000\n",
                             ours10k, ours100k);
            report("listing_growth", ours100k / ours10k, 11);
        }
    }

    if (wants({"startup_100k"}))
        startup100k(dir.path(), c100k);

    if (wants({"memory_100k"})) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--memory-child", c100k});
        child.waitForFinished(300000);
        const double peak = child.readAllStandardOutput().trimmed().toDouble() * 1024.0;
        report("memory_100k", peak / double(bench::clientDataBytes(c100k)), 3);
    }
    return 0;
}
