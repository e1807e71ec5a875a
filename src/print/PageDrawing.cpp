// The drawing routine: every produced element is drawn where the engine placed it, converted
// from millimetres to device units; nothing is laid out again here.
#include "print/PageDrawing.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace varko {

namespace {

QPageSize pageSizeOf(const PageSetup& p)
{
    return QPageSize(QSizeF(p.width, p.length), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

} // namespace

void drawPage(QPainter& painter, const ProducedPage& page, double dotsPerMm, QPointF origin)
{
    painter.save();
    // Fonts follow the device's own resolution; a zoom other than that is a scale, so that
    // texts grow and shrink with everything else.
    const double unit = painter.device()->logicalDpiY() / 25.4;
    const double zoom = dotsPerMm / unit;
    painter.translate(origin);
    painter.scale(zoom, zoom);
    auto at = [&](QPointF mm) { return mm * unit; };
    auto rectAt = [&](const QRectF& mm) { return QRectF(at(mm.topLeft()), mm.size() * unit); };
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PageImage& img : page.images)
        painter.drawImage(rectAt(img.box), img.image);
    for (const PageLine& line : page.lines) {
        QPen pen(Qt::black, qMax(1.0 / zoom, line.width * unit));
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(at(line.from), at(line.to));
    }
    painter.setPen(Qt::black);
    FontSpec current;
    bool haveFont = false;
    for (const PageText& t : page.texts) {
        if (!haveFont || !(t.font == current)) {
            QFont f = reportFont(t.font);
            painter.setFont(QFont(f, painter.device()));
            current = t.font;
            haveFont = true;
        }
        if (t.cutAt > 0) {
            // A cut text shows up to its cut and not a hair beyond, its last glyph sliced there.
            const double h = t.box.height();
            painter.save();
            painter.setClipRect(rectAt(QRectF(QPointF(t.box.left() - h, t.box.top() - h),
                                              QPointF(t.cutAt, t.box.bottom() + h))),
                                Qt::IntersectClip);
            painter.drawText(at(QPointF(t.box.left(), t.baseline)), t.text);
            painter.restore();
            continue;
        }
        painter.drawText(at(QPointF(t.box.left(), t.baseline)), t.text);
    }
    painter.restore();
}

QImage renderPage(const ProducedReport& report, int page, double dpi)
{
    const double dotsPerMm = dpi / 25.4;
    QImage img(qMax(1, qRound(report.page.width * dotsPerMm)),
               qMax(1, qRound(report.page.length * dotsPerMm)), QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    if (page >= 0 && page < report.pageCount()) {
        QPainter painter(&img);
        drawPage(painter, report.pages[size_t(page)], dotsPerMm);
    }
    return img;
}

bool exportPdf(const ProducedReport& report, const QString& fileName, QString* error)
{
    QPdfWriter writer(fileName);
    writer.setResolution(1200);
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("VARKO"));
    writer.setPageLayout(QPageLayout(pageSizeOf(report.page), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QString("Não foi possível gravar o arquivo \"%1\".").arg(fileName);
        return false;
    }
    const double dotsPerMm = writer.resolution() / 25.4;
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        drawPage(painter, report.pages[size_t(i)], dotsPerMm);
    }
    painter.end();
    // QPdfWriter reports no write failure of its own; an empty or missing file is one.
    if (QFile(fileName).size() <= 0) {
        if (error)
            *error = QString("Não foi possível gravar o arquivo \"%1\".").arg(fileName);
        return false;
    }
    return true;
}

void preparePrinter(QPrinter& printer, const ProducedReport& report)
{
    const PageSetup& p = report.page;
    const QPageSize size = p.paper == QPageSize::Custom ? pageSizeOf(p) : QPageSize(p.paper);
    printer.setPageLayout(QPageLayout(
        size, p.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    printer.setFullPage(true);
    printer.setDocName(report.title);
}

bool printReport(const ProducedReport& report, QPrinter& printer, QString* error)
{
    int from = 1;
    int to = report.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = qMax(1, printer.fromPage());
        to = qMin(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    // Copies the printer does not make itself are printed one after the other.
    const int copies = printer.supportsMultipleCopies() ? 1 : qMax(1, printer.copyCount());
    printer.setFullPage(true);
    if (from > to)
        return true; // nothing in the range asked for
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("Não foi possível iniciar a impressão.");
        return false;
    }
    const double dotsPerMm = printer.resolution() / 25.4;
    bool first = true;
    for (int c = 0; c < copies; ++c) {
        for (int i = from; i <= to; ++i) {
            if (!first)
                printer.newPage();
            first = false;
            drawPage(painter, report.pages[size_t(i - 1)], dotsPerMm);
        }
    }
    painter.end();
    return true;
}

} // namespace varko
