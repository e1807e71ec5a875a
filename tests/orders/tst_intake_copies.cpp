// Two copies of the program on one database, each a process of its own running the forms,
// with the technician's report dialog open on the same order: the first "&Ok" is stored, the
// second is refused with what happened and stores nothing, and once read again it is stored;
// an intake taken in by one copy while the other read the order as having none is never
// written over.
#include "EngineTestMain.h"
#include "MessageTable.h"
#include "TwoCopiesSupport.h"

#include <cstring>

#include "data/Intake.h"

using namespace varko;
using namespace varko::test;

class TstIntakeCopies : public QObject
{
    Q_OBJECT
public:
    explicit TstIntakeCopies(Engine engine) : m_engine(engine) {}

private slots:
    void init()
    {
        db = std::make_unique<TestDatabase>(m_engine);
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

    void theSecondReportIsRefusedNotLost_data()
    {
        QTest::addColumn<bool>("takenIn");
        QTest::newRow("order with intake") << true;
        QTest::newRow("order without intake") << false;
    }
    void theSecondReportIsRefusedNotLost()
    {
        QFETCH(bool, takenIn);
        Connection& c = db->connection();
        const int n = addOrder(c, "MARIA DA SILVA");
        intake::Intake first;
        if (takenIn) {
            first.type = "Notebook";
            first.brand = "Dell";
            first.serial = "5CG-1234";
            intake::writeIntake(c, n, {}, first);
        }
        for (Copy* copy : {a.get(), b.get()}) {
            QVERIFY((*copy)({"open", QString::number(n)})["workForm"].toBool());
            QVERIFY((*copy)({"laudo"})["laudo"].toBool());
        }
        QJsonObject r = (*a)({"laudook", "Conector DC solto", "5CG-9999"});
        QVERIFY(errorsOf(r).isEmpty());
        QVERIFY(!r["laudo"].toBool());

        r = (*b)({"laudook", "Fonte queimada"});
        QCOMPARE(errorsOf(r),
                 QStringList{messageBox(takenIn ? "TFrmLaudo.BdcOkClick: changed elsewhere"
                                                : "TFrmLaudo.BdcOkClick: taken in elsewhere")
                                 .text});
        // What was typed stays in the dialog; nothing of it was stored.
        QVERIFY(r["laudo"].toBool());
        QCOMPARE(r["laudoText"].toString(), QString("Fonte queimada"));
        intake::Intake stored = intake::readIntake(c, n).intake;
        QCOMPARE(stored.report, QString("Conector DC solto"));
        QCOMPARE(stored.serial, QString("5CG-9999"));
        QCOMPARE(stored.brand, first.brand);
        // The work form itself still takes writes.
        QVERIFY(b->last["orderOpen"].toBool());

        // Opened again, it shows what the other copy stored, and its "&Ok" is stored.
        QVERIFY(!(*b)({"laudoesc"})["laudo"].toBool());
        r = (*b)({"laudo"});
        QCOMPARE(r["laudoText"].toString(), QString("Conector DC solto"));
        QCOMPARE(r["laudoSerial"].toString(), QString("5CG-9999"));
        QVERIFY(errorsOf((*b)({"laudook", "Conector DC solto; fonte queimada"})).isEmpty());
        stored = intake::readIntake(c, n).intake;
        QCOMPARE(stored.report, QString("Conector DC solto; fonte queimada"));
        QCOMPARE(stored.serial, QString("5CG-9999"));
    }

    // Both copies press "&Ok" at the same moment: one is stored whole, the other refused.
    void bothAtOnce()
    {
        Connection& c = db->connection();
        const int n = addOrder(c, "ANA LUIZA");
        for (Copy* copy : {a.get(), b.get()}) {
            QVERIFY((*copy)({"open", QString::number(n)})["workForm"].toBool());
            QVERIFY((*copy)({"laudo"})["laudo"].toBool());
        }
        a->send({"laudook", "de A", "111"});
        b->send({"laudook", "de B", "222"});
        const QJsonObject ra = a->receive();
        const QJsonObject rb = b->receive();
        QCOMPARE(int(errorsOf(ra).size() + errorsOf(rb).size()), 1);
        const bool aWon = errorsOf(ra).isEmpty();
        const intake::Intake stored = intake::readIntake(c, n).intake;
        QCOMPARE(stored.report, QString(aWon ? "de A" : "de B"));
        QCOMPARE(stored.serial, QString(aWon ? "111" : "222"));
    }

private:
    Engine m_engine;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Copy> a, b;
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
    return test::runOnEngine<TstIntakeCopies>(argc, argv);
}

#include "tst_intake_copies.moc"
