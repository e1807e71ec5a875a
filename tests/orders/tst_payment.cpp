// The payment form: its boxes, the change, the travel charge counted once, the checks of
// "Confirma", and the confirmed payment that closes the order, prints its receipt and closes
// both forms.
#include "MessageTable.h"
#include "WorkFormSupport.h"

#include "data/Clock.h"
#include "data/Payments.h"
#include "orders/UntFormaPgto.h"

using namespace varko;
using namespace varko::test;

namespace {

// The order's row as read back from the database, so a test checks what was written and not what
// the form shows. `storedPayment` fills it by position, so a member added or moved here must be
// matched in its return list.
struct StoredPayment
{
    bool confirmed;
    Money total, travel, received, change;
    QString option, form;
};

// Opens a table of its own on the connection, filtered to the one order, and reads the row it
// stands on after `open`. The order must exist. The values are copies, so they can still be
// compared after the form has gone.
StoredPayment storedPayment(Connection& c, int order)
{
    Table t(c, "TBL_Ordem_Servico");
    t.addAllFields();
    t.setFilter(QString("Cod_Ordem=%1").arg(order));
    t.setFiltered(true);
    t.open();
    return {t.fieldByName("Confirma").asBoolean(),      t.fieldByName("Valor_Nota_1").asMoney(),
            t.fieldByName("Deslocamento").asMoney(),    t.fieldByName("Valor_Dinheiro").asMoney(),
            t.fieldByName("Troco").asMoney(),           t.fieldByName("OPC_Pagamento").asString(),
            t.fieldByName("Forma_Pagamento").asString()};
}

// Types into a box as the user does: focus, the text, and the box left by Tab.
void typeInto(QWidget* box, const QString& text)
{
    // Qt gives the keyboard focus only to widgets of the active window; without this the box would
    // get no focus events and the form's handlers would not run.
    QApplication::setActiveWindow(box->window());
    box->setFocus(Qt::TabFocusReason);
    // Selecting the old text makes the typed text replace it: "15" typed over "10" gives "15", not
    // "1015". The combo boxes are no `QLineEdit`, so the cast gives null and they skip this.
    if (auto* e = qobject_cast<QLineEdit*>(box))
        e->selectAll();
    type(box, text);
}

// Sends the Tab that makes the form run its work for a box being left, such as adding the travel
// charge. It does not set the focus, so the caller must have put it in the box first, by
// `typeInto` or `setFocus`.
void leave(QWidget* box)
{
    QApplication::setActiveWindow(box->window());
    QTest::keyClick(box, Qt::Key_Tab);
}

} // namespace

// Each test starts from a fresh fixture holding one order of R$50,00 with the payment form already
// open on it; the amounts expected below are worked out from that 50 unless a test stores another
// total.
class TstPayment : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fx = std::make_unique<OrdersFixture>();
        order = addOrder(fx->db->connection(), "Maria da Silva");
        // Stored before the work form opens, so that both forms read the total of 50 when they
        // load.
        setStoredTotal(fx->db->connection(), order, money("50"));
        f = openWorkForm(order);
        // As "Confirmar Ordem" leaves it.
        f->TbOS->setFilter(f->orderFilter());
        // Sets the global `FrmFormaPgto`, with the work form passed as its owner; the filter can
        // be given to its table only after this.
        createForm(FrmFormaPgto, f);
        FrmFormaPgto->TbOSConfPgto->setFilter(f->orderFilter());
        FrmFormaPgto->TbOSConfPgto->setFiltered(true);
        p = FrmFormaPgto;
        p->show();
        QApplication::setActiveWindow(p);
    }
    // Runs after failed tests too. The forms go first because their tables use the fixture's
    // connection. `f` and `p` are stale from here until the next `init`.
    void cleanup()
    {
        closeAllForms();
        fx.reset();
    }

    void opensOnTheOrder()
    {
        QCOMPARE(p->windowTitle(), QString("...::: VARKO - Formas de Pagamento :::..."));
        QVERIFY(!p->keyPreview());
        QCOMPARE(p->TbOSConfPgto->rowCount(), 1);
        QCOMPARE(p->TxtTOS->text(), QString("R$50,00"));
        QCOMPARE(p->focusWidget(), p->TxtOpPgto);
        // These boxes start disabled and empty. The cast to `QLineEdit` is unchecked, so only line
        // edits may join this list.
        for (QWidget* w : {p->TxtQtdX, p->TxtInfoXq, p->TxtCC, p->TxtNC, p->TxtBanco}) {
            QVERIFY(!w->isEnabled());
            QVERIFY(static_cast<QLineEdit*>(w)->text().isEmpty());
        }
        QCOMPARE(p->TxtOpPgto->count(), 2);
        QCOMPARE(p->TxtFormaPgto->itemText(2), QString("BOLETO BANCÁRIO"));
        QVERIFY(!p->MainMenu1->isVisible());
    }

    // Made by the work form, the form reads that one order at load, whatever else is stored.
    void readsOnlyItsOrderAtLoad()
    {
        Connection& c = fx->db->connection();
        addOrder(c, "José Santos");
        addOrder(c, "Ana Luiza");
        p->close();
        // The closed form is deleted from the event loop, so the test waits for the global pointer
        // to become null before making the second form.
        QTRY_VERIFY(!FrmFormaPgto);
        createForm(FrmFormaPgto, f);
        // Unlike in `init`, no filter is set on this second form by the test, so the single row
        // must come from the form's own loading.
        QCOMPARE(FrmFormaPgto->TbOSConfPgto->rowCount(), 1);
        QCOMPARE(FrmFormaPgto->TbOSConfPgto->fieldByName("Cod_Ordem").asInteger(), qint64(order));
        FrmFormaPgto->close();
    }

    // `shown` is the text of the change box and `stored` the amount in the database, both for the
    // same change.
    void change_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("50/100") << "50"
                                << "100"
                                << "R$50,00"
                                << "50";
        QTest::newRow("50/50") << "50"
                               << "50"
                               << "R$0,00"
                               << "0";
        // Less received than the total: 40 - 50 would be -10, but the change is shown and stored
        // as zero, never negative.
        QTest::newRow("50/40") << "50"
                               << "40"
                               << "R$0,00"
                               << "0";
        // The dot separates thousands in Brazilian notation: "1.000" is one thousand, so the
        // change is 1000 - 950 = 50. Read as a decimal point it would be 1 and give no change.
        QTest::newRow("950/1.000") << "950"
                                   << "1.000"
                                   << "R$50,00"
                                   << "50";
    }
    void change()
    {
        QFETCH(QString, total);
        QFETCH(QString, received);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        setStoredTotal(fx->db->connection(), order, money(total));
        // The form loaded the order with a total of 50 in `init`; without rereading the row it
        // would work out the change from that old total.
        p->TbOSConfPgto->refresh();
        typeInto(p->TxtOpPgto, "A VISTA");
        typeInto(p->TxtVlrRec, received);
        leave(p->TxtVlrRec);
        QCOMPARE(p->TxtTroco->text(), shown);
        QCOMPARE(p->focusWidget(), p->TxtVlrRec); // the change box gives the focus back
        // Must exist before F2 is pressed: the confirmation brings up the receipt's preview, and
        // this object gathers the report shown there.
        PreviewCloser previews;
        press(p->TxtOpPgto, Qt::Key_F2);
        const StoredPayment s = storedPayment(fx->db->connection(), order);
        QVERIFY(s.confirmed); // also when less than the total was received
        QCOMPARE(s.received, money(received));
        QCOMPARE(s.change, money(stored));
        QCOMPARE(s.total, money(total));
        QCOMPARE(s.option, QString("A VISTA"));
        QCOMPARE(previews.reports.size(), 1);
    }

    void theTravelChargeCountsOnce()
    {
        typeInto(p->TxtDesloc, "10");
        leave(p->TxtDesloc);
        QCOMPARE(p->TxtTOS->text(), QString("R$60,00"));
        // Left again with the same value: nothing changes.
        p->TxtDesloc->setFocus();
        leave(p->TxtDesloc);
        QCOMPARE(p->TxtTOS->text(), QString("R$60,00"));
        // A new value replaces the old one.
        typeInto(p->TxtDesloc, "15");
        leave(p->TxtDesloc);
        // The charge is replaced, not added on top: 50 + 15 = 65, where adding to the earlier 60
        // would give 75.
        QCOMPARE(p->TxtTOS->text(), QString("R$65,00"));
        typeInto(p->TxtDesloc, "0");
        leave(p->TxtDesloc);
        QCOMPARE(p->TxtTOS->text(), QString("R$50,00"));
        // The comma is the decimal mark: the total becomes 50 + 12,5 = 62,5, and the 100 received
        // below leaves 37,5 of change.
        typeInto(p->TxtDesloc, "12,5");
        leave(p->TxtDesloc);
        typeInto(p->TxtOpPgto, "A VISTA");
        typeInto(p->TxtVlrRec, "100");
        leave(p->TxtVlrRec);
        QCOMPARE(p->TxtTroco->text(), QString("R$37,50"));
        PreviewCloser previews;
        press(p->TxtOpPgto, Qt::Key_F2);
        const StoredPayment s = storedPayment(fx->db->connection(), order);
        // The stored total already includes the travel charge, which is also kept in its own
        // field; adding the two would count it twice.
        QCOMPARE(s.total, money("62,5"));
        QCOMPARE(s.travel, money("12,5"));
        QCOMPARE(s.change, money("37,5"));
        QCOMPARE(fx->seam->count(), 0);
    }

    void passingThroughTheTravelChargeRaisesNothing()
    {
        p->TxtDesloc->setFocus();
        leave(p->TxtDesloc);
        p->TxtDesloc->setFocus();
        leave(p->TxtDesloc);
        QCOMPARE(fx->seam->count(), 0);
        // Passing through the empty box must not put the table into editing, or a user who only
        // tabs by would leave a change pending.
        QCOMPARE(p->TbOSConfPgto->state(), TableState::Browse);
        QCOMPARE(p->TxtTOS->text(), QString("R$50,00"));
    }

    // The amount box is not left before F2, so the confirmation itself must take in the typed
    // text. The total is 50 + 5 = 55 and the change 80 - 55 = 25.
    void f2InTheAmountBoxStoresTheRightChange()
    {
        typeInto(p->TxtOpPgto, "A VISTA");
        typeInto(p->TxtDesloc, "5");
        typeInto(p->TxtVlrRec, "80"); // still in the box
        PreviewCloser previews;
        press(p->TxtVlrRec, Qt::Key_F2);
        const StoredPayment s = storedPayment(fx->db->connection(), order);
        QVERIFY(s.confirmed);
        QCOMPARE(s.total, money("55"));
        QCOMPARE(s.received, money("80"));
        QCOMPARE(s.change, money("25"));
    }

    void onCreditWarnsButCanBeConfirmed()
    {
        typeInto(p->TxtVlrRec, "50");
        typeInto(p->TxtOpPgto, "A PRAZO");
        leave(p->TxtOpPgto);
        QCOMPARE(fx->seam->count(), 1);
        QCOMPARE(fx->seam->last(), messageBox("TFrmFormaPgto.TxtOpPgtoExit: A PRAZO"));
        // The list is open again and has the focus; the text stays.
        QCOMPARE(p->TxtOpPgto->text(), QString("A PRAZO"));
        QCOMPARE(p->focusWidget(), p->TxtOpPgto);
        // An open popup takes the keyboard, so the list is closed before F2 is sent to the box.
        p->TxtOpPgto->hidePopup();
        PreviewCloser previews;
        press(p->TxtOpPgto, Qt::Key_F2);
        const StoredPayment s = storedPayment(fx->db->connection(), order);
        QVERIFY(s.confirmed);
        QCOMPARE(s.option, QString("A PRAZO"));
    }

    // In each row at least one of the two is missing. An empty string here means that the box is
    // not touched at all, not that an empty text is typed.
    void confirmaNeedsTheOptionAndTheAmount_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("received");
        QTest::newRow("nothing") << ""
                                 << "";
        QTest::newRow("no amount") << "A VISTA"
                                   << "";
        QTest::newRow("no option") << ""
                                   << "10";
    }
    void confirmaNeedsTheOptionAndTheAmount()
    {
        QFETCH(QString, option);
        QFETCH(QString, received);
        if (!option.isEmpty())
            typeInto(p->TxtOpPgto, option);
        if (!received.isEmpty())
            typeInto(p->TxtVlrRec, received);
        press(p->TxtVlrRec, Qt::Key_F2);
        QCOMPARE(fx->seam->last(), messageBox("TFrmFormaPgto.ConfirmaClick: missing data"));
        // A refused confirmation keeps the form open for the missing data, and the order stays
        // unpaid.
        QVERIFY(p->isVisible());
        QVERIFY(!storedPayment(fx->db->connection(), order).confirmed);
    }

    // The form has no title-bar buttons: Esc, wherever the focus is, leaves it without
    // paying, and the work form stays on the open order.
    void escLeavesWithoutPaying_data()
    {
        // The values are object names, looked up with `findChild` in the test; a name that matches
        // no widget would give a null pointer there.
        QTest::addColumn<QString>("box");
        QTest::newRow("option list") << "TxtOpPgto";
        QTest::newRow("travel charge") << "TxtDesloc";
        QTest::newRow("amount received") << "TxtVlrRec";
    }
    void escLeavesWithoutPaying()
    {
        QFETCH(QString, box);
        // Esc deletes the form, which would leave `p` dangling; a `QPointer` turns null by itself,
        // so the deletion can be waited for.
        QPointer<TFrmFormaPgto> pay = p;
        typeInto(p->TxtOpPgto, "A VISTA");
        typeInto(p->TxtVlrRec, "10");
        auto* w = p->findChild<QWidget*>(box);
        w->setFocus();
        press(w, Qt::Key_Escape);
        QTRY_VERIFY(pay.isNull());
        const StoredPayment s = storedPayment(fx->db->connection(), order);
        QVERIFY(!s.confirmed);
        // The 10 typed above must not reach the database: leaving by Esc drops the amount as well
        // as the confirmation.
        QVERIFY(s.received.isZero());
        QVERIFY(f->isVisible());
        QVERIFY(f->orderOpen());
    }

    void aConfirmedPaymentClosesTheOrderAndBothForms()
    {
        QPointer<TFrmOS> work = f;
        QPointer<TFrmFormaPgto> pay = p;
        typeInto(p->TxtOpPgto, "A VISTA");
        typeInto(p->TxtVlrRec, "60");
        leave(p->TxtVlrRec);
        PreviewCloser previews;
        press(p->TxtVlrRec, Qt::Key_F2);
        // Checked before `reports[0]` is read, since `QCOMPARE` ends the test on a mismatch.
        QCOMPARE(previews.reports.size(), 1);
        const ProducedPage& page = previews.reports[0].pages.at(0);
        QVERIFY(findText(page, "Maria da Silva"));
        QTRY_VERIFY(work.isNull());
        QTRY_VERIFY(pay.isNull());
        QVERIFY(FrmOS.isNull());
        QVERIFY(FrmFormaPgto.isNull());
        const StoredPayment s = storedPayment(fx->db->connection(), order);
        QVERIFY(s.confirmed);
        QCOMPARE(s.change, money("10"));
    }

    // The means of an "A VISTA" payment: cash by default with the change as before; PIX and
    // cards bring the total exactly, whatever was typed; on another option nothing is kept.
    void meansOfPayment_data()
    {
        // `typed` goes into the amount box, while `received` is what must be stored; they differ
        // when the means of payment sets the amount. An empty `travel` or `typed` leaves that box
        // alone.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("means");
        QTest::addColumn<QString>("travel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("stored");
        QTest::newRow("cash") << "A VISTA"
                              << "Dinheiro"
                              << ""
                              << "100"
                              << "100"
                              << "50"
                              << "Dinheiro";
        QTest::newRow("pix") << "A VISTA"
                             << "PIX"
                             << ""
                             << ""
                             << "50"
                             << "0"
                             << "PIX";
        // The 80 typed earlier gives way to the exact total of 50, so no change is due.
        QTest::newRow("debit, more typed before") << "A VISTA"
                                                  << "Cartão de débito"
                                                  << ""
                                                  << "80"
                                                  << "50"
                                                  << "0"
                                                  << "Cartão de débito";
        // The exact amount includes the travel charge: 50 + 10 = 60.
        QTest::newRow("credit with travel") << "A VISTA"
                                            << "Cartão de crédito"
                                            << "10"
                                            << ""
                                            << "60"
                                            << "0"
                                            << "Cartão de crédito";
        // PIX is chosen, but the option is not "A VISTA": the typed 70 stands, the change is 70 -
        // 50 = 20 and no means is stored.
        QTest::newRow("on credit") << "A PRAZO"
                                   << "PIX"
                                   << ""
                                   << "70"
                                   << "70"
                                   << "20"
                                   << "";
    }
    void meansOfPayment()
    {
        QFETCH(QString, option);
        QFETCH(QString, means);
        QFETCH(QString, travel);
        QFETCH(QString, typed);
        QFETCH(QString, received);
        QFETCH(QString, change);
        QFETCH(QString, stored);
        QCOMPARE(p->CbMeioPgto->currentText(), QString("Dinheiro"));
        QCOMPARE(p->CbMeioPgto->count(), 4);
        // Below the boxes of the form, which keep their order.
        QVERIFY(p->CbMeioPgto->geometry().top() > p->TxtBanco->geometry().bottom());
        // Typed before the means is chosen, because PIX and the cards make this box read-only once
        // the option is "A VISTA".
        if (!typed.isEmpty()) {
            typeInto(p->TxtVlrRec, typed);
            leave(p->TxtVlrRec);
        }
        if (!travel.isEmpty()) {
            typeInto(p->TxtDesloc, travel);
            leave(p->TxtDesloc);
        }
        p->CbMeioPgto->setCurrentText(means);
        typeInto(p->TxtOpPgto, option);
        leave(p->TxtOpPgto);
        p->TxtOpPgto->hidePopup(); // opened again by the warning about "A PRAZO"
        // Read-only needs both conditions: cash keeps the box open for typing, and so does "A
        // PRAZO" whatever means is selected.
        QCOMPARE(p->TxtVlrRec->isReadOnly(), option == "A VISTA" && means != "Dinheiro");
        PreviewCloser previews;
        press(p->TxtOpPgto, Qt::Key_F2);
        QCOMPARE(previews.reports.size(), 1);
        Connection& c = fx->db->connection();
        const StoredPayment s = storedPayment(c, order);
        QVERIFY(s.confirmed);
        QCOMPARE(s.received, money(received));
        QCOMPARE(s.change, money(change));
        // An order without a stored means compares as an empty string, as the "on credit" row
        // expects.
        QCOMPARE(paymentMeansOf(c, order).value_or(QString()), stored);
        // Paid today, in the day's payments, with the option's means.
        const auto day = payments::paidOn(c, Clock::today());
        // The database is new for each data row, so this payment is the only one of the day.
        QCOMPARE(day.size(), size_t(1));
        QCOMPARE(day[0].order, order);
        // Without a means, the label falls back to the option, here "A PRAZO".
        QCOMPARE(day[0].meansLabel(), stored.isEmpty() ? option : stored);
    }

private:
    std::unique_ptr<OrdersFixture> fx;
    int order = 0;
    // Neither form is owned here. Both pointers are set by `init` and hold only while the forms
    // are open; a test that closes a form follows it through a `QPointer`.
    TFrmOS* f = nullptr;
    TFrmFormaPgto* p = nullptr;
};

// Supplies `main` with a `QApplication`, which the widgets need. The moc file is included after it
// because the `Q_OBJECT` class is declared in a source file and not in a header.
QTEST_MAIN(TstPayment)
#include "tst_payment.moc"
