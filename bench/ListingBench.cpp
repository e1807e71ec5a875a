// listing_first_page_growth; listing_pdf_100k and listing_memory_growth run in FormBench.
#include "ListingBench.h"

#include "BenchCommon.h"
#include "FormBench.h"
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

} // namespace

void listingBench(const std::function<bool(const char*)>& wants, const QString& c10k,
                  const std::function<QString()>& need100k, const std::function<QString()>& need1m,
                  const QString& self)
{
    if (wants("listing_first_page_growth"))
        firstPageGrowth(c10k, need1m());
    // The PDF and the memory of the listing are measured on the preview's own export, on a
    // display (FormBench).
    listingFormBench(wants, c10k, need100k, need1m, self);
}

} // namespace varko::bench
