// The one drawing routine of produced pages, and the outputs built on it: printer, PDF
// file, image. The preview window draws through it as well.
#pragma once

#include "print/ProducedReport.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <memory>

class QPainter;
class QPrinter;

namespace varko {

// Draws one page at `dotsPerMm` device units per millimetre, the paper's top-left corner at
// `origin` (device units). At the device's own resolution that is the page at its real size;
// any other value zooms it, texts included.
void drawPage(QPainter& painter, const ProducedPage& page, double dotsPerMm, QPointF origin = {});

// The page on a white image of `dpi` dots per inch.
QImage renderPage(const ProducedReport& report, int page, double dpi);

// A PDF file of the whole report, one PDF page of the report's page size per page.
// False with a message in `error` when the file cannot be written.
bool exportPdf(const ProducedReport& report, const QString& fileName, QString* error = nullptr);

// A PDF file written a page at a time, so that a long report need not be held whole:
// pages are added as they are produced and the file takes its name at finish(). A writer
// destroyed unfinished leaves no file (and an earlier one of that name as it was).
class PdfPages
{
public:
    PdfPages(const QString& fileName, const QString& title, const PageSetup& page);
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;
    void add(const ProducedPage& page);
    // False with a message in `error` when the file could not be written.
    bool finish(QString* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> d;
};

// Asks the printer for the report's paper, portrait or landscape, the whole sheet as the
// drawing area (positions are from the paper's corner), and the report title as job name
// unless the printer has a job name already.
void preparePrinter(QPrinter& printer, const ProducedReport& report);

// Prints the pages the printer's range selects (all when no range is set), as many copies
// as it asks for. False with a message when the printer could not be started.
bool printReport(const ProducedReport& report, QPrinter& printer, QString* error = nullptr);

} // namespace varko
