// The progress dialog of a long production. It is created only once the report passes its
// first pages, so short reports never flash a dialog.
#include "print/ReportProgress.h"

#include "print/ReportEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <memory>

namespace varko {

bool finishWithProgress(ReportRun& run, const QString& title, QWidget* parent)
{
    std::unique_ptr<QProgressDialog> dialog;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    while (!run.finished()) {
        run.advance(64);
        if (!dialog && run.pagesDone() > kQuietPages) {
            dialog = std::make_unique<QProgressDialog>(parent);
            dialog->setWindowTitle(title);
            dialog->setLabelText("Gerando o relatório...");
            dialog->setCancelButtonText("&Cancelar");
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setMinimumDuration(0);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setRange(0, qMax(1, run.rowCount()));
            dialog->show();
        }
        if (!dialog)
            continue;
        // Repainting for every row would cost more than the rows; a few times a second is enough.
        if (sinceEvents.elapsed() >= 50 || run.finished()) {
            dialog->setValue(qMin(run.rowsDone(), dialog->maximum()));
            dialog->setLabelText(QString("Gerando o relatório... página %1").arg(run.pagesDone()));
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        if (dialog->wasCanceled())
            return false;
    }
    return !run.failed();
}

std::optional<ProducedReport> produceWithProgress(const ReportModel& model, QWidget* parent)
{
    ReportRun run(model);
    if (!finishWithProgress(run, model.title, parent))
        return std::nullopt;
    return run.takeReport();
}

} // namespace varko
