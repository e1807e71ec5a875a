// The versions of the structure on one engine (named on the command line): a database made
// before the structure had a version is brought up to the current one with every row equal and
// the same tables and indexes as a new database; an upgrade that fails midway leaves it as it
// was; a database that a newer program wrote, or whose version cannot be read, is refused and
// left as it was.
#include "EngineTestMain.h"
#include "ShopRows.h"
#include "TestDatabase.h"

#include "data/DatabaseError.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"

#include <QTest>
#include <functional>

using namespace varko;

namespace {

// The version table's rows, as text.
QStringList versionRows(Connection& c)
{
    if (!test::structure(c).contains("table " + schema::kVersionTable))
        return {"<no table>"};
    auto q = c.select(
        QString("SELECT \"%1\" FROM \"%2\"").arg(schema::kVersionColumn, schema::kVersionTable));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

} // namespace

class TstSchemaVersions : public QObject
{
    Q_OBJECT
public:
    explicit TstSchemaVersions(Engine e) : m_engine(e) {}

private slots:
    // An upgrade runs the versions above a database's own: a number skipped or out of order
    // would leave a version unrun on databases stamped past it.
    void versionsAreNumberedOneByOne()
    {
        int expected = 1;
        for (const schema::Version& v : schema::versions())
            QCOMPARE(v.number, expected++);
        QCOMPARE(schema::currentVersion(), expected - 1);
    }

    void olderDatabaseComesUpWithEveryRowEqual()
    {
        test::TestDatabase db(m_engine, false);
        Connection& c = db.connection();
        test::makeFirstVersion(c);
        test::seedShop(c);
        const QList<QStringList> rows = test::dumpAll(c);
        QCOMPARE(schema::storedVersion(c), 1);

        int asked = 0, askedFrom = 0;
        QStringList seen;
        const schema::Upgrade up = schema::upgrade(c, [&](int from) {
            ++asked;
            askedFrom = from;
            seen = versionRows(c); // before anything is written: still the old database
            return QString("copia.db");
        });
        QCOMPARE(asked, 1);
        QCOMPARE(askedFrom, 1);
        QCOMPARE(seen, QStringList("<no table>"));
        QCOMPARE(up.from, 1);
        QCOMPARE(up.to, schema::currentVersion());
        QCOMPARE(up.backup, QString("copia.db"));
        QCOMPARE(test::dumpAll(c), rows);
        QCOMPARE(versionRows(c), QStringList(QString::number(schema::currentVersion())));

        // The same tables and indexes as a database made new.
        test::TestDatabase made(m_engine);
        QCOMPARE(test::structure(c), test::structure(made.connection()));
        for (const char* wanted : {"index IX_Ordem_Confirma", "index IX_Cliente_Razao_Social",
                                   "index IX_Itens_Cod_Ordem", "index IX_Cliente_CPF",
                                   "index IX_Cliente_CGC", "table TBL_Versao_Esquema"})
            QVERIFY2(test::structure(c).contains(wanted), wanted);

        // Once up to date, it is only read.
        const schema::Upgrade again = schema::upgrade(c, [&](int) {
            ++asked;
            return QString();
        });
        QVERIFY(!again.upgraded());
        QCOMPARE(asked, 1);
    }

    // An object of another table in the way of the last index: the version table and the
    // first index, already made, go with the rest of the transaction.
    void upgradeThatFailsLeavesTheDatabaseAsItWas()
    {
        test::TestDatabase db(m_engine, false);
        Connection& c = db.connection();
        test::makeFirstVersion(c);
        test::seedShop(c);
        c.exec("CREATE TABLE \"Anotacoes\" (\"Texto\" varchar(50))");
        c.exec("CREATE INDEX \"IX_Cliente_Razao_Social\" ON \"Anotacoes\" (\"Texto\")");
        const QList<QStringList> rows = test::dumpAll(c);
        const QStringList before = test::structure(c);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, schema::upgrade(c));
        QCOMPARE(test::structure(c), before);
        QCOMPARE(test::dumpAll(c), rows);
        QCOMPARE(schema::storedVersion(c), 1);
        // The connection goes on working.
        test::seedShop(c);
    }

    void unknownVersionsAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("newer") << "newer"
                               << "foi gravado por uma versão mais nova do VARKO";
        QTest::newRow("two versions") << "two"
                                      << "deve guardar um só registro";
        QTest::newRow("no version") << "none"
                                    << "deve guardar um só registro";
        QTest::newRow("not a number") << "text"
                                      << "deve guardar um só registro";
    }
    void unknownVersionsAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        test::seedShop(c);
        const QString table = '"' + schema::kVersionTable + '"';
        if (kind == "newer")
            test::stampVersion(c, schema::currentVersion() + 1);
        else if (kind == "two")
            c.exec("INSERT INTO " + table + " VALUES (1)");
        else if (kind == "none")
            c.exec("DELETE FROM " + table);
        if (kind == "text") {
            c.exec("DROP TABLE " + table);
            c.exec("CREATE TABLE " + table + " (\"Versao\" varchar(10))");
            c.exec("INSERT INTO " + table + " VALUES ('dois')");
        }
        const QList<QStringList> rows = test::dumpAll(c);
        const QStringList before = test::structure(c);
        const QStringList versions = versionRows(c);
        for (const auto& attempt : {std::function<void()>([&] { schema::upgrade(c); }),
                                    std::function<void()>([&] { schema::refuseNewer(c); })}) {
            try {
                attempt();
                QFAIL("not refused");
            } catch (const DatabaseError& e) {
                QVERIFY2(e.message().contains(message), qPrintable(e.message()));
                QVERIFY2(e.message().endsWith(schema::kNothingChanged), qPrintable(e.message()));
            }
        }
        QCOMPARE(test::structure(c), before);
        QCOMPARE(test::dumpAll(c), rows);
        QCOMPARE(versionRows(c), versions);
    }

private:
    Engine m_engine;
};

VARKO_ENGINE_TEST_MAIN(QCoreApplication, TstSchemaVersions)
#include "tst_schema_versions.moc"
