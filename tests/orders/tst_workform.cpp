// The work form: opening on an order, the items grid, the hidden menus and their keys, the
// confirmation, the restricted-area password prompt and its attempts, item removal and the
// shortcut help.
#include "WorkFormSupport.h"

#include "MessageTable.h"

#include "app/UntPrincipal.h"
#include "data/Password.h"
#include "data/Settings.h"
#include "data/ShopSettings.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntFormaPgto.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

using namespace varko;
using namespace varko::test;

namespace {

// Answers the password prompts that will open, one at a time: a text typed and "Liberar",
// or (a null text) "Cancelar".
class PromptAnswers
{
public:
    // Must be built before the key press that opens a prompt, since that press returns only after
    // the last prompt has closed. The timer keeps firing inside the prompt's own event loop and
    // handles at most one dialog per tick. Being a member, it stops when the object goes out of
    // scope, so the captured pointer is not used after that.
    explicit PromptAnswers(QStringList answers) : m_answers(std::move(answers))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Other modal dialogs are left alone, and so is a prompt that opens after the answers
            // have run out: it is not counted and stays open.
            if (!dlg || dlg->objectName() != "PedirSenha" || m_answers.isEmpty())
                return;
            ++prompts;
            captions << dlg->windowTitle() + "|" + dlg->findChild<QLabel*>("Prompt")->text();
            const QString a = m_answers.takeFirst();
            // Null and empty differ: an empty text presses Return with nothing typed, which is
            // still an answer, while a null one cancels.
            if (a.isNull()) {
                QTest::mouseClick(dlg->findChild<QPushButton*>("Cancelar"), Qt::LeftButton);
            } else {
                auto* edit = dlg->findChild<QLineEdit*>("Edit");
                QTest::keyClicks(edit, a);
                QTest::keyClick(edit, Qt::Key_Return);
            }
        });
        m_timer.start();
    }
    int prompts = 0;
    QStringList captions;

private:
    QStringList m_answers;
    QTimer m_timer;
};

// Makes the removal of items available with the password that init stores in the database. A
// failed check here ends this helper and not the calling test, which goes on with the action still
// disabled.
void unlock(TFrmOS* f)
{
    PromptAnswers answer({"Tx9!"});
    press(f->DBGItemOS, Qt::Key_F11);
    QVERIFY(f->ExcluirServio->isEnabled());
}

} // namespace

// Tests the work form against an order that init adds to a fresh database. Message boxes go
// through the fixture's seam, which records what was shown and gives the queued answers, so their
// sequence can be compared. Real modal dialogs are handled by a timer started before the key that
// opens them, because that key press blocks until they close.
class TstWorkForm : public QObject
{
    Q_OBJECT

private slots:
    // Stores two different password hashes, one in the shop's database and one as a local
    // override, so that the tests can tell which one is honoured. The order starts without items
    // or total, and the two prices, 10 and 35,5, are the base of the sums checked below.
    void init()
    {
        fx = std::make_unique<OrdersFixture>();
        // The shop's password lives in the database; a PC's own setting no longer counts.
        shopsettings::setValue(fx->db->connection(), shopsettings::kRestrictedPasswordHash,
                               password::hash("Tx9!"));
        Settings::instance().setOverride(Settings::RestrictedPasswordHash, password::hash("Local"));
        Settings::instance().setOverride(Settings::AboutEmail, "contato@talvex.com.br");
        Settings::instance().setOverride(Settings::AboutHomePage, "www.talvex.com.br");
        order = addOrder(fx->db->connection(), "Maria da Silva");
        addService(fx->db->connection(), "FORMATAÇÃO", "10");
        addService(fx->db->connection(), "LIMPEZA", "35,5");
    }
    void cleanup()
    {
        // The main window is created by one test only; in the others the pointer is null and the
        // delete does nothing. The forms close before the fixture goes, since they use its
        // connection.
        delete FrmPrincipal.data();
        closeAllForms();
        fx.reset();
    }

    // The order has no items, so its total is null and the box is empty rather than showing zero.
    // Typing must not even start an edit: the table stays in Browse and the field stays null.
    void opensOnTheOrderAndClosesThePrompt()
    {
        TFrmOS* f = openWorkForm(order);
        QCOMPARE(f->windowTitle(), QString("...::: VARKO - Ordem de Serviço :::..."));
        QVERIFY(f->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(f->TxtCodOS->text(), QString("%1").arg(order, 5, 10, QChar('0')));
        QCOMPARE(f->DBEdit4->text(), QString("Maria da Silva"));
        QCOMPARE(f->DBEdit2->text(), QString("20/12/2026"));
        QCOMPARE(f->DBEdit5->text(), QString(""));
        // The total follows the items only; it cannot be typed over.
        f->DBEdit5->setFocus();
        type(f->DBEdit5, "999");
        QCOMPARE(f->TbOS->state(), TableState::Browse);
        QVERIFY(f->TbOSValor_Nota_1->isNull());
        QCOMPARE(fx->seam->count(), 0);
        QVERIFY(f->isVisible());
    }

    void anOrderThatIsNotOpenIsNotFound_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed order") << true;
        QTest::newRow("no such order") << false;
    }
    // Both cases end alike: one message box, after which the form goes away by itself. The
    // deletion comes through the event loop, hence the wait, and the global reference turns null
    // with it.
    void anOrderThatIsNotOpenIsNotFound()
    {
        QFETCH(bool, confirmed);
        const int n = confirmed ? addOrder(fx->db->connection(), "Ana", true) : 999;
        QPointer<TFrmOS> f = openWorkForm(n);
        QCOMPARE(fx->seam->count(), 1);
        QCOMPARE(fx->seam->last(), messageBox("TFrmOS.FormShow: no open order"));
        QTRY_VERIFY(f.isNull());
        QVERIFY(FrmOS.isNull());
    }

    // Columns 0 to 5 are shown and 6 to 14 hidden, fifteen together. The column widths are checked
    // against the titles as the header measures them and, for unit price and subtotal, against the
    // room the values need. A larger font or a longer title therefore fails here before it is cut
    // off on screen.
    void gridColumnsAndTitles()
    {
        TFrmOS* f = openWorkForm(order);
        const QAbstractItemModel* m = f->DBGItemOS->model();
        const QStringList shown = {"Código", "Descrição serviço", "Vlr. Unit.",
                                   "Qtd",    "Sub Total",         "Garantia de"};
        for (int c = 0; c < shown.size(); ++c) {
            QCOMPARE(m->headerData(c, Qt::Horizontal).toString(), shown[c]);
            QVERIFY(!f->DBGItemOS->isColumnHidden(c));
        }
        QCOMPARE(f->DBGItemOS->columnWidth(1), 377);
        QCOMPARE(f->DBGItemOS->columnWidth(2), 108);
        QCOMPARE(f->DBGItemOS->columnWidth(3), 51);
        QCOMPARE(f->DBGItemOS->columnWidth(5), 125);
        // Every title fits its column, and so do the money values.
        for (int c = 0; c < 6; ++c)
            QVERIFY2(f->DBGItemOS->horizontalHeader()->sectionSizeHint(c) <=
                         f->DBGItemOS->columnWidth(c),
                     qPrintable(shown[c]));
        for (int c : {2, 4})
            QVERIFY(f->DBGItemOS->valuesWidth(c) <= f->DBGItemOS->columnWidth(c));
        QCOMPARE(m->columnCount(), 15);
        for (int c = 6; c < 15; ++c)
            QVERIFY(f->DBGItemOS->isColumnHidden(c));
        QCOMPARE(m->headerData(14, Qt::Horizontal).toString(), QString("Qtde."));
        QCOMPARE(m->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::white));
        QVERIFY(m->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
        QVERIFY(f->styleSheet().contains("#DBGItemOS QHeaderView::section"));
    }

    // Follows the actions through their states. After opening, Inserir is the one enabled among
    // those checked; once F2 has run it is disabled and Salvar and Cancelar are enabled, while the
    // payment still waits for the confirmation. The menus stay hidden throughout, so the keys have
    // to work without them.
    void menusAreHiddenAndTheirKeysAct()
    {
        TFrmOS* f = openWorkForm(order);
        QVERIFY(!f->MainMenu1->isVisible());
        QVERIFY(!f->Arquivo1->menuAction()->isVisible());
        QVERIFY(!f->Opes1->menuAction()->isVisible());
        QVERIFY(!f->ExcluirServio1->isVisible());
        QVERIFY(!f->ExcluirServio->isVisible());
        // opened: F2 only
        QVERIFY(f->Inserir->isEnabled());
        QVERIFY(!f->Salvar->isEnabled());
        QVERIFY(!f->Cancelar->isEnabled());
        QVERIFY(!f->OpodePagamento->isEnabled());
        QVERIFY(!f->GerarParcelas->isEnabled());

        // F3, F4, F5, F6 and F8 do nothing before F2.
        for (Qt::Key k : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F8})
            press(f->DBGItemOS, k);
        QCOMPARE(fx->seam->count(), 0);
        QVERIFY(!QApplication::activeModalWidget());

        // F2 opens the add-item dialog modally over the form.
        bool seen = false;
        // closeModal ends the dialog's event loop; without it the key press below would not
        // return.
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<TFrmIncluirItenComp*>(QApplication::activeModalWidget());
            closeModal();
        });
        press(f->DBEdit3, Qt::Key_F2);
        QVERIFY(seen);
        QVERIFY(!f->Inserir->isEnabled());
        QVERIFY(f->Salvar->isEnabled());
        QVERIFY(f->Cancelar->isEnabled());
        QVERIFY(!f->OpodePagamento->isEnabled());

        // A second F2 does nothing; F4, F5 and F8 still do nothing.
        for (Qt::Key k : {Qt::Key_F2, Qt::Key_F4, Qt::Key_F5, Qt::Key_F8})
            press(f->DBEdit3, k);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(fx->seam->count(), 0);
        QVERIFY(f->isVisible());
    }

    void clicksOnTheReadOnlyHeaderGoToTheWithdrawalDate()
    {
        TFrmOS* f = openWorkForm(order);
        QApplication::setActiveWindow(f);
        for (QWidget* w : {static_cast<QWidget*>(f->TxtCodOS), static_cast<QWidget*>(f->DBEdit2),
                           static_cast<QWidget*>(f->DBEdit4)}) {
            // Puts the focus elsewhere first; otherwise the second and third clicks would pass on
            // the focus left by the one before.
            f->DBGItemOS->setFocus();
            QTest::mouseClick(w, Qt::LeftButton);
            QTRY_VERIFY(f->DBEdit3->hasFocus());
        }
    }

    // The change is pending in the form's table and is not posted, so the stored row must still
    // hold the first client after the form is gone.
    void escClosesTheFormAndDiscardsWhatIsPending()
    {
        QPointer<TFrmOS> f = openWorkForm(order);
        f->TbOS->edit();
        f->TbOS->fieldByName("Cod_Cliente").setText("OUTRO");
        press(f->DBGItemOS, Qt::Key_Escape);
        QTRY_VERIFY(f.isNull());
        QCOMPARE(storedOrders(fx->db->connection()).first().client, QString("Maria da Silva"));
    }

    // One press of F3 asks the question, stamps the date, stores the order and opens the payment
    // form modally. The order is still unconfirmed afterwards because the payment form is closed
    // here without paying.
    void confirmingStampsTheWithdrawalDateAndOpensThePayment()
    {
        TFrmOS* f = openWorkForm(order);
        TFrmIncluirItenComp* dlg = openAddItem();
        addItem(dlg, "LIMPEZA", "2");
        dlg->close();
        fx->seam->queueAnswer(true);
        QString filter;
        bool modal = false;
        // Runs while the payment form is open and reads its filter then, before closing it,
        // because the key press below returns only after that.
        QTimer::singleShot(0, [&] {
            modal = QApplication::activeModalWidget() == FrmFormaPgto.data();
            if (FrmFormaPgto)
                filter = FrmFormaPgto->TbOSConfPgto->filter();
            closeModal();
        });
        press(f->DBGItemOS, Qt::Key_F3);
        QVERIFY(modal);
        // The number is compared as text, padded to five digits and in quotes: order 1 gives
        // Cod_Ordem='00001'.
        QCOMPARE(filter, QString("Cod_Ordem='%1'").arg(order, 5, 10, QChar('0')));
        QCOMPARE(fx->seam->shown(), QList({messageBox("TFrmOS.SalvarClick: question"),
                                           messageBox("TFrmOS.SalvarClick: confirmed")}));
        const StoredOrder o = storedOrders(fx->db->connection()).first();
        QVERIFY(!o.confirmed); // closed only by the payment
        Table t(fx->db->connection(), "TBL_Ordem_Servico");
        t.addAllFields();
        t.open();
        QCOMPARE(t.fieldByName("Data_Retirada").asDateTime().date(), QDate(2026, 12, 22));
        QCOMPARE(t.fieldByName("Data_Retirada").asDateTime().time(), QTime(0, 0));
        // Two units of LIMPEZA at 35,5 make 71.
        QCOMPARE(t.fieldByName("Valor_Nota_1").asMoney(), money("71"));
        QVERIFY(f->OpodePagamento->isEnabled());
        QCOMPARE(f->TbOS->filter(), QString("Cod_Ordem='%1'").arg(order, 5, 10, QChar('0')));
        // F6 opens the payment form again.
        bool again = false;
        QTimer::singleShot(0, [&] {
            again = QApplication::activeModalWidget() == FrmFormaPgto.data();
            closeModal();
        });
        press(f->DBGItemOS, Qt::Key_F6);
        QVERIFY(again);
    }

    void confirmingAnsweredNoDoesNothing()
    {
        TFrmOS* f = openWorkForm(order);
        // Enabled by hand, as F2 has not been used; otherwise F3 would do nothing and the question
        // would not be reached.
        f->Salvar->setEnabled(true);
        fx->seam->queueAnswer(false);
        press(f->DBGItemOS, Qt::Key_F3);
        QCOMPARE(fx->seam->count(), 1);
        QVERIFY(!f->OpodePagamento->isEnabled());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A row holds the answers, the number of prompts they lead to, the boxes shown between them
    // and the outcome. There are three attempts at most, and a cancel uses one up like a wrong
    // password. A box follows the first and the second failure but not the third. A wrong answer
    // and then the right one thus give two prompts, one box and an unlocked action.
    void passwordAttempts_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QStringList>("boxes"); // the message boxes shown, in order
        QTest::addColumn<bool>("unlocked");
        const QString null;
        const QString first = "TFrmOS.ExcluirServio1Click: first wrong password";
        const QString second = "TFrmOS.ExcluirServio1Click: second wrong password";
        QTest::newRow("three cancels")
            << QStringList{null, null, null} << 3 << QStringList{first, second} << false;
        // The last two answers differ from the password in letter case alone.
        QTest::newRow("three wrong")
            << QStringList{"x", "tx9!", "TX9!"} << 3 << QStringList{first, second} << false;
        QTest::newRow("right at once") << QStringList{"Tx9!"} << 1 << QStringList{} << true;
        QTest::newRow("right at the second")
            << QStringList{"a", "Tx9!"} << 2 << QStringList{first} << true;
        QTest::newRow("right at the third")
            << QStringList{null, "b", "Tx9!"} << 3 << QStringList{first, second} << true;
        QTest::newRow("the PC's own password of earlier versions")
            << QStringList{"Local", "Local", "Local"} << 3 << QStringList{first, second} << false;
    }
    void passwordAttempts()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, prompts);
        QFETCH(QStringList, boxes);
        QFETCH(bool, unlocked);
        TFrmOS* f = openWorkForm(order);
        PromptAnswers answer(answers);
        press(f->DBGItemOS, Qt::Key_F11);
        QCOMPARE(answer.prompts, prompts);
        for (const QString& c : answer.captions)
            QCOMPARE(c, QString("Área restrita|Digite sua senha:"));
        QList<msg::testing::Shown> expected;
        for (const QString& b : boxes)
            expected << messageBox(b);
        QCOMPARE(fx->seam->shown(), expected);
        QCOMPARE(f->ExcluirServio->isVisible(), unlocked);
        QCOMPARE(f->ExcluirServio->isEnabled(), unlocked);
        // ExcluirServio1 is the action behind the prompts and stays hidden; what unlocking shows
        // is ExcluirServio.
        QVERIFY(!f->ExcluirServio1->isVisible());
    }

    // A later failure does not take back what an earlier success gave: three cancels leave the
    // removal available.
    void unlockedStaysUnlocked()
    {
        TFrmOS* f = openWorkForm(order);
        {
            PromptAnswers answer({"Tx9!"});
            press(f->DBGItemOS, Qt::Key_F11);
        }
        PromptAnswers answer({QString(), QString(), QString()});
        press(f->DBGItemOS, Qt::Key_F11);
        QCOMPARE(answer.prompts, 3);
        QVERIFY(f->ExcluirServio->isVisible());
    }

    // The shop's password set on another PC (set-restricted-password) holds here at the next
    // prompt, with the work form already open; the one it replaced no longer unlocks.
    void aPasswordSetOnAnotherPcHoldsAtOnce()
    {
        // The form is opened before the hash changes, so a copy of the hash kept from opening time
        // would fail here.
        TFrmOS* f = openWorkForm(order);
        shopsettings::setValue(fx->db->connection(), shopsettings::kRestrictedPasswordHash,
                               password::hash("Nova-7"));
        {
            PromptAnswers answer({"Tx9!", "Tx9!", "Tx9!"});
            press(f->DBGItemOS, Qt::Key_F11);
            QCOMPARE(answer.prompts, 3);
            QVERIFY(!f->ExcluirServio->isVisible());
        }
        PromptAnswers answer({"Nova-7"});
        press(f->DBGItemOS, Qt::Key_F11);
        QVERIFY(f->ExcluirServio->isVisible());
    }

    // The empty answer is a text that is not null, so it is entered with Return and not turned
    // into a cancel. The last row stores plain text where a hash belongs; typing that same text
    // must not match.
    void anUnsetPasswordNeverUnlocks_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("typed");
        QTest::newRow("unset, empty answer") << QString() << QString("");
        QTest::newRow("unset, any answer") << QString() << QString("admin");
        QTest::newRow("not a hash") << QString("segredo") << QString("segredo");
    }
    void anUnsetPasswordNeverUnlocks()
    {
        QFETCH(QString, setting);
        QFETCH(QString, typed);
        Connection& c = fx->db->connection();
        // A null setting empties the settings table, so there is no stored hash to compare with.
        if (setting.isNull())
            c.exec("DELETE FROM \"TBL_Configuracao_Loja\"");
        else
            shopsettings::setValue(c, shopsettings::kRestrictedPasswordHash, setting);
        TFrmOS* f = openWorkForm(order);
        PromptAnswers answer({typed, typed, typed});
        press(f->DBGItemOS, Qt::Key_F11);
        QCOMPARE(answer.prompts, 3);
        QVERIFY(!f->ExcluirServio->isVisible());
    }

    // Positions are given in dialog units: a quarter of the average character width across and an
    // eighth of the character height down. With an average width of 6, the dialog's 180 units make
    // 270 pixels. The checks run in a queued lambda, as PedirSenha blocks until the prompt closes.
    void passwordPromptLayout()
    {
        // A start value that differs from the expected empty text, so the later comparison proves
        // that the call set it.
        QString result = "unset";
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            const QFontMetrics fm(dlg->font());
            const int bx =
                fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
            const int by = fm.height();
            QCOMPARE(dlg->windowTitle(), QString("Área restrita"));
            QCOMPARE(dlg->size(), QSize(mulDiv(180, bx, 4), mulDiv(63, by, 8)));
            auto* label = dlg->findChild<QLabel*>("Prompt");
            QCOMPARE(label->pos(), QPoint(mulDiv(8, bx, 4), mulDiv(8, by, 8)));
            auto* edit = dlg->findChild<QLineEdit*>("Edit");
            QCOMPARE(edit->pos(), QPoint(mulDiv(8, bx, 4), mulDiv(19, by, 8)));
            QCOMPARE(edit->width(), mulDiv(164, bx, 4));
            QCOMPARE(edit->maxLength(), 255);
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QVERIFY(edit->text().isEmpty());
            auto* ok = dlg->findChild<QPushButton*>("Liberar");
            auto* cancel = dlg->findChild<QPushButton*>("Cancelar");
            QCOMPARE(ok->geometry(), QRect(mulDiv(38, bx, 4), mulDiv(41, by, 8), mulDiv(50, bx, 4),
                                           mulDiv(14, by, 8)));
            QCOMPARE(cancel->geometry(), QRect(mulDiv(92, bx, 4), mulDiv(41, by, 8),
                                               mulDiv(50, bx, 4), mulDiv(14, by, 8)));
            QVERIFY(ok->isDefault());
            // Text is typed before Esc to show that a cancel drops it: the result is empty and not
            // abc.
            QTest::keyClicks(edit, "abc");
            QTest::keyClick(edit, Qt::Key_Escape); // Esc is "Cancelar"
        });
        result = PedirSenha("Área restrita", "Digite sua senha:");
        QCOMPARE(result, QString(""));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Halves go away from zero in both directions: 350 / 4 = 87,5 becomes 88, and −87,5 becomes
    // −88. A zero divisor gives −1 instead of dividing, a value that can't be told from a true
    // result of −1.
    void mulDivRoundsToNearest_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<int>("expected");
        QTest::newRow("exact") << 180 << 6 << 4 << 270;
        QTest::newRow("half up") << 50 << 7 << 4 << 88;      // 87,5
        QTest::newRow("below half") << 63 << 13 << 8 << 102; // 102,375
        QTest::newRow("above half") << 41 << 15 << 8 << 77;  // 76,875
        QTest::newRow("negative half") << -50 << 7 << 4 << -88;
        QTest::newRow("zero divisor") << 5 << 5 << 0 << -1;
    }
    void mulDivRoundsToNearest()
    {
        QFETCH(int, n);
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(int, expected);
        QCOMPARE(mulDiv(n, num, den), expected);
    }

    // 3 × 10 + 35,5 = 65,5; with the first item gone, 35,5 is left. The stored total, the total
    // box and the form's own item table must agree afterwards, without the form being opened
    // again.
    void removingAnItemLowersTheTotalInTheSameWrite()
    {
        TFrmOS* f = openWorkForm(order);
        TFrmIncluirItenComp* dlg = openAddItem();
        addItem(dlg, "FORMATAÇÃO", "3");
        addItem(dlg, "LIMPEZA", "1");
        dlg->close();
        QCOMPARE(storedTotal(fx->db->connection(), order), money("65,5"));
        // Needed first, because a disabled action ignores trigger.
        unlock(f);
        // The current item is the first one: 3 × 10,00.
        f->TbItemOS->first();
        fx->seam->queueAnswer(true);
        f->ExcluirServio->trigger();
        QCOMPARE(fx->seam->last(), messageBox("TFrmOS.ExcluirServioClick"));
        const QList<StoredItem> items = storedItems(fx->db->connection(), order);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].name, QString("LIMPEZA"));
        QCOMPARE(storedTotal(fx->db->connection(), order), money("35,5"));
        QCOMPARE(f->DBEdit5->text(), QString("R$35,50"));
        QCOMPARE(f->TbItemOS->rowCount(), 1);
    }

    // With no items there is nothing to remove, even with a yes waiting: total and row count stay
    // as they were and no edit is left open. With one item, a no keeps the item and its total of 2
    // × 35,5 = 71.
    void removingAnsweredNoOrWithNoItemsChangesNothing()
    {
        TFrmOS* f = openWorkForm(order);
        unlock(f);
        fx->seam->queueAnswer(true);
        f->ExcluirServio->trigger(); // no items
        QCOMPARE(storedTotal(fx->db->connection(), order), Money());
        QCOMPARE(f->TbItemOS->rowCount(), 0);
        QCOMPARE(f->TbItemOS->state(), TableState::Browse);

        TFrmIncluirItenComp* dlg = openAddItem();
        addItem(dlg, "LIMPEZA", "2");
        dlg->close();
        fx->seam->queueAnswer(false);
        f->ExcluirServio->trigger();
        QCOMPARE(storedItems(fx->db->connection(), order).size(), 1);
        QCOMPARE(storedTotal(fx->db->connection(), order), money("71"));
    }

    void removalIsOfferedByTheContextMenuOnceUnlocked()
    {
        TFrmOS* f = openWorkForm(order);
        QVERIFY(!f->PopupMenu1->isVisible());
        unlock(f);
        QVERIFY(f->ExcluirServio->isVisible());
        QVERIFY(!f->ExcluirServio1->isVisible());
    }

    // One work form at a time: F10 of the main window, or the prompt's "&Confirma", while
    // one is open brings that one to the front with a message naming its order.
    void onlyOneWorkFormIsOpenAtATime()
    {
        // Both orders are open, so a refusal can't come from the second one being absent or
        // already confirmed.
        const int second = addOrder(fx->db->connection(), "Ana Luiza");
        TFrmOS* f = openWorkForm(order);
        const QString already = QString("A Ordem de Serviço %1 já está aberta.\rConclua ou feche "
                                        "essa OS antes de abrir outra.")
                                    .arg(orderNumberText(order));
        TFrmPrincipal* w = createForm(FrmPrincipal);
        QTimer unblock; // a prompt opened anyway must not block the test
        unblock.setSingleShot(true);
        QObject::connect(&unblock, &QTimer::timeout, [] { closeModal(); });
        // A zero timer fires only once an event loop runs, so it would close a prompt that opened
        // during the trigger below.
        unblock.start(0);
        w->Venda->trigger();
        QCOMPARE(fx->seam->last().kind, msg::Kind::Information);
        QCOMPARE(fx->seam->last().text, already);
        QVERIFY(!FrmConclusaoOS);
        QCOMPARE(FrmOS.data(), f);

        TFrmConclusaoOS* p = createForm(FrmConclusaoOS);
        showModeless(p);
        QApplication::setActiveWindow(p);
        QTest::keyClicks(p->TxtNOS, QString::number(second));
        QTest::mouseClick(p->BdcConf, Qt::LeftButton);
        QCOMPARE(fx->seam->last().text, already);
        QCOMPARE(FrmOS.data(), f);
        QTRY_VERIFY(!FrmConclusaoOS);
        int workForms = 0;
        // Counts the visible windows instead of relying on the global reference, which would not
        // reveal a second instance it does not point to.
        for (QWidget* top : QApplication::topLevelWidgets())
            workForms += qobject_cast<TFrmOS*>(top) && top->isVisible();
        QCOMPARE(workForms, 1);
        QCOMPARE(f->TxtCodOS->text(), orderNumberText(order));
    }

    // The add-item dialog and the payment form act on the work form that opened them, even
    // when the global reference holds another instance: the item goes to that order, the
    // receipt is that order's, and only that work form closes.
    void dialogsActOnTheWorkFormThatOpenedThem()
    {
        Connection& c = fx->db->connection();
        const int second = addOrder(c, "Ana Luiza");
        QPointer<TFrmOS> f = openWorkForm(order);
        TFrmIncluirItenComp* dlg = openAddItem();
        // Opened through the helper, this second form replaces the first in the global reference,
        // while the dialog still belongs to the first. If the dialog went by the global, the item
        // would land on the wrong order.
        QPointer<TFrmOS> other = openWorkForm(second);
        QCOMPARE(FrmOS.data(), other.data());
        addItem(dlg, "LIMPEZA", "2");
        QCOMPARE(storedTotal(c, order), money("71"));
        QCOMPARE(storedItems(c, order).size(), 1);
        QVERIFY(storedItems(c, second).isEmpty());
        QCOMPARE(storedTotal(c, second), Money());
        dlg->close();

        // The opener is passed in here and the filter set by hand, since the payment form is not
        // reached through F3.
        createForm(FrmFormaPgto, f.data());
        TFrmFormaPgto* pay = FrmFormaPgto;
        pay->TbOSConfPgto->setFilter(f->orderFilter());
        pay->TbOSConfPgto->setFiltered(true);
        pay->show();
        QApplication::setActiveWindow(pay);
        pay->TxtOpPgto->setFocus();
        type(pay->TxtOpPgto, "A VISTA");
        pay->TxtVlrRec->setFocus();
        type(pay->TxtVlrRec, "100");
        // Has to exist before the trigger, which prints the receipt before it returns.
        PreviewCloser closer;
        pay->Confirma->trigger();
        QCOMPARE(closer.reports.size(), 1);
        QVERIFY(findText(closer.reports[0].pages[0], orderNumberText(order)));
        QVERIFY(findText(closer.reports[0].pages[0], "Maria da Silva"));
        QVERIFY(!findText(closer.reports[0].pages[0], orderNumberText(second)));
        // The guarded pointers show which form is gone: that of the paid order turns null, and the
        // other stays visible with its order open.
        QTRY_VERIFY(f.isNull());
        QVERIFY(other && other->isVisible());
        QVERIFY(other->orderOpen());
        const QList<StoredOrder> stored = storedOrders(c);
        // The order from init was added first and is read back first, so index 0 is the one that
        // was paid.
        QVERIFY(stored[0].confirmed);
        QVERIFY(!stored[1].confirmed);
    }

    void shortcutHelp()
    {
        TFrmOS* f = openWorkForm(order);
        QTest::mouseClick(f->Image1, Qt::LeftButton);
        QCOMPARE(fx->seam->count(), 1);
        QCOMPARE(fx->seam->last(), messageBox("TFrmOS.Image1Click"));
    }

private:
    std::unique_ptr<OrdersFixture> fx;
    int order = 0;
};

QTEST_MAIN(TstWorkForm)
#include "tst_workform.moc"
