// VARKO's benchmarks: each measure compares two things timed in the same run and prints
// `RATIO <name> <value> <goal>`. Run with `make bench`; never part of the tests.
#include "BenchCommon.h"
#include "CopyDbBench.h"
#include "DataGenerator.h"
#include "FormBench.h"
#include "DeskBench.h"
#include "DeskWindowBench.h"
#include "ListingBench.h"
#include "LiveBench.h"
#include "MoneyBench.h"
#include "PgBench.h"
#include "StartupBench.h"

#include "data/Connection.h"
#include "data/Password.h"
#include "data/ProcessConnection.h"
#include "data/Table.h"

#include "app/UntLogin.h"
#include "app/UntPrincipal.h"
#include "app/UntQuirn.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "print/PageDrawing.h"
#include "controls/DbLookupComboBox.h"
#include "data/Clock.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntListCliente.h"
#include "orders/UntOS.h"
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
#include <QListView>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <vector>

using namespace varko;
using bench::report;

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

const char* kClientColumns =
    "Codigo_Cliente, Data_Cad, PF_PJ, Nome, Data_Nascimento, CPF, IE, CGC, Razao_Social, RG, "
    "Fone, Fax, E_Mail, Site, Endereco, Cidade, CEP, UF, Obs";

// Table open of every client, all 19 columns, in name order, against a raw sqlite3 read of
// the same rows and columns with the same decoding (texts to UTF-16, dates to a time) and
// no ORDER BY.
void openClients(const QString& path, int rows, const char* name)
{
    const int runs = rows > 200000 ? 2 : 3;
    double ours = 1e100, raw = 1e100;
    for (int round = 0; round < runs; ++round) {
        ours = std::min(ours, best(1, [&] {
                            Connection c;
                            c.open("sqlite:" + path);
                            Table t(c, "TbCliente");
                            t.addAllFields();
                            t.setIndexFieldNames("Nome");
                            t.open();
                            if (t.rowCount() != rows)
                                std::fprintf(stderr, "unexpected row count %d\n", t.rowCount());
                        }));
        raw = std::min(
            raw, best(1, [&] {
                sqlite3* db = nullptr;
                sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
                sqlite3_stmt* st = nullptr;
                const QByteArray sql = QByteArray("SELECT ") + kClientColumns + " FROM TbCliente";
                sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
                size_t sum = 0;
                while (sqlite3_step(st) == SQLITE_ROW)
                    for (int c = 0; c < 19; ++c) {
                        const int type = sqlite3_column_type(st, c);
                        if (type == SQLITE_INTEGER) {
                            sum += size_t(sqlite3_column_int64(st, c));
                        } else if (type == SQLITE_TEXT) {
                            const unsigned char* s = sqlite3_column_text(st, c);
                            const int n = sqlite3_column_bytes(st, c);
                            if (c == 1 || c == 4) {
                                sum +=
                                    size_t(bench::isoMillis(reinterpret_cast<const char*>(s), n));
                            } else {
                                const QString text =
                                    QString::fromUtf8(reinterpret_cast<const char*>(s), n);
                                sum += size_t(text.size());
                            }
                        }
                    }
                sqlite3_finalize(st);
                sqlite3_close(db);
                if (sum == 0)
                    std::fprintf(stderr, "nothing read\n");
            }));
    }
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr, "%s: table open %.3f s, raw read %.3f s\n", name, ours, raw);
    report(name, ours / raw, 1.5);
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
            bench::appendItem(t, n);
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
        std::fprintf(stderr,
                     "listing of %s: produced in %.3f s, drawn to PDF in %.3f s (last run)\n",
                     qPrintable(QFileInfo(path).fileName()), producing, drawing);
    return seconds;
}

void settleWindows();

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

// Child: the real program logged in (the password checked, its hashing over), then the
// client register open on every client ("&Alterar", its locator's list shown); prints the
// memory in use then and the peak, in kB.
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
    TFrmLogin* login = createForm(FrmLogin);
    login->show();
    QCoreApplication::processEvents();
    login->TxtLocUsoLogin->setFocus();
    QTest::keyClick(login->TxtLocUsoLogin, 'b');
    login->EdSenha->setText("bench");
    guarded([&] { login->BdcEntrarClick(); });
    settleWindows();
    if (!FrmPrincipal)
        std::fprintf(stderr, "memory: the login did not open the main window\n");
    stage("logged in");
    // The password's hashing takes its memory for a moment and gives it back: the peak that
    // counts is the register's, from here on.
    {
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    TFrmCadCliente* f = createForm(FrmCadCliente);
    f->show();
    QCoreApplication::processEvents();
    guarded([&] { f->BdcAlterarClick(); });
    QCoreApplication::processEvents();
    QTest::qWait(300); // mapped and painted on the display, its list shown
    stage("editing");
    std::printf("%ld %ld %d\n", statusKb("VmRSS"), peakRssKb(), f->TbCadCliente->rowCount());
    return 0;
}

// The real program's peak memory over the clients' stored bytes.
void memoryRatio(const QString& path, const char* name, double goal)
{
    {
        Connection c;
        c.open("sqlite:" + path);
        c.exec("INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Senha\", \"ConfSenha\", "
               "\"Acesso\") VALUES ('Bench', 'bench', ?, ?, 'AVANÇADO')",
               {password::hash("bench"), password::hash("bench")});
    }
    // The program as it runs on a desktop: on a display with a window manager.
    bench::Display display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "%s: Xvfb or openbox is not available\n", name);
        return;
    }
    QProcess child;
    child.setProcessEnvironment(display.environment());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--memory-child", path});
    child.waitForFinished(600000);
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    if (out.size() != 3) {
        std::fprintf(stderr, "%s: the child gave no figures\n", name);
        return;
    }
    const double data = double(bench::clientDataBytes(path));
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr, "%s: %s rows, %.0f MB in use, peak %.0f MB, data %.0f MB\n", name,
                     out[2].constData(), out[0].toDouble() / 1024, out[1].toDouble() / 1024,
                     data / 1048576);
    report(name, out[1].toDouble() * 1024.0 / data, goal); // the peak
}

// The program's one connection on a shop file, as the splash form holds it: forms made
// while a shop is in use read its file. Two shops live side by side so the measures at two
// sizes can take turns.
struct Shop
{
    explicit Shop(const QString& path) : splash(new TFrmInicial("sqlite:" + path)) {}
    ~Shop() { delete splash; }
    void use()
    {
        FrmInicial = splash;
        handOverConect(splash->Conect);
    }
    TFrmInicial* splash;
};

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Lets every window that closed go away.
void settleWindows()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The order prompt shown (its open orders read), then "&Confirma" on `order` up to the work
// form painted on it; the seconds of each.
std::pair<double, double> promptThenWorkForm(int order)
{
    auto t0 = std::chrono::steady_clock::now();
    TFrmConclusaoOS* p = createForm(FrmConclusaoOS);
    p->show();
    QCoreApplication::processEvents();
    const double prompt = since(t0);
    p->TxtNOS->setText(QString::number(order));
    t0 = std::chrono::steady_clock::now();
    guarded([&] { p->BdcConfClick(); });
    QCoreApplication::processEvents();
    const double work = since(t0);
    if (!FrmOS || FrmOS->TbOS->rowCount() != 1)
        std::fprintf(stderr, "the work form did not show order %d\n", order);
    if (FrmOS)
        FrmOS->close();
    if (FrmConclusaoOS)
        FrmConclusaoOS->close();
    settleWindows();
    return {prompt, work};
}

// The work form with 1 000 000 orders stored against 10 000 (the prompt's own time is
// measured on a display, see FormBench).
void workFormGrowth(const QString& small, const QString& big)
{
    Shop s(small), b(big);
    double ps = 1e100, pb = 1e100, ws = 1e100, wb = 1e100;
    // The work form takes some 16 ms at either size on a quiet moment and 25-30 ms while
    // other programs are busy, both sizes alike, in spells of a few rounds; nine rounds let
    // each size meet a quiet one.
    for (int round = 0; round < 9; ++round) {
        s.use();
        const auto [p1, w1] = promptThenWorkForm(5000);
        b.use();
        const auto [p2, w2] = promptThenWorkForm(500000);
        ps = std::min(ps, p1);
        ws = std::min(ws, w1);
        pb = std::min(pb, p2);
        wb = std::min(wb, w2);
    }
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr,
                     "order prompt %.3f s at 10 000 orders, %.3f s at 1 000 000; work form "
                     "%.3f s and %.3f s\n",
                     ps, pb, ws, wb);
    report("work_form_growth", wb / ws, 1.3);
}

// The client register in change mode, its list closed, on the row at the middle.
TFrmCadCliente* registerInChangeMode()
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
    if (f->TbCadCliente->isEditing())
        f->TbCadCliente->cancel();
    f->close();
    settleWindows();
}

// A raw sqlite3 write of one client's note, committed as durably as the program commits
// (synchronous=FULL, WAL); its seconds.
double rawCommit(sqlite3* db, qint64 key, int round)
{
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE TbCliente SET Obs = ? WHERE Codigo_Cliente = ?", -1, &st,
                       nullptr);
    sqlite3_bind_int(st, 1, round);
    sqlite3_bind_int64(st, 2, key);
    if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(db) != 1)
        std::fprintf(stderr, "the raw write failed: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return since(t0);
}

struct SalvarTimes
{
    double salvar = 1e100; // the register's "&Salvar"
    double raw = 1e100;    // the raw write and commit of the same row
};

// "&Salvar" of one client whose phone was changed, up to the register idle again. Just
// before it, the same row's note is written and committed raw, twice, in the same file: the
// first commit waits for whatever other programs left for the disk's journal (ext4 flushes
// it at every fsync, so a commit after the seconds of the 1M register's opening pays for
// them, one after 10k's few milliseconds hardly); the second is the raw measure beside ours.
void salvarOnce(sqlite3* raw, int round, SalvarTimes& best)
{
    TFrmCadCliente* f = registerInChangeMode();
    f->TbCadCliente->moveTo(f->TbCadCliente->rowCount() / 2);
    QCoreApplication::processEvents();
    f->TxtFoneCadCliente->setFocus();
    QTest::keyClicks(f->TxtFoneCadCliente, round % 2 ? "1" : "2");
    const qint64 key = f->TbCadCliente->fieldByName("Codigo_Cliente").value().toLongLong();
    rawCommit(raw, key, round);
    best.raw = std::min(best.raw, rawCommit(raw, key, round + 1));
    const auto t0 = std::chrono::steady_clock::now();
    guarded([&] { f->BdcSalvarClick(); });
    QCoreApplication::processEvents();
    best.salvar = std::min(best.salvar, since(t0));
    if (f->TbCadCliente->active())
        std::fprintf(stderr, "salvar left the register open\n");
    closeRegister(f);
}

void salvarGrowth(const QString& small, const QString& big)
{
    Shop s(small), b(big);
    sqlite3 *rs = nullptr, *rb = nullptr;
    for (auto [path, db] : {std::pair{&small, &rs}, std::pair{&big, &rb}}) {
        sqlite3_open_v2(path->toUtf8().constData(), db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(*db, 5000);
        sqlite3_exec(*db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    SalvarTimes ts, tb;
    // The durable commit inside makes single timings noisy on a busy disk: five rounds.
    for (int round = 0; round < 5; ++round) {
        s.use();
        salvarOnce(rs, round, ts);
        b.use();
        salvarOnce(rb, round, tb);
    }
    sqlite3_close(rs);
    sqlite3_close(rb);
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr,
                     "salvar: %.2f ms at 10 000 clients, %.2f ms at 1 000 000; the raw write "
                     "and commit of the same row %.2f ms and %.2f ms\n",
                     ts.salvar * 1e3, tb.salvar * 1e3, ts.raw * 1e3, tb.raw * 1e3);
    report("salvar_growth", tb.salvar / ts.salvar, 1.3);
    // Offscreen, in this process: not yet the display's measure the other forms have.
    report("salvar_1m", tb.salvar / tb.raw, 2);
}

// Leaving the CPF box after typing a CPF into it, up to the register idle again: the check
// digits, the write and the look-up of another client holding the number.
double cpfLeaveOnce()
{
    TFrmCadCliente* f = registerInChangeMode();
    f->TbCadCliente->moveTo(f->TbCadCliente->rowCount() / 2);
    f->activateWindow(); // the locator's list had it: the focus moves only in an active window
    if (!QTest::qWaitForWindowActive(f))
        std::fprintf(stderr, "the register did not become active\n");
    f->TxtCPFCadCliente->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    if (!f->TxtCPFCadCliente->hasFocus())
        std::fprintf(stderr, "the CPF box did not take the focus\n");
    f->TxtCPFCadCliente->selectAll();
    QTest::keyClicks(f->TxtCPFCadCliente, "529.982.247-25"); // valid, held by nobody
    const auto t0 = std::chrono::steady_clock::now();
    f->TxtRGCadCliente->setFocus();
    QCoreApplication::processEvents();
    const double s = since(t0);
    if (f->TbCadCliente->fieldByName("CPF").asString() != "529.982.247-25")
        std::fprintf(stderr, "the CPF was not written on leaving its box\n");
    closeRegister(f);
    return s;
}

void cpfLeaveGrowth(const QString& small, const QString& big)
{
    Shop s(small), b(big);
    double ts = 1e100, tb = 1e100;
    for (int round = 0; round < 5; ++round) {
        s.use();
        ts = std::min(ts, cpfLeaveOnce());
        b.use();
        tb = std::min(tb, cpfLeaveOnce());
    }
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr,
                     "leaving the CPF box: %.2f ms at 10 000 clients, %.2f ms at 1 000 000\n",
                     ts * 1e3, tb * 1e3);
    report("cpf_leave_growth", tb / ts, 1.3);
}

double g_slowestKey = 0; // the slowest key typed since it was last cleared

// Seconds a key, typing the first three letters of some names into `target`; the clock
// is moved on between names so each begins a new search.
double keysPerName(QWidget* target, const std::vector<QString>& names)
{
    QDateTime at = Clock::now();
    double total = 0;
    int keys = 0;
    for (const QString& n : names) {
        at = at.addSecs(10);
        for (const QChar ch : n.left(3)) {
            at = at.addMSecs(100);
            Clock::fix(at);
            const auto t0 = std::chrono::steady_clock::now();
            QTest::keyClick(target, ch.toLatin1());
            QCoreApplication::processEvents();
            const double s = since(t0);
            total += s;
            g_slowestKey = std::max(g_slowestKey, s);
            ++keys;
        }
    }
    Clock::fix(std::nullopt);
    return total / keys;
}

// Trade names of clients spread over the table, plain letters only (typed as keys).
std::vector<QString> someNames(const Table& t, const QString& column)
{
    std::vector<QString> names;
    const int col = t.fieldByName(column).column();
    std::mt19937 g(11);
    while (names.size() < 12) {
        const QString n = t.rowValue(int(g() % uint32_t(t.rowCount())), col).toString();
        const auto letter = [](QChar ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        };
        if (n.size() >= 3 && letter(n[0]) && letter(n[1]) && letter(n[2]))
            names.push_back(n);
    }
    return names;
}

struct KeyTimes
{
    double listClosed = 0, listOpen = 0, picker = 0;
};

KeyTimes keyTimes()
{
    KeyTimes k;
    g_slowestKey = 0;
    TFrmCadCliente* f = registerInChangeMode();
    const std::vector<QString> names = someNames(*f->TbCadCliente, "Razao_Social");
    f->TxtLocCliente->setFocus();
    k.listClosed = keysPerName(f->TxtLocCliente, names);
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr, "locator at %d clients: slowest key %.1f ms\n",
                     f->TbCadCliente->rowCount(), g_slowestKey * 1e3);
    f->TxtLocCliente->dropDown();
    QCoreApplication::processEvents();
    g_slowestKey = 0;
    k.listOpen = keysPerName(f->TxtLocCliente->listView(), names);
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr, "locator list open at %d clients: slowest key %.1f ms\n",
                     f->TbCadCliente->rowCount(), g_slowestKey * 1e3);
    f->TxtLocCliente->closeUp();
    closeRegister(f);

    TFrmListCli* picker = createForm(FrmListCli);
    picker->show();
    QCoreApplication::processEvents();
    double total = 0;
    int keys = 0;
    for (const QString& n : names) {
        picker->TxtLocCliente->clear();
        for (const QChar ch : n.left(3)) {
            const auto t0 = std::chrono::steady_clock::now();
            QTest::keyClick(picker->TxtLocCliente, ch.toLatin1());
            QCoreApplication::processEvents();
            total += since(t0);
            ++keys;
        }
    }
    k.picker = total / keys;
    picker->close();
    settleWindows();
    return k;
}

// One key in the register's locator (list closed and open) and in the picker's search, at
// 1 000 000 clients against 10 000.
void keyGrowth(const QString& small, const QString& big)
{
    Shop s(small), b(big);
    KeyTimes ks{1e100, 1e100, 1e100}, kb{1e100, 1e100, 1e100};
    for (int round = 0; round < 2; ++round) {
        s.use();
        const KeyTimes a = keyTimes();
        b.use();
        const KeyTimes c = keyTimes();
        ks = {std::min(ks.listClosed, a.listClosed), std::min(ks.listOpen, a.listOpen),
              std::min(ks.picker, a.picker)};
        kb = {std::min(kb.listClosed, c.listClosed), std::min(kb.listOpen, c.listOpen),
              std::min(kb.picker, c.picker)};
    }
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr,
                     "a key: locator %.1f/%.1f ms (list closed) and %.1f/%.1f ms (open), picker "
                     "%.1f/%.1f ms, at 10 000/1 000 000 clients\n",
                     ks.listClosed * 1e3, kb.listClosed * 1e3, ks.listOpen * 1e3, kb.listOpen * 1e3,
                     ks.picker * 1e3, kb.picker * 1e3);
    report("locator_key_growth", std::max(kb.listClosed / ks.listClosed, kb.listOpen / ks.listOpen),
           2);
    report("picker_key_growth", kb.picker / ks.picker, 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--memory-child")
        return memoryChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && QByteArray(argv[1]) == "--form-child")
        return bench::formChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && QByteArray(argv[1]) == "--live-writer")
        return bench::liveWriter(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());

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
    if (wants({"open_clients_100k", "listing_growth", "startup", "memory_100k"}))
        bench::makeShopDatabase(c100k, 100000, 200, 42);
    if (wants({"locate_growth", "listing_growth", "salvar_growth", "salvar_1m", "cpf_leave_growth",
               "listing_first_page_growth", "listing_memory_growth", "locator_key_growth",
               "picker_key_growth"}))
        bench::makeShopDatabase(c10k, 10000, 0, 43);
    const auto need1m = [&] {
        if (!QFile::exists(c1m))
            bench::makeShopDatabase(c1m, 1000000, 0, 44);
    };

    if (wants({"open_clients_100k"}))
        openClients(c100k, 100000, "open_clients_100k");

    if (wants({"open_clients_1m"})) {
        need1m();
        openClients(c1m, 1000000, "open_clients_1m");
    }

    if (wants({"locate_growth"})) {
        need1m();
        locateGrowth(c10k, c1m);
    }

    if (wants({"salvar_growth", "salvar_1m"})) {
        need1m();
        salvarGrowth(c10k, c1m);
    }

    if (wants({"cpf_leave_growth"})) {
        need1m();
        cpfLeaveGrowth(c10k, c1m);
    }

    if (wants({"locator_key_growth", "picker_key_growth"})) {
        need1m();
        keyGrowth(c10k, c1m);
    }

    bench::orderFormsBench([&](const char* n) { return wants({n}); }, dir.path(),
                           QCoreApplication::applicationFilePath());

    if (wants({"picker_key_1m"})) {
        need1m();
        bench::pickerKeyBench(c1m, QCoreApplication::applicationFilePath());
    }

    if (wants({"item_ok_10k"}))
        bench::itemOkBench(dir.path(), QCoreApplication::applicationFilePath());

    if (wants({"work_form_growth"})) {
        const QString o10k = dir.filePath("orders-10k.db");
        const QString o1m = dir.filePath("orders-1m.db");
        bench::makeShopDatabase(o10k, 100, 10, 45);
        bench::addOrders(o10k, 10000, 46);
        bench::makeShopDatabase(o1m, 100, 10, 47);
        bench::addOrders(o1m, 1000000, 48);
        workFormGrowth(o10k, o1m);
    }

    if (wants({"post_items_10k"}))
        postItems10k(dir.path());

    if (wants({"listing_growth"})) {
        const double ours10k = listingToPdf(c10k, dir.filePath("ours.pdf"), nullptr);
        const double ours100k = listingToPdf(c100k, dir.filePath("ours100k.pdf"), nullptr);
        if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
            std::fprintf(stderr, "listing to PDF: %.3f s at 10 000 clients, %.3f s at 100 000\n",
                         ours10k, ours100k);
        report("listing_growth", ours100k / ours10k, 11);
    }
    bench::listingBench([&](const char* n) { return wants({n}); }, c10k,
                        [&] {
                            if (!QFile::exists(c100k))
                                bench::makeShopDatabase(c100k, 100000, 200, 42);
                            return c100k;
                        },
                        [&] {
                            need1m();
                            return c1m;
                        },
                        QCoreApplication::applicationFilePath());

    bench::deskBench(
        [&](const char* n) { return wants({n}); },
        QString("/tmp/varko-bench-pg-%1-desk").arg(QCoreApplication::applicationPid()));
    bench::deskWindowBench([&](const char* n) { return wants({n}); }, bench::deskShop);
    bench::moneyBench([&](const char* n) { return wants({n}); });
    bench::liveBench([&](const char* n) { return wants({n}); }, dir.path(),
                     QCoreApplication::applicationFilePath());

    if (wants({"startup"}))
        bench::startup(dir.path(), c100k);

    if (wants({"copy_db_100k"}))
        bench::copyDb100k(
            dir.path(), QString("/tmp/varko-bench-pg-%1").arg(QCoreApplication::applicationPid()));

    if (wants({"copy_db_back_100k"}))
        bench::copyDbBack100k(
            dir.path(),
            QString("/tmp/varko-bench-pg-%1-back").arg(QCoreApplication::applicationPid()));

    if (wants({"pg_open_100k", "pg_post_items"}))
        bench::pgBench(dir.path(),
                       QString("/tmp/varko-bench-pg-%1-rw").arg(QCoreApplication::applicationPid()),
                       wants({"pg_open_100k"}), wants({"pg_post_items"}));

    if (wants({"memory_100k"}))
        memoryRatio(c100k, "memory_100k", 2.5);
    if (wants({"memory_1m"})) {
        need1m();
        memoryRatio(c1m, "memory_1m", 1.5);
    }
    return 0;
}
