// One stored value as an engine's codec read it for its column's type. Each engine has one
// codec per column type (SqliteSession.cpp, PgSession.cpp) and they share one rule: a value
// that does not fit its column is a misfit, kept as it was stored (as a text) with the
// reason, never read as zero or as an empty value.
#pragma once

#include <QString>
#include <QVariant>

#include "data/Schema.h"

namespace varko {

struct StoredCell
{
    enum class Kind : quint8
    {
        Null,
        Integer,  // Counter and Integer: `integer` fits 32 bits; Currency: ten-thousandths
        Real,     // Double
        Boolean,  // `integer` is 0 or 1
        Text,     // Text and Memo: `text`, `size` bytes of valid UTF-8
        DateTime, // `integer`: milliseconds since the epoch, the wall clock taken as UTC
        Misfit,   // does not fit the column: `stored` as it was stored, `reason` why
    };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    const char* text = nullptr; // the engine's bytes, good while its row stands
    int size = 0;
    bool ascii = false; // a Text of plain ASCII only
    QString stored;
    const char* reason = nullptr;

    // Setters that leave `stored` alone: the fast path fills one cell after another in place.
    void setNull() { kind = Kind::Null; }
    void setInteger(qint64 v)
    {
        kind = Kind::Integer;
        integer = v;
    }
    void setReal(double v)
    {
        kind = Kind::Real;
        real = v;
    }
    void setBoolean(bool v)
    {
        kind = Kind::Boolean;
        integer = v ? 1 : 0;
    }
    void setText(const char* utf8, int n, bool plainAscii = false)
    {
        kind = Kind::Text;
        text = utf8;
        size = n;
        ascii = plainAscii;
    }
    void setDateTime(qint64 msecs)
    {
        kind = Kind::DateTime;
        integer = msecs;
    }
    void setMisfit(QString as, const char* why)
    {
        kind = Kind::Misfit;
        stored = std::move(as);
        reason = why;
    }
};

namespace cells {

// The reasons of the misfits that are texts whose bytes are not valid UTF-8 (compared by
// address): a copy may be told to carry them with U+FFFD in place of each broken sequence.
extern const char* const kInvalidUtf8;
extern const char* const kBinaryInText;

// The value as the program holds it in memory (see Values.h); a misfit as the text it was
// stored as.
QVariant toVariant(const StoredCell& c, ColumnType type);

// Whether `n` bytes are valid UTF-8 (no overlong forms, no surrogates).
bool validUtf8(const char* s, qsizetype n);

// A text codec's result for a Text or Memo column: the bytes, or a misfit when they are
// not valid UTF-8 (shown with U+FFFD in place of each broken sequence).
void utf8Text(StoredCell& out, const char* s, int n);

// A stored date/time text ("yyyy-MM-ddThh:mm:ss.zzz", or the shorter forms
// values::parseStoredDateTime reads) as a DateTime cell, or a misfit.
void storedDateText(StoredCell& out, const char* s, int n);

// The fast exact reader of the full form "yyyy-MM-ddThh:mm:ss.zzz": false for any other
// form or for a date that does not exist.
bool fullStoredDate(const char* s, int n, qint64& msecs);

// A 64-bit number read for a Counter or Integer column: an Integer cell when it fits 32
// bits, a misfit (its digits as stored) when it does not.
void int32Cell(StoredCell& out, qint64 v);

} // namespace cells
} // namespace varko
