// The desk's search on one engine (named on the command line): a table of queries over a small
// shop gives the same rows in the same order on both engines (accents and case ignored, CPF
// with and without punctuation, telephone, order number, dates, stage, status, one client);
// pages walked across their boundaries give every match once, in order, whether the words
// are rare or common; a database of the version before the search finds its old orders once
// brought up to date; a write through the program keeps the words right.
#include "EngineTestMain.h"
#include "ShopRows.h"
#include "TestDatabase.h"

#include "data/Connection.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "data/SearchWords.h"
#include "data/Table.h"
#include "orders/OrderSearch.h"

#include <QTest>
#include <memory>

using namespace varko;

// QtTest carries a whole OrderQuery in one column of the data table, and addColumn and QFETCH need
// the type known to Qt's meta-type system. The macro specialises a Qt template, so it stands at
// global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(varko::OrderQuery)

namespace {

// The strings are UTF-8 literals, which addShop decodes with fromUtf8 so that the accents survive
// on either engine.
struct ClientRow
{
    const char* name;
    const char* cpf;
    const char* cnpj;
    const char* phone;
};

// The stored forms differ on purpose: two telephones are punctuated and Ana's is bare digits, and
// both José's and Ana's begin with 81. Changing a digit here can change the expected numbers of
// several queries below.
const ClientRow kClients[] = {
    {"José da Conceição", "123.456.789-01", "", "(81) 3333-4444"},
    {"MARIA SILVA LTDA", "", "45.678.912/0001-90", "(11) 98888-7777"},
    {"Ana Souza", "987.654.321-00", "", "8132221111"},
};

struct OrderFixtureRow
{
    // The client's name exactly as in kClients, since an order refers to its client by name.
    // "Cliente Avulso" has no client row, so only the order itself can supply its words.
    const char* client;
    const char* equipment;
    const char* problem;
    // Day first: "05/01/2026" is read back below as 5 January 2026.
    const char* entry;
    const char* paid; // "" while open
    const char* total;
    Stage stage;
};

// Numbers 1 to 8, in this order.
const OrderFixtureRow kOrders[] = {
    {"José da Conceição", "Notebook Dell\nCarregador original", "Não liga", "05/01/2026",
     "10/01/2026", "150", Stage::Entregue},
    {"MARIA SILVA LTDA", "Impressora HP", "Papel enroscando", "20/01/2026", "", "0",
     Stage::AguardandoPecas},
    {"Ana Souza", "iPhone 11", "Tela quebrada", "01/02/2026", "03/02/2026", "320,5",
     Stage::Entregue},
    {"José da Conceição", "Notebook Lenovo", "Teclado falhando", "10/02/2026", "", "0",
     Stage::ProntoParaRetirada},
    {"Cliente Avulso", "Monitor", "Sem imagem", "01/03/2026", "", "0", Stage::Cancelado},
    {"MARIA SILVA LTDA", "Notebook Acer", "Lento", "05/03/2026", "09/03/2026", "99,9",
     Stage::Entregue},
    {"Ana Souza", "Desktop", "Não liga; cheiro de queimado", "15/03/2026", "", "0",
     Stage::Recebido},
    {"José da Conceição", "Tablet Samsung", "Bateria", "20/03/2026", "", "0",
     Stage::ProntoParaRetirada},
};

// The current stage of an order as the stage table holds it.
void setStage(Connection& c, int order, Stage s)
{
    // Whatever stage row the order already has goes first, so exactly one is left after the
    // insert.
    c.exec("DELETE FROM \"TBL_Etapa_Atual\" WHERE \"Cod_Ordem\" = ?", {order});
    c.exec("INSERT INTO \"TBL_Etapa_Atual\" (\"Cod_Ordem\", \"Etapa\", \"Cod_Etapa\") VALUES "
           "(?, ?, ?)",
           {order, stageText(s), order});
}

// Expects a database without orders: the numbers 1 to 8 that the tests name come from the order of
// insertion. The stage is set after the order is written because it needs the number addRow
// returns.
void addShop(Connection& c)
{
    for (const ClientRow& r : kClients)
        test::addRow(c, "TbCliente",
                     {{"Razao_Social", QString::fromUtf8(r.name)},
                      {"CPF", QString::fromUtf8(r.cpf)},
                      {"CGC", QString::fromUtf8(r.cnpj)},
                      {"Fone", QString::fromUtf8(r.phone)}});
    for (const OrderFixtureRow& r : kOrders) {
        // An empty payment date means unpaid: Confirma is "False" and Data_Retirada is not given
        // at all. The cancelled order 5 is also unpaid, so only its stage tells it from an open
        // one.
        const bool paid = *r.paid != 0;
        QMap<QString, QString> values{{"Cod_Cliente", QString::fromUtf8(r.client)},
                                      {"Desc_Equip", QString::fromUtf8(r.equipment)},
                                      {"Desc_Prob", QString::fromUtf8(r.problem)},
                                      {"Data_Entrada", r.entry},
                                      {"Valor_Nota_1", r.total},
                                      {"Confirma", paid ? "True" : "False"}};
        if (paid)
            values["Data_Retirada"] = r.paid;
        const int n = test::addRow(c, "TBL_Ordem_Servico", values);
        setStage(c, n, r.stage);
    }
}

// Keeps the order of the rows, so comparing the lists checks the sorting as well as the matches.
QList<int> numbersOf(const std::vector<OrderRow>& rows)
{
    QList<int> out;
    for (const OrderRow& r : rows)
        out << r.number;
    return out;
}

// Sets the words only; dates, client, stage and status keep the defaults of OrderQuery.
OrderQuery text(const QString& t)
{
    OrderQuery q;
    q.text = t;
    return q;
}

} // namespace

// Each test builds its own TestDatabase on m_engine and shares nothing else, so the tests can run
// alone or in any order.
class TstOrderSearch : public QObject
{
    Q_OBJECT
public:
    explicit TstOrderSearch(Engine e) : m_engine(e) {}

private slots:
    // Each row pairs a query with the exact list it must give, newest first. A list that is too
    // long, too short or in another order fails.
    void queriesFindTheirOrders_data()
    {
        QTest::addColumn<OrderQuery>("query");
        QTest::addColumn<QList<int>>("numbers");
        const auto row = [](const char* name, const OrderQuery& q, const QList<int>& n) {
            QTest::newRow(name) << q << n;
        };
        // Starts from a query of words and lets the lambda set the other filters on it by
        // reference, so a row shows only what it changes.
        const auto withText = [](const char* t, auto change) {
            OrderQuery q = text(QString::fromUtf8(t));
            change(q);
            return q;
        };
        const auto none = [](OrderQuery&) {};
        row("everything, newest first", text(""), {8, 7, 6, 5, 4, 3, 2, 1});
        row("name without accents", text("conceicao"), {8, 4, 1});
        row("name in capitals with accents", text("CONCEIÇÃO"), {8, 4, 1});
        // Each typed word has to match, and the beginning of a word is enough: "conc" finds
        // "Conceição".
        row("pieces of the name", text("jose conc"), {8, 4, 1});
        row("a word of a company", text("maria"), {6, 2});
        row("a prefix of the equipment", text("note"), {6, 4, 1});
        row("two words of the equipment", text("notebook lenovo"), {4});
        row("a word of the equipment's second line", text("carregador"), {1});
        row("a word of the problem, accents typed", text("não liga"), {7, 1});
        row("a word of the problem, without them", text("nao LIGA"), {7, 1});
        row("a prefix of the problem", text("queim"), {7});
        row("a name no client has", text("avulso"), {5});
        row("nothing matches", text("xyz"), {});
        row("CPF with punctuation", text("123.456.789-01"), {8, 4, 1});
        row("CPF without punctuation", text("12345678901"), {8, 4, 1});
        // Part of a CPF is compared by its digits: 123456 begins 12345678901, which brings José's
        // three orders.
        row("a piece of a CPF", text("123.456"), {8, 4, 1});
        row("CNPJ", text("45.678.912/0001-90"), {6, 2});
        row("CNPJ digits", text("45678912000190"), {6, 2});
        row("telephone", text("(81) 3333-4444"), {8, 4, 1});
        // The digits may also match past the beginning: 33334444 is the end of 8133334444.
        row("telephone without area code", text("3333-4444"), {8, 4, 1});
        row("telephone digits", text("33334444"), {8, 4, 1});
        row("telephone stored without punctuation", text("3222-1111"), {7, 3});
        // 81 begins the telephones of José (orders 1, 4, 8) and Ana (3, 7), whether stored with
        // punctuation or without.
        row("an area code", text("(81)"), {8, 7, 4, 3, 1});
        row("CPF and a word", text("123.456.789-01 tablet"), {8});
        // A bare number means the order of that number only, although a 4 also occurs in the CPF
        // and telephone of other orders' clients.
        row("an order number", text("4"), {4});
        row("an order number as shown", text("00004"), {4});
        row("a number beside a word of the order", text("4 notebook"), {4});
        // Next to another word, 11 may be a word of the order, here from "iPhone 11". Typed alone,
        // as in the next row, it is an order number, and there is no order 11.
        row("a number that is a word beside another", text("iphone 11"), {3});
        row("a number alone is an order number", text("11"), {});
        // Both parts must hold for the same order: number 4 is a notebook and the tablet is number
        // 8, so nothing is found.
        row("a number and a word of another order", text("4 tablet"), {});
        row("one client",
            withText("", [](OrderQuery& q) { q.client = QString::fromUtf8("MARIA SILVA LTDA"); }),
            {6, 2});
        row("one client and a word",
            withText("tablet",
                     [](OrderQuery& q) { q.client = QString::fromUtf8("José da Conceição"); }),
            {8});
        // Unlike the typed words, the client filter does not ignore case or accents.
        row("one client is its exact name",
            withText("", [](OrderQuery& q) { q.client = QString::fromUtf8("jose da conceicao"); }),
            {});
        // Both ends of the range count: order 3 entered on the first day, 1 February, and order 6
        // on the last, 5 March.
        row("entry dates",
            withText("",
                     [](OrderQuery& q) {
                         q.from = QDate(2026, 2, 1);
                         q.to = QDate(2026, 3, 5);
                     }),
            {6, 5, 4, 3});
        row("entry from a day on", withText("", [](OrderQuery& q) { q.from = QDate(2026, 3, 15); }),
            {8, 7});
        // Here the payment date decides: order 3 was paid on 3 February and order 6 on 9 March.
        // Order 1, paid on 10 January, falls outside, and unpaid orders have no date to compare.
        row("payment dates",
            withText("",
                     [](OrderQuery& q) {
                         q.from = QDate(2026, 2, 1);
                         q.to = QDate(2026, 3, 31);
                         q.dateKind = DateKind::Payment;
                     }),
            {6, 3});
        row("a stage", withText("", [](OrderQuery& q) { q.stage = Stage::ProntoParaRetirada; }),
            {8, 4});
        row("a stage and a name", withText("ana", [](OrderQuery& q) { q.stage = Stage::Entregue; }),
            {3});
        // Orders 2, 4, 5, 7 and 8 are unpaid, but 5 is cancelled and so is not counted as open.
        row("open", withText("", [](OrderQuery& q) { q.status = OrderStatus::Open; }),
            {8, 7, 4, 2});
        row("closed", withText("", [](OrderQuery& q) { q.status = OrderStatus::Closed; }),
            {6, 3, 1});
        row("cancelled", withText("", [](OrderQuery& q) { q.status = OrderStatus::Cancelled; }),
            {5});
        row("a cancelled order is not open",
            withText("monitor", [](OrderQuery& q) { q.status = OrderStatus::Open; }), {});
        row("open orders of a name",
            withText("conceicao", [](OrderQuery& q) { q.status = OrderStatus::Open; }), {8, 4});
        Q_UNUSED(none);
    }
    void queriesFindTheirOrders()
    {
        QFETCH(OrderQuery, query);
        QFETCH(QList<int>, numbers);
        test::TestDatabase db(m_engine);
        addShop(db.connection());
        OrderSearch search(db.connection());
        // Starting from 0 gives the newest orders first, and a limit of 50 is well above the eight
        // orders, so one page holds the full answer.
        QCOMPARE(numbersOf(search.page(query, 0, 50)), numbers);
    }

    void rowsCarryWhatTheDeskShows()
    {
        test::TestDatabase db(m_engine);
        addShop(db.connection());
        OrderSearch search(db.connection());
        const std::vector<OrderRow> rows = search.page(text("dell"), 0, 10);
        QCOMPARE(rows.size(), size_t(1));
        const OrderRow& paid = rows.front();
        QCOMPARE(paid.number, 1);
        QCOMPARE(paid.entry, QDate(2026, 1, 5));
        QCOMPARE(paid.client, QString::fromUtf8("José da Conceição"));
        // Only the first line of the equipment is shown; the second, "Carregador original", is
        // searchable but left out of the row.
        QCOMPARE(paid.equipment, QString("Notebook Dell"));
        QCOMPARE(paid.stage, QString("Entregue"));
        QCOMPARE(paid.total, Money::parse("150"));
        QCOMPARE(paid.paid, std::optional<QDate>(QDate(2026, 1, 10)));
        QVERIFY(paid.paidFlag);

        const OrderRow open = search.page(text("lenovo"), 0, 10).at(0);
        QCOMPARE(open.stage, QString::fromUtf8("Pronto para retirada"));
        QVERIFY(!open.paid);
        QVERIFY(!open.paidFlag);
    }

    void countsPerStageLeaveOutDeliveredAndCancelled()
    {
        test::TestDatabase db(m_engine);
        addShop(db.connection());
        const auto counts = OrderSearch(db.connection()).stageCounts();
        std::vector<std::pair<Stage, int>> expected;
        // The expected list follows allStages() and keeps stages with no orders, at 0. Orders 4
        // and 8 make the 2; order 2 and order 7 make the two 1s.
        for (Stage s : allStages())
            if (s != Stage::Entregue && s != Stage::Cancelado)
                expected.emplace_back(s, s == Stage::ProntoParaRetirada                        ? 2
                                         : s == Stage::AguardandoPecas || s == Stage::Recebido ? 1
                                                                                               : 0);
        QVERIFY(counts == expected);
    }

    // Rare, middling and common words and a CPF over 3000 orders, a page at a time: each walk
    // gives every match once, newest first, whichever way the search reads them.
    void pagesWalkAcrossTheirBoundaries_data()
    {
        QTest::addColumn<QString>("typed");
        // 0 is a special case: only order 1234 matches, as the expected list below is built.
        QTest::addColumn<int>("every"); // the orders that match: every n-th
        QTest::addColumn<int>("limit");
        // 97 goes into 3000 thirty times, so pages of 10 end exactly on a full third page and a
        // fourth, empty one must end the walk.
        QTest::newRow("rare") << "raro" << 97 << 10;
        QTest::newRow("middling") << "medio" << 3 << 10;
        QTest::newRow("common") << "comum" << 1 << 10;
        QTest::newRow("rare, a large page") << "raro" << 97 << 25;
        QTest::newRow("a number") << "1234" << 0 << 10;
        // The client's CPF: every order, read through the index of the client's digits.
        QTest::newRow("a CPF") << "555.444" << 1 << 40;
    }
    void pagesWalkAcrossTheirBoundaries()
    {
        QFETCH(QString, typed);
        QFETCH(int, every);
        QFETCH(int, limit);
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        test::addRow(c, "TbCliente", {{"Razao_Social", "Cliente"}, {"CPF", "555.444.333-22"}});
        {
            // The block ends the transaction before the search starts: all 3000 orders and their
            // words are committed together.
            Transaction tx(c);
            const TableDef& orders = *schema::table("TBL_Ordem_Servico");
            for (int i = 1; i <= 3000; ++i) {
                QString problem = "comum";
                if (i % 3 == 0)
                    problem += " medio";
                if (i % 97 == 0)
                    problem += " raro";
                Rows r = c.exec("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\", "
                                "\"Desc_Equip\", \"Desc_Prob\") VALUES (?, ?, ?) RETURNING "
                                "\"Cod_Ordem\"",
                                {"Cliente", "Notebook", problem});
                QVERIFY(r.next());
                // The plain INSERT does not go through the table objects, so the words of the
                // order are written here explicitly, in the same transaction.
                searchwords::rowWritten(c, orders, r.value(0));
            }
            tx.commit();
        }
        QList<int> expected;
        // Relies on the fresh database numbering the orders 1 to 3000, so that i is both the loop
        // count and the order number.
        for (int i = 3000; i >= 1; --i)
            if (every == 0 ? i == 1234 : i % every == 0)
                expected << i;
        OrderSearch search(c);
        QList<int> walked;
        // The walk continues from the last number seen, not from a count of rows skipped; 0 begins
        // at the newest.
        int below = 0;
        // The limit of 400 only stops a walk that never reaches an empty page. The longest one
        // needs 301 calls: 3000 orders by tens, and the empty page.
        for (int pages = 0; pages < 400; ++pages) {
            const std::vector<OrderRow> rows = search.page(text(typed), below, limit);
            QVERIFY(int(rows.size()) <= limit);
            if (rows.empty())
                break;
            walked << numbersOf(rows);
            below = rows.back().number;
        }
        QCOMPARE(walked, expected);
    }

    // A database of the version before the search, with orders and clients written by that
    // program: brought up to date, its old orders are found by their words and CPF.
    void upgradedDatabaseFindsItsOldOrders()
    {
        test::TestDatabase db(m_engine, false);
        Connection& c = db.connection();
        const int before = 3; // the version before the search words
        {
            Transaction tx(c);
            test::makeFirstVersion(c);
            // makeFirstVersion has already built version 1, so only the statements of versions 2
            // and 3 run here, those of the engine under test.
            for (const schema::Version& v : schema::versions())
                if (v.number > 1 && v.number <= before)
                    for (const QString& sql : v.statements(m_engine))
                        c.exec(sql);
            tx.commit();
        }
        test::stampVersion(c, before);
        // Plain SQL without rowWritten, so these rows get no search words when written; the
        // upgrade has to make them from the stored text.
        c.exec("INSERT INTO \"TbCliente\" (\"Razao_Social\", \"CPF\") VALUES (?, ?)",
               {QString::fromUtf8("Élio Gonçalves"), "111.222.333-44"});
        for (const char* equipment : {"Notebook Positivo", "Impressora Epson", "Notebook Asus"})
            c.exec("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\", \"Desc_Equip\") VALUES "
                   "(?, ?)",
                   {QString::fromUtf8("Élio Gonçalves"), QString::fromUtf8(equipment)});
        QCOMPARE(schema::upgrade(c).to, schema::currentVersion());
        OrderSearch search(c);
        // The three orders are numbered as inserted: 1 and 3 are notebooks, 2 is the printer.
        QCOMPARE(numbersOf(search.page(text("notebook"), 0, 10)), QList<int>({3, 1}));
        QCOMPARE(numbersOf(search.page(text("ELIO goncalves"), 0, 10)), QList<int>({3, 2, 1}));
        QCOMPARE(numbersOf(search.page(text("11122233344"), 0, 10)), QList<int>({3, 2, 1}));
    }

    // Through the table objects every form writes with: an order's new description is found
    // by its new word and no longer by its old one; a client's new CPF finds its orders, the
    // old one none; a renamed client's old orders keep its old name, and its CPF no longer
    // reaches them.
    void writesThroughTheProgramKeepTheWords()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        addShop(c);
        // One search object serves the whole test, so each result below must reflect what has been
        // written since the object was made.
        OrderSearch search(c);
        {
            Table t(c, "TBL_Ordem_Servico");
            t.addField("Cod_Ordem");
            t.addField("Desc_Equip");
            // The filter leaves order 6, "Notebook Acer", as the only row, so edit and post change
            // that order and no other.
            t.setFilter("Cod_Ordem=6");
            t.setFiltered(true);
            t.open();
            t.edit();
            t.fieldByName("Desc_Equip").setText("Impressora Epson");
            t.post();
        }
        QCOMPARE(numbersOf(search.page(text("acer"), 0, 10)), QList<int>());
        QCOMPARE(numbersOf(search.page(text("epson"), 0, 10)), QList<int>({6}));
        // Order 2, the "Impressora HP", had the word already; order 6 joins it.
        QCOMPARE(numbersOf(search.page(text("impressora"), 0, 10)), QList<int>({6, 2}));

        Table clients(c, "TbCliente");
        clients.addAllFields();
        clients.setFilter("Razao_Social='Ana Souza'");
        clients.setFiltered(true);
        clients.open();
        clients.edit();
        clients.fieldByName("CPF").setText("555.666.777-88");
        clients.post();
        QCOMPARE(numbersOf(search.page(text("987.654.321-00"), 0, 10)), QList<int>());
        QCOMPARE(numbersOf(search.page(text("55566677788"), 0, 10)), QList<int>({7, 3}));

        // The same open row is edited a second time. Its filter still names "Ana Souza", which the
        // row no longer matches after this post, so the table is not used again.
        clients.edit();
        clients.fieldByName("Razao_Social").setText("Ana Souza Lima");
        clients.post();
        // Orders 3 and 7 still hold "Ana Souza", and no order names "Ana Souza Lima" yet, so the
        // CPF leads to none.
        QCOMPARE(numbersOf(search.page(text("55566677788"), 0, 10)), QList<int>());
        QCOMPARE(numbersOf(search.page(text("ana souza"), 0, 10)), QList<int>({7, 3}));

        // A new order through the same path is found at once, a deleted one no longer.
        const int added = test::addRow(
            c, "TBL_Ordem_Servico",
            {{"Cod_Cliente", "Ana Souza Lima"}, {"Desc_Equip", QString::fromUtf8("Câmera Canon")}});
        QCOMPARE(numbersOf(search.page(text("camera"), 0, 10)), QList<int>({added}));
        // The new order names the renamed client, so the CPF reaches it but still not orders 3 and
        // 7.
        QCOMPARE(numbersOf(search.page(text("55566677788"), 0, 10)), QList<int>({added}));
        {
            Table t(c, "TBL_Ordem_Servico");
            t.addAllFields();
            t.setFilter(QString("Cod_Ordem=%1").arg(added));
            t.setFiltered(true);
            t.open();
            t.deleteRow();
        }
        QCOMPARE(numbersOf(search.page(text("camera"), 0, 10)), QList<int>());
        // An empty search result could come merely from the order row being gone, so the word
        // table is counted directly to show that no words are left behind.
        Rows left =
            c.select("SELECT count(*) FROM \"TBL_Palavra_Ordem\" WHERE \"Cod_Ordem\" = ?", {added});
        QVERIFY(left.next());
        QCOMPARE(left.value(0).toInt(), 0);
    }

private:
    Engine m_engine;
};

// No widgets are used here, so a QCoreApplication is enough.
VARKO_ENGINE_TEST_MAIN(QCoreApplication, TstOrderSearch)
#include "tst_order_search.moc"
