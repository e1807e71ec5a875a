// The client and service-type listings produced from real tables: every element at its
// place, the box their frame lines draw, empty tables, pages that repeat the column header
// but not the title band, the price with margin, cut descriptions, the logo, and a PDF.
#include "PdfWords.h"
#include "PageTexts.h"
#include "TestDatabase.h"

#include "data/Table.h"
#include "print/PageDrawing.h"
#include "print/ReportEngine.h"
#include "print/ReportPreview.h"
#include "reports/UntQRepPrinCli.h"
#include "reports/UntQRepPrinTS.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace varko;
using namespace varko::test;

namespace {

// Distances in millimetres from the page's top edge: a 10 mm margin, then a 30.4 mm title band, so
// the column header starts at 40.4.
constexpr double kHeaderTop = 10 + 30.4;
// The column header is 19.05 mm high, which puts the first row at 59.45.
// longTextsStopAtTheNextColumn() compares a text's top with this value by ==, so it has to match
// what the engine computes to the last bit.
constexpr double kFirstRowTop = 10 + 30.4 + 19.05;
constexpr double kRow = 6.35;

// One text a page must hold. The two coordinates have different origins: left counts from the 10
// mm margin, top from the paper's edge with the band's position already added.
struct Expected
{
    QString text;
    double left;
    double top;
    double size;
    bool bold;
};

// The strings here are repeated in titleBand(), so a change to one needs the other. Without a logo
// file the title band has no image, which the tests with empty tables rely on.
BusinessInfo business(const QString& logo = QString())
{
    BusinessInfo b;
    b.name = "Talvex Informática";
    b.addressLine = "Rua do Sol, 10";
    b.districtCityLine = "Boa Vista - Recife - PE";
    b.phoneLine = "Fone: (81) 3333-4444";
    b.emailLine = "contato@talvex.com.br";
    b.logoFile = logo;
    return b;
}

// Checks that each expected text is on the page at its place, in its font.
QString missing(const ProducedPage& p, const std::vector<Expected>& expected)
{
    // Stops at the first text not found and describes it with absolute page coordinates; an empty
    // string means that all were found. A text the list does not mention goes unnoticed, so a
    // caller that wants nothing more on the page must compare the counts as well.
    for (const Expected& e : expected) {
        bool found = false;
        for (const PageText& t : p.texts)
            found = found || (t.text == e.text && qAbs(t.box.left() - (10 + e.left)) < 1e-9 &&
                              qAbs(t.box.top() - e.top) < 1e-9 && t.font.pointSize == e.size &&
                              t.font.bold == e.bold);
        if (!found)
            return QString("'%1' at %2, %3 (%4 pt%5)")
                .arg(e.text)
                .arg(10 + e.left)
                .arg(e.top)
                .arg(e.size)
                .arg(e.bold ? " bold" : "");
    }
    return QString();
}

// The five lines of the title band. It is printed on the first page alone, so the tops are fixed
// and need no parameter.
std::vector<Expected> titleBand()
{
    return {
        {"Talvex Informática", 72.0, 10 + 2.1, 10, true},
        {"Rua do Sol, 10", 72.0, 10 + 8.7, 9, false},
        {"Boa Vista - Recife - PE", 72.0, 10 + 13.0, 9, false},
        {"Fone: (81) 3333-4444", 72.0, 10 + 17.2, 9, false},
        {"contato@talvex.com.br", 72.0, 10 + 21.4, 9, false},
    };
}

// The box of a listing: title line, the column header's sides and bottom, each detail
// line's sides and the summary's top, on a page whose column header starts at `headerTop`.
std::vector<PageLine> boxLines(double headerTop, int rows, bool title)
{
    // The frame runs along the side margins of the 210 mm page: 10 on the left, 200 on the right.
    const double l = 10, r = 200;
    // The tests compare whole vectors, so the order of the pushes is part of what is checked:
    // title line, header bottom, header sides, then left and right of each row.
    std::vector<PageLine> out;
    if (title)
        out.push_back({QPointF(l, 40.4), QPointF(r, 40.4), 0.2});
    // Bottom of the column header and top of the first row: 59.45 on page 1, 29.05 on a later page
    // where the header starts at 10.
    const double hb = headerTop + 19.05;
    out.push_back({QPointF(l, hb), QPointF(r, hb), 0.2});
    out.push_back({QPointF(l, headerTop), QPointF(l, hb), 0.2});
    out.push_back({QPointF(r, headerTop), QPointF(r, hb), 0.2});
    // Rows touch each other: with a header at 40.4, row 0 spans 59.45 to 65.8 and row 1 65.8 to
    // 72.15. The closing line under the last row is left to the caller, since only the last page
    // has one.
    for (int i = 0; i < rows; ++i) {
        const double t = hb + i * kRow;
        out.push_back({QPointF(l, t), QPointF(l, t + kRow), 0.2});
        out.push_back({QPointF(r, t), QPointF(r, t + kRow), 0.2});
    }
    return out;
}

// A 40 × 20 picture has sides of 2 to 1, while the logo's box is about 2.37 to 1, so a logo that
// kept its proportions would not fill the box and the test would notice.
QByteArray jpegBytes()
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return b.data();
}

} // namespace

// Each test stores its rows first or builds the listing first, depending on what it checks, then
// produces the report and compares texts, lines and images in millimetres. Reports are locals of
// the tests, so they are gone before cleanup() drops the database they use.
class TstListings : public QObject
{
    Q_OBJECT

private slots:
    // A new database for each test makes the codes start at 1 again, which the expected "00001"
    // and "00002" depend on.
    void init() { m_db = std::make_unique<TestDatabase>(Engine::SQLite); }
    // Qt Test calls this after a failed check too, so a failure in one test leaves no rows to the
    // next.
    void cleanup() { m_db.reset(); }

    // Two rows are enough to tell a wrong row height from a wrong start: the first row fixes the
    // start, the second the 6.35 mm step.
    void clientListingElementsAtTheirPlaces()
    {
        // The directory deletes its files when destroyed. Declared ahead of the listing, it
        // outlives it, so the logo is there whenever the listing reads it.
        QTemporaryDir dir;
        QFile logo(dir.filePath("logo.jpg"));
        logo.open(QIODevice::WriteOnly);
        logo.write(jpegBytes());
        // Closing writes out what is still buffered; the listing opens the file by name and would
        // otherwise see an incomplete picture.
        logo.close();
        addClient("Maria da Silva", "(81) 9999-0000", "maria@exemplo.com", "PESSOA FÍSICA");
        addClient("Oficina Ltda", "3333-1111", "oficina@exemplo.com", "PESSOA JURÍDICA");
        TQRepPrinCli listing(m_db->connection(), business(logo.fileName()));
        const ProducedReport r = *listing.produce();
        QCOMPARE(r.title, QString("Relatório de Cliente"));
        QCOMPARE(r.page.width, 210.0);
        QCOMPARE(r.page.length, 139.96);
        QCOMPARE(r.page.paper, QPageSize::Custom);
        QCOMPARE(r.pageCount(), 1);
        const ProducedPage& p = r.pages[0];
        std::vector<Expected> expected = titleBand();
        // Tops are the band's top plus the element's offset: "Nome" lies at 40.4 + 11.6 = 52. The
        // last column's heading stands at 158.8 but its values at 158.2, so the two must not be
        // given one constant.
        const std::vector<Expected> rest{
            {"Relatório de Cliente", 1.6, kHeaderTop + 1.9, 14, true},
            {"Cód. ", 2.1, kHeaderTop + 11.6, 10, true},
            {"Nome", 18.5, kHeaderTop + 11.6, 10, true},
            {"Fone", 74.1, kHeaderTop + 11.6, 10, true},
            {"E-mail", 103.2, kHeaderTop + 11.6, 10, true},
            {"Física/Jurídica", 158.8, kHeaderTop + 11.6, 10, true},
            {"00001", 2.1, kFirstRowTop, 10, false},
            {"Maria da Silva", 18.5, kFirstRowTop, 10, false},
            {"(81) 9999-0000", 74.1, kFirstRowTop, 10, false},
            {"maria@exemplo.com", 103.2, kFirstRowTop, 10, false},
            {"PESSOA FÍSICA", 158.2, kFirstRowTop, 10, false},
            {"00002", 2.1, kFirstRowTop + kRow, 10, false},
            {"Oficina Ltda", 18.5, kFirstRowTop + kRow, 10, false},
            {"3333-1111", 74.1, kFirstRowTop + kRow, 10, false},
            {"oficina@exemplo.com", 103.2, kFirstRowTop + kRow, 10, false},
            {"PESSOA JURÍDICA", 158.2, kFirstRowTop + kRow, 10, false},
        };
        expected.insert(expected.end(), rest.begin(), rest.end());
        const QString miss = missing(p, expected);
        QVERIFY2(miss.isEmpty(), qPrintable(miss));
        // missing() proves that the expected texts are there, this that nothing else is: 5 of the
        // title band, 6 of the column header and 2 rows of 5 make 21.
        QCOMPARE(p.texts.size(), expected.size());
        // The logo stretched into its 65.9 × 27.8 mm box at the band's corner.
        QCOMPARE(p.images.size(), size_t(1));
        QCOMPARE(p.images[0].box, QRectF(10, 10, 65.9, 27.8));
        // The image keeps its own 40 × 20 pixels; the stretching is expressed by the box alone.
        QCOMPARE(p.images[0].image.size(), QSize(40, 20));
        // The box: closed by the summary's top line under the last row.
        std::vector<PageLine> lines = boxLines(kHeaderTop, 2, true);
        // With two rows the closing line lies at 59.45 + 12.7 = 72.15. It comes last because the
        // summary is printed after the rows.
        lines.push_back(
            {QPointF(10, kFirstRowTop + 2 * kRow), QPointF(200, kFirstRowTop + 2 * kRow), 0.2});
        QCOMPARE(p.lines, lines);
    }

    // A table without rows still gives one page with one blank row, so the frame has sides of 6.35
    // mm and a closing line at 65.8.
    void emptyListingsPrintOneEmptyLineInTheBox()
    {
        TQRepPrinCli clients(m_db->connection(), business());
        TQRepPrinTS services(m_db->connection(), business());
        // The casts give both pointers the same type; a braced list of two different pointer types
        // cannot be looped over.
        for (BandedReport* listing :
             {static_cast<BandedReport*>(&clients), static_cast<BandedReport*>(&services)}) {
            const ProducedReport r = *listing->produce();
            QCOMPARE(r.pageCount(), 1);
            const ProducedPage& p = r.pages[0];
            QVERIFY(countText(p, "Talvex Informática") == 1);
            QVERIFY(countText(p, "Cód. ") == 1);
            for (const PageText& t : p.texts)
                QVERIFY2(t.box.top() < kFirstRowTop, qPrintable(t.text)); // no data text
            // One row in the frame although the table has none.
            std::vector<PageLine> lines = boxLines(kHeaderTop, 1, true);
            lines.push_back(
                {QPointF(10, kFirstRowTop + kRow), QPointF(200, kFirstRowTop + kRow), 0.2});
            QCOMPARE(p.lines, lines);
            QVERIFY(p.images.empty()); // no logo file set: the box stays empty
        }
    }

    // Thirty rows fill the first page, a middle page and part of a last one, so the three kinds of
    // page are covered by one report.
    void longListingRepeatsTheColumnHeaderButNotTheTitle()
    {
        // Page 1: 70.51 mm under the header, 11 rows; later pages 100.91 mm, 15 rows.
        {
            // The block ends the transaction before the listing is built, so the rows are already
            // committed when it reads them.
            Transaction t(m_db->connection());
            for (int i = 1; i <= 30; ++i)
                addClient(QString("Cliente %1").arg(i), "1", "c@x", "PESSOA FÍSICA");
            t.commit();
        }
        TQRepPrinCli listing(m_db->connection(), business());
        const ProducedReport r = *listing.produce();
        QCOMPARE(r.pageCount(), 3);
        // 70.51 / 6.35 is 11.1 and 100.91 / 6.35 is 15.9; a row that does not fit whole moves on,
        // hence 11 and 15, and 30 - 26 leaves 4.
        const QList<int> rows{11, 15, 4};
        for (int i = 0; i < 3; ++i) {
            const ProducedPage& p = r.pages[size_t(i)];
            QCOMPARE(textsOf(p, "TbPrintForn.Razao_Social").size(), rows[i]);
            // Without the title band the column header of a later page moves up to the top margin.
            const double headerTop = i == 0 ? kHeaderTop : 10;
            QCOMPARE(findText(p, "Relatório de Cliente")->box.top(), headerTop + 1.9);
            for (const char* h : {"Cód. ", "Nome", "Fone", "E-mail", "Física/Jurídica"})
                QCOMPARE(findText(p, h)->box.top(), headerTop + 11.6);
            QCOMPARE(countText(p, "Talvex Informática"), i == 0 ? 1 : 0);
            QCOMPARE(countText(p, "contato@talvex.com.br"), i == 0 ? 1 : 0);
            std::vector<PageLine> lines = boxLines(headerTop, rows[i], i == 0);
            // The summary follows the last row, so the frame is closed on the last page and stays
            // open at the bottom of the others. Here the line is at 10 + 19.05 + 25.4 = 54.45.
            if (i == 2)
                lines.push_back({QPointF(10, headerTop + 19.05 + 4 * kRow),
                                 QPointF(200, headerTop + 19.05 + 4 * kRow), 0.2});
            QCOMPARE(p.lines, lines);
        }
        // Page 1 ends with row 11, so page 2 must go on with row 12, directly under its header at
        // 29.05; a lost or repeated row at the break would show here.
        QCOMPARE(findText(r.pages[1], "Cliente 12")->box.top(), 10 + 19.05);
        // The last code shows that no row is missing at the end, and that the five-digit display
        // format holds on later pages too.
        QCOMPARE(textsOf(r.pages[2], "TbPrintForn.Codigo_Cliente").last(), QString("00030"));
    }

    void eachPreviewReadsTheRowsAsStoredNow()
    {
        // Both listings are built before any row is stored. Their tables are open and empty by
        // then, so the rows can appear only if produce() reads again.
        TQRepPrinCli clients(m_db->connection(), business());
        TQRepPrinTS services(m_db->connection(), business());
        QVERIFY(clients.TbPrintForn->active()); // open at load
        QVERIFY(services.TBTS->active());
        addClient("Ana", "1", "a@x", "PESSOA FÍSICA");
        addService("Formatação", "100", "50", "R$150,00", "3 meses");
        QCOMPARE(textsOf(clients.produce()->pages[0], "TbPrintForn.Razao_Social"),
                 QStringList{"Ana"});
        QCOMPARE(textsOf(services.produce()->pages[0], "TBTS.Descricao"),
                 QStringList{"Formatação"});
        // The same listing object is used a second time: the new production must pick up the added
        // row and must not repeat the old one.
        addClient("Bruno", "2", "b@x", "PESSOA FÍSICA");
        QCOMPARE(textsOf(clients.produce()->pages[0], "TbPrintForn.Razao_Social"),
                 (QStringList{"Ana", "Bruno"}));
    }

    void serviceListingElementsAtTheirPlaces()
    {
        // Long enough to overflow the description column at 10 pt; the test does not say where the
        // cut falls, because that depends on the font's widths.
        const QString longDescription =
            "Instalação completa de sistema operacional com todos os programas do cliente, cópia "
            "de segurança dos arquivos, atualização de drivers e limpeza interna do gabinete";
        // The last price is stored ready-made, not worked out by the listing: 100 with a margin of
        // 50 percent gives 150, and below 80 with 10 percent gives 88.
        addService("Formatação", "100", "50", "R$150,00", "3 meses");
        addService(longDescription, "80", "10", "R$88,00", "Sem garantia");
        TQRepPrinTS listing(m_db->connection(), business());
        const ProducedReport r = *listing.produce();
        QCOMPARE(r.title, QString("Relatório de Serviços"));
        QCOMPARE(r.page.width, 210.0);
        QCOMPARE(r.page.length, 139.96);
        const ProducedPage& p = r.pages[0];
        std::vector<Expected> expected = titleBand();
        // The second row's description is absent from this list, since its cut text is not known
        // beforehand. It is checked further down, and for the same reason the number of texts is
        // not compared here.
        const std::vector<Expected> rest{
            {"Relatório de Tipos de Serviços", 1.6, kHeaderTop + 1.9, 14, true},
            {"Cód. ", 2.1, kHeaderTop + 11.6, 10, true},
            {"Descrição", 18.5, kHeaderTop + 11.6, 10, true},
            {"Valor", 130.7, kHeaderTop + 11.6, 10, true},
            {"Garantia", 159.8, kHeaderTop + 11.6, 10, true},
            {"00001", 2.1, kFirstRowTop, 10, false},
            {"Formatação", 18.5, kFirstRowTop, 10, false},
            {"R$150,00", 130.7, kFirstRowTop, 10, false},
            {"3 meses", 159.8, kFirstRowTop, 10, false},
            {"00002", 2.1, kFirstRowTop + kRow, 10, false},
            {"R$88,00", 130.7, kFirstRowTop + kRow, 10, false},
            {"Sem garantia", 159.8, kFirstRowTop + kRow, 10, false},
        };
        expected.insert(expected.end(), rest.begin(), rest.end());
        const QString miss = missing(p, expected);
        QVERIFY2(miss.isEmpty(), qPrintable(miss));
        // The price with margin, not the base price.
        QCOMPARE(textsOf(p, "TBTS.Valor_S_Imp"), (QStringList{"R$150,00", "R$88,00"}));
        // The base price would show up as "R$100,00" if formatted and as "100" if printed as
        // stored; both forms are ruled out.
        QCOMPARE(countText(p, "R$100,00"), 0);
        QCOMPARE(countText(p, "R$80,00"), 0);
        QCOMPARE(countText(p, "100"), 0);
        // The long description is cut at its 110.9 mm box: one line, the start of the text.
        const QStringList cut = textsOf(p, "TBTS.Descricao");
        // Two texts for two rows: the long description is cut, not wrapped onto a second line that
        // would run into the next row.
        QCOMPARE(cut.size(), 2);
        QVERIFY(cut[1].size() < longDescription.size());
        QVERIFY(longDescription.startsWith(cut[1]));
        // The limit is 139.4 mm, and the price starts at 140.7, so a description inside its box
        // cannot touch the price.
        for (const PageText& t : p.texts)
            if (t.element == "TBTS.Descricao")
                QVERIFY(t.box.right() <= 10 + 18.5 + 110.9 + 1e-9);
    }

    // A picture that cannot be decoded must cost the report its logo only: a warning is logged,
    // and the rows and the title band are still printed.
    void aDamagedLogoLeavesItsBoxEmpty()
    {
        QTemporaryDir dir;
        QFile logo(dir.filePath("logo.jpg"));
        logo.open(QIODevice::WriteOnly);
        // The first 200 bytes keep the start of a JPEG, so the file looks like one but ends too
        // early.
        logo.write(jpegBytes().left(200));
        logo.close();
        // Set before the listing is built, so the warning is expected at whatever point the logo
        // is read. Qt Test also fails the test if the announced message does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Report logo .* left out: damaged JPEG"));
        TQRepPrinTS listing(m_db->connection(), business(logo.fileName()));
        addService("Formatação", "100", "50", "R$150,00", "3 meses");
        const ProducedReport r = *listing.produce();
        QVERIFY(r.pages[0].images.empty());
        QCOMPARE(countText(r.pages[0], "Formatação"), 1);
        QCOMPARE(countText(r.pages[0], "Talvex Informática"), 1);
    }

    // Fourteen clients make 11 rows on page 1 and 3 on page 2, so places are compared on both
    // kinds of page. The accented letters have to come back from the PDF unchanged for the words
    // to match.
    void listingPdfLandsWhereTheModelSays()
    {
        {
            Transaction t(m_db->connection());
            for (int i = 1; i <= 14; ++i)
                addClient(QString("Cliente Ñandú %1").arg(i), "(81) 3333-0000", "c@x.com",
                          "PESSOA JURÍDICA");
            t.commit();
        }
        TQRepPrinCli listing(m_db->connection(), business());
        const ProducedReport r = *listing.produce();
        QCOMPARE(r.pageCount(), 2);
        QTemporaryDir dir;
        QVERIFY(exportPdf(r, dir.filePath("clientes.pdf")));
        QCOMPARE(pdfPages(dir.filePath("clientes.pdf")), 2);
        // Compares the words read from the file with the texts of the report and gives the first
        // that does not match, or an empty string.
        const QString misplaced = misplacedText(r, pdfWords(dir.filePath("clientes.pdf")));
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced + " not found in the PDF"));
    }

    // A long name stops at the Fone column, a long e-mail at Física/Jurídica, and "PESSOA
    // JURÍDICA" inside the frame line: on the produced page and in the PDF, where the part
    // of the row past each cut stays blank when the next column is empty.
    void longTextsStopAtTheNextColumn()
    {
        // The phrase has 44 characters; three times that, cut to 100, is much wider than the 55.6
        // mm between the Nome and Fone columns.
        const QString name =
            QString("Comércio de Peças e Serviços de Informática ").repeated(3).left(100);
        // The whole address has 57 characters and 50 of them are stored, so the checks below
        // compare with the stored part.
        const QString email = QString("atendimento.") + QString(30, 'x') + "@exemplo.com.br";
        // Phone and kind are left empty on purpose: any ink in those columns of the first row can
        // come only from the name or the e-mail running over.
        addClient(name, "", email.left(50), "");
        addClient("Oficina", "(81) 3333-1111", "oficina@exemplo.com", "PESSOA JURÍDICA");
        TQRepPrinCli listing(m_db->connection(), business());
        const ProducedReport r = *listing.produce();
        const ProducedPage& p = r.pages[0];
        // The pointers start at the page's first text, which belongs to the title band. If an
        // element is not found, its check below then fails on the wrong text instead of following
        // a null pointer.
        const PageText* n = &p.texts[0];
        const PageText* e = n;
        const PageText* kind = n;
        for (const PageText& t : p.texts) {
            if (t.element == "TbPrintForn.Razao_Social" && t.box.top() == kFirstRowTop)
                n = &t;
            if (t.element == "TbPrintForn.E_Mail" && t.box.top() == kFirstRowTop)
                e = &t;
            // The last match wins, which is the second client's row; the first client's kind is
            // empty.
            if (t.element == "TbPrintForn.PF_PJ")
                kind = &t;
        }
        QVERIFY(name.startsWith(n->text) && n->text.size() < 40);
        // Limits are the left edges of the next values: 84.1 for the name and 168.2 for the
        // e-mail.
        QVERIFY(n->visibleRight() <= 10 + 74.1);
        QVERIFY(email.startsWith(e->text) && e->text.size() < email.left(50).size());
        QVERIFY(e->visibleRight() <= 10 + 158.2);
        QCOMPARE(kind->text, QString("PESSOA JURÍDICA"));
        // The frame line is 0.2 mm thick and centred on 200, so its inner edge is at 199.9.
        QVERIFY(kind->visibleRight() <= 200 - 0.1); // inside the frame line
        QCOMPARE(countText(p, "Oficina"), 1);
        QCOMPARE(countText(p, "(81) 3333-1111"), 1);

        QTemporaryDir dir;
        const QString pdf = dir.filePath("clientes.pdf");
        QVERIFY(exportPdf(r, pdf));
        const QString misplaced = misplacedText(r, pdfWords(pdf));
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced + " not found in the PDF"));
        // The words of the first row, left of the Fone column, are the cut name.
        QStringList nameWords;
        // Takes the words whose top is within half a millimetre of the row's top and that start
        // left of 84.1, which leaves the code and the name.
        for (const PdfWord& w : pdfWords(pdf))
            if (w.page == 0 && qAbs(w.box.top() - kFirstRowTop) < 0.5 && w.box.left() < 10 + 74.1)
                nameWords << w.text;
        // The code is the first word and is dropped. Words joined by single blanks must give the
        // cut name, so the PDF holds neither more nor less of it than the page.
        QCOMPARE(nameWords.mid(1).join(' '), n->text); // after the code
        const QImage page = pdfPageImage(pdf, 0);
        // The strip starts 0.3 mm below the row's top to stay clear of the header's bottom line,
        // which reaches 0.1 mm into the row.
        const double top = kFirstRowTop + 0.3, height = n->box.height() - 0.6;
        // Ink found where the name must be shows that the page was really drawn, without which the
        // checks for blank areas would pass on a white image.
        QVERIFY(inkIn(page, QRectF(10 + 18.5, top, 10, height))); // the name is there
        // The empty Fone column from 84.3 to 113.0, kept 0.2 mm away from its neighbours on both
        // sides.
        QVERIFY(!inkIn(page, QRectF(10 + 74.1 + 0.2, top, 103.2 - 74.1 - 0.4, height)));
        QVERIFY(inkIn(page, QRectF(10 + 103.2, top, 10, height)));
        // The empty last column from 168.4 to 199.7, ending 0.2 mm before the inner edge of the
        // frame line.
        QVERIFY(!inkIn(page, QRectF(10 + 158.2 + 0.2, top, 200 - 0.2 - 168.2 - 0.2 - 0.1, height)));
    }

    // A listing longer than a chunk of rows: the preview shows its first page before the
    // rest exist and makes them while shown, ending with the pages of the production made at
    // once (and of one that reads every row in one go); interrupted, it keeps the pages made,
    // prints none of them, and the listing is produced whole again afterwards.
    void previewShowsTheFirstPageWhileTheRestAreMade()
    {
        constexpr int kClients = 1700; // two chunks of rows, 114 pages
        {
            // SQLite commits each statement by itself outside a transaction, which would make 1700
            // inserts slow.
            Transaction t(m_db->connection());
            for (int i = 1; i <= kClients; ++i)
                addClient(QString("Cliente %1").arg(i), "1", "c@x", "PESSOA FÍSICA");
            t.commit();
        }
        TQRepPrinCli listing(m_db->connection(), business());
        const ProducedReport whole = *listing.produce();
        // Page 1 takes 11 rows, the rest go 15 to a page, rounded up by adding 14: 1 + 1703 / 15 =
        // 114 in whole numbers.
        QCOMPARE(whole.pageCount(), 1 + (kClients - 11 + 14) / 15);
        {
            Table all(m_db->connection(), "TbCliente");
            // The report's elements find their data by this name, as in
            // "TbPrintForn.Razao_Social", so the stand-alone table has to carry it too.
            all.setObjectName("TbPrintForn");
            for (const char* c : {"Codigo_Cliente", "Razao_Social", "Fone", "E_Mail", "PF_PJ"})
                all.addField(c);
            // Without this format the codes would print as 1 instead of 00001 and the reports
            // would differ on every row.
            all.fieldByName("Codigo_Cliente").setDisplayFormat("00000");
            all.open();
            // A changed copy of the listing's model: the reading in chunks is taken out and one
            // table with all the rows is put in. The table must stay alive until produce()
            // returns, as the model holds a pointer to it.
            ReportModel m = listing.model();
            m.chunks.reset();
            m.tables = {{"TbPrintForn", &all}};
            QCOMPARE(*ReportEngine::produce(m), whole);
        }

        for (const bool interrupt : {false, true}) {
            // Counts as state as well: -1 until the preview has been seen, 0 once its signal is
            // connected, then the number of pages at the first paint.
            int pagesAtFirstPaint = -1;
            bool producingAtFirstPaint = false;
            std::optional<ProducedReport> shown;
            // preview() does not return until the window is closed, so the checks have to run from
            // inside its event loop. A timer with interval 0 fires whenever that loop has nothing
            // else to do.
            QTimer watch;
            watch.setInterval(0);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                auto* pv = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
                if (!pv)
                    return;
                if (pagesAtFirstPaint < 0) {
                    // With the preview as context object the connection ends when the preview
                    // does. The locals captured by reference outlive it, since preview() returns
                    // before they go.
                    QObject::connect(pv, &ReportPreview::firstPagePainted, pv, [&, pv] {
                        pagesAtFirstPaint = pv->report().pageCount();
                        producingAtFirstPaint = pv->producing();
                        // The dots after the count say that more pages are coming. Printing and
                        // exporting stay disabled meanwhile, because they would give an incomplete
                        // listing.
                        QCOMPARE(pv->lblPage->text(), QString("Página 1 de 1..."));
                        QVERIFY(!pv->actPrint->isEnabled() && !pv->actExportPdf->isEnabled());
                        QVERIFY(pv->actCancel->isVisible());
                        if (interrupt) // before any more is made
                            pv->actCancel->trigger();
                    });
                    // Marks the signal as connected, so that later ticks do not connect it again.
                    pagesAtFirstPaint = 0;
                    return;
                }
                // Ticks that come while pages are being made do nothing; the final state is
                // checked once production has ended, by itself or by the interruption.
                if (pv->producing())
                    return;
                // Copied, because the preview and its report are gone when the comparisons after
                // preview() are made.
                shown = pv->report();
                if (interrupt) {
                    QVERIFY(pv->interrupted());
                    QVERIFY(!pv->actPrint->isEnabled() && !pv->actExportPdf->isEnabled() &&
                            !pv->actSave->isEnabled());
                    QVERIFY(!pv->actCancel->isVisible());
                    pv->lastPage();
                    // With the cancel given at the first paint one page exists, so the label reads
                    // "Página 1 de 1 (interrompido)".
                    QCOMPARE(pv->lblPage->text(),
                             QString("Página %1 de %1 (interrompido)").arg(shown->pageCount()));
                } else {
                    QVERIFY(!pv->interrupted());
                    QVERIFY(pv->actPrint->isEnabled() && pv->actExportPdf->isEnabled());
                    QCOMPARE(pv->lblPage->text(), QString("Página 1 de %1").arg(whole.pageCount()));
                }
                // Closes the window and so lets preview() return.
                pv->actClose->trigger();
            });
            // Started before preview(), which blocks until the timer's function closes the window.
            watch.start();
            listing.preview();
            watch.stop();
            // A count of 1 with production still running shows that the first page was painted
            // before the second was made. The value would still be 0 had the signal not come.
            QCOMPARE(pagesAtFirstPaint, 1);
            QVERIFY(producingAtFirstPaint);
            QVERIFY(shown);
            QCOMPARE(shown->title, QString("Relatório de Cliente"));
            if (interrupt) {
                QCOMPARE(shown->pageCount(), 1);
                QCOMPARE(shown->pages[0], whole.pages[0]);
            } else {
                QCOMPARE(*shown, whole);
            }
        }
        // Run on the same listing object that was previewed in both ways, so a table left in the
        // middle of its rows would give different pages.
        QCOMPARE(*listing.produce(), whole); // nothing left half-way by the interruption

        // Straight to a PDF, a page at a time: the pages of the whole.
        QTemporaryDir dir;
        QString error;
        QVERIFY2(listing.exportPdf(dir.filePath("clientes.pdf"), nullptr, &error),
                 qPrintable(error));
        QVERIFY2(exportPdf(whole, dir.filePath("inteiro.pdf"), &error), qPrintable(error));
        // Pages are numbered from 0 here, so 113 is the last of the 114, the one an error in
        // joining the chunks would reach in the end.
        QCOMPARE(pdfPageImage(dir.filePath("clientes.pdf"), 113, 100),
                 pdfPageImage(dir.filePath("inteiro.pdf"), 113, 100));
        QCOMPARE(pdfPages(dir.filePath("clientes.pdf")), whole.pageCount());
    }

private:
    // The name goes into both name columns of the table; the listing prints Razao_Social.
    void addClient(const QString& name, const QString& phone, const QString& email,
                   const QString& kind)
    {
        addRow(m_db->connection(), "TbCliente",
               {{"Razao_Social", name},
                {"Nome", name},
                {"Fone", phone},
                {"E_Mail", email},
                {"PF_PJ", kind}});
    }
    // The charged price is stored as given. Nothing here checks it against price and margin, so a
    // caller has to pass figures that agree.
    void addService(const QString& description, const QString& price, const QString& margin,
                    const QString& charged, const QString& warranty)
    {
        addRow(m_db->connection(), "TBL_Servicos_Tipos",
               {{"Descricao", description},
                {"Valor", price},
                {"Imposto", margin},
                {"Valor_S_Imp", charged},
                {"Temp_Garantia", warranty}});
    }

    std::unique_ptr<TestDatabase> m_db;
};

// Supplies main() with a QApplication, which the previews need for their windows. The .moc line
// after it is required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TstListings)
#include "tst_listings.moc"
