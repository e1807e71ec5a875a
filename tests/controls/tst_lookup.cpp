// The lookup list on a real SQLite file, as the registers' locators and the order form's
// client list use it: opening on the remembered key, the highlight as the current row,
// choosing by click, Enter, arrows and typed letters, settling the list table's pending row,
// writing the chosen key into a data column, and a list of 100 000 rows kept in the table.
#include <QInputMethodEvent>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "TestDatabase.h"
#include "controls/DbEdit.h"
#include "controls/DbLookupComboBox.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/DataSource.h"
#include "data/Table.h"

using namespace varko;
using varko::test::TestDatabase;

namespace {

const QDateTime kT0(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC);

int countRows(Connection& c, const QString& table)
{
    Rows q = c.select(QString("SELECT count(*) FROM \"%1\"").arg(table));
    q.next();
    return q.value(0).toInt();
}

// A register's locator: the list table is the form's editing table, key and list column
// the same, no data column; a bound box shows the current row.
struct Locator
{
    explicit Locator(Connection& c)
    {
        table = std::make_unique<Table>(c, "TbCliente");
        table->addField("Codigo_Cliente");
        table->addField("Nome");
        table->addField("Cidade");
        table->setIndexFieldNames("Nome");
        ds = std::make_unique<DataSource>(table.get());
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(locator);
        layout->addWidget(nome);
        locator->setListSource(ds.get());
        locator->setKeyField("Nome");
        locator->setListField("Nome");
        nome->setDataSource(ds.get());
        nome->setDataField("Nome");
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        locator->setFocus();
        return true;
    }

    QString current() const { return table->fieldByName("Nome").asString(); }
    QListView* list() const { return locator->listView(); }

    std::unique_ptr<Table> table;
    std::unique_ptr<DataSource> ds;
    QWidget window;
    DbLookupComboBox* locator = new DbLookupComboBox;
    DbEdit* nome = new DbEdit;
};

} // namespace

class TstLookup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Clock::fix(kT0);
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        // Stored in another order than the names'.
        for (const char* n : {"Daniel", "Bruno", "Carlos", "Ana", "Carla"})
            m_db->connection().exec(
                "INSERT INTO \"TbCliente\" (\"Nome\", \"Cidade\") VALUES (?, 'Recife')",
                {QString(n)});
        m_seam = std::make_unique<msg::testing::Seam>();
    }
    void cleanup()
    {
        m_seam.reset();
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    // A new locator holds no key: its list opens on the first row in the table's order.
    void firstOpeningShowsTheFirstRow()
    {
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.table->open();
        l.table->last();
        l.locator->dropDown();
        QVERIFY(l.locator->isDroppedDown());
        QCOMPARE(l.current(), "Ana");
        QCOMPARE(l.nome->text(), "Ana");
        QCOMPARE(l.list()->currentIndex().row(), 0);
        QCOMPARE(l.list()->model()->rowCount(), 5);
        QCOMPARE(l.list()->model()->index(1, 0).data().toString(), "Bruno");
        QCOMPARE(l.locator->text(), QString()); // nothing chosen yet
        QCOMPARE(l.table->state(), TableState::Browse);
    }

    // While open, the highlight is the current row, and the bound box follows it. The
    // highlighted entry is remembered even when the list is closed without a choice.
    void highlightMovesTheListTable()
    {
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.table->open();
        l.locator->dropDown();
        QTest::keyClick(l.list(), Qt::Key_Down);
        QCOMPARE(l.current(), "Bruno");
        QCOMPARE(l.nome->text(), "Bruno");
        QTest::keyClick(l.list(), Qt::Key_Down);
        QCOMPARE(l.current(), "Carla");
        // Keys that reach the box itself while the list is open go to the list.
        QTest::keyClick(l.locator, Qt::Key_Up);
        QCOMPARE(l.current(), "Bruno");
        // A move of the table by anyone else moves the highlight.
        l.table->last();
        QCOMPARE(l.list()->currentIndex().row(), 4);
        QTest::keyClick(l.list(), Qt::Key_Up);
        QTest::keyClick(l.list(), Qt::Key_Escape);
        QVERIFY(!l.locator->isDroppedDown());
        QCOMPARE(l.locator->text(), QString());
        QCOMPARE(l.locator->keyValue().toString(), "Carlos");
        l.table->first();
        l.locator->dropDown();
        QCOMPARE(l.current(), "Carlos");
    }

    void choosingByEnterAndByClick()
    {
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.table->open();
        QSignalSpy chosen(l.locator, &DbLookupComboBox::entryChosen);
        l.locator->dropDown();
        QTest::keyClick(l.list(), Qt::Key_Down);
        QTest::keyClick(l.list(), Qt::Key_Down);
        QTest::keyClick(l.list(), Qt::Key_Return);
        QVERIFY(!l.locator->isDroppedDown());
        QCOMPARE(l.current(), "Carla");
        QCOMPARE(l.locator->text(), "Carla");
        QCOMPARE(chosen.size(), 1);

        l.locator->dropDown();
        QCOMPARE(l.list()->currentIndex().row(), 2); // opens on the entry chosen last
        const QModelIndex daniel = l.list()->model()->index(4, 0);
        l.list()->scrollTo(daniel);
        QTest::mouseClick(l.list()->viewport(), Qt::LeftButton, {},
                          l.list()->visualRect(daniel).center());
        QVERIFY(!l.locator->isDroppedDown());
        QCOMPARE(l.current(), "Daniel");
        QCOMPARE(l.locator->text(), "Daniel");
        QCOMPARE(chosen.size(), 2);
        // Enter while closed chooses nothing.
        QTest::keyClick(l.locator, Qt::Key_Return);
        QCOMPARE(chosen.size(), 2);
    }

    // Up and Down while closed choose the entry before or after the one chosen last, or the
    // first entry when none was chosen.
    void arrowsWhileClosed_data()
    {
        QTest::addColumn<QString>("chosenFirst");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("down, none chosen") << QString() << int(Qt::Key_Down) << "Ana";
        QTest::newRow("up, none chosen") << QString() << int(Qt::Key_Up) << "Ana";
        QTest::newRow("down") << "Carla" << int(Qt::Key_Down) << "Carlos";
        QTest::newRow("up") << "Carla" << int(Qt::Key_Up) << "Bruno";
        QTest::newRow("down at the last") << "Daniel" << int(Qt::Key_Down) << "Daniel";
        QTest::newRow("up at the first") << "Ana" << int(Qt::Key_Up) << "Ana";
    }
    void arrowsWhileClosed()
    {
        QFETCH(QString, chosenFirst);
        QFETCH(int, key);
        QFETCH(QString, expected);
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.table->open();
        if (!chosenFirst.isEmpty()) {
            QTest::keyClicks(l.locator, chosenFirst);
            QCOMPARE(l.locator->text(), chosenFirst);
        }
        // The table standing elsewhere does not matter: the choice counts.
        l.table->moveTo(3);
        QTest::keyClick(l.locator, Qt::Key(key));
        QVERIFY(!l.locator->isDroppedDown());
        QCOMPARE(l.current(), expected);
        QCOMPARE(l.locator->text(), expected);
    }

    // Typed letters choose the first entry that begins with them, capitals and small letters
    // alike; more than two seconds of pause start afresh; a letter no entry continues with
    // is not kept.
    void typeAheadWithThePause()
    {
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.table->open();
        QTest::keyClicks(l.locator, "CAR");
        QCOMPARE(l.current(), "Carla");
        QTest::keyClicks(l.locator, "x"); // no "carx": not kept
        QCOMPARE(l.current(), "Carla");
        QTest::keyClicks(l.locator, "lo");
        QCOMPARE(l.current(), "Carlos");
        QCOMPARE(l.locator->text(), "Carlos");
        Clock::fix(kT0.addMSecs(2000));   // exactly two seconds: the same word goes on
        QTest::keyClicks(l.locator, "a"); // "carloa": nothing, so not "Ana"
        QCOMPARE(l.current(), "Carlos");
        Clock::fix(kT0.addMSecs(4001)); // more than two seconds: afresh
        QTest::keyClicks(l.locator, "a");
        QCOMPARE(l.current(), "Ana");
        Clock::fix(kT0.addMSecs(5000));
        QTest::keyClicks(l.locator, "d"); // "ad": nothing
        QCOMPARE(l.current(), "Ana");
        // While open, typing moves the highlight, and the table with it.
        Clock::fix(kT0.addMSecs(20000));
        l.locator->dropDown();
        QTest::keyClicks(l.list(), "an");
        QVERIFY(l.locator->isDroppedDown());
        QCOMPARE(l.current(), "Ana");
        QCOMPARE(l.list()->currentIndex().row(), 0);
        QTest::keyClick(l.list(), Qt::Key_Return);
        QCOMPARE(l.locator->text(), "Ana");
    }

    // Letters the input method composes (dead keys, Compose) search as typed letters, in
    // the closed box and in the open list; a letter still being composed searches nothing.
    void composedLettersSearchAsTyped()
    {
        for (const char* n : {"ÂNGELA ROSA", "ÁLVARO", "ÉRICA", "ANA PAULA", "ERNESTO"})
            m_db->connection().exec(
                "INSERT INTO \"TbCliente\" (\"Nome\", \"Cidade\") VALUES (?, 'Recife')",
                {QString::fromUtf8(n)});
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.table->open();
        QVERIFY(l.locator->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(l.locator->inputMethodQuery(Qt::ImEnabled).toBool());
        const auto compose = [](QWidget* to, const QString& commit, const QString& preedit = {}) {
            QInputMethodEvent e(preedit, {});
            e.setCommitString(commit);
            QCoreApplication::sendEvent(to, &e);
        };
        const QString before = l.current();
        compose(l.locator, {}, QStringLiteral("^")); // the dead key alone
        QCOMPARE(l.current(), before);
        compose(l.locator, QStringLiteral("â"));
        QCOMPARE(l.current(), QStringLiteral("ÂNGELA ROSA"));
        QCOMPARE(l.locator->text(), QStringLiteral("ÂNGELA ROSA"));
        QTest::keyClicks(l.locator, "n"); // a plain letter goes on with the composed one
        QCOMPARE(l.current(), QStringLiteral("ÂNGELA ROSA"));
        Clock::fix(kT0.addMSecs(3000));
        compose(l.locator, QStringLiteral("Á"));
        QCOMPARE(l.current(), QStringLiteral("ÁLVARO"));
        Clock::fix(kT0.addMSecs(6000));
        l.locator->dropDown();
        compose(l.list(), QStringLiteral("é"));
        QVERIFY(l.locator->isDroppedDown());
        QCOMPARE(l.current(), QStringLiteral("ÉRICA"));
        QTest::keyClick(l.list(), Qt::Key_Return);
        QCOMPARE(l.locator->text(), QStringLiteral("ÉRICA"));
    }

    // When the listed column does not order the table, typing chooses the first row in the
    // table's order that begins with the letters, capitals and small letters alike, accents
    // not (as on the ordering column).
    void typeAheadOnAColumnThatDoesNotOrderTheTable()
    {
        Connection& c = m_db->connection();
        c.exec("DELETE FROM \"TbCliente\"");
        const QList<QPair<QString, QString>> rows = {{"Ângela", "A"}, {"angelo", "B"},
                                                     {"Carla", "E"},  {"CARLOS", "C"},
                                                     {"carla", "D"},  {"Ana", "F"}};
        for (const auto& [nome, cidade] : rows)
            c.exec("INSERT INTO \"TbCliente\" (\"Nome\", \"Cidade\") VALUES (?, ?)",
                   {nome, cidade});
        Locator l(c);
        l.table->setIndexFieldNames("Cidade");
        QVERIFY(l.show());
        l.table->open();
        struct Case
        {
            QString typed, chosen;
        };
        const QList<Case> cases = {{"car", "CARLOS"}, {"carla", "carla"}, {"an", "angelo"},
                                   {"Â", "Ângela"},   {"a", "angelo"},    {"ANA", "Ana"}};
        qint64 at = 0;
        for (const Case& k : cases) {
            at += 10000;
            Clock::fix(kT0.addMSecs(at));
            QTest::keyClicks(l.locator, k.typed);
            QCOMPARE(l.current(), k.chosen);
        }
        // While a row is being edited, the rows are searched as they are shown.
        at += 10000;
        Clock::fix(kT0.addMSecs(at));
        l.table->edit();
        l.table->fieldByName("Nome").setText("Zeca");
        QTest::keyClicks(l.locator, "ze");
        QCOMPARE(l.current(), "Zeca");
    }

    // At most 32 letters are collected: the 33rd does not narrow the choice.
    void typeAheadKeepsAtMost32Letters()
    {
        const QString stem(32, QChar('a'));
        Connection& c = m_db->connection();
        c.exec("INSERT INTO \"TbCliente\" (\"Nome\") VALUES (?)", {stem + "b"});
        c.exec("INSERT INTO \"TbCliente\" (\"Nome\") VALUES (?)", {stem + "x"});
        Locator l(c);
        QVERIFY(l.show());
        l.table->open();
        QTest::keyClicks(l.locator, stem);
        QCOMPARE(l.current(), stem + "b");
        QTest::keyClicks(l.locator, "x");
        QCOMPARE(l.current(), stem + "b");
    }

    // The register's "&Alterar": Append, then the list opens. The untouched new row is
    // dropped, not posted; choosing over an untouched new row drops it as well.
    void untouchedNewRowIsDroppedByTheMove_data()
    {
        QTest::addColumn<bool>("byOpening");
        QTest::newRow("opening the list") << true;
        QTest::newRow("typing a choice") << false;
    }
    void untouchedNewRowIsDroppedByTheMove()
    {
        QFETCH(bool, byOpening);
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.table->open();
        l.table->append();
        QCOMPARE(l.table->state(), TableState::Insert);
        if (byOpening) {
            l.locator->dropDown();
            QCOMPARE(l.current(), "Ana");
            QTest::keyClick(l.list(), Qt::Key_Down);
            QTest::keyClick(l.list(), Qt::Key_Return);
        } else {
            QTest::keyClicks(l.locator, "br");
        }
        QCOMPARE(l.table->state(), TableState::Browse);
        QCOMPARE(l.current(), "Bruno");
        QCOMPARE(l.table->rowCount(), 5);
        QCOMPARE(countRows(m_db->connection(), "TbCliente"), 5);
    }

    void changedNewRowIsPostedByTheChoice()
    {
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.table->open();
        l.table->append();
        l.nome->setFocus();
        QTest::keyClicks(l.nome, "Eva"); // typed, not yet written: the settle asks for it
        l.locator->setFocus();
        QTest::keyClicks(l.locator, "c");
        QCOMPARE(l.table->state(), TableState::Browse);
        QCOMPARE(l.current(), "Carla");
        QCOMPARE(countRows(m_db->connection(), "TbCliente"), 6);
        QCOMPARE(l.table->rowCount(), 6);
        // A change to a chosen row is posted when the list is opened again.
        l.nome->setFocus();
        l.nome->selectAll();
        QTest::keyClicks(l.nome, "Karla");
        QCOMPARE(l.table->state(), TableState::Edit);
        l.locator->setFocus();
        l.locator->dropDown();
        QCOMPARE(l.table->state(), TableState::Browse);
        Rows q = m_db->connection().select(
            "SELECT count(*) FROM \"TbCliente\" WHERE \"Nome\" = 'Karla'");
        q.next();
        QCOMPARE(q.value(0).toInt(), 1);
        // "Carla" is gone, so the list opened on the first row.
        QCOMPARE(l.current(), "Ana");
        QCOMPARE(m_seam->count(), 0);
    }

    // A second opening in the same instance starts on the row chosen last, even after the
    // table was closed and opened again; if that row is gone, on the first row.
    void rememberedKeyOutlivesClosingTheTable()
    {
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.table->open();
        QTest::keyClicks(l.locator, "carlos");
        l.table->close();
        QCOMPARE(l.locator->text(), QString());
        l.table->open();
        QCOMPARE(l.current(), "Ana");
        l.locator->dropDown();
        QCOMPARE(l.current(), "Carlos");
        l.locator->closeUp();
        l.table->deleteRow();
        l.table->close();
        l.table->open();
        l.locator->dropDown();
        QCOMPARE(l.current(), "Ana");
    }

    void closedOrEmptyListTable()
    {
        Locator l(m_db->connection());
        QVERIFY(l.show());
        l.locator->dropDown(); // closed table: nothing to list
        QVERIFY(!l.locator->isDroppedDown());
        QTest::keyClicks(l.locator, "a");
        QTest::keyClick(l.locator, Qt::Key_Down);
        QCOMPARE(l.locator->text(), QString());
        m_db->connection().exec("DELETE FROM \"TbCliente\"");
        l.table->open();
        l.table->append();
        l.locator->dropDown();
        QCOMPARE(l.table->state(), TableState::Browse);
        QCOMPARE(l.table->currentRow(), -1);
        QCOMPARE(l.nome->text(), QString());
    }

    // With a data link and column (the order's client): choosing writes the chosen key into
    // that column, putting its table into edit first; the box shows the data row's entry.
    void choosingWritesTheDataColumn()
    {
        Connection& c = m_db->connection();
        c.exec("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\") VALUES ('Bruno')");
        c.exec("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\") VALUES ('Ninguém')");
        Locator l(c);
        Table orders(c, "TBL_Ordem_Servico");
        orders.addField("Cod_Ordem");
        orders.addField("Cod_Cliente");
        DataSource dsOrders(&orders);
        l.locator->setDataSource(&dsOrders);
        l.locator->setDataField("Cod_Cliente");
        QVERIFY(l.show());
        l.table->open();
        orders.open();
        QCOMPARE(l.locator->text(), "Bruno");
        QCOMPARE(l.locator->keyValue().toString(), "Bruno");
        l.locator->dropDown(); // on the data column's value
        QCOMPARE(l.current(), "Bruno");
        QTest::keyClick(l.list(), Qt::Key_Down);
        QCOMPARE(orders.fieldByName("Cod_Cliente").asString(),
                 "Bruno"); // a highlight writes nothing
        QTest::keyClick(l.list(), Qt::Key_Return);
        QCOMPARE(orders.state(), TableState::Edit);
        QCOMPARE(orders.fieldByName("Cod_Cliente").asString(), "Carla");
        QCOMPARE(l.locator->text(), "Carla");
        orders.post();
        orders.next();
        QCOMPARE(l.locator->text(), QString()); // a key the list does not hold
        orders.append();
        QTest::keyClicks(l.locator, "d");
        QCOMPARE(orders.state(), TableState::Insert);
        QCOMPARE(orders.fieldByName("Cod_Cliente").asString(), "Daniel");
        orders.post();
        Rows q =
            c.select("SELECT \"Cod_Cliente\" FROM \"TBL_Ordem_Servico\" ORDER BY \"Cod_Ordem\"");
        QStringList clients;
        while (q.next())
            clients << q.value(0).toString();
        QCOMPARE(clients, QStringList({"Carla", "Ninguém", "Daniel"}));
        // A closed data table cannot take a choice.
        orders.close();
        Clock::fix(kT0.addSecs(5));
        QTest::keyClicks(l.locator, "a");
        QCOMPARE(l.current(), "Daniel");
    }

    // The entries stay in the list table: the box holds one item, the list view reads the
    // rows on demand.
    void aHundredThousandEntriesAreNotCopied()
    {
        Connection& c = m_db->connection();
        {
            Transaction tx(c);
            c.exec(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                "INSERT INTO \"TbCliente\" (\"Nome\") SELECT printf('Cliente %06d', i) FROM n");
            tx.commit();
        }
        Locator l(c);
        QVERIFY(l.show());
        l.table->open();
        QCOMPARE(l.locator->count(), 1);
        l.locator->dropDown();
        QCOMPARE(l.list()->model()->rowCount(), 100005);
        QTest::keyClick(l.list(), Qt::Key_End);
        QCOMPARE(l.current(), "Daniel");
        QTest::keyClick(l.list(), Qt::Key_Return);
        Clock::fix(kT0.addSecs(10));
        QTest::keyClicks(l.locator, "cliente 099999");
        QCOMPARE(l.current(), "Cliente 099999");
        QCOMPARE(l.locator->count(), 1);
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
};

QTEST_MAIN(TstLookup)
#include "tst_lookup.moc"
