// The order desk as real widgets on a real SQLite file: the search boxes combined, one screen
// of rows read at a time and the next on scrolling, the rows read again keeping the chosen
// order, and what its actions do with open, paid and cancelled orders; the read-only view, the
// second copy of a receipt, and the client register's entries.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

#include "EngineTestMain.h"
#include "MessageTable.h"
#include "OpeningSupport.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "data/Connection.h"
#include "data/Intake.h"
#include "orders/OrderStages.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntConsultaOS.h"
#include "orders/UntOS.h"
#include "orders/UntRetornoGarantia.h"
#include "orders/UntVisualizaOS.h"
#include "print/ReportEngine.h"
#include "registers/UntCadCliente.h"

using namespace varko;
using namespace varko::test;

namespace {

struct Order
{
    QString client;
    QString entry; // dd/MM/yyyy
    QString equip;
    QString paidOn; // empty: open
    QString total = "100,00";
};

int addOrderRow(Connection& c, const Order& o)
{
    QMap<QString, QString> v{{"Cod_Cliente", o.client},
                             {"TOS", "ORDEM DE SERVIÇO"},
                             {"Desc_Equip", o.equip},
                             {"Desc_Prob", "NÃO LIGA"},
                             {"Data_Entrada", o.entry},
                             {"Valor_Nota_1", o.total},
                             {"Confirma", o.paidOn.isEmpty() ? "False" : "True"}};
    if (!o.paidOn.isEmpty())
        v["Data_Retirada"] = o.paidOn;
    const int n = addRow(c, "TBL_Ordem_Servico", v);
    recordStage(c, n, o.paidOn.isEmpty() ? Stage::Recebido : Stage::Entregue, "ANA");
    return n;
}

QList<int> shownNumbers(TFrmConsultaOS* desk)
{
    QList<int> out;
    for (const OrderRow& r : desk->Ordens->rows())
        out << r.number;
    return out;
}

} // namespace

class TstDesk : public QObject
{
    Q_OBJECT
public:
    explicit TstDesk(Engine e) : m_engine(e) {}

private slots:
    void init()
    {
        m_fx = std::make_unique<OrdersFixture>(m_engine);
        Connection& c = m_fx->db->connection();
        addClient(c, "MARIA CONCEIÇÃO", "3333-4444");
        addClient(c, "JOSÉ SANTOS", "5555-6666");
        // 1 paid in November, 2 open, 3 paid in December, 4 open and then cancelled.
        QCOMPARE(addOrderRow(c, {"MARIA CONCEIÇÃO", "03/11/2026", "NOTEBOOK DELL\nCARREGADOR",
                                 "10/11/2026"}),
                 1);
        QCOMPARE(addOrderRow(c, {"JOSÉ SANTOS", "01/12/2026", "IMPRESSORA HP", ""}), 2);
        QCOMPARE(addOrderRow(c, {"JOSÉ SANTOS", "05/12/2026", "MONITOR LG", "15/12/2026"}), 3);
        QCOMPARE(addOrderRow(c, {"MARIA CONCEIÇÃO", "20/12/2026", "TABLET SAMSUNG", ""}), 4);
        changeStage(c, 4, Stage::Cancelado, "CHEFE", "AVANÇADO");
        changeStage(c, 2, Stage::ProntoParaRetirada, "BETO", "BÁSICO");
    }
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QDialog"))
                w->close();
        QTRY_VERIFY(!FrmConsultaOS && !FrmOS && !FrmVisualizaOS && !FrmRetornoGarantia);
        m_fx.reset();
    }

    void deskOpensOnEveryOrderNewestFirst()
    {
        TFrmConsultaOS* desk = openDesk();
        QCOMPARE(desk->windowTitle(), QString("...::: VARKO - Consultar Ordens :::..."));
        QCOMPARE(QApplication::focusWidget(), desk->TxtBusca);
        QCOMPARE(shownNumbers(desk), QList<int>({4, 3, 2, 1}));
        QCOMPARE(desk->GridOrdens->currentIndex().row(), 0);
        const QStringList row1 = shownRow(desk, 3);
        QCOMPARE(row1, QStringList({"00001", "03/11/2026", "MARIA CONCEIÇÃO", "NOTEBOOK DELL",
                                    "Entregue", Money::parse("100,00").toString(), "10/11/2026"}));
        QCOMPARE(shownRow(desk, 2).at(4), QString("Pronto para retirada"));
        QCOMPARE(shownRow(desk, 2).at(6), QString());
        QCOMPARE(shownRow(desk, 0).at(4), QString("Cancelado"));
        // The counts leave out the delivered and the cancelled orders.
        QCOMPARE(countText(desk, Stage::ProntoParaRetirada), QString("Pronto para retirada: 1"));
        QCOMPARE(countText(desk, Stage::Recebido), QString("Recebido: 0"));
        QCOMPARE(int(desk->LblEtapas.size()), 7);
    }

    // Every box narrows the search, and they combine.
    void searchBoxesCombine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");     // index of CbSituacao
        QTest::addColumn<int>("stage");      // index of CbEtapa, 0: every stage
        QTest::addColumn<QString>("period"); // "", "entry" or "payment"
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QList<int>>("numbers");

        const auto stage = [](Stage s) { return int(s) + 1; };
        QTest::newRow("nothing") << "" << 0 << 0 << ""
                                 << ""
                                 << "" << QList<int>{4, 3, 2, 1};
        QTest::newRow("a piece of a name, no accent") << "concei" << 0 << 0 << ""
                                                      << ""
                                                      << "" << QList<int>{4, 1};
        QTest::newRow("a name and a word of the equipment") << "maria notebook" << 0 << 0 << ""
                                                            << ""
                                                            << "" << QList<int>{1};
        QTest::newRow("a number") << "3" << 0 << 0 << ""
                                  << ""
                                  << "" << QList<int>{3};
        QTest::newRow("open") << "" << 1 << 0 << ""
                              << ""
                              << "" << QList<int>{2};
        QTest::newRow("closed") << "" << 2 << 0 << ""
                                << ""
                                << "" << QList<int>{3, 1};
        QTest::newRow("cancelled") << "" << 3 << 0 << ""
                                   << ""
                                   << "" << QList<int>{4};
        QTest::newRow("a stage") << "" << 0 << stage(Stage::ProntoParaRetirada) << ""
                                 << ""
                                 << "" << QList<int>{2};
        QTest::newRow("entered in December") << "" << 0 << 0 << "entry"
                                             << "01/12/2026"
                                             << "31/12/2026" << QList<int>{4, 3, 2};
        QTest::newRow("paid in November") << "" << 0 << 0 << "payment"
                                          << "01/11/2026"
                                          << "30/11/2026" << QList<int>{1};
        QTest::newRow("closed, a name, paid in December") << "santos" << 2 << 0 << "payment"
                                                          << "01/12/2026"
                                                          << "31/12/2026" << QList<int>{3};
        QTest::newRow("nothing matches") << "santos" << 3 << 0 << ""
                                         << ""
                                         << "" << QList<int>{};
    }
    void searchBoxesCombine()
    {
        QFETCH(QString, text);
        QFETCH(int, status);
        QFETCH(int, stage);
        QFETCH(QString, period);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QList<int>, numbers);

        TFrmConsultaOS* desk = openDesk();
        type(desk->TxtBusca, text);
        desk->CbSituacao->setCurrentIndex(status);
        desk->CbEtapa->setCurrentIndex(stage);
        if (!period.isEmpty()) {
            desk->CbData->setCurrentIndex(period == "payment" ? 1 : 0);
            desk->TxtDe->setDate(QDate::fromString(from, "dd/MM/yyyy"));
            desk->TxtAte->setDate(QDate::fromString(to, "dd/MM/yyyy"));
            desk->ChkPeriodo->setChecked(true);
        }
        QCOMPARE(shownNumbers(desk), numbers);
        // The focus stays in the search box; the first row found is the chosen one.
        QCOMPARE(QApplication::focusWidget(), desk->TxtBusca);
        QCOMPARE(desk->GridOrdens->currentIndex().row(), numbers.isEmpty() ? -1 : 0);
        QCOMPARE(desk->BdcAbrir->isEnabled(), !numbers.isEmpty() && numbers.first() == 2);
    }

    // One screen is read; scrolling to the bottom reads the next one, below the last number.
    void pagesAreReadAsTheUserScrolls()
    {
        Connection& c = m_fx->db->connection();
        {
            Transaction tx(c);
            for (int i = 0; i < 196; ++i)
                addOrderRow(c, {"CLIENTE " + QString::number(i), "21/12/2026", "PC", ""});
            tx.commit();
        }
        TFrmConsultaOS* desk = openDesk();
        const int screen = desk->Ordens->pageSize();
        QVERIFY(screen >= 10 && screen < 100);
        QCOMPARE(desk->Ordens->rowCount(), screen);
        QCOMPARE(desk->Ordens->rows().front().number, 200);
        QCOMPARE(desk->Ordens->pagesRead(), 1);
        // Arrows typed in the search box move in the grid, down past the screen.
        for (int i = 0; i < screen + 2; ++i)
            QTest::keyClick(desk->TxtBusca, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), desk->TxtBusca);
        QTRY_VERIFY(desk->Ordens->pagesRead() >= 2);
        QCOMPARE(desk->chosen()->number, 200 - screen - 2);
        const QList<int> numbers = shownNumbers(desk);
        for (int i = 0; i < numbers.size(); ++i)
            QCOMPARE(numbers[i], 200 - i); // no row twice, none left out
        // To the end: every order, each once.
        while (!desk->Ordens->exhausted()) {
            desk->GridOrdens->verticalScrollBar()->setValue(
                desk->GridOrdens->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
        QCOMPARE(desk->Ordens->rowCount(), 200);
        QCOMPARE(desk->Ordens->rows().back().number, 1);
        // A key typed reads from the top again: one screen.
        type(desk->TxtBusca, "cliente");
        QCOMPARE(desk->Ordens->rowCount(), screen);
        QCOMPARE(desk->Ordens->pagesRead(), 1);
    }

    // Coming back to the desk reads what is stored now, the chosen order still chosen.
    void readAgainKeepsTheChosenOrder()
    {
        TFrmConsultaOS* desk = openDesk();
        QTest::keyClick(desk->TxtBusca, Qt::Key_Down);
        QTest::keyClick(desk->TxtBusca, Qt::Key_Down);
        QCOMPARE(desk->chosen()->number, 2);
        Connection& c = m_fx->db->connection();
        QCOMPARE(addOrderRow(c, {"ANA", "22/12/2026", "CELULAR", ""}), 5);
        changeStage(c, 2, Stage::EmAndamento, "BETO", "BÁSICO");
        desk->FormActivate();
        QCOMPARE(shownNumbers(desk), QList<int>({5, 4, 3, 2, 1}));
        QCOMPARE(desk->chosen()->number, 2);
        QCOMPARE(desk->chosen()->stage, QString("Em andamento"));
        QCOMPARE(countText(desk, Stage::Recebido), QString("Recebido: 1"));
        QCOMPARE(countText(desk, Stage::ProntoParaRetirada), QString("Pronto para retirada: 0"));
    }

    // A reading that fails shows its error once: the box's closing, which activates the
    // desk again, does not read again until the next search.
    void aFailedReadingIsShownOnce()
    {
        TFrmConsultaOS* desk = openDesk();
        Connection& c = m_fx->db->connection();
        c.exec("ALTER TABLE \"TBL_Etapa_Atual\" RENAME TO \"Sumiu\"");
        m_fx->seam->clear();
        for (int i = 0; i < 3; ++i)
            guarded([desk] { desk->FormActivate(); });
        QCOMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last().kind, msg::Kind::Error);
        QCOMPARE(shownNumbers(desk), QList<int>({4, 3, 2, 1})); // as last read
        c.exec("ALTER TABLE \"Sumiu\" RENAME TO \"TBL_Etapa_Atual\"");
        type(desk->TxtBusca, "m");
        QCOMPARE(shownNumbers(desk), QList<int>({4, 3, 1}));
        guarded([desk] { desk->FormActivate(); });
        QCOMPARE(m_fx->seam->count(), 1);
    }

    // Enter: an open order's work form, any other order's read-only view.
    void enterActsOnTheChosenOrder()
    {
        TFrmConsultaOS* desk = openDesk();
        type(desk->TxtBusca, "2");
        QTest::keyClick(desk->TxtBusca, Qt::Key_Return);
        QTRY_VERIFY(FrmOS && FrmOS->isVisible());
        QCOMPARE(FrmOS->orderNumber(), 2);
        QVERIFY(FrmOS->orderOpen());
        // One work form at a time: another open order brings the open one to the front.
        m_fx->seam->clear();
        desk->BdcAbrirClick();
        QCOMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(),
                 pinned("TFrmOS.bringOpenToFront: another work form open", "00002"));
        FrmOS->close();
        QTRY_VERIFY(!FrmOS);

        // A paid order: the view, read-only, with its services, its stages and their users.
        addRow(m_fx->db->connection(), "TBL_Itens_Ordem_Servico",
               {{"Cod_Ordem", "1"},
                {"Nome", "TROCA DE TELA"},
                {"Val_Unit", "50"},
                {"Qtd", "1"},
                {"Sub_Total", "50"},
                {"Garantia", "3 meses"}});
        desk->TxtBusca->clear();
        type(desk->TxtBusca, "1");
        QVERIFY(!desk->BdcAbrir->isEnabled());
        QStringList stages, services;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(FrmVisualizaOS && FrmVisualizaOS->isVisible());
            for (int r = 0; r < FrmVisualizaOS->GridEtapas->rowCount(); ++r)
                stages << FrmVisualizaOS->GridEtapas->item(r, 0)->text() + " " +
                              FrmVisualizaOS->GridEtapas->item(r, 2)->text();
            stages << FrmVisualizaOS->TxtCodOS->text() << FrmVisualizaOS->TxtCliente->text();
            const QAbstractItemModel* items = FrmVisualizaOS->GridItens->model();
            for (int r = 0; r < items->rowCount(); ++r)
                services << items->index(r, 0).data().toString();
            FrmVisualizaOS->close();
        });
        QTest::keyClick(desk->TxtBusca, Qt::Key_Return);
        QCOMPARE(stages, QStringList({"Entregue ANA", "00001", "MARIA CONCEIÇÃO"}));
        QCOMPARE(services, QStringList({"TROCA DE TELA"}));
        QVERIFY(!FrmOS);
    }

    // The desk read the order open; another copy paid it since: the work form says so, as
    // it does from the order-number prompt.
    void anOrderPaidMeanwhileIsNotOpened()
    {
        TFrmConsultaOS* desk = openDesk();
        type(desk->TxtBusca, "2");
        QVERIFY(desk->BdcAbrir->isEnabled());
        Connection& c = m_fx->db->connection();
        const ColumnDef paid{"Confirma", ColumnType::Boolean};
        c.exec(QString("UPDATE \"TBL_Ordem_Servico\" SET \"Confirma\" = %1 WHERE \"Cod_Ordem\" = 2")
                   .arg(c.placeholder(paid)),
               {c.bindValue(paid, true)});
        m_fx->seam->clear();
        desk->BdcAbrirClick();
        QTRY_COMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(), pinned("TFrmOS.FormShow: no open order"));
        QTRY_VERIFY(!FrmOS);
    }

    // A cancelled order is not opened; Enter shows it.
    void aCancelledOrderIsOnlyViewed()
    {
        TFrmConsultaOS* desk = openDesk();
        type(desk->TxtBusca, "4");
        QCOMPARE(desk->chosen()->number, 4);
        QVERIFY(!desk->BdcAbrir->isEnabled());
        QVERIFY(!desk->BdcReciboPagamento->isEnabled());
        desk->BdcAbrirClick();
        QVERIFY(!FrmOS);
        bool viewed = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(FrmVisualizaOS && FrmVisualizaOS->isVisible());
            viewed = FrmVisualizaOS->GridEtapas->rowCount() == 2 &&
                     FrmVisualizaOS->GridEtapas->item(1, 0)->text() == "Cancelado" &&
                     FrmVisualizaOS->GridEtapas->item(1, 2)->text() == "CHEFE";
            FrmVisualizaOS->close();
        });
        QTest::keyClick(desk->GridOrdens, Qt::Key_Return);
        QVERIFY(viewed);
        QVERIFY(!FrmOS);
    }

    // The view shows the equipment taken in and the technician's report, read with the order
    // (written after the desk read it); an order without an intake shows no box for it.
    void theViewShowsTheIntakeOfAnOrderThatHasOne()
    {
        intake::Intake taken;
        taken.type = "Notebook";
        taken.brand = "Dell";
        taken.model = "Inspiron 15";
        taken.serial = "SN-4471";
        taken.accessories = QStringList{"carregador", "bolsa"};
        taken.otherAccessories = "mouse sem fio";
        taken.condition = "Tampa riscada";
        taken.report = "Conector de carga solto";
        TFrmConsultaOS* desk = openDesk();
        intake::writeIntake(m_fx->db->connection(), 1, {}, taken);
        const auto view = [&](int number) {
            desk->TxtBusca->clear();
            type(desk->TxtBusca, QString::number(number));
            QStringList shown;
            QTimer::singleShot(0, [&] {
                QTRY_VERIFY(FrmVisualizaOS && FrmVisualizaOS->isVisible());
                TFrmVisualizaOS* v = FrmVisualizaOS;
                if (v->GroupBoxEquip->isVisible())
                    shown << v->TxtTipoEquip->text() << v->TxtMarca->text() << v->TxtModelo->text()
                          << v->TxtSerie->text() << v->TxtAcessorios->text()
                          << v->TxtEstado->toPlainText() << v->TxtLaudo->toPlainText();
                shown << v->TxtCodOS->text();
                v->close();
            });
            QTest::keyClick(desk->GridOrdens, Qt::Key_Return);
            return shown;
        };
        QCOMPARE(view(1), QStringList({"Notebook", "Dell", "Inspiron 15", "SN-4471",
                                       "carregador, bolsa; mouse sem fio", "Tampa riscada",
                                       "Conector de carga solto", "00001"}));
        // The next view of another order leaves nothing of the first one's intake.
        QCOMPARE(view(4), QStringList({"00004"}));
        QVERIFY(!FrmOS);
    }

    // The desk opened on one client's orders, and back to every client.
    void oneClientsOrders()
    {
        TFrmConsultaOS* desk = openDesk();
        desk->setClient("JOSÉ SANTOS");
        QVERIFY(desk->LblCliente->isVisible());
        QCOMPARE(shownNumbers(desk), QList<int>({3, 2}));
        type(desk->TxtBusca, "monitor");
        QCOMPARE(shownNumbers(desk), QList<int>({3}));
        desk->BdcTodosClientesClick();
        QVERIFY(!desk->LblCliente->isVisible());
        QCOMPARE(shownNumbers(desk), QList<int>({3}));
        desk->TxtBusca->clear();
        QCOMPARE(shownNumbers(desk), QList<int>({4, 3, 2, 1}));
    }

    // The second copy: the pages of the first printing with "2ª via" in the corner; an order
    // printed before they were kept is printed afresh, with the mark too.
    void secondCopyIsTheFirstPrintingMarked()
    {
        Connection& c = m_fx->db->connection();
        QRAbertOS->prepare(3);
        const ProducedReport first = *QRAbertOS->produce();
        keepReceipt(c, 3, ReceiptKind::Payment, first);
        // The client moves; the shop changes its details: the copy stays the same.
        c.exec("UPDATE \"TbCliente\" SET \"Endereco\" = 'RUA NOVA, 9'");
        const ProducedReport copy = *QRAbertOS->secondCopy(3, ReceiptKind::Payment);
        QCOMPARE(copy.pageCount(), first.pageCount());
        for (int p = 0; p < first.pageCount(); ++p) {
            std::vector<PageText> texts = copy.pages[size_t(p)].texts;
            QCOMPARE(texts.back().text, QString("2ª via"));
            QVERIFY(texts.back().box.right() <= copy.page.width - copy.page.rightMargin + 0.01);
            QVERIFY(texts.back().box.bottom() <= copy.page.topMargin);
            texts.pop_back();
            QCOMPARE(texts, first.pages[size_t(p)].texts);
        }
        // Kept once: a later printing does not replace the first.
        QRAbertOS->prepare(3);
        keepReceipt(c, 3, ReceiptKind::Payment, *QRAbertOS->produce());
        QCOMPARE(QRAbertOS->secondCopy(3, ReceiptKind::Payment)->pages[0].texts.size(),
                 first.pages[0].texts.size() + 1);
        // Never kept: made afresh, marked.
        QVERIFY(!keptReceipt(c, 2, ReceiptKind::Opening));
        const ProducedReport fresh = *QRAbertOS->secondCopy(2, ReceiptKind::Opening);
        QCOMPARE(fresh.pages[0].texts.back().text, QString("2ª via"));
        bool address = false;
        for (const PageText& t : fresh.pages[0].texts)
            address = address || t.text == "RUA NOVA, 9";
        QVERIFY(address);
    }

    // Deleting a client with open orders says how many first; No keeps the client.
    void deletingAClientWithOpenOrdersAsks_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("openOrders");
        // Before two more orders of hers are opened: one paid, one cancelled.
        QTest::newRow("two open") << "MARIA CONCEIÇÃO" << 0;
        QTest::newRow("one open, one paid") << "JOSÉ SANTOS" << 1;
    }
    void deletingAClientWithOpenOrdersAsks()
    {
        QFETCH(QString, client);
        QFETCH(int, openOrders);
        Connection& c = m_fx->db->connection();
        QCOMPARE(TFrmCadCliente::openOrdersOf(c, client), openOrders);
        addOrderRow(c, {"MARIA CONCEIÇÃO", "21/12/2026", "PC", ""});
        addOrderRow(c, {"MARIA CONCEIÇÃO", "21/12/2026", "PC", ""});
        QCOMPARE(TFrmCadCliente::openOrdersOf(c, "MARIA CONCEIÇÃO"), 2);
        QCOMPARE(TFrmCadCliente::openOrdersOf(c, "maria conceição"), 0);

        TFrmCadCliente* reg = createForm(FrmCadCliente);
        reg->show();
        m_fx->seam->clear();
        m_fx->seam->queueAnswer(false);
        reg->TbCadCliente->open();
        QVERIFY(reg->TbCadCliente->locate("Razao_Social", client));
        reg->BdcExcluirClick();
        QCOMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(),
                 client.startsWith("MARIA")
                     ? pinned("TFrmCadCliente.checkDelete: several open orders", "2")
                     : pinned("TFrmCadCliente.checkDelete: one open order"));
        reg->close();
        QCOMPARE(countClients(c, client), 1);
    }

    // "Ordens do cliente" closes the register and hands the client to the opener.
    void clientOrdersHandsTheClientOver()
    {
        TFrmCadCliente* reg = createForm(FrmCadCliente);
        QVERIFY(reg->BdcOrdensCliente->isHidden());
        QString asked;
        reg->setClientOrdersOpener([&](const QString& client) { asked = client; });
        reg->show();
        QVERIFY(reg->BdcOrdensCliente->isVisible());
        m_fx->seam->clear();
        reg->BdcOrdensClienteClick();
        QCOMPARE(m_fx->seam->last(), pinned("TFrmCadCliente.BdcOrdensClienteClick: no client"));
        QVERIFY(asked.isEmpty());
        reg->TbCadCliente->open();
        QVERIFY(reg->TbCadCliente->locate("Razao_Social", "JOSÉ SANTOS"));
        QVERIFY(!reg->TxtCodCadCliente->text().isEmpty());
        reg->BdcOrdensClienteClick();
        QCOMPARE(asked, QString("JOSÉ SANTOS"));
        QTRY_VERIFY(!FrmCadCliente);
    }

    // A paid order's warranty return from the desk: the items still under warranty shown with
    // their days, those without or past it refused by name, the return opened, chosen and
    // linked; an open order offers none.
    void warrantyReturnFromTheDesk()
    {
        Connection& c = m_fx->db->connection();
        for (const auto& [name, warranty] :
             {std::pair<QString, QString>{"TROCA DE TELA", "3 meses"},
              {"FORMATAÇÃO", "Sem garantia"},
              {"LIMPEZA", "1 mês"}})
            addRow(c, "TBL_Itens_Ordem_Servico",
                   {{"Cod_Ordem", "1"},
                    {"Nome", name},
                    {"Val_Unit", "50"},
                    {"Qtd", "1"},
                    {"Sub_Total", "50"},
                    {"Garantia", warranty}});
        TFrmConsultaOS* desk = openDesk();
        type(desk->TxtBusca, "2");
        QVERIFY(!desk->BdcRetornoGarantia->isEnabled());
        desk->TxtBusca->clear();
        type(desk->TxtBusca, "1");
        QVERIFY(desk->BdcRetornoGarantia->isEnabled());
        QTRY_COMPARE(desk->LblGarantia->text(),
                     QString("Em garantia hoje: TROCA DE TELA até 10/02/2027"));
        QVERIFY(desk->LblGarantia->isVisible());

        QStringList listed;
        QList<msg::testing::Shown> refused;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(FrmRetornoGarantia && FrmRetornoGarantia->isVisible());
            TFrmRetornoGarantia* f = FrmRetornoGarantia;
            for (int i = 0; i < f->LstItens->count(); ++i)
                listed << QString("%1 %2")
                              .arg(f->LstItens->item(i)->checkState() == Qt::Checked)
                              .arg(f->LstItens->item(i)->text());
            // The cleaning's month is over: refused by its end, and the dialog stays.
            m_fx->seam->clear();
            f->LstItens->item(2)->setCheckState(Qt::Checked);
            QTest::mouseClick(f->BdcOk, Qt::LeftButton);
            f->LstItens->item(2)->setCheckState(Qt::Unchecked);
            f->LstItens->item(1)->setCheckState(Qt::Checked);
            QTest::mouseClick(f->BdcOk, Qt::LeftButton);
            QVERIFY(f->isVisible());
            f->LstItens->item(1)->setCheckState(Qt::Unchecked);
            f->LstItens->item(0)->setCheckState(Qt::Unchecked);
            QTest::mouseClick(f->BdcOk, Qt::LeftButton);
            refused = m_fx->seam->shown();
            f->LstItens->item(0)->setCheckState(Qt::Checked);
            f->TxtProb->setPlainText("TELA PISCANDO");
            m_fx->seam->clear();
            QTest::mouseClick(f->BdcOk, Qt::LeftButton);
        });
        QTest::mouseClick(desk->BdcRetornoGarantia, Qt::LeftButton);
        QTRY_VERIFY(!FrmRetornoGarantia);
        QCOMPARE(listed, (QStringList{"1 TROCA DE TELA — garantia até 10/02/2027",
                                      "0 FORMATAÇÃO — sem garantia com data (Sem garantia)",
                                      "0 LIMPEZA — garantia encerrada em 10/12/2026"}));
        QCOMPARE(refused.size(), 3);
        QCOMPARE(refused[0], pinned("TFrmRetornoGarantia.BdcOkClick: warranty ended"));
        QCOMPARE(refused[1], pinned("TFrmRetornoGarantia.BdcOkClick: no warranty"));
        QCOMPARE(refused[2], pinned("TFrmRetornoGarantia.BdcOkClick: no item"));
        QTRY_COMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(),
                 pinned("TFrmConsultaOS.BdcRetornoGarantiaClick: opened", "00005"));

        // The return is the chosen order, open, at R$0,00, and says where it comes from.
        QCOMPARE(desk->chosen()->number, 5);
        QCOMPARE(shownRow(desk, 0).mid(2, 4),
                 (QStringList{"MARIA CONCEIÇÃO", "NOTEBOOK DELL", "Recebido", Money().toString()}));
        QVERIFY(desk->BdcAbrir->isEnabled());
        QTRY_COMPARE(desk->LblGarantia->text(), QString("Retorno em garantia da OS 00001"));
        Rows q = c.select("SELECT \"Nome\", \"Val_Unit\", \"Desc_Prob\" FROM "
                          "\"TBL_Itens_Ordem_Servico\" i JOIN \"TBL_Ordem_Servico\" o ON "
                          "o.\"Cod_Ordem\" = i.\"Cod_Ordem\" WHERE i.\"Cod_Ordem\" = 5");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("TROCA DE TELA"));
        QCOMPARE(q.value(1).toLongLong(), 0);
        QCOMPARE(q.value(2).toString(), QString("TELA PISCANDO"));
        QVERIFY(!q.next());
        // Found by the words of its texts, like any order.
        desk->TxtBusca->clear();
        type(desk->TxtBusca, "piscando");
        QCOMPARE(shownNumbers(desk), QList<int>{5});
        // Its view and its work form say which order it returns to.
        QString viewed;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(FrmVisualizaOS && FrmVisualizaOS->isVisible());
            viewed = FrmVisualizaOS->LblGarantia->isVisible() ? FrmVisualizaOS->LblGarantia->text()
                                                              : QString();
            FrmVisualizaOS->close();
        });
        desk->BdcVisualizarClick();
        QCOMPARE(viewed, QString("Retorno em garantia da OS 00001"));
        desk->BdcAbrirClick();
        QTRY_VERIFY(FrmOS && FrmOS->isVisible());
        QCOMPARE(FrmOS->LblGarantia->text(), QString("Retorno em garantia da OS 00001"));
        QVERIFY(FrmOS->LblGarantia->isVisible());
        FrmOS->close();
        QTRY_VERIFY(!FrmOS);

        desk->TxtBusca->clear();
        type(desk->TxtBusca, "1");
        QTRY_COMPARE(desk->LblGarantia->text(),
                     QString("Retornos: OS 00005\nEm garantia hoje: TROCA DE TELA até 10/02/2027"));
        // An order without returns or warranties says nothing in its view and work form.
        desk->TxtBusca->clear();
        type(desk->TxtBusca, "2");
        QTRY_VERIFY(!desk->LblGarantia->isVisible());
        desk->BdcAbrirClick();
        QTRY_VERIFY(FrmOS && FrmOS->isVisible());
        QVERIFY(!FrmOS->LblGarantia->isVisible());
        FrmOS->close();
    }

private:
    TFrmConsultaOS* openDesk()
    {
        TFrmConsultaOS* desk = createForm(FrmConsultaOS);
        desk->setUser("ANA", "BÁSICO");
        showModeless(desk);
        desk->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(desk)); }();
        desk->TxtBusca->setFocus();
        QCoreApplication::processEvents();
        return desk;
    }

    static QStringList shownRow(TFrmConsultaOS* desk, int row)
    {
        QStringList out;
        for (int c = 0; c < desk->Ordens->columnCount(); ++c)
            out << desk->Ordens->index(row, c).data().toString();
        return out;
    }

    static QString countText(TFrmConsultaOS* desk, Stage s)
    {
        for (QLabel* l : desk->LblEtapas)
            if (l->text().startsWith(stageText(s) + ":"))
                return l->text();
        return {};
    }

    // The box the message table pins for `where`, "%1" filled in.
    static msg::testing::Shown pinned(const QString& where, const QString& arg = QString())
    {
        msg::testing::Shown box = messageBox(where);
        if (!arg.isEmpty())
            box.text = box.text.arg(arg);
        return box;
    }

    static int countClients(Connection& c, const QString& name)
    {
        Rows r = c.select("SELECT count(*) FROM \"TbCliente\" WHERE \"Razao_Social\" = ?", {name});
        return r.next() ? r.value(0).toInt() : -1;
    }

    Engine m_engine;
    std::unique_ptr<OrdersFixture> m_fx;
};

VARKO_ENGINE_TEST_MAIN(QApplication, TstDesk)
#include "tst_desk.moc"
