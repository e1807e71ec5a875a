// The settings dialog's "PIX" and "WhatsApp" pages on a real database: the key read by its
// kind as it is typed, each kind's refusal on Ok with nothing stored, the key stored as the
// PIX directory writes it, and the notice's template stored only when it is the shop's own.
#include "MessageTable.h"
#include "TestDatabase.h"

#include "app/PixPages.h"
#include "app/UntConfiguracoes.h"
#include "controls/MessageBox.h"
#include "data/ShopSettings.h"
#include "data/WhatsApp.h"

#include <QApplication>
#include <QTest>
#include <memory>

using namespace varko;
using namespace varko::test;

// Each test runs on a database and message seam of its own, opens the real dialog through open(),
// types into the pages and presses Ok by calling BdcOkClick(). Results are then read from the
// seam, the widgets and the stored settings.
class TstPixPages : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        m_seam = std::make_unique<msg::testing::Seam>();
    }
    // The dialog goes first because it was built on the database's connection, which must outlive
    // it. Deleting it is harmless when the pointer is already null.
    void cleanup()
    {
        delete m_dialog;
        m_seam.reset();
        m_db.reset();
    }

    // With nothing stored, the key's label says there is no key and the template box shows the
    // default text. The other tests rely on this page order, as they fetch the pages by index.
    void pagesComeFirstInTheDialog()
    {
        open();
        QVERIFY(m_dialog->TabPaginas->count() >= 2);
        QCOMPARE(m_dialog->TabPaginas->tabText(0), QString("PIX"));
        QCOMPARE(m_dialog->TabPaginas->tabText(1), QString("WhatsApp"));
        QCOMPARE(pixPage()->LblTipoChave->text(),
                 QString("Sem chave: o recibo de pagamento sai sem PIX."));
        QCOMPARE(whatsAppPage()->TxtModelo->toPlainText(), whatsapp::kDefaultTemplate);
    }

    void keyReadAsItIsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The check digits of 529982247 are 2 and 5: the weighted sums 295 and 347 leave 9 and 6
        // when divided by 11, and 11 minus each gives 2 and 5. The next row ends in 26 and so
        // fails on the last digit alone.
        QTest::newRow("CPF") << "529.982.247-25"
                             << "Chave de CPF: 52998224725";
        QTest::newRow("CPF wrong") << "529.982.247-26"
                                   << "O CPF \"529.982.247-26\" não é válido: os dígitos "
                                      "verificadores não conferem.";
        QTest::newRow("CNPJ") << "11.222.333/0001-81"
                              << "Chave de CNPJ: 11222333000181";
        // Capitals are typed on purpose: the label shows the address in lower case.
        QTest::newRow("e-mail") << "Loja@Talvex.com.br"
                                << "Chave de e-mail: loja@talvex.com.br";
        QTest::newRow("mobile") << "+55 81 98888-7777"
                                << "Chave de celular: +5581988887777";
        // After +55 and the area code 81 come eight digits starting with 3, where the accepted
        // mobile above has nine starting with 9. The message quotes the key as typed, punctuation
        // included.
        QTest::newRow("landline") << "+55 81 3333-4444"
                                  << "A chave PIX de celular \"+55 81 3333-4444\" não é um celular "
                                     "válido.\nDigite o celular com +55 e o DDD, por exemplo +55 "
                                     "11 98765-4321.";
        QTest::newRow("random key") << "123e4567-e89b-12d3-a456-426614174000"
                                    << "Chave aleatória: 123e4567-e89b-12d3-a456-426614174000";
    }
    void keyReadAsItIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        open();
        // The keys arrive one by one, so the label is also updated for each unfinished key on the
        // way. Only the text after the last one is compared.
        QTest::keyClicks(pixPage()->TxtChavePix, typed);
        QCOMPARE(pixPage()->LblTipoChave->text(), shown);
    }

    // Each row spoils one field and leaves the other two good. "where" names the expected entry in
    // the message table, and "focus" is the object name of the field that must receive the cursor.
    void okRefusesAndStoresNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("focus");
        QTest::newRow("CPF") << "529.982.247-26"
                             << "Talvex"
                             << "Recife"
                             << "TFrmConfiguracoes.BdcOkClick: PIX key CPF"
                             << "TxtChavePix";
        // Three spaces are not an empty text, yet they must be refused like one.
        QTest::newRow("no name") << "529.982.247-25"
                                 << "   "
                                 << "Recife"
                                 << "TFrmConfiguracoes.BdcOkClick: PIX receiver name"
                                 << "TxtRecebedor";
        // A combining acute accent with no letter under it: the field is not empty, but it holds
        // nothing that could serve as a city.
        QTest::newRow("only accents' marks") << "529.982.247-25"
                                             << "Talvex"
                                             << "\u0301"
                                             << "TFrmConfiguracoes.BdcOkClick: PIX receiver city"
                                             << "TxtCidadePix";
    }
    void okRefusesAndStoresNothing()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, city);
        QFETCH(QString, where);
        QFETCH(QString, focus);
        open();
        // Starting from the WhatsApp page makes the later check meaningful, since the refusal
        // itself has to bring the PIX page to the front.
        m_dialog->TabPaginas->setCurrentIndex(1);
        pixPage()->TxtChavePix->setText(key);
        pixPage()->TxtRecebedor->setText(name);
        pixPage()->TxtCidadePix->setText(city);
        m_dialog->BdcOkClick();
        QCOMPARE(m_seam->last(), messageBox(where));
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->TabPaginas->currentWidget(), pixPage());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // No value at all, which differs from an empty one. In the rows where the key is valid it
        // must still not be stored, because one bad field holds back the whole page.
        QVERIFY(!shopsettings::value(m_db->connection(), shopsettings::kPixKey));
    }

    void storedAndShownAgain()
    {
        open();
        // The spaces around the key and its punctuation are dropped on storing, leaving
        // 52998224725, while the receiver's name and city keep their accents.
        pixPage()->TxtChavePix->setText(" 529.982.247-25 ");
        pixPage()->TxtRecebedor->setText("Talvex Assistência");
        pixPage()->TxtCidadePix->setText("Jaboatão");
        whatsAppPage()->TxtModelo->setPlainText("Oi {cliente}, OS {os} pronta!");
        m_dialog->BdcOkClick();
        // An accepted Ok shows no message and closes the dialog.
        QCOMPARE(m_seam->count(), 0);
        QVERIFY(!m_dialog->isVisible());
        Connection& c = m_db->connection();
        QCOMPARE(shopsettings::value(c, shopsettings::kPixKey), QString("52998224725"));
        QCOMPARE(shopsettings::value(c, shopsettings::kPixReceiverName),
                 QString("Talvex Assistência"));
        QCOMPARE(shopsettings::value(c, shopsettings::kPixReceiverCity), QString("Jaboatão"));
        QCOMPARE(shopsettings::value(c, shopsettings::kWhatsAppTemplate),
                 QString("Oi {cliente}, OS {os} pronta!"));

        // A new dialog has to fill its fields from the database, so what it shows proves the
        // values were stored and not just left in the old widgets.
        delete m_dialog;
        open();
        QCOMPARE(pixPage()->TxtChavePix->text(), QString("52998224725"));
        QCOMPARE(pixPage()->LblTipoChave->text(), QString("Chave de CPF: 52998224725"));
        QCOMPARE(whatsAppPage()->TxtModelo->toPlainText(),
                 QString("Oi {cliente}, OS {os} pronta!"));
        // The receiver's fields hold what the BR Code takes.
        QCOMPARE(pixPage()->TxtRecebedor->maxLength(), 25);
        QCOMPARE(pixPage()->TxtCidadePix->maxLength(), 15);

        // Back to the default text, and no key: nothing of the shop's own is kept.
        QTest::mouseClick(whatsAppPage()->BdcPadrao, Qt::LeftButton);
        QCOMPARE(whatsAppPage()->TxtModelo->toPlainText(), whatsapp::kDefaultTemplate);
        // The name and city stay filled in: a page without a key is accepted all the same.
        pixPage()->TxtChavePix->clear();
        m_dialog->BdcOkClick();
        QCOMPARE(m_seam->count(), 0);
        // Both settings now hold an empty text and are not absent, as comparing with a missing
        // value would fail here. The default template is thus not stored as if it were the shop's
        // own.
        QCOMPARE(shopsettings::value(c, shopsettings::kWhatsAppTemplate), QString());
        QCOMPARE(shopsettings::value(c, shopsettings::kPixKey), QString());
    }

    void templateTooLong()
    {
        open();
        // A text of 1001 characters is refused: the dialog shows the WhatsApp page and no template
        // is stored.
        whatsAppPage()->TxtModelo->setPlainText(QString(1001, 'a'));
        m_dialog->BdcOkClick();
        QCOMPARE(m_seam->last(),
                 messageBox("TFrmConfiguracoes.BdcOkClick: WhatsApp text too long"));
        QCOMPARE(m_dialog->TabPaginas->currentWidget(), whatsAppPage());
        QVERIFY(!shopsettings::value(m_db->connection(), shopsettings::kWhatsAppTemplate));
    }

private:
    // The dialog has no parent, so the test owns it, and an earlier one must be deleted before
    // calling this again. It is made the active window because QApplication::focusWidget() reports
    // a widget only while the application has the focus.
    void open()
    {
        m_dialog = new TFrmConfiguracoes(nullptr, m_db->connection());
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog);
    }
    // The cast gives null if another kind of page stands at this index, and the callers use the
    // result unchecked.
    PixSettingsPage* pixPage() const { return qobject_cast<PixSettingsPage*>(m_dialog->page(0)); }
    WhatsAppSettingsPage* whatsAppPage() const
    {
        return qobject_cast<WhatsAppSettingsPage*>(m_dialog->page(1));
    }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
    // QPointer turns null by itself when the dialog is deleted, so a test may delete it midway and
    // cleanup() can still run its own delete.
    QPointer<TFrmConfiguracoes> m_dialog;
};

QTEST_MAIN(TstPixPages)
#include "tst_pix_pages.moc"
