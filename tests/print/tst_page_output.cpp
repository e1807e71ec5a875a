// Produced pages on their way out: a real PDF read back with poppler's pdftotext -bbox, the
// page range and copies of a print, page images, and the produced-report file.
#include "FileSizeLimit.h"
#include "PdfWords.h"

#include "print/PageDrawing.h"
#include "print/ReportEngine.h"
#include "print/ReportFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <limits>

using namespace varko;
using namespace varko::test;

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened. A comparison with
// known contents therefore also fails when the file has disappeared.
QByteArray contentsOf(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A three-page report of labels in several sizes and weights, with frame lines and a picture.
ProducedReport sample()
{
    // Items take their top before their left, in millimetres within the band, and the page margins
    // are added on top. The picture at 20, 60 ends up 70 mm from the left and 30 mm from the top
    // of the page. Tests below rely on these numbers, so a change here has to be carried over to
    // their pixel positions.
    ReportModel m;
    m.title = "Amostra";
    m.page.width = 101.6;
    m.page.length = 140;
    Band title = band("Title", BandKind::Title, 30);
    title.frame.bottom = true;
    title.add(label(2.1, 24.3, "Cabeçalho", 14, true));
    title.add(boxed(label(7.4, 5.3, "Rua das Flores, 100", 11), 73.3, 0, true));
    title.add(expression(15, 1.3, "DATE", 8));
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    title.add(image(20, 60, 20, 8, picture));
    // Cut where the picture begins.
    title.add(label(21, 1.3, QString("Anticonstitucionalissimamente").repeated(2), 10));
    m.addBand(title);
    Band header = band("ColumnHeader", BandKind::ColumnHeader, 12);
    header.frame = {false, true, true, true};
    header.add(label(1.9, 1.6, "Relatório de Teste", 14, true));
    header.add(label(7, 2.1, "Cód.", 10, true));
    header.add(label(7, 40, "Física/Jurídica", 10, true));
    m.addBand(header);
    Band summary = band("Summary", BandKind::Summary, 90);
    summary.add(boxed(label(3, 1.3,
                            "Recebemos da Talvex Software a mercadoria e/ou serviços "
                            "constantes neste controle.",
                            10),
                      77.3, 11.1, true));
    summary.add(label(20, 23.3, "Assis. Responsavel", 10));
    m.addBand(summary);
    // Three pages: the empty detail does not fit under the headers, nor the summary under it.
    Band detail = band("Detail", BandKind::Detail, 95);
    detail.add(label(0, 0, "linha vazia"));
    // begin() + 2 needs the earlier bands to be in place already. The heights make the breaks:
    // under 10 mm of margin, 30 of title and 12 of header, 88 of the 140 mm remain, too few for
    // the 95 mm detail. On the next page the detail leaves at most 45 mm, too few for the 90 mm
    // summary.
    m.bands.insert(m.bands.begin() + 2, detail);
    return *ReportEngine::produce(m);
}

} // namespace

// Each slot builds its own sample() and, where it writes files, its own temporary folder, so the
// slots depend neither on order nor on each other's leftovers. A slot ending in _data supplies the
// rows for the slot of the same name, which QtTest runs once per row.
class TstPageOutput : public QObject
{
    Q_OBJECT

private slots:
    // Compares the exported file with the produced report rather than with fixed numbers: pdfinfo
    // gives the page count, size and title, and pdftotext the boxes that misplacedText() matches
    // with the report's texts.
    void pdfTextLandsWhereTheModelSays()
    {
        const ProducedReport r = sample();
        QCOMPARE(r.pageCount(), 3);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("amostra.pdf");
        QString error;
        QVERIFY2(exportPdf(r, pdf, &error), qPrintable(error));
        QCOMPARE(pdfPages(pdf), 3);
        // 101.6 × 140 mm is 288 × 396.85 points; the PDF writer keeps whole points.
        const auto size =
            QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(pdfInfo(pdf));
        QVERIFY2(size.hasMatch(), qPrintable(pdfInfo(pdf)));
        // Half a millimetre leaves room for the rounding to whole points: 396.85 points kept as
        // 397 come back as 140.05 mm, and kept as 396 as 139.7 mm.
        QVERIFY(qAbs(size.captured(1).toDouble() * 25.4 / 72 - 101.6) < 0.5);
        QVERIFY(qAbs(size.captured(2).toDouble() * 25.4 / 72 - 140.0) < 0.5);
        QVERIFY(pdfInfo(pdf).contains("Amostra"));
        const std::vector<PdfWord> words = pdfWords(pdf);
        const QString misplaced = misplacedText(r, words);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced + " not found in the PDF"));
        // misplacedText() also returns an empty string for a report without texts. Counting them
        // keeps the check above from passing on nothing.
        int texts = 0;
        for (const ProducedPage& p : r.pages)
            texts += int(p.texts.size());
        QVERIFY(texts >= 8);
    }

    // A "from" of 0 stands for no range at all. The expected count is the existing pages in the
    // range times the copies, because copies are written into the PDF as further pages: 3 pages
    // twice make 6.
    void printsThePageRangeAndCopiesAskedFor_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("pages");
        QTest::newRow("all, one copy") << 0 << 0 << 1 << 3;
        QTest::newRow("pages 2 to 3") << 2 << 3 << 1 << 2;
        QTest::newRow("page 2, two copies") << 2 << 2 << 2 << 2;
        QTest::newRow("all, two copies") << 0 << 0 << 2 << 6;
        // Of pages 3 to 9 only page 3 exists, so one page comes out and the missing ones add no
        // blanks.
        QTest::newRow("range past the end") << 3 << 9 << 1 << 1;
    }
    void printsThePageRangeAndCopiesAskedFor()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, copies);
        QFETCH(int, pages);
        const ProducedReport r = sample();
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("impresso.pdf"));
        // Range and copies are set after this call, so the count of one checked next comes from
        // the preparation and not from the row's own values.
        preparePrinter(printer, r);
        QCOMPARE(printer.copyCount(), 1); // one copy unless asked for more
        if (from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        printer.setCopyCount(copies);
        QVERIFY(printReport(r, printer));
        // The printer object still exists here, so printReport() must have finished the PDF by the
        // time it returns for pdfinfo to read it.
        QCOMPARE(pdfPages(dir.filePath("impresso.pdf")), pages);
        // Printed pages are placed like exported ones.
        const std::vector<PdfWord> words = pdfWords(dir.filePath("impresso.pdf"));
        // Only the top-left corner is compared, not the word or its page. The row that prints page
        // 2 alone therefore passes because that page has a word where the last page's first text
        // begins.
        const PageText& t = r.pages.back().texts.front();
        bool found = false;
        for (const PdfWord& w : words)
            found = found || (qAbs(w.box.left() - t.box.left()) < 0.5 &&
                              qAbs(w.box.top() - t.box.top()) < 0.5);
        QVERIFY(found);
    }

    // Samples single pixels of the drawn page. At 254 dpi a millimetre is ten pixels, so positions
    // in the report turn into pixels by multiplying by 10.
    void pageImagesShowLinesPicturesAndText()
    {
        const ProducedReport r = sample();
        const QImage img = renderPage(r, 0, 254); // 10 dots per millimetre
        QCOMPARE(img.size(), QSize(1016, 1400));
        // The picture stretched over its 20 × 8 mm box at 70, 30 mm, white around it.
        QCOMPARE(QColor(img.pixel(700 + 5, 300 + 5)), QColor(Qt::blue));
        // The source picture is only 3 × 3 pixels. Blue near both opposite corners of the 200 × 80
        // pixel box shows that it was stretched, and white 5 pixels past the right edge that it
        // stops there.
        QCOMPARE(QColor(img.pixel(700 + 195, 300 + 75)), QColor(Qt::blue));
        QCOMPARE(QColor(img.pixel(700 + 205, 300 + 40)), QColor(Qt::white));
        // The title band's bottom line at 40 mm, across the printable width.
        QVERIFY(qGray(img.pixel(500, 400)) < 128);
        // Two millimetres above the line the page is still white, so the dark pixel below belongs
        // to a line and not to a filled band.
        QCOMPARE(QColor(img.pixel(500, 380)), QColor(Qt::white));
        // Some ink where the heading's text is.
        const PageText& heading = r.pages[0].texts.front();
        // Each comparison adds 0 or 1, which counts the dark pixels within the text's box. Asking
        // for more than 100 keeps a few stray pixels from passing as a heading.
        int dark = 0;
        for (int y = int(heading.box.top() * 10); y < int(heading.box.bottom() * 10); ++y)
            for (int x = int(heading.box.left() * 10); x < int(heading.box.right() * 10); ++x)
                dark += qGray(img.pixel(x, y)) < 128;
        QVERIFY(dark > 100);
        // A page that does not exist is blank.
        const QImage none = renderPage(r, 7, 25.4);
        // At 25.4 dpi a pixel is a millimetre, so 50, 50 lies inside the 101.6 × 140 mm page.
        // Index 7 must still give an image of usable size, not a null one.
        QCOMPARE(none.pixel(50, 50), QColor(Qt::white).rgb());
    }

    void zoomedDrawingScalesTextsWithTheRest()
    {
        // The same page drawn at 10 dots per millimetre on a 96-dpi device (a zoomed screen)
        // and on a 254-dpi image: the ink falls in the same places.
        const ProducedReport r = sample();
        const QImage real = renderPage(r, 0, 254);
        QImage zoomed(real.size(), QImage::Format_RGB32);
        // Qt turns a font's point size into pixels through the resolution of the device. If
        // drawPage() left that to this image, letters would come out at 96/254, about 38 % of
        // their size, while boxes and lines followed the 10 dots per millimetre.
        zoomed.setDotsPerMeterX(qRound(96 / 0.0254));
        zoomed.setDotsPerMeterY(qRound(96 / 0.0254));
        zoomed.fill(Qt::white);
        {
            // The block ends the painter before the image is read below.
            QPainter painter(&zoomed);
            drawPage(painter, r.pages[0], 10);
        }
        // Gives the smallest rectangle around the dark pixels. Uniting with a null rectangle
        // yields the other one, so the first dark pixel starts the box, and an area without ink
        // gives a null rectangle.
        auto ink = [](const QImage& img, const QRect& area) {
            QRect box;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qGray(img.pixel(x, y)) < 128)
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        const PageText& heading = r.pages[0].texts.front();
        const QRect area =
            QRectF(heading.box.topLeft() * 10, heading.box.size() * 10).toAlignedRect();
        const QRect a = ink(real, area);
        const QRect b = ink(zoomed, area);
        // Two blank areas would give equal boxes and pass the comparison below, so real ink is
        // required first.
        QVERIFY(a.width() > 100);
        // The tolerances are pixels of a tenth of a millimetre. The right edge gets 4 instead of 2
        // because small differences in letter spacing add up along the line.
        QVERIFY2(qAbs(a.left() - b.left()) <= 2 && qAbs(a.right() - b.right()) <= 4 &&
                     qAbs(a.top() - b.top()) <= 2 && qAbs(a.bottom() - b.bottom()) <= 2,
                 qPrintable(QString("%1,%2 %3x%4 against %5,%6 %7x%8")
                                .arg(a.x())
                                .arg(a.y())
                                .arg(a.width())
                                .arg(a.height())
                                .arg(b.x())
                                .arg(b.y())
                                .arg(b.width())
                                .arg(b.height())));
    }

    void saveThenLoadGivesTheSamePages()
    {
        const ProducedReport r = sample();
        QTemporaryDir dir;
        const QString file = dir.filePath("amostra.vrk");
        QString error;
        QVERIFY2(saveReport(r, file, &error), qPrintable(error));
        const auto back = loadReport(file, &error);
        // QVERIFY2 leaves the slot when it fails, so the lines below never dereference an empty
        // result.
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->title, r.title);
        QCOMPARE(back->page, r.page);
        QCOMPARE(back->pageCount(), r.pageCount());
        for (int i = 0; i < r.pageCount(); ++i) {
            QCOMPARE(back->pages[size_t(i)].texts, r.pages[size_t(i)].texts);
            QCOMPARE(back->pages[size_t(i)].lines, r.pages[size_t(i)].lines);
            QCOMPARE(back->pages[size_t(i)].images, r.pages[size_t(i)].images);
        }
        // The comparisons in the loop tell which page and which kind of item differs; this one
        // covers the report as a whole.
        QVERIFY(*back == r);
        // Makes sure the sample really holds a text cut short, here the long word that runs into
        // the picture. Without one, the round trip would say nothing about cutAt.
        QVERIFY(std::any_of(r.pages[0].texts.begin(), r.pages[0].texts.end(),
                            [](const PageText& t) { return t.cutAt > 0; }));
        // Drawn alike as well.
        QCOMPARE(renderPage(*back, 0, 72), renderPage(r, 0, 72));
    }

    void damagedReportFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QBuffer good;
        good.open(QIODevice::WriteOnly);
        writeReport(sample(), good);
        const QByteArray whole = good.data();
        // The rows give only a part of the expected message, which the test looks for with
        // contains().
        const QString notReport = "não é um relatório salvo pelo VARKO";
        QTest::newRow("empty") << QByteArray() << notReport;
        QTest::newRow("another file") << QByteArray("%PDF-1.4 ...") << notReport;
        QTest::newRow("cut short") << whole.left(whole.size() / 2) << notReport;
        QTest::newRow("only the signature") << whole.left(8) << notReport;
        QByteArray newer = whole;
        newer[11] = char(reportfile::kVersion +
                         1); // the version, a big-endian 32-bit number after the signature
        QTest::newRow("newer version") << newer << "versão mais nova";
        QByteArray huge = whole;
        // The page count says four thousand million pages.
        const int at = whole.indexOf(QByteArray("\x00\x00\x00\x03", 4), 12);
        // The sample has three pages, so the bytes searched for are a big-endian 3, starting after
        // the 8-byte signature and the 4-byte version. indexOf() gives -1 when they are absent.
        QVERIFY(at > 0);
        // Four bytes replace four, so everything after the count stays in place and only the
        // number is wrong: 0xfffffff0 is 4294967280.
        huge.replace(at, 4, QByteArray("\xff\xff\xff\xf0", 4));
        QTest::newRow("absurd page count") << huge << notReport;
    }
    void damagedReportFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        QString why;
        QVERIFY(!readReport(b, &why));
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    // Every number of a saved report is held to sane bounds: a file that fails is refused
    // with a message, never handed to the preview.
    void reportFilesWithAbsurdNumbersAreRefused()
    {
        // One way to spoil a good report: spoil changes it in place, what is the part of the
        // message that must name the trouble, and name identifies the case when a check fails.
        struct Case
        {
            QString name;
            std::function<void(ProducedReport&)> spoil;
            QString what;
        };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QList<Case> cases;
        for (double v : {nan, inf, -inf, 0.0, -210.0, 1e223}) {
            const QString n = QString::number(v);
            // v is captured by value because the functions run only after this loop has ended.
            cases.append(
                {"width " + n, [v](ProducedReport& r) { r.page.width = v; }, "largura da página"});
            cases.append({"length " + n, [v](ProducedReport& r) { r.page.length = v; },
                          "comprimento da página"});
            // Zero is left out here: unlike a width or length of zero, a top margin of zero is not
            // expected to be refused.
            if (v != 0.0)
                cases.append({"top margin " + n, [v](ProducedReport& r) { r.page.topMargin = v; },
                              "margens"});
        }
        // Each margin is an ordinary number by itself. Only their sum, 300 mm against a width of
        // 101.6 mm, is impossible, so the margins have to be checked against the page.
        cases.append({"margins wider than the page",
                      [](ProducedReport& r) { r.page.leftMargin = r.page.rightMargin = 150; },
                      "margens"});
        // Every ordering comparison with NaN is false, so a check that only asks whether a value
        // is too small or too large would let it through.
        cases.append({"a text at NaN",
                      [nan](ProducedReport& r) { r.pages[0].texts[0].box.moveLeft(nan); },
                      "posição de um texto"});
        // 1e223 is finite, so testing for infinity and NaN alone would not catch it; a bound on
        // the size is needed.
        cases.append({"a baseline far away",
                      [](ProducedReport& r) { r.pages[0].texts[0].baseline = 1e223; },
                      "posição de um texto"});
        cases.append({"a letter of no size",
                      [](ProducedReport& r) { r.pages[0].texts[0].font.pointSize = 0; },
                      "tamanho de uma letra"});
        cases.append({"a line of infinite width",
                      [inf](ProducedReport& r) {
                          r.pages[0].lines.push_back({QPointF(0, 0), QPointF(10, 0), inf});
                      },
                      "uma linha"});
        cases.append({"an image of negative width",
                      [](ProducedReport& r) {
                          r.pages[0].images.push_back({QRectF(0, 0, -5, 5), QImage(), "x"});
                      },
                      "posição de uma imagem"});
        for (const Case& c : cases) {
            // A fresh sample for each case keeps one case's damage out of the next, so the message
            // can be tied to a single wrong value.
            ProducedReport r = sample();
            QVERIFY(!r.pages[0].texts.empty());
            c.spoil(r);
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            writeReport(r, b);
            // Closing and opening again for reading puts the buffer back at its start; otherwise
            // reading would begin after the bytes just written.
            b.close();
            b.open(QIODevice::ReadOnly);
            QString why;
            QVERIFY2(!readReport(b, &why), qPrintable(c.name));
            QVERIFY2(why.contains("danificado") && why.contains(c.what),
                     qPrintable(c.name + ": " + why));
        }
    }

    // A PDF or report file that cannot be written whole (the disk fills midway, with only a
    // little room left) is reported in Portuguese, and an earlier file of that name is left
    // exactly as it was, with no scrap beside it. Written whole, it replaces the earlier one.
    void aFullDiskLeavesTheEarlierFileUntouched_data()
    {
        QTest::addColumn<int>("room");
        QTest::newRow("100 bytes") << 100;
        QTest::newRow("4 KiB") << 4 * 1024;
        QTest::newRow("16 KiB") << 16 * 1024;
        QTest::newRow("64 KiB") << 64 * 1024;
    }
    void aFullDiskLeavesTheEarlierFileUntouched()
    {
        QFETCH(int, room);
        ProducedReport report = sample();
        // Repeats the first three pages in turn, page 4 being page 1 again, up to 60. Both files
        // have to outgrow the largest room, 64 KiB, or the writing would succeed and the test
        // fail.
        while (report.pages.size() < 60)
            report.pages.push_back(report.pages[report.pages.size() % 3]);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("relatorio.pdf");
        const QString vrk = dir.filePath("relatorio.vrk");
        for (const QString& f : {pdf, vrk}) {
            QFile old(f);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The file is closed when old goes out of scope at the end of each turn, so the
            // earlier contents are on disk before the limit applies.
            old.write("ANTERIOR");
        }
        QString pdfError;
        QString vrkError;
        bool pdfWritten = true;
        bool vrkWritten = true;
        {
            // Both warnings must be announced before the calls that log them, and QtTest fails the
            // slot if one never comes.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("PDF export to .* failed"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Saving the report .* failed"));
            // The limit lasts as long as this object, to the end of the block. The results are
            // carried out in variables, so that the checks and the later export that must succeed
            // run without it.
            const test::FileSizeLimit full{rlim_t(room)};
            pdfWritten = exportPdf(report, pdf, &pdfError);
            vrkWritten = saveReport(report, vrk, &vrkError);
        }
        QVERIFY(!pdfWritten);
        QVERIFY2(pdfError.contains("Não foi possível gravar") &&
                     pdfError.contains("não foi alterado"),
                 qPrintable(pdfError));
        QVERIFY(!vrkWritten);
        QVERIFY2(vrkError.contains("Não foi possível gravar") &&
                     vrkError.contains("não foi alterado"),
                 qPrintable(vrkError));
        QCOMPARE(contentsOf(pdf), QByteArray("ANTERIOR"));
        QCOMPARE(contentsOf(vrk), QByteArray("ANTERIOR"));
        // Hidden files are listed too, so a temporary file with a leading dot would also show up.
        // The list comes sorted by name, which fixes the order expected here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"relatorio.pdf", "relatorio.vrk"}));

        QString error;
        QVERIFY2(exportPdf(sample(), pdf, &error), qPrintable(error));
        QVERIFY(contentsOf(pdf).startsWith("%PDF"));
    }

    // The folders in falta/pasta are never created, so both writers must fail with a message
    // instead of making the path themselves.
    void missingAndUnwritableFilesAreReported()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY(!loadReport(dir.filePath("nada.vrk"), &why));
        QVERIFY2(why.contains("Não foi possível abrir"), qPrintable(why));
        QVERIFY(!saveReport(sample(), dir.filePath("falta/pasta/x.vrk"), &why));
        QVERIFY2(why.contains("Não foi possível gravar"), qPrintable(why));
        QVERIFY(!exportPdf(sample(), dir.filePath("falta/pasta/x.pdf"), &why));
        QVERIFY2(why.contains("Não foi possível gravar"), qPrintable(why));
    }
};

// Creates the application object before any slot runs, which fonts and printing need. The moc file
// is included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TstPageOutput)
#include "tst_page_output.moc"
