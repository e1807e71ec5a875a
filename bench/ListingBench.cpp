// listing_first_page_growth, listing_pdf_100k and listing_memory_growth.
#include "ListingBench.h"

#include "BenchCommon.h"
#include "data/Connection.h"
#include "print/PageDrawing.h"
#include "print/ReportEngine.h"
#include "print/ReportPreview.h"
#include "reports/UntQRepPrinCli.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace varko::bench {

namespace {

// Seconds from the listing's command to its preview's first page painted; the preview is
// closed at that moment (the rest of the listing is not made).
class FirstPage : public QObject
{
public:
    double seconds = 0;
    bool seen = false;

    double measure(TQRepPrinCli& listing)
    {
        seen = false;
        qApp->installEventFilter(this);
        m_clock.start();
        listing.preview();
        qApp->removeEventFilter(this);
        if (!seen)
            std::fprintf(stderr, "listing: the preview's first page was never painted\n");
        return seconds;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* pv = qobject_cast<ReportPreview*>(o))
                connect(pv, &ReportPreview::firstPagePainted, pv, [this, pv] {
                    if (seen)
                        return;
                    seconds = m_clock.nsecsElapsed() / 1e9;
                    seen = true;
                    QTimer::singleShot(0, pv, &QDialog::reject);
                });
        return false;
    }

private:
    QElapsedTimer m_clock;
};

void firstPageGrowth(const QString& small, const QString& big)
{
    Connection cs, cb;
    cs.open("sqlite:" + small);
    cb.open("sqlite:" + big);
    // The listing is made at start-up, as in the program; the command is its preview.
    TQRepPrinCli ls(cs, BusinessInfo{}), lb(cb, BusinessInfo{});
    FirstPage probe;
    double s = 1e100, b = 1e100;
    for (int round = 0; round < 5; ++round) { // taking turns, the best of each
        s = std::min(s, probe.measure(ls));
        b = std::min(b, probe.measure(lb));
    }
    if (stages())
        std::fprintf(stderr,
                     "listing: first page painted in %.1f ms at 10 000, %.1f ms at 1 000 000\n",
                     s * 1e3, b * 1e3);
    report("listing_first_page_growth", b / s, 1.5);
}

// The same texts and lines at the same places on QPdfWriter directly, the fonts made as our
// drawing makes them (the report's font on the writer, set only when it changes), a text cut
// at the next column clipped there, so that the pages look the same.
double rawPdf(const ProducedReport& r, const QString& pdf)
{
    QElapsedTimer t;
    t.start();
    QPdfWriter w(pdf);
    w.setResolution(1200);
    w.setPageLayout(QPageLayout(QPageSize(QSizeF(r.page.width, r.page.length),
                                          QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                QPageLayout::Portrait, QMarginsF()));
    QPainter p(&w);
    const double dots = 1200 / 25.4;
    p.setPen(QPen(Qt::black, 0.2 * dots));
    FontSpec current;
    bool haveFont = false;
    bool first = true;
    for (const ProducedPage& page : r.pages) {
        if (!first)
            w.newPage();
        first = false;
        for (const PageLine& l : page.lines)
            p.drawLine(l.from * dots, l.to * dots);
        for (const PageText& t : page.texts) {
            if (!haveFont || !(t.font == current)) {
                p.setFont(QFont(reportFont(t.font), &w));
                current = t.font;
                haveFont = true;
            }
            if (t.cutAt > 0) { // a text cut at the next column shows only up to there
                p.save();
                p.setClipRect(QRectF(QPointF(t.box.left() * dots, t.box.top() * dots),
                                     QPointF(t.cutAt * dots, t.box.bottom() * dots)));
                p.drawText(QPointF(t.box.left() * dots, t.baseline * dots), t.text);
                p.restore();
                continue;
            }
            p.drawText(QPointF(t.box.left() * dots, t.baseline * dots), t.text);
        }
    }
    p.end();
    return t.nsecsElapsed() / 1e9;
}

void pdf100k(const QString& dir, const QString& path)
{
    Connection c;
    c.open("sqlite:" + path);
    TQRepPrinCli listing(c, BusinessInfo{});
    const ProducedReport pages = *listing.produce(); // what the raw writer draws
    double ours = 1e100, raw = 1e100;
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer t;
        t.start();
        if (!listing.exportPdf(dir + "/listing-ours.pdf"))
            std::fprintf(stderr, "listing: the PDF export failed\n");
        ours = std::min(ours, t.nsecsElapsed() / 1e9);
        raw = std::min(raw, rawPdf(pages, dir + "/listing-raw.pdf"));
    }
    if (stages()) {
        // Behind ours: the production alone, every page handed to a sink that drops it.
        QElapsedTimer t;
        t.start();
        listing.model().chunks->first();
        ReportRun run(listing.model(), [](const ProducedPage&) {});
        while (!run.finished())
            run.advance(1 << 20);
        const double producing = t.nsecsElapsed() / 1e9;
        // And the drawing alone, of pages already made, into our PDF file.
        t.restart();
        exportPdf(pages, dir + "/listing-drawn.pdf");
        int texts = 0, cut = 0;
        for (const ProducedPage& page : pages.pages)
            for (const PageText& text : page.texts) {
                ++texts;
                cut += text.cutAt > 0;
            }
        std::fprintf(stderr,
                     "listing to PDF at 100 000 clients (%d pages, %d texts, %d of them "
                     "cut): ours %.2f s (%.2f s producing the pages; drawing made pages "
                     "%.2f s), raw %.2f s\n",
                     pages.pageCount(), texts, cut, ours, producing, t.nsecsElapsed() / 1e9, raw);
    }
    report("listing_pdf_100k", ours / raw, 1.3);
}

long childPeakKb(const QString& self, const QString& database, const QString& pdf)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {"--listing-pdf-child", database, pdf});
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
        std::fprintf(stderr, "listing: the PDF child failed\n");
        return 0;
    }
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLong();
}

void memoryGrowth(const QString& dir, const QString& small, const QString& big, const QString& self)
{
    const long s = childPeakKb(self, small, dir + "/listing-10k.pdf");
    const long b = childPeakKb(self, big, dir + "/listing-1m.pdf");
    if (stages())
        std::fprintf(
            stderr, "listing to PDF, peak resident memory: %ld kB at 10 000, %ld kB at 1 000 000\n",
            s, b);
    report("listing_memory_growth", s > 0 ? double(b) / double(s) : 0, 1.5);
}

long peakKb()
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

int listingPdfChild(const QString& database, const QString& pdf)
{
    Connection c;
    c.open("sqlite:" + database);
    TQRepPrinCli listing(c, BusinessInfo{});
    QString error;
    if (!listing.exportPdf(pdf, nullptr, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%ld\n", peakKb());
    return 0;
}

void listingBench(const std::function<bool(const char*)>& wants, const QString& dir,
                  const QString& c10k, const std::function<QString()>& need100k,
                  const std::function<QString()>& need1m, const QString& self)
{
    if (wants("listing_first_page_growth"))
        firstPageGrowth(c10k, need1m());
    if (wants("listing_pdf_100k"))
        pdf100k(dir, need100k());
    if (wants("listing_memory_growth"))
        memoryGrowth(dir, c10k, need1m(), self);
}

} // namespace varko::bench
