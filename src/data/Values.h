// How a column's value is held in memory, compared and ordered, and read from a filter's
// literal. How it is bound on each engine is the engine session's (Connection::bindValue).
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
