// Two copies of the program on one database (named on the command line), each a process: one
// changes the stages of the orders and pays some of them, while the other searches in its
// order desk, reads it again and opens work forms from it. The desk always shows committed
// rows, newest first and each once; a work form opens on an open order or says the order is
// no longer open; at the end the desk shows every order's stored stage and nothing was lost.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "EngineTestMain.h"
#include "MessageTable.h"
#include "OpeningSupport.h"
#include "controls/FormRef.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "orders/OrderStages.h"
#include "orders/UntConsultaOS.h"
#include "orders/UntOS.h"

using namespace varko;
using namespace varko::test;

namespace {

constexpr int kOrders = 30;
constexpr int kChanges = 400; // every tenth one pays its order instead, while it is open

void waitForGo(const QString& go)
{
    QElapsedTimer wait;
    wait.start();
    while (!QFileInfo::exists(go) && wait.elapsed() < 30000)
        QThread::msleep(1);
}

// Child: --change URL GO. Prints "stage ORDER" for each change stored, "paid ORDER" for each
// payment, "skipped ORDER" for a change not made because the order is paid.
int changeStages(const QString& url, const QString& go)
{
    const Stage cycle[] = {Stage::EmAnalise,   Stage::AguardandoAprovacao,
                           Stage::Aprovado,    Stage::AguardandoPecas,
                           Stage::EmAndamento, Stage::ProntoParaRetirada};
    try {
        Connection c;
        c.open(url);
        waitForGo(go);
        const ColumnDef paid{"Confirma", ColumnType::Boolean};
        for (int i = 0; i < kChanges; ++i) {
            const int order = 1 + (i * 7) % kOrders;
            // Only this copy pays: a paid order stays "Entregue".
            if (!readOrder(c, order).open) {
                std::printf("skipped %d\n", order);
                continue;
            }
            if (i % 10 == 9) {
                // As the payment form stores it: closed, "Entregue", one transaction.
                Transaction tx(c);
                lockOpenOrder(c, order);
                c.exec(QString("UPDATE \"TBL_Ordem_Servico\" SET \"Confirma\" = %1 WHERE "
                               "\"Cod_Ordem\" = ?")
                           .arg(c.placeholder(paid)),
                       {c.bindValue(paid, true), order});
                recordStage(c, order, Stage::Entregue, "CAIXA");
                tx.commit();
                std::printf("paid %d\n", order);
                continue;
            }
            changeStage(c, order, cycle[i % 6], "BALCAO", "BÁSICO");
            std::printf("stage %d\n", order);
            QThread::msleep(3); // an attendant's pace, so that the desk meets many changes
        }
        std::fflush(stdout);
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace

class TstDeskCopies : public QObject
{
    Q_OBJECT
public:
    explicit TstDeskCopies(Engine e) : m_engine(e) {}

private slots:
    void searchAndOpenWhileAnotherCopyChangesStages()
    {
        OrdersFixture fx(m_engine);
        Connection& c = fx.db->connection();
        for (int i = 1; i <= kOrders; ++i) {
            Transaction tx(c);
            QCOMPARE(addOrder(c, i % 2 ? "MARIA DA SILVA" : "JOSÉ SANTOS"), i);
            recordStage(c, i, Stage::Recebido, "ANA");
            tx.commit();
        }
        TFrmConsultaOS* desk = createForm(FrmConsultaOS);
        desk->setUser("ANA", "BÁSICO");
        showModeless(desk);

        QTemporaryDir dir;
        const QString go = dir.filePath("go");
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationFilePath(), {"--change", fx.db->url(), go});
        QVERIFY(other.waitForStarted());
        QThread::msleep(300);
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        const QStringList texts{"", "maria", "santos", "7", "notebook"};
        int opened = 0, paidMeanwhile = 0, rounds = 0;
        const auto notFound = messageBox("TFrmOS.FormShow: no open order");
        while (other.state() != QProcess::NotRunning || rounds < 10) {
            ++rounds;
            desk->TxtBusca->setText(texts[rounds % texts.size()]);
            if (rounds % 3 == 0)
                desk->FormActivate();
            QVERIFY2(fx.seam->shown().isEmpty(), qPrintable(fx.seam->last().text));
            // Newest first, each once, every row with a stage.
            const std::vector<OrderRow>& rows = desk->Ordens->rows();
            for (size_t i = 0; i < rows.size(); ++i) {
                QVERIFY(i == 0 || rows[i].number < rows[i - 1].number);
                QVERIFY2(stageFromText(rows[i].stage), qPrintable(rows[i].stage));
                QCOMPARE(rows[i].paidFlag, rows[i].stage == "Entregue");
            }
            // The first order the desk shows open: its work form, or the message that it was
            // paid since.
            int row = 0;
            while (row < int(rows.size()) && !TFrmConsultaOS::workable(rows[size_t(row)]))
                ++row;
            if (row < int(rows.size())) {
                const int number = rows[size_t(row)].number;
                desk->GridOrdens->setCurrentIndex(desk->Ordens->index(row, 0));
                desk->BdcAbrirClick();
                if (FrmOS && FrmOS->isVisible() && FrmOS->orderNumber() == number) {
                    ++opened;
                    FrmOS->close();
                } else {
                    QTRY_COMPARE(fx.seam->count(), 1);
                    QCOMPARE(fx.seam->last(), notFound);
                    ++paidMeanwhile;
                    fx.seam->clear();
                }
                QTRY_VERIFY(!FrmOS);
            }
            QCoreApplication::processEvents();
            if (rounds > 5000)
                break;
        }
        QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(300000));
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        QCOMPARE(other.exitCode(), 0);
        QVERIFY(opened > 0);
        int stages = 0, paid = 0, skipped = 0;
        for (const QByteArray& line : other.readAllStandardOutput().split('\n')) {
            stages += line.startsWith("stage ");
            paid += line.startsWith("paid ");
            skipped += line.startsWith("skipped ");
        }
        QCOMPARE(stages + paid + skipped, kChanges);
        QVERIFY(paid > 0);
        qInfo("%d rounds, %d work forms opened, %d orders paid meanwhile", rounds, opened,
              paidMeanwhile);

        // Nothing lost: every change in the history, and the desk shows each stored stage.
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Etapa_Ordem\""),
                 kOrders + stages + paid);
        QCOMPARE(
            test::count(c, "SELECT count(*) FROM \"TBL_Etapa_Ordem\" h WHERE NOT EXISTS (SELECT 1 "
                           "FROM \"TBL_Ordem_Servico\" o WHERE o.\"Cod_Ordem\" = h.\"Cod_Ordem\")"),
            0);
        desk->TxtBusca->clear();
        desk->readAgain();
        while (!desk->Ordens->exhausted())
            desk->Ordens->readNextPage();
        QCOMPARE(desk->Ordens->rowCount(), kOrders);
        int shownPaid = 0;
        for (const OrderRow& r : desk->Ordens->rows()) {
            QCOMPARE(r.stage, stageText(*currentStage(c, r.number)));
            shownPaid += r.paidFlag;
        }
        QCOMPARE(shownPaid, paid);
        desk->close();
        QTRY_VERIFY(!FrmConsultaOS);
    }

private:
    Engine m_engine;
};

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--change") == 0) {
        QCoreApplication app(argc, argv);
        return changeStages(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    return test::runOnEngine<TstDeskCopies>(argc, argv);
}
#include "tst_desk_copies.moc"
