// The whole road of a service order, through the real forms on a real database file: opened
// for a client chosen in the picker and saved, found again by its number, three services
// added, confirmed, paid with a travel charge, and its receipt printed; then read back.
#include "WorkFormSupport.h"

#include "orders/UntAbertOS.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntFormaPgto.h"
#include "orders/UntListCliente.h"

#include <QAbstractItemView>

using namespace varko;
using namespace varko::test;

namespace {

// Compares whole pieces of text, so a number or name counts only when a page prints it as a piece
// of its own, not as part of a longer text. A report without pages gives false.
bool pagesShow(const ProducedReport& r, const QString& text)
{
    for (const ProducedPage& p : r.pages)
        for (const PageText& t : p.texts)
            if (t.text == text)
                return true;
    return false;
}

} // namespace

// Drives the forms by mouse and keys as a user would, then checks the database through separate
// reads, so that what a form shows and what it stored are tested apart. The steps share one order
// and run as one test, because each needs the state that the one before it left.
class TstWholeRoad : public QObject
{
    Q_OBJECT

private slots:
    // The service numbers are kept because the stored items are later matched to them. The price
    // 11,4885 has more than two decimals, which makes the rounding of the unit price to 11,49
    // visible in the stored item and its subtotal.
    void init()
    {
        fx = std::make_unique<OrdersFixture>();
        Connection& c = fx->db->connection();
        addClient(c, "ANTONIO PEREIRA", "(11) 5555-0102");
        addClient(c, "MARIA DA SILVA", "(11) 5555-0101");
        formatacao = addService(c, "FORMATAÇÃO", "50", "3 meses");
        limpeza = addService(c, "LIMPEZA", "11,4885", "Sem garantia");
        fonte = addService(c, "TROCA DE FONTE", "120", "12 meses");
    }
    void cleanup()
    {
        // The forms go before the fixture, since they work on the connection it holds.
        closeAllForms();
        fx.reset();
    }

    // A form that blocks in its own event loop is driven by a lambda queued beforehand with a zero
    // timer, which runs once that loop turns. A failed check inside a lambda leaves only the
    // lambda, so a flag set there is checked afterwards to prove that it ran.
    void fromOpeningToPayment()
    {
        // 1. The opening form, as the main window's "Abertura de OS" opens it.
        QString shownNumber;
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            TFrmAbrtOS* a = FrmAbrtOS;
            QVERIFY(a);
            opened = true;
            QTest::mouseClick(a->BdcNovo, Qt::LeftButton);
            a->TxtLocTOS->hidePopup();
            type(a->TxtDescEquip, "NOTEBOOK");
            type(a->TxtDescProb, "NÃO LIGA");
            a->TxtLocTOS->setCurrentIndex(1); // "ORDEM DE SERVIÇO"
            // The client picker: the beginning of the name, then a double click.
            bool picked = false;
            // Queued before the click that opens the picker, because that click returns only when
            // the picker has closed.
            QTimer::singleShot(0, this, [&] {
                TFrmListCli* p = FrmListCli;
                QVERIFY(p);
                picked = true;
                QTest::keyClicks(p->TxtLocCliente, "mar");
                // Typing moves the current row to the match and the double click lands on the
                // centre of that row, so a wrong match would show up in TxtCliente below.
                const QModelIndex at = p->DBGrid1->currentIndex();
                QTest::mouseDClick(p->DBGrid1->viewport(), Qt::LeftButton, {},
                                   p->DBGrid1->visualRect(at).center());
            });
            QTest::mouseClick(a->SBCliente, Qt::LeftButton);
            QVERIFY(picked);
            QCOMPARE(a->TxtCliente->text(), QString("MARIA DA SILVA"));
            QTest::mouseClick(a->BdcSalvar, Qt::LeftButton);
            // Read before the form closes, as the widget is gone afterwards; the text then serves
            // to find the order again.
            shownNumber = a->TxtCodOS->text();
            a->close();
        });
        showModal(createForm(FrmAbrtOS));
        QVERIFY(opened);
        QTRY_VERIFY(!FrmAbrtOS);
        const QList<StoredOrder> orders = storedOrders(fx->db->connection());
        QCOMPARE(orders.size(), 1);
        const int order = orders[0].number;
        // The form shows the number padded with zeros to five digits, so order 1 reads 00001.
        QCOMPARE(shownNumber, QString("%1").arg(order, 5, 10, QChar('0')));
        QCOMPARE(orders[0].client, QString("MARIA DA SILVA"));
        QVERIFY(!orders[0].confirmed);

        // 2. Found again by its number: typed with its zeros, Enter twice.
        QTimer::singleShot(0, this, [&] {
            TFrmConclusaoOS* p = FrmConclusaoOS;
            QVERIFY(p);
            QApplication::setActiveWindow(p);
            QTest::keyClicks(p->TxtNOS, shownNumber);
            QTest::keyClick(p->TxtNOS, Qt::Key_Return);
            QCOMPARE(p->focusWidget(), p->BdcConf);
            QTest::keyClick(p->BdcConf, Qt::Key_Return);
        });
        showModal(createForm(FrmConclusaoOS));
        QTRY_VERIFY(!FrmConclusaoOS);
        // A guarded pointer: it turns null when the form is deleted, which is how the end of the
        // payment is recognised further down.
        QPointer<TFrmOS> f = FrmOS.data();
        QVERIFY(f);
        QTRY_VERIFY(f->isVisible());
        QCOMPARE(f->TxtCodOS->text(), shownNumber);
        QCOMPARE(f->DBEdit4->text(), QString("MARIA DA SILVA"));

        // 3. F2: three services in the add-item dialog, then Esc.
        bool added = false;
        QTimer::singleShot(0, this, [&] {
            TFrmIncluirItenComp* d = FrmIncluirItenComp;
            QVERIFY(d);
            QCOMPARE(QApplication::activeModalWidget(), d);
            addItem(d, "FORMATAÇÃO", "1");
            addItem(d, "LIMPEZA", "2,5");
            addItem(d, "TROCA DE FONTE", "2");
            added = true;
            press(d->BdcIncluir, Qt::Key_Escape);
        });
        press(f->DBGItemOS, Qt::Key_F2);
        QVERIFY(added);
        QTRY_VERIFY(!FrmIncluirItenComp);
        QCOMPARE(f->DBGItemOS->model()->rowCount(), 3);
        // 50 + 28,725 + 240 = 318,725. The middle term is 2,5 × 11,49, with the unit price already
        // rounded; the unrounded price would give 28,72125.
        const Money items = money("50") + money("28,725") + money("240");
        QCOMPARE(f->TbOSValor_Nota_1->asMoney(), items);

        // 4. F3 confirms; 5. the payment form, modal over it, closes the order with F2.
        fx->seam->queueAnswer(true);
        // Must exist before F3, because the receipt is printed while that key press is still being
        // handled; its reports are read at the end.
        PreviewCloser previews;
        bool paid = false;
        QTimer::singleShot(0, this, [&] {
            TFrmFormaPgto* p = FrmFormaPgto;
            QVERIFY(p);
            QCOMPARE(QApplication::activeModalWidget(), p);
            QApplication::setActiveWindow(p);
            p->TxtOpPgto->setFocus();
            type(p->TxtOpPgto, "A VISTA");
            QTest::keyClick(p->TxtOpPgto, Qt::Key_Return);
            QTest::keyClick(p->TxtFormaPgto, Qt::Key_Return);
            QCOMPARE(p->focusWidget(), p->TxtDesloc);
            p->TxtDesloc->selectAll();
            type(p->TxtDesloc, "15");
            QTest::keyClick(p->TxtDesloc, Qt::Key_Return); // leaves it, to the amount box
            QCOMPARE(p->focusWidget(), p->TxtVlrRec);
            // Back through the travel charge once more: it still counts once.
            p->TxtDesloc->setFocus();
            QTest::keyClick(p->TxtDesloc, Qt::Key_Return);
            // 318,725 + 15 = 333,725; a charge added again on the second leave would give 348,725.
            QCOMPARE(p->TxtTOS->text(), (items + money("15")).toString());
            p->TxtVlrRec->selectAll();
            type(p->TxtVlrRec, "400");
            QTest::keyClick(p->TxtVlrRec, Qt::Key_Return);
            // 400 − 333,725 = 66,275, shown with two decimals as 66,28, while the table keeps the
            // third decimal.
            QCOMPARE(p->TxtTroco->text(), QString("R$66,28"));
            paid = true;
            QTest::keyClick(p->TxtVlrRec, Qt::Key_F2);
        });
        press(f->DBGItemOS, Qt::Key_F3);
        QVERIFY(paid);
        QTRY_VERIFY(f.isNull());
        QTRY_VERIFY(!FrmFormaPgto);

        // Read back.
        Table t(fx->db->connection(), "TBL_Ordem_Servico");
        t.addAllFields();
        t.open();
        QCOMPARE(t.rowCount(), 1);
        QVERIFY(t.fieldByName("Confirma").asBoolean());
        // The withdrawal date is stored as midnight, without the time of day.
        QCOMPARE(t.fieldByName("Data_Retirada").asDateTime(),
                 QDateTime(QDate(2026, 12, 22), QTime(0, 0), Qt::UTC));
        QCOMPARE(t.fieldByName("Valor_Nota_1").asMoney(), items + money("15"));
        QCOMPARE(t.fieldByName("Deslocamento").asMoney(), money("15"));
        QCOMPARE(t.fieldByName("Valor_Dinheiro").asMoney(), money("400"));
        QCOMPARE(t.fieldByName("Troco").asMoney(), money("66,275"));
        QCOMPARE(t.fieldByName("OPC_Pagamento").asString(), QString("A VISTA"));
        const QList<StoredItem> stored = storedItems(fx->db->connection(), order);
        QCOMPARE(stored.size(), 3);
        const struct
        {
            const char* name;
            int product;
            const char* unit;
            double qty;
            const char* sub;
            const char* warranty;
        } expected[] = {{"FORMATAÇÃO", formatacao, "50", 1, "50", "3 meses"},
                        {"LIMPEZA", limpeza, "11,49", 2.5, "28,725", "Sem garantia"},
                        {"TROCA DE FONTE", fonte, "120", 2, "240", "12 meses"}};
        // Relies on the items coming back in the order they were added.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(stored[i].name, QString::fromUtf8(expected[i].name));
            QCOMPARE(stored[i].product, expected[i].product);
            QCOMPARE(stored[i].unit, money(expected[i].unit));
            QCOMPARE(stored[i].qty, expected[i].qty);
            QCOMPARE(stored[i].subTotal, money(expected[i].sub));
            QCOMPARE(stored[i].warranty, QString::fromUtf8(expected[i].warranty));
        }
        // Its receipt, as the payment printed it, shows the order as stored.
        QCOMPARE(previews.reports.size(), 1);
        const ProducedReport& r = previews.reports[0];
        QVERIFY(pagesShow(r, shownNumber));
        QVERIFY(pagesShow(r, "MARIA DA SILVA"));
        QVERIFY(pagesShow(r, "(11) 5555-0101"));
        for (const char* name : {"FORMATAÇÃO", "LIMPEZA", "TROCA DE FONTE"})
            QVERIFY2(pagesShow(r, QString::fromUtf8(name)), name);
        QVERIFY(pagesShow(r, "R$11,49"));
        QVERIFY(pagesShow(r, (items + money("15")).toString()));
        // The order is no longer among the open ones.
        Table open(fx->db->connection(), "TBL_Ordem_Servico");
        open.addAllFields();
        // The database holds a single order, so an empty result means that this very order no
        // longer matches the filter.
        open.setFilter("Confirma=False");
        open.setFiltered(true);
        open.open();
        QVERIFY(open.isEmpty());
    }

private:
    std::unique_ptr<OrdersFixture> fx;
    int formatacao = 0, limpeza = 0, fonte = 0;
};

QTEST_MAIN(TstWholeRoad)
#include "tst_whole_road.moc"
