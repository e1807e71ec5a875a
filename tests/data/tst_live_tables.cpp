// Another copy of the program commits: a table object of this copy shows it by itself,
// within a second, on both engines. The other copy is a real second process writing through
// its own table objects.
#include "EngineTestMain.h"
#include "TestDatabase.h"

#include "data/ChangeWatcher.h"
#include "data/DatabaseError.h"
#include "data/LiveTables.h"
#include "data/Table.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace varko;

namespace {

// Child mode: tst_live_tables --client URL KEY COLUMN TEXT (KEY 0: a new client; TEXT
// "-": the client is deleted).
int writeClient(const QString& url, int key, const QString& column, const QString& text)
{
    try {
        Connection c;
        c.open(url);
        if (key == 0) {
            test::addRow(c, "TbCliente", {{"Nome", text}, {"Cidade", column}});
            return 0;
        }
        Table t(c, "TbCliente");
        t.addAllFields();
        t.setFilter(QString("%1=%2").arg(t.definition().key().name).arg(key));
        t.setFiltered(true);
        t.open();
        if (text == "-") {
            t.deleteRow();
            return 0;
        }
        t.edit();
        t.fieldByName(column).setText(text);
        t.post();
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

QStringList names(const Table& t)
{
    QStringList out;
    const int c = t.definition().indexOf("Nome");
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.rowValue(r, c).toString();
    return out;
}

} // namespace

class TstLiveTables : public QObject
{
    Q_OBJECT
public:
    explicit TstLiveTables(Engine e) : m_engine(e) {}

private:
    // The other copy writes one client and ends.
    void other(int key, const QString& column, const QString& text)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(),
                {"--client", m_db->url(), QString::number(key), column, text});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
    }

    Engine m_engine;
    std::unique_ptr<test::TestDatabase> m_db;
    int m_ana = 0, m_bruno = 0, m_carla = 0;

private slots:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>(m_engine);
        Connection& c = m_db->connection();
        m_ana = test::addRow(c, "TbCliente", {{"Nome", "Ana"}, {"Cidade", "Recife"}});
        m_bruno = test::addRow(c, "TbCliente", {{"Nome", "Bruno"}, {"Cidade", "Recife"}});
        m_carla = test::addRow(c, "TbCliente", {{"Nome", "Carla"}, {"Cidade", "Olinda"}});
    }
    void cleanup() { m_db.reset(); }

    void changedAddedAndDeletedRowsShowByThemselves()
    {
        Table t(m_db->connection(), "TbCliente");
        t.addAllFields();
        t.setIndexFieldNames("Nome");
        t.open();
        LiveTables live(m_db->connection(), nullptr);
        live.add(&t);
        QSignalSpy reloaded(&live, &LiveTables::reloaded);
        QVERIFY(t.locate("Nome", "Bruno"));

        // Renamed: it moves to its sorted place; the current row stays Bruno.
        other(m_carla, "Nome", "Abel");
        QTRY_COMPARE_WITH_TIMEOUT(names(t), QStringList({"Abel", "Ana", "Bruno"}), 1000);
        QCOMPARE(t.fieldByName("Nome").asString(), QString("Bruno"));
        // Added elsewhere: shown at its place, unlike Refresh.
        other(0, "Recife", "Beto");
        QTRY_COMPARE_WITH_TIMEOUT(names(t), QStringList({"Abel", "Ana", "Beto", "Bruno"}), 1000);
        QCOMPARE(t.fieldByName("Nome").asString(), QString("Bruno"));
        // Deleted elsewhere: it leaves, and the table says so.
        reloaded.clear();
        other(m_ana, "Nome", "-");
        QTRY_COMPARE_WITH_TIMEOUT(names(t), QStringList({"Abel", "Beto", "Bruno"}), 1000);
        QCOMPARE(reloaded.size(), 1);
        QCOMPARE(reloaded[0][2].toInt(), 1);
        QCOMPARE(reloaded[0][3].toBool(), false);
        QCOMPARE(t.fieldByName("Nome").asString(), QString("Bruno"));
        // The current row deleted elsewhere: its neighbour becomes current.
        reloaded.clear();
        other(m_bruno, "Nome", "-");
        QTRY_COMPARE_WITH_TIMEOUT(names(t), QStringList({"Abel", "Beto"}), 1000);
        QCOMPARE(reloaded[0][3].toBool(), true);
        QCOMPARE(t.state(), TableState::Browse);
    }

    void filteredAndDetailTablesTakeOnlyTheirRows()
    {
        Table t(m_db->connection(), "TbCliente");
        t.addAllFields();
        t.setFilter("Cidade='Recife'");
        t.setFiltered(true);
        t.open();
        LiveTables live(m_db->connection(), nullptr);
        live.add(&t);
        other(0, "Olinda", "Davi");
        other(0, "Recife", "Elis");
        QTRY_COMPARE_WITH_TIMEOUT(names(t), QStringList({"Ana", "Bruno", "Elis"}), 1000);
        // A row that no longer matches the filter leaves.
        other(m_bruno, "Cidade", "Olinda");
        QTRY_COMPARE_WITH_TIMEOUT(names(t), QStringList({"Ana", "Elis"}), 1000);
    }

    void aRowBeingEditedIsNeverReadOver()
    {
        Table t(m_db->connection(), "TbCliente");
        t.addAllFields();
        t.open();
        LiveTables live(m_db->connection(), nullptr);
        live.add(&t);
        QVERIFY(t.locate("Nome", "Bruno"));
        t.edit();
        t.fieldByName("Nome").setText("Bruna");
        other(m_bruno, "Nome", "Bruno B");
        other(m_carla, "Nome", "Carol");
        QTest::qWait(3 * ChangeWatcher::kIntervalMs + 200);
        QCOMPARE(t.state(), TableState::Edit);
        QCOMPARE(t.fieldByName("Nome").asString(), QString("Bruna"));
        QCOMPARE(names(t), QStringList({"Ana", "Bruna", "Carla"}));
        // Saving it is refused, as before: the stored row changed underneath.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, t.post());
        // Given up, the table catches up with what the other copy wrote.
        t.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(names(t), QStringList({"Ana", "Bruno B", "Carol"}), 1000);
        QCOMPARE(t.fieldByName("Nome").asString(), QString("Bruno B"));
    }

    // Searches of a column the rows are not ordered by find the rows as read again.
    void searchesFindRowsAsReadAgain()
    {
        Table t(m_db->connection(), "TbCliente");
        t.addAllFields();
        t.setIndexFieldNames("Nome");
        t.open();
        LiveTables live(m_db->connection(), nullptr);
        live.add(&t);
        QVERIFY(t.locate("Cidade", "Olinda"));
        other(m_carla, "Cidade", "Paulista");
        other(0, "Igarassu", "Davi");
        QTRY_COMPARE_WITH_TIMEOUT(t.rowCount(), 4, 1000);
        QVERIFY(!t.locate("Cidade", "Olinda"));
        QVERIFY(t.locate("Cidade", "paulista", {true, false}));
        QCOMPARE(t.fieldByName("Nome").asString(), QString("Carla"));
        QVERIFY(t.locate("Cidade", "Igarassu"));
        QCOMPARE(t.fieldByName("Nome").asString(), QString("Davi"));
        QVERIFY(t.locate("Cidade", "Recife"));
        QCOMPARE(t.fieldByName("Nome").asString(), QString("Ana"));
    }

    void nothingIsLookedForWhileNobodyListens()
    {
        ChangeWatcher& w = m_db->connection().changes();
        QVERIFY(!w.watching());
        {
            LiveTables live(m_db->connection(), nullptr);
            QVERIFY(w.watching());
        }
        QVERIFY(!w.watching());
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && std::strcmp(argv[1], "--client") == 0)
        return writeClient(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                           QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    return test::runOnEngine<TstLiveTables>(argc, argv);
}
#include "tst_live_tables.moc"
