// The report object's production and preview.
#include "print/BandedReport.h"

#include <QScopeGuard>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "data/Table.h"
#include "print/PageDrawing.h"
#include "print/ReportEngine.h"
#include "print/ReportPreview.h"
#include "print/ReportProgress.h"

namespace varko {

namespace {

// The pages of a long report are many small blocks; once they are freed the C library keeps
// them for itself unless asked: without this, a million-client listing once previewed would
// leave the program holding a gigabyte it no longer uses.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

BandedReport::BandedReport(QObject* parent) : QObject(parent) {}

void BandedReport::addTable(Table& table)
{
    m_model.tables.push_back({table.objectName(), &table});
}

std::optional<ProducedReport> BandedReport::produce(QWidget* progressParent)
{
    // The progress dialog lets events run; a request for this report made meanwhile would
    // re-read its tables under the production under way, so it is let go.
    if (m_producing)
        return std::nullopt;
    m_producing = true;
    const auto done = qScopeGuard([this] { m_producing = false; });
    refreshTables();
    return produceWithProgress(producedModel(), progressParent);
}

void BandedReport::preview(QWidget* parent)
{
    // While the preview is open events run between its slices of production; a request for
    // this report made meanwhile would re-read its tables under it, so it is let go.
    if (m_producing)
        return;
    m_producing = true;
    const auto done = qScopeGuard([this] { m_producing = false; });
    refreshTables();
    {
        ReportPreview preview(producedModel(), parent, m_fileName);
        if (preview.failed())
            return;
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        preview.exec();
    }
    releaseFreedMemory();
}

bool BandedReport::exportPdf(const QString& fileName, QWidget* progressParent, QString* error)
{
    if (m_producing)
        return false;
    m_producing = true;
    const auto done = qScopeGuard([this] { m_producing = false; });
    refreshTables();
    const ReportModel& model = producedModel();
    // The length of an endless page is known only once its content is laid out.
    if (model.page.endless) {
        std::optional<ProducedReport> pages = produceWithProgress(model, progressParent);
        return pages && varko::exportPdf(*pages, fileName, error);
    }
    PdfPages pdf(fileName, model.title, model.page);
    ReportRun run(model, [&](const ProducedPage& page) { pdf.add(page); });
    if (!finishWithProgress(run, model.title, progressParent))
        return false;
    return pdf.finish(error);
}

} // namespace varko
