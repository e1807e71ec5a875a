// Producing a report with a progress dialog: past the first few pages a dialog shows how far
// the engine has come and lets the user cancel; the window stays responsive meanwhile.
#pragma once

#include "print/ProducedReport.h"
#include "print/ReportModel.h"

#include <optional>

class QWidget;

namespace varko {

class ReportRun;

// Pages produced before the progress dialog appears.
constexpr int kQuietPages = 3;

// nullopt when the user cancelled.
std::optional<ProducedReport> produceWithProgress(const ReportModel& model,
                                                  QWidget* parent = nullptr);

// Takes `run` to its end under the progress dialog; false when the user cancelled or the
// production failed.
bool finishWithProgress(ReportRun& run, const QString& title, QWidget* parent = nullptr);

} // namespace varko
