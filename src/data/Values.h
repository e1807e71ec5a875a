// How a column's value is held in memory and moved to and from each engine.
//
// In memory (a QVariant per cell): Counter and Integer as int; Text and Memo as QString;
// DateTime as QDateTime in Qt::UTC, standing for the shop's wall-clock time (no zone, so no
// daylight-saving gap can move a midnight); Currency as qlonglong ten-thousandths; Double as
// double; Boolean as bool. A null value is an invalid QVariant.
#pragma once

#include "data/Schema.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace varko::values {

// The placeholder for a bound value of the column ("?" or a cast around it).
QString placeholder(const ColumnDef& c, Engine e);
// The in-memory value as bound to placeholder().
QVariant toDb(const ColumnDef& c, const QVariant& v, Engine e);
// Null-safe equality test usable in a WHERE clause: `"col" IS ?` or its PostgreSQL twin.
QString nullSafeEquals(const ColumnDef& c, Engine e);

// A literal of a filter text (already unquoted) as held in memory; throws DatabaseError.
QVariant fromFilterLiteral(const ColumnDef& c, const QString& literal);

// Equality of two in-memory values of the column (nulls equal each other).
bool equal(const QVariant& a, const QVariant& b);
// Ordering for IndexFieldNames: nulls first, texts by the pt-BR collator.
int compare(ColumnType t, const QVariant& a, const QVariant& b);

// Fast exact reading and writing of the stored date/time text.
QDateTime parseStoredDateTime(QStringView text);
QString storedDateTime(const QDateTime& dt);

} // namespace varko::values
