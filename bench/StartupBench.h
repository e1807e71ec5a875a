// startup: the real program up to its painted login window on 100 000 clients, against a bare
// Qt window up to its first painting, both stamped by the programs themselves.
#pragma once

#include <QString>

namespace varko::bench {

// Prints `RATIO startup ...`; `clients` is a shop's SQLite file, `dir` a scratch folder.
void startup(const QString& dir, const QString& clients);

} // namespace varko::bench
