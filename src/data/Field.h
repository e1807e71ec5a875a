// A field object: one declared column of a table object, with the form's display
// settings, reading and writing the table's current row by type and as text.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

#include "data/Money.h"
#include "data/Schema.h"

namespace varko {

class Table;

class Field
{
public:
    Field(Table& table, int column);

    const QString& name() const { return def().name; }
    ColumnType type() const { return def().type; }
    int size() const { return def().size; }
    int column() const { return m_column; }
    Table& table() const { return m_table; }

    // Display settings the form declares.
    Field& setDisplayFormat(const QString& f)
    {
        m_displayFormat = f;
        return *this;
    }
    const QString& displayFormat() const { return m_displayFormat; }
    Field& setEditMask(const QString& m)
    {
        m_editMask = m;
        return *this;
    }
    const QString& editMask() const { return m_editMask; }
    Field& setCurrency(bool on)
    {
        m_currency = on;
        return *this;
    }
    bool currency() const { return m_currency; }
    Field& setAlignment(Qt::Alignment a)
    {
        m_alignment = a;
        return *this;
    }
    Qt::Alignment alignment() const { return m_alignment; }
    Field& setReadOnly(bool on)
    {
        m_readOnly = on;
        return *this;
    }
    bool readOnly() const { return m_readOnly; }
    Field& setDisplayLabel(const QString& l)
    {
        m_label = l;
        return *this;
    }
    // A date that cannot lie ahead (a birth date): a later date is refused, and a two-digit
    // year is the latest such date not after today.
    Field& setNotAfterToday(bool on)
    {
        m_notAfterToday = on;
        return *this;
    }
    bool notAfterToday() const { return m_notAfterToday; }
    // A check of what people type into the column (a taxpayer number's check digits): it
    // answers the message that refuses a text, or an empty one that takes it. Only texts
    // written as typed (setText, what a bound box writes) are checked; values already
    // stored, and values written by type, are not.
    using TextCheck = std::function<QString(const QString& text)>;
    Field& setTextCheck(TextCheck check)
    {
        m_textCheck = std::move(check);
        return *this;
    }
    QString displayLabel() const { return m_label.isEmpty() ? name() : m_label; }
    // A column the system marks itself (a user's ONLINE/OFFLINE status): a post writes it
    // whatever another copy wrote there since the row was read. What people type stays
    // guarded against lost updates.
    Field& setSystemMark(bool on)
    {
        m_systemMark = on;
        return *this;
    }
    bool systemMark() const { return m_systemMark; }

    // Values of the current row (null reads as empty text, 0, false or an invalid date).
    QVariant value() const;
    bool isNull() const;
    QString asString() const; // texts as they are; other types as their edit text
    qint64 asInteger() const;
    double asFloat() const;
    Money asMoney() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;

    // Writing requires the table in insert or edit state.
    void setValue(const QVariant& v);
    void clear();
    void setAsString(const QString& s) { setText(s); }
    void setAsInteger(qint64 v);
    void setAsFloat(double v);
    void setAsMoney(Money v);
    void setAsBoolean(bool v);
    void setAsDateTime(const QDateTime& v);

    // Display text (formats, money, the date without a zero time) and edit text.
    QString displayText() const;
    QString editText() const;
    // Parses a typed text by type; a text that does not suit the column is a
    // ConversionError naming the value and the column. An empty text writes null. A date
    // typed with a two-digit year that matches the value held keeps that value's century.
    // A text the field's check refuses is a ConversionError with the check's message.
    void setText(const QString& text);

    // The same conversions on any value, for grids and reports.
    QString displayTextOf(const QVariant& v) const;
    QString editTextOf(const QVariant& v) const;
    QVariant parseText(const QString& text) const;

private:
    const ColumnDef& def() const;
    QVariant parseDate(const QString& text, const QDate& stored) const;
    void checkWritable() const;

    Table& m_table;
    int m_column;
    QString m_displayFormat;
    QString m_editMask;
    QString m_label;
    bool m_currency = false;
    bool m_readOnly = false;
    bool m_notAfterToday = false;
    bool m_systemMark = false;
    TextCheck m_textCheck;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace varko
