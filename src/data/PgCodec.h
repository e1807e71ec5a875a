// PostgreSQL's binary values as the PostgreSQL engine session decodes them: one codec per
// column type, and the readers of numeric and timestamp values it is made of. Declared here
// so that the fuzz targets can hold them against the slower readers.
#pragma once

#include <QString>
#include <QVariant>

#include "data/Schema.h"
#include "data/StoredCell.h"

namespace varko::pgcodec {

// Type numbers (pg_type.oid) the codecs know.
constexpr unsigned kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat8 = 701,
                   kTimestamp = 1114, kNumeric = 1700;

// A binary value of type `oid` decoded for a column of type `type`.
void decode(unsigned oid, const char* v, int n, ColumnType type, StoredCell& out);
// A binary numeric as its decimal text, as PostgreSQL prints it ("NaN", "Infinity" too).
QString numericText(const char* p, int n);
// A binary numeric as ten-thousandths, or a misfit when it does not fit a money value.
void numericUnits(StoredCell& out, const char* p, int n);
// A binary timestamp as milliseconds since 1970; false outside the years 1 to 9999.
bool timestampMillis(const char* p, qint64* ms);
// A binary value as PostgreSQL typed it.
QVariant binaryValue(unsigned oid, const char* v, int n);

} // namespace varko::pgcodec
