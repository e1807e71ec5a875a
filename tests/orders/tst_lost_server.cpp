// A PostgreSQL server lost in the middle of the attendant's work: stopped, gone silent, or its
// connection cut at the item's or the payment's write, before or after its commit reached
// the server. The add-item dialog and the payment form keep everything that was typed, the
// work form keeps its order and its keys; once the server is back, the same "Ok", F2 and F3
// go on as if nothing had happened, and the item is stored once and the payment made once,
// also when the lost write had been carried out.
#include "MessageTable.h"
#include "PgRelay.h"
#include "PrivatePgServer.h"
#include "WorkFormSupport.h"

#include "orders/UntFormaPgto.h"

#include <QUrl>

using namespace varko;
using namespace varko::test;

namespace {

// Types into a box as the user does: focus, the text, and the box left by Tab.
void typeInto(QWidget* box, const QString& text)
{
    QApplication::setActiveWindow(box->window());
    box->setFocus(Qt::TabFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(box))
        e->selectAll();
    type(box, text);
}

void leave(QWidget* box)
{
    QApplication::setActiveWindow(box->window());
    QTest::keyClick(box, Qt::Key_Tab);
}

const QByteArray kItemInsert = QByteArrayLiteral("INSERT INTO \"TBL_Itens_Ordem_Servico\"");
const QByteArray kOrderUpdate = QByteArrayLiteral("UPDATE \"TBL_Ordem_Servico\"");

} // namespace

class TstLostServer : public QObject
{
    Q_OBJECT
    std::unique_ptr<PrivatePgServer> server;
    std::unique_ptr<PgRelay> relay;
    std::unique_ptr<Connection> db; // the test's own, straight to the server
    std::unique_ptr<msg::testing::Seam> seam;
    QString database;
    int order = 0;
    bool halted = false;

    // How the server is lost: the message the person reads, and whether the lost write was
    // carried out all the same. `write` is what the form sends to store its work.
    void breaks()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("stored");
        QTest::newRow("server stopped") << "halt"
                                        << "não está acessível" << false;
        QTest::newRow("server silent") << "freeze"
                                       << "foi perdida" << false;
        QTest::newRow("cut as the write is sent") << "write"
                                                  << "nada foi gravado" << false;
        QTest::newRow("session ended by the server at the write") << "terminate"
                                                                  << "nada foi gravado" << false;
        QTest::newRow("commit lost on its way") << "commit"
                                                << "Confira se os dados foram gravados" << false;
        QTest::newRow("commit carried out, its answer lost")
            << "answer"
            << "Confira se os dados foram gravados" << true;
    }
    void breakIt(const QString& how, const QByteArray& write)
    {
        if (how == "halt") {
            halted = true;
            QVERIFY(server->halt());
        } else if (how == "freeze") {
            // A server that gets nothing and answers nothing is given up within the deadline.
            FrmInicial->Conect.setAnswerDeadline(1000);
            relay->freeze();
        } else if (how == "write") {
            relay->cutAt(write, PgRelay::Cut::BeforeServer);
        } else if (how == "terminate") {
            relay->cutAt(write, PgRelay::Cut::ByTheServer);
        } else if (how == "commit") {
            relay->cutAt(PgRelay::commitMessage(), PgRelay::Cut::BeforeServer);
        } else if (how == "answer") {
            relay->cutAt(PgRelay::commitMessage(), PgRelay::Cut::AfterAnswer);
        }
    }
    void bringBack(const QString& how)
    {
        if (how == "halt") {
            halted = false;
            QVERIFY(server->resume());
        } else if (how == "freeze")
            relay->thaw();
        else
            QVERIFY(relay->cutDone());
    }

    QString lastText() const { return seam->count() ? seam->last().text : QString(); }

private slots:
    void initTestCase()
    {
        server = std::make_unique<PrivatePgServer>("lost-server");
        QVERIFY(!server->url().isEmpty());
        relay = std::make_unique<PgRelay>(server->url());
    }
    void cleanupTestCase()
    {
        relay.reset();
        server.reset();
    }

    void init()
    {
        static int n = 0;
        database = QString("lost_%1").arg(++n);
        {
            Connection admin;
            admin.open(server->url());
            admin.exec(QString("CREATE DATABASE \"%1\"").arg(database));
        }
        QUrl u(server->url());
        u.setPath("/" + database);
        db = std::make_unique<Connection>();
        db->open(u.toString());
        db->createSchema();
        order = addOrder(*db, "Maria da Silva");
        addService(*db, "FORMATAÇÃO", "10", "3 meses");
        addService(*db, "LIMPEZA", "25", "Sem garantia");
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 30), Qt::UTC));
        // The program reaches the server through the relay.
        FrmInicial = new TFrmInicial(relay->url(database));
        QRAbertOS = new TQRAbertOS(Conect(), BusinessInfo{});
        seam = std::make_unique<msg::testing::Seam>();
    }
    void cleanup()
    {
        // Whatever a failed check left broken is mended for the next test.
        relay->thaw();
        relay->cutAt({}, PgRelay::Cut::BeforeServer);
        if (halted)
            bringBack("halt");
        closeAllForms();
        seam.reset();
        delete QRAbertOS;
        delete FrmInicial;
        Clock::fix(std::nullopt);
        db.reset();
        Connection admin;
        admin.open(server->url());
        admin.exec(QString("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(database));
    }

    void theItemBeingAddedIsKeptAndStoredOnce_data() { breaks(); }
    void theItemBeingAddedIsKeptAndStoredOnce()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        QFETCH(bool, stored);
        TFrmOS* f = openWorkForm(order);
        QVERIFY(f);
        TFrmIncluirItenComp* dlg = openAddItem();
        QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
        QVERIFY(chooseService(dlg->TxtLocProdComp, "FORMATAÇÃO"));
        dlg->EdQutCompra->setText("2");

        breakIt(how, kItemInsert);
        QTest::mouseClick(dlg->BdcOk, Qt::LeftButton);
        QCOMPARE(seam->count(), 1);
        QCOMPARE(seam->last().kind, msg::Kind::Error);
        QVERIFY2(lastText().contains(told), qPrintable(lastText()));
        // The dialog is still choosing, with everything that was typed and chosen.
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->TxtLocProdComp->text(), QString("FORMATAÇÃO"));
        QCOMPARE(dlg->EdQutCompra->text(), QString("2"));
        QCOMPARE(dlg->EdEstoque->text(), QString("3 meses"));
        QCOMPARE(dlg->EdVlrUntComp->text(), QString("R$10,00"));
        QVERIFY(dlg->BdcOk->isEnabled() && dlg->BdcCancelar->isEnabled());
        QVERIFY(dlg->EdQutCompra->isEnabled() && !dlg->BdcIncluir->isEnabled());
        QCOMPARE(f->TbItemOS->state(), TableState::Insert);
        // The work form still shows its open order, its keys as they were.
        QCOMPARE(f->TxtCodOS->text(), orderNumberText(order));
        QVERIFY(f->orderOpen());
        QVERIFY(f->Salvar->isEnabled());

        bringBack(how);
        QCOMPARE(storedItems(*db, order).size(), stored ? 1 : 0);
        // The same "Ok": the item is stored, once, with the total it raised.
        QTest::mouseClick(dlg->BdcOk, Qt::LeftButton);
        QVERIFY2(seam->count() == 1, qPrintable(lastText()));
        const QList<StoredItem> items = storedItems(*db, order);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].name, QString("FORMATAÇÃO"));
        QCOMPARE(items[0].qty, 2.0);
        QCOMPARE(items[0].subTotal, money("20"));
        QCOMPARE(storedTotal(*db, order), money("20"));
        QCOMPARE(f->DBGItemOS->model()->rowCount(), 1);
        QCOMPARE(f->DBEdit5->text(), QString("R$20,00"));
        QVERIFY(dlg->EdQutCompra->text().isEmpty());
        QVERIFY(dlg->BdcIncluir->isEnabled() && !dlg->BdcOk->isEnabled());

        // The next item goes as usual; then F3 confirms the order and opens its payment.
        addItem(dlg, "LIMPEZA", "1");
        QCOMPARE(storedTotal(*db, order), money("45"));
        QCOMPARE(storedItems(*db, order).size(), 2);
        dlg->close();
        seam->clear();
        seam->queueAnswer(true);
        QString paymentTotal;
        QTimer::singleShot(0, [&] {
            if (FrmFormaPgto && QApplication::activeModalWidget() == FrmFormaPgto.data())
                paymentTotal = FrmFormaPgto->TxtTOS->text();
            closeModal();
        });
        press(f->DBGItemOS, Qt::Key_F3);
        QCOMPARE(seam->shown(), QList({messageBox("TFrmOS.SalvarClick: question"),
                                       messageBox("TFrmOS.SalvarClick: confirmed")}));
        QCOMPARE(paymentTotal, QString("R$45,00"));
    }

    // After a failed "Ok", "Cancelar" drops the item; if the lost write had been carried out,
    // the work form shows the item stored, and the next one is never taken for it.
    void cancelledAfterALostCommit()
    {
        TFrmOS* f = openWorkForm(order);
        TFrmIncluirItenComp* dlg = openAddItem();
        QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
        QVERIFY(chooseService(dlg->TxtLocProdComp, "FORMATAÇÃO"));
        dlg->EdQutCompra->setText("2");
        breakIt("answer", kItemInsert);
        QTest::mouseClick(dlg->BdcOk, Qt::LeftButton);
        QVERIFY(lastText().contains("Confira"));
        QTest::mouseClick(dlg->BdcCancelar, Qt::LeftButton);
        QCOMPARE(f->TbItemOS->state(), TableState::Browse);
        addItem(dlg, "FORMATAÇÃO", "2");
        QCOMPARE(seam->count(), 1);
        QCOMPARE(storedItems(*db, order).size(), 2);
        QCOMPARE(storedTotal(*db, order), money("40"));
        QCOMPARE(f->DBGItemOS->model()->rowCount(), 2);
        QCOMPARE(f->DBEdit5->text(), QString("R$40,00"));
    }

    void thePaymentBeingTypedIsKeptAndMadeOnce_data() { breaks(); }
    void thePaymentBeingTypedIsKeptAndMadeOnce()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        QFETCH(bool, stored);
        setStoredTotal(*db, order, money("50"));
        TFrmOS* f = openWorkForm(order);
        QVERIFY(f);
        // As "Confirmar Ordem" leaves it.
        f->TbOS->setFilter(f->orderFilter());
        createForm(FrmFormaPgto, f);
        FrmFormaPgto->TbOSConfPgto->setFilter(f->orderFilter());
        FrmFormaPgto->TbOSConfPgto->setFiltered(true);
        QPointer<TFrmFormaPgto> p = FrmFormaPgto.data();
        QPointer<TFrmOS> work = f;
        p->show();
        typeInto(p->TxtOpPgto, "A VISTA");
        typeInto(p->TxtFormaPgto, "BOLETO BANCÁRIO");
        typeInto(p->TxtDesloc, "10");
        leave(p->TxtDesloc);
        typeInto(p->TxtVlrRec, "100");
        leave(p->TxtVlrRec);
        QCOMPARE(p->TxtTOS->text(), QString("R$60,00"));
        QCOMPARE(p->TxtTroco->text(), QString("R$40,00"));
        const auto boxes = [&] {
            return QStringList{p->TxtOpPgto->text(), p->TxtFormaPgto->text(), p->TxtDesloc->text(),
                               p->TxtVlrRec->text(), p->TxtTroco->text(),     p->TxtTOS->text()};
        };
        const QStringList typed = boxes();

        PreviewCloser previews;
        breakIt(how, kOrderUpdate);
        press(p->TxtVlrRec, Qt::Key_F2);
        QCOMPARE(seam->count(), 1);
        QCOMPARE(seam->last().kind, msg::Kind::Error);
        QVERIFY2(lastText().contains(told), qPrintable(lastText()));
        // Every box as it was typed, the total included; no receipt, both forms open.
        QVERIFY(p && p->isVisible() && work && work->isVisible());
        QCOMPARE(boxes(), typed);
        QCOMPARE(p->TbOSConfPgto->state(), TableState::Edit);
        QCOMPARE(previews.reports.size(), 0);

        bringBack(how);
        Table t(*db, "TBL_Ordem_Servico");
        t.addAllFields();
        t.setFilter(QString("Cod_Ordem=%1").arg(order));
        t.setFiltered(true);
        t.open();
        QCOMPARE(t.fieldByName("Confirma").asBoolean(), stored);
        // The same F2: paid once, one receipt, both forms closed.
        press(p->TxtVlrRec, Qt::Key_F2);
        QVERIFY2(seam->count() == 1, qPrintable(lastText()));
        QCOMPARE(previews.reports.size(), 1);
        QTRY_VERIFY(p.isNull());
        QTRY_VERIFY(work.isNull());
        t.close();
        t.open();
        QVERIFY(t.fieldByName("Confirma").asBoolean());
        QCOMPARE(t.fieldByName("Valor_Nota_1").asMoney(), money("60"));
        QCOMPARE(t.fieldByName("Deslocamento").asMoney(), money("10"));
        QCOMPARE(t.fieldByName("Valor_Dinheiro").asMoney(), money("100"));
        QCOMPARE(t.fieldByName("Troco").asMoney(), money("40"));
        QCOMPARE(t.fieldByName("OPC_Pagamento").asString(), QString("A VISTA"));
        QCOMPARE(t.fieldByName("Forma_Pagamento").asString(), QString("BOLETO BANCÁRIO"));
    }

    // A lost "Confirma" whose payment was stored does not hide another copy's payment: an
    // order paid otherwise is refused as before.
    void aPaymentStoredByAnotherCopyIsStillRefused()
    {
        setStoredTotal(*db, order, money("50"));
        TFrmOS* f = openWorkForm(order);
        f->TbOS->setFilter(f->orderFilter());
        createForm(FrmFormaPgto, f);
        FrmFormaPgto->TbOSConfPgto->setFilter(f->orderFilter());
        FrmFormaPgto->TbOSConfPgto->setFiltered(true);
        QPointer<TFrmFormaPgto> p = FrmFormaPgto.data();
        p->show();
        typeInto(p->TxtOpPgto, "A VISTA");
        typeInto(p->TxtVlrRec, "70");
        leave(p->TxtVlrRec);
        breakIt("halt", {});
        press(p->TxtVlrRec, Qt::Key_F2);
        QVERIFY(lastText().contains("não está acessível"));
        bringBack("halt");
        // Meanwhile another copy took the payment, with another amount.
        Table other(*db, "TBL_Ordem_Servico");
        other.addAllFields();
        other.setFilter(QString("Cod_Ordem=%1").arg(order));
        other.setFiltered(true);
        other.open();
        other.edit();
        other.fieldByName("OPC_Pagamento").setText("A VISTA");
        other.fieldByName("Valor_Dinheiro").setAsMoney(money("50"));
        other.fieldByName("Confirma").setAsBoolean(true);
        other.post();
        PreviewCloser previews;
        press(p->TxtVlrRec, Qt::Key_F2);
        QCOMPARE(seam->count(), 2);
        QVERIFY2(lastText().contains("não está mais aberta"), qPrintable(lastText()));
        QCOMPARE(previews.reports.size(), 0);
        QCOMPARE(p->TbOSConfPgto->fieldByName("Valor_Dinheiro").asMoney(), money("50"));
    }

    // An item removal whose commit was carried out but not answered is not done again, on
    // that item or on the next one.
    void aRemovalWhoseEndWasLostIsNotDoneAgain()
    {
        TFrmOS* f = openWorkForm(order);
        TFrmIncluirItenComp* dlg = openAddItem();
        addItem(dlg, "FORMATAÇÃO", "1");
        addItem(dlg, "LIMPEZA", "1");
        dlg->close();
        f->ExcluirServio->setVisible(true);
        f->ExcluirServio->setEnabled(true);
        QVERIFY(f->TbItemOS->locate("Nome", QString("FORMATAÇÃO")));
        breakIt("answer", {});
        seam->queueAnswer(true);
        f->ExcluirServio->trigger();
        QCOMPARE(seam->count(), 2);
        QVERIFY2(lastText().contains("Confira"), qPrintable(lastText()));
        bringBack("answer");
        QCOMPARE(storedItems(*db, order).size(), 1);
        // Again: the order is read, the item is gone, nothing is asked or removed.
        seam->queueAnswer(true);
        f->ExcluirServio->trigger();
        QCOMPARE(seam->count(), 2);
        const QList<StoredItem> items = storedItems(*db, order);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].name, QString("LIMPEZA"));
        QCOMPARE(storedTotal(*db, order), money("25"));
        QCOMPARE(f->DBGItemOS->model()->rowCount(), 1);
        QCOMPARE(f->DBEdit5->text(), QString("R$25,00"));
    }

    // "Confirmar Ordem" with the server stopped: told why, and not told it is confirmed; the
    // work form keeps its order, its items, its total and its keys; once the server is back,
    // F3 confirms and opens the payment form.
    void confirmingWaitsForTheServer()
    {
        TFrmOS* f = openWorkForm(order);
        TFrmIncluirItenComp* dlg = openAddItem();
        addItem(dlg, "LIMPEZA", "2");
        dlg->close();
        breakIt("halt", {});
        seam->queueAnswer(true);
        press(f->DBGItemOS, Qt::Key_F3);
        // The question, then the error: no confirmation told of an order not confirmed.
        QCOMPARE(seam->count(), 2);
        QCOMPARE(seam->shown().at(0), messageBox("TFrmOS.SalvarClick: question"));
        QVERIFY2(lastText().contains("não está acessível"), qPrintable(lastText()));
        QVERIFY(FrmFormaPgto.isNull());
        QCOMPARE(f->TxtCodOS->text(), orderNumberText(order));
        QCOMPARE(f->DBEdit5->text(), QString("R$50,00"));
        QCOMPARE(f->DBGItemOS->model()->rowCount(), 1);
        QVERIFY(f->Salvar->isEnabled());

        bringBack("halt");
        seam->clear();
        seam->queueAnswer(true);
        QString shown;
        QTimer::singleShot(0, [&] {
            if (FrmFormaPgto && QApplication::activeModalWidget() == FrmFormaPgto.data())
                shown = FrmFormaPgto->TxtTOS->text();
            closeModal();
        });
        press(f->DBGItemOS, Qt::Key_F3);
        QCOMPARE(seam->shown(), QList({messageBox("TFrmOS.SalvarClick: question"),
                                       messageBox("TFrmOS.SalvarClick: confirmed")}));
        QCOMPARE(shown, QString("R$50,00"));
        const StoredOrder o = storedOrders(*db).first();
        QVERIFY(!o.confirmed);

        // Left without paying while the server is stopped: the work form keeps its order and
        // its keys, and F6 opens the payment again once the server is back.
        QTimer::singleShot(0, [&] {
            breakIt("halt", {});
            closeModal();
        });
        press(f->DBGItemOS, Qt::Key_F6);
        QCOMPARE(f->TxtCodOS->text(), orderNumberText(order));
        QCOMPARE(f->DBEdit5->text(), QString("R$50,00"));
        QVERIFY(f->OpodePagamento->isEnabled() && f->Salvar->isEnabled());
        QVERIFY(f->orderOpen());
        bringBack("halt");
        bool again = false;
        QTimer::singleShot(0, [&] {
            again = FrmFormaPgto && QApplication::activeModalWidget() == FrmFormaPgto.data();
            closeModal();
        });
        press(f->DBGItemOS, Qt::Key_F6);
        QVERIFY(again);
    }
};

QTEST_MAIN(TstLostServer)
#include "tst_lost_server.moc"
