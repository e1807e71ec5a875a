// The opening receipt produced from real tables: every element at its place with its text,
// the order block once, item lines with unit prices, the total, page continuation, the
// linked summary, an order without items, and the preview that the print operation opens.
#include "PdfWords.h"
#include "PageTexts.h"
#include "TestDatabase.h"

#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/Table.h"
#include "orders/UntQrepAbertOS.h"
#include "print/PageDrawing.h"
#include "print/ReportEngine.h"
#include "print/ReportPreview.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace varko;
using namespace varko::test;

namespace {

// Page tops of the bands (10 mm margin): title, order block, first item line.
constexpr double kTitleTop = 10;
// The title band is 19.8 mm high, so the order block starts at 29.8 mm from the paper's edge.
constexpr double kOrderTop = 10 + 19.8;
// The order block takes 99.5 mm whatever its texts are, so the first item line is always expected
// at 129.3.
constexpr double kFirstItemTop = 10 + 19.8 + 99.5;
constexpr double kItemHeight = 6.35;

// One text the receipt must hold. As the tables of expected values are written, left counts from
// the 10 mm margin and top from the paper's edge.
struct Expected
{
    QString text;
    double left;
    double top;
    double size;
    bool bold;
};

// Sets the three lines the receipt's title band is checked for; the other lines of the structure
// stay empty.
BusinessInfo business()
{
    BusinessInfo b;
    b.name = "Talvex Informática";
    b.addressLine = "Rua do Sol, 10 - Centro";
    b.phoneLine = "Fone: (81) 3333-4444";
    return b;
}

} // namespace

// Tests store clients, orders and items through the helpers at the end of the class, call
// prepare() with an order's number to choose what is printed, then produce() to get the pages.
// init() builds the shared receipt before any row exists, so each production also depends on
// prepare() reading the tables anew.
class TstReceipt : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A fixed time keeps anything that asks the clock for today independent of the day the
        // test runs.
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        // Built after the database, whose connection it is given.
        m_receipt = std::make_unique<TQRAbertOS>(m_db->connection(), business());
    }
    void cleanup()
    {
        // The receipt works on the database's connection, so it has to go first.
        m_receipt.reset();
        m_db.reset();
        // The clock is set for the whole program, not for this object, so it is released here
        // instead of leaking into whatever runs next.
        Clock::fix(std::nullopt);
    }

    // Compares the whole receipt with a table of texts, places and fonts, then the centred and
    // wrapped texts, whose left edge depends on the font and so cannot stand in that table.
    void everyElementAtItsPlace()
    {
        addClient("Maria da Silva", "Rua A, 1", "Recife", "(81) 9999-0000");
        // The stored total differs on purpose from the sum of the items, 100 + 30,50 + 360 =
        // 490,50, so the check shows that the receipt prints the order's own total and adds
        // nothing up.
        const int n = addOrder("Maria da Silva", "R$999,00");
        addItem(n, "Formatação", "50", "2");
        addItem(n, "Limpeza", "30,5", "1");
        addItem(n, "Troca de fonte", "120", "3");
        // Must come before produce(): it selects the order and its items.
        m_receipt->prepare(n);
        const ProducedReport r = *m_receipt->produce();
        QCOMPARE(r.title, QString("...::: VARKO - Recibo de Abertura de Ordem de Serviço :::..."));
        QCOMPARE(r.page.width, 101.6);
        QCOMPARE(r.page.length, 279.4);
        QCOMPARE(r.page.paper, QPageSize::Envelope12);
        QCOMPARE(r.pageCount(), 1);
        const ProducedPage& p = r.pages[0];
        const QString dashes(75, '-');
        // The summary follows the last item line directly: 129.3 + 3 × 6.35 = 148.35.
        const double sumTop = kFirstItemTop + 3 * kItemHeight;
        // Each top is an offset inside a band plus the band's top, so "Cliente" is expected at
        // 13.8 + 29.8 = 43.6. Negative offsets are rules that reach up into the band above.
        const std::vector<Expected> expected{
            {"Talvex Informática", 24.3, 2.1 + kTitleTop, 14, true},
            {dashes, 0, -1.6 + kOrderTop, 8, false},
            {"22/12/2026", 1.3, 3.2 + kOrderTop, 8, false},
            {"Recibo de Ordem de Serviço", 17.5, 3.2 + kOrderTop, 8, true},
            {QString("%1").arg(n, 5, 10, QChar('0')), 61.6, 3.2 + kOrderTop, 8, true},
            {"ORDEM DE SERVIÇO", 29.9, 7.4 + kOrderTop, 8, true},
            {dashes, 0, 9.8 + kOrderTop, 8, false},
            {"Cliente", 1.3, 13.8 + kOrderTop, 8, false},
            {"Maria da Silva", 13.2, 14.0 + kOrderTop, 8, false},
            {"End.:", 1.3, 18.3 + kOrderTop, 10, false},
            {"Rua A, 1", 13.2, 18.3 + kOrderTop, 8, false},
            {"Cidade:", 1.3, 23.6 + kOrderTop, 10, false},
            {"Recife", 13.2, 23.6 + kOrderTop, 8, false},
            {"Fone:", 1.3, 28.6 + kOrderTop, 8, false},
            {"(81) 9999-0000", 13.2, 28.8 + kOrderTop, 8, false},
            {dashes, 0, 31.5 + kOrderTop, 8, false},
            {"Descrição do Equipamento", 1.3, 35.7 + kOrderTop, 8, false},
            {"Notebook Dell", 2.1, 41.8 + kOrderTop, 8, false},
            {dashes, 0, 59.3 + kOrderTop, 8, false},
            {"Descrição do Problema", 1.3, 63.5 + kOrderTop, 8, false},
            {"Não liga", 2.1, 69.3 + kOrderTop, 8, false},
            {dashes, 0, 88.9 + kOrderTop, 8, false},
            {"Serviços", 1.3, 93.1 + kOrderTop, 8, false},
            {"Valor", 63.5, 93.1 + kOrderTop, 8, false},
            {dashes, 2.1, 96.3 + kOrderTop, 8, false},
            {"Formatação", 1.9, 0.8 + kFirstItemTop, 8, false},
            {"R$50,00", 61.4, 0.8 + kFirstItemTop, 8, false},
            {"Limpeza", 1.9, 0.8 + kFirstItemTop + kItemHeight, 8, false},
            {"R$30,50", 61.4, 0.8 + kFirstItemTop + kItemHeight, 8, false},
            {"Troca de fonte", 1.9, 0.8 + kFirstItemTop + 2 * kItemHeight, 8, false},
            {"R$120,00", 61.4, 0.8 + kFirstItemTop + 2 * kItemHeight, 8, false},
            {dashes, 0.3, -0.8 + sumTop, 8, false},
            {"Valor Total " + QString(48, '.') + " ", 1.3, 5.8 + sumTop, 8, false},
            {"R$999,00", 59.8, 6.1 + sumTop, 8, false},
            {dashes, 2.1, 11.6 + sumTop, 8, false},
            {QString(48, '_'), 2.4, 41.0 + sumTop, 8, false},
            {"Assis. Responsavel", 23.3, 45.2 + sumTop, 10, false},
        };
        // Marks page texts already matched, so that one text cannot stand for two entries; the
        // dashed rule occurs eight times with the same characters.
        std::vector<bool> used(p.texts.size(), false);
        for (const Expected& e : expected) {
            bool found = false;
            for (size_t i = 0; i < p.texts.size() && !found; ++i) {
                const PageText& t = p.texts[i];
                if (used[i] || t.text != e.text || qAbs(t.box.left() - (10 + e.left)) > 1e-9 ||
                    qAbs(t.box.top() - e.top) > 1e-9)
                    continue;
                // Place and text have matched by now, so a wrong font is reported as such and not
                // as a missing text.
                QCOMPARE(t.font.pointSize, e.size);
                QCOMPARE(t.font.bold, e.bold);
                used[i] = found = true;
            }
            QVERIFY2(found,
                     qPrintable(QString("'%1' at %2, %3").arg(e.text).arg(10 + e.left).arg(e.top)));
        }
        // The centred business lines sit in the middle of their boxes.
        const PageText* address = findText(p, "Rua do Sol, 10 - Centro");
        // A centred text is checked by its middle, here 10 + 5.3 + 36.65 = 51.95, which holds
        // whatever the font's widths are.
        QVERIFY(qAbs(address->box.center().x() - (10 + 5.3 + 73.3 / 2)) < 1e-6);
        QCOMPARE(address->box.top(), 7.4 + kTitleTop);
        QCOMPARE(address->font.pointSize, 11.0);
        const PageText* phone = findText(p, "Fone: (81) 3333-4444");
        QVERIFY(qAbs(phone->box.center().x() - (10 + 11.6 + 55.3 / 2)) < 1e-6);
        QCOMPARE(phone->box.top(), 11.6 + kTitleTop);
        // The acknowledgement wraps, centred, inside its 77.3 × 11.1 mm box.
        const QStringList thanks =
            textsOf(p, "Recebemos da Talvex Software a mercadoria e/ou serviços "
                       "constantes neste controle.");
        // How many lines there are depends on the font, so the test asks for at least two and then
        // for the whole sentence when they are joined.
        QVERIFY(thanks.size() >= 2);
        // Lines break only at blanks: "e/ou" stays whole.
        QCOMPARE(thanks.join(' '), QString("Recebemos da Talvex Software a mercadoria e/ou "
                                           "serviços constantes neste controle."));
        QVERIFY(std::any_of(thanks.begin(), thanks.end(),
                            [](const QString& l) { return l.split(' ').contains("e/ou"); }));
        for (const PageText& t : p.texts) {
            if (!t.element.startsWith("Recebemos"))
                continue;
            // With three items the box runs from 166.05 to 177.15 mm, and the wrapped lines have
            // to stay between the two.
            QVERIFY(t.box.top() >= 17.7 + sumTop - 1e-9);
            QVERIFY(t.box.bottom() <= 17.7 + 11.1 + sumTop + 1e-9);
            QVERIFY(qAbs(t.box.center().x() - (10 + 1.3 + 77.3 / 2)) < 1e-6);
            QCOMPARE(t.font.pointSize, 10.0);
        }
        // One order block, three item lines with unit prices, one total.
        QCOMPARE(countText(p, "Recibo de Ordem de Serviço"), 1);
        // Unit prices are printed as stored but formatted: "30,5" becomes "R$30,50". The
        // quantities 2 and 3 leave no trace.
        QCOMPARE(textsOf(p, "TbItemServico.Val_Unit"),
                 (QStringList{"R$50,00", "R$30,50", "R$120,00"}));
        QCOMPARE(textsOf(p, "TbQrepAberOS.Valor_Nota_1"), QStringList{"R$999,00"});
        QCOMPARE(countText(p, "R$100,00"), 0); // 2 × 50, the subtotal, is not printed
        QCOMPARE(countText(p, "R$360,00"), 0);
    }

    // The shop's name is printed whole: in its own size where the band has room for it,
    // smaller where even the band's width is too narrow; a long client name is cut at the
    // paper's printable edge. Read back from the PDF as well.
    void businessNameWholeAndClientNameCut_data()
    {
        QTest::addColumn<QString>("business");
        // True where the name must keep its 14 pt, false where it must come out smaller.
        QTest::addColumn<bool>("fullSize");
        QTest::newRow("the default name") << "Talvex Informática" << true;
        QTest::newRow("a long name") << "Talvex Informática e Assistência" << false;
    }
    void businessNameWholeAndClientNameCut()
    {
        QFETCH(QString, business);
        QFETCH(bool, fullSize);
        // The fetched variable hides the function of the same name, hence the leading colons.
        BusinessInfo b = ::business();
        b.name = business;
        // The shared receipt already has its business name, so each row of data needs a receipt of
        // its own.
        TQRAbertOS receipt(m_db->connection(), b);
        // The phrase has 39 characters; three times that, cut to 100, is far wider than the 68.4
        // mm from the value's left edge to the printable edge.
        const QString client =
            QString("Associação dos Técnicos em Informática ").repeated(3).left(100);
        receipt.prepare(addOrder(client));
        const ProducedReport r = *receipt.produce();
        const ProducedPage& p = r.pages[0];
        QCOMPARE(textsOf(p, business), QStringList{business});
        const PageText* name = findText(p, business);
        QCOMPARE(name->box.topLeft(), QPointF(10 + 24.3, 10 + 2.1));
        QVERIFY(name->font.bold);
        // Both directions are tested: a name that fits must not be shrunk, and one that does not
        // fit must be.
        QCOMPARE(name->font.pointSize == 14, fullSize);
        QVERIFY(name->font.pointSize >= 8);
        // The printable edge is at 91.6 mm; the small allowance is for rounding when the size is
        // fitted to the width.
        QVERIFY(name->visibleRight() <= 101.6 - 10 + 1e-6);
        // Shrinking is the only way allowed for the shop's name; it must not also be cut.
        QCOMPARE(name->cutAt, 0.0);
        const QStringList cut = textsOf(p, "TbQrepAberOS.Cod_Cliente");
        QCOMPARE(cut.size(), 1);
        QVERIFY(client.startsWith(cut[0]) && cut[0].size() < client.size());
        QVERIFY(findText(p, cut[0])->visibleRight() <= 101.6 - 10);

        QTemporaryDir dir;
        const QString pdf = dir.filePath("recibo.pdf");
        QVERIFY(exportPdf(r, pdf));
        QStringList nameWords, clientWords;
        for (const PdfWord& w : pdfWords(pdf)) {
            if (qAbs(w.box.top() - name->box.top()) < 0.5)
                nameWords << w.text;
            // The label "Cliente" lies just 0.2 mm higher and would pass the test on the top. Its
            // left edge at 11.3 and the value's at 23.2 tell them apart.
            if (qAbs(w.box.top() - (kOrderTop + 14.0)) < 0.5 && w.box.left() > 10 + 13)
                clientWords << w.text;
        }
        QCOMPARE(nameWords.join(' '), business);
        QCOMPARE(clientWords.join(' '), cut[0]);
        // Nothing of the client's name between the printable edge and the paper's.
        const QImage page = pdfPageImage(pdf, 0);
        const PageText* c = findText(p, cut[0]);
        // Ink at the start of the name shows that the image holds the receipt, so the blank strip
        // checked next means something.
        QVERIFY(inkIn(page, QRectF(10 + 14, c->box.top() + 0.3, 10, c->box.height() - 0.6)));
        // The strip runs from 91.8 to 101.3, just inside the paper's right edge at 101.6.
        QVERIFY(
            !inkIn(page, QRectF(101.6 - 10 + 0.2, c->box.top() + 0.3, 9.5, c->box.height() - 0.6)));
    }

    // An order keeps its client's name and no link to the client's record, so the details are
    // looked up by name. The rows cover one match, none, and two.
    void clientDetailsComeFromTheClientOfThatName_data()
    {
        QTest::addColumn<QString>("orderClient");
        QTest::addColumn<QStringList>("details");
        QTest::newRow("found") << "Maria da Silva"
                               << QStringList{"Rua A, 1", "Recife", "(81) 9999-0000"};
        // The order still prints the name it was stored with, while address, city and phone stay
        // blank.
        QTest::newRow("renamed or deleted") << "Maria Silva" << QStringList{};
        QTest::newRow("two of the same name: the first listed")
            << "João Souza" << QStringList{"Rua B, 2", "Olinda", "1111"};
    }
    void clientDetailsComeFromTheClientOfThatName()
    {
        QFETCH(QString, orderClient);
        QFETCH(QStringList, details);
        addClient("Maria da Silva", "Rua A, 1", "Recife", "(81) 9999-0000");
        addClient("João Souza", "Rua B, 2", "Olinda", "1111");
        // The second client of that name, stored later; its details must not appear.
        addClient("João Souza", "Rua C, 3", "Paulista", "2222");
        m_receipt->prepare(addOrder(orderClient));
        // Copied, because the report returned by produce() is not kept beyond this statement.
        const ProducedPage p = m_receipt->produce()->pages[0];
        QCOMPARE(textsOf(p, "TbQrepAberOS.Cod_Cliente"), QStringList{orderClient});
        // An empty field contributes no text, so an order without a matching client leaves this
        // list empty.
        QStringList got = textsOf(p, "TbCliente.Endereco") + textsOf(p, "TbCliente.Cidade") +
                          textsOf(p, "TbCliente.Fone");
        QCOMPARE(got, details);
        // The labels print all the same.
        QCOMPARE(countText(p, "End.:"), 1);
        QCOMPARE(countText(p, "Cidade:"), 1);
    }

    void longDescriptionIsCutAtItsBox()
    {
        // Sixty numbered words: the numbers make every part of the text different, so a skipped or
        // repeated word would break the comparison with its beginning.
        QString longText;
        for (int i = 1; i <= 60; ++i)
            longText += QString("palavra%1 ").arg(i);
        // The second text has a Windows line break, which must count as one break and not give an
        // empty line between the two words.
        const int n = addOrder("Ninguém", "R$0,00", longText.trimmed(), "Tela\r\nquebrada");
        m_receipt->prepare(n);
        const ProducedPage p = m_receipt->produce()->pages[0];
        const QStringList lines = textsOf(p, "TbQrepAberOS.Desc_Equip");
        QVERIFY(lines.size() >= 2);
        QVERIFY(lines.join(' ').size() < longText.trimmed().size()); // cut
        // Joined by blanks, the printed lines are the start of the text: wrapping breaks between
        // words and drops none before the cut.
        QVERIFY(longText.startsWith(lines.join(' ')));
        for (const PageText& t : p.texts) {
            if (t.element != "TbQrepAberOS.Desc_Equip")
                continue;
            // The box runs from 71.6 to 86.7 mm and its right edge is at 73.8; a line that would
            // not fit whole is left out.
            QVERIFY(t.box.top() >= kOrderTop + 41.8 - 1e-9);
            QVERIFY(t.box.bottom() <= kOrderTop + 41.8 + 15.1 + 1e-9);
            QVERIFY(t.box.right() <= 10 + 2.1 + 61.7 + 1e-9);
        }
        // The block below does not move; line breaks of the memo are kept.
        QCOMPARE(findText(p, "Descrição do Problema")->box.top(), kOrderTop + 63.5);
        QCOMPARE(textsOf(p, "TbQrepAberOS.Desc_Prob"), (QStringList{"Tela", "quebrada"}));
        QCOMPARE(findText(p, "quebrada")->box.top(), kOrderTop + 69.3 +
                                                         findText(p, "quebrada")->box.top() -
                                                         findText(p, "Tela")->box.top());
    }

    // The rows of data lie on both sides of the limits: the summary just fits, just misses, or
    // follows items that went on to a second page.
    void itemsAndSummaryAcrossPages_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<QList<int>>("linesPerPage");
        QTest::addColumn<int>("summaryPage");
        // 140.1 mm under the order block: 22 lines; the summary needs 57.2 + 6.35 mm.
        QTest::newRow("12 items: the summary fits") << 12 << QList<int>{12} << 0;
        // Twelve lines take 76.2 of the 140.1 mm and leave 63.9, just over the 63.55 needed. The
        // thirteenth leaves 57.55, enough for the 57.2 of the summary alone but not with the 6.35
        // counted along with it, so it moves to page 2.
        QTest::newRow("13 items: 57.55 mm left, not enough with the link")
            << 13 << QList<int>{13} << 1;
        // 140.1 / 6.35 is 22.06, so 22 lines fit and three go on to page 2, where the summary
        // follows them.
        QTest::newRow("25 items: three continue on page 2") << 25 << QList<int>{22, 3} << 1;
    }
    void itemsAndSummaryAcrossPages()
    {
        QFETCH(int, items);
        QFETCH(QList<int>, linesPerPage);
        QFETCH(int, summaryPage);
        const int n = addOrder("Ninguém", "R$1,00");
        for (int i = 0; i < items; ++i)
            addItem(n, QString("Serviço %1").arg(i + 1), "1", "1");
        // An item of another order, stored last, which must not slip in on any page.
        addItem(addOrder("Outro"), "De outra ordem", "7", "1");
        m_receipt->prepare(n);
        const ProducedReport r = *m_receipt->produce();
        const QString number = QString("%1").arg(n, 5, 10, QChar('0'));
        // The summary ends the report, so its page, counted from 0, also gives the number of
        // pages.
        QCOMPARE(r.pageCount(), summaryPage + 1);
        for (int i = 0; i < r.pageCount(); ++i) {
            const ProducedPage& p = r.pages[size_t(i)];
            // The list covers pages with items; a page beyond it holds the summary alone and must
            // have no item line.
            QCOMPARE(textsOf(p, "TbItemServico.Nome").size(),
                     i < linesPerPage.size() ? linesPerPage[i] : 0);
            QCOMPARE(countText(p, "Cliente"), i == 0 ? 1 : 0); // no new order block
            // Every page names the order: the first in its order block, the others in a
            // line at the top.
            QCOMPARE(countText(p, "Recibo de Ordem de Serviço"), 1);
            QCOMPARE(textsOf(p, "TbQrepAberOS.Cod_Ordem"), QStringList{number});
            if (i > 0) {
                // The line on later pages uses the same left offsets as the order block, 17.5 and
                // 61.6, at 1.6 mm below the margin.
                QCOMPARE(findText(p, "Recibo de Ordem de Serviço")->box.topLeft(),
                         QPointF(10 + 17.5, 10 + 1.6));
                QCOMPARE(findText(p, number)->box.topLeft(), QPointF(10 + 61.6, 10 + 1.6));
                QVERIFY(findText(p, number)->font.bold);
            }
            QCOMPARE(countText(p, "Talvex Informática"), i == 0 ? 1 : 0);
            QCOMPARE(countText(p, "Assis. Responsavel"), i == summaryPage ? 1 : 0);
            QCOMPARE(countText(p, "De outra ordem"), 0);
        }
        // The order's line at the top takes 6.35 mm, so the first continued item is at 10 + 6.35 +
        // 0.8 = 17.15.
        if (linesPerPage.size() > 1) // continued lines start at the top margin
            QCOMPARE(findText(r.pages[1], "Serviço 23")->box.top(), 10 + 6.35 + 0.8);
        // With no items on the page the summary takes their place right under the order's line,
        // and the signature caption is at 61.55.
        if (summaryPage == 1 && linesPerPage.size() == 1) // a summary alone on the new page
            QCOMPARE(findText(r.pages[1], "Assis. Responsavel")->box.top(), 10 + 6.35 + 45.2);
        // Items in the table's order.
        QCOMPARE(textsOf(r.pages[0], "TbItemServico.Nome").first(), QString("Serviço 1"));
        // What follows concerns the line at the top of later pages, which a receipt of one page
        // does not have.
        if (r.pageCount() == 1)
            return;
        // The PDF says the same on its last page.
        QTemporaryDir dir;
        const QString pdf = dir.filePath("recibo.pdf");
        QVERIFY(exportPdf(r, pdf));
        QCOMPARE(pdfPages(pdf), r.pageCount());
        QStringList top;
        // Page numbers of the words start at 0. Half a millimetre around 11.6 takes in the order's
        // line and nothing of the content that starts below it.
        for (const PdfWord& w : pdfWords(pdf))
            if (w.page == r.pageCount() - 1 && qAbs(w.box.top() - (10 + 1.6)) < 0.5)
                top << w.text;
        QCOMPARE(top.join(' '), "Recibo de Ordem de Serviço " + number);
    }

    // The order block must not depend on an item being there, so each of its texts is expected
    // exactly once.
    void orderWithoutItemsPrintsItsOrderBlock()
    {
        addClient("Maria da Silva", "Rua A, 1", "Recife", "(81) 9999-0000");
        const int n =
            addOrder("Maria da Silva", "R$0,00", "Impressora HP", "Não puxa papel", "ORCAMENTO");
        m_receipt->prepare(n);
        const ProducedReport r = *m_receipt->produce();
        QCOMPARE(r.pageCount(), 1);
        const ProducedPage& p = r.pages[0];
        QCOMPARE(countText(p, "Recibo de Ordem de Serviço"), 1);
        for (const QString& t :
             {QString("22/12/2026"), QString("%1").arg(n, 5, 10, QChar('0')), QString("ORCAMENTO"),
              QString("Maria da Silva"), QString("Rua A, 1"), QString("Recife"),
              QString("(81) 9999-0000"), QString("Impressora HP"), QString("Não puxa papel")})
            QVERIFY2(countText(p, t) == 1, qPrintable(t));
        // One empty item line, then the summary with the total.
        QVERIFY(textsOf(p, "TbItemServico.Nome").isEmpty());
        QVERIFY(textsOf(p, "TbItemServico.Val_Unit").isEmpty());
        // The single blank item line still takes its 6.35 mm, so the summary starts at 135.65 and
        // the total is at 141.75.
        QCOMPARE(findText(p, "R$0,00")->box.top(), kFirstItemTop + kItemHeight + 6.1);
        QCOMPARE(findText(p, "Assis. Responsavel")->box.top(), kFirstItemTop + kItemHeight + 45.2);
    }

    // The same receipt object prints one order, the same order after a change, and another order,
    // so anything kept from an earlier print would show.
    void eachPrintReadsTheOrderAsStoredNow()
    {
        const int first = addOrder("Ana", "R$10,00");
        const int second = addOrder("Bruno", "R$20,00");
        m_receipt->prepare(second);
        QCOMPARE(textsOf(m_receipt->produce()->pages[0], "TbQrepAberOS.Cod_Cliente"),
                 QStringList{"Bruno"});
        // Changed directly in the database, without the receipt's tables knowing of it.
        m_db->connection().exec(
            "UPDATE \"TBL_Ordem_Servico\" SET \"Cod_Cliente\" = 'Carla' WHERE \"Cod_Ordem\" = ?",
            {second});
        addItem(second, "Novo item", "5", "1");
        // Needed again though the number is the same, since this is what makes the receipt read
        // the order and its new item.
        m_receipt->prepare(second);
        const ProducedPage p = m_receipt->produce()->pages[0];
        QCOMPARE(textsOf(p, "TbQrepAberOS.Cod_Cliente"), QStringList{"Carla"});
        QCOMPARE(textsOf(p, "TbItemServico.Nome"), QStringList{"Novo item"});
        // Going back to the other order replaces the earlier selection instead of narrowing it
        // further, which would leave no order at all.
        m_receipt->prepare(first);
        QCOMPARE(textsOf(m_receipt->produce()->pages[0], "TbQrepAberOS.Cod_Cliente"),
                 QStringList{"Ana"});
        // The order table is still limited to the chosen order after printing.
        QVERIFY(m_receipt->TbQrepAberOS->filtered());
    }

    // Sends a receipt with all its blocks through the PDF export and checks that the words read
    // back lie where the produced page has them.
    void receiptPdfLandsWhereTheModelSays()
    {
        addClient("Maria da Silva", "Rua A, 1", "Recife", "(81) 9999-0000");
        const int n = addOrder("Maria da Silva", "R$999,00");
        addItem(n, "Formatação", "50", "2");
        m_receipt->prepare(n);
        const ProducedReport r = *m_receipt->produce();
        QTemporaryDir dir;
        QVERIFY(exportPdf(r, dir.filePath("recibo.pdf")));
        const QString misplaced = misplacedText(r, pdfWords(dir.filePath("recibo.pdf")));
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced + " not found in the PDF"));
    }

    void printingOpensTheMaximisedPreviewAndReturnsWhenItCloses()
    {
        const int n = addOrder("Ana", "R$10,00");
        bool seen = false;
        // printReceipt() blocks while the preview is open, so the checks are queued beforehand and
        // run inside the preview's event loop.
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
            QVERIFY(preview);
            // Stays false if no event loop ran, which would mean that printReceipt() returned
            // without opening a preview.
            seen = true;
            QCOMPARE(preview->windowTitle(), m_receipt->model().title);
            QVERIFY(preview->windowState() & Qt::WindowMaximized);
            QCOMPARE(preview->report().pageCount(), 1);
            QVERIFY(findText(preview->report().pages[0], "Ana"));
            // Without this the preview would stay open and printReceipt() would not return.
            preview->actClose->trigger();
        });
        m_receipt->printReceipt(n);
        QVERIFY(seen);
        QVERIFY(!QApplication::activeModalWidget());
    }

private:
    // Stores the name in both name columns. Storing the same name twice is allowed and gives two
    // records, which the test of equal names uses.
    void addClient(const QString& name, const QString& address, const QString& city,
                   const QString& phone)
    {
        addRow(m_db->connection(), "TbCliente",
               {{"Razao_Social", name},
                {"Nome", name},
                {"Endereco", address},
                {"Cidade", city},
                {"Fone", phone}});
    }
    // Returns the new order's number, to be passed to prepare() and addItem(). The client is
    // stored by name and need not exist; the total is stored as given, whatever items are added
    // later.
    int addOrder(const QString& client, const QString& total = "R$0,00",
                 const QString& equip = "Notebook Dell", const QString& problem = "Não liga",
                 const QString& kind = "ORDEM DE SERVIÇO")
    {
        return addRow(m_db->connection(), "TBL_Ordem_Servico",
                      {{"Cod_Cliente", client},
                       {"TOS", kind},
                       {"Desc_Equip", equip},
                       {"Desc_Prob", problem},
                       {"Data_Entrada", "22/12/2026"},
                       {"Valor_Nota_1", total}});
    }
    // Works out the subtotal from price and quantity, so 50 with 2 stores 100. That gives the
    // tests a figure to look for, since the receipt must print the unit price instead.
    void addItem(int order, const QString& name, const QString& price, const QString& qty)
    {
        const Money unit = Money::parse(price);
        const double q = qty.toDouble();
        addRow(m_db->connection(), "TBL_Itens_Ordem_Servico",
               {{"Cod_Ordem", QString::number(order)},
                {"Nome", name},
                {"Val_Unit", price},
                {"Qtd", qty},
                {"Sub_Total", unit.multiplied(q).toEditText()}});
    }

    // Declared before the receipt, so that it is destroyed after it even without cleanup().
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TQRAbertOS> m_receipt;
};

// Supplies main() with a QApplication, which the preview needs. The .moc line after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstReceipt)
#include "tst_receipt.moc"
