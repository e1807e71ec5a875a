// The drawing routine: every produced element is drawn where the engine placed it, converted
// from millimetres to device units; nothing is laid out again here.
#include "print/PageDrawing.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "print/WholeFile.h"

Q_LOGGING_CATEGORY(lcPdf, "varko.print.pdf")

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
    // At the device's own size (the printer, a PDF) no transformation is set at all.
    if (!origin.isNull())
        painter.translate(origin);
    if (zoom != 1.0)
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

struct PdfPages::State
{
    QString fileName;
    WholeFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    bool ok = false;
    int pages = 0;
    explicit State(const QString& name) : fileName(name), file(name) {}
};

PdfPages::PdfPages(const QString& fileName, const QString& title, const PageSetup& page)
    : d(new State(fileName))
{
    // The PDF is written to a new file in the same folder, which takes the name only once
    // every write has gone through and the disk holds it whole: a full disk or a crash midway
    // leaves an earlier file of that name as it was.
    d->ok = d->file.open(QIODevice::WriteOnly);
    if (!d->ok)
        return;
    d->writer = std::make_unique<QPdfWriter>(&d->file);
    d->writer->setResolution(1200);
    d->writer->setTitle(title);
    d->writer->setCreator(QStringLiteral("VARKO"));
    d->writer->setPageLayout(QPageLayout(pageSizeOf(page), QPageLayout::Portrait, QMarginsF()));
    d->ok = d->painter.begin(d->writer.get());
}

PdfPages::~PdfPages()
{
    if (d->painter.isActive())
        d->painter.end();
    d->file.cancel();
}

void PdfPages::add(const ProducedPage& page)
{
    if (!d->ok)
        return;
    if (d->pages++ > 0)
        d->writer->newPage();
    drawPage(d->painter, page, d->writer->resolution() / 25.4);
}

bool PdfPages::finish(QString* error)
{
    WholeFile& file = d->file;
    QString why;
    if (!d->ok || !d->painter.end())
        why = file.errorString();
    // QPdfWriter reports no write failure of its own; the file records the first one. The
    // writer's last bytes are the end-of-file mark: a file without it was cut short.
    else if (!file.tail(16).contains("%%EOF"))
        why = QStringLiteral("the PDF writer did not end the file");
    else if (!file.commit())
        why = file.errorString();
    d->ok = false;
    if (why.isNull())
        return true;
    qCWarning(lcPdf).noquote() << "PDF export to" << d->fileName << "failed:" << why;
    file.cancel();
    if (error)
        *error = QString("Não foi possível gravar o arquivo \"%1\": o disco pode estar cheio "
                         "ou a pasta protegida contra gravação. Um arquivo anterior com esse "
                         "nome não foi alterado.")
                     .arg(d->fileName);
    return false;
}

bool exportPdf(const ProducedReport& report, const QString& fileName, QString* error)
{
    PdfPages pdf(fileName, report.title, report.page);
    for (const ProducedPage& page : report.pages)
        pdf.add(page);
    return pdf.finish(error);
}

void preparePrinter(QPrinter& printer, const ProducedReport& report)
{
    const PageSetup& p = report.page;
    const QPageSize size = p.paper == QPageSize::Custom ? pageSizeOf(p) : QPageSize(p.paper);
    printer.setPageLayout(QPageLayout(
        size, p.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    printer.setFullPage(true);
    if (printer.docName().isEmpty())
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
