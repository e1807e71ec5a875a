// Saved report files: read or refused, never a crash; a report read is written and read back
// the same.
#include "FuzzInput.h"
#include "print/ReportFile.h"

#include <QBuffer>

using namespace varko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray input = fuzz::bytes(data, size);
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    const std::optional<ProducedReport> r = readReport(in);
    if (!r)
        return 0;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    writeReport(*r, out);
    out.close();
    out.open(QIODevice::ReadOnly);
    const std::optional<ProducedReport> again = readReport(out);
    if (!again || again->pageCount() != r->pageCount() || again->page != r->page)
        fuzz::broken("a report read is written and read back the same", QString());
    return 0;
}
