// The receipt on an 80 mm roll: orders of 1, 13 and 53 items, at opening and at payment,
// exported to PDF and read back with poppler: the page 80 mm wide and as long as its
// content, every word inside the 72 mm column, no two words over each other, long texts
// wrapped whole, each item's quantity and subtotal, the payment's lines, the signature line.
// The paper is this PC's setting; the sheet stays as it was.
#include "MessageTable.h"
#include "PdfWords.h"
#include "PageTexts.h"
#include "TestDatabase.h"

#include "data/Clock.h"
#include "data/Money.h"
#include "data/Payments.h"
#include "data/Settings.h"
#include "orders/ReceiptPaperPage.h"
#include "orders/UntQrepAbertOS.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace varko;
using namespace varko::test;

namespace {

const QString kShop = "Talvex Informática Assistência Técnica em Computadores e Redes Ltda";
const QString kClient = "Maria Aparecida dos Santos Albuquerque de Vasconcelos Cavalcanti";
const QString kAddress = "Rua Professor Doutor Joaquim Nabuco de Araújo, 1234, apto 501";
const QString kEquip = "Notebook Dell Inspiron 15 3000 série 3511, carregador original, "
                       "capa preta e mouse sem fio";
const QString kProblem = "Não liga desde a queda de energia; antes esquentava muito e "
                         "desligava sozinho depois de uns vinte minutos de uso";

BusinessInfo business()
{
    BusinessInfo b;
    b.name = kShop;
    b.addressLine = "Rua do Sol, 10 - Centro - Recife/PE";
    b.phoneLine = "Fone: (81) 3333-4444";
    return b;
}

// The item's description: every seventh one too long for one line.
QString itemName(int i)
{
    QString name = QString("Serviço %1").arg(i);
    if (i % 7 == 1)
        name += " de formatação completa com instalação de programas e cópia de segurança";
    return name;
}

// The words of the texts, blanks aside: what the PDF must hold of them.
QString words(const QString& text)
{
    return text.simplified();
}

} // namespace

class TstReceiptRoll : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        m_receipt = std::make_unique<TQRAbertOS>(m_db->connection(), business());
        Settings::instance().setOverride(Settings::ReceiptPaper, "80mm");
    }
    void cleanup()
    {
        Settings::instance().setOverride(Settings::ReceiptPaper, QString());
        m_receipt.reset();
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    void rollReceiptInPdf_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("payment");
        // No items: the opening form's receipt.
        for (const int n : {0, 1, 13, 53})
            for (const bool payment : {false, true})
                QTest::addRow("%d items, %s", n, payment ? "payment" : "opening") << n << payment;
    }
    void rollReceiptInPdf()
    {
        QFETCH(int, items);
        QFETCH(bool, payment);
        const int order = addOrder(items);
        if (payment) {
            Transaction tx(m_db->connection());
            payments::recordPayment(m_db->connection(), order, "A VISTA", payments::kPix, "ANA");
            tx.commit();
        }
        const ReceiptKind kind = payment ? ReceiptKind::Payment : ReceiptKind::Opening;
        m_receipt->prepare(order, kind);
        QCOMPARE(m_receipt->paper(), ReceiptPaper::Roll80);
        const ProducedReport r = *m_receipt->produce();
        QCOMPARE(r.pageCount(), 1);
        QCOMPARE(r.page.width, 80.0);
        QCOMPARE(r.title, QString("...::: VARKO - Recibo de Abertura de Ordem de Serviço :::..."));
        const ProducedPage& p = r.pages[0];

        // As produced: nothing cut, nothing below 8 points, everything inside the column,
        // the page ending under the last line.
        double lowest = 0;
        for (const PageText& t : p.texts) {
            QVERIFY2(t.cutAt == 0, qPrintable("cut: " + t.text));
            QVERIFY2(t.font.pointSize >= 8, qPrintable(t.text));
            QVERIFY2(t.box.left() >= 4 - 1e-6 && t.box.right() <= 76 + 1e-6,
                     qPrintable(
                         QString("%1: %2 to %3").arg(t.text).arg(t.box.left()).arg(t.box.right())));
            lowest = qMax(lowest, t.box.bottom());
        }
        QVERIFY2(r.page.length > lowest && r.page.length < lowest + 12,
                 qPrintable(QString("%1 after %2").arg(r.page.length).arg(lowest)));

        // Long texts whole, wrapped over lines of their own.
        const auto whole = [&](const QString& element) {
            return words(textsOf(p, element).join(' '));
        };
        QCOMPARE(whole("TbQrepAberOS.Cod_Cliente"), kClient);
        QCOMPARE(whole("TbCliente.Endereco"), kAddress);
        QCOMPARE(whole("TbQrepAberOS.Desc_Equip"), kEquip);
        QCOMPARE(whole("TbQrepAberOS.Desc_Prob"), kProblem);
        QVERIFY(textsOf(p, "TbQrepAberOS.Desc_Prob").size() >= 2);
        QVERIFY(words(textsOf(p, kShop).join(' ')) == kShop);

        // Each item: its whole description, its quantity times its unit price, its subtotal.
        QStringList names, lines, subtotals;
        for (int i = 1; i <= items; ++i) {
            names << itemName(i);
            lines << QString("%1 x %2").arg(qty(i)).arg(unit(i).toString());
            subtotals << unit(i).multiplied(qty(i)).toString();
        }
        QCOMPARE(whole("TbItemServico.Nome"), words(names.join(' ')));
        for (int i = 0; i < items; ++i) {
            QVERIFY2(findText(p, lines[i]), qPrintable(lines[i]));
            QVERIFY2(findText(p, subtotals[i]), qPrintable(subtotals[i]));
        }
        // The total with its dots, the acknowledgement, the signature line and its caption.
        QVERIFY(findText(p, "R$9.999,99"));
        bool dots = false;
        for (const PageText& t : p.texts)
            dots = dots || t.text.startsWith("Valor Total ....");
        QVERIFY(dots);
        QCOMPARE(whole("Recebemos da Talvex Software a mercadoria e/ou serviços constantes "
                       "neste controle."),
                 QString("Recebemos da Talvex Software a mercadoria e/ou serviços constantes "
                         "neste controle."));
        QVERIFY(findText(p, "Assis. Responsavel"));
        const PageText* signature = nullptr;
        for (const PageText& t : p.texts)
            if (t.text.startsWith("_____"))
                signature = &t;
        QVERIFY(signature && signature->text.size() >= 40);
        // The payment's lines, only on its receipt.
        for (const auto& [caption, value] :
             std::vector<std::pair<QString, QString>>{{"Deslocamento", "R$15,00"},
                                                      {"Opção de Pgto.", "A VISTA"},
                                                      {"Forma de Pgto.", "CREDIÁRIO NO CARNÊ"},
                                                      {"Vlr. Recebido", "R$10.000,00"},
                                                      {"Troco", "R$0,01"},
                                                      {"Meio de Pgto.", "PIX"}}) {
            QCOMPARE(bool(findText(p, caption)), payment);
            QCOMPARE(bool(findText(p, value)), payment);
        }

        // Kept as the first printing and read back the same, for the second copy.
        keepReceipt(m_db->connection(), order, kind, r);
        QVERIFY(keptReceipt(m_db->connection(), order, kind) == r);

        // The PDF: one page 80 mm wide and as long as the produced one; every word inside the
        // 72 mm and on the page, no two words over each other, every produced text where it
        // was placed.
        QTemporaryDir dir;
        const QString pdf = dir.filePath("recibo.pdf");
        QString error;
        QVERIFY2(m_receipt->exportPdf(pdf, nullptr, &error), qPrintable(error));
        QCOMPARE(pdfPages(pdf), 1);
        static const QRegularExpression size(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)");
        const auto m = size.match(pdfInfo(pdf));
        const double mm = 25.4 / 72.0;
        QVERIFY(qAbs(m.captured(1).toDouble() * mm - 80.0) < 0.2);
        QVERIFY(qAbs(m.captured(2).toDouble() * mm - r.page.length) < 0.2);
        const std::vector<PdfWord> found = pdfWords(pdf);
        QVERIFY(found.size() > size_t(40 + 6 * items));
        for (const PdfWord& w : found) {
            QVERIFY2(
                w.box.left() >= 4 - 0.2 && w.box.right() <= 76 + 0.2,
                qPrintable(
                    QString("%1: %2 to %3 mm").arg(w.text).arg(w.box.left()).arg(w.box.right())));
            QVERIFY(w.box.top() >= 0 && w.box.bottom() <= r.page.length);
        }
        for (size_t a = 0; a < found.size(); ++a)
            for (size_t b = a + 1; b < found.size(); ++b) {
                const QRectF x = found[a].box.adjusted(0.1, 0.3, -0.1, -0.3);
                const QRectF y = found[b].box.adjusted(0.1, 0.3, -0.1, -0.3);
                QVERIFY2(!x.intersects(y), qPrintable(QString("'%1' over '%2' at %3, %4 mm")
                                                          .arg(found[a].text, found[b].text)
                                                          .arg(x.left())
                                                          .arg(x.top())));
            }
        QCOMPARE(misplacedText(r, found), QString());
        QString text;
        for (const PdfWord& w : found)
            text += w.text + ' ';
        for (const QString& s : names + QStringList{kClient, kEquip, kProblem})
            QVERIFY2(text.contains(words(s)), qPrintable(s));
    }

    // The sheet stays the default and as it was: without the setting, or with any text
    // other than the roll's, the receipt is the sheet's, page for page the same after a roll
    // was printed.
    void theSheetStaysTheDefault()
    {
        const int order = addOrder(3);
        Settings::instance().setOverride(Settings::ReceiptPaper, QString());
        m_receipt->prepare(order, ReceiptKind::Payment);
        QCOMPARE(m_receipt->paper(), ReceiptPaper::Sheet);
        const ProducedReport sheet = *m_receipt->produce();
        QCOMPARE(sheet.page.width, 101.6);
        QCOMPARE(sheet.page.length, 279.4);
        QCOMPARE(sheet.page.paper, QPageSize::Envelope12);

        Settings::instance().setOverride(Settings::ReceiptPaper, "80mm");
        m_receipt->prepare(order, ReceiptKind::Payment);
        QCOMPARE(m_receipt->produce()->page.width, 80.0);

        for (const QString& other : {QString(), QString("folha"), QString("58mm")}) {
            Settings::instance().setOverride(Settings::ReceiptPaper, other);
            m_receipt->prepare(order, ReceiptKind::Payment);
            QCOMPARE(m_receipt->paper(), ReceiptPaper::Sheet);
            QVERIFY(*m_receipt->produce() == sheet);
        }
    }

    // The settings page shows the paper in force and stores the one chosen in this PC's
    // settings file.
    void settingsPageStoresThePaper()
    {
        QTemporaryDir dir;
        Settings& s = Settings::instance();
        QVERIFY(s.load(dir.filePath("varko.ini")));
        ReceiptPaperPage page;
        QCOMPARE(page.title(), QString("Recibo"));
        QVERIFY(page.RbFolha->isChecked());
        page.RbBobina->setChecked(true);
        QString error;
        QVERIFY(page.save(&error));
        QCOMPARE(s.value(Settings::ReceiptPaper), QString("80mm"));
        QVERIFY(s.load(dir.filePath("varko.ini")));
        QCOMPARE(receiptPaper(), ReceiptPaper::Roll80);
        ReceiptPaperPage again;
        QVERIFY(again.RbBobina->isChecked());
        again.RbFolha->setChecked(true);
        QVERIFY(again.save(&error));
        QVERIFY(s.load(dir.filePath("varko.ini")));
        QCOMPARE(receiptPaper(), ReceiptPaper::Sheet);
        // A settings file that cannot be written (its folder is a file): the message, and
        // the paper as it was.
        QFile blocker(dir.filePath("pasta"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(s.load(dir.filePath("pasta/varko.ini")));
        ReceiptPaperPage locked;
        locked.RbBobina->setChecked(true);
        QVERIFY(!locked.save(&error));
        QCOMPARE(error, messageBox("TFrmConfiguracoes.BdcOkClick: receipt paper not stored").text);
        QCOMPARE(receiptPaper(), ReceiptPaper::Sheet);
    }

private:
    static double qty(int i) { return i % 3 + 1; }
    static Money unit(int i) { return Money::parse(QString("%1,50").arg(10 * i)); }

    int addOrder(int items)
    {
        Connection& c = m_db->connection();
        addRow(c, "TbCliente",
               {{"Razao_Social", kClient},
                {"Nome", kClient},
                {"Endereco", kAddress},
                {"Cidade", "Jaboatão dos Guararapes"},
                {"Fone", "(81) 99999-0000"}});
        const int order = addRow(c, "TBL_Ordem_Servico",
                                 {{"Cod_Cliente", kClient},
                                  {"TOS", "ORDEM DE SERVIÇO"},
                                  {"Desc_Equip", kEquip},
                                  {"Desc_Prob", kProblem},
                                  {"Data_Entrada", "22/12/2026"},
                                  {"Valor_Nota_1", "R$9.999,99"},
                                  {"Deslocamento", "R$15,00"},
                                  {"OPC_Pagamento", "A VISTA"},
                                  {"Forma_Pagamento", "CREDIÁRIO NO CARNÊ"},
                                  {"Valor_Dinheiro", "R$10.000,00"},
                                  {"Troco", "R$0,01"}});
        Transaction tx(c);
        for (int i = 1; i <= items; ++i)
            addRow(c, "TBL_Itens_Ordem_Servico",
                   {{"Cod_Ordem", QString::number(order)},
                    {"Nome", itemName(i)},
                    {"Val_Unit", unit(i).toEditText()},
                    {"Qtd", QString::number(qty(i))},
                    {"Sub_Total", unit(i).multiplied(qty(i)).toEditText()}});
        tx.commit();
        return order;
    }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TQRAbertOS> m_receipt;
};

QTEST_MAIN(TstReceiptRoll)
#include "tst_receipt_roll.moc"
