// The order-number prompt as real widgets on a real database of either engine: the checks on
// leaving the number box and on "&Confirma", a box that takes every order number the column
// holds, Esc and "&Fechar", and the work form opened on the order with Enter twice.
#include <QApplication>
#include <QTimer>

#include "EngineTestMain.h"
#include "MessageTable.h"
#include "OpeningSupport.h"
#include "controls/FormRef.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntOS.h"

using namespace varko;
using namespace varko::test;

class TstOrderPrompt : public QObject
{
    Q_OBJECT
public:
    explicit TstOrderPrompt(Engine engine) : m_engine(engine) {}

private slots:
    void init()
    {
        m_fx = std::make_unique<OrdersFixture>(m_engine);
        Connection& c = m_fx->db->connection();
        QCOMPARE(addOrder(c, "MARIA DA SILVA"), 1);
        QCOMPARE(addOrder(c, "JOSÉ SANTOS", true), 2); // paid: no longer open
        QCOMPARE(addOrder(c, "ANA LUIZA"), 3);
        // Numbers of six digits and more, up to the largest the column holds.
        addNumbered(123456, "PEDRO ALVES");
        addNumbered(654321, "RUI COSTA", true);
        addNumbered(2147483647, "LUCAS PRADO");
    }
    void cleanup()
    {
        if (FrmConclusaoOS)
            FrmConclusaoOS->close();
        if (FrmOS)
            FrmOS->close();
        QTRY_VERIFY(!FrmConclusaoOS && !FrmOS);
        m_fx.reset();
    }

    void promptOpensOnTheNumberBox()
    {
        TFrmConclusaoOS* p = openPrompt();
        QCOMPARE(p->windowTitle(), QString("...::: VARKO - Conclusão de OS :::..."));
        QCOMPARE(QApplication::focusWidget(), p->TxtNOS);
        QVERIFY(!p->TbConclusaoOS->findField("TOS"));
        QCOMPARE(p->TbConclusaoOS->fields().size(), size_t(21));
    }

    // Leaving the box by Tab, Enter or a click on "&Confirma" checks what it holds.
    void leavingTheBoxChecksTheNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");   // tab, enter, click
        QTest::addColumn<QString>("message"); // the row of the message table; empty: none
        QTest::addColumn<QString>("boxAfter");

        const QString empty = "TFrmConclusaoOS.TxtNOSExit: empty";
        const QString invalid = "TFrmConclusaoOS.TxtNOSExit: no open order";
        QTest::newRow("empty box, tab") << ""
                                        << "tab" << empty << "";
        QTest::newRow("empty box, enter") << ""
                                          << "enter" << empty << "";
        QTest::newRow("letters") << "AB"
                                 << "tab" << invalid << "";
        QTest::newRow("digits and a letter") << "12A"
                                             << "enter" << invalid << "";
        QTest::newRow("a sign") << "-1"
                                << "tab" << invalid << "";
        QTest::newRow("blanks") << " 1"
                                << "tab" << invalid << "";
        QTest::newRow("no such order") << "99"
                                       << "tab" << invalid << "";
        QTest::newRow("zero") << "00000"
                              << "tab" << invalid << "";
        QTest::newRow("a confirmed order") << "2"
                                           << "enter" << invalid << "";
        QTest::newRow("an open order") << "1"
                                       << "tab"
                                       << ""
                                       << "1";
        QTest::newRow("leading zeros") << "00003"
                                       << "enter"
                                       << ""
                                       << "00003";
        QTest::newRow("six digits") << "123456"
                                    << "tab"
                                    << ""
                                    << "123456";
        QTest::newRow("six digits with leading zeros") << "0000123456"
                                                       << "enter"
                                                       << ""
                                                       << "0000123456";
        QTest::newRow("the largest number") << "2147483647"
                                            << "tab"
                                            << ""
                                            << "2147483647";
        QTest::newRow("beyond the largest number") << "2147483648"
                                                   << "tab" << invalid << "";
        QTest::newRow("ten nines") << "9999999999"
                                   << "enter" << invalid << "";
        QTest::newRow("a confirmed order of six digits") << "654321"
                                                         << "tab" << invalid << "";
        QTest::newRow("clicking Confirma, refused") << "7"
                                                    << "click" << invalid << "";
    }
    void leavingTheBoxChecksTheNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QString, message);
        QFETCH(QString, boxAfter);
        TFrmConclusaoOS* p = openPrompt();
        QTest::keyClicks(p->TxtNOS, typed);
        if (leave == "tab")
            QTest::keyClick(p->TxtNOS, Qt::Key_Tab);
        else if (leave == "enter")
            QTest::keyClick(p->TxtNOS, Qt::Key_Return);
        else
            QTest::mouseClick(p->BdcConf, Qt::LeftButton);

        if (message.isEmpty()) {
            QCOMPARE(m_fx->seam->count(), 0);
            QCOMPARE(QApplication::focusWidget(), p->BdcConf);
        } else {
            QCOMPARE(m_fx->seam->count(), 1);
            QCOMPARE(m_fx->seam->last(), messageBox(message));
            QCOMPARE(QApplication::focusWidget(), p->TxtNOS);
        }
        QCOMPARE(p->TxtNOS->text(), boxAfter);
        QVERIFY(!FrmOS); // a refused click on "&Confirma" does not run it
        QVERIFY(FrmConclusaoOS);
    }

    // Ten characters: the largest order number, 2147483647, has ten digits.
    void theBoxTakesEveryOrderNumber()
    {
        TFrmConclusaoOS* p = openPrompt();
        QTest::keyClicks(p->TxtNOS, "123456789012");
        QCOMPARE(p->TxtNOS->text(), QString("1234567890"));
    }

    // The check reads the order as stored at that moment: one paid by another copy since
    // the prompt opened is refused, one opened since is found.
    void theCheckReadsTheOrderAsStoredNow()
    {
        TFrmConclusaoOS* p = openPrompt();
        Connection& c = m_fx->db->connection();
        c.exec("UPDATE \"TBL_Ordem_Servico\" SET \"Confirma\" = ? WHERE \"Cod_Ordem\" = 1", {true});
        QTest::keyClicks(p->TxtNOS, "1");
        QTest::keyClick(p->TxtNOS, Qt::Key_Tab);
        QCOMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(), messageBox("TFrmConclusaoOS.TxtNOSExit: no open order"));
        addNumbered(4, "NOVA CLIENTE");
        QTest::keyClicks(p->TxtNOS, "4");
        QTest::keyClick(p->TxtNOS, Qt::Key_Tab);
        QCOMPARE(m_fx->seam->count(), 1);
        QCOMPARE(QApplication::focusWidget(), p->BdcConf);
    }

    void fecharWithAnEmptyBoxFirstAsksForTheNumber()
    {
        TFrmConclusaoOS* p = openPrompt();
        QTest::mouseClick(p->BdcFechar, Qt::LeftButton);
        QCOMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(), messageBox("TFrmConclusaoOS.TxtNOSExit: empty"));
        QVERIFY(FrmConclusaoOS && FrmConclusaoOS->isVisible());
        QCOMPARE(QApplication::focusWidget(), p->TxtNOS);
        // Once the focus is on it, "&Fechar" closes.
        p->BdcFechar->setFocus(Qt::ShortcutFocusReason);
        QTest::mouseClick(p->BdcFechar, Qt::LeftButton);
        QTRY_VERIFY(!FrmConclusaoOS);
        QCOMPARE(m_fx->seam->count(), 1);
    }

    void escClosesWhateverTheBoxHolds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "ABC";
        QTest::newRow("an open order") << "1";
    }
    void escClosesWhateverTheBoxHolds()
    {
        QFETCH(QString, typed);
        TFrmConclusaoOS* p = openPrompt();
        QTest::keyClicks(p->TxtNOS, typed);
        QTest::keyClick(p->TxtNOS, Qt::Key_Escape);
        QTRY_VERIFY(!FrmConclusaoOS);
        QCOMPARE(m_fx->seam->count(), 0);
        QVERIFY(!FrmOS);
    }

    // The accelerator presses "&Confirma" with the box unchecked: the number's form is
    // checked there, once.
    void confirmaByItsAcceleratorChecksTheTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // the row of the message table
        QTest::newRow("empty") << ""
                               << "TFrmConclusaoOS.TxtNOSExit: empty";
        QTest::newRow("not a number") << "1X"
                                      << "TFrmConclusaoOS.TxtNOSExit: no open order";
    }
    void confirmaByItsAcceleratorChecksTheTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TFrmConclusaoOS* p = openPrompt();
        QTest::keyClicks(p->TxtNOS, typed);
        QTest::keyClick(p->TxtNOS, Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(m_fx->seam->count(), 1);
        QTest::qWait(200); // the accelerator's click has run by now
        QCOMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(), messageBox(message));
        QVERIFY(!FrmOS);
        QTRY_COMPARE(QApplication::focusWidget(), p->TxtNOS);
    }

    // The whole way in, as the main window opens the prompt: modal, and ended by the work
    // form, which takes over on the order typed.
    void enterTwiceOpensTheWorkFormOnTheOrder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("client");
        QTest::newRow("plain") << "3" << 3 << "ANA LUIZA";
        QTest::newRow("leading zeros") << "001" << 1 << "MARIA DA SILVA";
        QTest::newRow("six digits") << "123456" << 123456 << "PEDRO ALVES";
        QTest::newRow("the largest number") << "2147483647" << 2147483647 << "LUCAS PRADO";
    }
    void enterTwiceOpensTheWorkFormOnTheOrder()
    {
        QFETCH(QString, typed);
        QFETCH(int, order);
        QFETCH(QString, client);
        bool typedIn = false;
        QTimer::singleShot(0, this, [&] {
            TFrmConclusaoOS* p = FrmConclusaoOS;
            if (!p)
                return;
            p->activateWindow();
            if (!QTest::qWaitForWindowActive(p))
                return;
            typedIn = true;
            QTest::keyClicks(p->TxtNOS, typed);
            QTest::keyClick(p->TxtNOS, Qt::Key_Return);
            // The second Enter goes to where the first one moved the focus.
            if (p->focusWidget() == p->BdcConf)
                QTest::keyClick(p->BdcConf, Qt::Key_Return);
        });
        showModal(createForm(FrmConclusaoOS));
        QVERIFY(typedIn);
        QTRY_VERIFY(!FrmConclusaoOS);
        QVERIFY(FrmOS);
        QTRY_VERIFY(FrmOS->isVisible());
        QCOMPARE(m_fx->seam->count(), 0);
        QCOMPARE(FrmOS->TbOS->rowCount(), 1);
        QCOMPARE(FrmOS->TbOS->fieldByName("Cod_Ordem").asInteger(), qint64(order));
        QCOMPARE(FrmOS->TbOS->fieldByName("Cod_Cliente").asString(), client);
        QVERIFY(FrmOS->TbOS->filtered());
        QCOMPARE(FrmOS->TbOS->filter(), QString("Cod_Ordem=%1 and Confirma=False").arg(order));
        QCOMPARE(FrmOS->TxtCodOS->text(), QString("%1").arg(order, 5, 10, QLatin1Char('0')));
    }

    // A number of no open order that reaches "&Confirma" unchecked (by its accelerator)
    // opens the work form on no row; the work form reports it and closes.
    void anUncheckedNumberOfNoOpenOrderIsLeftToTheWorkForm()
    {
        TFrmConclusaoOS* p = openPrompt();
        QTest::keyClicks(p->TxtNOS, "2");
        QTest::keyClick(p->TxtNOS, Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(), messageBox("TFrmOS.FormShow: no open order"));
        QTRY_VERIFY(!FrmOS);
    }

private:
    // An order of a number given (the database gives the next number otherwise).
    void addNumbered(int number, const QString& client, bool paid = false)
    {
        m_fx->db->connection().exec(
            "INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Ordem\", \"Cod_Cliente\", \"TOS\", "
            "\"Confirma\") VALUES (?, ?, 'ORDEM DE SERVIÇO', ?)",
            {number, client, paid});
    }

    TFrmConclusaoOS* openPrompt()
    {
        createForm(FrmConclusaoOS);
        FrmConclusaoOS->show();
        FrmConclusaoOS->activateWindow();
        if (!QTest::qWaitForWindowActive(FrmConclusaoOS))
            qWarning("the prompt did not become active");
        return FrmConclusaoOS;
    }

    Engine m_engine;
    std::unique_ptr<OrdersFixture> m_fx;
};

VARKO_ENGINE_TEST_MAIN(QApplication, TstOrderPrompt)
#include "tst_order_prompt.moc"
