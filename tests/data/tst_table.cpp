// The table layer on a real database: states, settling, snapshots, order, locate, filters,
// master links and writes that never lose another copy's change. Runs once per engine.
#include "EngineTestMain.h"
#include "TestDatabase.h"

#include "data/Clock.h"
#include "data/Collation.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Table.h"
#include "data/TaxpayerNumbers.h"
#include "data/Values.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <memory>
#include <optional>
#include <random>

using namespace varko;
using varko::test::TestDatabase;

namespace {

// Expects `fn` to throw a DatabaseError whose text contains `part`.
template <typename Fn> QString errorOf(Fn fn)
{
    // An empty string returned here means that nothing was thrown, so the tests compare the whole
    // text, look for a part of it, or check that it is not empty. Exceptions of other types pass
    // through and end the test as unexpected ones.
    try {
        fn();
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QString();
}

// The table comes back closed, so a test can still set its order, filter or text check before the
// first read. It declares six columns and leaves out others such as CPF; postAndStateErrors and
// orderAndLocate count on that column being unknown to the table. The connection is used by
// reference at each later read and write and must outlive the table.
std::unique_ptr<Table> clients(Connection& c)
{
    auto t = std::make_unique<Table>(c, "TbCliente");
    t->addField("Codigo_Cliente").setDisplayFormat("00000");
    t->addField("Nome");
    t->addField("Razao_Social");
    t->addField("Data_Cad");
    t->addField("Cidade");
    t->addField("Obs");
    return t;
}

// The row goes in by plain SQL, past the Table objects, so a table already open does not show it
// until it is opened again or told its key. Nome and Razao_Social get the same text, which lets
// orderAndLocate look for a person through either column. The values are bound, so names with
// quotes or accents need no escaping.
void addClient(Connection& c, const QString& nome, const QString& cidade = "Recife")
{
    c.exec("INSERT INTO \"TbCliente\" (\"Nome\", \"Razao_Social\", \"Cidade\") VALUES (?, ?, ?)",
           {nome, nome, cidade});
}

// The count is asked of the database and not of a table's held rows, which is how the tests tell a
// stored row from a pending one. The table name goes into the SQL text because an identifier
// cannot be a bound parameter; it must therefore be a name written in the test.
int countRows(Connection& c, const QString& table)
{
    Rows q = c.select(QString("SELECT count(*) FROM \"%1\"").arg(table));
    q.next();
    return q.value(0).toInt();
}

// Values are read by row number, in the order shown, and the current row stays where it was:
// refreshReadsHeldRowsOnly calls this and then still expects BIA to be current. A null name comes
// out as an empty string.
QStringList names(Table& t)
{
    QStringList out;
    const int col = t.fieldByName("Nome").column();
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.rowValue(r, col).toString();
    return out;
}

// Plays the part of an edit control: a text can be typed into it without reaching the field until
// the table asks its links to hand over what they hold.
class RecordingLink : public DataLink
{
public:
    explicit RecordingLink(Field& f) : field(f) {}
    // The test is for a null string and not an empty one, so a typed empty text would still be
    // written. When the field refuses the text, setText throws before the clear, and the text
    // stays pending and is offered again at the next call. The call is counted first, so a refused
    // one counts too.
    void updateRecord() override
    {
        ++calls;
        if (!pending.isNull()) {
            field.setText(pending);
            pending.clear();
        }
    }
    // Held by reference: the table that owns the field must outlive the link.
    Field& field;
    // Null means nothing has been typed since the last hand-over.
    QString pending;
    int calls = 0;
};

} // namespace

// The engine is chosen once, when the object is made, while the database is made anew by init for
// each test function and each of its data rows. Tests may therefore rely on empty tables and on
// numbers that start at 1, as detailFollowsItsMaster does when it writes items for orders 1 and 2.
// No test may count on rows left by another.
class TstTable : public QObject
{
    Q_OBJECT
public:
    explicit TstTable(Engine e) : m_engine(e) {}

private slots:
    // Qt Test calls this before each test function and each data row. The clock is fixed before
    // the database is made, so whatever asks Clock for the time, from the making of the database
    // on, gets the same instant.
    void init()
    {
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
        m_db = std::make_unique<TestDatabase>(m_engine);
    }
    // Qt Test calls this also after a test that failed or was skipped, so a fixed clock never
    // leaks into the next one. By then the tables local to the test are gone, which matters
    // because they hold references to the connection that goes away with m_db.
    void cleanup()
    {
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    // The names are compared as whole lists, so a column too many, too few or out of place fails
    // on either side. Types are not looked at here; the round-trip tests exercise them through
    // real values.
    void schemaHasEveryColumnInOrder()
    {
        Connection& c = m_db->connection();
        QVERIFY(c.hasSchema());
        for (const TableDef& t : schema::tables()) {
            QStringList stored;
            if (m_engine == Engine::SQLite) {
                Rows q = c.select(QString("PRAGMA table_info(\"%1\")").arg(t.name));
                while (q.next())
                    stored << q.value(1).toString();
            } else {
                Rows q = c.select("SELECT column_name FROM information_schema.columns "
                                  "WHERE table_name = ? ORDER BY ordinal_position",
                                  {t.name});
                while (q.next())
                    stored << q.value(0).toString();
            }
            QStringList declared;
            for (const ColumnDef& col : t.columns)
                declared << col.name;
            QCOMPARE(stored, declared);
        }
        // init has already made the structure, so making it again has to be refused with a message
        // and not be passed over in silence.
        const QString e = errorOf([&] { c.createSchema(); });
        QVERIFY2(e.contains("já contém"), qPrintable(e));
    }

    // A full disk (SQLite's page limit stands in for it): the person reads Portuguese, the
    // engine's English goes to the log, and nothing of the refused row is kept.
    void aFullDiskIsToldInPortuguese()
    {
        if (m_engine != Engine::SQLite)
            QSKIP("the server's disk is not the test's to fill");
        Connection& c = m_db->connection();
        // The page count is read in a block of its own so that the query is finished and released
        // before the limit is changed.
        int pages = 0;
        {
            Rows q = c.select("PRAGMA page_count");
            QVERIFY(q.next());
            pages = q.value(0).toInt();
        }
        c.select(QString("PRAGMA max_page_count = %1").arg(pages));
        // The expectation has to be registered before the call that logs. It hides the warning and
        // also demands it: Qt Test fails the test if no message matches. 13 is SQLite's code for a
        // full database.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("database error 13 .*full"));
        const QString e = errorOf([&] {
            c.exec("INSERT INTO \"TbCliente\" (\"Nome\", \"Obs\") VALUES (?, ?)",
                   {QString("CHEIO"), QString(200000, QChar('x'))});
        });
        QVERIFY2(e.contains("o disco está cheio"), qPrintable(e));
        // The engine's English must not leak into what the person reads. The Portuguese word is
        // "disco", so a search for "disk" does not hit the translated text.
        QVERIFY2(!e.contains("disk", Qt::CaseInsensitive), qPrintable(e));
        // The same connection must still answer after the refusal, and the count shows that no
        // part of the row was kept.
        Rows q = c.select("SELECT count(*) FROM \"TbCliente\"");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // Another copy holds the file's write lock: the post waits, then says the database is
    // busy, and the row stays pending until it can be written.
    void aLockedFileKeepsTheRowPending()
    {
        if (m_engine != Engine::SQLite)
            QSKIP("the server's locks are rows, not the file");
        // The second connection's insert holds SQLite's one write lock until its commit, and its
        // row is not visible to others before that. No thread is needed: the post below waits,
        // gives up and returns while the lock is still held.
        auto other = m_db->openAnother();
        other->begin();
        other->exec("INSERT INTO \"TbCliente\" (\"Nome\") VALUES ('DO OUTRO')");
        auto t = clients(m_db->connection());
        t->open();
        t->append();
        t->fieldByName("Nome").setText("ESPERA");
        // One expectation accounts for one message, so the two equal lines require the busy error
        // to be logged twice. 5 is SQLite's code for a busy database.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("database error 5 "));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("database error 5 "));
        QCOMPARE(errorOf([&] { t->post(); }),
                 QString("O banco de dados está ocupado por outro usuário. Tente novamente."));
        // The failed post must leave both the insert state and the typed text, since the second
        // post further down sends this same row without anything being typed again.
        QCOMPARE(t->state(), TableState::Insert);
        QCOMPARE(t->fieldByName("Nome").asString(), QString("ESPERA"));
        other->commit();
        t->post();
        // Two rows: the one the other connection committed and the one that had to wait.
        QCOMPARE(countRows(m_db->connection(), "TbCliente"), 2);
    }

    // Each value is written through a typed setter or as typed text, posted, and compared after a
    // close and an open. That way the comparison is against what the database gives back and not
    // against the row still in memory.
    void valuesRoundTripExactly()
    {
        Connection& c = m_db->connection();
        Table t(c, "TBL_Ordem_Servico");
        t.addAllFields();
        t.open();
        t.append();
        QCOMPARE(t.fieldByName("Confirma").asBoolean(), false); // a new row reads False
        QVERIFY(t.fieldByName("Cod_Ordem").isNull());           // no number before Post
        // The two ends of the money range would show a conversion that passes through a double,
        // which cannot hold integers of that size exactly.
        t.fieldByName("Valor_Nota_1").setAsMoney(Money::max());
        t.fieldByName("Troco").setAsMoney(Money::min());
        // The dot groups thousands and the comma starts the decimals. Money counts
        // ten-thousandths, so 1234,5678 becomes the 12345678 units compared below.
        t.fieldByName("Deslocamento").setText("R$1.234,5678");
        // Midnight of a day on which daylight saving time once began at 00:00.
        t.fieldByName("Data_Entrada").setText("04/11/2018");
        // The 7 milliseconds are there on purpose: a column or conversion that rounds to seconds,
        // or loses the zeros in front of the 7, fails the comparison after reopening.
        t.fieldByName("Data_Retirada")
            .setValue(QDateTime(QDate(2026, 12, 22), QTime(23, 59, 58, 7), Qt::UTC));
        t.fieldByName("Desc_Equip")
            .setText(QString::fromUtf8("Notebook \"Dell\" — tela 15' ç ã 😀"));
        t.post();
        // The number exists from the post on, when the database has given it; before that the
        // field was null. It is kept here to find the row again after reopening.
        const int key = t.fieldByName("Cod_Ordem").value().toInt();
        QVERIFY(key > 0);
        t.close();
        t.open();
        QVERIFY(t.locate("Cod_Ordem", key));
        QCOMPARE(t.fieldByName("Valor_Nota_1").asMoney(), Money::max());
        QCOMPARE(t.fieldByName("Troco").asMoney(), Money::min());
        QCOMPARE(t.fieldByName("Deslocamento").asMoney().units(), Q_INT64_C(12345678));
        QCOMPARE(t.fieldByName("Data_Entrada").displayText(), QString("04/11/2018"));
        QCOMPARE(t.fieldByName("Data_Retirada").asDateTime(),
                 QDateTime(QDate(2026, 12, 22), QTime(23, 59, 58, 7), Qt::UTC));
        QCOMPARE(t.fieldByName("Desc_Equip").asString(),
                 QString::fromUtf8("Notebook \"Dell\" — tela 15' ç ã 😀"));
        QCOMPARE(t.fieldByName("Confirma").asBoolean(), false);
        // Neither this column nor Valor_Nota was written. A boolean left alone comes back as a
        // real False, while money left alone stays null, and the two must not be mixed up.
        QCOMPARE(t.fieldByName("Atu_Cont_Rec").value(), QVariant(false));
        QVERIFY(t.fieldByName("Valor_Nota").isNull());
    }

    // Values at the edges of each type (money near zero and beyond a million million, dates
    // before 1970 and 2000 and at the ends of the calendar, extreme integers and doubles)
    // come back exactly through Open and Refresh. On PostgreSQL the same holds for a table
    // whose columns were changed by hand to types read another way.
    void edgeValuesOfEveryTypeComeBack()
    {
        // The same seven rows are written once and checked in four readings on PostgreSQL, and in
        // two on SQLite: after an open and after a refresh, before and after the columns are
        // altered.
        Connection& c = m_db->connection();
        struct Row
        {
            qint64 units;
            double qtd;
            int produto;
            QDateTime when;
            bool sv;
        };
        // Everything is built in UTC, so the comparison does not depend on the time zone of the
        // machine that runs the test.
        const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        // Units are ten-thousandths: -10000000000000000 is minus a million million, and
        // 99999999999999999 is 9999999999999.9999. The lowest 32-bit integer is written as
        // -2147483647 - 1 because 2147483648 does not fit an int before the minus is applied. The
        // dates step one millisecond across 1970 and 2000, where a negative offset is easily
        // rounded the wrong way.
        const std::vector<Row> rows = {
            {0, 0.0, 0, at(2000, 1, 1, 0, 0, 0, 0), false},
            {1, -0.1, -1, at(2000, 1, 1, 0, 0, 0, 1), true},
            {-1, 2.5, 2147483647, at(1999, 12, 31, 23, 59, 59, 999), false},
            {5000, 1e-300, -2147483647 - 1, at(1969, 12, 31, 23, 59, 59, 999), true},
            {-123456789, 1.7976931348623157e308, 7, at(1900, 3, 1, 12, 30, 0, 5), false},
            {Q_INT64_C(99999999999999999), 1.0 / 3, 8, at(1, 1, 1, 0, 0, 0, 0), true},
            {Q_INT64_C(-10000000000000000), -4.25, 9, at(9999, 12, 31, 23, 59, 59, 999), false},
        };
        {
            // The rows are posted one by one in the vector's order, and check later takes row i of
            // the table to be rows[i]. Adding another insert before or between them would shift
            // every comparison.
            Table t(c, "TBL_Itens_Ordem_Servico");
            t.addAllFields();
            t.open();
            for (const Row& r : rows) {
                t.append();
                t.fieldByName("Val_Unit").setAsMoney(Money::fromUnits(r.units));
                t.fieldByName("Qtd").setAsFloat(r.qtd);
                t.fieldByName("Cod_Produto").setAsInteger(r.produto);
                t.fieldByName("SV").setValue(r.sv);
                t.post();
            }
        }
        // The items table has no date: the dates go to the orders.
        {
            Table t(c, "TBL_Ordem_Servico");
            t.addAllFields();
            t.open();
            for (const Row& r : rows) {
                t.append();
                t.fieldByName("Data_Entrada").setAsDateTime(r.when);
                t.fieldByName("Valor_Nota").setAsMoney(Money::fromUnits(r.units));
                t.post();
            }
        }
        // The tables are made inside the lambda, so each call opens them against the columns as
        // they are at that moment, which the second call after the ALTER needs. A failed
        // comparison returns from the lambda alone; the test is marked as failed all the same.
        const auto check = [&](const char* how) {
            Table items(c, "TBL_Itens_Ordem_Servico");
            items.addAllFields();
            Table orders(c, "TBL_Ordem_Servico");
            orders.addAllFields();
            items.open();
            orders.open();
            // The first pass looks at the rows as Open read them, the second as Refresh did. Both
            // have to give the same values, and no row may be lost or doubled between them.
            for (int pass = 0; pass < 2; ++pass) {
                QCOMPARE(items.rowCount(), int(rows.size()));
                QCOMPARE(orders.rowCount(), int(rows.size()));
                for (size_t i = 0; i < rows.size(); ++i) {
                    items.moveTo(int(i));
                    orders.moveTo(int(i));
                    // The units are compared as integers, so a difference of one ten-thousandth
                    // shows, and the message tells which state of the columns was being read.
                    QVERIFY2(items.fieldByName("Val_Unit").asMoney().units() == rows[i].units, how);
                    QCOMPARE(items.fieldByName("Qtd").asFloat(), rows[i].qtd);
                    QCOMPARE(items.fieldByName("Cod_Produto").asInteger(), qint64(rows[i].produto));
                    QCOMPARE(items.fieldByName("SV").asBoolean(), rows[i].sv);
                    // P, Sub_Total and Nome were never written: the boolean reads False and the
                    // other two stay null, also once Nome has become a char(20).
                    QCOMPARE(items.fieldByName("P").asBoolean(), false);
                    QVERIFY(items.fieldByName("Sub_Total").isNull());
                    QVERIFY(items.fieldByName("Nome").isNull());
                    QCOMPARE(orders.fieldByName("Data_Entrada").asDateTime(), rows[i].when);
                    QVERIFY(orders.fieldByName("Data_Retirada").isNull());
                    QCOMPARE(orders.fieldByName("Valor_Nota").asMoney().units(), rows[i].units);
                }
                items.refresh();
                orders.refresh();
            }
        };
        check("as created");
        // Altering a column's type in place, as below, is PostgreSQL's; on SQLite the test ends
        // here.
        if (m_engine != Engine::PostgreSQL)
            return;
        // The new types hold the same values under another representation: bigint takes each
        // 32-bit integer, and numeric(30,6) leaves 24 digits before the comma and two more
        // decimals than money uses. The values are thus unchanged and a difference can come only
        // from how they are read.
        c.exec("ALTER TABLE \"TBL_Itens_Ordem_Servico\" ALTER \"Cod_Produto\" TYPE bigint, "
               "ALTER \"Nome\" TYPE char(20)");
        c.exec("ALTER TABLE \"TBL_Ordem_Servico\" ALTER \"Valor_Nota\" TYPE numeric(30,6), "
               "ALTER \"Data_Entrada\" TYPE timestamp(6)");
        check("altered");
    }

    // A row the database refuses is told, stays pending, and the connection goes on: the
    // same row with another value, an edit and a delete are written after it.
    void aRefusedWriteLeavesTheRowPending()
    {
        Connection& c = m_db->connection();
        // The structure itself lets two clients share a CPF, as holderOfATaxpayerNumber shows, so
        // the test brings its own unique index in order to have a rule the database enforces.
        c.exec("CREATE UNIQUE INDEX \"UX_Test_CPF\" ON \"TbCliente\" (\"CPF\")");
        Table t(c, "TbCliente");
        t.addAllFields();
        t.open();
        // ANA is stored with 111. BIA is then refused with the same value, gets 222 and is posted
        // from the same pending row, which shows that the refusal harmed neither the row nor the
        // connection.
        for (const char* nome : {"ANA", "BIA"}) {
            t.append();
            t.fieldByName("Nome").setText(nome);
            t.fieldByName("CPF").setText("111");
            if (QString(nome) == "ANA") {
                t.post();
                continue;
            }
            const QString e = errorOf([&] { t.post(); });
            // The wording differs by engine: on SQLite the message speaks of a broken rule in
            // general, on PostgreSQL it names the duplicate value.
            QCOMPARE(e, QString(m_db->engine() == Engine::SQLite
                                    ? "Erro no banco de dados ao gravar os dados: os dados não "
                                      "respeitam uma regra do banco de dados"
                                    : "Erro no banco de dados ao gravar os dados: já existe um "
                                      "registro com este valor"));
            QCOMPARE(t.state(), TableState::Insert);
            QCOMPARE(t.fieldByName("Nome").asString(), QString("BIA"));
            t.fieldByName("CPF").setText("222");
            t.post();
        }
        QCOMPARE(countRows(c, "TbCliente"), 2);
        // Now the refusal of an edit: ANA tries to take the 222 that BIA holds. Cancel then drops
        // the refused value, so the next edit starts from 111 and changes nothing but Obs.
        t.first();
        t.edit();
        t.fieldByName("CPF").setText("222");
        QVERIFY(!errorOf([&] { t.post(); }).isEmpty());
        t.cancel();
        t.edit();
        t.fieldByName("Obs").setText("em dia");
        t.post();
        // ANA is the current row and is the one deleted. The reopened table must show BIA alone,
        // with the 222 she got after her refusal.
        t.deleteRow();
        t.close();
        t.open();
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.fieldByName("Nome").asString(), QString("BIA"));
        QCOMPARE(t.fieldByName("CPF").asString(), QString("222"));
    }

    // Nome takes 100 characters. A text of exactly that length is accepted, one of 101 is refused
    // when it is set and not when the row is posted, and the message names the field and the
    // limit. The earlier text survives, so the row can still be posted.
    void textLongerThanColumnIsRefused()
    {
        auto t = clients(m_db->connection());
        t->open();
        t->append();
        t->fieldByName("Nome").setText(QString(100, 'a'));
        const QString e = errorOf([&] { t->fieldByName("Nome").setText(QString(101, 'b')); });
        QVERIFY2(e.contains("Nome") && e.contains("100"), qPrintable(e));
        QCOMPARE(t->fieldByName("Nome").asString(), QString(100, 'a'));
        t->post();
        QCOMPARE(countRows(m_db->connection(), "TbCliente"), 1);
    }

    // An empty error column means that the text must be accepted. 29 February is tried both ways:
    // 2024 is a leap year and 2025 is not. A mask left blank, with nothing but underscores and
    // slashes, is accepted without complaint, while zeros in the same places are a bad date.
    void typedTextsAreParsedByType_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("date 31/02") << "Data_Cad"
                                    << "31/02/2026"
                                    << "'31/02/2026' não é uma data válida para Data_Cad";
        QTest::newRow("date 29/02/2025") << "Data_Cad"
                                         << "29/02/2025"
                                         << "'29/02/2025' não é uma data válida para Data_Cad";
        QTest::newRow("date 00/00/0000") << "Data_Cad"
                                         << "00/00/0000"
                                         << "'00/00/0000' não é uma data válida para Data_Cad";
        QTest::newRow("good date") << "Data_Cad"
                                   << "29/02/2024"
                                   << "";
        QTest::newRow("blank mask date") << "Data_Cad"
                                         << "__/__/____"
                                         << "";
    }
    void typedTextsAreParsedByType()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, error);
        auto t = clients(m_db->connection());
        t->open();
        t->append();
        // A known good date is put in first, so a refused text that wiped the field could be told
        // from one that left it alone. The comparison with 01/01/2020 at the end depends on it.
        t->fieldByName(column).setValue(QDate(2020, 1, 1));
        const QString e = errorOf([&] { t->fieldByName(column).setText(text); });
        QCOMPARE(e, error);
        // Whether the text was taken or refused, the new row stays pending; a refusal must not
        // cancel it.
        QCOMPARE(t->state(), TableState::Insert);
        if (!error.isEmpty())
            QCOMPARE(t->fieldByName(column).displayText(), QString("01/01/2020"));
    }

    // A field's text check refuses what people type, in the check's words, and leaves the
    // row as it was; a value written by type is not checked.
    void textCheckRefusesTypedTexts()
    {
        auto t = clients(m_db->connection());
        // The check answers with the message to show, or with an empty string to let the text
        // pass. Its words reach the person unchanged, which is why the test compares the whole
        // text.
        t->fieldByName("Cidade").setTextCheck([](const QString& s) {
            return s == "X" ? QString("Cidade X não existe!") : QString();
        });
        t->open();
        t->append();
        t->fieldByName("Cidade").setText("RECIFE");
        QCOMPARE(errorOf([&] { t->fieldByName("Cidade").setText("X"); }),
                 QString("Cidade X não existe!"));
        QCOMPARE(t->fieldByName("Cidade").asString(), QString("RECIFE"));
        // The same X that was refused as typed text goes through setValue, because the check
        // guards setText alone. Code that writes values by type has to vouch for them itself.
        t->fieldByName("Cidade").setValue(QString("X"));
        QCOMPARE(t->fieldByName("Cidade").asString(), QString("X"));
    }

    // The client already holding a CPF or a CNPJ is found whatever punctuation and letter
    // case either text has; the client being changed is left out, and the first in number
    // order is named.
    void holderOfATaxpayerNumber()
    {
        Connection& c = m_db->connection();
        // Codes grow with each insert, so the highest one is that of the client just added. The
        // lambda returns it because the searches below leave clients out by code.
        auto add = [&](const QString& name, const QString& cpf, const QString& cnpj) {
            c.exec(
                "INSERT INTO \"TbCliente\" (\"Razao_Social\", \"CPF\", \"CGC\") VALUES (?, ?, ?)",
                {name, cpf, cnpj});
            Rows q = c.select("SELECT max(\"Codigo_Cliente\") FROM \"TbCliente\"");
            q.next();
            return q.value(0).toLongLong();
        };
        const qint64 ana = add("ANA", "529.982.247-25", QString());
        // BETA repeats ANA's CPF without punctuation and with a space in front, and holds in small
        // letters the CNPJ that CAIO has in capitals with punctuation. Each number thus has two
        // holders, and leaving one out must give the other.
        const qint64 beta = add("BETA", " 52998224725", "12abc34501de35");
        const qint64 caio = add("CAIO", QString(), "12.ABC.345/01DE-35");
        using taxpayer::otherHolder;
        auto holder = otherHolder(c, "CPF", "52998224725", std::nullopt);
        QVERIFY(holder);
        // ANA and BETA both match; ANA has the lower code and is the one named.
        QCOMPARE(holder->code, ana);
        QCOMPARE(holder->name, QString("ANA"));
        QCOMPARE(otherHolder(c, "CPF", "529.982.247-25", ana)->code, beta);
        QCOMPARE(otherHolder(c, "CGC", "12.ABC.345/01DE-35", std::nullopt)->code, beta);
        // With BETA left out the same number belongs to CAIO, and with CAIO left out it belongs to
        // BETA. That is what lets a client be saved again without colliding with itself.
        QCOMPARE(otherHolder(c, "CGC", "12ABC34501DE35", beta)->name, QString("CAIO"));
        QCOMPARE(otherHolder(c, "CGC", "12ABC34501DE35", caio)->code, beta);
        QVERIFY(!otherHolder(c, "CPF", "111.444.777-35", std::nullopt));
        QVERIFY(!otherHolder(c, "CPF", QString(), std::nullopt)); // an empty box holds nothing
        // A column that holds no taxpayer number is an error and not an empty answer, so a wrong
        // column name in a caller is noticed.
        QVERIFY(!errorOf([&] { otherHolder(c, "Nome", "x", std::nullopt); }).isEmpty());
    }

    // The steps build on one another: closed, open without rows, a new row begun by edit, then
    // stored. An operation refused for its state must leave that state unchanged, which is why the
    // state is compared again after the failed post.
    void postAndStateErrors()
    {
        auto t = clients(m_db->connection());
        QVERIFY(!errorOf([&] { t->append(); }).isEmpty()); // closed
        t->open();
        QCOMPARE(t->state(), TableState::Browse);
        QCOMPARE(errorOf([&] { t->post(); }), QString("Dataset not in edit or insert mode"));
        QCOMPARE(t->state(), TableState::Browse);
        QCOMPARE(errorOf([&] { t->fieldByName("Nome").setText("x"); }),
                 QString("Dataset not in edit or insert mode"));
        QVERIFY(errorOf([&] { t->fieldByName("CPF"); }).contains("CPF")); // not declared
        // Edit on a table without rows starts a new row.
        t->edit();
        QCOMPARE(t->state(), TableState::Insert);
        // The number comes from the database at the post, so typing one is refused even while the
        // row is being inserted.
        QVERIFY(!errorOf([&] { t->fieldByName("Codigo_Cliente").setText("5"); }).isEmpty());
        t->fieldByName("Nome").setText("ANA");
        t->post();
        QCOMPARE(t->state(), TableState::Browse);
        QCOMPARE(t->fieldByName("Nome").asString(), QString("ANA"));
        QVERIFY(t->fieldByName("Codigo_Cliente").asInteger() > 0);
        // The display format of five zeros pads without cutting: number 1 shows as 00001. The
        // expected text is built from the real number, in base 10 and filled to five places.
        QCOMPARE(
            t->fieldByName("Codigo_Cliente").displayText(),
            QString("%1").arg(t->fieldByName("Codigo_Cliente").asInteger(), 5, 10, QChar('0')));
    }

    // Nulls, empty texts, texts beyond Latin-1, a memo longer than any block and dates come
    // back exactly from the snapshot, whichever column orders it (a text order column is
    // held apart from the packed rows, and is moved back when the order changes).
    void snapshotKeepsEveryValue()
    {
        Connection& c = m_db->connection();
        // The memo has 300000 letters of two bytes each in UTF-8 and ends in a character of four
        // bytes, 600004 in all. The odd one at the end shows whether the tail of a long text is
        // kept, and whether a character made of two UTF-16 units stays whole.
        const QString longMemo =
            QString(300000, QChar(0x00e9)) + QString::fromUtf8("\xf0\x9f\x98\x80");
        const QDateTime when(QDate(2026, 2, 28), QTime(23, 59, 58, 125), Qt::UTC);
        struct Row
        {
            QVariant nome, razao, obs, dataCad;
        };
        const std::vector<Row> rows = {
            {"Ana", QVariant(), QVariant(), QVariant()},
            {"", "", "", when},
            {QVariant(), QString::fromUtf8("\xe2\x82\xac Zé \xf0\x9f\x98\x80"), longMemo, when},
            {QString::fromUtf8("Łukasz Żółć"), "D'Ávila; --", "linha 1\nlinha 2", QVariant()},
        };
        // Fields whose wanted value is null are not touched, because setting an empty text is
        // another thing: the second row is all empty texts and must not come back as nulls. Each
        // row is written through a table of its own, so the table checked later has read all of
        // them from the database.
        for (const Row& r : rows) {
            auto t = clients(c);
            t->open();
            t->append();
            if (!r.nome.isNull())
                t->fieldByName("Nome").setText(r.nome.toString());
            if (!r.razao.isNull())
                t->fieldByName("Razao_Social").setText(r.razao.toString());
            if (!r.obs.isNull())
                t->fieldByName("Obs").setText(r.obs.toString());
            if (!r.dataCad.isNull())
                t->fieldByName("Data_Cad").setAsDateTime(r.dataCad.toDateTime());
            t->post();
        }
        const auto check = [&](Table& t, const char* order) {
            QCOMPARE(t.rowCount(), int(rows.size()));
            // The row numbers change with each order, so a row is found by its Razao_Social and
            // Nome together; no two of the four rows share both.
            for (const Row& want : rows) {
                int found = -1;
                for (int i = 0; i < t.rowCount() && found < 0; ++i)
                    if (t.rowValue(i, t.fieldByName("Razao_Social").column()) == want.razao &&
                        t.rowValue(i, t.fieldByName("Nome").column()) == want.nome)
                        found = i;
                QVERIFY2(found >= 0, order);
                const QVariant obs = t.rowValue(found, t.fieldByName("Obs").column());
                // Null and empty both turn into an empty string, so whether the value is null has
                // to be compared apart from its text.
                QCOMPARE(obs.isNull(), want.obs.isNull());
                QCOMPARE(obs.toString(), want.obs.toString());
                const QVariant nome = t.rowValue(found, t.fieldByName("Nome").column());
                QCOMPARE(nome.isNull(), want.nome.isNull());
                const QVariant data = t.rowValue(found, t.fieldByName("Data_Cad").column());
                QCOMPARE(data.isNull(), want.dataCad.isNull());
                if (!data.isNull())
                    QCOMPARE(data.toDateTime(), want.dataCad.toDateTime());
            }
        };
        auto t = clients(c);
        // The longest column is the first to order the table. The loop below then changes the
        // order on the open table, which takes Obs back from its separate place, and each change
        // must leave all four rows readable.
        t->setIndexFieldNames("Obs");
        t->open();
        check(*t, "Obs");
        for (const char* order : {"Nome", "Codigo_Cliente", "Razao_Social"}) {
            t->setIndexFieldNames(order);
            check(*t, order);
        }
        t->refresh();
        check(*t, "refreshed");
    }

    // A pending row is settled by whatever moves off it: dropped if untouched, posted if changed.
    // Each part here checks the table's own row count or state and also the count in the database,
    // as the two differ while a row is pending.
    void movesSettleThePendingRow()
    {
        Connection& c = m_db->connection();
        addClient(c, "BRUNO");
        addClient(c, "CARLA");
        auto t = clients(c);
        t->setIndexFieldNames("Nome");
        t->open();
        // An untouched new row is dropped by a move.
        t->append();
        // The pending row counts among the shown ones: two stored and one new.
        QCOMPARE(t->rowCount(), 3);
        QVERIFY(t->locate("Nome", "CARLA"));
        QCOMPARE(t->state(), TableState::Browse);
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(countRows(c, "TbCliente"), 2);
        // A changed new row is posted by a move, and takes its place in the order.
        t->append();
        t->fieldByName("Nome").setText("ALICE");
        // The move posts ALICE first and goes to the last row afterwards. ALICE sorts to the
        // front, so the last row is CARLA and not the row just typed.
        t->last();
        QCOMPARE(countRows(c, "TbCliente"), 3);
        QCOMPARE(names(*t), QStringList({"ALICE", "BRUNO", "CARLA"}));
        QCOMPARE(t->fieldByName("Nome").asString(), QString("CARLA"));
        // An edited row without change returns to browse; a changed one is posted.
        t->first();
        t->edit();
        // The move lands on BRUNO, whose city is changed next and is posted by the move back.
        t->next();
        QCOMPARE(t->state(), TableState::Browse);
        t->edit();
        t->fieldByName("Cidade").setText("Olinda");
        t->prior();
        QCOMPARE(t->state(), TableState::Browse);
        // Closing and opening forces a new read, so Olinda is seen as the database holds it and
        // not as the row kept it in memory.
        t->close();
        t->open();
        QVERIFY(t->locate("Nome", "BRUNO"));
        QCOMPARE(t->fieldByName("Cidade").asString(), QString("Olinda"));
        // Refresh settles too.
        t->append();
        t->refresh();
        QCOMPARE(countRows(c, "TbCliente"), 3);
        QCOMPARE(t->state(), TableState::Browse);
    }

    // The table asks its links for their texts before it posts, and also before it decides whether
    // a pending row was changed. Without the first a post would miss what was typed last; without
    // the second a move would drop the row as untouched.
    void controlsWriteTheirTextsBeforePostAndSettle()
    {
        auto t = clients(m_db->connection());
        DataSource ds(t.get());
        RecordingLink link(t->fieldByName("Nome"));
        ds.addLink(&link);
        t->open();
        t->append();
        link.pending = "DIEGO"; // typed, focus not yet left
        t->post();
        QVERIFY(link.calls >= 1);
        QCOMPARE(countRows(m_db->connection(), "TbCliente"), 1);
        // A typed text counts as a change when a move settles the row.
        t->append();
        // Nothing was set on the field itself, so the row looks untouched until the link hands
        // over its text. The second stored row proves that the link is asked before the decision
        // is made.
        link.pending = "EVA";
        t->first();
        QCOMPARE(countRows(m_db->connection(), "TbCliente"), 2);
        // A text the field refuses stops the post; the row stays pending.
        t->append();
        RecordingLink dateLink(t->fieldByName("Data_Cad"));
        ds.addLink(&dateLink);
        dateLink.pending = "31/02/2026";
        // The error of the field's setText comes out through post, and nothing has been sent to
        // the database by then.
        QVERIFY(errorOf([&] { t->post(); }).contains("não é uma data válida"));
        QCOMPARE(t->state(), TableState::Insert);
        // This link still holds the refused date, as setText threw before the text was cleared. It
        // is taken off the source so that the table can be torn down, with its row still pending,
        // without the date being offered again.
        ds.removeLink(&dateLink);
    }

    void cancelDeleteAndClose()
    {
        Connection& c = m_db->connection();
        addClient(c, "A1");
        addClient(c, "A2");
        addClient(c, "A3");
        auto t = clients(c);
        t->setIndexFieldNames("Nome");
        t->open();
        // Row numbers start at 0, so this is A2. The cancel below has to come back to this row,
        // and not stay at the end where append had put the new one.
        t->moveTo(1);
        t->append();
        t->fieldByName("Nome").setText("ZZ");
        t->cancel();
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->currentRow(), 1);
        t->edit();
        t->fieldByName("Nome").setText("CHANGED");
        t->cancel();
        QCOMPARE(t->fieldByName("Nome").asString(), QString("A2"));
        // Delete makes the following row current; in insert state it drops the new row.
        t->deleteRow();
        QCOMPARE(t->fieldByName("Nome").asString(), QString("A3"));
        QCOMPARE(countRows(c, "TbCliente"), 2);
        // Here the row to delete exists nowhere but in the table, so deleteRow works as a cancel:
        // the stored count stays at 2.
        t->append();
        t->deleteRow();
        QCOMPARE(t->state(), TableState::Browse);
        QCOMPARE(countRows(c, "TbCliente"), 2);
        // A1 and A3 are left. Deleting the last row has no following one to move to, so the row
        // before it, A1, becomes current.
        t->last();
        t->deleteRow();
        QCOMPARE(t->fieldByName("Nome").asString(), QString("A1"));
        t->deleteRow();
        QVERIFY(t->isEmpty());
        // With no rows and none pending there is nothing to delete, and that is an error and not a
        // silent success.
        QVERIFY(!errorOf([&] { t->deleteRow(); }).isEmpty());
        // Close discards a pending row.
        t->append();
        t->fieldByName("Nome").setText("LOST");
        t->close();
        QCOMPARE(countRows(c, "TbCliente"), 0);
        QVERIFY(!t->active());
    }

    // Refresh reads again the rows the table already holds: changed ones take their new values,
    // deleted ones go, and rows added elsewhere wait until the table is opened again.
    void refreshReadsHeldRowsOnly()
    {
        Connection& c = m_db->connection();
        addClient(c, "ANA");
        addClient(c, "BIA");
        addClient(c, "CAIO");
        auto t = clients(c);
        t->setIndexFieldNames("Nome");
        t->open();
        QVERIFY(t->locate("Nome", "BIA"));
        auto other = m_db->openAnother();
        other->exec("UPDATE \"TbCliente\" SET \"Cidade\" = 'Natal', \"Obs\" = 'em dia' "
                    "WHERE \"Nome\" = 'BIA'");
        other->exec("DELETE FROM \"TbCliente\" WHERE \"Nome\" = 'CAIO'");
        addClient(*other, "ABEL");
        // CAIO was deleted and leaves, BIA has her new city and is still current, and ABEL is
        // stored but not shown. Had the query simply been run again, ABEL would stand first.
        t->refresh();
        QCOMPARE(names(*t), QStringList({"ANA", "BIA"}));
        QCOMPARE(t->fieldByName("Nome").asString(), QString("BIA"));
        QCOMPARE(t->fieldByName("Cidade").asString(), QString("Natal"));
        // Shorter values take the old ones' place; the columns after them read right.
        other->exec("UPDATE \"TbCliente\" SET \"Cidade\" = 'Rio', \"Obs\" = 'ok', "
                    "\"Nome\" = 'BI' WHERE \"Nome\" = 'BIA'");
        t->refresh();
        QCOMPARE(t->fieldByName("Nome").asString(), QString("BI"));
        QCOMPARE(t->fieldByName("Cidade").asString(), QString("Rio"));
        QCOMPARE(t->fieldByName("Obs").asString(), QString("ok"));
        t->close();
        t->open();
        QCOMPARE(names(*t), QStringList({"ABEL", "ANA", "BI"}));
    }

    // Held rows that left the filter elsewhere are read again by key, a lot at a time: they
    // stay, with their new values, until the table is opened again.
    void refreshKeepsHeldRowsThatLeftTheFilter()
    {
        Connection& c = m_db->connection();
        {
            // One transaction for the 451 inserts, so they are committed together and not one at a
            // time.
            Transaction tx(c);
            for (int i = 0; i < 450; ++i)
                addClient(c, QString("C%1").arg(i, 3, 10, QChar('0')));
            addClient(c, "FORA", "Natal");
            tx.commit();
        }
        auto t = clients(c);
        t->setIndexFieldNames("Nome");
        t->setFilter("Cidade='Recife'");
        t->setFiltered(true);
        t->open();
        QCOMPARE(t->rowCount(), 450);
        QVERIFY(t->locate("Nome", "C300"));
        auto other = m_db->openAnother();
        // The update reaches FORA as well, which was never in the filter and must not turn up.
        // After it C000 alone still lives in Recife.
        other->exec("UPDATE \"TbCliente\" SET \"Cidade\" = 'Olinda' WHERE \"Nome\" <> 'C000'");
        other->exec("DELETE FROM \"TbCliente\" WHERE \"Nome\" = 'C001'");
        t->refresh();
        // 449 is the 450 held rows less C001, the one deleted.
        QCOMPARE(t->rowCount(), 449);
        QCOMPARE(t->fieldByName("Nome").asString(), QString("C300"));
        const int nome = t->fieldByName("Nome").column();
        const int cidade = t->fieldByName("Cidade").column();
        // C000 still matches the filter and keeps its city. The others no longer match and stay
        // with Olinda, in name order with no gap: row 1 is C002 because C001 has gone, and row 448
        // is C449.
        QCOMPARE(t->rowValue(0, nome).toString(), QString("C000"));
        QCOMPARE(t->rowValue(0, cidade).toString(), QString("Recife"));
        QCOMPARE(t->rowValue(1, nome).toString(), QString("C002"));
        for (int r = 1; r < t->rowCount(); ++r)
            QCOMPARE(t->rowValue(r, cidade).toString(), QString("Olinda"));
        QCOMPARE(t->rowValue(448, nome).toString(), QString("C449"));
        t->close();
        t->open();
        QCOMPARE(names(*t), QStringList({"C000"}));
    }

    void orderAndLocate()
    {
        Connection& c = m_db->connection();
        // The names are stored in no useful order, and "ana" twice, third and last, so the order
        // among equal names can be checked against their numbers.
        const QStringList stored = {"élio",  "Zeca",   "ana", "Ângela",    "andré", "ANA",
                                    "Bruno", "Álvaro", "edu", "Ana Maria", "ana"};
        for (const QString& n : stored)
            addClient(c, n);
        auto t = clients(c);
        t->setIndexFieldNames("Nome");
        t->open();
        const QStringList sorted = names(*t);
        // Accents and case sit next to their base letter; equal names keep their numbers'
        // order.
        QCOMPARE(sorted, QStringList({"Álvaro", "ana", "ana", "ANA", "Ana Maria", "andré", "Ângela",
                                      "Bruno", "edu", "élio", "Zeca"}));

        struct Case
        {
            QString value;
            LocateOptions opt;
            QString found; // empty: not found
        };
        // In the options the first flag sets case and accents aside and the second accepts a
        // beginning. With both, "AN" finds "ana"; with neither, "ANA" passes over the two small
        // ones to reach its exact match. An empty beginning fits each name, so it gives the first
        // row shown.
        const QList<Case> cases = {
            {"ana", {}, "ana"},
            {"ANA", {}, "ANA"},
            {"aNa", {true, false}, "ana"},
            {"an", {false, true}, "ana"},
            {"AN", {true, true}, "ana"},
            {"And", {true, true}, "andré"},
            {"Âng", {false, true}, "Ângela"},
            {"ang", {true, true}, "Ângela"}, // capitals, small letters and accents alike
            {"ang", {false, true}, ""},      // without options accents count
            {"ELIO", {true, false}, "élio"},
            {"x", {true, true}, ""},
            {"", {true, true}, "Álvaro"},
        };
        for (const Case& k : cases) {
            t->first();
            // Each case starts from the last row. A search that finds nothing must leave the table
            // there, so the expected name for a failed case is Zeca.
            t->moveTo(sorted.indexOf("Zeca"));
            const bool ok = t->locate("Nome", k.value, k.opt);
            QVERIFY2(ok == !k.found.isEmpty(), qPrintable(k.value));
            QCOMPARE(t->fieldByName("Nome").asString(), k.found.isEmpty() ? "Zeca" : k.found);
        }
        // The first of two equal names is the one stored first.
        QVERIFY(t->locate("Nome", "ana"));
        // Of the two rows named "ana" the search must stop at the lower number, which the query
        // below asks of the database directly.
        const qint64 firstAna = t->fieldByName("Codigo_Cliente").asInteger();
        Rows q =
            c.select("SELECT min(\"Codigo_Cliente\") FROM \"TbCliente\" WHERE \"Nome\" = 'ana'");
        q.next();
        QCOMPARE(firstAna, q.value(0).toLongLong());
        // The same search on a column that is not the order; unsuitable values are not found.
        QVERIFY(t->locate("Razao_Social", "BRU", {true, true}));
        QCOMPARE(t->fieldByName("Nome").asString(), QString("Bruno"));
        // A text that is no number cannot match a number column. Locate answers false for it, and
        // for an undeclared column too, where fieldByName would throw.
        QVERIFY(!t->locate("Codigo_Cliente", "abc"));
        QVERIFY(!t->locate("CPF", "x")); // not declared
        QVERIFY(t->locate("Codigo_Cliente", firstAna));
        QCOMPARE(t->fieldByName("Nome").asString(), QString("ana"));
        // Names that begin with symbols outside ASCII (one packed code for them all) are
        // found all the same.
        const QString symbols = QString::fromUtf8("–“•€™");
        // The letters repeat after 26 steps and the symbols after 5, so the combination repeats
        // after 130 and the 60 names are all different. For i = 1 the second symbol is followed by
        // h and l.
        for (int i = 0; i < 60; ++i)
            addClient(c, QString(symbols[i % 5]) + QChar('a' + (i * 7) % 26) +
                             QChar('a' + (i * 11) % 26));
        t->close();
        t->open();
        QCOMPARE(t->rowCount(), stored.size() + 60);
        for (const QString& n : names(*t)) {
            QVERIFY2(t->locate("Nome", n), qPrintable(n));
            QCOMPARE(t->fieldByName("Nome").asString(), n);
            // Two letters may fit several names, so the row found need not be n itself; it must
            // only begin the same way with case and accents aside.
            QVERIFY2(t->locate("Nome", n.left(2), {true, true}), qPrintable(n));
            QVERIFY(ptBrStartsWithPrimary(t->fieldByName("Nome").asString(), n.left(2)));
        }
    }

    // Names that share far more than their first letters and differ late by a letter, an
    // accent or a capital, identical names, empty and missing ones: the table's order is
    // the collator's, identical names in their numbers' order, when opened and read again.
    // The first shown row that begins with the letters as typed, accents counting and case
    // aside, is what a reading of every row in order finds: for each beginning of every
    // name and a few that begin none, before and after rows are added, changed and
    // deleted, and never on a column the rows are not ordered by.
    void beginningAsTypedIsTheFirstShownThatSoBegins()
    {
        Connection& c = m_db->connection();
        for (const char* n : {"ANA PAULA", "ÂNGELA ROSA", "ALBERTO", "ÁLVARO", "álvares", "ERNESTO",
                              "ÉRICA", "éden", "Ana", "ÂNGELA", "anGELA MARIA", "ÉLIO", "ELIO"})
            addClient(c, n);
        c.exec("INSERT INTO \"TbCliente\" (\"Cidade\") VALUES ('Olinda')"); // no name
        auto t = clients(c);
        t->setIndexFieldNames("Nome");
        t->open();
        // The expected answer comes from a plain reading of the shown rows in order, so the check
        // holds whatever method the table uses to search. The beginnings are built anew from the
        // names shown at each call, as typed, in capitals and in small letters, so rows added or
        // renamed meanwhile are covered.
        const auto check = [&](const char* when) {
            const int col = t->fieldByName("Nome").column();
            QSet<QString> prefixes = {"X", "ÂX", "ÃN", "Á", "ÉLIOS", "ANA PAULA DA SILVA", "ÊR"};
            for (int r = 0; r < t->rowCount(); ++r) {
                const QString n = t->rowValue(r, col).toString();
                for (int k = 1; k <= n.size(); ++k)
                    prefixes << n.left(k) << n.left(k).toUpper() << n.left(k).toLower();
            }
            for (const QString& p : prefixes) {
                // A scan that finds nothing leaves -1, which is also what the table must return.
                // The -2 further down is another answer: the table cannot tell.
                int scan = -1;
                for (int r = 0; r < t->rowCount() && scan < 0; ++r)
                    if (t->rowValue(r, col).toString().startsWith(p, Qt::CaseInsensitive))
                        scan = r;
                QVERIFY2(t->firstRowBeginningAsTyped("Nome", p) == scan,
                         qPrintable(QString("%1: %2").arg(when, p)));
            }
        };
        check("as read");
        QCOMPARE(t->firstRowBeginningAsTyped("Nome", "ÂN"),
                 names(*t).indexOf("ÂNGELA")); // before ANA, which begins so accents aside
        t->append();
        t->fieldByName("Nome").setText("ÂNDREA");
        QCOMPARE(t->firstRowBeginningAsTyped("Nome", "ÂN"), -2); // the pending row is not searched
        // Once posted, ÂNDREA is searched like the others. It sorts before ÂNGELA and so takes
        // over as the first name that begins with ÂN.
        t->post();
        check("after an insert");
        QCOMPARE(t->firstRowBeginningAsTyped("Nome", "ÂN"), names(*t).indexOf("ÂNDREA"));
        QVERIFY(t->locate("Nome", "ÉRICA", {}));
        t->edit();
        t->fieldByName("Nome").setText("ERICA");
        t->post();
        check("after an edit");
        QVERIFY(t->locate("Nome", "ÁLVARO", {}));
        t->deleteRow();
        check("after a delete");
        // Rows another copy added, renamed and deleted, read again by key: the index
        // follows them without being made anew.
        const auto keyOf = [&](const QString& name) {
            // Gives -1 when no row has the name, a number no stored client carries.
            Rows q =
                c.select("SELECT \"Codigo_Cliente\" FROM \"TbCliente\" WHERE \"Nome\" = ?", {name});
            return q.next() ? q.value(0).toLongLong() : qint64(-1);
        };
        addClient(c, "ÂNIA");
        addClient(c, "ábaco");
        // The keys are collected before the changes below, because the old names can no longer be
        // looked up once the rows are renamed or deleted.
        const QList<qint64> changed{keyOf("ÂNIA"), keyOf("ábaco"), keyOf("ALBERTO"), keyOf("ÉLIO"),
                                    keyOf("ANA PAULA")};
        QVERIFY(t->locate("Cidade", "Olinda")); // the search index of another column is made
        c.exec("UPDATE \"TbCliente\" SET \"Nome\" = 'ÚRSULA', \"Cidade\" = 'Paulista' WHERE "
               "\"Nome\" = 'ALBERTO'");
        c.exec("UPDATE \"TbCliente\" SET \"Nome\" = 'elio b' WHERE \"Nome\" = 'ÉLIO'");
        c.exec("DELETE FROM \"TbCliente\" WHERE \"Nome\" = 'ANA PAULA'");
        const Table::Reloaded r = t->reloadKeys(changed);
        // Four rows were read: the two added, ALBERTO under his new name and ÉLIO under his. ANA
        // PAULA was not found any more and counts as removed.
        QCOMPARE(r.changed, 4);
        QCOMPARE(r.removed, 1);
        check("after rows read again by key");
        QCOMPARE(t->firstRowBeginningAsTyped("Nome", "ÂN"), names(*t).indexOf("ÂNDREA"));
        QCOMPARE(t->firstRowBeginningAsTyped("Nome", "ú"), names(*t).indexOf("ÚRSULA"));
        // The search index on Cidade was made before the reload. It must find the row that moved
        // to Paulista, still find the nameless one in Olinda, and give as the first in Recife the
        // same row as a scan.
        QVERIFY(t->locate("Cidade", "Paulista"));
        QCOMPARE(t->fieldByName("Nome").asString(), QString("ÚRSULA"));
        QVERIFY(t->locate("Cidade", "Olinda"));
        QCOMPARE(t->fieldByName("Nome").asString(), QString());
        int recife = -1;
        for (int row = 0; row < t->rowCount() && recife < 0; ++row)
            if (t->rowValue(row, t->fieldByName("Cidade").column()).toString() == "Recife")
                recife = row;
        QVERIFY(t->locate("Cidade", "Recife"));
        QCOMPARE(t->currentRow(), recife);
        // The rows are ordered by Nome, so a beginning on Cidade gets the answer -2 even though a
        // row there does begin with O.
        QCOMPARE(t->firstRowBeginningAsTyped("Cidade", "O"), -2);
    }

    // The expected order is worked out apart from the table, by sorting with ptBrCompare the names
    // read back from the database, and the table must agree with it row by row.
    void orderOfNamesWithLongCommonBeginnings()
    {
        Connection& c = m_db->connection();
        // The stems differ late, by an accent, by case or by one trailing space, so a sort that
        // looks at the first few letters alone cannot tell them apart.
        const QStringList stems = {"Maria Aparecida da Conceição ",
                                   "Maria Aparecida da Conceicao ",
                                   "MARIA APARECIDA DA CONCEIÇÃO ",
                                   "Francisca Rodrigues ",
                                   "Francisca Rodrigues",
                                   "Ana ",
                                   ""};
        const QStringList ends = {"Silva",       "silva", "Sílva", "Santos", "Santana",
                                  "Sant",        "",      "1",     "-",      "Souza Lima",
                                  "Souza  Lima", "Œ",     "Ø",     "€"};
        // The seed is fixed, so each run makes the same draws. Seven stems and fourteen endings
        // give at most 98 names for 400 rows, so many names are bound to repeat, and about one row
        // in 25 gets no name at all.
        std::mt19937 g(5);
        std::vector<std::pair<qint64, QVariant>> stored; // number and name, in numbers' order
        for (int i = 0; i < 400; ++i) {
            QVariant name;
            if (g() % 25 != 0)
                name = stems[qsizetype(g() % uint32_t(stems.size()))] +
                       ends[qsizetype(g() % uint32_t(ends.size()))];
            c.exec("INSERT INTO \"TbCliente\" (\"Nome\") VALUES (?)", {name});
        }
        {
            Rows q = c.select("SELECT \"Codigo_Cliente\", \"Nome\" FROM \"TbCliente\" ORDER BY 1");
            while (q.next())
                stored.emplace_back(q.value(0).toLongLong(), q.value(1));
        }
        // Rows without a name come first, and two of them count as equal, which keeps the
        // comparison consistent for the sort. The sort has to be the stable one: the rows arrive
        // in number order, and identical names must keep it.
        std::stable_sort(stored.begin(), stored.end(), [](const auto& x, const auto& y) {
            if (x.second.isNull() || y.second.isNull())
                return x.second.isNull() && !y.second.isNull();
            return ptBrCompare(x.second.toString(), y.second.toString()) < 0;
        });
        auto t = clients(c);
        t->setIndexFieldNames("Nome");
        t->open();
        const auto check = [&](const char* when) {
            QCOMPARE(t->rowCount(), int(stored.size()));
            const int key = t->fieldByName("Codigo_Cliente").column();
            // Numbers are compared and not names, as two identical names in the wrong order would
            // otherwise pass unnoticed.
            for (int r = 0; r < t->rowCount(); ++r)
                QVERIFY2(t->rowValue(r, key).toLongLong() == stored[size_t(r)].first,
                         qPrintable(QString("%1, row %2: %3")
                                        .arg(when)
                                        .arg(r)
                                        .arg(stored[size_t(r)].second.toString())));
        };
        check("opened");
        t->refresh();
        check("read again");
    }

    // Texts and dates as SQLite holds them, in every form: the table reads each text as
    // written and each date as the stored form says (a date that does not exist is shown as
    // the text it was stored as, never as an empty value).
    void storedTextsAndDatesReadAsWritten()
    {
        if (m_db->engine() != Engine::SQLite)
            QSKIP("the stored forms are SQLite's");
        Connection& c = m_db->connection();
        const QStringList texts = {"Recife",
                                   "São José do Egito",
                                   "ÿ À ¡ ¿ ×",
                                   "€ 10",
                                   "中文",
                                   "😀 ok",
                                   "Ç",
                                   "",
                                   QString::fromUtf8("\xc2\x80\xc2\xbf")};
        // Real and impossible dates are mixed with shortened forms. 29 February exists in 2024 and
        // 2000 but not in 2023 or 1900, and some entries have a single part out of range, such as
        // month 13, hour 24 or second 60. Others differ from the full form by one character, so
        // each position of the text is tried.
        const QStringList dates = {"2024-02-29T10:20:30.456",
                                   "2023-02-29T10:20:30.456",
                                   "1900-02-29T00:00:00.000",
                                   "2000-02-29T23:59:59.999",
                                   "0000-01-01T00:00:00.000",
                                   "0001-01-01T00:00:00.000",
                                   "0001-03-01T00:00:00.000",
                                   "9999-12-31T23:59:59.999",
                                   "2024-13-01T00:00:00.000",
                                   "2024-00-10T00:00:00.000",
                                   "2024-04-31T00:00:00.000",
                                   "2024-04-00T00:00:00.000",
                                   "2024-01-01T24:00:00.000",
                                   "2024-01-01T23:60:00.000",
                                   "2024-01-01T23:00:60.000",
                                   "1969-12-31T23:59:59.999",
                                   "2024-01-01",
                                   "2024-01-01 08:30",
                                   "2024-01-01T08:30:15",
                                   "2024-0a-01T00:00:00.000",
                                   "2024-01-01X00:00:00.000",
                                   "2024-01-01T00:00:00,000",
                                   "2024-01-01T00:00:00.000Z"};
        // There are 23 dates and 9 texts, so the texts start over: row 10 gets the second text
        // with the eleventh date. Both go in as plain text, which SQLite stores whatever the
        // column was declared as.
        for (int i = 0; i < std::max(texts.size(), dates.size()); ++i)
            c.exec("INSERT INTO \"TbCliente\" (\"Nome\", \"Cidade\", \"Data_Cad\") VALUES "
                   "(?, ?, ?)",
                   {QString::number(i), texts[i % texts.size()], dates[i % dates.size()]});
        auto t = clients(c);
        // Ordering by number makes row i the i-th insert, and the loop below relies on that to
        // work out the text and date again.
        t->setIndexFieldNames("Codigo_Cliente");
        t->open();
        QCOMPARE(t->rowCount(), int(std::max(texts.size(), dates.size())));
        for (int i = 0; i < t->rowCount(); ++i) {
            const QString& text = texts[i % texts.size()];
            const QString& date = dates[i % dates.size()];
            QCOMPARE(t->rowValue(i, t->fieldByName("Cidade").column()).toString(), text);
            // The expected moment comes from parseStoredDateTime, so the table has to agree with
            // that function on each form. Where the function finds no valid date, the table must
            // show the stored text itself.
            const QDateTime want = values::parseStoredDateTime(date);
            const QVariant got = t->rowValue(i, t->fieldByName("Data_Cad").column());
            if (want.isValid())
                QVERIFY2(got.toDateTime() == want, qPrintable(date));
            else
                QCOMPARE(got.toString(), date);
        }
    }

    // A stored value that does not fit its column (an old file, a column altered by hand):
    // the table still opens, the value is shown as it was stored and the fault is logged with
    // its table, row and column; writing another column of the row keeps it as it was.
    void aValueThatDoesNotFitItsColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("alter");  // PostgreSQL: the hand-made change of type
        QTest::addColumn<QString>("stored"); // SQL that stores the value
        QTest::addColumn<QString>("shown");
        // SQLite keeps a value of another type in the column as it is, so its cases need no change
        // to the table. PostgreSQL checks types on writing, so there the column is first altered
        // to one that can take the value.
        const bool lite = m_engine == Engine::SQLite;
        if (lite) {
            QTest::newRow("text in an integer") << "Imposto"
                                                << ""
                                                << "'dez'"
                                                << "dez";
            // 5000000000 is above 2147483647, the largest 32-bit integer. It must be shown whole
            // and not cut down to its low bits.
            QTest::newRow("integer beyond 32 bits") << "Imposto"
                                                    << ""
                                                    << "5000000000"
                                                    << "5000000000";
            QTest::newRow("fraction in an integer") << "Imposto"
                                                    << ""
                                                    << "2.5"
                                                    << "2.5";
            QTest::newRow("text in money") << "Valor"
                                           << ""
                                           << "'R$ 10'"
                                           << "R$ 10";
            // Byte C3 opens a character of two bytes, but 28 is an ordinary parenthesis and cannot
            // be its second. The C3 alone becomes the replacement character, and the A and the
            // parenthesis around it are kept.
            QTest::newRow("broken UTF-8") << "Descricao"
                                          << ""
                                          << "CAST(X'41C328' AS TEXT)" << QString("A\uFFFD(");
        } else {
            QTest::newRow("integer beyond 32 bits")
                << "Imposto"
                << "ALTER TABLE \"TBL_Servicos_Tipos\" ALTER COLUMN \"Imposto\" "
                   "TYPE bigint"
                << "5000000000"
                << "5000000000";
            QTest::newRow("text in money")
                << "Valor"
                << "ALTER TABLE \"TBL_Servicos_Tipos\" ALTER COLUMN \"Valor\" TYPE text"
                << "'dez reais'"
                << "dez reais";
        }
    }
    void aValueThatDoesNotFitItsColumn()
    {
        QFETCH(QString, column);
        QFETCH(QString, alter);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Connection& c = m_db->connection();
        if (!alter.isEmpty())
            c.exec(alter);
        // The stored value is a piece of SQL, such as a quoted text or a CAST, so it is placed in
        // the statement and not bound. Binding would store its characters instead of its result.
        c.exec(QString("INSERT INTO \"TBL_Servicos_Tipos\" (\"Temp_Garantia\", \"%1\") VALUES "
                       "('3 meses', %2)")
                   .arg(column, stored));
        // Registered before the open, which is when the fault is logged. The row is number 1,
        // being the first in a new database, and the column name is part of the pattern, so a
        // warning about another column does not satisfy it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QString("a tabela TBL_Servicos_Tipos, registro 1, "
                                                        "coluna %1 guarda um valor que não serve")
                                                    .arg(column)));
        Table t(c, "TBL_Servicos_Tipos");
        t.addAllFields();
        t.open();
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.fieldByName(column).asString(), shown);
        // Another column of the same row is changed and posted. The post must not write the
        // ill-fitting value back in a converted form, and it must not fail because of it.
        t.edit();
        t.fieldByName("Temp_Garantia").setText("6 meses");
        t.post();
        QCOMPARE(t.fieldByName(column).asString(), shown);
        // The value is also read past the table, cast to text so that one comparison serves each
        // column type.
        Rows q = c.select(QString("SELECT CAST(\"%1\" AS text), \"Temp_Garantia\" FROM "
                                  "\"TBL_Servicos_Tipos\"")
                              .arg(column));
        QVERIFY(q.next());
        // The column with broken bytes is compared through the table alone, where the replacement
        // character is expected; the plain query is left out for it.
        if (column != "Descricao")
            QCOMPARE(q.value(0).toString(), shown);
        QCOMPARE(q.value(1).toString(), QString("6 meses"));
    }

    // Names that share their first letters, an order changed while the table is open, and
    // rows posted and deleted in between: every search still finds the first match.
    void locateAfterChangesOfRowsAndOrder()
    {
        Connection& c = m_db->connection();
        const QStringList stored = {"Mariana Lima", "Maria Silva", "Márcia Souza", "Maria Santos",
                                    "Marcos Dias",  "MARIA SILVA", "Mário Reis"};
        // The cities are numbered backwards: the first name gets Cidade 7 and the last gets Cidade
        // 1. Ordering by city later turns the stored order round.
        for (int i = 0; i < stored.size(); ++i)
            addClient(c, stored[i], QString("Cidade %1").arg(stored.size() - i));
        auto t = clients(c);
        t->setIndexFieldNames("Nome");
        t->open();
        // Gives the text of the row found, or an empty string when there is none, so a hit and its
        // row are checked in one comparison.
        const auto found = [&](const QString& col, const QString& v, LocateOptions o) {
            return t->locate(col, v, o) ? t->fieldByName(col).asString() : QString();
        };
        QCOMPARE(found("Nome", "maria s", {true, true}), QString("Maria Santos"));
        // With case aside both spellings match, and the first one shown is the one in small
        // letters. The next search counts case and must pass over it.
        QCOMPARE(found("Nome", "MARIA SILVA", {true, false}), QString("Maria Silva"));
        QCOMPARE(found("Nome", "MARIA SILVA", {}), QString("MARIA SILVA"));
        QCOMPARE(found("Nome", "marc", {true, true}), QString("Márcia Souza"));
        // Márcia comes first among names beginning with marc, but here the accent counts, so the
        // search goes on to Marcos.
        QCOMPARE(found("Nome", "Marc", {false, true}), QString("Marcos Dias"));
        QCOMPARE(found("Nome", "mari", {true, true}), QString("Maria Santos"));
        QCOMPARE(found("Nome", "mario", {true, true}), QString("Mário Reis"));
        t->append();
        t->fieldByName("Nome").setText("Maria Aparecida");
        t->post();
        QCOMPARE(found("Nome", "maria", {true, true}), QString("Maria Aparecida"));
        QVERIFY(t->locate("Nome", "Maria Aparecida"));
        t->edit();
        // The rename takes the row from the head of the Marias to the very end. The searches that
        // follow look in both places: it must be found under z, and no longer under maria.
        t->fieldByName("Nome").setText("Zuleica");
        t->post();
        QCOMPARE(found("Nome", "z", {true, true}), QString("Zuleica"));
        QCOMPARE(found("Nome", "maria", {true, true}), QString("Maria Santos"));
        QCOMPARE(found("Nome", "zu", {true, true}), QString("Zuleica"));
        t->deleteRow();
        QCOMPARE(found("Nome", "zu", {true, true}), QString());
        QCOMPARE(found("Nome", "maria s", {true, true}), QString("Maria Santos"));
        // Another order while the table is open.
        t->setIndexFieldNames("Cidade");
        t->first();
        QCOMPARE(t->fieldByName("Cidade").asString(), QString("Cidade 1"));
        QCOMPARE(found("Cidade", "cidade 7", {true, false}), QString("Cidade 7"));
        QCOMPARE(t->fieldByName("Nome").asString(), QString("Mariana Lima"));
    }

    // On a column that does not order the table, Locate finds what a row-by-row search
    // finds (the first shown row that matches), also after rows are posted, changed,
    // deleted and read again.
    void locateOnAnotherColumnFindsTheFirstShownMatch()
    {
        Connection& c = m_db->connection();
        const QStringList trade = {
            "Mariana Lima", "Maria Silva", "Márcia Souza", "maria santos", "Marcos Dias",
            "MARIA SILVA",  "Mário Reis",  "Ângela",       "angela",       "",
            "Ana"};
        // Multiplying by 7 and taking the rest by 11 gives each number from 0 to 10 once, so the
        // shown order differs from the stored one: the third name, for i = 2, becomes N03. An
        // empty trade name is stored as null.
        for (int i = 0; i < trade.size(); ++i)
            c.exec("INSERT INTO \"TbCliente\" (\"Nome\", \"Razao_Social\") VALUES (?, ?)",
                   {QString("N%1").arg((i * 7) % trade.size(), 2, 10, QChar('0')),
                    trade[i].isEmpty() ? QVariant() : QVariant(trade[i])});
        auto t = clients(c);
        t->setIndexFieldNames("Nome");
        t->open();
        const int col = t->fieldByName("Razao_Social").column();
        // The reference search tries the rows in shown order under the rule each pair of options
        // stands for. Setting case aside also sets accents aside, as the comparison is by base
        // letters; without it the text is compared exactly. A null reads as an empty text here, so
        // the table must treat it the same way.
        const auto byScan = [&](const QString& v, LocateOptions o) {
            for (int r = 0; r < t->rowCount(); ++r) {
                const QString s = t->rowValue(r, col).toString();
                const bool hit = o.caseInsensitive ? (o.partialKey ? ptBrStartsWithPrimary(s, v)
                                                                   : ptBrComparePrimary(s, v) == 0)
                                                   : (o.partialKey ? s.startsWith(v) : s == v);
                if (hit)
                    return r;
            }
            return -1;
        };
        const QStringList wanted = {"maria", "MARIA SILVA", "Maria Silva", "mar", "Már", "ang",
                                    "Âng",   "angela",      "x",           "",    "a"};
        const auto check = [&](const char* when) {
            for (const QString& v : wanted)
                for (const LocateOptions o :
                     {LocateOptions{}, LocateOptions{true, false}, LocateOptions{false, true},
                      LocateOptions{true, true}}) {
                    const int expected = byScan(v, o);
                    // Starting from the first row keeps one search from hiding the result of the
                    // one before.
                    t->first();
                    const bool ok = t->locate("Razao_Social", v, o);
                    const QString what = QString("%1: \"%2\" %3%4")
                                             .arg(when, v)
                                             .arg(o.caseInsensitive)
                                             .arg(o.partialKey);
                    QVERIFY2(ok == (expected >= 0), qPrintable(what));
                    if (ok)
                        QVERIFY2(t->currentRow() == expected, qPrintable(what));
                }
        };
        check("opened");
        t->append();
        // A0 sorts before the names that begin with N, so the new row becomes row 0 and pushes the
        // others down by one. Positions remembered from before the post would all be wrong by that
        // one.
        t->fieldByName("Nome").setText("A0");
        t->fieldByName("Razao_Social").setText("Maria Aparecida");
        t->post();
        check("posted");
        QVERIFY(t->locate("Razao_Social", "Maria Aparecida"));
        t->edit();
        t->fieldByName("Razao_Social").setText("Angélica");
        t->post();
        check("changed");
        t->deleteRow();
        check("deleted");
        auto other = m_db->openAnother();
        // N03 is changed through another connection, so this table learns of it by the refresh.
        // The search must then find the new text under a row number that has not changed.
        other->exec("UPDATE \"TbCliente\" SET \"Razao_Social\" = 'Maria A' WHERE \"Nome\" = 'N03'");
        t->refresh();
        check("read again");
        QVERIFY(t->locate("Razao_Social", "maria a", {true, false}));
        QCOMPARE(t->fieldByName("Nome").asString(), QString("N03"));
    }

    // Three orders exist: numbers 1 and 2 unconfirmed and number 3 confirmed. Inside a quoted
    // value two quotes stand for one, and words such as or, semicolons and comment signs are
    // ordinary text there. The rows with such values therefore count how many clients have exactly
    // that name, which for most of them is none.
    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rows");
        QTest::newRow("bool") << "Confirma=False" << 2;
        QTest::newRow("bool true") << "Confirma = True" << 1;
        QTest::newRow("number and bool") << "Cod_Ordem=1 and Confirma=False" << 1;
        QTest::newRow("quoted number") << "Cod_Ordem='2'" << 1;
        QTest::newRow("text with quote") << "Cod_Cliente='D''Ávila' AND Confirma=False" << 1;
        QTest::newRow("injection as value") << "Cod_Cliente=''' or ''1''=''1'" << 0;
        QTest::newRow("semicolon as value") << "Cod_Cliente='x; DELETE FROM TbCliente; --'" << 0;
        QTest::newRow("comment as value") << "Cod_Cliente='/* -- */'" << 1;
        QTest::newRow("or inside text") << "Cod_Cliente='A or B'" << 0;
        QTest::newRow("empty") << "" << 3;
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(int, rows);
        Connection& c = m_db->connection();
        const bool f = false, t = true;
        // Each order is written through a table without a filter, so the filter under test plays
        // no part in storing it.
        const auto add = [&](const QString& cli, bool confirmed) {
            Table o(c, "TBL_Ordem_Servico");
            o.addAllFields();
            o.open();
            o.append();
            o.fieldByName("Cod_Cliente").setText(cli);
            o.fieldByName("Confirma").setAsBoolean(confirmed);
            o.post();
        };
        add("D'Ávila", f);
        add("/* -- */", f);
        add("OUTRO", t);
        Table o(c, "TBL_Ordem_Servico");
        o.addAllFields();
        o.setFilter(filter);
        o.setFiltered(true);
        o.open();
        // The filter decides what is shown; the count that follows confirms that all three orders
        // are still stored, whatever the filter's text contained.
        QCOMPARE(o.rowCount(), rows);
        QCOMPARE(countRows(c, "TBL_Ordem_Servico"), 3);
    }

    // A filter is made of column = value terms joined by and. Anything else is refused: or, other
    // operators, a word without quotes, text for a number column, and anything left over after the
    // last value.
    void badFiltersLeaveTheTableAsItWas_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("unknown column") << "Nada=1";
        QTest::newRow("or") << "Confirma=False or Confirma=True";
        QTest::newRow("no value") << "Confirma=";
        QTest::newRow("bare word") << "Cod_Cliente=abc";
        QTest::newRow("unclosed quote") << "Cod_Cliente='abc";
        QTest::newRow("semicolon") << "Confirma=False; DROP TABLE \"TbCliente\"";
        QTest::newRow("comment") << "Confirma=False --";
        QTest::newRow("text for a number") << "Cod_Ordem='x'";
        QTest::newRow("other operator") << "Cod_Ordem>1";
    }
    void badFiltersLeaveTheTableAsItWas()
    {
        QFETCH(QString, filter);
        Table o(m_db->connection(), "TBL_Ordem_Servico");
        o.addAllFields();
        o.setFilter("Confirma=False");
        o.setFiltered(true);
        o.open();
        // The table is open with a filter that works when the new one is refused. The refusal must
        // come before anything is replaced, so the old filter is still in place and the table
        // still open.
        QVERIFY(!errorOf([&] { o.setFilter(filter); }).isEmpty());
        QCOMPARE(o.filter(), QString("Confirma=False"));
        QVERIFY(o.active());
        // The count would throw if the table had been dropped, so it checks more than that there
        // are no rows.
        QCOMPARE(countRows(m_db->connection(), "TbCliente"), 0);
        QVERIFY(m_db->connection().hasSchema());
    }

    void detailFollowsItsMaster()
    {
        Connection& c = m_db->connection();
        Table orders(c, "TBL_Ordem_Servico");
        orders.addAllFields();
        DataSource dsOrders(&orders);
        Table items(c, "TBL_Itens_Ordem_Servico");
        items.addAllFields();
        // From here on the items are those whose order number equals that of the current order,
        // and they are read again as the order changes.
        items.setMasterSource(&dsOrders, "Cod_Ordem", "Cod_Ordem");
        items.setIndexFieldNames("Cod_Ordem");
        // Items of orders 1 and 2, written directly.
        for (int o = 1; o <= 2; ++o)
            c.exec("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\") VALUES ('X')");
        for (int i = 0; i < 3; ++i)
            c.exec(
                "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\", \"Nome\") VALUES (1, ?)",
                {QString("item %1").arg(i)});

        // Master closed: no rows, and the whole detail table is never read.
        items.open();
        QCOMPARE(items.rowCount(), 0);
        // Opening the master is enough to fill the detail, which was already open and empty: order
        // 1 becomes current and its three items appear.
        orders.open();
        QCOMPARE(orders.fieldByName("Cod_Ordem").asInteger(), 1);
        QCOMPARE(items.rowCount(), 3);
        orders.next();
        QCOMPARE(items.rowCount(), 0);
        // A new detail row carries the master's number, yet is still dropped if untouched.
        items.append();
        QCOMPARE(items.fieldByName("Cod_Ordem").asInteger(), 2);
        QVERIFY(!items.modified());
        orders.first();
        QCOMPARE(items.rowCount(), 3);
        QCOMPARE(countRows(c, "TBL_Itens_Ordem_Servico"), 3);
        // A changed one is posted before the detail follows the master.
        orders.next();
        // The pending item belongs to order 2. The master's move posts it before the detail goes
        // to order 1, so it must be stored under 2, as the return to that order shows.
        items.append();
        items.fieldByName("Nome").setText("novo");
        orders.first();
        QCOMPARE(countRows(c, "TBL_Itens_Ordem_Servico"), 4);
        orders.next();
        QCOMPARE(items.rowCount(), 1);
        QCOMPARE(items.fieldByName("Cod_Ordem").asInteger(), 2);
        // A new master row has no number yet: no details.
        orders.append();
        QCOMPARE(items.rowCount(), 0);
        // Cancel returns the master to order 2, whose single item the next checks find again.
        orders.cancel();
        // No filter of its own.
        QCOMPARE(errorOf([&] { items.setFilter("Cod_Ordem=1"); }),
                 QString("Filter property cannot be used for detail tables"));
        QCOMPARE(items.rowCount(), 1);
        // Filtered on with an empty filter shows every row of the table.
        items.setFiltered(true);
        // The filter takes the place of the link to the master, so all four items of both orders
        // are shown. Switching it off brings the link back and with it the one item of order 2.
        QCOMPARE(items.rowCount(), 4);
        items.setFiltered(false);
        QCOMPARE(items.rowCount(), 1);
        orders.close();
        QCOMPARE(items.rowCount(), 0);
    }

    // An item the caller stored itself takes the pending row's place, read by key; a master
    // row read again by key leaves its detail's rows and current row as they were.
    void aStoredInsertIsShownByKey()
    {
        Connection& c = m_db->connection();
        Table orders(c, "TBL_Ordem_Servico");
        orders.addAllFields();
        // The filter holds the master to order 1, so an item of order 2 cannot come into view
        // through a move of the master.
        orders.setFilter("Cod_Ordem=1");
        orders.setFiltered(true);
        DataSource dsOrders(&orders);
        Table items(c, "TBL_Itens_Ordem_Servico");
        items.addAllFields();
        items.setMasterSource(&dsOrders, "Cod_Ordem", "Cod_Ordem");
        items.setIndexFieldNames("Cod_Ordem");
        for (int o = 1; o <= 2; ++o)
            c.exec("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\") VALUES ('X')");
        for (int i = 0; i < 3; ++i)
            c.exec(
                "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\", \"Nome\") VALUES (1, ?)",
                {QString("item %1").arg(i)});
        items.open();
        orders.open();
        QCOMPARE(items.rowCount(), 3);
        items.moveTo(1);
        // Insert puts the new row at the current place, where append would put it last. The
        // pending row is therefore row 1, and item 1 and item 2 move down.
        items.insert();
        QCOMPARE(items.currentRow(), 1);
        items.fieldByName("Nome").setText("digitado");
        // Stores an item by SQL, as a caller with its own statement would, and gives back its
        // number. Codes grow, so the highest is the one just stored.
        const auto storeItem = [&](int order, const QString& name) {
            c.exec(
                "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\", \"Nome\") VALUES (?, ?)",
                {order, name});
            Rows q = c.select("SELECT max(\"Cod_Iten_Ordem\") FROM \"TBL_Itens_Ordem_Servico\"");
            q.next();
            return q.value(0).toLongLong();
        };
        const qint64 stored = storeItem(1, "gravado");
        std::optional<std::pair<int, int>> told;
        int resets = 0;
        // changedRowsOnly has an answer only while the notice is being given, so it is read inside
        // the handler; after the call it is empty again, as checked below.
        const auto watch = connect(&items, &Table::dataSetChanged, this, [&] {
            ++resets;
            told = items.changedRowsOnly();
        });
        QVERIFY(items.showStoredInsert(stored));
        disconnect(watch);
        QCOMPARE(items.state(), TableState::Browse);
        // The typed text "digitado" is gone and the stored row takes over. It has the highest
        // number, so it comes last among the items of order 1 and is current there.
        QCOMPARE(names(items), QStringList({"item 0", "item 1", "item 2", "gravado"}));
        QCOMPARE(items.currentRow(), 3);
        QCOMPARE(items.fieldByName("Cod_Iten_Ordem").asInteger(), stored);
        // One notice, naming the rows from the pending row's place to the stored row's.
        QCOMPARE(resets, 1);
        QVERIFY(told.has_value());
        // Before the call the rows were item 0, the pending row, item 1 and item 2; after it they
        // are item 0, item 1, item 2 and the stored one. Four rows both times, and rows 1 to 3 are
        // the ones that differ.
        QCOMPARE(*told, std::make_pair(1, 3));
        QVERIFY(!items.changedRowsOnly());

        // A row that is not this table's (another order's item) is not shown: the table is
        // back on the row it was on.
        items.moveTo(2);
        items.insert();
        QVERIFY(!items.showStoredInsert(storeItem(2, "outra ordem")));
        QCOMPARE(items.state(), TableState::Browse);
        QCOMPARE(items.rowCount(), 4);
        QCOMPARE(items.currentRow(), 2);
        // No row is pending any more, so there is no place for the stored row to take, and the
        // call is an error.
        QCOMPARE(errorOf([&] { items.showStoredInsert(stored); }).isEmpty(), false);

        // The order's total changed elsewhere: its row read again by key, the items keep
        // their current row; a Refresh of the order reads them again.
        {
            // A second table on the same connection changes the order, so the first one still
            // holds the old total until its row is read again by key.
            Table other(c, "TBL_Ordem_Servico");
            other.addAllFields();
            other.open();
            other.edit();
            other.fieldByName("Valor_Nota_1").setText("5,00");
            other.post();
        }
        // This change is there to tell the two readings apart: while the items still show item 0
        // they were not read again, and once they show mudado they were.
        c.exec(
            "UPDATE \"TBL_Itens_Ordem_Servico\" SET \"Nome\" = 'mudado' WHERE \"Nome\" = 'item 0'");
        QCOMPARE(orders.reloadKeys({1}).changed, 1);
        QCOMPARE(orders.fieldByName("Valor_Nota_1").asMoney(), *Money::tryParse("5,00"));
        QCOMPARE(items.currentRow(), 2);
        QCOMPARE(names(items).first(), QString("item 0"));
        orders.refresh();
        QCOMPARE(names(items).first(), QString("mudado"));
    }

    void editsNeverLoseAnotherCopysChange()
    {
        Connection& c = m_db->connection();
        addClient(c, "FABIO", "Recife");
        auto other = m_db->openAnother();
        // The two tables work on separate connections, each with its own copy of the row, as two
        // running programs would.
        auto mine = clients(c);
        auto theirs = clients(*other);
        mine->open();
        theirs->open();
        // Different columns: both survive.
        mine->edit();
        mine->fieldByName("Cidade").setText("Olinda");
        theirs->edit();
        theirs->fieldByName("Obs").setText("cliente antigo");
        theirs->post();
        mine->post();
        // The same column: the later writer is refused and keeps its pending row.
        mine->edit();
        mine->fieldByName("Cidade").setText("Caruaru");
        theirs->refresh(); // sees Olinda now
        theirs->edit();
        theirs->fieldByName("Cidade").setText("Paulista");
        theirs->post();
        // Mine started from Olinda, but the stored city is now Paulista. The value it began with
        // no longer matches, so the post is refused and Caruaru is not written over the other's
        // choice.
        const QString e = errorOf([&] { mine->post(); });
        QVERIFY2(e.contains("alterado ou excluído por outro usuário"), qPrintable(e));
        QCOMPARE(mine->state(), TableState::Edit);
        mine->cancel();
        // A new table is opened because both others hold copies of their own; this one shows what
        // is stored.
        Table check(c, "TbCliente");
        check.addAllFields();
        check.open();
        QCOMPARE(check.fieldByName("Cidade").asString(), QString("Paulista"));
        QCOMPARE(check.fieldByName("Obs").asString(), QString("cliente antigo"));
        // A row deleted elsewhere is not written either.
        other->exec("DELETE FROM \"TbCliente\"");
        // The row is gone from the database but still held here. The update finds nothing to
        // change and must be told as a conflict, and the row must not be brought back by an
        // insert.
        mine->edit();
        mine->fieldByName("Cidade").setText("Igarassu");
        QVERIFY(errorOf([&] { mine->post(); }).contains("outro usuário"));
        QCOMPARE(countRows(c, "TbCliente"), 0);
        // A write of the value already stored writes nothing and is no conflict.
        addClient(c, "GABI", "Recife");
        mine->close();
        mine->open();
        theirs->close();
        theirs->open();
        // Both set the city to the Recife it already has. Neither row differs from its starting
        // value, so the two posts one after the other must both pass; an exception from either
        // would fail the test.
        theirs->edit();
        theirs->fieldByName("Cidade").setText("Recife");
        mine->edit();
        mine->fieldByName("Cidade").setText("Recife");
        mine->post();
        theirs->post();
    }

    void transactionsGroupWrites()
    {
        Connection& c = m_db->connection();
        {
            // The transaction is undone when its object leaves the scope without a commit. The
            // table is declared after it and so is destroyed first, while the transaction is still
            // open. Plain SQL and a table's post on the same connection both belong to it.
            Transaction tx(c);
            addClient(c, "ONE");
            Table t(c, "TbCliente");
            t.addAllFields();
            t.open();
            t.append();
            t.fieldByName("Nome").setText("TWO");
            t.post();
            // left without commit: both writes are undone
        }
        QCOMPARE(countRows(c, "TbCliente"), 0);
        {
            Transaction tx(c);
            addClient(c, "ONE");
            tx.commit();
        }
        QCOMPARE(countRows(c, "TbCliente"), 1);
    }

    // Once the order numbered 2147483647 exists, the counter's next number does not fit the
    // 32-bit column (SQLite's AUTOINCREMENT would hand out 2147483648, PostgreSQL's identity
    // stops): a new order is refused in Portuguese, the typed row stays pending and nothing
    // is stored, whether the insert runs inside a transaction or alone.
    void anOrderBeyondTheLargestNumberIsRefused()
    {
        Connection& c = m_db->connection();
        // The largest 32-bit number is given explicitly, so the test need not store two thousand
        // million orders to reach the end of the numbering.
        c.exec("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Ordem\", \"Cod_Cliente\") VALUES "
               "(2147483647, 'LUCAS PRADO')");
        // A number given by hand does not move PostgreSQL's identity counter forward, so the
        // counter is set as well. The next number on either engine would be 2147483648.
        c.setCounter(*schema::table("TBL_Ordem_Servico"), 2147483647);
        const QString refused = "Erro no banco de dados ao gravar os dados: a numeração desta "
                                "tabela chegou ao maior número que o programa guarda "
                                "(2147483647); o novo registro não foi gravado";

        Table t(c, "TBL_Ordem_Servico");
        t.addAllFields();
        t.open();
        t.append();
        t.fieldByName("Cod_Cliente").setText("ANA");
        QCOMPARE(errorOf([&] { t.post(); }), refused);
        QCOMPARE(t.state(), TableState::Insert);
        QCOMPARE(t.fieldByName("Cod_Cliente").asString(), QString("ANA"));
        // The refused row is dropped here, so the direct insert that follows is judged alone, and
        // the count of 1 afterwards covers both attempts.
        t.cancel();

        // The same refusal, word for word, has to come from the connection itself when the insert
        // does not pass through a table.
        QCOMPARE(errorOf([&] {
                     c.write("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\") VALUES ('BIA') "
                             "RETURNING \"Cod_Ordem\"",
                             {});
                 }),
                 refused);
        QCOMPARE(countRows(c, "TBL_Ordem_Servico"), 1);
        // The other tables go on numbering their rows.
        addClient(c, "CARLA");
        QCOMPARE(countRows(c, "TbCliente"), 1);
    }

private:
    // Set in the constructor and the same for all tests of one run.
    Engine m_engine;
    // Exists from init to cleanup. Tables and further connections made in a test depend on it, so
    // they must be local to that test.
    std::unique_ptr<TestDatabase> m_db;
};

// QCoreApplication is enough, as no window is opened: even the edit control is played by
// RecordingLink. The moc include stays after the class, because its Q_OBJECT stands in this source
// file and not in a header.
VARKO_ENGINE_TEST_MAIN(QCoreApplication, TstTable)
#include "tst_table.moc"
