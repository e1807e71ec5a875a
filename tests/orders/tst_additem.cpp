// The add-item dialog: its two states, the quantity check, the price as the money format
// shows it, subtotal and total, and each item stored together with the total it raised
// (also when another copy of the program changed the total meanwhile).
#include "WorkFormSupport.h"

#include "MessageTable.h"

using namespace varko;
using namespace varko::test;

// Each test drives the dialog with clicks and keys, then compares three views of the result: the
// work form's tables and boxes, the messages recorded by the seam, and rows read afresh from the
// database. The fresh read is what tells an item that was really stored from one that is only
// pending in the form.
class TstAddItem : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so every case gets its own database. The order
    // matters: the rows need the fixture's connection, and the dialog is created over the work
    // form and changes its actions.
    void init()
    {
        fx = std::make_unique<OrdersFixture>();
        Connection& c = fx->db->connection();
        order = addOrder(c, "Maria da Silva");
        formatacao = addService(c, "FORMATAÇÃO", "10", "3 meses");
        // Four decimals on purpose, so that the rounding to 11,49 can be seen in the item.
        addService(c, "LIMPEZA", "11,4885", "Sem garantia");
        // Two services share one description and differ in price and warranty. Only the number of
        // the first is kept, as the one expected to be chosen.
        duplicate = addService(c, "REDE", "40", "1 mês");
        addService(c, "REDE", "99", "12 meses");
        f = openWorkForm(order);
        dlg = openAddItem();
    }
    // The forms go first: the fixture deletes the start-up objects and then the database, which
    // must outlive the forms opened on them.
    void cleanup()
    {
        closeAllForms();
        fx.reset();
    }

    void opensIdle()
    {
        QCOMPARE(dlg->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        QCOMPARE(dlg->windowTitle(), QString("...::: VARKO - Incluir Itens :::..."));
        QVERIFY(!dlg->TxtLocProdComp->isEnabled());
        QVERIFY(!dlg->EdQutCompra->isEnabled());
        QVERIFY(!dlg->EdEstoque->isEnabled());
        QVERIFY(!dlg->EdVlrUntComp->isEnabled());
        QVERIFY(!dlg->BdcOk->isEnabled());
        QVERIFY(dlg->BdcIncluir->isEnabled());
        QVERIFY(!dlg->BdcCancelar->isEnabled());
        // The dialog is already on screen here, so a false isVisible() cannot come from a window
        // not yet shown.
        for (QWidget* w : {dlg->TxtDescriItem, dlg->TxtCod, dlg->TxtGarantia, dlg->TxtVlr})
            QVERIFY(!w->isVisible());
    }

    // Follows one choice from the list into the pending item: "Incluir" puts the item table in
    // insert state and drops the list, and the click on an entry fills the item's fields and the
    // read-only boxes.
    void choosingCopiesTheServiceIntoTheItem()
    {
        QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
        QCOMPARE(f->TbItemOS->state(), TableState::Insert);
        QVERIFY(dlg->TxtLocProdComp->isDroppedDown());
        QVERIFY(dlg->TxtLocProdComp->isEnabled());
        QVERIFY(dlg->BdcOk->isEnabled());
        QVERIFY(!dlg->BdcIncluir->isEnabled());
        QVERIFY(dlg->BdcCancelar->isEnabled());
        QVERIFY(chooseService(dlg->TxtLocProdComp, "LIMPEZA"));
        QCOMPARE(dlg->EdEstoque->text(), QString("Sem garantia"));
        QCOMPARE(dlg->EdVlrUntComp->text(), QString("R$11,49"));
        Table* items = f->TbItemOS;
        // The price the money format shows: 11,4885 becomes 11,49.
        QCOMPARE(items->fieldByName("Val_Unit").asMoney(), money("11,49"));
        QCOMPARE(items->fieldByName("Nome").asString(), QString("LIMPEZA"));
        QCOMPARE(items->fieldByName("Garantia").asString(), QString("Sem garantia"));
        // LIMPEZA is added right after FORMATAÇÃO in a new database, so its number is the next
        // one. A service inserted between the two in init() would break this line.
        QCOMPARE(items->fieldByName("Cod_Produto").asInteger(), formatacao + 1);
        QCOMPARE(items->fieldByName("Cod_Ordem").asInteger(), order);
        // focusWidget() gives the dialog's own focus child, so the check does not depend on the
        // dialog being the active window.
        QCOMPARE(dlg->focusWidget(), dlg->EdQutCompra);
        // Nothing is stored while choosing, and the catalogue is never written.
        QCOMPARE(storedItems(fx->db->connection(), order).size(), 0);
        QCOMPARE(f->TbProOS->state(), TableState::Browse);
    }

    // chooseService clicks the first entry whose text matches, so the item must take 40 and "1
    // mês", not the 99 and "12 meses" of the later service.
    void theFirstOfTwoEqualDescriptionsSuppliesTheService()
    {
        QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
        QVERIFY(chooseService(dlg->TxtLocProdComp, "REDE"));
        QCOMPARE(f->TbItemOS->fieldByName("Cod_Produto").asInteger(), duplicate);
        QCOMPARE(f->TbItemOS->fieldByName("Val_Unit").asMoney(), money("40"));
        QCOMPARE(dlg->EdEstoque->text(), QString("1 mês"));
    }

    // Subtotals are for a price of 10. The refused texts are the empty one, a lone "0", and those
    // starting with a blank, a sign or a separator; "0,5" shows that a leading zero alone is no
    // reason to refuse.
    void quantityCheck_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("subTotal");
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("zero") << "0" << false << "";
        QTest::newRow("blank first") << " 5" << false << "";
        QTest::newRow("minus") << "-1" << false << "";
        QTest::newRow("comma first") << ",5" << false << "";
        QTest::newRow("dot first") << ".5" << false << "";
        QTest::newRow("five") << "5" << true << "50";
        // Passes the check although its value is zero, so an item with a subtotal of 0 is stored.
        QTest::newRow("double zero") << "00" << true << "0";
        QTest::newRow("half") << "0,5" << true << "5";
        QTest::newRow("two and a half") << "2,5" << true << "25";
        // The dot groups thousands and the comma marks decimals: 1.000 is a thousand, times 10
        // gives 10000.
        QTest::newRow("a thousand, grouped") << "1.000" << true << "10000";
    }
    void quantityCheck()
    {
        QFETCH(QString, quantity);
        QFETCH(bool, accepted);
        QFETCH(QString, subTotal);
        // The rule is tried by itself first, then through the dialog, so a failure shows whether
        // the rule or its use in "Ok" is at fault.
        QCOMPARE(TFrmIncluirItenComp::quantityGiven(quantity), accepted);
        addItem(dlg, "FORMATAÇÃO", quantity);
        const QList<StoredItem> items = storedItems(fx->db->connection(), order);
        if (!accepted) {
            QCOMPARE(fx->seam->count(), 1);
            QCOMPARE(fx->seam->last(), messageBox("TFrmIncluirItenComp.BdcOkClick: no quantity"));
            // A refusal keeps the item pending and "Ok" enabled, so the quantity can be corrected
            // without choosing the service again.
            QCOMPARE(f->TbItemOS->state(), TableState::Insert);
            QVERIFY(dlg->BdcOk->isEnabled());
            QCOMPARE(items.size(), 0);
            // addOrder writes no total, and an unset one reads as zero money.
            QCOMPARE(storedTotal(fx->db->connection(), order), Money());
            return;
        }
        QCOMPARE(fx->seam->count(), 0);
        // "Ok" stores the item and the raised total in one write.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].subTotal, money(subTotal));
        // Needed beside the amount, because a null subtotal could pass for the zero expected of
        // "00".
        QVERIFY(!items[0].subTotalNull);
        QCOMPARE(storedTotal(fx->db->connection(), order), money(subTotal));
        QCOMPARE(f->DBEdit5->text(), money(subTotal).toString());
        QVERIFY(dlg->EdQutCompra->text().isEmpty());
        QVERIFY(!dlg->BdcOk->isEnabled());
        QVERIFY(!dlg->BdcCancelar->isEnabled());
        QVERIFY(dlg->BdcIncluir->isEnabled());
        QVERIFY(!dlg->TxtLocProdComp->isEnabled());
        QVERIFY(!dlg->EdQutCompra->isEnabled());
    }

    // Text that gets as far as the conversion and fails there must leave the chosen service in
    // place and the total untouched. With the quantity corrected to 3, the same pending item is
    // stored: 3 x 10 = 30.
    void aQuantityThatIsNoNumberEndsTheStep()
    {
        addItem(dlg, "FORMATAÇÃO", "abc");
        QCOMPARE(fx->seam->count(), 1);
        QCOMPARE(fx->seam->last().kind, msg::Kind::Error);
        QCOMPARE(f->TbItemOS->state(), TableState::Insert);
        QCOMPARE(f->TbItemOS->fieldByName("Nome").asString(), QString("FORMATAÇÃO"));
        // Null rather than zero: the failed step did not even begin to raise the total in the
        // form's own record.
        QVERIFY(f->TbOSValor_Nota_1->isNull());
        QVERIFY(dlg->BdcOk->isEnabled());
        QCOMPARE(storedItems(fx->db->connection(), order).size(), 0);
        // Corrected, it goes through.
        dlg->EdQutCompra->setText("3");
        QTest::mouseClick(dlg->BdcOk, Qt::LeftButton);
        QCOMPARE(storedTotal(fx->db->connection(), order), money("30"));
    }

    void okBeforeAServiceIsChosenIsRefused()
    {
        QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
        dlg->TxtLocProdComp->closeUp();
        dlg->EdQutCompra->setText("2");
        QTest::mouseClick(dlg->BdcOk, Qt::LeftButton);
        QCOMPARE(fx->seam->count(), 1);
        QCOMPARE(fx->seam->last().kind, msg::Kind::Information);
        QCOMPARE(fx->seam->last().text, QString("O serviço deve ser informado."));
        QCOMPARE(dlg->focusWidget(), dlg->TxtLocProdComp);
        QCOMPARE(f->TbItemOS->state(), TableState::Insert);
        // Closing both windows with the insert still pending must not post it. Neither pointer is
        // used after this.
        dlg->close();
        f->close();
        QCOMPARE(storedItems(fx->db->connection(), order).size(), 0);
    }

    // 2,5 x 10 = 25 and 2 x 11,49 = 22,98, so the total grows from 25 to 47,98.
    void eachItemIsStoredAtOk()
    {
        addItem(dlg, "FORMATAÇÃO", "2,5");
        QCOMPARE(storedItems(fx->db->connection(), order).size(), 1);
        addItem(dlg, "LIMPEZA", "2");
        const QList<StoredItem> items = storedItems(fx->db->connection(), order);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].name, QString("FORMATAÇÃO"));
        QCOMPARE(items[0].qty, 2.5);
        QCOMPARE(items[0].subTotal, money("25"));
        QCOMPARE(items[0].warranty, QString("3 meses"));
        QCOMPARE(items[1].unit, money("11,49"));
        QCOMPARE(items[1].subTotal, money("22,98"));
        QCOMPARE(storedTotal(fx->db->connection(), order), money("47,98"));
        QCOMPARE(f->DBGItemOS->model()->rowCount(), 2);
        // The service box still shows the item just added, beside its warranty and price.
        QCOMPARE(dlg->TxtLocProdComp->text(), QString("LIMPEZA"));
        QCOMPARE(f->TbItemOS->fieldByName("Nome").asString(), QString("LIMPEZA"));
        QCOMPARE(dlg->EdEstoque->text(), QString("Sem garantia"));
        QCOMPARE(dlg->EdVlrUntComp->text(), QString("R$11,49"));
    }

    // The first item gives a stored total of 10 to return to; the cancelled one, 4 x 11,49, must
    // leave no trace in the form or the database.
    void cancelDropsTheItem()
    {
        addItem(dlg, "FORMATAÇÃO", "1");
        QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
        QVERIFY(chooseService(dlg->TxtLocProdComp, "LIMPEZA"));
        dlg->EdQutCompra->setText("4");
        QTest::mouseClick(dlg->BdcCancelar, Qt::LeftButton);
        QCOMPARE(f->TbItemOS->state(), TableState::Browse);
        QCOMPARE(f->DBGItemOS->model()->rowCount(), 1);
        QVERIFY(dlg->EdQutCompra->text().isEmpty());
        QVERIFY(dlg->EdEstoque->text().isEmpty());
        QVERIFY(dlg->EdVlrUntComp->text().isEmpty());
        QVERIFY(!dlg->TxtLocProdComp->isEnabled());
        QVERIFY(dlg->BdcIncluir->isEnabled());
        QCOMPARE(f->TbOSValor_Nota_1->asMoney(), money("10"));
        QCOMPARE(storedTotal(fx->db->connection(), order), money("10"));
        QCOMPARE(storedItems(fx->db->connection(), order).size(), 1);
    }

    void closingWhileChoosingDropsTheHalfFilledItem_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("right after Incluir") << false;
        QTest::newRow("after a choice") << true;
    }
    void closingWhileChoosingDropsTheHalfFilledItem()
    {
        QFETCH(bool, chosen);
        QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
        if (chosen)
            QVERIFY(chooseService(dlg->TxtLocProdComp, "FORMATAÇÃO"));
        dlg->TxtLocProdComp->closeUp();
        // The dialog is freed after it closes, which leaves dlg dangling; the guarded pointer
        // turns null instead. The deletion may wait for the event loop, hence the QTRY below.
        QPointer<TFrmIncluirItenComp> d = dlg;
        press(dlg->EdQutCompra, Qt::Key_Escape);
        QTRY_VERIFY(d.isNull());
        QVERIFY(FrmIncluirItenComp.isNull());
        QCOMPARE(f->TbItemOS->state(), TableState::Browse);
        QCOMPARE(f->DBGItemOS->model()->rowCount(), 0);
        // Confirming the order writes no item.
        fx->seam->queueAnswer(true);
        // Set before the trigger, which may block in a modal window: the timer then fires inside
        // that window's loop and closes it. With no modal window it does nothing.
        QTimer::singleShot(0, [] { closeModal(); });
        // A disabled action ignores trigger(), and the check below would then pass without
        // anything having been confirmed.
        f->Salvar->setEnabled(true);
        f->Salvar->trigger();
        QCOMPARE(storedItems(fx->db->connection(), order).size(), 0);
    }

    void enterMovesFromTheListToTheQuantityAndOk()
    {
        QApplication::setActiveWindow(dlg);
        QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
        dlg->TxtLocProdComp->closeUp();
        dlg->TxtLocProdComp->setFocus();
        press(dlg->TxtLocProdComp, Qt::Key_Return);
        QTRY_VERIFY(dlg->EdQutCompra->hasFocus());
        press(dlg->EdQutCompra, Qt::Key_Return);
        QTRY_VERIFY(dlg->BdcOk->hasFocus());
        // Enter only moves the focus to "Ok"; pressing it there with no service or quantity would
        // have brought a message.
        QCOMPARE(fx->seam->count(), 0);
    }

    // The form still holds 10 when the stored total becomes 25. Adding 11,49 to the old value
    // would store 21,49 and lose the other copy's change, so the write must be refused. After the
    // reread the same item gives 25 + 11,49 = 36,49.
    void aTotalChangedByAnotherCopyIsNeverLost()
    {
        addItem(dlg, "FORMATAÇÃO", "1");
        // Another copy of the program raises the same total meanwhile.
        std::unique_ptr<Connection> other = fx->db->openAnother();
        setStoredTotal(*other, order, money("25"));
        addItem(dlg, "LIMPEZA", "1");
        QCOMPARE(fx->seam->count(), 1);
        QCOMPARE(fx->seam->last().kind, msg::Kind::Error);
        QVERIFY(fx->seam->last().text.contains("outro usuário"));
        // Nothing of the refused item is stored, and the form shows what is.
        QCOMPARE(storedItems(fx->db->connection(), order).size(), 1);
        QCOMPARE(storedTotal(fx->db->connection(), order), money("25"));
        QCOMPARE(f->TbOSValor_Nota_1->asMoney(), money("25"));
        // The refused item leaves the grid as well, so the form does not show a line that the
        // database lacks.
        QCOMPARE(f->TbItemOS->rowCount(), 1);
        QCOMPARE(f->TbItemOS->state(), TableState::Browse);
        QCOMPARE(f->TbOS->state(), TableState::Browse);
        QVERIFY(dlg->BdcIncluir->isEnabled());
        // Once read again, the next item goes through and raises what is stored.
        addItem(dlg, "LIMPEZA", "1");
        QCOMPARE(storedItems(fx->db->connection(), order).size(), 2);
        QCOMPARE(storedTotal(fx->db->connection(), order), money("36,49"));
    }

private:
    std::unique_ptr<OrdersFixture> fx;
    int order = 0;
    int formatacao = 0;
    int duplicate = 0;
    // Not owned here: closeAllForms() frees the forms, and init() sets both pointers anew for the
    // next test.
    TFrmOS* f = nullptr;
    TFrmIncluirItenComp* dlg = nullptr;
};

// Supplies main() with the QApplication that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TstAddItem)
#include "tst_additem.moc"
