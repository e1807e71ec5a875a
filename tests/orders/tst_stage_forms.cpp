// The stages of an order in the forms, as real widgets on a real SQLite file: "Recebido" stored
// with the opening and "Entregue" with the payment, each by the logged-in user of the main
// window's status bar and in the same transaction; a cancelled order refused by the
// order-number prompt, for items and for payment; the work form's stage and its dialog (Enter
// records, Esc closes, the rules' refusals shown and nothing stored).
#include "MessageTable.h"
#include "WorkFormSupport.h"

#include <QLayout>
#include <QMainWindow>

#include "controls/StatusPanels.h"
#include "orders/OrderStages.h"
#include "orders/UntAbertOS.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntEtapaOS.h"
#include "orders/UntFormaPgto.h"

using namespace varko;
using namespace varko::test;

namespace {

// The main window's status bar as the login form leaves it: panel 1 the login, panel 3 the
// access level.
class LoggedIn
{
public:
    LoggedIn(const QString& login, const QString& level)
    {
        auto* bar = new StatusPanels(&m_main);
        bar->setObjectName("StatusBar");
        bar->addPanel(60, "Usuário:");
        bar->addPanel(150, login);
        bar->addPanel(55, "Acesso:");
        bar->addPanel(150, level);
        m_main.setStatusBar(bar);
    }
    QMainWindow& window() { return m_main; }
    void become(const QString& login, const QString& level)
    {
        auto* bar = m_main.findChild<StatusPanels*>("StatusBar");
        bar->setPanelText(1, login);
        bar->setPanelText(3, level);
    }

private:
    QMainWindow m_main;
};

QStringList history(Connection& c, int order)
{
    QStringList out;
    for (const StageChange& s : stageHistory(c, order))
        out << QString("%1 %2 %3%4")
                   .arg(stageText(s.stage), s.user, s.when.toString("dd/MM/yyyy hh:mm"),
                        s.note.isEmpty() ? QString() : " " + s.note);
    return out;
}

// Types into a box as the user does: focus, the text, and the box left by Tab.
void typeInto(QWidget* box, const QString& text)
{
    QApplication::setActiveWindow(box->window());
    box->setFocus(Qt::TabFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(box))
        e->selectAll();
    type(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

int itemCount(Connection& c, int order)
{
    auto q = c.select("SELECT count(*) FROM \"TBL_Itens_Ordem_Servico\" WHERE \"Cod_Ordem\" = ?",
                      {order});
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TstStageForms : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fx = std::make_unique<OrdersFixture>();
        user = std::make_unique<LoggedIn>("ANA", "BÁSICO");
        Connection& c = fx->db->connection();
        addClient(c, "MARIA DA SILVA");
        addService(c, "LIMPEZA", "30");
    }
    void cleanup()
    {
        closeAllForms();
        user.reset();
        fx.reset();
    }

    // After a logoff the old main window stays hidden and the next login shows a new one:
    // the stages are written by the login of the shown one.
    void theShownMainWindowHoldsTheLogin()
    {
        QCOMPARE(loggedLogin(), QString("ANA")); // the only one, hidden
        LoggedIn next("CHEFE", "AVANÇADO");
        next.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&next.window()));
        QCOMPARE(loggedLogin(), QString("CHEFE"));
        QCOMPARE(loggedLevel(), QString("AVANÇADO"));
    }

    // The opening form stores "Recebido" with the order; a stage that cannot be stored takes
    // the order with it, and the form keeps it as typed for "&Salvar" again.
    void openingStoresRecebidoWithTheOrder()
    {
        Connection& c = fx->db->connection();
        createForm(FrmAbrtOS);
        FrmAbrtOS->show();
        TFrmAbrtOS* f = FrmAbrtOS;
        QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
        f->TxtLocTOS->hidePopup();
        type(f->TxtDescEquip, "NOTEBOOK");
        type(f->TxtDescProb, "NÃO LIGA");
        f->TbAbrtOS->fieldByName("TOS").setText("ORCAMENTO");
        f->TbAbrtOS->fieldByName("Cod_Cliente").setText("MARIA DA SILVA");

        c.exec("CREATE TRIGGER \"Recusa\" BEFORE INSERT ON \"TBL_Etapa_Atual\" BEGIN SELECT "
               "RAISE(ABORT, 'recusado'); END");
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(fx->seam->count(), 1);
        QCOMPARE(fx->seam->last().kind, msg::Kind::Error);
        QVERIFY(storedOrders(c).isEmpty());
        QCOMPARE(history(c, 1), QStringList());
        QCOMPARE(f->TbAbrtOS->state(), TableState::Insert);
        QCOMPARE(f->TxtDescEquip->toPlainText(), QString("NOTEBOOK"));
        QCOMPARE(f->TxtCliente->text(), QString("MARIA DA SILVA"));

        c.exec("DROP TRIGGER \"Recusa\"");
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(fx->seam->count(), 1);
        const QList<StoredOrder> orders = storedOrders(c);
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].equip, QString("NOTEBOOK"));
        QCOMPARE(orders[0].problem, QString("NÃO LIGA"));
        QCOMPARE(f->TxtCodOS->text(), QString("%1").arg(orders[0].number, 5, 10, QChar('0')));
        QCOMPARE(history(c, orders[0].number), QStringList("Recebido ANA 22/12/2026 10:30"));
        QCOMPARE(currentStage(c, orders[0].number), Stage::Recebido);
    }

    // Esc stores the order started and not saved, with its "Recebido".
    void escOnTheOpeningStoresRecebidoToo()
    {
        Connection& c = fx->db->connection();
        createForm(FrmAbrtOS);
        FrmAbrtOS->show();
        QPointer<TFrmAbrtOS> f = FrmAbrtOS.data();
        QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
        f->TxtLocTOS->hidePopup();
        type(f->TxtDescEquip, "IMPRESSORA");
        f->close();
        QTRY_VERIFY(!f);
        const QList<StoredOrder> orders = storedOrders(c);
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].equip, QString("IMPRESSORA"));
        QCOMPARE(history(c, orders[0].number), QStringList("Recebido ANA 22/12/2026 10:30"));
    }

    void paymentStoresEntregueWithThePayment()
    {
        Connection& c = fx->db->connection();
        const int order = addOrder(c, "MARIA DA SILVA");
        recordStage(c, order, Stage::Recebido, "ANA");
        setStoredTotal(c, order, money("50"));
        user->become("BETO", "MÉDIO");
        TFrmFormaPgto* p = openPayment(order);
        typeInto(p->TxtOpPgto, "A VISTA");
        typeInto(p->TxtVlrRec, "50");
        PreviewCloser previews;
        press(p->TxtOpPgto, Qt::Key_F2);
        QCOMPARE(fx->seam->count(), 0);
        QVERIFY(storedOrders(c).first().confirmed);
        QCOMPARE(history(c, order),
                 QStringList({"Recebido ANA 22/12/2026 10:30", "Entregue BETO 22/12/2026 10:30"}));
    }

    // Cancelled: the prompt does not take its number, and it takes no item and no payment,
    // also when another copy cancelled it after the forms had read it.
    void cancelledOrderTakesNoItemAndNoPayment()
    {
        Connection& c = fx->db->connection();
        const int order = addOrder(c, "MARIA DA SILVA");
        QCOMPARE(order, 1);
        recordStage(c, order, Stage::Recebido, "ANA");
        setStoredTotal(c, order, money("50"));
        TFrmOS* f = openWorkForm(order);
        QCOMPARE(f->LblEtapa->text(), QString("Etapa: Recebido"));
        TFrmIncluirItenComp* dlg = openAddItem();
        std::unique_ptr<Connection> other = fx->db->openAnother();
        changeStage(*other, order, Stage::Cancelado, "CHEFE", "AVANÇADO");

        // The item typed before the cancellation is refused and the dialog closes.
        QPointer<TFrmIncluirItenComp> open = dlg;
        addItem(dlg, "LIMPEZA", "1");
        QCOMPARE(fx->seam->last(), messageBox("TFrmIncluirItenComp.BdcOkClick: cancelled"));
        QTRY_VERIFY(!open);
        QCOMPARE(itemCount(c, order), 0);
        QCOMPARE(storedTotal(c, order), money("50"));
        QCOMPARE(f->LblEtapa->text(), QString("Etapa: Cancelado"));

        // F2 and F3 on the work form.
        fx->seam->clear();
        f->Inserir->setEnabled(true); // as a fresh work form has it
        press(f->DBGItemOS, Qt::Key_F2);
        QCOMPARE(fx->seam->shown(), QList({messageBox("TFrmOS.InserirClick: cancelled")}));
        QVERIFY(!FrmIncluirItenComp);
        f->Salvar->setEnabled(true);
        fx->seam->clear();
        press(f->DBGItemOS, Qt::Key_F3);
        QCOMPARE(fx->seam->shown(), QList({messageBox("TFrmOS.SalvarClick: cancelled")}));
        QVERIFY(!FrmFormaPgto);
        f->OpodePagamento->setEnabled(true); // as F3 leaves it for an order confirmed before
        fx->seam->clear();
        press(f->DBGItemOS, Qt::Key_F6);
        QCOMPARE(fx->seam->shown(), QList({messageBox("TFrmOS.OpodePagamentoClick: cancelled")}));
        QVERIFY(!FrmFormaPgto);

        // The payment form's F2.
        fx->seam->clear();
        TFrmFormaPgto* p = openPayment(order);
        typeInto(p->TxtOpPgto, "A VISTA");
        typeInto(p->TxtVlrRec, "50");
        press(p->TxtOpPgto, Qt::Key_F2);
        QCOMPARE(fx->seam->shown(), QList({messageBox("TFrmFormaPgto.ConfirmaClick: cancelled")}));
        QVERIFY(!storedOrders(c).first().confirmed);
        QCOMPARE(currentStage(c, order), Stage::Cancelado);
        QCOMPARE(p->TxtVlrRec->text(), QString("50")); // kept as typed
        p->close();
        f->close();

        // The order-number prompt does not take it, whether the box is left or "&Confirma"
        // reached by its accelerator.
        for (const bool accelerator : {false, true}) {
            fx->seam->clear();
            createForm(FrmConclusaoOS);
            FrmConclusaoOS->show();
            QApplication::setActiveWindow(FrmConclusaoOS);
            QTest::keyClicks(FrmConclusaoOS->TxtNOS, "1");
            if (accelerator)
                QTest::keyClick(FrmConclusaoOS->TxtNOS, Qt::Key_C, Qt::AltModifier);
            else
                QTest::keyClick(FrmConclusaoOS->TxtNOS, Qt::Key_Tab);
            QTRY_COMPARE(fx->seam->count(), 1);
            QCOMPARE(fx->seam->last(), messageBox("TFrmConclusaoOS.TxtNOSExit: no open order"));
            QVERIFY(!FrmOS);
            FrmConclusaoOS->close();
            QTRY_VERIFY(!FrmConclusaoOS);
        }

        // Taken back, it is an open order again.
        changeStage(c, order, Stage::Recebido, "CHEFE", "AVANÇADO");
        fx->seam->clear();
        createForm(FrmConclusaoOS);
        FrmConclusaoOS->show();
        QApplication::setActiveWindow(FrmConclusaoOS);
        QTest::keyClicks(FrmConclusaoOS->TxtNOS, "1");
        QTest::keyClick(FrmConclusaoOS->TxtNOS, Qt::Key_Tab);
        QCOMPARE(fx->seam->count(), 0);
    }

    // The work form's button opens the dialog on the order: Enter records the chosen stage
    // with the note, Esc closes without a change; the rules' refusals keep the dialog open.
    void workFormChangesTheStage()
    {
        Connection& c = fx->db->connection();
        const int order = addOrder(c, "MARIA DA SILVA");
        recordStage(c, order, Stage::Recebido, "ANA");
        TFrmOS* f = openWorkForm(order);
        QCOMPARE(f->LblEtapa->text(), QString("Etapa: Recebido"));
        QCOMPARE(f->BdcEtapa->focusPolicy(), Qt::NoFocus);
        QVERIFY(!f->BdcEtapa->autoDefault());
        // The stage sits beside the total: without it, the form's own controls stay where
        // they are.
        const QRect total = f->DBEdit5->geometry(), label = f->LblTotal->geometry(),
                    items = f->GroupBox2->geometry();
        f->BdcEtapa->hide();
        f->LblEtapa->hide();
        f->layout()->activate();
        f->GroupBox3->layout()->activate();
        QCOMPARE(f->DBEdit5->geometry(), total);
        QCOMPARE(f->LblTotal->geometry(), label);
        QCOMPARE(f->GroupBox2->geometry(), items);
        f->BdcEtapa->show();
        f->LblEtapa->show();

        // Esc: nothing.
        runInDialog([] {
            QCOMPARE(FrmEtapaOS->LblAtual->text(), QString("Etapa atual: Recebido"));
            QCOMPARE(FrmEtapaOS->LstEtapa->count(), 9);
            QCOMPARE(FrmEtapaOS->LstEtapa->currentItem()->text(), QString("Recebido"));
            FrmEtapaOS->LstEtapa->setCurrentRow(2);
            QTest::keyClick(FrmEtapaOS->LstEtapa, Qt::Key_Escape);
        });
        QCOMPARE(history(c, order).size(), 1);

        // Enter in the list, with a note.
        runInDialog([] {
            FrmEtapaOS->LstEtapa->setCurrentRow(4); // "Aguardando peças"
            FrmEtapaOS->TxtObs->setText("placa-mãe encomendada");
            QTest::keyClick(FrmEtapaOS->LstEtapa, Qt::Key_Return);
        });
        QCOMPARE(history(c, order).last(),
                 QString("Aguardando peças ANA 22/12/2026 10:30 placa-mãe encomendada"));
        QCOMPARE(f->LblEtapa->text(), QString("Etapa: Aguardando peças"));

        // Cancelling as "BÁSICO": refused, the dialog stays for Esc.
        runInDialog([this] {
            FrmEtapaOS->LstEtapa->setCurrentRow(8); // "Cancelado"
            QTest::keyClick(FrmEtapaOS->TxtObs, Qt::Key_Return);
            QCOMPARE(fx->seam->last(), messageBox("TFrmEtapaOS.BdcOkClick: not AVANÇADO"));
            QVERIFY(FrmEtapaOS && FrmEtapaOS->isVisible());
            QTest::keyClick(FrmEtapaOS->TxtObs, Qt::Key_Escape);
        });
        QCOMPARE(currentStage(c, order), Stage::AguardandoPecas);

        // As "AVANÇADO": cancelled; the dialog then offers only the way back.
        user->become("CHEFE", "AVANÇADO");
        runInDialog([] {
            FrmEtapaOS->LstEtapa->setCurrentRow(8);
            QTest::mouseClick(FrmEtapaOS->BdcOk, Qt::LeftButton);
        });
        QCOMPARE(currentStage(c, order), Stage::Cancelado);
        QCOMPARE(f->LblEtapa->text(), QString("Etapa: Cancelado"));
        runInDialog([] {
            QCOMPARE(FrmEtapaOS->LstEtapa->count(), 1);
            QCOMPARE(FrmEtapaOS->LstEtapa->currentItem()->text(), QString("Aguardando peças"));
            QTest::keyClick(FrmEtapaOS->LstEtapa, Qt::Key_Return);
        });
        QCOMPARE(currentStage(c, order), Stage::AguardandoPecas);
        QCOMPARE(history(c, order).size(), 4);
    }

private:
    // Runs `steps` in the stage dialog that the work form's button opens, then waits for it to
    // close.
    void runInDialog(const std::function<void()>& steps)
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(FrmEtapaOS);
            QApplication::setActiveWindow(FrmEtapaOS);
            ran = true;
            steps();
        });
        QTest::mouseClick(FrmOS->BdcEtapa, Qt::LeftButton);
        QVERIFY(ran);
        QTRY_VERIFY(!FrmEtapaOS);
    }

    TFrmFormaPgto* openPayment(int order)
    {
        TFrmOS* f = FrmOS ? FrmOS.data() : openWorkForm(order);
        f->TbOS->setFilter(f->orderFilter());
        createForm(FrmFormaPgto, f);
        FrmFormaPgto->TbOSConfPgto->setFilter(f->orderFilter());
        FrmFormaPgto->TbOSConfPgto->setFiltered(true);
        FrmFormaPgto->show();
        QApplication::setActiveWindow(FrmFormaPgto);
        return FrmFormaPgto;
    }

    std::unique_ptr<OrdersFixture> fx;
    std::unique_ptr<LoggedIn> user;
};

QTEST_MAIN(TstStageForms)
#include "tst_stage_forms.moc"
