// Carrying a shop's data from one database to another (SQLite to PostgreSQL and back): every
// row equal, the numbers kept and the counters going on from them, the source untouched, and
// a target that is not empty, or a copy that cannot be made whole, leaves nothing written.
#include "ShopRows.h"
#include "TestDatabase.h"

#include "data/Connection.h"
#include "data/CopyDb.h"
#include "data/DatabaseError.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "data/ShopSettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace varko;

namespace {

QString quoted(const QString& name)
{
    return '"' + name + '"';
}

// The number the next new row of each table gets.
QList<qint64> nextNumbers(Connection& c)
{
    QList<qint64> out;
    Transaction tx(c);
    for (const TableDef& t : schema::tables()) {
        c.exec(QString("INSERT INTO %1 DEFAULT VALUES").arg(quoted(t.name)));
        Rows q =
            c.select(QString("SELECT max(%1) FROM %2").arg(quoted(t.key().name), quoted(t.name)));
        q.next();
        out << q.value(0).toLongLong();
    }
    return out; // rolled back
}

// The orders whose search words hold `word`.
QList<qint64> ordersWithWord(Connection& c, const QString& word)
{
    QList<qint64> out;
    Rows q = c.select("SELECT \"Cod_Ordem\" FROM \"TBL_Palavra_Ordem\" WHERE \"Palavra\" = ? "
                      "ORDER BY \"Cod_Ordem\"",
                      {word});
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A small shop whose values test the carrying: texts with tabs, line breaks, backslashes,
// quotes and accents; empty texts beside nulls; money with four decimals, negative and
// large; dates of any century; fractions; gaps in the numbers, the last order deleted.
void seedAwkwardShop(Connection& c)
{
    const QStringList rows = {
        "INSERT INTO \"TbCliente\" (\"Nome\", \"Obs\", \"Data_Cad\", \"Data_Nascimento\") "
        "VALUES ('JOÃO D''ÁVILA' || char(9) || 'TAB\\BARRA', 'linha 1' || char(10) || 'linha 2'"
        " || char(13) || char(10) || 'fim \\N', '2024-02-29T13:45:07.123', "
        "'1899-12-30T00:00:00.000')",
        "INSERT INTO \"TbCliente\" (\"Nome\") VALUES ('APAGADO')",
        "INSERT INTO \"TbCliente\" (\"Nome\", \"CPF\", \"Obs\") VALUES ('ZÉ', '', 'ação 😀')",
        "DELETE FROM \"TbCliente\" WHERE \"Nome\" = 'APAGADO'",
        "INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Senha\", \"ConfSenha\", \"Acesso\", "
        "\"Status\") VALUES ('MARIA', 'MARIA', '$argon2id$v=19$m=65536,t=2,p=1$abc$def', "
        "'$argon2id$v=19$m=65536,t=2,p=1$abc$def', 'AVANÇADO', 'OFFLINE')",
        "INSERT INTO \"TBL_Servicos_Tipos\" (\"Descricao\", \"Temp_Garantia\", \"Valor\", "
        "\"Valor_S_Imp\", \"Imposto\") VALUES ('FORMATAÇÃO', '90 DIAS', 1234567, -12345, 15)",
        "INSERT INTO \"TBL_Servicos_Tipos\" (\"Descricao\", \"Valor\") VALUES ('CARO', "
        "123456789012345)",
        "INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\", \"TOS\", \"Desc_Equip\", "
        "\"Data_Entrada\", \"Valor_Nota\", \"Valor_Nota_1\", \"Confirma\") VALUES ('ZÉ', "
        "'ORÇAMENTO', 'NOTE' || char(10) || 'SEM FONTE', '2025-01-02T00:00:00.000', 1000001, "
        "1000001, 1)",
        "INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\", \"Valor_Nota_1\") VALUES ('ZÉ', 0)",
        "INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\") VALUES ('APAGADA')",
        "DELETE FROM \"TBL_Ordem_Servico\" WHERE \"Cod_Cliente\" = 'APAGADA'",
        "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\", \"Cod_Produto\", \"Nome\", "
        "\"Val_Unit\", \"Qtd\", \"Sub_Total\", \"P\", \"SV\") VALUES (1, 1, 'FORMATAÇÃO', 1234567,"
        " 0.1, 123457, 1, 0)",
        "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\", \"Nome\", \"Qtd\", "
        "\"Sub_Total\") VALUES (1, 'RESTO', 1e-7, 876544)",
        "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Nome\", \"Sub_Total\") VALUES ('SEM ORDEM', "
        "5)",
        // The stages of the orders, with a gap in their numbers.
        "INSERT INTO \"TBL_Etapa_Ordem\" (\"Cod_Ordem\", \"Etapa\", \"Data_Hora\", \"Usuario\", "
        "\"Observacao\", \"Derivada\") VALUES (1, 'Recebido', '2025-01-02T09:00:00.000', 'MARIA', "
        "NULL, 0), (1, 'Em análise', '2025-01-02T09:30:00.000', 'MARIA', 'apagada', 0), (1, "
        "'Entregue', '2025-01-03T10:00:00.000', 'MARIA', 'pago em dinheiro' || char(10) || 'ação', "
        "0), (2, 'Recebido', '2025-01-04T08:00:00.000', '', NULL, 1)",
        "DELETE FROM \"TBL_Etapa_Ordem\" WHERE \"Observacao\" = 'apagada'",
        "INSERT INTO \"TBL_Etapa_Atual\" (\"Cod_Ordem\", \"Etapa\", \"Cod_Etapa\") VALUES (1, "
        "'Entregue', 3), (2, 'Recebido', 4)",

        // The equipment of an order, and a type the shop added.
        "INSERT INTO \"TBL_Equipamento_Ordem\" (\"Cod_Ordem\", \"Tipo\", \"Marca\", \"Serie\", "
        "\"Acessorios\", \"Estado\") VALUES (2, 'Console', 'ÀPPLE', '5CG-1234', 'carregador, "
        "cabo', 'risco' || char(10) || 'na tela')",
        "INSERT INTO \"TBL_Tipo_Equipamento\" (\"Tipo\") VALUES ('Console')",
    };
    for (const QString& sql : rows)
        c.exec(sql);
}

} // namespace

class TstCopyDb : public QObject
{
    Q_OBJECT
private slots:
    void thereAndBackEveryRowEqual()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("loja.db");
        QList<QStringList> rows, stages;
        QList<qint64> next;
        {
            Connection c;
            c.open("sqlite:" + a, Connection::OpenMode::Create);
            c.createSchema();
            seedAwkwardShop(c);
            shopsettings::setValue(c, shopsettings::kRestrictedPasswordHash, "$argon2id$x");
            shopsettings::setValue(c, shopsettings::kAutomaticBackupDay, "2026-12-22");
            // Order 2 a warranty return of order 1, carrying one item until a day.
            c.exec("INSERT INTO \"TBL_Retorno_Garantia\" VALUES (2, 1)");
            c.exec("INSERT INTO \"TBL_Item_Garantia\" VALUES (3, 1, '2027-04-10T00:00:00.000')");
            rows = test::dumpAll(c);
            stages = test::dumpAdded(c);
            next = nextNumbers(c);
        }
        // One per added table: the two of the stages, then the others (the receipts kept, the
        // receipts sent by e-mail, ...), empty but the warranty returns' two and the equipment
        // and its types of one order.
        QCOMPARE(stages.size(), qsizetype(schema::addedTables().size()));
        QCOMPARE(stages[0].size(), 3);
        QCOMPARE(next, QList<qint64>({4, 2, 3, 4, 4})); // after the deleted client and order
        const QByteArray before = fileHash(a);

        test::TestDatabase server(Engine::PostgreSQL, false);
        QStringList told;
        const CopyReport r = copyDatabase(
            "sqlite:" + a, server.url(), [&](const QString& t, qint64 done, qint64 total) {
                // (an empty table is told done as it begins)
                const QString line = QString("%1 %2").arg(t).arg(total);
                if (done == total && !told.contains(line))
                    told << line;
            });
        QCOMPARE(
            told,
            QStringList({"TbCliente 2", "TbCadUso 1", "TBL_Servicos_Tipos 2", "TBL_Ordem_Servico 2",
                         "TBL_Itens_Ordem_Servico 3", "TBL_Etapa_Ordem 3", "TBL_Etapa_Atual 2",
                         "TBL_Recibo_Ordem 0", "TBL_Pagamento_Ordem 0", "TBL_Fechamento_Caixa 0",
                         "TBL_Envio_Email 0", "TBL_Retorno_Garantia 1", "TBL_Item_Garantia 1",
                         "TBL_Equipamento_Ordem 1", "TBL_Tipo_Equipamento 1"}));
        QCOMPARE(r.ordersChecked, 2);
        QCOMPARE(test::dumpAll(server.connection()), rows);
        QCOMPARE(test::dumpAdded(server.connection()), stages);
        QCOMPARE(fileHash(a), before); // the source is only read
        // The copy is searched as the source is: its words made from the rows copied.
        QCOMPARE(ordersWithWord(server.connection(), "fonte"), QList<qint64>({1}));
        QCOMPARE(ordersWithWord(server.connection(), "ze"), QList<qint64>({1, 2}));
        // ... and from the equipment copied: its brand and serial, as typed and without dashes.
        for (const char* word : {"apple", "5cg", "1234", "5cg1234"})
            QCOMPARE(ordersWithWord(server.connection(), word), QList<qint64>({2}));

        const QString c = dir.filePath("de-volta/loja.db");
        copyDatabase(server.url(), "sqlite:" + c);
        Connection back;
        back.open("sqlite:" + c);
        QCOMPARE(test::dumpAll(back), rows);
        QCOMPARE(test::dumpAdded(back), stages);
        // The shop's settings went there and back with its data.
        QCOMPARE(shopsettings::restrictedPasswordHash(server.connection()), QString("$argon2id$x"));
        QCOMPARE(shopsettings::restrictedPasswordHash(back), QString("$argon2id$x"));
        // The new database has had no automatic backup yet: its day is not carried.
        QVERIFY(!shopsettings::value(server.connection(), shopsettings::kAutomaticBackupDay));
        QCOMPARE(ordersWithWord(back, "fonte"), QList<qint64>({1}));
        QCOMPARE(nextNumbers(server.connection()), next);
        QCOMPARE(nextNumbers(back), next);
        // The history's numbers go on after the source's last, deleted or not.
        for (Connection* k : {&server.connection(), &back}) {
            k->exec(
                "INSERT INTO \"TBL_Etapa_Ordem\" (\"Cod_Ordem\", \"Etapa\", \"Data_Hora\", "
                "\"Usuario\", \"Derivada\") VALUES (2, 'Aprovado', '2025-01-05T08:00:00', 'ZÉ', " +
                QString(k->engine() == Engine::SQLite ? "0" : "false") + ")");
            Rows q = k->select("SELECT max(\"Cod_Etapa\") FROM \"TBL_Etapa_Ordem\"");
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 5);
            k->exec("DELETE FROM \"TBL_Etapa_Ordem\" WHERE \"Cod_Etapa\" = 5");
        }
        QCOMPARE(test::dumpAll(server.connection()), rows); // nothing written to the second source
    }

    // A source of the program before stages: the target gets the stages its upgrade would
    // have derived.
    void olderSourceGetsItsStagesDerived()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("velha.db");
        QList<QStringList> rows;
        {
            Connection c;
            c.open("sqlite:" + a, Connection::OpenMode::Create);
            test::makeVersion(c, 2);
            test::seedShop(c);
            rows = test::dumpAll(c);
        }
        test::TestDatabase server(Engine::PostgreSQL, false);
        copyDatabase("sqlite:" + a, server.url());
        QCOMPARE(test::dumpAll(server.connection()), rows);
        const QList<QStringList> stages = test::dumpAdded(server.connection());
        QCOMPARE(stages.size(), qsizetype(schema::addedTables().size()));
        QCOMPARE(stages[0].size(), 2);
        // The paid order's payment derived from its "Entregue": its means unknown.
        QCOMPARE(stages[3], QStringList({"1|<null>|2025-01-02T00:00:00.000|20250102|"}));
        QCOMPARE(stages[4], QStringList());
        QVERIFY2(stages[0][0].startsWith("1|1|Entregue|2025-01-02T00:00:00.000||<null>|true"),
                 qPrintable(stages[0][0]));
        QVERIFY2(stages[0][1].startsWith("2|2|Recebido|"), qPrintable(stages[0][1]));
        QCOMPARE(stages[1], QStringList({"1|Entregue|1", "2|Recebido|2"}));
        Connection old;
        old.open("sqlite:" + a);
        QCOMPARE(schema::storedVersion(old), 2); // the source is only read
    }

    // Each refusal names its reason, and the target keeps what it had.
    void refusalsLeaveTheTargetAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("same file") << "same"
                                   << "são o mesmo banco de dados";
        QTest::newRow("missing source") << "missing"
                                        << "não foi encontrado";
        QTest::newRow("source not ours") << "foreign source"
                                         << "de origem";
        QTest::newRow("target not ours") << "foreign target"
                                         << "de destino";
        QTest::newRow("target with rows") << "filled target"
                                          << "já contém dados";
        QTest::newRow("value unfit for its column") << "bad value"
                                                    << "não serve para ela";
        QTest::newRow("source written by a newer program") << "newer source"
                                                           << "versão mais nova do VARKO";
        QTest::newRow("target written by a newer program") << "newer target"
                                                           << "versão mais nova do VARKO";
    }
    void refusalsLeaveTheTargetAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString from = "sqlite:" + dir.filePath("loja.db");
        {
            Connection c;
            c.open(from, Connection::OpenMode::Create);
            c.createSchema();
            seedAwkwardShop(c);
            if (kind == "bad value")
                c.exec("UPDATE \"TBL_Servicos_Tipos\" SET \"Imposto\" = 'quinze' WHERE "
                       "\"Cod_Servico\" = 2");
            if (kind == "newer source")
                test::stampVersion(c, schema::currentVersion() + 1);
        }
        QString to = "sqlite:" + dir.filePath("novo/loja.db");
        if (kind == "same")
            to = "sqlite:" + dir.filePath("./loja.db");
        if (kind == "missing")
            from = "sqlite:" + dir.filePath("nenhum.db");
        if (kind == "foreign source" || kind == "foreign target") {
            const QString other = dir.filePath("outro.db");
            Connection c;
            c.open("sqlite:" + other, Connection::OpenMode::Create);
            c.exec("CREATE TABLE notas (x)");
            (kind == "foreign source" ? from : to) = "sqlite:" + other;
        }
        if (kind == "newer target") {
            const QString newer = dir.filePath("mais-nova.db");
            Connection c;
            c.open("sqlite:" + newer, Connection::OpenMode::Create);
            c.createSchema();
            test::stampVersion(c, schema::currentVersion() + 1);
            to = "sqlite:" + newer;
        }
        std::unique_ptr<test::TestDatabase> filled;
        if (kind == "filled target") {
            filled = std::make_unique<test::TestDatabase>(Engine::PostgreSQL);
            filled->connection().exec("INSERT INTO \"TBL_Ordem_Servico\" (\"TOS\") VALUES ('X')");
            to = filled->url();
        }
        const QString target = to.mid(7);
        const QByteArray before = fileHash(target);
        try {
            copyDatabase(from, to);
            QFAIL("the copy was made");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            QVERIFY2(kind == "same" || e.message().endsWith("Nada foi copiado.") ||
                         kind == "missing",
                     qPrintable(e.message()));
        }
        if (filled) {
            QCOMPARE(test::dumpAll(filled->connection())[3].size(), 1);
            QCOMPARE(test::dumpAll(filled->connection())[4].size(), 0);
        } else {
            QCOMPARE(fileHash(target), before);
            // A file that the copy made is gone again.
            QVERIFY(!QFileInfo::exists(dir.filePath("novo/loja.db")));
        }
    }

    // Bytes of an old file that are not valid UTF-8: the copy stops and says where, unless it
    // is told to carry them with U+FFFD in their place; then the report lists each one.
    void invalidTextStopsTheCopyUnlessToldToReplaceIt()
    {
        QTemporaryDir dir;
        const QString from = "sqlite:" + dir.filePath("loja.db");
        {
            Connection c;
            c.open(from, Connection::OpenMode::Create);
            c.createSchema();
            seedAwkwardShop(c);
            c.exec("UPDATE \"TbCliente\" SET \"Cidade\" = CAST(X'5265636966C3' AS TEXT) WHERE "
                   "\"Codigo_Cliente\" = 3");
        }
        const QString to = "sqlite:" + dir.filePath("novo.db");
        try {
            copyDatabase(from, to);
            QFAIL("the copy was made");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().startsWith("A coluna Cidade do registro 3 da tabela TbCliente "
                                            "guarda um valor que não serve para ela (texto que "
                                            "não é UTF-8 válido)"),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains("--replace-invalid-text"), qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(dir.filePath("novo.db")));
        CopyOptions replace;
        replace.replaceInvalidText = true;
        const CopyReport r = copyDatabase(from, to, {}, replace);
        QCOMPARE(r.replacedTexts, QStringList({"TbCliente, registro 3, coluna Cidade"}));
        Connection back;
        back.open(to);
        Rows q = back.select("SELECT \"Cidade\" FROM \"TbCliente\" WHERE \"Codigo_Cliente\" = 3");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Recif\uFFFD"));
    }

    // From a database made before the structure had a version, and onto an empty one: the
    // target gets this program's tables and indexes, the source stays as it was.
    void copiesFromAndOntoAnOlderVersion()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("antiga.db");
        QList<QStringList> rows;
        {
            Connection c;
            c.open("sqlite:" + a, Connection::OpenMode::Create);
            test::makeFirstVersion(c);
            test::seedShop(c);
            rows = test::dumpAll(c);
        }
        const QByteArray before = fileHash(a);
        test::TestDatabase server(Engine::PostgreSQL, false);
        copyDatabase("sqlite:" + a, server.url());
        test::TestDatabase madeOnServer(Engine::PostgreSQL);
        QCOMPARE(test::structure(server.connection()), test::structure(madeOnServer.connection()));
        QCOMPARE(schema::storedVersion(server.connection()), schema::currentVersion());
        QCOMPARE(test::dumpAll(server.connection()), rows);
        QCOMPARE(fileHash(a), before);

        test::TestDatabase back(Engine::SQLite, false);
        test::makeFirstVersion(back.connection());
        copyDatabase(server.url(), back.url());
        test::TestDatabase madeHere(Engine::SQLite);
        QCOMPARE(test::structure(back.connection()), test::structure(madeHere.connection()));
        QCOMPARE(schema::storedVersion(back.connection()), schema::currentVersion());
        QCOMPARE(test::dumpAll(back.connection()), rows);
    }

    // A failed copy onto a server leaves it without the tables it made.
    void failedCopyOntoAServerLeavesNoTables()
    {
        QTemporaryDir dir;
        const QString from = "sqlite:" + dir.filePath("loja.db");
        {
            Connection c;
            c.open(from, Connection::OpenMode::Create);
            c.createSchema();
            seedAwkwardShop(c);
            c.exec("UPDATE \"TBL_Servicos_Tipos\" SET \"Imposto\" = 'quinze'");
        }
        test::TestDatabase server(Engine::PostgreSQL, false);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, copyDatabase(from, server.url()));
        QVERIFY(!server.connection().hasAnyVarkoTable());
    }

    // The size of a shop of some years, to the server and back.
    void aHundredThousandOrdersThereAndBack()
    {
        QTemporaryDir dir;
        const QString a = "sqlite:" + dir.filePath("grande.db");
        QList<QStringList> rows;
        {
            Connection c;
            c.open(a, Connection::OpenMode::Create);
            c.createSchema();
            const QString n = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                              "WHERE x < %1) ";
            Transaction tx(c);
            c.exec(n.arg(100000) +
                   "INSERT INTO \"TbCliente\" (\"Nome\", \"Data_Cad\", \"Cidade\", \"Obs\") "
                   "SELECT 'CLIENTE ' || x, printf('20%02d-%02d-%02dT10:00:00.000', x % 25, "
                   "x % 12 + 1, x % 28 + 1), 'SÃO PAULO', CASE WHEN x % 7 = 0 THEN 'OBS' || "
                   "char(10) || x END FROM n");
            c.exec(n.arg(100000) +
                   "INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\", \"TOS\", "
                   "\"Data_Entrada\", \"Valor_Nota_1\", \"Confirma\") SELECT 'CLIENTE ' || x, "
                   "'MANUTENÇÃO', '2025-03-04T00:00:00.000', x * 3 * 12345, x % 2 FROM n");
            c.exec(n.arg(300000) +
                   "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\", \"Nome\", "
                   "\"Val_Unit\", \"Qtd\", \"Sub_Total\") SELECT (x - 1) / 3 + 1, 'SERVIÇO', "
                   "12345, 1.5, ((x - 1) / 3 + 1) * 12345 FROM n");
            tx.commit();
            rows = test::dumpAll(c);
        }
        test::TestDatabase server(Engine::PostgreSQL, false);
        const CopyReport r = copyDatabase(a, server.url());
        QCOMPARE(r.ordersChecked, 100000);
        QCOMPARE(test::dumpAll(server.connection()), rows);
        const QString back = "sqlite:" + dir.filePath("de-volta.db");
        copyDatabase(server.url(), back);
        Connection c;
        c.open(back);
        QCOMPARE(test::dumpAll(c), rows);
        QCOMPARE(nextNumbers(server.connection())[3], 100001);
        QCOMPARE(nextNumbers(c)[3], 100001);
        // A second copy onto the filled server is refused.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, copyDatabase(a, server.url()));
        Rows q = server.connection().select("SELECT count(*) FROM \"TBL_Itens_Ordem_Servico\"");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 300000);
    }
};

QTEST_GUILESS_MAIN(TstCopyDb)
#include "tst_copydb.moc"
