// The report object's production and preview.
#include "print/BandedReport.h"

#include <QScopeGuard>

#include "data/Table.h"
#include "print/ReportPreview.h"
#include "print/ReportProgress.h"

namespace varko {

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
    return produceWithProgress(m_model, progressParent);
}

void BandedReport::preview(QWidget* parent)
{
    if (auto produced = produce(parent))
        ReportPreview::showModal(std::move(*produced), parent, m_fileName);
}

} // namespace varko
