// Helpers of the register tests: typing any text into a control, choosing a locator entry
// with the mouse, reading a stored row, and the button bar as one short pattern.
#pragma once

#include <QListView>
#include <QTest>

#include "controls/DbLookupComboBox.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "registers/RegisterForm.h"

namespace varko::test {

// Types any text, accents included (QTest::keyClicks takes ASCII only).
inline void type(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// Opens the locator's list if it is closed and clicks the entry showing `text`.
inline bool choose(DbLookupComboBox* locator, const QString& text)
{
    if (!locator->isDroppedDown())
        locator->dropDown();
    QListView* view = locator->listView();
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QModelIndex i = view->model()->index(r, 0);
        if (i.data().toString() == text) {
            view->scrollTo(i);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
            return true;
        }
    }
    return false;
}

// "N.A..-" style: one letter per button (N S A E C) when enabled, '.' when disabled, and
// after a dash 'L' when the locator is enabled.
inline QString buttonPattern(const RegisterForm& f)
{
    QString p;
    p += f.BdcNovo->isEnabled() ? 'N' : '.';
    p += f.BdcSalvar->isEnabled() ? 'S' : '.';
    p += f.BdcAlterar->isEnabled() ? 'A' : '.';
    p += f.BdcExcluir->isEnabled() ? 'E' : '.';
    p += f.BdcCancelar->isEnabled() ? 'C' : '.';
    p += '-';
    p += f.Locator->isEnabled() ? 'L' : '.';
    return p;
}

inline int countRows(Connection& c, const QString& table)
{
    Rows q = c.select(QString("SELECT count(*) FROM \"%1\"").arg(table));
    q.next();
    return q.value(0).toInt();
}

// One column of every row, in key order.
inline QStringList columnValues(Connection& c, const QString& table, const QString& column)
{
    const TableDef* def = schema::table(table);
    Rows q = c.select(
        QString("SELECT \"%1\" FROM \"%2\" ORDER BY \"%3\"").arg(column, table, def->key().name));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace varko::test
