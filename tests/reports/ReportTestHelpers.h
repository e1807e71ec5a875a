// Small readers of produced pages for the report tests: texts by element or by content, and
// rows written through real table objects.
#pragma once

#include "data/Table.h"
#include "print/ProducedReport.h"

#include <QStringList>
#include <QMap>

namespace varko::test {

inline QStringList textsOf(const ProducedPage& page, const QString& element)
{
    QStringList out;
    for (const PageText& t : page.texts)
        if (t.element == element)
            out << t.text;
    return out;
}

inline const PageText* findText(const ProducedPage& page, const QString& text)
{
    for (const PageText& t : page.texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

inline int countText(const ProducedPage& page, const QString& text)
{
    int n = 0;
    for (const PageText& t : page.texts)
        n += t.text == text;
    return n;
}

// Appends and posts one row, each value typed as text into its column; returns its key.
inline int addRow(Connection& c, const QString& table, const QMap<QString, QString>& values)
{
    Table t(c, table);
    t.addAllFields();
    t.open();
    t.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.fieldByName(it.key()).setText(it.value());
    t.post();
    return t.value(t.definition().indexOf(t.definition().key().name)).toInt();
}

} // namespace varko::test
