// A listing prints every row of its table, whatever the other forms of the program are doing:
// registers, the client picker, the order forms open in every state that filters, links or
// edits a table; and a second request for the listing made while it is being produced.
#include "WorkFormSupport.h"

#include "controls/FormRef.h"
#include "orders/UntAbertOS.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntFormaPgto.h"
#include "orders/UntListCliente.h"
#include "registers/UntCadCliente.h"
#include "registers/UntCadTS.h"
#include "registers/UntCadUsu.h"
#include "reports/UntQRepPrinCli.h"
#include "reports/UntQRepPrinTS.h"

#include <QLineEdit>
#include <QProgressDialog>

using namespace varko;
using namespace varko::test;

namespace {

// More rows than the quiet first pages, so the progress dialog shows and lets events run.
constexpr int kRows = 70;

// Texts are counted, not distinct values, so a row printed twice raises the result above kRows
// just as a lost row lowers it.
int printed(const ProducedReport& r, const QString& element)
{
    int n = 0;
    for (const ProducedPage& p : r.pages)
        n += int(textsOf(p, element).size());
    return n;
}

} // namespace

// The forms and both listings are reached through global pointers. A state left open by one test
// would therefore reach the next, which is why init and cleanup build and clear everything around
// each data row.
class TstListingRows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The fixture comes first, since the connection and the rows below depend on it.
        fx = std::make_unique<OrdersFixture>();
        Connection& c = Conect();
        {
            Transaction t(c);
            for (int i = 1; i <= kRows; ++i) {
                // Three digits give CLIENTE 001 to CLIENTE 070, so typing "CLIENTE 05" fits ten of
                // the clients, 050 to 059. The services are not padded: "SERVIÇO 3" fits 3 and 30
                // to 39.
                addClient(c, QString("CLIENTE %1").arg(i, 3, 10, QChar('0')), "1111");
                addService(c, QString("SERVIÇO %1").arg(i), "10");
            }
            t.commit();
        }
        order = addOrder(c, "CLIENTE 001");
        QRepPrinCli = new TQRepPrinCli(c, BusinessInfo{});
        QRepPrinTS = new TQRepPrinTS(c, BusinessInfo{});
    }
    void cleanup()
    {
        // The forms go first, while the listings and the fixture's database still exist; the
        // fixture goes last because the others use its connection.
        closeAllForms();
        delete QRepPrinCli;
        delete QRepPrinTS;
        fx.reset();
    }

    // The texts are more than labels: the test compares them word for word and by their
    // beginnings, so a renamed state must be changed there too or it would open nothing.
    void everyRowWhateverTheOtherFormsDo_data()
    {
        QTest::addColumn<QString>("state");
        for (const char* s :
             {"nothing open", "client register browsing", "client register locating",
              "client register inserting", "client register editing", "service register inserting",
              "service register locating", "user register editing",
              "client picker narrowed to a prefix", "opening form with a new order",
              "order prompt with a number typed", "work form on an order",
              "add-item dialog over the work form", "payment form over the work form",
              "everything at once"})
            QTest::newRow(s) << QString(s);
    }
    void everyRowWhateverTheOtherFormsDo()
    {
        QFETCH(QString, state);
        const bool all = state == "everything at once";
        // For "everything at once" this is true whatever the name, so the steps below pile up in
        // one run, except where an else keeps two of them apart.
        auto is = [&](const char* s) { return all || state == s; };
        if (state.startsWith("client register") || all) {
            showModeless(createForm(FrmCadCliente));
            if (is("client register locating"))
                QTest::keyClicks(FrmCadCliente->TxtLocCliente, "CLIENTE 05");
            // Inserting and editing exclude each other on this form. When everything is open at
            // once, the insert is the one that happens.
            if (is("client register inserting"))
                QTest::mouseClick(FrmCadCliente->BdcNovo, Qt::LeftButton);
            else if (is("client register editing"))
                QTest::mouseClick(FrmCadCliente->BdcAlterar, Qt::LeftButton);
        }
        if (state.startsWith("service register") || all) {
            showModeless(createForm(FrmCadTS));
            if (is("service register locating"))
                QTest::keyClicks(FrmCadTS->TxtLocCliente, "SERVIÇO 3");
            if (is("service register inserting"))
                QTest::mouseClick(FrmCadTS->BdcNovo, Qt::LeftButton);
        }
        if (is("user register editing")) {
            showModeless(createForm(FrmUsuario));
            QTest::mouseClick(FrmUsuario->BdcAlterar, Qt::LeftButton);
        }
        if (is("client picker narrowed to a prefix")) {
            showModeless(createForm(FrmListCli));
            QTest::keyClicks(FrmListCli->TxtLocCliente, "CLIENTE 02");
        }
        if (is("opening form with a new order")) {
            showModeless(createForm(FrmAbrtOS));
            QTest::mouseClick(FrmAbrtOS->BdcNovo, Qt::LeftButton);
        }
        if (is("order prompt with a number typed")) {
            showModeless(createForm(FrmConclusaoOS));
            FrmConclusaoOS->TxtNOS->setText(QString::number(order));
        }
        // Three states contain these words: the work form alone, and the add-item dialog and the
        // payment form over it. Both of those need the work form open first.
        if (state.contains("work form") || all) {
            QVERIFY(openWorkForm(order));
            if (is("add-item dialog over the work form"))
                QVERIFY(openAddItem());
            if (is("payment form over the work form")) {
                createForm(FrmFormaPgto, FrmOS.data());
                // The payment form's table gets the work form's own order filter, so a filtered
                // table is open while the listings are produced.
                FrmFormaPgto->TbOSConfPgto->setFilter(FrmOS->orderFilter());
                FrmFormaPgto->TbOSConfPgto->setFiltered(true);
                showModeless(FrmFormaPgto);
            }
        }
        QCOMPARE(printed(*QRepPrinCli->produce(), "TbPrintForn.Razao_Social"), kRows);
        QCOMPARE(printed(*QRepPrinTS->produce(), "TBTS.Descricao"), kRows);
        // And through the preview, as the main window shows them.
        PreviewCloser closer;
        QRepPrinCli->preview();
        QRepPrinTS->preview();
        // The closer was created before the two previews and gathers what they show, in the order
        // of the calls: clients first, then services.
        QCOMPARE(closer.reports.size(), 2);
        QCOMPARE(printed(closer.reports[0], "TbPrintForn.Razao_Social"), kRows);
        QCOMPARE(printed(closer.reports[1], "TBTS.Descricao"), kRows);
    }

    // While the progress dialog is up, events run: a second request for the same listing
    // (a key that reached the main window, say) must not re-read the table under the first.
    void aSecondRequestDuringProductionLeavesTheFirstWhole()
    {
        bool asked = false;
        QTimer poke;
        poke.setInterval(0);
        QObject::connect(&poke, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible() && !asked) {
                    // The flag is set before the second request, because that request may let
                    // events run and the timer would otherwise start yet another one from inside
                    // it.
                    asked = true;
                    PreviewCloser inner;
                    QRepPrinCli->preview();
                    // A failure here leaves only the lambda; the test is still marked as failed,
                    // and the first production carries on.
                    QCOMPARE(inner.reports.size(), 0); // nothing shown inside the first
                }
        });
        poke.start();
        const std::optional<ProducedReport> r = QRepPrinCli->produce();
        poke.stop();
        // This shows that the progress dialog did appear and the second request was made. Without
        // it the test could pass with nothing having interrupted the listing.
        QVERIFY(asked);
        QVERIFY(r);
        QCOMPARE(printed(*r, "TbPrintForn.Razao_Social"), kRows);
        // The last name on the last page must be CLIENTE 070, so the first listing ran on to the
        // end of the table after the interruption.
        QCOMPARE(textsOf(r->pages.back(), "TbPrintForn.Razao_Social").back(),
                 QString("CLIENTE %1").arg(kRows, 3, 10, QChar('0')));
    }

private:
    std::unique_ptr<OrdersFixture> fx;
    int order = 0;
};

QTEST_MAIN(TstListingRows)
#include "tst_listing_rows.moc"
