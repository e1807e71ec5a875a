// The progress dialog of a long production. It is created only once the report passes its
// first pages, so short reports never flash a dialog.
#include "print/ReportProgress.h"

#include "print/ReportEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <memory>

namespace varko {

std::optional<ProducedReport> produceWithProgress(const ReportModel& model, QWidget* parent)
{
    std::unique_ptr<QProgressDialog> dialog;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    auto progress = [&](const ProduceProgress& p) {
        if (!dialog && p.pages > kQuietPages) {
            dialog = std::make_unique<QProgressDialog>(parent);
            dialog->setWindowTitle(model.title);
            dialog->setLabelText("Gerando o relatório...");
            dialog->setCancelButtonText("&Cancelar");
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setMinimumDuration(0);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setRange(0, qMax(1, p.rowCount));
            dialog->show();
        }
        if (!dialog)
            return true;
        // Repainting for every row would cost more than the rows; a few times a second is enough.
        if (sinceEvents.elapsed() >= 50 || p.rowsDone >= p.rowCount) {
            dialog->setValue(p.rowsDone);
            dialog->setLabelText(QString("Gerando o relatório... página %1").arg(p.pages));
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        return !dialog->wasCanceled();
    };
    return ReportEngine::produce(model, progress);
}

} // namespace varko
