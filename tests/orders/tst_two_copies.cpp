// Two copies of the program on one database, each a process of its own running the forms:
// an order paid by one copy takes no item, no removal and no payment from the other, no
// order is ever started without its client, orders left with Esc by both at once are both
// stored, the payment form re-reads a changed order, a user logged in by one copy logs in
// by the other, and every receipt is that of the order just paid. A seeded random interleaving of
// both copies (VARKO_SEED=n replays it) checks the stored rows after every step.
#include "EngineTestMain.h"
#include "TwoCopiesSupport.h"

#include <QRandomGenerator>
#include <QSet>
#include <cstring>

using namespace varko;
using namespace varko::test;

namespace {

struct StoredOrderRow
{
    QString client;
    bool paid;
    Money total, charge;
};

struct ItemRow
{
    qint64 key;
    qint64 order;
    bool orderNull;
    Money subTotal;
};

} // namespace

class TstTwoCopies : public QObject
{
    Q_OBJECT
public:
    explicit TstTwoCopies(Engine engine) : m_engine(engine) {}

private slots:
    void init()
    {
        db = std::make_unique<TestDatabase>(m_engine);
        Connection& c = db->connection();
        orders.clear();
        for (const char* client : {"MARIA DA SILVA", "JOSÉ SANTOS", "ANA LUIZA"})
            orders << addOrder(c, client);
        addService(c, "FORMATAÇÃO", "10");
        addService(c, "LIMPEZA", "25,50");
        addService(c, "REDE", "40");
        paidItems.clear();
        a = std::make_unique<Copy>(QCoreApplication::applicationFilePath(), db->url());
        b = std::make_unique<Copy>(QCoreApplication::applicationFilePath(), db->url());
        QVERIFY(a->started() && b->started());
    }
    void cleanup()
    {
        a.reset();
        b.reset();
        db.reset();
    }

    // Copy A has the add-item dialog on an order that copy B pays: A's "&Ok" is refused
    // with a message naming the order, A's next "&Incluir" starts nothing, and no order
    // without a client and no item without its order is ever stored.
    void itemRefusedOnAnOrderPaidMeanwhile()
    {
        const int n = orders[0];
        const QString number = orderNumberText(n);
        QVERIFY((*a)({"open", QString::number(n)})["workForm"].toBool());
        QVERIFY((*a)({"f2"})["dialog"].toBool());
        QVERIFY(errorsOf((*a)({"add", "REDE", "1"})).isEmpty());
        QCOMPARE(storedTotal(db->connection(), n), money("40"));

        pay(*b, n, "50");
        QVERIFY(checkStored().isEmpty());

        QJsonObject r = (*a)({"add", "FORMATAÇÃO", "2"});
        QCOMPARE(errorsOf(r).size(), 1);
        QVERIFY2(errorsOf(r)[0].contains(number) && errorsOf(r)[0].contains("Ordem de Serviço"),
                 qPrintable(errorsOf(r)[0]));
        // The work form shows the order as it is now: paid, nothing that writes to it left.
        r = (*a)({"state"});
        QVERIFY(r["workForm"].toBool());
        QCOMPARE(r["order"].toString(), number);
        QVERIFY(!r["orderOpen"].toBool());
        QCOMPARE(r["total"].toString(), QString("R$40,00"));
        QVERIFY(!r["dialog"].toBool());
        QVERIFY(!r["f2"].toBool() && !r["f3"].toBool() && !r["f6"].toBool());
        // The attendant tries again: nothing opens, nothing is written.
        r = (*a)({"f2"});
        QVERIFY(!r["dialog"].toBool());
        (*a)({"add", "REDE", "1"});
        (*a)({"remove", "0"});
        QCOMPARE(storedItems(db->connection(), n).size(), 1);
        QCOMPARE(storedOrders(db->connection()).size(), orders.size());
        QVERIFY2(checkStored().isEmpty(), qPrintable(checkStored()));
        // The form is still usable: it closes, and another order opens.
        QVERIFY(!(*a)({"close"})["workForm"].toBool());
        QVERIFY((*a)({"open", QString::number(orders[1])})["orderOpen"].toBool());
    }

    // B pays the order that A's work form still shows: A's new item and A's removal are
    // refused inside their transactions; the stored order keeps its items and its total.
    void noItemAddedToOrRemovedFromAPaidOrder_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("item added") << "add";
        QTest::newRow("item removed") << "remove";
        QTest::newRow("order confirmed") << "f3";
    }
    void noItemAddedToOrRemovedFromAPaidOrder()
    {
        QFETCH(QString, what);
        const int n = orders[1];
        (*a)({"open", QString::number(n)});
        (*a)({"f2"});
        (*a)({"add", "LIMPEZA", "2"});
        if (what != "add") // "Incluir" is offered once; the dialog stays open to add more
            QVERIFY(!(*a)({"esc"})["dialog"].toBool());
        QCOMPARE(storedTotal(db->connection(), n), money("51"));

        pay(*b, n, "60");
        QJsonObject r;
        if (what == "add") {
            r = (*a)({"add", "REDE", "1"});
        } else if (what == "remove") {
            r = (*a)({"remove", "0"});
        } else {
            r = (*a)({"f3"});
            QVERIFY(!r["payment"].toBool());
        }
        // B's payment may reach A's work form by itself before the attempt (a slow run): its
        // actions are then off and nothing is tried. Otherwise the attempt meets the refusal.
        const QJsonArray shown = r["msgs"].toArray();
        if (!shown.isEmpty()) {
            if (what == "f3") {
                // The question, then only the refusal: no confirmation told before it.
                QCOMPARE(shown.size(), 2);
                QCOMPARE(shown[0]["kind"].toString(), QString("question"));
                QCOMPARE(shown[1]["kind"].toString(), QString("error"));
            }
            QCOMPARE(errorsOf(r).size(), 1);
            QVERIFY2(errorsOf(r)[0].contains(orderNumberText(n)), qPrintable(errorsOf(r)[0]));
        }
        r = (*a)({"state"});
        QVERIFY(!r["orderOpen"].toBool());
        QVERIFY(!r["f2"].toBool());
        QCOMPARE(r["items"].toInt(), 1);
        QCOMPARE(storedItems(db->connection(), n).size(), 1);
        QCOMPARE(storedTotal(db->connection(), n), money("51"));
        QVERIFY2(checkStored().isEmpty(), qPrintable(checkStored()));
    }

    // B adds an item while A's payment form is open on the order: A's "Confirma" is refused,
    // the form shows the new total, and the next "Confirma" pays it. Esc leaves the form.
    void paymentFormRereadsAChangedOrder()
    {
        const int n = orders[2];
        (*a)({"open", QString::number(n)});
        (*a)({"f2"});
        (*a)({"add", "REDE", "1"});
        (*a)({"esc"});
        QJsonObject r = (*a)({"f3"});
        QVERIFY(r["payment"].toBool());
        QCOMPARE(r["paymentTotal"].toString(), QString("R$40,00"));

        (*b)({"open", QString::number(n)});
        (*b)({"f2"});
        QVERIFY(errorsOf((*b)({"add", "FORMATAÇÃO", "1"})).isEmpty());
        (*b)({"esc"});
        (*b)({"close"});

        r = (*a)({"pay", "100"});
        QCOMPARE(errorsOf(r).size(), 1);
        QVERIFY(r["payment"].toBool());
        QCOMPARE(r["paymentTotal"].toString(), QString("R$50,00"));
        QVERIFY(r["receipts"].toArray().isEmpty());
        QVERIFY(!storedPaid(n));

        // Left with Esc: nothing is paid, the work form is still on the open order.
        r = (*a)({"escpay"});
        QVERIFY(!r["payment"].toBool());
        QVERIFY(r["workForm"].toBool() && r["orderOpen"].toBool());
        QVERIFY(!storedPaid(n));
        r = (*a)({"f6"});
        QVERIFY(r["payment"].toBool());
        QCOMPARE(r["paymentTotal"].toString(), QString("R$50,00"));
        (*a)({"travel", "5"});
        r = (*a)({"pay", "100"});
        QVERIFY2(errorsOf(r).isEmpty(), qPrintable(errorsOf(r).join(" | ")));
        QVERIFY(!r["payment"].toBool() && !r["workForm"].toBool());
        QVERIFY(storedPaid(n));
        QCOMPARE(storedTotal(db->connection(), n), money("55"));
        QVERIFY2(checkStored().isEmpty(), qPrintable(checkStored()));
    }

    // Both copies pay an order each, one right after the other: each receipt is that of its
    // own order, with its client.
    void eachReceiptIsThatOfTheOrderJustPaid()
    {
        for (int k : {0, 1}) {
            Copy& copy = k == 0 ? *a : *b;
            copy({"open", QString::number(orders[k])});
            copy({"f2"});
            copy({"add", k == 0 ? "REDE" : "LIMPEZA", "1"});
            copy({"esc"});
            QVERIFY(copy({"f3"})["payment"].toBool());
        }
        for (int k : {1, 0}) {
            Copy& copy = k == 0 ? *a : *b;
            const QJsonObject r = copy({"pay", "100"});
            QCOMPARE(r["receipts"].toArray().size(), 1);
            const QJsonArray texts = r["receipts"].toArray()[0].toArray();
            QVERIFY(texts.contains(orderNumberText(orders[k])));
            QVERIFY(texts.contains(k == 0 ? "MARIA DA SILVA" : "JOSÉ SANTOS"));
            QVERIFY(!texts.contains(orderNumberText(orders[1 - k])));
        }
        QVERIFY(storedPaid(orders[0]) && storedPaid(orders[1]));
        QVERIFY2(checkStored().isEmpty(), qPrintable(checkStored()));
    }

    // Both copies start an order on the opening form and leave it with Esc at the same
    // moment: each order is stored, open, with its own number and what was typed into it.
    void ordersLeftWithEscAtOnceAreBothStored()
    {
        for (Copy* copy : {a.get(), b.get()})
            QVERIFY((*copy)({"intake"})["opening"].toBool());
        QVERIFY(errorsOf((*a)({"novo", "IMPRESSORA", "MARIA DA SILVA"})).isEmpty());
        QVERIFY(errorsOf((*b)({"novo", "MONITOR", "ANA LUIZA"})).isEmpty());
        a->send({"escintake"});
        b->send({"escintake"});
        for (Copy* copy : {a.get(), b.get()}) {
            const QJsonObject r = copy->receive();
            QVERIFY2(r["msgs"].toArray().isEmpty(), qPrintable(errorsOf(r).join(" | ")));
            QVERIFY(!r["opening"].toBool());
        }
        Table t(db->connection(), "TBL_Ordem_Servico");
        t.addAllFields();
        t.setFilter("Confirma=False");
        t.setFiltered(true);
        t.open();
        QMap<QString, qint64> stored;
        for (t.first(); !t.eof(); t.next())
            stored[t.fieldByName("Desc_Equip").asString() + " / " +
                   t.fieldByName("Cod_Cliente").asString()] =
                t.fieldByName("Cod_Ordem").asInteger();
        QVERIFY(stored.contains("IMPRESSORA / MARIA DA SILVA"));
        QVERIFY(stored.contains("MONITOR / ANA LUIZA"));
        QVERIFY(stored["IMPRESSORA / MARIA DA SILVA"] != stored["MONITOR / ANA LUIZA"]);
        orders << int(stored["IMPRESSORA / MARIA DA SILVA"]) << int(stored["MONITOR / ANA LUIZA"]);
        QVERIFY2(checkStored().isEmpty(), qPrintable(checkStored()));
    }

    // A has the login form open when B logs the same user in, and again when B logs off:
    // the system's own ONLINE/OFFLINE marks never refuse each other.
    void loginAfterAnotherCopyLoggedTheUserIn()
    {
        db->connection().exec("INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Senha\", "
                              "\"ConfSenha\", \"Acesso\") VALUES (?, ?, ?, ?, ?)",
                              {"ANA", "ANA", password::hash("SENHA"), "", "AVANÇADO"});
        QVERIFY((*a)({"loginform"})["login"].toBool());
        QVERIFY((*b)({"loginform"})["login"].toBool());
        QJsonObject r = (*b)({"login", "ANA", "SENHA"});
        QVERIFY(r["main"].toBool());
        QCOMPARE(userStatus("ANA"), QString("ONLINE"));
        r = (*a)({"login", "ANA", "SENHA"});
        QVERIFY2(errorsOf(r).isEmpty(), qPrintable(errorsOf(r).join(" | ")));
        QVERIFY(r["main"].toBool());
        // B logs off and A logs off, each over the other's mark.
        QVERIFY((*b)({"logoff"})["login"].toBool());
        QCOMPARE(userStatus("ANA"), QString("OFFLINE"));
        r = (*a)({"logoff"});
        QVERIFY2(errorsOf(r).isEmpty(), qPrintable(errorsOf(r).join(" | ")));
        r = (*b)({"login", "ANA", "SENHA"});
        QVERIFY2(errorsOf(r).isEmpty(), qPrintable(errorsOf(r).join(" | ")));
        r = (*a)({"login", "ANA", "SENHA"});
        QVERIFY2(errorsOf(r).isEmpty(), qPrintable(errorsOf(r).join(" | ")));
        r = (*b)({"exit"});
        QVERIFY2(errorsOf(r).isEmpty(), qPrintable(errorsOf(r).join(" | ")));
        QCOMPARE(userStatus("ANA"), QString("OFFLINE"));
    }

    // Both copies take random steps on the same three orders; after every step the stored
    // rows must hold together.
    void randomInterleaving()
    {
        const QByteArray env = qgetenv("VARKO_SEED");
        const quint32 seed = env.isEmpty() ? QRandomGenerator::global()->generate() : env.toUInt();
        qInfo("%s: seed %u (VARKO_SEED=%u replays it)", engineName(m_engine), seed, seed);
        QRandomGenerator rnd(seed);
        const QStringList services = {"FORMATAÇÃO", "LIMPEZA", "REDE"};
        int refusals = 0, payments = 0;
        // The three orders the copies work on; a paid one makes room for a new one, opened
        // as the opening form opens it.
        QList<int> live = orders;
        // The steps a copy's forms offer now.
        const auto choose = [&](const QJsonObject& st) {
            QList<QStringList> offer;
            if (st.isEmpty() || (!st["workForm"].toBool() && !st["payment"].toBool()))
                offer << QStringList{"open", QString::number(live[rnd.bounded(3)])}
                      << QStringList{"open", QString::number(live[rnd.bounded(3)])}
                      << QStringList{"open", QString::number(orders[rnd.bounded(orders.size())])};
            if (st["workForm"].toBool() && !st["dialog"].toBool() && !st["payment"].toBool()) {
                offer << QStringList{"f2"} << QStringList{"f2"} << QStringList{"f3"}
                      << QStringList{"remove", QString::number(rnd.bounded(3))}
                      << QStringList{"close"};
            }
            if (st["dialog"].toBool())
                offer << QStringList{"add", services[rnd.bounded(3)],
                                     QString::number(1 + rnd.bounded(3))}
                      << QStringList{"add", services[rnd.bounded(3)], "1"} << QStringList{"esc"};
            if (st["payment"].toBool())
                offer << QStringList{"pay", "500"} << QStringList{"pay", "500"}
                      << QStringList{"travel", QString::number(rnd.bounded(20))}
                      << QStringList{"escpay"};
            if (offer.isEmpty())
                offer << QStringList{"state"};
            return offer[rnd.bounded(offer.size())];
        };
        for (int s = 0; s < 400; ++s) {
            // Now and then both copies act at the same moment (which of them writes first is
            // up to the database, so such a step may end either way on a replay).
            const bool together = rnd.bounded(4) == 0;
            QList<Copy*> acting;
            if (together)
                acting << a.get() << b.get();
            else
                acting << (rnd.bounded(2) == 0 ? a.get() : b.get());
            QStringList steps;
            for (Copy* copy : acting) {
                const QStringList step = choose(copy->last);
                steps << step.join(' ') + (copy == a.get() ? " by A" : " by B");
                copy->send(step);
            }
            const QString where =
                QString("seed %1, step %2 (%3)").arg(seed).arg(s).arg(steps.join(", "));
            for (Copy* copy : acting) {
                const QJsonObject r = copy->receive();
                QVERIFY2(!r.isEmpty(), qPrintable(where + ": no answer"));
                for (const QString& e : errorsOf(r)) {
                    ++refusals;
                    QVERIFY2(portuguese(e), qPrintable(where + ": " + e));
                }
                if (steps[acting.indexOf(copy)].startsWith("pay") && !r["payment"].toBool())
                    ++payments;
                // A refused write leaves the form on the order as stored (when the other
                // copy did not write at the same moment).
                if (!together && !errorsOf(r).isEmpty() && r["workForm"].toBool()) {
                    const int n = r["order"].toString().toInt();
                    const QString stored = storedTotal(db->connection(), n).toString();
                    // The payment form, when it stays open, shows it; else the work form.
                    const QString shown =
                        r[r["payment"].toBool() ? "paymentTotal" : "total"].toString();
                    QVERIFY2(
                        shown == stored || (shown.isEmpty() && stored == "R$0,00"),
                        qPrintable(where + ": the form shows " + shown + ", stored " + stored));
                    if (!r["payment"].toBool())
                        QVERIFY2(r["orderOpen"].toBool() == !storedPaid(n), qPrintable(where));
                }
            }
            const QString broken = checkStored();
            QVERIFY2(broken.isEmpty(), qPrintable(where + ": " + broken));
            for (int& n : live)
                if (storedPaid(n)) {
                    n = addOrder(db->connection(), QString("CLIENTE %1").arg(orders.size()));
                    orders << n;
                }
        }
        qInfo("%d refusals, %d payments", refusals, payments);
    }

private:
    void pay(Copy& copy, int n, const QString& received)
    {
        QVERIFY(copy({"open", QString::number(n)})["workForm"].toBool());
        // "Confirmar Ordem" is offered once "Incluir" was.
        QVERIFY(copy({"f2"})["dialog"].toBool());
        QVERIFY(!copy({"esc"})["dialog"].toBool());
        const QJsonObject confirmed = copy({"f3"});
        QVERIFY(confirmed["payment"].toBool());
        // An order still open is told confirmed, once stored, before its payment opens.
        const QJsonArray shown = confirmed["msgs"].toArray();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1]["kind"].toString(), QString("information"));
        QVERIFY(shown[1]["text"].toString().startsWith("Ordem de Serviço confirmada."));
        const QJsonObject r = copy({"pay", received});
        QVERIFY2(errorsOf(r).isEmpty(), qPrintable(errorsOf(r).join(" | ")));
        QVERIFY(!r["payment"].toBool() && !r["workForm"].toBool());
        QVERIFY(storedPaid(n));
    }

    static bool portuguese(const QString& text)
    {
        for (const QString& known :
             {QStringLiteral("A Ordem de Serviço "),
              QStringLiteral("Este registro foi alterado ou excluído por outro usuário")})
            if (text.startsWith(known))
                return true;
        return false;
    }

    bool storedPaid(int n)
    {
        Table t(db->connection(), "TBL_Ordem_Servico");
        t.addAllFields();
        t.setFilter(QString("Cod_Ordem=%1").arg(n));
        t.setFiltered(true);
        t.open();
        return t.fieldByName("Confirma").asBoolean();
    }

    QString userStatus(const QString& login)
    {
        Rows q = db->connection().select("SELECT \"Status\" FROM \"TbCadUso\" WHERE \"Login\" = ?",
                                         {login});
        return q.next() ? q.value(0).toString() : QString();
    }

    // What must hold of the stored rows at every moment.
    QString checkStored()
    {
        Connection& c = db->connection();
        QMap<qint64, StoredOrderRow> os;
        Table t(c, "TBL_Ordem_Servico");
        t.addAllFields();
        t.open();
        for (t.first(); !t.eof(); t.next())
            os[t.fieldByName("Cod_Ordem").asInteger()] = {
                t.fieldByName("Cod_Cliente").asString(), t.fieldByName("Confirma").asBoolean(),
                t.fieldByName("Valor_Nota_1").asMoney(), t.fieldByName("Deslocamento").asMoney()};
        QMap<qint64, QList<ItemRow>> items;
        Table i(c, "TBL_Itens_Ordem_Servico");
        i.addAllFields();
        i.open();
        for (i.first(); !i.eof(); i.next()) {
            const ItemRow row{
                i.fieldByName("Cod_Iten_Ordem").asInteger(), i.fieldByName("Cod_Ordem").asInteger(),
                i.fieldByName("Cod_Ordem").isNull(), i.fieldByName("Sub_Total").asMoney()};
            if (row.orderNull || !os.contains(row.order))
                return QString("item %1 stored without its order").arg(row.key);
            items[row.order].append(row);
        }
        if (os.size() != orders.size())
            return QString("%1 orders stored, %2 opened").arg(os.size()).arg(orders.size());
        for (auto it = os.begin(); it != os.end(); ++it) {
            if (it->client.isEmpty())
                return QString("order %1 stored without a client").arg(it.key());
            Money sum = it->charge;
            QSet<qint64> keys;
            for (const ItemRow& r : items[it.key()]) {
                sum += r.subTotal;
                keys.insert(r.key);
            }
            if (sum != it->total)
                return QString("order %1: total %2, items plus travel charge %3")
                    .arg(it.key())
                    .arg(it->total.toString(), sum.toString());
            if (it->paid) {
                if (!paidItems.contains(it.key()))
                    paidItems[it.key()] = keys;
                else if (paidItems[it.key()] != keys)
                    return QString("the items of paid order %1 changed").arg(it.key());
            }
        }
        return {};
    }

    Engine m_engine;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Copy> a, b;
    QList<int> orders;
    QMap<qint64, QSet<qint64>> paidItems;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--copy") == 0) {
        // The offscreen platform's notes on what it cannot do would drown the test's output.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type != QtDebugMsg && !m.startsWith("This plugin does not support"))
                std::fprintf(stderr, "copy: %s\n", qPrintable(m));
        });
        CopyOfTheProgram copy(QString::fromLocal8Bit(argv[2]));
        return app.exec();
    }
    return test::runOnEngine<TstTwoCopies>(argc, argv);
}

#include "tst_two_copies.moc"
