// The report engine on real tables: band order, group headers, print-if-empty, page breaks
// with linked bands, the column header on every page, and fixed boxes that wrap and cut.
#include "PageTexts.h"
#include "TestDatabase.h"

#include "data/Clock.h"
#include "data/Table.h"
#include "print/ReportEngine.h"

#include <QApplication>
#include <QFontInfo>
#include <QTest>
#include <memory>

using namespace varko;
using namespace varko::test;

namespace {

// A page 100 mm long with 10 mm margins: 80 mm of room.
ReportModel listingOf(Table& t)
{
    ReportModel m;
    m.title = "Lista";
    m.page.width = 100;
    m.page.length = 100;
    m.primaryTable = "TbLista";
    m.tables.push_back({"TbLista", &t});
    Band title = band("Title", BandKind::Title, 20);
    title.add(label(1, 2, "TÍTULO"));
    m.addBand(title);
    Band header = band("ColumnHeader", BandKind::ColumnHeader, 10);
    header.frame = {false, true, true, true};
    header.add(label(2, 3, "Nome", 10, true));
    m.addBand(header);
    Band detail = band("Detail", BandKind::Detail, 5);
    detail.add(dataText(0, 3, "TbLista", "Nome"));
    m.addBand(detail);
    Band summary = band("Summary", BandKind::Summary, 2);
    summary.frame.top = true;
    summary.add(label(0.5, 3, "FIM"));
    m.addBand(summary);
    return m;
}

} // namespace

class TstReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        m_table = std::make_unique<Table>(m_db->connection(), "TbCliente");
        m_table->setObjectName("TbLista");
        m_table->addAllFields();
        m_table->fieldByName("Codigo_Cliente").setDisplayFormat("00000");
    }
    void cleanup()
    {
        m_table.reset();
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    void bandsPrintInOrderAtTheirPlaces()
    {
        addClients({"Ana", "Bruno"});
        ReportModel m = listingOf(*m_table);
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(r.pageCount(), 1);
        const ProducedPage& p = r.pages[0];
        // Title at the top margin, column header under it, details under that, summary last.
        QCOMPARE(findText(p, "TÍTULO")->box.topLeft(), QPointF(12, 11));
        QCOMPARE(findText(p, "Nome")->box.topLeft(), QPointF(13, 32));
        QCOMPARE(findText(p, "Ana")->box.topLeft(), QPointF(13, 40));
        QCOMPARE(findText(p, "Bruno")->box.topLeft(), QPointF(13, 45));
        QCOMPARE(findText(p, "FIM")->box.topLeft(), QPointF(13, 50.5));
        QCOMPARE(findText(p, "Nome")->font.pointSize, 10.0);
        QVERIFY(findText(p, "Nome")->font.bold);
        // The baseline sits one ascent below the top.
        const PageText* ana = findText(p, "Ana");
        QVERIFY(qAbs(ana->baseline - (40 + ReportEngine::ascent(ana->font))) < 1e-9);
        QVERIFY(ana->box.width() > 0 && ana->box.width() < 10);
        // Frame lines: the column header's left, right and bottom edges, the summary's top.
        const std::vector<PageLine> lines{
            {QPointF(10, 40), QPointF(90, 40), 0.2},
            {QPointF(10, 30), QPointF(10, 40), 0.2},
            {QPointF(90, 30), QPointF(90, 40), 0.2},
            {QPointF(10, 50), QPointF(90, 50), 0.2},
        };
        QCOMPARE(p.lines, lines);
    }

    void groupHeaderPrintsOnEveryChange_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("headers");
        QTest::newRow("column of the report's table") << "TbLista.Cidade" << 3;
        QTest::newRow("table name in other letter case") << "tblista.Cidade" << 3;
        QTest::newRow("table the report does not have") << "TbPrintPedComp.IdPedidoCompraItem" << 1;
        QTest::newRow("column the table does not declare") << "TbLista.Inexistente" << 1;
        QTest::newRow("not a column reference") << "DATE" << 1;
    }
    void groupHeaderPrintsOnEveryChange()
    {
        QFETCH(QString, expression);
        QFETCH(int, headers);
        addClient("Ana", "Recife");
        addClient("Bruno", "Recife");
        addClient("Carla", "Olinda");
        addClient("Davi", "Recife");
        m_table->open();
        ReportModel m = listingOf(*m_table);
        Band group = band("Group", BandKind::GroupHeader, 4);
        group.groupExpression = expression;
        group.add(label(0, 0, "GRUPO"));
        m.bands.insert(m.bands.begin() + 2, group);
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(countText(r.pages[0], "GRUPO"), headers);
        // The first header always comes before the first row.
        QVERIFY(findText(r.pages[0], "GRUPO")->box.top() < findText(r.pages[0], "Ana")->box.top());
    }

    void bandsLeftOutByTheirConditionMakeNoRoom()
    {
        addClients({"Ana", "Bruno"});
        ReportModel m = listingOf(*m_table);
        bool extraGroup = false;
        Band group = band("Group", BandKind::GroupHeader, 4);
        group.groupExpression = "TbLista.Inexistente";
        group.add(label(0, 0, "GRUPO"));
        group.printWhen = [&] { return extraGroup; };
        m.bands.insert(m.bands.begin() + 2, group);
        Band more = band("More", BandKind::Summary, 3);
        more.add(label(0, 3, "MAIS"));
        int asked = 0;
        more.add(computed(0, 30, [&] { return QString("PEDIDO %1").arg(++asked); }));
        more.printWhen = [&] { return extraGroup; };
        m.addBand(more);
        Band last = band("Last", BandKind::Summary, 3);
        last.add(label(0, 3, "ÚLTIMO"));
        m.addBand(last);

        ProducedReport r = *ReportEngine::produce(m);
        QVERIFY(!findText(r.pages[0], "GRUPO"));
        QVERIFY(!findText(r.pages[0], "MAIS"));
        // Without the two, the report is laid out as if they did not exist.
        QCOMPARE(findText(r.pages[0], "Ana")->box.top(), 40.0);
        QCOMPARE(findText(r.pages[0], "ÚLTIMO")->box.top(), 52.0);

        extraGroup = true;
        r = *ReportEngine::produce(m);
        QCOMPARE(findText(r.pages[0], "GRUPO")->box.top(), 40.0);
        QCOMPARE(findText(r.pages[0], "Ana")->box.top(), 44.0);
        // The summaries print one after the other, in the order they were added.
        QCOMPARE(findText(r.pages[0], "FIM")->box.top(), 54.5);
        QCOMPARE(findText(r.pages[0], "MAIS")->box.top(), 56.0);
        QCOMPARE(findText(r.pages[0], "ÚLTIMO")->box.top(), 59.0);
        // A computed text is asked for when it prints, and only then.
        QVERIFY(findText(r.pages[0], "PEDIDO 1"));
        QCOMPARE(asked, 1);
    }

    // A report without a primary table prints the rows its object gives, each made current
    // as its detail prints, over pages; none gives the one empty detail.
    void rowsGivenByTheReportObject()
    {
        ReportModel m = listingOf(*m_table);
        m.primaryTable.clear();
        QStringList rows;
        int current = -1;
        m.rowList = RowList{[&] { return int(rows.size()); }, [&](int r) { current = r; }};
        m.bands[2].elements.clear();
        m.bands[2].add(computed(0, 3, [&] { return current < 0 ? QString() : rows[current]; }));
        for (int i = 0; i < 20; ++i)
            rows << QString("LINHA %1").arg(i);
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(r.pageCount(), 2); // 10 lines under the title, the others on the next page
        QCOMPARE(findText(r.pages[0], "LINHA 0")->box.top(), 40.0);
        QVERIFY(findText(r.pages[0], "LINHA 9"));
        QCOMPARE(findText(r.pages[1], "LINHA 10")->box.top(), 20.0);
        QVERIFY(findText(r.pages[1], "FIM"));
        int printed = 0;
        for (const ProducedPage& p : r.pages)
            for (int i = 0; i < 20; ++i)
                printed += countText(p, QString("LINHA %1").arg(i));
        QCOMPARE(printed, 20);
        rows.clear();
        current = -1;
        const ProducedReport none = *ReportEngine::produce(m);
        QCOMPARE(none.pageCount(), 1);
        QCOMPARE(findText(none.pages[0], "FIM")->box.top(), 45.5);
    }

    void emptyTablePrintsOneEmptyDetail()
    {
        ReportModel m = listingOf(*m_table);
        Band group = band("Group", BandKind::GroupHeader, 4);
        group.groupExpression = "TbLista.Cidade";
        group.add(label(0, 0, "GRUPO"));
        m.bands.insert(m.bands.begin() + 2, group);
        Band& detail = m.bands[3];
        detail.add(label(0, 50, "linha"));
        {
            const ProducedReport r = *ReportEngine::produce(m);
            QCOMPARE(r.pageCount(), 1);
            const ProducedPage& p = r.pages[0];
            QVERIFY(textsOf(p, "TbLista.Nome").isEmpty());   // data texts empty
            QCOMPARE(findText(p, "linha")->box.top(), 40.0); // the detail band itself prints
            QCOMPARE(countText(p, "GRUPO"), 0);              // no group header
            QCOMPARE(findText(p, "FIM")->box.top(), 45.5);   // summary after the empty line
        }
        // A group header marked to print with the empty detail does.
        m.bands[2].printWhenEmpty = true;
        {
            const ProducedReport r = *ReportEngine::produce(m);
            QCOMPARE(findText(r.pages[0], "GRUPO")->box.top(), 40.0);
            QCOMPARE(findText(r.pages[0], "linha")->box.top(), 44.0);
        }
        m.printIfEmpty = false;
        QCOMPARE(ReportEngine::produce(m)->pageCount(), 0);
        // A table that is not open has no rows either.
        m_table->close();
        m.printIfEmpty = true;
        QCOMPARE(ReportEngine::produce(m)->pageCount(), 1);
    }

    void longTablesBreakPagesAndRepeatTheColumnHeader()
    {
        // Page 1: 80 mm - 20 title - 10 header = 50 mm, 10 details; later pages 70 mm, 14.
        QStringList names;
        for (int i = 0; i < 30; ++i)
            names << QString("C%1").arg(i, 2, 10, QChar('0'));
        addClients(names);
        ReportModel m = listingOf(*m_table);
        Band group = band("Group", BandKind::GroupHeader, 0);
        group.groupExpression = "X.Y";
        group.add(label(0, 60, "GRUPO"));
        m.bands.insert(m.bands.begin() + 2, group);
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(r.pageCount(), 3);
        QCOMPARE(textsOf(r.pages[0], "TbLista.Nome").size(), 10);
        QCOMPARE(textsOf(r.pages[1], "TbLista.Nome").size(), 14);
        QCOMPARE(textsOf(r.pages[2], "TbLista.Nome").size(), 6);
        QCOMPARE(findText(r.pages[1], "C10")->box.top(), 20.0); // under the column header
        for (const ProducedPage& p : r.pages)
            QCOMPARE(findText(p, "Nome")->box.top(), p == r.pages[0] ? 32.0 : 12.0);
        QCOMPARE(countText(r.pages[1], "TÍTULO"), 0);
        QCOMPARE(countText(r.pages[1], "GRUPO"), 0); // not reprinted by default
        QCOMPARE(countText(r.pages[2], "FIM"), 1);
        // With its reprint switch on, the group header heads every new page too.
        m.bands[2].reprintOnNewPage = true;
        const ProducedReport again = *ReportEngine::produce(m);
        QCOMPARE(countText(again.pages[1], "GRUPO"), 1);
        QCOMPARE(findText(again.pages[1], "GRUPO")->box.top(), 20.0);
    }

    void linkedBandNeedsRoomForBoth_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<int>("summaryPage");
        // 50 mm on page 1: 9 details leave 5 mm, 8 leave 10 mm; the summary is 5 mm high.
        QTest::newRow("9 rows, unlinked: fits exactly") << 9 << false << 0;
        QTest::newRow("9 rows, linked: needs 10 mm") << 9 << true << 1;
        QTest::newRow("8 rows, linked: fits") << 8 << true << 0;
    }
    void linkedBandNeedsRoomForBoth()
    {
        QFETCH(int, rows);
        QFETCH(bool, linked);
        QFETCH(int, summaryPage);
        QStringList names;
        for (int i = 0; i < rows; ++i)
            names << QString("C%1").arg(i);
        addClients(names);
        ReportModel m = listingOf(*m_table);
        m.bands[3].height = 5;
        if (linked)
            m.bands[3].linkBand = "Detail";
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(r.pageCount(), summaryPage + 1);
        QCOMPARE(countText(r.pages[size_t(summaryPage)], "FIM"), 1);
    }

    void bandTallerThanAPageStillPrints()
    {
        addClients({"Ana", "Bruno"});
        ReportModel m = listingOf(*m_table);
        m.bands[2].height = 75; // more than the 70 mm below the column header
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(r.pageCount(), 4); // Ana on page 2, Bruno on 3, the summary on 4
        QCOMPARE(findText(r.pages[1], "Ana")->box.top(), 20.0);
        QCOMPARE(findText(r.pages[2], "Bruno")->box.top(), 20.0);
    }

    void fixedBoxesWrapAndCut_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const double oneLine = ReportEngine::lineHeight(FontSpec{});
        QTest::newRow("fits") << 60.0 << 0.0 << "curto" << QStringList{"curto"};
        QTest::newRow("one line high: the rest is cut")
            << 30.0 << 0.0 << "alfa beta gama delta epsilon zeta" << QStringList{"alfa beta gama"};
        QTest::newRow("two lines high")
            << 30.0 << 2.2 * oneLine << "alfa beta gama delta epsilon zeta eta teta"
            << QStringList{"alfa beta gama", "delta epsilon zeta"};
        QTest::newRow("line breaks kept") << 60.0 << 3.5 * oneLine << "um\r\ndois\rtrês\nquatro"
                                          << QStringList{"um", "dois", "três"};
        QTest::newRow("a word wider than the box breaks anywhere")
            << 10.0 << 0.0 << "AAAAAAAAAAAAAAAAAAAA" << QStringList{"AAAA"};
        QTest::newRow("a box lower than a line shows nothing")
            << 60.0 << 0.5 * oneLine << "curto" << QStringList{};
        // Room for "mercadoria e/" but not for "e/ou": the line breaks at the blank.
        QTest::newRow("breaks only at blanks")
            << ReportEngine::textWidth(FontSpec{}, "mercadoria e/") + 0.1 << 2.2 * oneLine
            << "mercadoria e/ou serviços" << QStringList{"mercadoria", "e/ou serviços"};
    }
    void fixedBoxesWrapAndCut()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        ReportModel m = listingOf(*m_table);
        m.bands[0].add(boxed(label(5, 0, text), width, height));
        const ProducedPage p = ReportEngine::produce(m)->pages[0];
        QStringList got = textsOf(p, text);
        // A word broken anywhere: only its first part shows; its count depends on the font.
        if (text.startsWith("AAAA")) {
            QCOMPARE(got.size(), 1);
            QVERIFY(got[0].size() >= 3 && got[0].size() < text.size());
            QVERIFY(ReportEngine::textWidth(FontSpec{}, got[0]) <= width);
            return;
        }
        QCOMPARE(got, lines);
        for (const PageText& t : p.texts) {
            if (t.element != text)
                continue;
            QVERIFY(t.box.left() == 10.0);
            QVERIFY(t.box.right() <= 10.0 + width + 1e-6);
            QVERIFY(t.box.bottom() <=
                    11.0 + 5.0 + qMax(height, ReportEngine::lineHeight(FontSpec{})) + 1e-6);
        }
    }

    // A text stops at the element beside it and at the printable area's edge (inside the
    // frame line); an element that only grazes it, above or below, does not cut it.
    void textsStopAtTheNextElementAndTheEdge()
    {
        ReportModel m = listingOf(*m_table);
        const QString longName =
            QString("Assistência Técnica em Informática ").repeated(3).left(100);
        Band& detail = m.bands[2];
        detail.elements.clear();
        detail.frame.right = true;
        detail.add(dataText(0, 3, "TbLista", "Nome"));
        detail.add(dataText(0, 40, "TbLista", "Cidade"));
        detail.add(dataText(0.2, 60, "TbLista", "Fone"));
        m.bands[0].add(label(5, 2, longName));
        m.bands[0].add(label(8.5, 30, "abaixo")); // grazes the long label's bottom
        m.bands[0].add(boxed(label(15, 2, "alfa beta gama delta"), 40));
        m.bands[0].add(label(15, 20, "X"));
        Table& t = *m_table;
        t.open();
        t.append();
        t.fieldByName("Nome").setText(longName);
        t.fieldByName("Cidade").setText("Jaboatão dos Guararapes");
        t.fieldByName("Fone").setText(QString(40, '9'));
        t.post();
        const ProducedPage p = ReportEngine::produce(m)->pages[0];
        struct Case
        {
            QString element;
            QString whole;
            double limit;
        };
        for (const Case& c : {Case{longName, longName, 90}, Case{"TbLista.Nome", longName, 50},
                              Case{"TbLista.Cidade", "Jaboatão dos Guararapes", 70},
                              Case{"TbLista.Fone", QString(40, '9'), 90 - 0.1}}) {
            const QStringList got = textsOf(p, c.element);
            QVERIFY2(got.size() == 1, qPrintable(c.element));
            const QString cut = got[0];
            QVERIFY2(!cut.isEmpty() && cut.size() < c.whole.size() && c.whole.startsWith(cut),
                     qPrintable(c.element + ": " + cut));
            const PageText* t = findText(p, cut);
            // Cut at the limit, or not at all where the cut fell at a blank; a glyph's advance
            // may pass its ink by its right bearing.
            QVERIFY2(t->cutAt == c.limit || t->cutAt == 0, qPrintable(c.element));
            QVERIFY2(t->visibleRight() <= c.limit + 0.2, qPrintable(c.element));
            // At least half of its last character shows; not half of the next one would.
            const auto middleOf = [&](qsizetype i) {
                return t->box.left() + (ReportEngine::textWidth(t->font, c.whole.left(i)) +
                                        ReportEngine::textWidth(t->font, c.whole.left(i + 1))) /
                                           2;
            };
            QVERIFY2(middleOf(cut.size() - 1) < c.limit, qPrintable(c.element));
            qsizetype next = cut.size();
            while (c.whole[next] == ' ')
                ++next;
            QVERIFY2(middleOf(next) >= c.limit - 1e-6, qPrintable(c.element));
        }
        // A fixed box narrowed by the element beside it wraps in the room left.
        const QStringList boxed = textsOf(p, "alfa beta gama delta");
        QCOMPARE(boxed.size(), 1);
        QVERIFY(QString("alfa beta gama delta").startsWith(boxed[0]));
        QVERIFY(findText(p, boxed[0])->box.right() <= 30 + 1e-6);
        QCOMPARE(textsOf(p, "abaixo"), QStringList{"abaixo"});
        QCOMPARE(textsOf(p, "X"), QStringList{"X"});
    }

    void centredTextSitsInTheMiddleOfItsBox()
    {
        ReportModel m = listingOf(*m_table);
        m.bands[0].add(boxed(label(5, 0, "meio", 11), 50, 0, true));
        m.bands[0].add(boxed(label(10, 0, "alfa beta gama delta", 11), 30, 20, true));
        const ProducedPage p = ReportEngine::produce(m)->pages[0];
        const PageText* t = findText(p, "meio");
        QVERIFY(qAbs(t->box.center().x() - 35.0) < 1e-6);
        for (const PageText& line : p.texts)
            if (line.element == "alfa beta gama delta")
                QVERIFY(qAbs(line.box.center().x() - 25.0) < 1e-6);
    }

    // A right-aligned box ends its text at the box's right edge, each wrapped line alike.
    void rightAlignedTextEndsAtTheBoxsRightEdge()
    {
        ReportModel m = listingOf(*m_table);
        m.bands[0].add(rightAligned(label(5, 10, "R$1.234,56"), 40));
        m.bands[0].add(growing(rightAligned(label(10, 10, "alfa beta gama delta"), 20), 20));
        const ProducedPage p = ReportEngine::produce(m)->pages[0];
        QVERIFY(qAbs(findText(p, "R$1.234,56")->box.right() - 60.0) < 1e-6);
        const QStringList lines = textsOf(p, "alfa beta gama delta");
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join('|')));
        for (const PageText& t : p.texts)
            if (t.element == "alfa beta gama delta")
                QVERIFY(qAbs(t.box.right() - 40.0) < 1e-6);
    }

    // A growing box holds its whole text: the band grows by the lines it gained, what sits
    // below the box in the band and the bands after it move down as much, what sits beside
    // it stays; a band that grows past the page's room goes whole to the next page.
    void growingBoxesPushWhatIsBelowThem()
    {
        const QString longName = "Assistência Técnica em Informática e Redes Ltda";
        addClients({"Ana", longName, "Bruno"});
        ReportModel m = listingOf(*m_table);
        Band& detail = m.bands[2];
        detail.elements.clear();
        detail.add(growing(dataText(0, 3, "TbLista", "Nome"), 25));
        detail.add(label(0, 40, "ao lado"));
        detail.add(label(4.5, 3, "abaixo"));
        detail.height = 9;
        const FontSpec font;
        const int n = int(ReportEngine::wrappedLines(font, longName, 25).size());
        QVERIFY(n >= 3);
        const double gained = (n - 1) * ReportEngine::lineSpacing(font);
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(r.pageCount(), 1);
        const ProducedPage& p = r.pages[0];
        QCOMPARE(textsOf(p, "TbLista.Nome").join(' ').simplified(),
                 QString("Ana ") + longName + " Bruno");
        std::vector<double> besides, belows;
        for (const PageText& t : p.texts) {
            if (t.element == "ao lado")
                besides.push_back(t.box.top());
            if (t.element == "abaixo")
                belows.push_back(t.box.top());
            if (t.element == "TbLista.Nome")
                QVERIFY(t.box.right() <= 13 + 25 + 1e-6);
        }
        QCOMPARE(besides.size(), size_t(3));
        QCOMPARE(besides[0], 40.0);
        QCOMPARE(besides[1], 49.0);
        QVERIFY(qAbs(besides[2] - (58.0 + gained)) < 1e-6);
        QCOMPARE(belows[0], 44.5);
        QVERIFY(qAbs(belows[1] - (53.5 + gained)) < 1e-6);
        QVERIFY(qAbs(findText(p, "FIM")->box.top() - (67.5 + gained)) < 1e-6);

        // With room for Ana and one line more, the long name goes to the next page whole.
        m.page.length = 20 + 10 + 9 + 9 + 20;
        const ProducedReport broken = *ReportEngine::produce(m);
        QCOMPARE(broken.pageCount(), 2);
        QCOMPARE(textsOf(broken.pages[0], "TbLista.Nome"), QStringList{"Ana"});
        QCOMPARE(textsOf(broken.pages[1], "TbLista.Nome").size(), n + 1);
    }

    // An endless page (a roll) never breaks and is as long as its content: the top margin,
    // the bands and the bottom margin. The produced report is an ordinary page that long.
    void endlessPageIsAsLongAsItsContent_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("no rows: the empty detail line") << 0;
        QTest::newRow("three rows") << 3;
        QTest::newRow("rows for four sheets") << 60;
    }
    void endlessPageIsAsLongAsItsContent()
    {
        QFETCH(int, rows);
        QStringList names;
        for (int i = 0; i < rows; ++i)
            names << QString("Cliente %1").arg(i, 2, 10, QChar('0'));
        addClients(names);
        ReportModel m = listingOf(*m_table);
        m.page.endless = true;
        m.page.length = 0;
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(r.pageCount(), 1);
        QVERIFY(!r.page.endless);
        const double content = 20 + 10 + 5 * qMax(rows, 1) + 2;
        QVERIFY2(qAbs(r.page.length - (10 + content + 10)) < 1e-6,
                 qPrintable(QString::number(r.page.length)));
        QCOMPARE(textsOf(r.pages[0], "TbLista.Nome"), names);
        // On sheets the same report breaks into pages.
        m.page.endless = false;
        m.page.length = 100;
        QCOMPARE(ReportEngine::produce(m)->pageCount(), rows > 12 ? 5 : 1);
    }

    // A roll longer than the longest page a PDF holds goes on over pages of that length.
    void endlessPageBreaksOnlyPastTheLongestPdfPage()
    {
        QStringList names;
        for (int i = 0; i < 1000; ++i)
            names << QString("Cliente %1").arg(i, 4, 10, QChar('0'));
        addClients(names);
        ReportModel m = listingOf(*m_table);
        m.page.endless = true;
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(r.pageCount(), 2);
        QCOMPARE(r.page.length, 5000.0);
        QCOMPARE(textsOf(r.pages[0], "TbLista.Nome") + textsOf(r.pages[1], "TbLista.Nome"), names);
    }

    void dateExpressionPrintsToday()
    {
        ReportModel m = listingOf(*m_table);
        m.bands[0].add(expression(5, 40, "DATE", 8));
        const ProducedPage p = ReportEngine::produce(m)->pages[0];
        QCOMPARE(textsOf(p, "DATE"), QStringList{"22/12/2026"});
        QCOMPARE(findText(p, "22/12/2026")->font.pointSize, 8.0);
    }

    void arialOrLiberationSansIsTheFontUsed()
    {
        // Where Arial is not installed, the metric-compatible Liberation Sans stands in, and
        // the font measured is the one asked for, not some other fallback.
        const QString family = resolvedFamily("Arial");
        QVERIFY(family == "Arial" || family == "Liberation Sans");
        QCOMPARE(QFontInfo(reportFont(FontSpec{})).family(), family);
        QCOMPARE(resolvedFamily("Courier New"), QString("Courier New"));
        addClients({"Ana"});
        const ProducedReport r = *ReportEngine::produce(listingOf(*m_table));
        QCOMPARE(findText(r.pages[0], "Ana")->font, (FontSpec{family, 10, false}));
        // Arial's (and Liberation Sans') ascent is 0.905 of the em: 3.193 mm at 10 points.
        QVERIFY(qAbs(ReportEngine::ascent(FontSpec{}) - 0.905 * 10 * 25.4 / 72) < 0.02);
    }

    void imagesAreStretchedIntoTheirBox()
    {
        ReportModel m = listingOf(*m_table);
        QImage picture(4, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        m.bands[0].add(image(0, 0, 30, 15, picture));
        m.bands[0].add(image(0, 40, 30, 15, QImage())); // no picture: the box stays empty
        const ProducedPage p = ReportEngine::produce(m)->pages[0];
        QCOMPARE(p.images.size(), size_t(1));
        QCOMPARE(p.images[0].box, QRectF(10, 10, 30, 15));
        QCOMPARE(p.images[0].image, picture);
    }

    void progressCanCancel()
    {
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QString("C%1").arg(i);
        addClients(names);
        ReportModel m = listingOf(*m_table);
        int calls = 0;
        ProduceProgress lastSeen;
        const auto done = ReportEngine::produce(m, [&](const ProduceProgress& p) {
            ++calls;
            lastSeen = p;
            return true;
        });
        QVERIFY(done);
        QVERIFY(calls > 1);
        QCOMPARE(lastSeen.rowsDone, 200);
        QCOMPARE(lastSeen.rowCount, 200);
        QCOMPARE(lastSeen.pages, done->pageCount());
        QVERIFY(!ReportEngine::produce(m, [](const ProduceProgress& p) { return p.pages < 3; }));
    }

    // A production made a slice at a time, its pages kept or handed on one by one as they are
    // finished, gives the pages of the production made at once; so does one whose table is
    // re-read between two slices (it starts over).
    void slicedProductionGivesTheSamePages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("no rows") << 0;
        QTest::newRow("one row") << 1;
        QTest::newRow("one full first page") << 12;
        QTest::newRow("fifteen pages") << 200;
    }
    void slicedProductionGivesTheSamePages()
    {
        QFETCH(int, rows);
        QStringList names;
        for (int i = 0; i < rows; ++i)
            names << QString("Cliente %1").arg(i);
        addClients(names);
        const ReportModel m = listingOf(*m_table);
        const ProducedReport whole = *ReportEngine::produce(m);
        QVERIFY(whole.pageCount() >= 1);

        ReportRun kept(m);
        QCOMPARE(kept.rowCount(), rows);
        int slices = 0;
        while (!kept.finished()) {
            kept.advance(5);
            ++slices;
            QVERIFY(kept.pagesDone() <= kept.report().pageCount());
            if (!kept.finished()) // the pages done so far are the whole production's
                for (int i = 0; i < kept.pagesDone(); ++i)
                    QCOMPARE(kept.report().pages[size_t(i)], whole.pages[size_t(i)]);
        }
        QVERIFY(!kept.failed());
        QCOMPARE(kept.pagesDone(), whole.pageCount());
        QCOMPARE(kept.report(), whole);
        QVERIFY(slices >= rows / 5);

        std::vector<ProducedPage> handed;
        ReportRun streamed(m, [&](const ProducedPage& p) { handed.push_back(p); });
        while (!streamed.finished()) {
            streamed.advance(3);
            QVERIFY(streamed.report().pageCount() <= 1); // only the page being filled is held
        }
        QCOMPARE(handed, whole.pages);

        ReportRun reread(m);
        reread.advance(5);
        m_table->close();
        m_table->open();
        while (!reread.finished())
            reread.advance(7);
        QVERIFY(!reread.failed());
        QCOMPARE(reread.report(), whole);
    }

private:
    void addClient(const QString& nome, const QString& cidade = "Recife")
    {
        m_db->connection().exec(
            "INSERT INTO \"TbCliente\" (\"Nome\", \"Razao_Social\", \"Cidade\") VALUES (?, ?, ?)",
            {nome, nome, cidade});
    }
    void addClients(const QStringList& names)
    {
        Transaction t(m_db->connection());
        for (const QString& n : names)
            addClient(n);
        t.commit();
        m_table->close();
        m_table->open();
    }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Table> m_table;
};

QTEST_MAIN(TstReportEngine)
#include "tst_report_engine.moc"
