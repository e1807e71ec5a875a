// The stages of an order on one engine (named on the command line): their texts, the upgrade
// that gives every order of an older database a derived stage and changes nothing else, the
// rules of a change (cancelling, taking it back, a paid order, a missing one), and the current
// stage kept with the history in one transaction.
#include "EngineTestMain.h"
#include "ShopRows.h"
#include "TestDatabase.h"

#include "data/Clock.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "orders/OrderStages.h"

#include <QTest>

using namespace varko;

namespace {

// Expected moments are built in UTC, so comparing them with stored ones does not depend on the
// machine's time zone. Without h and min the result is midnight, which is what a date stored
// without a time must give.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

// Every row of both stage tables, as text.
QStringList stageRows(Connection& c)
{
    // A snapshot for before-and-after comparison: the ORDER BY clauses make two reads of equal
    // tables give equal lists, and the prefixes "h" and "a" keep history and current rows apart.
    // The moment of a stage is not among the columns read, and a NULL note looks the same as an
    // empty one.
    QStringList out;
    auto h = c.select("SELECT \"Cod_Etapa\", \"Cod_Ordem\", \"Etapa\", \"Usuario\", "
                      "\"Observacao\" FROM \"TBL_Etapa_Ordem\" ORDER BY \"Cod_Etapa\"");
    while (h.next())
        out << QString("h %1 %2 %3 %4 %5")
                   .arg(h.value(0).toString(), h.value(1).toString(), h.value(2).toString(),
                        h.value(3).toString(), h.value(4).toString());
    auto a = c.select("SELECT \"Cod_Ordem\", \"Etapa\", \"Cod_Etapa\" FROM \"TBL_Etapa_Atual\" "
                      "ORDER BY \"Cod_Ordem\"");
    while (a.next())
        out << QString("a %1 %2 %3")
                   .arg(a.value(0).toString(), a.value(1).toString(), a.value(2).toString());
    return out;
}

// The current stage is the latest history row of each order, and no order is missing one.
void checkCurrentIsLatest(Connection& c)
{
    // Counts the orders that break the rule, so 0 is the pass. The LEFT JOINs keep an order
    // without a current row, which the IS NULL test then catches, since comparing NULL with <> is
    // never true. Latest means the highest "Cod_Etapa", not the latest time: with history rows 3
    // and 5 the current row must point at 5.
    auto q = c.select(
        "SELECT count(*) FROM \"TBL_Ordem_Servico\" o LEFT JOIN \"TBL_Etapa_Atual\" a ON "
        "a.\"Cod_Ordem\" = o.\"Cod_Ordem\" LEFT JOIN \"TBL_Etapa_Ordem\" h ON h.\"Cod_Etapa\" = "
        "a.\"Cod_Etapa\" WHERE h.\"Cod_Etapa\" IS NULL OR h.\"Etapa\" <> a.\"Etapa\" OR "
        "h.\"Cod_Ordem\" <> a.\"Cod_Ordem\" OR h.\"Cod_Etapa\" <> (SELECT max(l.\"Cod_Etapa\") "
        "FROM \"TBL_Etapa_Ordem\" l WHERE l.\"Cod_Ordem\" = o.\"Cod_Ordem\")");
    // A failed check leaves only this helper: the test is marked as failed, but its caller goes
    // on.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 0);
}

// Returns the new order's number. Dates go in as the text the columns hold, day first, with an
// optional time.
int addOrder(Connection& c, bool paid, const QString& entry = {}, const QString& withdrawal = {})
{
    QMap<QString, QString> v{{"Cod_Cliente", "ZÉ"}, {"Desc_Equip", "NOTE"}};
    // An empty date is left out of the insert rather than written as empty text, so the order
    // counts as having no such date.
    if (!entry.isEmpty())
        v["Data_Entrada"] = entry;
    if (!withdrawal.isEmpty())
        v["Data_Retirada"] = withdrawal;
    const int n = test::addRow(c, "TBL_Ordem_Servico", v);
    // The paid flag is set by a second statement because its literal differs by engine: 1 on
    // SQLite, true otherwise.
    if (paid)
        c.exec("UPDATE \"TBL_Ordem_Servico\" SET \"Confirma\" = " +
               QString(c.engine() == Engine::SQLite ? "1" : "true") +
               " WHERE \"Cod_Ordem\" = " + QString::number(n));
    return n;
}

} // namespace

// Each test creates its own database on the engine given to the constructor, so order numbers
// start again at 1 and no rows pass between tests. The clock is shared by the whole process; tests
// that compare moments fix it before the write they check.
class TstStages : public QObject
{
    Q_OBJECT
public:
    explicit TstStages(Engine e) : m_engine(e) {}

private slots:
    // Runs after each test function and each data row, also after a failed one, so a fixed time
    // does not leak into the next.
    void cleanup() { Clock::fix(std::nullopt); }

    void textsInTheirOrder()
    {
        const QStringList texts{
            "Recebido",         "Em análise",   "Aguardando aprovação", "Aprovado",
            "Aguardando peças", "Em andamento", "Pronto para retirada", "Entregue",
            "Cancelado"};
        // The sizes are compared first because a mismatch ends the test here, before the loop
        // could index past the end of the shorter list.
        QCOMPARE(int(allStages().size()), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(stageText(allStages()[size_t(i)]), texts[i]);
            QCOMPARE(stageFromText(texts[i]), allStages()[size_t(i)]);
        }
        // The lookup is exact: another letter case or an empty text gives no stage instead of a
        // nearest match.
        QCOMPARE(stageFromText("recebido"), std::nullopt);
        QCOMPARE(stageFromText(""), std::nullopt);
    }

    // A database of the program before stages (version 2): each order gets one derived stage
    // and its current stage; every row of the five tables stays as it was.
    void todaysDatabaseGetsDerivedStages()
    {
        test::TestDatabase db(m_engine, false);
        Connection& c = db.connection();
        test::makeVersion(c, 2);
        test::seedShop(c); // 1: paid, entry 02/01/2025, no withdrawal; 2: open, no dates
        // With the two seeded orders these cover the four sources of a derived moment: paid with
        // and without a withdrawal, open with and without an entry date.
        const int paid = addOrder(c, true, "03/02/2025", "10/02/2025 15:20:00");
        const int open = addOrder(c, false, "04/02/2025 09:00:00");
        // Taken after the last insert and before the upgrade, so any difference found later comes
        // from the upgrade itself.
        const QList<QStringList> rows = test::dumpAll(c);
        QCOMPARE(schema::storedVersion(c), 2);

        // Must be fixed before the upgrade runs: order 2 has no dates and gets this moment as its
        // stage's time.
        Clock::fix(at(2026, 12, 26, 9, 45));
        const schema::Upgrade up = schema::upgrade(c);
        QCOMPARE(up.from, 2);
        QCOMPARE(up.to, schema::currentVersion());
        QCOMPARE(test::dumpAll(c), rows);
        // A database created directly at the current version is the reference: an upgraded one
        // must end with the same structure.
        test::TestDatabase made(m_engine);
        QCOMPARE(test::structure(c), test::structure(made.connection()));
        // Equal structures alone would also pass if both databases lacked the stage tables, so
        // these are asked for by name.
        for (const char* wanted : {"table TBL_Etapa_Ordem", "table TBL_Etapa_Atual",
                                   "index IX_Etapa_Ordem", "index IX_Etapa_Atual_Etapa"})
            QVERIFY2(test::structure(c).contains(wanted), wanted);

        // A paid order becomes "Entregue" at its withdrawal, or at its entry if it has none; an
        // open one becomes "Recebido" at its entry, or at the upgrade's time. The third order
        // shows that the withdrawal wins: 10/02/2025 15:20, not the entry of 03/02/2025.
        const struct
        {
            int order;
            Stage stage;
            QDateTime when;
        } wanted[] = {
            {1, Stage::Entregue, at(2025, 1, 2)},          // paid, no withdrawal: its entry
            {2, Stage::Recebido, at(2026, 12, 26, 9, 45)}, // no date at all: the upgrade's
            {paid, Stage::Entregue, at(2025, 2, 10, 15, 20)},
            {open, Stage::Recebido, at(2025, 2, 4, 9, 0)},
        };
        for (const auto& w : wanted) {
            const std::vector<StageChange> h = stageHistory(c, w.order);
            QCOMPARE(int(h.size()), 1);
            QCOMPARE(h[0].order, w.order);
            QCOMPARE(h[0].stage, w.stage);
            QCOMPARE(h[0].when, w.when);
            QCOMPARE(h[0].user, QString());
            QCOMPARE(h[0].note, QString());
            QVERIFY(h[0].derived);
            QCOMPARE(currentStage(c, w.order), w.stage);
        }
        checkCurrentIsLatest(c);
        // Two seeded and two added orders make 4. The count catches surplus current rows, which
        // the check above cannot see because it starts from the orders.
        auto n = c.select("SELECT count(*) FROM \"TBL_Etapa_Atual\"");
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), 4);

        // Once up to date nothing is derived again.
        const QStringList stages = stageRows(c);
        QVERIFY(!schema::upgrade(c).upgraded());
        QCOMPARE(stageRows(c), stages);

        // A change after the upgrade follows the derived row.
        changeStage(c, open, Stage::EmAnalise, "ANA", "BÁSICO");
        // The derived row stays as the first entry and the change is added after it, hence 2.
        QCOMPARE(int(stageHistory(c, open).size()), 2);
        checkCurrentIsLatest(c);
    }

    // A version-1 database, with no version table, gets its stages too.
    void firstVersionGetsDerivedStages()
    {
        test::TestDatabase db(m_engine, false);
        Connection& c = db.connection();
        test::makeFirstVersion(c);
        test::seedShop(c);
        const QList<QStringList> rows = test::dumpAll(c);
        schema::upgrade(c);
        QCOMPARE(test::dumpAll(c), rows);
        // The seeded shop has order 1 paid and order 2 open, so both derivations are covered from
        // this version as well.
        QCOMPARE(currentStage(c, 1), Stage::Entregue);
        QCOMPARE(currentStage(c, 2), Stage::Recebido);
        checkCurrentIsLatest(c);
    }

    // Each case: the stages recorded first (after "Recebido"), then one change by a user of a
    // level; either refused with the message (nothing written), or stored as the current stage.
    void changeFollowsTheRules_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("level");
        // An empty refusal means that the change must be stored; otherwise it is the exact message
        // expected, where \r separates the lines.
        QTest::addColumn<QString>("refusal");

        const QString advanced = "AVANÇADO", basic = "BÁSICO", medium = "MÉDIO";
        const QString onlyAdvanced =
            "Você não tem permissão para cancelar a Ordem de Serviço 00001 nem para desfazer o "
            "seu cancelamento!!!\rSomente um usuário com acesso AVANÇADO pode fazê-lo.";
        QTest::newRow("any stage, any user")
            << false << QStringList() << "Aguardando peças" << basic << "";
        // Repeating the current stage is not a special case: it adds a history row, giving three
        // here with "Recebido".
        QTest::newRow("same stage again")
            << false << QStringList{"Em análise"} << "Em análise" << medium << "";
        QTest::newRow("cancelled by AVANÇADO")
            << false << QStringList{"Em análise"} << "Cancelado" << advanced << "";
        QTest::newRow("cancelled by BÁSICO")
            << false << QStringList() << "Cancelado" << basic << onlyAdvanced;
        QTest::newRow("cancelled by MÉDIO")
            << false << QStringList() << "Cancelado" << medium << onlyAdvanced;
        // The level is compared with its exact letters, so "avançado" does not grant what
        // "AVANÇADO" does.
        QTest::newRow("level in lower case") << false << QStringList() << "Cancelado"
                                             << "avançado" << onlyAdvanced;
        QTest::newRow("paid, cancelled")
            << true << QStringList() << "Cancelado" << advanced
            << "A Ordem de Serviço 00001 já foi paga e não pode ser cancelada.";
        QTest::newRow("paid, another stage")
            << true << QStringList() << "Em análise" << basic << "";
        // Even the highest level cannot deliver an unpaid order by hand.
        QTest::newRow("open, delivered")
            << false << QStringList() << "Entregue" << advanced
            << "A Ordem de Serviço 00001 ainda não foi paga.\rEla passa para \"Entregue\" "
               "quando o pagamento é confirmado.";
        QTest::newRow("cancellation taken back by AVANÇADO")
            << false << QStringList{"Aguardando peças", "Cancelado"} << "Aguardando peças"
            << advanced << "";
        QTest::newRow("cancellation taken back by BÁSICO")
            << false << QStringList{"Aguardando peças", "Cancelado"} << "Aguardando peças" << basic
            << onlyAdvanced;
        QTest::newRow("cancelled, another stage")
            << false << QStringList{"Aguardando peças", "Cancelado"} << "Em andamento" << advanced
            << "A Ordem de Serviço 00001 está cancelada.\rPara mudar a etapa, desfaça antes o "
               "cancelamento: a OS volta para a etapa \"Aguardando peças\".";
        // The history is Recebido, Em análise, Cancelado, Em análise, Aprovado, Cancelado. The way
        // back is "Aprovado", the stage before the second cancellation, not the "Em análise"
        // before the first.
        QTest::newRow("taken back twice: the stage before the latest cancellation")
            << false
            << QStringList{"Em análise", "Cancelado", "Em análise", "Aprovado", "Cancelado"}
            << "Aprovado" << advanced << "";
    }
    void changeFollowsTheRules()
    {
        QFETCH(bool, paid);
        QFETCH(QStringList, before);
        QFETCH(QString, stage);
        QFETCH(QString, level);
        QFETCH(QString, refusal);
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int order = addOrder(c, paid, "01/12/2026");
        // The expected messages spell out 00001, so the order must really have number 1.
        QCOMPARE(order, 1);
        Clock::fix(at(2026, 12, 1, 8));
        recordStage(c, order, Stage::Recebido, "ANA");
        // recordStage takes no level and does not apply the rules of a change, so it can set up a
        // history containing "Cancelado" directly. The texts must match a stage exactly, because
        // the optional is dereferenced unchecked.
        for (const QString& s : before)
            recordStage(c, order, *stageFromText(s), "ANA");
        const QStringList stored = stageRows(c);

        // A later moment than the one used for the setup, so the checks can tell the new row's
        // time from the first row's.
        Clock::fix(at(2026, 12, 2, 14, 30));
        try {
            changeStage(c, order, *stageFromText(stage), "BETO", level, "  cliente ligou  ");
            // Reached only when nothing was thrown. The opposite mistake, an unexpected refusal,
            // fails in the handler, where its message is compared with the empty text.
            QVERIFY2(refusal.isEmpty(), "not refused");
        } catch (const StageRefused& e) {
            QCOMPARE(e.message(), refusal);
            QCOMPARE(stageRows(c), stored);
            return;
        }
        const std::vector<StageChange> h = stageHistory(c, order);
        // "Recebido", the rows of before and the change itself: with one stage in before, 1 + 2 =
        // 3.
        QCOMPARE(int(h.size()), before.size() + 2);
        QCOMPARE(stageText(h.back().stage), stage);
        QCOMPARE(h.back().user, QString("BETO"));
        QCOMPARE(h.back().note, QString("cliente ligou"));
        QCOMPARE(h.back().when, at(2026, 12, 2, 14, 30));
        QVERIFY(!h.back().derived);
        QCOMPARE(h.front().when, at(2026, 12, 1, 8));
        QCOMPARE(stageText(*currentStage(c, order)), stage);
        checkCurrentIsLatest(c);
        // There is a stage to go back to only while the order is cancelled: after "Em análise"
        // then "Cancelado" it is "Em análise". With an empty before the index is -1 and value()
        // falls back to "Recebido", the stage recorded first.
        QCOMPARE(stageBeforeCancellation(c, order),
                 stage == "Cancelado" ? std::optional<Stage>(*stageFromText(
                                            before.value(before.size() - 1, "Recebido")))
                                      : std::nullopt);
    }

    // No stage for an order that is not stored, by either way of writing one.
    void missingOrderGetsNoStage()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const QString missing = "A Ordem de Serviço 00042 não existe.\rNada foi gravado.";
        // Both lambdas are wrapped in std::function because the elements of a braced list must
        // share one type.
        for (const auto& write :
             {std::function<void()>(
                  [&] { changeStage(c, 42, Stage::EmAnalise, "ANA", "AVANÇADO"); }),
              std::function<void()>([&] { recordStage(c, 42, Stage::Recebido, "ANA"); })}) {
            try {
                write();
                QFAIL("not refused");
            } catch (const StageRefused& e) {
                QCOMPARE(e.message(), missing);
            }
        }
        QCOMPARE(stageRows(c), QStringList());
        QCOMPARE(currentStage(c, 42), std::nullopt);
        QVERIFY(stageHistory(c, 42).empty());
    }

    // A change inside the caller's transaction goes with it: undone with it, history and
    // current stage together.
    void changeJoinsTheCallersTransaction()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int order = addOrder(c, false, "01/12/2026");
        recordStage(c, order, Stage::Recebido, "ANA");
        const QStringList stored = stageRows(c);
        // Neither writer may commit on its own here: if one did, its rows would survive the
        // rollback and differ from the snapshot.
        c.begin();
        changeStage(c, order, Stage::Aprovado, "ANA", "BÁSICO");
        recordStage(c, order, Stage::EmAndamento, "ANA");
        c.rollback();
        QCOMPARE(stageRows(c), stored);
        QCOMPARE(currentStage(c, order), Stage::Recebido);

        // A long note is kept to its column's size; an empty one is stored as none.
        changeStage(c, order, Stage::Aprovado, "ANA", "BÁSICO", QString(300, QChar(u'ç')));
        changeStage(c, order, Stage::EmAndamento, "ANA", "BÁSICO", "   ");
        const std::vector<StageChange> h = stageHistory(c, order);
        // The limit counts characters, not bytes: "ç" takes two bytes in UTF-8, yet 255 of the 300
        // are kept.
        QCOMPARE(h[1].note, QString(255, QChar(u'ç')));
        QCOMPARE(h[2].note, QString());
        // Asked in SQL because the history gives an empty note for NULL and for empty text alike.
        // The two rows are "Recebido", recorded without a note, and the one whose note was only
        // spaces.
        auto q = c.select("SELECT count(*) FROM \"TBL_Etapa_Ordem\" WHERE \"Observacao\" IS NULL");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    void cancelledOrderRefusesItemsAndPayment()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int order = addOrder(c, false, "01/12/2026");
        recordStage(c, order, Stage::Recebido, "ANA");
        refuseIfCancelled(c, order, kStageCancelledNoItem); // not cancelled: nothing
        // Unlike the writers, this check does not refuse an unknown order; it throws only for a
        // current stage of "Cancelado".
        refuseIfCancelled(c, 77, kStageCancelledNoItem);    // no stages: nothing
        changeStage(c, order, Stage::Cancelado, "ANA", "AVANÇADO");
        try {
            refuseIfCancelled(c, order, kStageCancelledNoPayment);
            QFAIL("not refused");
        } catch (const StageRefused& e) {
            QCOMPARE(e.message(), QString("A Ordem de Serviço 00001 está cancelada.\rNão é "
                                          "possível receber o pagamento de uma OS cancelada."));
        }
    }

private:
    Engine m_engine;
};

// QCoreApplication is enough, as these tests open no widgets.
VARKO_ENGINE_TEST_MAIN(QCoreApplication, TstStages)
#include "tst_stages.moc"
