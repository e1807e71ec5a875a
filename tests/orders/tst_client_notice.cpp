// "Avisar cliente" on the work form and on the desk, on real tables of each engine: the
// address handed to the desktop is WhatsApp's for the client's mobile, with the shop's
// template filled in from the order as stored; a client without a mobile is told why, and
// nothing is opened.
#include "EngineTestMain.h"
#include "MessageTable.h"
#include "OpeningSupport.h"
#include "WorkFormSupport.h"

#include "controls/DesktopServices.h"
#include "data/Settings.h"
#include "data/ShopSettings.h"
#include "orders/AvisoCliente.h"
#include "orders/OrderStages.h"
#include "orders/UntConsultaOS.h"
#include "orders/UntOS.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QUrlQuery>

using namespace varko;
using namespace varko::test;

namespace {

int addOrderFor(Connection& c, const QString& client, const QString& total, bool paid = false)
{
    const int n = addRow(c, "TBL_Ordem_Servico",
                         {{"Cod_Cliente", client},
                          {"TOS", "ORDEM DE SERVIÇO"},
                          {"Desc_Equip", "NOTEBOOK"},
                          {"Desc_Prob", "NÃO LIGA"},
                          {"Data_Entrada", "20/12/2026"},
                          {"Valor_Nota_1", total},
                          {"Confirma", paid ? "True" : "False"}});
    recordStage(c, n, paid ? Stage::Entregue : Stage::Recebido, "ANA");
    return n;
}

QString textOf(const QUrl& url)
{
    return QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded);
}

} // namespace

class TstClientNotice : public QObject
{
    Q_OBJECT
public:
    explicit TstClientNotice(Engine e) : m_engine(e) {}

private slots:
    void init()
    {
        m_fx = std::make_unique<OrdersFixture>(m_engine);
        Settings::instance().setOverride(Settings::BusinessName, "Talvex Informática");
        desktop::testing::record(&m_opened);
        Connection& c = m_fx->db->connection();
        addClient(c, "MARIA CONCEIÇÃO", "(81) 98888-7777");
        addClient(c, "JOSÉ SANTOS", "(81) 3333-4444");
        addClient(c, "ANA LUIZA");
        QCOMPARE(addOrderFor(c, "MARIA CONCEIÇÃO", "R$150,00"), 1);
        QCOMPARE(addOrderFor(c, "JOSÉ SANTOS", "R$80,00"), 2);
        QCOMPARE(addOrderFor(c, "ANA LUIZA", "R$10,00"), 3);
        QCOMPARE(addOrderFor(c, "PEDRO NINGUÉM", "R$10,00"), 4);
        QCOMPARE(addOrderFor(c, "MARIA CONCEIÇÃO", "R$1.234,50", true), 5);
        addClient(c, "PAULO", "98765-4321");
        QCOMPARE(addOrderFor(c, "PAULO", "R$10,00"), 6);
    }
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QDialog"))
                w->close();
        QTRY_VERIFY(!FrmConsultaOS && !FrmOS);
        desktop::testing::record(nullptr);
        m_opened = {};
        m_fx.reset();
    }

    void workFormOpensWhatsAppWithTheDefaultText()
    {
        Connection& c = m_fx->db->connection();
        changeStage(c, 1, Stage::ProntoParaRetirada, "BETO", "BÁSICO");
        TFrmOS* f = openWorkForm(1);
        QVERIFY(f);
        // Beside the stage button, in the total's row; it takes no focus, so the form's keys
        // stay as they were.
        QCOMPARE(f->BdcAvisarCliente->text(), QString("A&visar cliente"));
        QCOMPARE(f->BdcAvisarCliente->parentWidget(), f->GroupBox3);
        QCOMPARE(f->BdcAvisarCliente->focusPolicy(), Qt::NoFocus);
        auto* row = qobject_cast<QHBoxLayout*>(f->GroupBox3->layout());
        QVERIFY(row);
        // After the stage's and the technician's report's buttons.
        QCOMPARE(row->indexOf(f->BdcLaudo), row->indexOf(f->BdcEtapa) + 1);
        QCOMPARE(row->indexOf(f->BdcAvisarCliente), row->indexOf(f->BdcLaudo) + 1);

        QTest::mouseClick(f->BdcAvisarCliente, Qt::LeftButton);
        QCOMPARE(m_opened.urls.size(), 1);
        const QUrl url = m_opened.urls[0];
        QCOMPARE(url.scheme(), QString("https"));
        QCOMPARE(url.host(), QString("wa.me"));
        QCOMPARE(url.path(), QString("/5581988887777"));
        QCOMPARE(textOf(url),
                 QString("Olá, MARIA CONCEIÇÃO! Aqui é da Talvex Informática.\nSua ordem de "
                         "serviço nº 00001 está na etapa: Pronto para retirada.\nValor total: "
                         "R$150,00.\nQualquer dúvida, estamos à disposição."));
        QCOMPARE(m_fx->seam->count(), 0);
    }

    void deskOpensTheChosenOrdersNotice()
    {
        // The shop's own template, the chosen order as stored (a paid one too).
        Connection& c = m_fx->db->connection();
        shopsettings::setValue(c, shopsettings::kWhatsAppTemplate,
                               "{cliente}: OS {os} ({etapa}) = {total} & pronto? #{loja}");
        TFrmConsultaOS* desk = openDesk();
        QCOMPARE(desk->BdcAvisarCliente->text(), QString("Avisar c&liente"));
        const int row = desk->Ordens->rowOf(5);
        QVERIFY(row >= 0);
        desk->GridOrdens->setCurrentIndex(desk->Ordens->index(row, 0));
        QVERIFY(desk->BdcAvisarCliente->isEnabled());
        QTest::mouseClick(desk->BdcAvisarCliente, Qt::LeftButton);
        QCOMPARE(m_opened.urls.size(), 1);
        QCOMPARE(m_opened.urls[0].path(), QString("/5581988887777"));
        QCOMPARE(textOf(m_opened.urls[0]),
                 QString("MARIA CONCEIÇÃO: OS 00005 (Entregue) = R$1.234,50 & pronto? "
                         "#Talvex Informática"));
        // Signs of the text are encoded: they cannot add parameters or a fragment.
        QCOMPARE(QUrlQuery(m_opened.urls[0]).queryItems().size(), 1);
        QVERIFY(m_opened.urls[0].fragment().isNull());
    }

    void clientWithoutMobileIsTold_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("where");
        QTest::newRow("landline") << 2 << "avisarCliente: landline";
        QTest::newRow("no telephone") << 3 << "avisarCliente: no telephone";
        QTest::newRow("client not registered") << 4 << "avisarCliente: client not registered";
        QTest::newRow("no area code") << 6 << "avisarCliente: no area code";
    }
    void clientWithoutMobileIsTold()
    {
        QFETCH(int, order);
        QFETCH(QString, where);
        TFrmConsultaOS* desk = openDesk();
        desk->GridOrdens->setCurrentIndex(desk->Ordens->index(desk->Ordens->rowOf(order), 0));
        desk->BdcAvisarClienteClick();
        QCOMPARE(m_fx->seam->count(), 1);
        QCOMPARE(m_fx->seam->last(), messageBox(where));
        QVERIFY(m_opened.urls.isEmpty());
    }

    void firstMobileOfTheClientsOfThatName()
    {
        // Two rows with the client's name: the first has a landline and no mobile, the
        // second a mobile beside a landline.
        Connection& c = m_fx->db->connection();
        addClient(c, "JOSÉ SANTOS", "(81) 3222-1111 / 81 9 9777-6666");
        const ClientNotice n = clientNotice(c, 2, "Loja");
        QVERIFY2(n.refusal.isEmpty(), qPrintable(n.refusal));
        QCOMPARE(n.url.path(), QString("/5581997776666"));
        // An order that is not there (deleted by another copy).
        QCOMPARE(clientNotice(c, 99, "Loja").refusal,
                 QString("A Ordem de Serviço 00099 não foi encontrada."));
    }

private:
    TFrmConsultaOS* openDesk()
    {
        TFrmConsultaOS* desk = createForm(FrmConsultaOS);
        desk->setUser("ANA", "BÁSICO");
        showModeless(desk);
        desk->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(desk)); }();
        QCoreApplication::processEvents();
        return desk;
    }

    Engine m_engine;
    std::unique_ptr<OrdersFixture> m_fx;
    desktop::testing::Recorder m_opened;
};

VARKO_ENGINE_TEST_MAIN(QApplication, TstClientNotice)
#include "tst_client_notice.moc"
