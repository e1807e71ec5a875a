// Two copies of the program on one database, each a process running the forms: what copy B
// (or this test's process, writing through table objects of its own) commits shows on copy
// A's open screens by itself, within a second, no key pressed on A: the work form, the
// client picker and the client register.
#include "EngineTestMain.h"
#include "OpeningSupport.h"
#include "TwoCopiesSupport.h"

#include "data/ChangeWatcher.h"
#include "data/Password.h"
#include "orders/OrderStages.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace varko;
using namespace varko::test;

class TstLiveScreens : public QObject
{
    Q_OBJECT
public:
    explicit TstLiveScreens(Engine engine) : m_engine(engine) {}

private:
    // Asks copy A what it shows until `shows` holds, for at most a second after the other
    // copy's commit; answers whether it came in time, and leaves A's last answer in `last`.
    bool showsWithinASecond(const std::function<bool(const QJsonObject&)>& shows)
    {
        QElapsedTimer t;
        t.start();
        do {
            if (shows((*a)({"look"})))
                return true;
            QTest::qWait(20);
        } while (t.elapsed() < 1000);
        return false;
    }

    int addClient(const QString& name, const QString& city)
    {
        return addRow(db->connection(), "TbCliente",
                      {{"Razao_Social", name}, {"Nome", name}, {"Cidade", city}});
    }
    // This process is the other copy: it writes through a table object of its own.
    void writeClient(int key, const QString& column, const QString& text)
    {
        Table t(db->connection(), "TbCliente");
        t.addAllFields();
        t.setFilter(QString("Codigo_Cliente=%1").arg(key));
        t.setFiltered(true);
        t.open();
        if (text.isNull()) {
            t.deleteRow();
            return;
        }
        t.edit();
        t.fieldByName(column).setText(text);
        t.post();
    }

    Engine m_engine;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Copy> a, b;
    int n = 0;

private slots:
    void init()
    {
        db = std::make_unique<TestDatabase>(m_engine);
        Connection& c = db->connection();
        n = addOrder(c, "MARIA DA SILVA");
        addService(c, "FORMATAÇÃO", "10");
        addService(c, "LIMPEZA", "25,50");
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

    // B adds an item to the order A has open: A's items and total follow, with a line
    // saying so; A's own item added before is no news to A.
    void workFormShowsAnItemAddedElsewhere()
    {
        const QString order = orderNumberText(n);
        QVERIFY((*a)({"open", QString::number(n)})["workForm"].toBool());
        (*a)({"f2"});
        QVERIFY(errorsOf((*a)({"add", "LIMPEZA", "1"})).isEmpty());
        QJsonObject r = (*a)({"esc"});
        QCOMPARE(r["total"].toString(), QString("R$25,50"));
        QCOMPARE(r["items"].toInt(), 1);
        QTest::qWait(3 * ChangeWatcher::kIntervalMs);
        QCOMPARE((*a)({"look"})["note"].toString(), QString());

        (*b)({"open", QString::number(n)});
        (*b)({"f2"});
        QVERIFY(errorsOf((*b)({"add", "FORMATAÇÃO", "2"})).isEmpty());
        (*b)({"esc"});
        QVERIFY(showsWithinASecond([](const QJsonObject& s) {
            return s["total"].toString() == "R$45,50" && s["items"].toInt() == 2;
        }));
        r = a->last;
        QCOMPARE(r["note"].toString(),
                 QString("A Ordem de Serviço %1 foi alterada em outro computador: serviços e "
                         "total atualizados.")
                     .arg(order));
        QVERIFY(r["orderOpen"].toBool());
        QVERIFY(r["f3"].toBool());
        // A goes on with the order as stored now.
        r = (*a)({"f3"});
        QVERIFY2(errorsOf(r).isEmpty(), qPrintable(errorsOf(r).join(" | ")));
        QCOMPARE(r["paymentTotal"].toString(), QString("R$45,50"));
    }

    // A's payment form is on top of its work form when B adds an item: the work form behind
    // shows the new total at once.
    void workFormBehindThePaymentFormFollows()
    {
        (*a)({"open", QString::number(n)});
        (*a)({"f2"});
        (*a)({"add", "LIMPEZA", "1"});
        (*a)({"esc"});
        QVERIFY((*a)({"f3"})["payment"].toBool());

        (*b)({"open", QString::number(n)});
        (*b)({"f2"});
        QVERIFY(errorsOf((*b)({"add", "FORMATAÇÃO", "1"})).isEmpty());
        (*b)({"esc"});
        QVERIFY(showsWithinASecond(
            [](const QJsonObject& s) { return s["total"].toString() == "R$35,50"; }));
        QVERIFY(a->last["payment"].toBool());
    }

    // B pays the order A has open: A says so and takes no more writes to it.
    void workFormShowsAnOrderPaidElsewhere()
    {
        QVERIFY((*a)({"open", QString::number(n)})["f2"].toBool());
        (*b)({"open", QString::number(n)});
        (*b)({"f2"});
        (*b)({"add", "LIMPEZA", "1"});
        (*b)({"esc"});
        QVERIFY((*b)({"f3"})["payment"].toBool());
        QVERIFY(errorsOf((*b)({"pay", "30"})).isEmpty());
        QVERIFY(showsWithinASecond([](const QJsonObject& s) { return !s["orderOpen"].toBool(); }));
        const QJsonObject r = a->last;
        QCOMPARE(r["note"].toString(),
                 QString("A Ordem de Serviço %1 foi concluída em outro computador.")
                     .arg(orderNumberText(n)));
        QCOMPARE(r["total"].toString(), QString("R$25,50"));
        QVERIFY(!r["f2"].toBool() && !r["f3"].toBool() && !r["f6"].toBool());
    }

    // B works logged in as JOAO: A's line names him for an item added and for the payment.
    void workFormNamesWhoChangedTheOrder()
    {
        db->connection().exec("INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Senha\", "
                              "\"ConfSenha\", \"Acesso\") VALUES (?, ?, ?, ?, ?)",
                              {"JOAO", "JOAO", password::hash("SENHA"), "", "BÁSICO"});
        QVERIFY((*b)({"loginform"})["login"].toBool());
        QVERIFY((*b)({"login", "JOAO", "SENHA"})["main"].toBool());
        const QString order = orderNumberText(n);
        QVERIFY((*a)({"open", QString::number(n)})["workForm"].toBool());

        (*b)({"open", QString::number(n)});
        (*b)({"f2"});
        QVERIFY(errorsOf((*b)({"add", "LIMPEZA", "1"})).isEmpty());
        (*b)({"esc"});
        QVERIFY(showsWithinASecond([](const QJsonObject& s) { return s["items"].toInt() == 1; }));
        QCOMPARE(a->last["note"].toString(),
                 QString("A Ordem de Serviço %1 foi alterada em outro computador por JOAO: "
                         "serviços e total atualizados.")
                     .arg(order));
        QVERIFY((*b)({"f3"})["payment"].toBool());
        QVERIFY(errorsOf((*b)({"pay", "30"})).isEmpty());
        QVERIFY(showsWithinASecond([](const QJsonObject& s) { return !s["orderOpen"].toBool(); }));
        QCOMPARE(a->last["note"].toString(),
                 QString("A Ordem de Serviço %1 foi concluída em outro computador por JOAO.")
                     .arg(order));
    }

    // Another copy cancels the order A has open: A shows the stage, says who cancelled it
    // (from the stage's history: that copy named no login) and takes no more writes.
    void workFormShowsAnOrderCancelledElsewhere()
    {
        QVERIFY((*a)({"open", QString::number(n)})["f2"].toBool());
        changeStage(db->connection(), n, Stage::Cancelado, "ANA", kAdvancedLevel);
        QVERIFY(showsWithinASecond([](const QJsonObject& s) { return !s["f2"].toBool(); }));
        const QJsonObject r = a->last;
        QCOMPARE(r["note"].toString(),
                 QString("A Ordem de Serviço %1 foi cancelada em outro computador por ANA.")
                     .arg(orderNumberText(n)));
        QCOMPARE(r["stage"].toString(), QString("Etapa: Cancelado"));
        QVERIFY(!r["f3"].toBool() && !r["f6"].toBool());
    }

    // Another copy takes back the cancellation of the order A has open: A shows the stage it
    // returned to, says so, and takes writes again as they were before the cancellation (the
    // order confirmed).
    void workFormFollowsACancellationTakenBackElsewhere()
    {
        Connection& c = db->connection();
        QVERIFY((*a)({"open", QString::number(n)})["f2"].toBool());
        (*a)({"f2"});
        QVERIFY(errorsOf((*a)({"add", "LIMPEZA", "1"})).isEmpty());
        QJsonObject r = (*a)({"esc"});
        QVERIFY(r["f3"].toBool() && !r["f6"].toBool());
        const QJsonObject before = (*a)({"look"});
        changeStage(c, n, Stage::Cancelado, "ANA", kAdvancedLevel);
        QVERIFY(showsWithinASecond([](const QJsonObject& s) { return !s["f3"].toBool(); }));
        QCOMPARE(a->last["stage"].toString(), QString("Etapa: Cancelado"));
        QVERIFY(!a->last["f2"].toBool());

        const std::optional<Stage> back = stageBeforeCancellation(c, n);
        QVERIFY(back.has_value());
        changeStage(c, n, *back, "BETO", kAdvancedLevel);
        QVERIFY(showsWithinASecond([](const QJsonObject& s) { return s["f3"].toBool(); }));
        r = a->last;
        QCOMPARE(r["stage"].toString(), QString("Etapa: %1").arg(stageText(*back)));
        QCOMPARE(r["note"].toString(),
                 QString("O cancelamento da Ordem de Serviço %1 foi desfeito em outro computador "
                         "por BETO.")
                     .arg(orderNumberText(n)));
        for (const char* key : {"f2", "f3", "f6"})
            QCOMPARE(r[key].toBool(), before[key].toBool());
        QVERIFY(r["orderOpen"].toBool());
        // The write is carried out: the order confirmed, on to its payment.
        r = (*a)({"f3"});
        QVERIFY2(errorsOf(r).isEmpty(), qPrintable(errorsOf(r).join(" | ")));
        QCOMPARE(r["paymentTotal"].toString(), QString("R$25,50"));
    }

    // The desk, on the open orders of a client searched by name, follows what the other
    // copies commit: a stage changed, an order added, a total changed; an order paid leaves
    // the list with a note naming who; the search typed, the chosen order and the focus stay.
    void deskFollowsOrdersChangedElsewhere()
    {
        db->connection().exec("INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Senha\", "
                              "\"ConfSenha\", \"Acesso\") VALUES (?, ?, ?, ?, ?)",
                              {"JOAO", "JOAO", password::hash("SENHA"), "", "BÁSICO"});
        QList<int> orders{n};
        for (int i = 0; i < 4; ++i)
            orders << addOrder(db->connection(), "MARIA DA SILVA");
        addOrder(db->connection(), "JOSE SOUZA");
        const auto numbers = [](const QJsonObject& s) {
            QList<int> out;
            for (const QJsonValue& r : s["deskRows"].toArray())
                out << r.toArray()[0].toInt();
            return out;
        };
        const auto cell = [](const QJsonObject& s, int number, int column) {
            for (const QJsonValue& r : s["deskRows"].toArray())
                if (r.toArray()[0].toInt() == number)
                    return r.toArray()[column].toString();
            return QString("(not shown)");
        };
        QJsonObject r = (*a)({"desk", "1", "maria"});
        QCOMPARE(numbers(r), (QList<int>{orders[4], orders[3], orders[2], orders[1], n}));
        r = (*a)({"deskrow", "2"});
        QCOMPARE(r["deskCurrent"].toInt(), orders[2]);
        const QString counts = r["deskCounts"].toString();

        changeStage(db->connection(), orders[2], Stage::EmAnalise, "ANA", "BÁSICO");
        QVERIFY(showsWithinASecond([&](const QJsonObject& s) {
            return cell(s, orders[2], 1) == stageText(Stage::EmAnalise);
        }));
        QVERIFY(a->last["deskCounts"].toString() != counts);
        const int added = addOrder(db->connection(), "MARIA DA SILVA");
        QVERIFY(
            showsWithinASecond([&](const QJsonObject& s) { return numbers(s).value(0) == added; }));
        r = a->last;
        QCOMPARE(r["deskCurrent"].toInt(), orders[2]);
        QCOMPARE(r["deskTyped"].toString(), QString("maria"));
        QVERIFY(r["deskFocus"].toBool());
        QCOMPARE(r["deskNote"].toString(), QString());

        QVERIFY((*b)({"loginform"})["login"].toBool());
        QVERIFY((*b)({"login", "JOAO", "SENHA"})["main"].toBool());
        (*b)({"open", QString::number(n)});
        (*b)({"f2"});
        QVERIFY(errorsOf((*b)({"add", "LIMPEZA", "1"})).isEmpty());
        (*b)({"esc"});
        QVERIFY(
            showsWithinASecond([&](const QJsonObject& s) { return cell(s, n, 2) == "R$25,50"; }));
        QVERIFY((*b)({"f3"})["payment"].toBool());
        QVERIFY(errorsOf((*b)({"pay", "30"})).isEmpty());
        QVERIFY(showsWithinASecond([&](const QJsonObject& s) { return !numbers(s).contains(n); }));
        r = a->last;
        QCOMPARE(r["deskNote"].toString(),
                 QString("A Ordem de Serviço %1 foi alterada em outro computador por JOAO e "
                         "saiu da lista.")
                     .arg(orderNumberText(n)));
        QCOMPARE(r["deskCurrent"].toInt(), orders[2]);
        QCOMPARE(r["deskTyped"].toString(), QString("maria"));
    }

    // The picker lists a client added and a client renamed elsewhere; the row chosen, the
    // letters typed and the focus stay as they were.
    void pickerFollowsClientsAddedAndChangedElsewhere()
    {
        QList<int> keys;
        for (int i = 1; i <= 60; ++i)
            keys << addClient(QString("CLIENTE %1").arg(i, 3, 10, QChar('0')), "RECIFE");
        QJsonObject r = (*a)({"picker", "CLIENTE 03"});
        QCOMPARE(r["pickerCurrent"].toString(), QString("CLIENTE 030"));
        const int rows = r["pickerRows"].toInt();
        const int scroll = r["pickerScroll"].toInt();

        addClient("ANTONIO NOVO", "OLINDA");
        writeClient(keys[9], "Razao_Social", "CLIENTE 010 B");
        QVERIFY(showsWithinASecond(
            [rows](const QJsonObject& s) { return s["pickerRows"].toInt() == rows + 1; }));
        r = a->last;
        // The grid stays where it was: one row came in above the rows in view.
        QVERIFY2(std::abs(r["pickerScroll"].toInt() - scroll) <= 1,
                 qPrintable(QString("%1 -> %2").arg(scroll).arg(r["pickerScroll"].toInt())));
        QCOMPARE(r["pickerCurrent"].toString(), QString("CLIENTE 030"));
        QCOMPARE(r["pickerTyped"].toString(), QString("CLIENTE 03"));
        QVERIFY(r["pickerFocus"].toBool());
        // The row deleted elsewhere leaves the list, the current one stays.
        writeClient(keys[0], "Razao_Social", QString());
        QVERIFY(showsWithinASecond(
            [rows](const QJsonObject& s) { return s["pickerRows"].toInt() == rows; }));
        QCOMPARE(a->last["pickerCurrent"].toString(), QString("CLIENTE 030"));
    }

    // The register shows a client changed elsewhere, never over what is being typed, and
    // says so when the client shown is deleted elsewhere.
    void registerFollowsAClientChangedElsewhere()
    {
        const int ana = addClient("ANA", "RECIFE");
        const int bruno = addClient("BRUNO", "RECIFE");
        QJsonObject r = (*a)({"register", "ANA"});
        QCOMPARE(r["registerName"].toString(), QString("ANA"));
        QCOMPARE(r["registerCity"].toString(), QString("RECIFE"));

        writeClient(ana, "Cidade", "OLINDA");
        QVERIFY(showsWithinASecond(
            [](const QJsonObject& s) { return s["registerCity"].toString() == "OLINDA"; }));
        QCOMPARE(a->last["registerNote"].toString(), QString());

        // Typed into, not yet saved: what the other copy writes waits.
        (*a)({"typecity", "CARUARU"});
        writeClient(ana, "Cidade", "PAULISTA");
        writeClient(bruno, "Cidade", "IGARASSU");
        QTest::qWait(3 * ChangeWatcher::kIntervalMs + 200);
        QCOMPARE((*a)({"look"})["registerCity"].toString(), QString("CARUARU"));
    }

    void registerSaysTheClientShownWasDeletedElsewhere()
    {
        addClient("ANA", "RECIFE");
        const int bruno = addClient("BRUNO", "RECIFE");
        addClient("CARLA", "RECIFE");
        QCOMPARE((*a)({"register", "BRUNO"})["registerName"].toString(), QString("BRUNO"));
        writeClient(bruno, "Cidade", QString());
        QVERIFY(showsWithinASecond(
            [](const QJsonObject& s) { return !s["registerNote"].toString().isEmpty(); }));
        QCOMPARE(a->last["registerNote"].toString(),
                 QString("O cadastro exibido foi excluído em outro computador."));
        QCOMPARE(a->last["registerRows"].toInt(), 2);
        QVERIFY(a->last["registerName"].toString() != "BRUNO");
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--copy") == 0) {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type != QtDebugMsg && !m.startsWith("This plugin does not support"))
                std::fprintf(stderr, "copy: %s\n", qPrintable(m));
        });
        CopyOfTheProgram copy(QString::fromLocal8Bit(argv[2]));
        return app.exec();
    }
    return test::runOnEngine<TstLiveScreens>(argc, argv);
}
#include "tst_live_screens.moc"
