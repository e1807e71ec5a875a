// The money of the day and of the month, on one engine (named on the command line): a month
// of orders paid by several users with every means, travel charges and change, a cancelled
// order and two orders paid either side of midnight, against the totals the test works out
// from its own list; the day's closing stored once, also when two copies (processes) close
// the same days at once; reopening only by "AVANÇADO"; the day's form following a payment
// made by another copy, its printed listing, and the period's revenue as CSV.
#include "EngineTestMain.h"
#include "MessageTable.h"
#include "PageTexts.h"
#include "ShopRows.h"
#include "TestDatabase.h"

#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "data/ChangeWatcher.h"
#include "data/Clock.h"
#include "data/Payments.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "orders/OrderStages.h"
#include "orders/UntOS.h"
#include "reports/UntCaixaDia.h"
#include "reports/UntReceitas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <map>

using namespace varko;

namespace {

const QDate kMonth(2026, 12, 1);
const QStringList kUsers{"ANA", "BETO", "CAIO"};

struct Paid
{
    int order = 0;
    QDateTime when;
    QString user;
    QString option;   // "A VISTA" or "A PRAZO"
    QString means;    // empty: not known
    qint64 total = 0; // ten-thousandths, the travel charge included
    qint64 charge = 0;
    qint64 received = 0;
    qint64 change = 0;
    QString label() const
    {
        if (option != "A VISTA")
            return option;
        return means.isEmpty() ? QStringLiteral("Não informado") : means;
    }
};

int newOrder(Connection& c, const QString& client)
{
    const ColumnDef name{"Cod_Cliente", ColumnType::Text, 100};
    const ColumnDef no{"Confirma", ColumnType::Boolean};
    const Written w = c.write(QString("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\", "
                                      "\"Confirma\") VALUES (%1, %2) RETURNING \"Cod_Ordem\"")
                                  .arg(c.placeholder(name), c.placeholder(no)),
                              {c.bindValue(name, client), c.bindValue(no, false)});
    return w.returned.toInt();
}

// What the payment form's "Confirma" stores, at the payment's time.
void pay(Connection& c, Paid& p)
{
    Clock::fix(p.when);
    Transaction tx(c);
    p.order = newOrder(c, QString("CLIENTE %1").arg(p.when.toString("ddHHmmss")));
    recordStage(c, p.order, Stage::Recebido, p.user);
    lockOrder(c, p.order);
    updateOrder(c, p.order,
                {{"OPC_Pagamento", p.option},
                 {"Deslocamento", p.charge},
                 {"Valor_Nota_1", p.total},
                 {"Valor_Dinheiro", p.received},
                 {"Troco", p.change},
                 {"Confirma", true}});
    payments::recordPayment(c, p.order, p.option, p.means, p.user);
    recordStage(c, p.order, Stage::Entregue, p.user);
    tx.commit();
    Clock::fix(std::nullopt);
}

// A month of payments: eight a day by turns of the users and means, with travel charges and
// change, one "A PRAZO" a week, an "A VISTA" of unknown means (paid before the means were
// kept), and two orders either side of the midnight between the 14th and the 15th.
std::vector<Paid> seedMonth(Connection& c)
{
    std::vector<Paid> out;
    quint32 seed = 7;
    auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const QStringList means = payments::allMeans();
    for (int d = 1; d <= 28; ++d)
        for (int i = 0; i < 8; ++i) {
            Paid p;
            p.when = QDateTime(kMonth.addDays(d - 1),
                               QTime(8 + i, int(next(60)), int(next(60)), int(next(1000))));
            p.user = kUsers[int(next(3))];
            p.option = (d % 7 == 3 && i == 5) ? "A PRAZO" : "A VISTA";
            p.means = (d == 9 && i == 2) ? QString() : means[int(next(4))];
            p.charge = next(3) == 0 ? qint64(next(5) + 1) * 50000 : 0;
            // Totals with cents, and now and then with the fourth decimal a margin leaves.
            p.total = qint64(next(90000) + 3000) * 100 + (i == 4 ? 5 : 0) + p.charge;
            if (p.option == "A VISTA" && p.means == payments::kCash) {
                const qint64 extra[] = {0, 50000, 100000, 123400};
                p.received = p.total + extra[next(4)];
                p.change = p.received - p.total;
            } else {
                p.received = p.total;
            }
            pay(c, p);
            out.push_back(p);
        }
    for (const QTime& t : {QTime(23, 59, 59, 999), QTime(0, 0, 0, 0)}) {
        Paid p;
        p.when = QDateTime(t.hour() == 0 ? QDate(2026, 12, 15) : QDate(2026, 12, 14), t);
        p.user = "BETO";
        p.option = "A VISTA";
        p.means = payments::kCash;
        p.total = 1234500;
        p.received = 2000000;
        p.change = p.received - p.total;
        pay(c, p);
        out.push_back(p);
    }
    // A cancelled order: never paid, never counted.
    Clock::fix(QDateTime(QDate(2026, 12, 10), QTime(10, 0)));
    const int cancelled = newOrder(c, "CANCELADO");
    recordStage(c, cancelled, Stage::Recebido, "ANA");
    changeStage(c, cancelled, Stage::Cancelado, "ANA", payments::kAdvancedLevel);
    Clock::fix(std::nullopt);
    return out;
}

struct Expected
{
    std::map<QString, qint64> perMeans; // total
    std::map<QString, int> count;
    qint64 total = 0, charge = 0, cash = 0, change = 0;
    int orders = 0;
};

Expected expectedOf(const std::vector<Paid>& all, const std::function<bool(const Paid&)>& take)
{
    Expected e;
    for (const Paid& p : all) {
        if (!take(p))
            continue;
        e.perMeans[p.label()] += p.total;
        ++e.count[p.label()];
        e.total += p.total;
        e.charge += p.charge;
        ++e.orders;
        if (p.label() == payments::kCash) {
            e.cash += p.received;
            e.change += p.change;
        }
    }
    return e;
}

void compareDay(const payments::DaySummary& s, const Expected& e)
{
    QCOMPARE(s.orders, e.orders);
    QCOMPARE(s.total.units(), e.total);
    QCOMPARE(s.charge.units(), e.charge);
    QCOMPARE(s.cashReceived.units(), e.cash);
    QCOMPARE(s.changeGiven.units(), e.change);
    std::map<QString, qint64> got;
    std::map<QString, int> counted;
    for (const payments::MeansTotal& m : s.perMeans)
        if (m.orders > 0) {
            got[m.means] = m.total.units();
            counted[m.means] = m.orders;
        }
    QCOMPARE(got, e.perMeans);
    QCOMPARE(counted, e.count);
}

void waitForGo(const QString& go)
{
    QElapsedTimer wait;
    wait.start();
    while (!QFileInfo::exists(go) && wait.elapsed() < 30000)
        QThread::msleep(1);
}

// Child: --close URL GO TAG DAYS. Closes each of DAYS days of the month for every user, the
// counted cash told by TAG; prints "closed DAY ID" or "earlier DAY ID".
int closeDays(const QString& url, const QString& go, const QString& tag, int days)
{
    try {
        Connection c;
        c.open(url);
        waitForGo(go);
        for (int d = 0; d < days; ++d) {
            const payments::CloseAnswer a =
                payments::closeDay(c, kMonth.addDays(d), QString(), Money::fromUnits(1000000),
                                   Money::fromUnits(tag == "a" ? 10000 : 20000), tag);
            std::printf("%s %d %d\n", a.earlier ? "earlier" : "closed", d, a.closing.id);
        }
        std::fflush(stdout);
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace

class TstCashDay : public QObject
{
    Q_OBJECT
public:
    explicit TstCashDay(Engine e) : m_engine(e) {}

private slots:
    void init() { m_seam = std::make_unique<msg::testing::Seam>(); }
    void cleanup()
    {
        m_seam.reset();
        Clock::fix(std::nullopt);
    }

    // Every day of the month, every user, the month per means: the program's figures are
    // those worked out from the list of payments made.
    void aMonthAddsUpToWhatWasPaid()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const std::vector<Paid> all = seedMonth(c);
        for (int d = 0; d < 31; ++d) {
            const QDate day = kMonth.addDays(d);
            compareDay(payments::summarize(payments::paidOn(c, day)),
                       expectedOf(all, [&](const Paid& p) { return p.when.date() == day; }));
            for (const QString& u : kUsers)
                compareDay(payments::summarize(payments::paidOn(c, day, u)),
                           expectedOf(all, [&](const Paid& p) {
                               return p.when.date() == day && p.user == u;
                           }));
        }
        // Either side of midnight: each order on its own day.
        const auto on14 = payments::paidOn(c, QDate(2026, 12, 14), "BETO");
        const auto on15 = payments::paidOn(c, QDate(2026, 12, 15), "BETO");
        QCOMPARE(on14.back().when.time(), QTime(23, 59, 59, 999));
        QCOMPARE(on15.front().when.time(), QTime(0, 0, 0, 0));
        // The means of each order as it was paid; unknown for the one of unknown means.
        for (const Paid& p : all) {
            const std::optional<QString> m = paymentMeansOf(c, p.order);
            QCOMPARE(m.value_or(QString()), p.option == "A VISTA" ? p.means : QString());
        }

        // The month, by day and by month.
        const Expected month = expectedOf(all, [](const Paid&) { return true; });
        for (bool byMonth : {false, true}) {
            const RevenuePeriod r = RevenuePeriod::read(c, kMonth, QDate(2026, 12, 31), byMonth);
            std::map<std::pair<QDate, QString>, std::pair<qint64, qint64>> got, want;
            for (const payments::RevenueRow& row : r.rows) {
                auto& g = got[{row.period, row.means}];
                g.first += row.total.units();
                g.second += row.charge.units();
            }
            for (const Paid& p : all) {
                const QDate at = byMonth ? kMonth : p.when.date();
                auto& w = want[{at, p.label()}];
                w.first += p.total;
                w.second += p.charge;
            }
            QCOMPARE(got, want);
            QCOMPARE(r.total.total.units(), month.total);
            QCOMPARE(r.total.charge.units(), month.charge);
            QCOMPARE(r.total.orders, month.orders);
            QCOMPARE(r.months.size(), size_t(1));
            QCOMPARE(r.months[0].total.units(), month.total);
            QCOMPARE(r.months[0].services().units(), month.total - month.charge);
        }
        // A period that ends before it starts, or holds nothing: no rows.
        QVERIFY(payments::revenue(c, QDate(2026, 11, 1), QDate(2026, 11, 30), true).empty());
    }

    // A database of the version before the means were kept: each paid order gets its
    // payment from its latest "Entregue" (time and login), its means unknown, counted apart
    // and never as cash; an open order gets none.
    void ordersPaidBeforeTheUpgrade()
    {
        test::TestDatabase db(m_engine, false);
        Connection& c = db.connection();
        test::makeVersion(c, payments::kVersion - 1);
        const QDateTime at(QDate(2026, 11, 30), QTime(17, 45, 12, 250));
        Clock::fix(at);
        const int paid = newOrder(c, "MARIA");
        recordStage(c, paid, Stage::Recebido, "ANA");
        {
            Transaction tx(c);
            updateOrder(c, paid,
                        {{"OPC_Pagamento", QString("A VISTA")},
                         {"Valor_Nota_1", qint64(500000)},
                         {"Valor_Dinheiro", qint64(600000)},
                         {"Troco", qint64(100000)},
                         {"Confirma", true}});
            recordStage(c, paid, Stage::Entregue, "BETO");
            tx.commit();
        }
        const int open = newOrder(c, "JOSE");
        recordStage(c, open, Stage::Recebido, "ANA");
        Clock::fix(std::nullopt);
        schema::upgrade(c);
        QCOMPARE(schema::storedVersion(c), schema::currentVersion());
        const auto day = payments::paidOn(c, at.date());
        QCOMPARE(day.size(), size_t(1));
        QCOMPARE(day[0].order, paid);
        QCOMPARE(day[0].when.date(), at.date()); // wall-clock time, as stored
        QCOMPARE(day[0].when.time(), at.time());
        QCOMPARE(day[0].user, QString("BETO"));
        QVERIFY(!paymentMeansOf(c, paid));
        const payments::DaySummary s = payments::summarize(day);
        QCOMPARE(s.cashReceived.units(), 0); // not taken for cash
        QCOMPARE(s.perMeans.back().means, QString("Não informado"));
        QCOMPARE(s.perMeans.back().total.units(), 500000);
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Pagamento_Ordem\""), 1);
    }

    // A day closed once: the second closing answers the first and stores nothing; only
    // "AVANÇADO" reopens it, and then it can be closed again.
    void aDayIsClosedOnce()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const std::vector<Paid> all = seedMonth(c);
        const QDate day(2026, 12, 5);
        const Expected e = expectedOf(all, [&](const Paid& p) { return p.when.date() == day; });
        Clock::fix(QDateTime(day, QTime(19, 0)));
        const payments::CloseAnswer first = payments::closeDay(
            c, day, QString(), Money::parse("150"), Money::parse("2.000,00"), "ANA");
        QVERIFY(!first.earlier);
        QCOMPARE(first.closing.expected.units(), 1500000 + e.cash - e.change);
        QCOMPARE(first.closing.difference.units(), 20000000 - (1500000 + e.cash - e.change));
        const payments::CloseAnswer again =
            payments::closeDay(c, day, QString(), Money::parse("10"), Money::parse("10"), "BETO");
        QVERIFY(again.earlier);
        QCOMPARE(again.closing.id, first.closing.id);
        QCOMPARE(again.closing.closedBy, QString("ANA"));
        // A user's closing of a day closed for the whole shop counts nothing twice either.
        QVERIFY(payments::closeDay(c, day, "CAIO", {}, {}, "CAIO").earlier);
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Fechamento_Caixa\""), 1);
        // A closing for one user leaves the others' closings to them, not the whole shop's.
        const QDate other(2026, 12, 6);
        QVERIFY(!payments::closeDay(c, other, "ANA", {}, {}, "ANA").earlier);
        QVERIFY(!payments::closeDay(c, other, "BETO", {}, {}, "BETO").earlier);
        QVERIFY(payments::closeDay(c, other, QString(), {}, {}, "ANA").earlier);

        QVERIFY_THROWS_EXCEPTION(payments::ReopenRefused,
                                 payments::reopenClosing(c, first.closing.id, "BETO", "MÉDIO"));
        payments::reopenClosing(c, first.closing.id, "ANA", payments::kAdvancedLevel);
        QVERIFY(!payments::closingOf(c, day));
        QVERIFY_THROWS_EXCEPTION(
            payments::ReopenRefused,
            payments::reopenClosing(c, first.closing.id, "ANA", payments::kAdvancedLevel));
        const payments::CloseAnswer third = payments::closeDay(
            c, day, QString(), Money::parse("150"), Money::parse("1.999,99"), "CAIO");
        QVERIFY(!third.earlier);
        QCOMPARE(payments::closingOf(c, day)->id, third.closing.id);
    }

    // Two copies closing the same days at once: each day closed once, the other copy told of
    // that closing.
    void twoCopiesCloseEachDayOnce()
    {
        test::TestDatabase db(m_engine);
        seedMonth(db.connection());
        QTemporaryDir dir;
        const QString go = dir.filePath("go");
        constexpr int kDays = 25;
        QList<QProcess*> children;
        for (const QString tag : {"a", "b"}) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--close", db.url(), go, tag, QString::number(kDays)});
            QVERIFY(p->waitForStarted());
            children << p;
        }
        QFile(go).open(QIODevice::WriteOnly);
        std::map<int, int> closedBy;    // day → closings made
        std::map<int, QSet<int>> named; // day → closing numbers answered
        for (QProcess* p : children) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
            for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
                const QList<QByteArray> w = line.split(' ');
                if (w.size() != 3)
                    continue;
                if (w[0] == "closed")
                    ++closedBy[w[1].toInt()];
                named[w[1].toInt()].insert(w[2].toInt());
            }
        }
        for (int d = 0; d < kDays; ++d) {
            QCOMPARE(closedBy[d], 1);
            QCOMPARE(named[d].size(), 1); // both copies name the same closing
        }
        QCOMPARE(test::count(db.connection(), "SELECT count(*) FROM \"TBL_Fechamento_Caixa\""),
                 qint64(kDays));
    }

    // The day's form: the day's orders and totals, a payment made by another copy shown when
    // the changes reach it, the closing with its difference, the closing shown again to the
    // next attendant, and the printed day.
    void theDaysFormClosesAndPrints()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        std::vector<Paid> all = seedMonth(c);
        const QDate day(2026, 12, 12);
        Clock::fix(QDateTime(day, QTime(18, 0)));
        auto* f = new TFrmCaixaDia(c, BusinessInfo{});
        f->setUser("ANA", "MÉDIO");
        f->show();
        QCOMPARE(f->DtDia->date(), day);
        Expected e = expectedOf(all, [&](const Paid& p) { return p.when.date() == day; });
        QCOMPARE(f->GridCaixa->rowCount(), e.orders);

        // Another copy takes a PIX payment: the form shows it when the changes arrive.
        {
            std::unique_ptr<Connection> other = db.openAnother();
            Paid p;
            p.when = QDateTime(day, QTime(17, 30));
            p.user = "CAIO";
            p.option = "A VISTA";
            p.means = payments::kPix;
            p.total = 990000;
            p.received = p.total;
            pay(*other, p);
            all.push_back(p);
            Clock::fix(QDateTime(day, QTime(18, 0)));
        }
        e = expectedOf(all, [&](const Paid& p) { return p.when.date() == day; });
        QTRY_COMPARE_WITH_TIMEOUT(f->GridCaixa->rowCount(), e.orders, 10000);
        compareDay(f->shown().summary, e);

        f->TxtFundo->setText("100,00");
        f->TxtContado->setText("50,00");
        const qint64 expected = 1000000 + e.cash - e.change;
        m_seam->queueAnswer(true);
        f->BdcFecharClick();
        QVERIFY(f->shown().closing);
        QCOMPARE(f->shown().closing->expected.units(), expected);
        QCOMPARE(f->shown().closing->difference.units(), 500000 - expected);
        QCOMPARE(f->LblDiferenca->text(), Money::fromUnits(500000 - expected).toString());
        QVERIFY(!f->BdcFechar->isEnabled());
        QVERIFY(!f->BdcReabrir->isEnabled()); // "MÉDIO"
        QVERIFY(!f->LblSituacao->text().contains("depois do fechamento"));

        const ProducedReport r = [&] {
            f->report()->setDay(f->shown());
            return *f->report()->produce();
        }();
        QString text;
        for (const ProducedPage& p : r.pages)
            for (const PageText& t : p.texts)
                text += t.text + "\n";
        QVERIFY(text.contains("Caixa do Dia 12/12/2026 - Usuário: Todos"));
        QVERIFY(text.contains(Money::fromUnits(e.total).toString()));
        QVERIFY(text.contains("Diferença: " + Money::fromUnits(500000 - expected).toString()));
        QVERIFY(text.contains("Fechamento em 12/12/2026 18:00 por ANA"));
        for (const QString& u : kUsers)
            QVERIFY(text.contains(u));
        // A payment taken after the closing is shown, and said to be outside it.
        {
            std::unique_ptr<Connection> other = db.openAnother();
            Paid late;
            late.when = QDateTime(day, QTime(18, 30));
            late.user = "ANA";
            late.option = "A VISTA";
            late.means = payments::kCash;
            late.total = late.received = 100000;
            pay(*other, late);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            f->LblSituacao->text().contains("1 OS paga(s) depois do fechamento, fora dele."),
            10000);
        QCOMPARE(f->shown().closing->expected.units(), expected); // the closing as stored
        f->close();
        delete f;

        // The next attendant, later: the form shows the first closing and closes nothing.
        Clock::fix(QDateTime(day, QTime(19, 0)));
        auto* g = new TFrmCaixaDia(c, BusinessInfo{});
        g->setUser("BETO", payments::kAdvancedLevel);
        QVERIFY(g->shown().closing);
        QCOMPARE(g->TxtContado->text(), QString("50"));
        QVERIFY(g->TxtContado->isReadOnly());
        QVERIFY(g->BdcReabrir->isEnabled());
        m_seam->queueAnswer(true);
        g->BdcReabrirClick();
        QVERIFY(!g->shown().closing);
        QVERIFY(g->BdcFechar->isEnabled());
        delete g;
    }

    // What the forms tell, box by box: a bad amount, no cash counted, the question with the
    // figures to be stored, a closing made meanwhile by another copy, reopening refused and
    // reopened elsewhere; a period the wrong way round, the CSV written or not.
    void theFormsMessages()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        Clock::fix(QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
        auto shown = [this](const char* where) {
            QCOMPARE(m_seam->last(), test::messageBox(where));
        };
        auto* a = new TFrmCaixaDia(c, BusinessInfo{});
        a->setUser("BETO", payments::kAdvancedLevel);
        a->TxtFundo->setText("dez");
        a->TxtContado->setText("50");
        a->BdcFecharClick();
        shown("TFrmCaixaDia.BdcFecharClick: bad amount");
        a->TxtFundo->setText("100");
        a->TxtContado->clear();
        a->BdcFecharClick();
        shown("TFrmCaixaDia.BdcFecharClick: nothing counted");
        a->TxtContado->setText("50");
        a->BdcFecharClick(); // answered No: nothing stored
        shown("TFrmCaixaDia.BdcFecharClick: question");
        QVERIFY(!payments::closingOf(c, QDate(2026, 12, 12)));

        auto* b = new TFrmCaixaDia(c, BusinessInfo{});
        b->setUser("ANA", "MÉDIO");
        b->TxtFundo->setText("100");
        b->TxtContado->setText("50");
        m_seam->queueAnswer(true);
        b->BdcFecharClick();
        QVERIFY(b->shown().closing);
        // The first form, still showing the day open, closes nothing more.
        a->BdcFecharClick();
        shown("TFrmCaixaDia.BdcFecharClick: closed earlier");
        QCOMPARE(a->shown().closing->id, b->shown().closing->id);
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Fechamento_Caixa\""), 1);
        b->BdcReabrirClick();
        shown("TFrmCaixaDia.BdcReabrirClick: not AVANÇADO");
        auto* d = new TFrmCaixaDia(c, BusinessInfo{});
        d->setUser("CAIO", payments::kAdvancedLevel);
        m_seam->queueAnswer(true);
        d->BdcReabrirClick();
        shown("TFrmCaixaDia.BdcReabrirClick: question");
        QVERIFY(!d->shown().closing);
        m_seam->queueAnswer(true);
        guarded([&] { a->BdcReabrirClick(); });
        shown("TFrmCaixaDia.BdcReabrirClick: reopened elsewhere");
        QVERIFY(!a->shown().closing); // read again: open
        delete a;
        delete b;
        delete d;

        auto* r = new TFrmReceitas(c, BusinessInfo{});
        r->DtFim->setDate(QDate(2026, 11, 1));
        r->BdcAtualizarClick();
        shown("TFrmReceitas.BdcAtualizarClick: bad period");
        r->DtFim->setDate(QDate(2026, 12, 12));
        QTemporaryDir dir;
        TFrmReceitas::setNextCsvFile(dir.filePath("receitas.csv"));
        r->BdcCsvClick();
        QCOMPARE(m_seam->last().text,
                 test::messageBox("TFrmReceitas.BdcCsvClick: written")
                     .text.replace("receitas.csv", dir.filePath("receitas.csv")));
        TFrmReceitas::setNextCsvFile(dir.filePath("pasta/receitas.csv"));
        r->BdcCsvClick();
        QCOMPARE(m_seam->last().kind, msg::Kind::Error);
        QVERIFY(m_seam->last().text.startsWith(
            test::messageBox("TFrmReceitas.BdcCsvClick: failed")
                .text.replace("pasta/receitas.csv", dir.filePath("pasta/receitas.csv"))
                .section('\r', 0, 0)));
        QVERIFY(!QFile::exists(dir.filePath("pasta/receitas.csv")));
        delete r;
    }

    // The CSV of the period: UTF-8 with its mark, ";" between fields, decimal commas and
    // dd/mm/aaaa, one line per row, the same figures as the form.
    void revenueAsCsv()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const std::vector<Paid> all = seedMonth(c);
        Clock::fix(QDateTime(QDate(2026, 12, 31), QTime(20, 0)));
        auto* f = new TFrmReceitas(c, BusinessInfo{});
        QCOMPARE(f->DtInicio->date(), kMonth);
        QTemporaryDir dir;
        const QString file = dir.filePath("receitas.csv");
        TFrmReceitas::setNextCsvFile(file);
        f->BdcCsvClick();
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines[0], QString("Período;Meio de pagamento;Ordens;Serviços;Deslocamento;Total"));
        QCOMPARE(lines.size() - 1, int(f->shown().rows.size()));
        qint64 sum = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList w = lines[i].split(';');
            QCOMPARE(w.size(), 6);
            QVERIFY(QDate::fromString(w[0], "dd/MM/yyyy").isValid());
            QVERIFY(!w[5].contains('.'));
            sum += Money::parse(w[5]).units();
            QCOMPARE(Money::parse(w[3]).units() + Money::parse(w[4]).units(),
                     Money::parse(w[5]).units());
        }
        QCOMPARE(sum, expectedOf(all, [](const Paid&) { return true; }).total);
        QVERIFY(lines.join('\n').contains(";Cartão de crédito;"));
        // By month: one line a means, the month as its first day.
        f->CbAgrupar->setCurrentIndex(1);
        TFrmReceitas::setNextCsvFile(file);
        f->BdcCsvClick();
        QVERIFY(in.seek(0) || (in.close(), in.open(QIODevice::ReadOnly)));
        in.close();
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QStringList monthly =
            QString::fromUtf8(in.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
        for (int i = 1; i < monthly.size(); ++i)
            QVERIFY(monthly[i].startsWith("01/12/2026;"));
        QCOMPARE(monthly.size() - 1, int(f->shown().perMeans.size()));
        // Printed: the months' gross revenue for the declaration.
        f->report()->setPeriod(f->shown());
        const ProducedReport r = *f->report()->produce();
        QString text;
        for (const ProducedPage& p : r.pages)
            for (const PageText& t : p.texts)
                text += t.text + "\n";
        QVERIFY(text.contains("Receita bruta mensal de serviços (declaração do MEI)"));
        QVERIFY(text.contains(
            Money::fromUnits(expectedOf(all, [](const Paid&) { return true; }).total).toString()));
        delete f;
    }

private:
    Engine m_engine;
    std::unique_ptr<msg::testing::Seam> m_seam;
};

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "--close") == 0) {
        QCoreApplication app(argc, argv);
        return closeDays(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    }
    QApplication app(argc, argv);
    return varko::test::runOnEngine<TstCashDay>(argc, argv);
}

#include "tst_cash_day.moc"
