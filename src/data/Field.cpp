/*
 * Reads, writes and converts one column of a table's current row. Getters fetch the raw value from
 * the table on each call and convert it by the column's type; setters first require the table to
 * be editing, then store a value in the form that type uses. Currency is held as a whole count of
 * units and becomes an amount only on the way in or out. Typed text takes its own path: setText
 * applies the read-only flag and the text check, then parseText or parseDate yields the value to
 * store.
 */
#include "data/Field.h"

#include "data/Clock.h"
#include "data/DatabaseError.h"
#include "data/EditMask.h"
#include "data/Formats.h"
#include "data/Table.h"

namespace varko {

using T = ColumnType;

// Keeps a reference to the table and an index, with no range check on the index, so the table must
// outlive the field and the column must exist in its definition.
Field::Field(Table& table, int column) : m_table(table), m_column(column) {}

const ColumnDef& Field::def() const
{
    // Looked up anew on each call, so name(), type() and size() follow the table's definition and
    // hold no copy of it.
    return m_table.definition().columns[size_t(m_column)];
}

QVariant Field::value() const
{
    return m_table.value(m_column);
}

bool Field::isNull() const
{
    const QVariant v = value();
    // Both tests are needed: an invalid QVariant holds no value at all, while a valid one can hold
    // a null of its type.
    return !v.isValid() || v.isNull();
}

QString Field::asString() const
{
    const QVariant v = value();
    // Texts are returned before editTextOf, which formats by type; a null gives an empty string on
    // either path.
    if (type() == T::Text || type() == T::Memo)
        return v.toString();
    return editTextOf(v);
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    // The stored number counts units, so it is turned into an amount before the cast, which then
    // drops the fraction toward zero.
    if (type() == T::Currency)
        return qint64(Money::fromUnits(v.toLongLong()).toDouble());
    if (type() == T::Double)
        return qint64(v.toDouble());
    return v.toLongLong();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (type() == T::Currency)
        return Money::fromUnits(v.toLongLong()).toDouble();
    return v.toDouble();
}

Money Field::asMoney() const
{
    const QVariant v = value();
    if (type() == T::Currency)
        return Money::fromUnits(v.toLongLong());
    // Text that does not parse as money gives a default Money instead of an exception, so a caller
    // cannot tell it from a real amount of that value.
    if (type() == T::Text || type() == T::Memo)
        return Money::tryParse(v.toString()).value_or(Money());
    return Money::fromDouble(v.toDouble());
}

bool Field::asBoolean() const
{
    return value().toBool();
}

QDateTime Field::asDateTime() const
{
    return value().toDateTime();
}

void Field::checkWritable() const
{
    if (!m_table.isEditing())
        throw DatabaseError("Dataset not in edit or insert mode");
}

void Field::setValue(const QVariant& v)
{
    checkWritable();
    // Nulls of any type are stored as one invalid QVariant, before the switch, because the
    // conversions below would turn a null into 0, false or an empty text.
    if (!v.isValid() || v.isNull()) {
        m_table.setValue(m_column, QVariant());
        return;
    }
    switch (type()) {
    case T::Text:
    case T::Memo:
        m_table.setValue(m_column, v.toString());
        break;
    case T::Counter:
    case T::Integer:
        // A string goes through parseText, so bad text raises a ConversionError; QVariant's own
        // toInt would quietly give 0.
        if (v.typeId() == QMetaType::QString)
            m_table.setValue(m_column, parseText(v.toString()));
        else
            m_table.setValue(m_column, v.toInt());
        break;
    case T::Currency:
        // The argument's type decides its meaning: a 64-bit integer is taken as units already, any
        // other number as an amount. A qint64 of 5 is stored as 5 units, but an int of 5 goes
        // through fromDouble as an amount of 5.
        if (v.typeId() == QMetaType::QString)
            m_table.setValue(m_column, parseText(v.toString()));
        else if (v.typeId() == QMetaType::LongLong)
            m_table.setValue(m_column, v.toLongLong());
        else
            m_table.setValue(m_column, Money::fromDouble(v.toDouble()).units());
        break;
    case T::Double:
        if (v.typeId() == QMetaType::QString)
            m_table.setValue(m_column, parseText(v.toString()));
        else
            m_table.setValue(m_column, v.toDouble());
        break;
    case T::Boolean:
        m_table.setValue(m_column, v.toBool());
        break;
    case T::DateTime:
        // Strings come in without the stored date, so a two-digit year follows the field's general
        // rule here and does not keep the century of the value held; setText does that.
        if (v.typeId() == QMetaType::QString)
            m_table.setValue(m_column, parseText(v.toString()));
        else if (v.typeId() == QMetaType::QDate)
            m_table.setValue(m_column, QDateTime(v.toDate(), QTime(0, 0), Qt::UTC));
        else {
            // Date and time are relabelled as UTC, not converted: 14:00 in a zone three hours
            // behind UTC stays 14:00 and does not become 17:00.
            const QDateTime dt = v.toDateTime();
            m_table.setValue(m_column, QDateTime(dt.date(), dt.time(), Qt::UTC));
        }
        break;
    }
}

void Field::clear()
{
    setValue(QVariant());
}

void Field::setAsInteger(qint64 v)
{
    // Checked here because the branches below write to the table directly and do not pass through
    // setValue.
    checkWritable();
    if (type() == T::Currency)
        m_table.setValue(m_column, (Money::fromUnits(Money::UnitsPerReal).multiplied(v)).units());
    else if (type() == T::Double)
        m_table.setValue(m_column, double(v));
    else if (type() == T::Text || type() == T::Memo)
        m_table.setValue(m_column, QString::number(v));
    else {
        // The column takes an int, so a larger value is refused before the narrowing cast;
        // 3000000000 would otherwise be stored as a different number.
        if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
            throw ConversionError(
                QString("'%1' não é um número inteiro válido para %2").arg(v).arg(name()));
        m_table.setValue(m_column, int(v));
    }
}

void Field::setAsFloat(double v)
{
    setValue(v);
}

void Field::setAsMoney(Money v)
{
    checkWritable();
    // Units are stored directly for a currency column, which avoids a round trip through double.
    if (type() == T::Currency)
        m_table.setValue(m_column, v.units());
    else if (type() == T::Text || type() == T::Memo)
        m_table.setValue(m_column, v.toEditText());
    else
        setValue(v.toDouble());
}

void Field::setAsBoolean(bool v)
{
    setValue(v);
}

void Field::setAsDateTime(const QDateTime& v)
{
    setValue(v);
}

QString Field::displayTextOf(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return {};
    // A stored value that did not fit its column is held as the text it was stored as.
    if (v.typeId() == QMetaType::QString && type() != T::Text && type() != T::Memo)
        return v.toString();
    switch (type()) {
    case T::Text:
    case T::Memo:
        return v.toString();
    case T::Counter:
    case T::Integer:
        return formatInteger(v.toLongLong(), m_displayFormat);
    case T::Currency:
        // The currency flag selects toString or toEditText for display only; the edit text does
        // not consult it.
        return m_currency ? Money::fromUnits(v.toLongLong()).toString()
                          : Money::fromUnits(v.toLongLong()).toEditText();
    case T::Double:
        return formatDouble(v.toDouble());
    case T::Boolean:
        return v.toBool() ? "True" : "False";
    case T::DateTime:
        return dateTimeDisplay(v.toDateTime());
    }
    return {};
}

QString Field::editTextOf(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return {};
    // A stored value that did not fit its column is held as the text it was stored as.
    if (v.typeId() == QMetaType::QString && type() != T::Text && type() != T::Memo)
        return v.toString();
    switch (type()) {
    case T::Counter:
    case T::Integer:
        return QString::number(v.toLongLong());
    case T::Currency:
        return Money::fromUnits(v.toLongLong()).toEditText();
    case T::DateTime:
        // A date typed through a mask of six digits ("!##\/##\/##") is edited with a
        // two-digit year, so that the stored date fits the places the box has.
        if (!m_editMask.isEmpty() && EditMask(m_editMask).length() == 8) {
            // Only the last two digits of the year are shown, so both 1926 and 2026 give "26". The
            // lost century comes back in setText, which hands the stored date to parseDate.
            const QDate d = v.toDateTime().date();
            return QString::asprintf("%02d/%02d/%02d", d.day(), d.month(), d.year() % 100);
        }
        return displayTextOf(v);
    default:
        return displayTextOf(v);
    }
}

QString Field::displayText() const
{
    return displayTextOf(value());
}

QString Field::editText() const
{
    return editTextOf(value());
}

QVariant Field::parseText(const QString& text) const
{
    // The trimmed copy is for parsing only; text columns keep their outer blanks, and error
    // messages quote what was typed.
    const QString t = text.trimmed();
    switch (type()) {
    case T::Text:
    case T::Memo:
        return text;
    case T::Counter:
    case T::Integer: {
        if (t.isEmpty())
            return {};
        bool ok = false;
        // toInt also fails outside the 32-bit range, so "3000000000" is refused like letters are.
        const int v = t.toInt(&ok);
        if (!ok)
            throw ConversionError(
                QString("'%1' não é um número inteiro válido para %2").arg(text, name()));
        return v;
    }
    case T::Currency: {
        if (t.isEmpty())
            return {};
        const std::optional<Money> m = Money::tryParse(t);
        if (!m)
            throw ConversionError(
                QString("'%1' não é um valor monetário válido para %2").arg(text, name()));
        return m->units();
    }
    case T::Double: {
        if (t.isEmpty())
            return {};
        const std::optional<double> d = parseDouble(t);
        if (!d)
            throw ConversionError(QString("'%1' não é um número válido para %2").arg(text, name()));
        return *d;
    }
    case T::Boolean: {
        if (t.compare("True", Qt::CaseInsensitive) == 0 ||
            t.compare("Sim", Qt::CaseInsensitive) == 0 || t == "1")
            return true;
        // An empty text reads as false for this type, where the number and date types give null.
        if (t.isEmpty() || t.compare("False", Qt::CaseInsensitive) == 0 ||
            t.compare("Não", Qt::CaseInsensitive) == 0 || t == "0")
            return false;
        throw ConversionError(
            QString("'%1' não é um valor lógico válido para %2").arg(text, name()));
    }
    case T::DateTime:
        return parseDate(text, QDate());
    }
    return {};
}

QVariant Field::parseDate(const QString& text, const QDate& stored) const
{
    const QDate today = Clock::today();
    // The flag picks the two-digit-year rule, and stored, when valid, can override that rule to
    // keep its century.
    const ParsedDateTime p = parseDateTimeText(
        text, today, m_notAfterToday ? TwoDigitYears::NotAfterToday : TwoDigitYears::Window,
        stored);
    if (p.status == DateParse::Empty)
        return {};
    if (p.status == DateParse::Invalid)
        throw ConversionError(QString("'%1' não é uma data válida para %2").arg(text, name()));
    // Still needed after the year rule, since a four-digit year is taken as typed. Only dates are
    // compared, so a later hour today is accepted.
    if (m_notAfterToday && p.value.date() > today)
        throw ConversionError(
            QString("'%1' é uma data futura e não é válida para %2").arg(text, name()));
    return p.value;
}

void Field::setText(const QString& text)
{
    checkWritable();
    if (m_readOnly)
        throw DatabaseError(QString("O campo %1 não pode ser modificado.").arg(name()));
    // The check sees the raw text before any parsing, so its message wins over a conversion error.
    // Nothing has been stored at this point, and a refusal leaves the old value in place.
    if (m_textCheck) {
        const QString refusal = m_textCheck(text);
        if (!refusal.isEmpty())
            throw ConversionError(refusal);
    }
    // Dates bypass parseText so the value now held can settle the century: with 22/12/1926 stored,
    // "22/12/26" stays in 1926. A null holds an invalid date, which leaves the choice to the year
    // rule.
    m_table.setValue(m_column, type() == T::DateTime ? parseDate(text, asDateTime().date())
                                                     : parseText(text));
}

} // namespace varko
