// PIX on the payment receipt, produced from real tables and exported to a real PDF: the QR
// code read back from the PDF's page by zbarimg holds the BR Code of the order's total, and
// its "copia e cola" text is printed beside it; with no key, on the opening receipt and for
// an order with nothing to pay the receipt prints exactly as without the band.
#include "PageTexts.h"
#include "TestDatabase.h"

#include "data/Clock.h"
#include "data/Money.h"
#include "data/Pix.h"
#include "data/Settings.h"
#include "data/ShopSettings.h"
#include "orders/ReceiptPix.h"
#include "orders/UntQrepAbertOS.h"
#include "print/PageDrawing.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace varko;
using namespace varko::test;

namespace {

const QString kKey = "loja.talvex@example.com";

// What zbarimg reads in the first page of the PDF, rendered by pdftoppm at `dpi`.
QString decodedQr(const QString& pdf, int dpi)
{
    // The resolution goes into the file name so that two renderings of one PDF do not overwrite
    // each other: "pix.pdf" at 300 becomes "pix.pdf-300", and pdftoppm itself adds ".png" to it.
    const QString stem = pdf + QString("-%1").arg(dpi);
    QProcess render;
    render.start("pdftoppm", {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-png",
                              "-singlefile", pdf, stem});
    // A failed tool ends the whole test program through qFatal, because QVERIFY returns no value
    // and cannot be used in a function that returns a QString.
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
        qFatal("pdftoppm failed: %s", render.readAllStandardError().constData());
    QProcess zbar;
    // The order of the -S options matters: the first turns every kind of code off, the second
    // turns QR codes back on. With --raw the output is the bare payload, without the prefix naming
    // the kind of code.
    zbar.start("zbarimg", {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", stem + ".png"});
    // Only a hang is fatal here. A page with no readable code gives an empty string, which then
    // fails the caller's comparison with the payload.
    if (!zbar.waitForFinished(60000))
        qFatal("zbarimg did not finish");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The pointer leads into `r` itself, so the report must outlive it. Null means that no page
// carries the PIX image, which some tests check for.
const PageImage* qrOf(const ProducedReport& r)
{
    for (const ProducedPage& p : r.pages)
        for (const PageImage& i : p.images)
            if (i.element == "QRCodePix")
                return &i;
    return nullptr;
}

} // namespace

// Each test follows the same order: store the PIX settings, add an order and its items, prepare()
// the receipt for that order, then produce() its pages. receiptPix() is asked afterwards and
// answers for the order last prepared.
class TstReceiptPix : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before every test function and every data row, so each starts with a new
    // database and no PIX key stored.
    void init()
    {
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        BusinessInfo b;
        b.name = "Talvex Informática";
        m_receipt = std::make_unique<TQRAbertOS>(m_db->connection(), b);
        // Orders name their client by this text and not by a number, so it must stay equal to the
        // Cod_Cliente that addOrder() writes.
        addRow(m_db->connection(), "TbCliente",
               {{"Razao_Social", "MARIA CONCEIÇÃO"}, {"Fone", "(81) 98888-7777"}});
    }
    void cleanup()
    {
        // The receipt was built on the database's connection, so it goes first.
        m_receipt.reset();
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    void qrCodeOnThePdfHoldsTheTotal()
    {
        // The name has 26 characters and accents, the city one accent. The BR Code allows 25
        // characters for the name, so the payload is expected to hold "Talvex Assistencia Tecnic"
        // and "Jaboatao".
        setPix(kKey, "Talvex Assistência Técnica", "Jaboatão");
        const int n = addOrder("R$1.234,56");
        addItem(n, "Formatação", "1234,56");
        m_receipt->prepare(n, ReceiptKind::Payment);
        const ProducedReport r = *m_receipt->produce();
        QCOMPARE(r.pageCount(), 1);

        // The order number is padded to five digits, so order 1 gives "00001".
        const QString number = QString("%1").arg(n, 5, 10, QChar('0'));
        const QString expected = pix::staticPayload({kKey, "Talvex Assistencia Tecnic", "Jaboatao"},
                                                    Money::parse("1234,56"), number);
        // Each BR Code field is an identifier, a two-digit length and the value: field 54, 07
        // characters, "1234.56".
        QVERIFY(expected.contains("54071234.56"));
        // Field 62 is 09 characters long: its inner field 05, the length 05 and the five digits of
        // the order number, 2 + 2 + 5.
        QVERIFY(expected.contains("62090505" + number));
        const std::optional<ReceiptPix> pix = receiptPix(*m_receipt);
        QVERIFY(pix);
        QCOMPARE(pix->payload, expected);

        // The band follows the receipt's own summary, whole on the page, the QR code a square.
        const ProducedPage& page = r.pages[0];
        const PageImage* qr = qrOf(r);
        QVERIFY(qr);
        QCOMPARE(qr->box.width(), qr->box.height());
        const PageText* signature = findText(page, "Assis. Responsavel");
        QVERIFY(signature);
        QVERIFY(qr->box.top() > signature->box.bottom());
        QVERIFY(qr->box.bottom() <= r.page.length - r.page.bottomMargin);
        QVERIFY(findText(page, "Pague com PIX"));
        QVERIFY(findText(page, "Valor: R$1.234,56"));
        QVERIFY(findText(page, "Chave: " + kKey));
        QVERIFY(findText(page, "PIX copia e cola:"));
        // The text must wrap over several lines, and joining them with nothing between must give
        // the payload back: a blank, a hyphen or a lost character at a line break would make the
        // pasted code useless.
        const QStringList lines = textsOf(page, "CopiaEColaPix");
        QVERIFY(lines.size() > 1);
        QCOMPARE(lines.join(QString()), expected);
        for (const PageText& t : page.texts)
            QVERIFY2(t.box.right() <= r.page.width - r.page.rightMargin + 1e-6, qPrintable(t.text));

        // Read back from the PDF as a phone's camera would, at the resolutions of a printer
        // and of a fax-like scan.
        const QString pdf = m_dir.filePath("pix.pdf");
        QString error;
        QVERIFY2(exportPdf(r, pdf, &error), qPrintable(error));
        QCOMPARE(decodedQr(pdf, 300), expected);
        QCOMPARE(decodedQr(pdf, 150), expected);
    }

    void onTheRollToo()
    {
        // The 80 mm roll's payment receipt ends with the same band, inside its 72 mm.
        Settings::instance().setOverride(Settings::ReceiptPaper, "80mm");
        setPix(kKey, "Talvex", "Recife");
        const int n = addOrder("R$150,00");
        addItem(n, "Formatação", "150");
        m_receipt->prepare(n, ReceiptKind::Payment);
        const ProducedReport r = *m_receipt->produce();
        // Settings is shared by the whole process and cleanup() does not reset the paper. No check
        // stands between setting and clearing it, so a failed one cannot leave the roll on for the
        // next test.
        Settings::instance().setOverride(Settings::ReceiptPaper, QString());
        QCOMPARE(r.page.width, 80.0);
        const PageImage* qr = qrOf(r);
        QVERIFY(qr);
        const double left = r.page.leftMargin, right = r.page.width - r.page.rightMargin;
        QVERIFY(qr->box.left() >= left && qr->box.right() <= right);
        // The lines are gathered over all pages, in order, so the comparison holds wherever the
        // text is split.
        QStringList copy;
        for (const ProducedPage& p : r.pages) {
            copy += textsOf(p, "CopiaEColaPix");
            for (const PageText& t : p.texts)
                QVERIFY2(t.box.left() >= left - 1e-6 && t.box.right() <= right + 1e-6,
                         qPrintable(t.text));
        }
        const QString expected = receiptPix(*m_receipt)->payload;
        QCOMPARE(copy.join(QString()), expected);
        const QString pdf = m_dir.filePath("roll.pdf");
        QVERIFY(exportPdf(r, pdf));
        QCOMPARE(decodedQr(pdf, 300), expected);
    }

    void travelChargeInTheTotal()
    {
        // The total the payment stored, the travel charge added to it.
        setPix("+55 81 98888-7777", "Talvex", "Recife");
        // The stored total already includes the charge: 150 for the item plus 10 is 160. A payload
        // of 170.00 would mean the charge was added twice, 150.00 that it was left out.
        const int n = addOrder("R$160,00", "R$10,00");
        addItem(n, "Visita", "150");
        m_receipt->prepare(n, ReceiptKind::Payment);
        const ProducedReport r = *m_receipt->produce();
        QVERIFY(qrOf(r));
        QVERIFY(findText(r.pages[0], "Valor: R$160,00"));
        QVERIFY(receiptPix(*m_receipt)->payload.contains("5406160.00"));
    }

    void printedAsBeforeWithoutPix_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("payment");
        QTest::newRow("no key") << ""
                                << "Talvex"
                                << "R$150,00" << true;
        QTest::newRow("opening receipt") << kKey << "Talvex"
                                         << "R$150,00" << false;
        QTest::newRow("nothing to pay") << kKey << "Talvex"
                                        << "R$0,00" << true;
        // This amount would be written "10000000000.00", 14 characters, while the BR Code's amount
        // field holds 13 at most, up to 9999999999.99.
        QTest::newRow("beyond the BR Code's amount")
            << kKey << QString("Talvex") << QString("R$10.000.000.000,00") << true;
        QTest::newRow("no receiver") << kKey << ""
                                     << "R$150,00" << true;
        // The last check digit is wrong (25 would be right), so setPix() stores the text as typed
        // and the receipt has to turn it down by itself.
        QTest::newRow("key stored wrong") << "529.982.247-26"
                                          << "Talvex"
                                          << "R$150,00" << true;
    }
    void printedAsBeforeWithoutPix()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, total);
        QFETCH(bool, payment);
        // With an empty key nothing is stored at all, neither name nor city, as in a shop that
        // never set up PIX.
        if (!key.isEmpty())
            setPix(key, name, "Recife");
        const int n = addOrder(total);
        addItem(n, "Formatação", "150");
        const ReceiptKind kind = payment ? ReceiptKind::Payment : ReceiptKind::Opening;
        m_receipt->prepare(n, kind);
        const ProducedReport with = *m_receipt->produce();
        QVERIFY(!qrOf(with));
        QVERIFY(!receiptPix(*m_receipt));
        // The same receipt with no PIX band at all.
        auto& bands = m_receipt->model().bands;
        bands.erase(std::remove_if(bands.begin(), bands.end(),
                                   [](const Band& b) { return b.name == "QRBandPix"; }),
                    bands.end());
        m_receipt->prepare(n, kind);
        const ProducedReport without = *m_receipt->produce();
        // Whole reports are compared, so an empty gap left by the hidden band would fail as well
        // as a stray text.
        QVERIFY(with == without);
    }

    void secondCopyKeepsTheQrCode()
    {
        // The second copy shows the first printing's pages: the QR code of the total then,
        // even after the key was changed.
        setPix(kKey, "Talvex", "Recife");
        const int n = addOrder("R$150,00");
        addItem(n, "Formatação", "150");
        m_receipt->prepare(n, ReceiptKind::Payment);
        const ProducedReport first = *m_receipt->produce();
        keepReceipt(m_db->connection(), n, ReceiptKind::Payment, first);
        // Another valid key and another name: a receipt produced anew would now carry a different
        // QR code, so equal images show that the kept pages were used.
        setPix("52998224725", "Outra", "Recife");
        const std::optional<ProducedReport> copy = m_receipt->secondCopy(n, ReceiptKind::Payment);
        QVERIFY(copy);
        QVERIFY(qrOf(*copy));
        QCOMPARE(qrOf(*copy)->image, qrOf(first)->image);
    }

    void longReceiptCarriesTheBandWhole()
    {
        // Items enough to leave no room for the band after the summary: it starts the next
        // page, whole, below the line that names the order.
        setPix(kKey, "Talvex", "Recife");
        const int n = addOrder("R$900,00");
        for (int i = 0; i < 9; ++i)
            addItem(n, QString("Serviço %1").arg(i + 1), "100");
        m_receipt->prepare(n, ReceiptKind::Payment);
        const ProducedReport r = *m_receipt->produce();
        QCOMPARE(r.pageCount(), 2);
        QVERIFY(r.pages[1].images.size() == 1);
        const PageImage& qr = r.pages[1].images[0];
        QCOMPARE(qr.element, QString("QRCodePix"));
        QVERIFY(qr.box.bottom() <= r.page.length - r.page.bottomMargin);
        QVERIFY(findText(r.pages[0], "Assis. Responsavel"));
        QVERIFY(findText(r.pages[1], "Pague com PIX"));
        const QString pdf = m_dir.filePath("long.pdf");
        QVERIFY(exportPdf(r, pdf));
        // decodedQr() renders only the first page, and here the QR code is on the second.
        QProcess render;
        render.start("pdftoppm",
                     {"-r", "300", "-f", "2", "-l", "2", "-png", "-singlefile", pdf, pdf + "-2"});
        QVERIFY(render.waitForFinished(60000) && render.exitCode() == 0);
        QProcess zbar;
        zbar.start("zbarimg", {"--quiet", "--raw", pdf + "-2.png"});
        QVERIFY(zbar.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(),
                 receiptPix(*m_receipt)->payload);
    }

private:
    void setPix(const QString& key, const QString& name, const QString& city)
    {
        Connection& c = m_db->connection();
        const pix::KeyCheck k = pix::checkKey(key);
        // A valid key is stored in the form checkKey() returns, an invalid one unchanged, so that
        // tests can also put a bad key in the table.
        shopsettings::setValue(c, shopsettings::kPixKey, k.ok() ? k.key : key);
        shopsettings::setValue(c, shopsettings::kPixReceiverName, name);
        shopsettings::setValue(c, shopsettings::kPixReceiverCity, city);
    }
    // Returns the number of the new order, which addItem() and prepare() need. The total is stored
    // as given and not worked out from the items, so each test chooses amounts that agree.
    int addOrder(const QString& total, const QString& charge = "R$0,00")
    {
        return addRow(m_db->connection(), "TBL_Ordem_Servico",
                      {{"Cod_Cliente", "MARIA CONCEIÇÃO"},
                       {"TOS", "ORDEM DE SERVIÇO"},
                       {"Desc_Equip", "Notebook"},
                       {"Desc_Prob", "Não liga"},
                       {"Data_Entrada", "22/12/2026"},
                       {"Deslocamento", charge},
                       {"Valor_Nota_1", total},
                       {"Confirma", "True"}});
    }
    // The quantity is fixed at 1, so one price serves as both unit price and subtotal. The order's
    // total is left untouched.
    void addItem(int order, const QString& name, const QString& price)
    {
        addRow(m_db->connection(), "TBL_Itens_Ordem_Servico",
               {{"Cod_Ordem", QString::number(order)},
                {"Nome", name},
                {"Val_Unit", price},
                {"Qtd", "1"},
                {"Sub_Total", price}});
    }

    // One folder serves the whole run, so each test that exports uses a PDF name of its own.
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TQRAbertOS> m_receipt;
};

QTEST_MAIN(TstReceiptPix)
#include "tst_receipt_pix.moc"
