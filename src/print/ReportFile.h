// The file of a produced report, saved from the preview and loaded back into it: a format of
// our own, with a signature and a version number so that older files stay readable.
#pragma once

#include "print/ProducedReport.h"

#include <QString>
#include <optional>

class QIODevice;

namespace varko {

namespace reportfile {
constexpr int kVersion = 2;
inline constexpr char kSuffix[] = "vrk";
} // namespace reportfile

// Writes the report whole or not at all. False with a message in `error` on failure.
bool saveReport(const ProducedReport& report, const QString& fileName, QString* error = nullptr);
// nullopt with a message when the file is missing, not a report file, damaged, or of a newer
// version than this program reads.
std::optional<ProducedReport> loadReport(const QString& fileName, QString* error = nullptr);

// The same on an open device (tests and the preview use the file forms).
void writeReport(const ProducedReport& report, QIODevice& device);
std::optional<ProducedReport> readReport(QIODevice& device, QString* error = nullptr);

} // namespace varko
