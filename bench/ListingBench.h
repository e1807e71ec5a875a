// The client listing as a shop waits on it: the preview's first page; the PDF of a long
// listing against a raw PDF writer and the memory of a listing of a million clients through
// the preview's export (FormBench).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace varko::bench {

// Prints the `RATIO listing_...` lines that `wants` asks for. `c10k` holds 10 000 clients;
// `need1m()` gives a file of 1 000 000 (made once), `need100k()` one of 100 000.
void listingBench(const std::function<bool(const char*)>& wants, const QString& c10k,
                  const std::function<QString()>& need100k, const std::function<QString()>& need1m,
                  const QString& self);

} // namespace varko::bench
