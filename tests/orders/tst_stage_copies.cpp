// Several copies of the program changing the stages of the same orders at once, on one engine
// (named on the command line), each a process of its own: two change stages of the same
// orders, among them numbers of orders not yet stored or never stored, while a third opens
// orders with their "Recebido". Every change is recorded once, in the order each copy made it;
// the current stage is always the latest history row; no order has a stage before its
// "Recebido" and no stage belongs to a missing order. One copy cancelling orders while another
// pays them: each order ends paid or cancelled, never both.
#include "EngineTestMain.h"
#include "TestDatabase.h"

#include "data/DatabaseError.h"
#include "orders/OrderStages.h"
#include "orders/UntOS.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstring>

using namespace varko;

namespace {

constexpr int kStored = 10; // orders stored before the copies start
constexpr int kOpened = 40; // orders the opening copy adds
constexpr int kNeverStored = 5;
constexpr int kChanges = 300; // changes each changing copy makes

void waitForGo(const QString& go)
{
    QElapsedTimer wait;
    wait.start();
    while (!QFileInfo::exists(go) && wait.elapsed() < 30000)
        QThread::msleep(1);
}

// An order and its "Recebido", in one transaction, as the opening form stores them.
int openOrder(Connection& c, const QString& user)
{
    Transaction tx(c);
    const int n =
        test::addRow(c, "TBL_Ordem_Servico", {{"Cod_Cliente", "MARIA"}, {"Desc_Equip", "NOTE"}});
    recordStage(c, n, Stage::Recebido, user);
    tx.commit();
    return n;
}

// Child: --open URL GO COUNT
int openOrders(const QString& url, const QString& go, int count)
{
    try {
        Connection c;
        c.open(url);
        waitForGo(go);
        for (int i = 0; i < count; ++i)
            openOrder(c, "ABRE");
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

// Child: --change URL GO TAG COUNT. Prints "ok I ORDER" for each change stored and
// "missing I ORDER" for each refused because the order is not stored.
int changeStages(const QString& url, const QString& go, const QString& tag, int count)
{
    const Stage cycle[] = {Stage::EmAnalise,   Stage::AguardandoAprovacao,
                           Stage::Aprovado,    Stage::AguardandoPecas,
                           Stage::EmAndamento, Stage::ProntoParaRetirada};
    try {
        Connection c;
        c.open(url);
        waitForGo(go);
        const int span = kStored + kOpened + kNeverStored;
        for (int i = 0; i < count; ++i) {
            // The two copies walk the orders in opposite directions, so that they meet.
            const int order = tag == "A" ? 1 + i % span : span - i % span;
            try {
                changeStage(c, order, cycle[i % 6], tag, "BÁSICO",
                            QString("%1 %2").arg(tag).arg(i));
                std::printf("ok %d %d\n", i, order);
            } catch (const StageRefused& e) {
                if (!e.message().contains("não existe"))
                    throw;
                std::printf("missing %d %d\n", i, order);
            }
        }
        std::fflush(stdout);
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

// Child: --race URL GO KIND COUNT. KIND "cancel" cancels orders 1..COUNT as an "AVANÇADO"
// user; "pay" pays orders COUNT..1 as the payment form's Confirma does (the order locked,
// refused when cancelled, closed with its "Entregue"). Prints "done N" or "refused N".
int race(const QString& url, const QString& go, const QString& kind, int count)
{
    try {
        Connection c;
        c.open(url);
        waitForGo(go);
        for (int i = 0; i < count; ++i) {
            const int order = kind == "cancel" ? 1 + i : count - i;
            try {
                if (kind == "cancel") {
                    changeStage(c, order, Stage::Cancelado, "CHEFE", kAdvancedLevel);
                } else {
                    Transaction tx(c);
                    if (!lockOrder(c, order).open)
                        throw StageRefused("paga");
                    refuseIfCancelled(c, order, kStageCancelledNoPayment);
                    updateOrder(c, order, {{"Confirma", true}});
                    recordStage(c, order, Stage::Entregue, "CAIXA");
                    tx.commit();
                }
                std::printf("done %d\n", order);
            } catch (const StageRefused&) {
                std::printf("refused %d\n", order);
            }
        }
        std::fflush(stdout);
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace

class TstStageCopies : public QObject
{
    Q_OBJECT
public:
    explicit TstStageCopies(Engine e) : m_engine(e) {}

private slots:
    void copiesChangeTheSameOrdersAtOnce()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        for (int i = 0; i < kStored; ++i)
            openOrder(c, "ANA");
        QTemporaryDir dir;
        const QString go = dir.filePath("go");

        struct Copy
        {
            QString tag;
            QProcess* process;
        };
        QList<Copy> copies;
        const auto start = [&](const QString& tag, const QStringList& args) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), args);
            copies.append({tag, p});
        };
        for (const QString tag : {"A", "B"})
            start(tag, {"--change", db.url(), go, tag, QString::number(kChanges)});
        start("open", {"--open", db.url(), go, QString::number(kOpened)});
        for (const Copy& k : copies)
            QVERIFY(k.process->waitForStarted());
        QThread::msleep(300); // every copy has its connection open and waits
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        QHash<QString, QList<QPair<int, int>>> stored; // tag: (i, order) in the order made
        int missing = 0;
        for (const Copy& k : copies) {
            QVERIFY(k.process->waitForFinished(300000));
            QCOMPARE(k.process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(k.process->exitCode(), 0); // no error but the refusals of missing orders
            for (const QByteArray& line : k.process->readAllStandardOutput().split('\n')) {
                const QList<QByteArray> w = line.split(' ');
                if (w.size() != 3)
                    continue;
                if (w[0] == "ok")
                    stored[k.tag].append({w[1].toInt(), w[2].toInt()});
                else
                    ++missing;
            }
        }
        QCOMPARE(stored["A"].size() + stored["B"].size() + missing, 2 * kChanges);
        QVERIFY(missing > 0); // the numbers never stored, at least

        // Each change stored once, with its copy's note, and each copy's changes of an order
        // in the order it made them.
        QHash<QString, int> seen;
        for (int order = 1; order <= kStored + kOpened + kNeverStored; ++order) {
            QHash<QString, int> last{{"A", -1}, {"B", -1}};
            const std::vector<StageChange> h = stageHistory(c, order);
            if (order > kStored + kOpened) {
                QVERIFY(h.empty());
                continue;
            }
            QVERIFY(!h.empty());
            QCOMPARE(h.front().stage, Stage::Recebido); // nothing before the order was stored
            for (size_t j = 1; j < h.size(); ++j) {
                const QStringList note = h[j].note.split(' ');
                QCOMPARE(note.size(), 2);
                QCOMPARE(h[j].user, note[0]);
                const int i = note[1].toInt();
                QVERIFY2(i > last[note[0]], qPrintable(h[j].note));
                last[note[0]] = i;
                ++seen[h[j].note];
            }
            QCOMPARE(currentStage(c, order), h.back().stage);
        }
        for (const QString tag : {"A", "B"})
            for (const auto& [i, order] : stored[tag])
                QVERIFY2(seen.value(QString("%1 %2").arg(tag).arg(i)) == 1,
                         qPrintable(QString("%1 %2 on %3").arg(tag).arg(i).arg(order)));
        QCOMPARE(seen.size(), stored["A"].size() + stored["B"].size());

        // The current stage of every order is its latest history row, and no stage belongs
        // to a missing order.
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Ordem_Servico\""), kStored + kOpened);
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Etapa_Atual\""), kStored + kOpened);
        QCOMPARE(test::count(c,
                             "SELECT count(*) FROM \"TBL_Etapa_Atual\" a WHERE a.\"Cod_Etapa\" <> "
                             "(SELECT max(h.\"Cod_Etapa\") FROM \"TBL_Etapa_Ordem\" h WHERE "
                             "h.\"Cod_Ordem\" = a.\"Cod_Ordem\") OR a.\"Etapa\" <> (SELECT "
                             "h.\"Etapa\" FROM \"TBL_Etapa_Ordem\" h WHERE h.\"Cod_Etapa\" = "
                             "a.\"Cod_Etapa\")"),
                 0);
        QCOMPARE(
            test::count(c, "SELECT count(*) FROM \"TBL_Etapa_Ordem\" h WHERE NOT EXISTS (SELECT 1 "
                           "FROM \"TBL_Ordem_Servico\" o WHERE o.\"Cod_Ordem\" = h.\"Cod_Ordem\")"),
            0);
        // The two copies changed stages at the same time, not one after the other.
        int switches = 0;
        QString lastUser;
        Rows users = c.select("SELECT \"Usuario\" FROM \"TBL_Etapa_Ordem\" WHERE \"Usuario\" "
                              "IN ('A', 'B') ORDER BY \"Cod_Etapa\"");
        while (users.next()) {
            const QString u = users.value(0).toString();
            switches += !lastUser.isEmpty() && u != lastUser;
            lastUser = u;
        }
        QVERIFY2(switches > 1, qPrintable(QString::number(switches)));
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Etapa_Ordem\""),
                 kStored + kOpened + stored["A"].size() + stored["B"].size());
    }

    // One copy cancels the orders while another pays them, from the other end: each order
    // ends either paid and delivered or cancelled and open, never both.
    void cancellingAndPayingTheSameOrdersAtOnce()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int orders = 200;
        for (int i = 0; i < orders; ++i)
            openOrder(c, "ANA");
        QTemporaryDir dir;
        const QString go = dir.filePath("go");
        QList<QProcess*> copies;
        for (const QString kind : {"cancel", "pay"}) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--race", db.url(), go, kind, QString::number(orders)});
            copies << p;
        }
        for (QProcess* p : copies)
            QVERIFY(p->waitForStarted());
        QThread::msleep(300);
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QList<int> cancelled, paid;
        for (int k = 0; k < 2; ++k) {
            QProcess* p = copies[k];
            QVERIFY(p->waitForFinished(300000));
            QCOMPARE(p->exitCode(), 0);
            for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
                if (line.startsWith("done "))
                    (k == 0 ? cancelled : paid) << line.mid(5).toInt();
        }
        QCOMPARE(cancelled.size() + paid.size(), orders); // each order once, one way or the other
        for (int order = 1; order <= orders; ++order) {
            Rows q = c.select("SELECT \"Confirma\" FROM \"TBL_Ordem_Servico\" WHERE "
                              "\"Cod_Ordem\" = ?",
                              {order});
            QVERIFY(q.next());
            const bool isPaid = q.value(0).toBool();
            QCOMPARE(isPaid, paid.contains(order));
            QCOMPARE(currentStage(c, order), isPaid ? Stage::Entregue : Stage::Cancelado);
            QCOMPARE(int(stageHistory(c, order).size()), 2);
        }
    }

private:
    Engine m_engine;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--open") == 0)
        return openOrders(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[4]).toInt());
    if (argc == 6 && std::strcmp(argv[1], "--race") == 0)
        return race(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    QString::fromLocal8Bit(argv[4]), QByteArray(argv[5]).toInt());
    if (argc == 6 && std::strcmp(argv[1], "--change") == 0)
        return changeStages(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]), QByteArray(argv[5]).toInt());
    return test::runOnEngine<TstStageCopies>(argc, argv);
}
#include "tst_stage_copies.moc"
