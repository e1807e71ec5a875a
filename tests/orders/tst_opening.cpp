// The service-order opening form and the client picker as real widgets on a real SQLite
// file: starting, refusing and saving orders, the order made current after saving, closing
// with an order started and not saved, the receipt, and the picker's search, choice and Esc.
#include <QAbstractItemView>
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "MessageTable.h"
#include "OpeningSupport.h"
#include "controls/FormRef.h"
#include "orders/UntAbertOS.h"
#include "orders/UntListCliente.h"
#include "print/ReportPreview.h"

using namespace varko;
using namespace varko::test;
using msg::Kind;

namespace {

// Looks for the text within single pieces of a page, letter case included; words that the report
// lays out as separate pieces are not found as one text.
bool pageShows(const ProducedReport& r, const QString& text)
{
    for (const ProducedPage& p : r.pages) {
        for (const PageText& t : p.texts) {
            if (t.text.contains(text))
                return true;
        }
    }
    return false;
}

// What a picker does when it opens: `typed` goes into its search box, then the current row
// is double-clicked (or, with `escape`, Esc closes it).
struct PickerSteps
{
    // Sent key by key, so the search runs at each letter; an empty text leaves the picker on the
    // row it opened with.
    QString typed;
    // With the default, pick({"MAR"}) chooses the client found; pick({"ANT", true}) searches the
    // same way but leaves by Esc, choosing nothing.
    bool escape = false;
};

} // namespace

// Each test starts from a new fixture with four clients and a newly opened form, and reaches the
// forms through the global FrmAbrtOS and FrmListCli, which become null once a form has closed. The
// private helpers act on those globals too, so they need init() to have run and the opening form
// to be still open.
class TstOpening : public QObject
{
    Q_OBJECT

private slots:
    // The clients go in before the form opens, and not in name order, so a picker listing them by
    // name cannot be mistaken for one listing them by number. ANA LUIZA, added third, gets number
    // 3.
    void init()
    {
        m_fx = std::make_unique<OrdersFixture>();
        Connection& c = m_fx->db->connection();
        addClient(c, "MARIA DA SILVA", "(11) 5555-0101");
        addClient(c, "ANTONIO PEREIRA", "(11) 5555-0102");
        addClient(c, "ANA LUIZA", "(11) 5555-0103");
        // The one name in small letters: it shows that both the picker's order and its search
        // disregard letter case.
        addClient(c, "bruno souza", "(11) 5555-0104");
        openForm();
    }
    // Works from whatever state a test ended in, even a failed one: the picker goes first, then
    // the form under it, and the fixture with its database and message seam last, since closing
    // may still store an order or ask a question.
    void cleanup()
    {
        if (FrmListCli)
            FrmListCli->close();
        if (FrmAbrtOS) {
            // An order left pending that cannot be stored is dropped.
            m_fx->seam->queueAnswer(true);
            FrmAbrtOS->close();
        }
        // The pointers clear only some time after close() returns, so the event loop is run until
        // both are null; the fixture must not go while a form still uses it.
        QTRY_VERIFY(!FrmAbrtOS && !FrmListCli);
        m_fx.reset();
    }

    // Before "Nova Ordem" the form has its filter ready but its table is still closed, and only
    // the new-order button is enabled.
    void openingShowsTheIdleForm()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        QCOMPARE(f->windowTitle(), QString("...::: VARKO - Abertura de Ordem de Serviço :::..."));
        QCOMPARE(buttons(), QString("N.."));
        QCOMPARE(f->TbAbrtOS->state(), TableState::Inactive);
        QCOMPARE(QApplication::focusWidget(), f->TxtCodOS);
        QCOMPARE(f->TbAbrtOS->filter(), QString("Confirma=False"));
        QVERIFY(f->TbAbrtOS->filtered());
        // The position in this list is what chooseKind() takes: 0 stores "ORCAMENTO", 1 stores
        // "ORDEM DE SERVIÇO".
        QCOMPARE(f->TxtLocTOS->count(), 2);
        QCOMPARE(f->TxtLocTOS->itemText(1), QString("ORDEM DE SERVIÇO"));
    }

    // With no order started there is nothing to store at closing, so neither a row nor a message
    // may come of it.
    void escAtOnceTouchesNothing()
    {
        QTest::keyClick(FrmAbrtOS->TxtCodOS, Qt::Key_Escape);
        QTRY_VERIFY(!FrmAbrtOS);
        QVERIFY(storedOrders(m_fx->db->connection()).isEmpty());
        QCOMPARE(m_fx->seam->count(), 0);
    }

    // The expected day is a constant, so this holds only while the program's clock stands at
    // 22/12/2026.
    void newOrderStartsWithTodayAndOpensTheKindList()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
        QCOMPARE(f->TbAbrtOS->state(), TableState::Insert);
        const QDateTime entry = f->TbAbrtOS->fieldByName("Data_Entrada").asDateTime();
        QCOMPARE(entry.date(), QDate(2026, 12, 22));
        // The entry is a day without an hour: midnight, whatever the time of the clock.
        QCOMPARE(entry.time(), QTime(0, 0));
        QCOMPARE(f->TxtDtEntrada->text(), QString("22/12/2026"));
        QVERIFY(f->TxtCodOS->text().isEmpty());
        // Asks the form for its own focus widget, not the application, because the list that is
        // open at this moment is a popup window of its own.
        QCOMPARE(f->focusWidget(), f->TxtLocTOS);
        QVERIFY(f->TxtLocTOS->view()->isVisible());
        f->TxtLocTOS->hidePopup();
        QCOMPARE(buttons(), QString(".S."));
    }

    // Esc on a started order stores it as it stands, with today's entry date and whatever
    // was typed, even what "&Salvar" would refuse: an open order the prompt finds.
    void closingStoresTheStartedOrder_data()
    {
        // `equip` is typed in all rows, even when it is empty; `typeAll` adds the problem, the
        // kind and the client. In "refused save" the equipment is thus the one text missing, which
        // is what makes "&Salvar" refuse.
        QTest::addColumn<bool>("typeAll");
        QTest::addColumn<bool>("trySave");
        QTest::addColumn<QString>("equip");
        QTest::newRow("nothing typed") << false << false << "";
        QTest::newRow("refused save") << true << true << "";
        QTest::newRow("equipment only") << false << false << "IMPRESSORA";
        QTest::newRow("everything typed, never saved") << true << false << "IMPRESSORA";
    }
    // Takes the order to the state the row asks for, closes with Esc, then reads the stored order
    // back: what was typed must be there, and what was not typed must be empty rather than a
    // reason to refuse.
    void closingStoresTheStartedOrder()
    {
        QFETCH(bool, typeAll);
        QFETCH(bool, trySave);
        QFETCH(QString, equip);
        TFrmAbrtOS* f = FrmAbrtOS;
        startOrder();
        type(f->TxtDescEquip, equip);
        if (typeAll) {
            type(f->TxtDescProb, "ATOLA PAPEL");
            chooseKind(1);
            pick({"MAR"});
            QCOMPARE(f->TxtCliente->text(), QString("MARIA DA SILVA"));
        }
        if (trySave) {
            QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
            QCOMPARE(m_fx->seam->last(), messageBox("TFrmAbrtOS.BdcSalvarClick: missing data"));
        }
        // Esc with the focus still in the memo just typed into.
        f->TxtDescEquip->setFocus();
        // Forgets the message of the refused save, so that the count of 0 below speaks of the
        // closing alone.
        m_fx->seam->clear();
        QTest::keyClick(f->TxtDescEquip, Qt::Key_Escape);
        QTRY_VERIFY(!FrmAbrtOS);
        QCOMPARE(m_fx->seam->count(), 0);
        const QList<StoredOrder> orders = storedOrders(m_fx->db->connection());
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].equip, equip);
        // QString() compares equal to an empty text as well as to a null one, so either may be
        // stored for a box left alone.
        QCOMPARE(orders[0].problem, typeAll ? QString("ATOLA PAPEL") : QString());
        QCOMPARE(orders[0].kind, typeAll ? QString("ORDEM DE SERVIÇO") : QString());
        QCOMPARE(orders[0].client, typeAll ? QString("MARIA DA SILVA") : QString());
        QCOMPARE(orders[0].entry.date(), QDate(2026, 12, 22));
        QCOMPARE(orders[0].entry.time(), QTime(0, 0));
        QVERIFY(!orders[0].confirmed);
    }

    // A started order that cannot be stored at closing (its entry date is not a date): the
    // error, then the question; No keeps the form open with the order as typed, and once the
    // date is mended Esc stores it. Yes closes the form and stores nothing.
    void anOrderThatCannotBeStoredAtClosingIsNotDroppedUnasked_data()
    {
        // The answer given to the question at closing: true drops the order, false keeps the form
        // open.
        QTest::addColumn<bool>("drop");
        QTest::newRow("kept") << false;
        QTest::newRow("dropped") << true;
    }
    // The answer is queued before Esc, since the question comes up while the key is being handled.
    // The "dropped" row ends at its return; the "kept" row goes on to mend the date and close
    // again, this time with no message.
    void anOrderThatCannotBeStoredAtClosingIsNotDroppedUnasked()
    {
        QFETCH(bool, drop);
        TFrmAbrtOS* f = FrmAbrtOS;
        fillOrder("MOUSE", "CLIQUE DUPLO", 0, "MAR");
        f->TxtDtEntrada->setFocus();
        f->TxtDtEntrada->selectAll();
        type(f->TxtDtEntrada, "31/02/XX");
        m_fx->seam->clear();
        m_fx->seam->queueAnswer(drop);
        QTest::keyClick(f->TxtDescEquip, Qt::Key_Escape);
        // Gives the event loop a turn, so that a form wrongly closed would be gone before the
        // checks that expect it open.
        QTest::qWait(20);
        QCOMPARE(m_fx->seam->count(), 2);
        QCOMPARE(m_fx->seam->shown().at(0).kind, Kind::Error);
        QCOMPARE(m_fx->seam->shown().at(1), messageBox("TFrmAbrtOS.FormClose: order not stored"));
        QVERIFY(storedOrders(m_fx->db->connection()).isEmpty());
        if (drop) {
            QTRY_VERIFY(!FrmAbrtOS);
            QVERIFY(storedOrders(m_fx->db->connection()).isEmpty());
            return;
        }
        QVERIFY(FrmAbrtOS && f->isVisible());
        QCOMPARE(f->TbAbrtOS->state(), TableState::Insert);
        QCOMPARE(f->TxtDescEquip->toPlainText(), QString("MOUSE"));
        f->TxtDtEntrada->setFocus();
        // Selects the bad text so that the new date replaces it instead of being added to it.
        f->TxtDtEntrada->selectAll();
        type(f->TxtDtEntrada, "21/12/2026");
        m_fx->seam->clear();
        QTest::keyClick(f->TxtDescEquip, Qt::Key_Escape);
        QTRY_VERIFY(!FrmAbrtOS);
        QCOMPARE(m_fx->seam->count(), 0);
        const QList<StoredOrder> orders = storedOrders(m_fx->db->connection());
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].equip, QString("MOUSE"));
        QCOMPARE(orders[0].client, QString("MARIA DA SILVA"));
        // The 21st, as typed, and not the 22nd that the new order started with: the mended text is
        // what gets stored.
        QCOMPARE(orders[0].entry.date(), QDate(2026, 12, 21));
    }

    // Each of the four texts is required; spaces count as text.
    void salvarRefusesAnEmptyText_data()
    {
        // Holds the name of the box to leave empty; the test compares it with each box's name and
        // fills the other three.
        QTest::addColumn<QString>("empty");
        QTest::newRow("equipment") << "TxtDescEquip";
        QTest::newRow("problem") << "TxtDescProb";
        QTest::newRow("client") << "TxtCliente";
        QTest::newRow("order kind") << "TxtLocTOS";
    }
    // Fills all but one box, then saves. Whichever text is missing, the same message comes, the
    // focus goes to the equipment box and the order stays pending with "&Salvar" enabled.
    void salvarRefusesAnEmptyText()
    {
        QFETCH(QString, empty);
        TFrmAbrtOS* f = FrmAbrtOS;
        startOrder();
        // Two spaces stand for the equipment in the other three rows. If they counted as empty,
        // those rows would still be refused, but for the equipment and not for the box they name.
        if (empty != "TxtDescEquip")
            type(f->TxtDescEquip, "  ");
        if (empty != "TxtDescProb")
            type(f->TxtDescProb, "NÃO LIGA");
        if (empty != "TxtLocTOS")
            chooseKind(0);
        if (empty != "TxtCliente")
            pick({"ANT"});
        // Puts the focus elsewhere first, so that finding it in the equipment box afterwards shows
        // the refusal moved it there.
        f->TxtDescProb->setFocus();
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(), messageBox("TFrmAbrtOS.BdcSalvarClick: missing data"));
        QCOMPARE(QApplication::focusWidget(), f->TxtDescEquip);
        QCOMPARE(f->TbAbrtOS->state(), TableState::Insert);
        QCOMPARE(buttons(), QString(".S."));
        QVERIFY(storedOrders(m_fx->db->connection()).isEmpty());
    }

    // Checks the saved order twice: on the form, which must leave insert mode and show the number
    // given by the database, and in the stored row itself.
    void savedOrderIsShownWithItsNumberAndChosenClient()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        fillOrder("NOTEBOOK DELL", "NÃO LIGA", 1, "ana");
        QCOMPARE(f->TxtCliente->text(), QString("ANA LUIZA"));
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(m_fx->seam->count(), 0);
        QCOMPARE(f->TbAbrtOS->state(), TableState::Browse);
        // The first order of a new database, number 1, shown with zeros up to five digits.
        QCOMPARE(f->TxtCodOS->text(), QString("00001"));
        QCOMPARE(buttons(), QString("N.I"));

        const QList<StoredOrder> orders = storedOrders(m_fx->db->connection());
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].number, 1);
        QCOMPARE(orders[0].client, QString("ANA LUIZA")); // the name, not the client number
        QCOMPARE(orders[0].kind, QString("ORDEM DE SERVIÇO"));
        QCOMPARE(orders[0].equip, QString("NOTEBOOK DELL"));
        QCOMPARE(orders[0].problem, QString("NÃO LIGA"));
        QCOMPARE(orders[0].entry.date(), QDate(2026, 12, 22));
        QCOMPARE(orders[0].entry.time(), QTime(0, 0));
        QVERIFY(!orders[0].confirmed);
    }

    // The second order is started straight from the first one, still shown after its save. The
    // form must then show number 2 with its own texts, and the first row must stay as it was.
    void ordersSavedOneAfterTheOtherGetIncreasingNumbers()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        fillOrder("MONITOR", "TELA PRETA", 0, "MARIA");
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(f->TxtCodOS->text(), QString("00001"));
        fillOrder("TECLADO", "TECLAS FALHANDO", 1, "BRU");
        QCOMPARE(f->TxtCliente->text(), QString("bruno souza"));
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(f->TxtCodOS->text(), QString("00002"));
        QCOMPARE(f->TxtDescEquip->toPlainText(), QString("TECLADO"));
        const QList<StoredOrder> orders = storedOrders(m_fx->db->connection());
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders[0].kind, QString("ORCAMENTO"));
        QCOMPARE(orders[1].client, QString("bruno souza"));
    }

    // Another copy of the program saves an order right after this form stored its own (the
    // order and its first stage, then the table is read again): the order shown, and
    // printed, is still the one this form saved.
    void theSavedOrderIsCurrentEvenWhenAnotherWasSavedMeanwhile()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        fillOrder("CPU", "SUPERAQUECE", 1, "ANT");
        // A connection of its own to the same file, as another running copy would have.
        std::unique_ptr<Connection> other = m_fx->db->openAnother();
        bool added = false;
        // The save closes the table to read it again, and the moment it turns Inactive is when the
        // other order slips in. `added` is set before the insert and lets it happen once, however
        // often the table closes.
        const QMetaObject::Connection once = connect(f->TbAbrtOS, &Table::stateChanged, this, [&] {
            if (!added && f->TbAbrtOS->state() == TableState::Inactive) {
                added = true;
                addOrder(*other, "OUTRO CLIENTE");
            }
        });
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        // The handler refers to locals of this test, and closing the form in cleanup() can change
        // the table's state again, so it must not outlive the test.
        disconnect(once);
        QVERIFY(added);
        QCOMPARE(storedOrders(m_fx->db->connection()).size(), 2);
        // The other order took number 2. A form that went to the newest row after reading again
        // would show 00002 and OUTRO CLIENTE here.
        QCOMPARE(f->TxtCodOS->text(), QString("00001"));
        QCOMPARE(f->TxtCliente->text(), QString("ANTONIO PEREIRA"));

        bool previewed = false;
        // Set before the click because the preview is modal: the click returns only when it
        // closes, and this runs inside the preview's own event loop.
        QTimer::singleShot(0, this, [&] {
            auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
            QVERIFY(preview);
            previewed = true;
            QVERIFY(pageShows(preview->report(), "ANTONIO PEREIRA"));
            QVERIFY(!pageShows(preview->report(), "OUTRO CLIENTE"));
            // Ends the modal preview; without it the click on "Imprimir" would not return.
            preview->actClose->trigger();
        });
        QTest::mouseClick(f->BdcImprimir, Qt::LeftButton);
        // A check that fails inside the timer's function leaves only that function, so this one
        // makes sure the preview was really seen.
        QVERIFY(previewed);
        QVERIFY(FrmAbrtOS);
    }

    // The same bad date as at closing, but met by "&Salvar": an error alone, with no question
    // about dropping the order, and the form goes on in insert mode.
    void aTextThatIsNotADateKeepsTheOrderPending()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        fillOrder("MOUSE", "CLIQUE DUPLO", 0, "MAR");
        f->TxtDtEntrada->selectAll();
        type(f->TxtDtEntrada, "31/02/XX");
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(m_fx->seam->last().kind, Kind::Error);
        QCOMPARE(f->TbAbrtOS->state(), TableState::Insert);
        QCOMPARE(buttons(), QString(".S."));
        QVERIFY(storedOrders(m_fx->db->connection()).isEmpty());
    }

    void tabbingIntoTheClientBoxOpensThePicker()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        // Set while the picker is open, because by the time the test looks again Esc has already
        // closed it.
        bool opened = false;
        f->TxtDescProb->setFocus();
        QTest::keyClick(f->TxtDescProb, Qt::Key_Tab);
        // The picker opens once the focus has settled; this runs while it is open.
        QTimer::singleShot(0, this, [&] {
            opened = FrmListCli && FrmListCli->isVisible();
            if (FrmListCli)
                QTest::keyClick(FrmListCli->TxtLocCliente, Qt::Key_Escape);
        });
        QTRY_VERIFY(opened);
        QTRY_VERIFY(!FrmListCli);
        // Back in the client box: that return does not open the picker again.
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(QApplication::focusWidget(), f->TxtCliente);
        // Time for a second opening to happen, if the returning focus were to cause one; checking
        // at once would prove nothing.
        QTest::qWait(20);
        QVERIFY(!FrmListCli);
        QVERIFY(f->TxtCliente->text().isEmpty());
    }

    // A client chosen while the saved order is shown does not change it: leaving the box
    // reports the data layer's error and keeps the focus there; Esc still closes.
    void aClientChosenForTheSavedOrderIsNotStored()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        fillOrder("CPU", "SUPERAQUECE", 1, "ANT");
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        pick({"MAR"});
        QCOMPARE(f->TxtCliente->text(), QString("MARIA DA SILVA"));
        QCOMPARE(f->TbAbrtOS->state(), TableState::Browse);
        // Leaving the box is what tries to write its text to the table, which is in Browse and
        // refuses it; choosing in the picker only changed the box.
        f->TxtDescProb->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_fx->seam->last().kind, Kind::Error);
        QCOMPARE(m_fx->seam->last().text, QString("Dataset not in edit or insert mode"));
        // Waited for, since the focus may come back only after the change of focus that failed has
        // ended.
        QTRY_COMPARE(QApplication::focusWidget(), f->TxtCliente);
        QTest::keyClick(f->TxtCliente, Qt::Key_Escape);
        QTRY_VERIFY(!FrmAbrtOS);
        QCOMPARE(storedOrders(m_fx->db->connection()).at(0).client, QString("ANTONIO PEREIRA"));
    }

    // The picker works with no order started, but its choice belongs to no order: a new one begins
    // with an empty client box.
    void aClientChosenBeforeNovaOrdemIsClearedByIt()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        pick({"MAR"});
        QCOMPARE(f->TxtCliente->text(), QString("MARIA DA SILVA"));
        startOrder();
        QVERIFY(f->TxtCliente->text().isEmpty());
    }

    // --- The picker ---

    void pickerListsClientsByNameWithItsColumns()
    {
        TFrmListCli* p = showPicker();
        QCOMPARE(p->windowTitle(), QString("...::: VARKO - Listagem de Cliente :::..."));
        QCOMPARE(p->TbListCliente->state(), TableState::Browse);
        QCOMPARE(QApplication::focusWidget(), p->TxtLocCliente);
        const QAbstractItemModel* m = p->DBGrid1->model();
        QCOMPARE(m->columnCount(), 3);
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QString("Código"));
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QString("Nome/Nome Fantasia"));
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QString("Fone"));
        QCOMPARE(p->DBGrid1->columnWidth(0), 58);
        QCOMPARE(p->DBGrid1->columnWidth(2), 107);
        // The telephone column is in sight, within the screen.
        QVERIFY(p->DBGrid1->columnViewportPosition(2) + p->DBGrid1->columnWidth(2) <=
                p->DBGrid1->viewport()->width());
        QVERIFY(p->screen()->availableGeometry().contains(p->frameGeometry()));
        QStringList names;
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->index(r, 1).data().toString();
        // "bruno souza" stands between ANTONIO and MARIA; sorted by character code, its small
        // letters would put it last.
        QCOMPARE(names,
                 QStringList({"ANA LUIZA", "ANTONIO PEREIRA", "bruno souza", "MARIA DA SILVA"}));
        // The number follows the order in which init() added the clients, not the place in the
        // list: the first row is the third client.
        QCOMPARE(m->index(0, 0).data().toString(), QString("00003"));
    }

    // Each step types, or with a leading '-' deletes that many characters, or with '*'
    // empties the box; and names the client current afterwards.
    void incrementalSearch_data()
    {
        // The two lists go in parallel: current[i] is the client expected after steps[i], so they
        // must have the same length.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("current");
        // "A" and "AN" both stop at ANA LUIZA, the first name that begins so; "ANT" no longer fits
        // her and moves on to ANTONIO PEREIRA.
        QTest::newRow("narrowing") << QStringList{"a", "n", "t"}
                                   << QStringList{"ANA LUIZA", "ANA LUIZA", "ANTONIO PEREIRA"};
        QTest::newRow("any letter case") << QStringList{"BRU"} << QStringList{"bruno souza"};
        QTest::newRow("no match keeps the row")
            << QStringList{"M", "X"} << QStringList{"MARIA DA SILVA", "MARIA DA SILVA"};
        // One letter deleted from "ANT" leaves "AN", and the search starts again from the top: ANA
        // LUIZA, not the row it stood on.
        QTest::newRow("deleting searches again")
            << QStringList{"ANT", "-1"} << QStringList{"ANTONIO PEREIRA", "ANA LUIZA"};
        QTest::newRow("emptied box keeps the row")
            << QStringList{"MAR", "*"} << QStringList{"MARIA DA SILVA", "MARIA DA SILVA"};
        // SILVA ends a name but begins none, so the picker stays on its first row.
        QTest::newRow("not a middle part") << QStringList{"SILVA"} << QStringList{"ANA LUIZA"};
    }
    // Checks after each step, not only at the end, that the table and the grid stand on the same
    // row: a choice is made on the row the person sees.
    void incrementalSearch()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, current);
        TFrmListCli* p = showPicker();
        for (int i = 0; i < steps.size(); ++i) {
            if (steps[i] == "*") {
                p->TxtLocCliente->selectAll();
                QTest::keyClick(p->TxtLocCliente, Qt::Key_Delete);
                QVERIFY(p->TxtLocCliente->text().isEmpty());
            } else if (steps[i].startsWith('-')) {
                // "-1" gives one Backspace: the number after the sign is how many to press.
                for (int k = steps[i].mid(1).toInt(); k > 0; --k)
                    QTest::keyClick(p->TxtLocCliente, Qt::Key_Backspace);
            } else {
                QTest::keyClicks(p->TxtLocCliente, steps[i]);
            }
            QCOMPARE(p->TbListCliente->fieldByName("Razao_Social").asString(), current[i]);
            QCOMPARE(p->DBGrid1->currentIndex().row(), p->TbListCliente->currentRow());
        }
        QCOMPARE(p->TxtLocCliente->text(), p->TxtLocCliente->text().toUpper());
    }

    // Enter leaves the picker open on MARIA, and a single click on row 0 only makes ANA LUIZA
    // current. The double click on row 1 then chooses ANTONIO PEREIRA, the row clicked and not the
    // one that was current.
    void enterAndASingleClickDoNotChoose()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        TFrmListCli* p = showPicker();
        QTest::keyClicks(p->TxtLocCliente, "MAR");
        QTest::keyClick(p->TxtLocCliente, Qt::Key_Return);
        QTest::mouseClick(p->DBGrid1->viewport(), Qt::LeftButton, {},
                          p->DBGrid1->visualRect(p->DBGrid1->model()->index(0, 1)).center());
        QVERIFY(FrmListCli && FrmListCli->isVisible());
        QCOMPARE(p->TbListCliente->fieldByName("Razao_Social").asString(), QString("ANA LUIZA"));
        QVERIFY(f->TxtCliente->text().isEmpty());
        QTest::mouseDClick(p->DBGrid1->viewport(), Qt::LeftButton, {},
                           p->DBGrid1->visualRect(p->DBGrid1->model()->index(1, 1)).center());
        QTRY_VERIFY(!FrmListCli);
        QCOMPARE(f->TxtCliente->text(), QString("ANTONIO PEREIRA"));
        // Choosing a client fills the box but starts no order: the table has not even been opened.
        QCOMPARE(f->TbAbrtOS->state(), TableState::Inactive);
    }

    // The search for "ANT" moves the picker's row to another client before Esc, so a row merely
    // visited must not reach the box.
    void escLeavesTheClientBoxAsItWas()
    {
        TFrmAbrtOS* f = FrmAbrtOS;
        startOrder();
        pick({"MAR"});
        pick({"ANT", true});
        QCOMPARE(f->TxtCliente->text(), QString("MARIA DA SILVA"));
        QVERIFY(FrmAbrtOS);
        QCOMPARE(QApplication::focusWidget(), f->TxtCliente);
    }

    // With the list empty there is no current row, so pick() double-clicks on the bare grid; the
    // picker still closes and hands over an empty text.
    void aDoubleClickWithoutClientsHandsOverAnEmptyText()
    {
        m_fx->db->connection().exec("DELETE FROM \"TbCliente\"");
        TFrmAbrtOS* f = FrmAbrtOS;
        startOrder();
        // A text put in beforehand shows that the picker emptied the box, rather than finding it
        // empty.
        f->TxtCliente->setText("ALGUÉM");
        pick({"A"});
        QVERIFY(f->TxtCliente->text().isEmpty());
    }

    // Both MARIA DA SILVA rows sort to the end, at 3 and 4. The name alone is handed over, so the
    // box cannot tell which of the two was chosen.
    void twoClientsOfTheSameNameHandOverTheSameText()
    {
        addClient(m_fx->db->connection(), "MARIA DA SILVA", "(21) 0000-0000");
        TFrmListCli* p = showPicker();
        QCOMPARE(p->DBGrid1->model()->rowCount(), 5);
        QTest::mouseDClick(p->DBGrid1->viewport(), Qt::LeftButton, {},
                           p->DBGrid1->visualRect(p->DBGrid1->model()->index(4, 1)).center());
        QTRY_VERIFY(!FrmListCli);
        QCOMPARE(FrmAbrtOS->TxtCliente->text(), QString("MARIA DA SILVA"));
    }

private:
    // Waits until the window is active, because QApplication::focusWidget() gives a widget only in
    // an active window and many tests check the focus.
    void openForm()
    {
        createForm(FrmAbrtOS);
        FrmAbrtOS->show();
        FrmAbrtOS->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FrmAbrtOS));
    }

    // N S I for the enabled buttons, '.' for a disabled one.
    QString buttons() const
    {
        QString p;
        p += FrmAbrtOS->BdcNovo->isEnabled() ? 'N' : '.';
        p += FrmAbrtOS->BdcSalvar->isEnabled() ? 'S' : '.';
        p += FrmAbrtOS->BdcImprimir->isEnabled() ? 'I' : '.';
        return p;
    }

    // "Nova Ordem" drops the list of kinds open; it is hidden here so that the keys and clicks
    // that follow reach the form.
    void startOrder()
    {
        QTest::mouseClick(FrmAbrtOS->BdcNovo, Qt::LeftButton);
        FrmAbrtOS->TxtLocTOS->hidePopup();
    }

    // Chooses an entry of the order-kind list with the keyboard.
    void chooseKind(int index)
    {
        DbComboBox* box = FrmAbrtOS->TxtLocTOS;
        box->setFocus();
        box->showPopup();
        QAbstractItemView* view = box->view();
        // Return chooses only in a list already shown, and the wait for it to close afterwards
        // keeps the next step from meeting an open popup.
        QTRY_VERIFY(view->isVisible());
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
    }

    // The order is started first because starting it clears the client box. What is left is an
    // order typed in full but not saved.
    void fillOrder(const QString& equip, const QString& problem, int kind, const QString& client)
    {
        startOrder();
        type(FrmAbrtOS->TxtDescEquip, equip);
        type(FrmAbrtOS->TxtDescProb, problem);
        chooseKind(kind);
        pick({client});
    }

    // Clicks "..." and runs the steps in the picker it opens; returns when it has closed.
    void pick(const PickerSteps& steps)
    {
        // Tells a picker that was driven and closed from one that never opened; in both cases the
        // box could hold the expected text by chance.
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            TFrmListCli* p = FrmListCli;
            if (!p)
                return;
            ran = true;
            QTest::keyClicks(p->TxtLocCliente, steps.typed);
            if (steps.escape) {
                QTest::keyClick(p->TxtLocCliente, Qt::Key_Escape);
                return;
            }
            const QModelIndex at = p->DBGrid1->currentIndex();
            // With no row to aim at, a point near the grid's corner still gives a double click
            // inside it.
            const QPoint where = at.isValid() ? p->DBGrid1->visualRect(at).center() : QPoint(5, 5);
            QTest::mouseDClick(p->DBGrid1->viewport(), Qt::LeftButton, {}, where);
        });
        QTest::mouseClick(FrmAbrtOS->SBCliente, Qt::LeftButton);
        QVERIFY(ran);
        QVERIFY(!FrmListCli || !FrmListCli->isVisible());
        // The offscreen platform does not give the opening form its activation back.
        FrmAbrtOS->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FrmAbrtOS));
    }

    // A picker over the opening form, shown without waiting for it.
    TFrmListCli* showPicker()
    {
        // Unlike pick(), this returns with the picker open, so a test can drive it step by step;
        // the test closes it, or cleanup() does.
        createForm(FrmListCli);
        FrmListCli->show();
        FrmListCli->activateWindow();
        // A warning and not a QVERIFY, which returns without a value and so cannot be used in a
        // function that returns the picker.
        if (!QTest::qWaitForWindowActive(FrmListCli))
            qWarning("the picker did not become active");
        return FrmListCli;
    }

    // Owns the database and the message seam that the forms use, from init() to the end of
    // cleanup(), and so must outlive both forms.
    std::unique_ptr<OrdersFixture> m_fx;
};

// Makes the QApplication that widgets need and runs the private slots as tests; the .moc is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstOpening)
#include "tst_opening.moc"
