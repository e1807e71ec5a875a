/*
 * Passes on to a form's tables what the connection's change watcher reports. rowsChanged reads the
 * given keys again in each open table of that name, everythingChanged refreshes every open table,
 * and both put the work off while a listed table is being edited. Work put off waits in m_waiting
 * or m_waitingAll until a state change finds no table in edit, and catchUp then does it.
 */
#include "data/LiveTables.h"

#include <QLoggingCategory>

#include "data/ChangeWatcher.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"

namespace varko {

namespace {
Q_LOGGING_CATEGORY(lcLive, "varko.changes")
}

LiveTables::LiveTables(Connection& connection, QObject* parent) : QObject(parent)
{
    ChangeWatcher& w = connection.changes();
    connect(&w, &ChangeWatcher::rowsChanged, this, &LiveTables::rowsChanged);
    connect(&w, &ChangeWatcher::everythingChanged, this, &LiveTables::everythingChanged);
    w.subscribe(this);
}

void LiveTables::add(Table* table)
{
    m_tables.emplace_back(table);
    // After the post or cancel that ended the edit has done all it does.
    connect(
        table, &Table::stateChanged, this,
        [this] {
            if (!editing())
                for (const QPointer<Table>& t : std::vector<QPointer<Table>>(m_tables))
                    if (t && (m_waiting.contains(t) || m_waitingAll.contains(t)))
                        catchUp(t);
        },
        Qt::QueuedConnection);
    // The waiting lists hold plain pointers, so a table that goes must leave them; in m_tables its
    // QPointer turns null and is skipped.
    connect(table, &QObject::destroyed, this, [this, table] {
        m_waiting.remove(table);
        m_waitingAll.remove(table);
    });
}

void LiveTables::rowsChanged(const QString& tableName, const QList<qint64>& keys)
{
    // A copy is walked, because reading a table again can run connected slots, and an add() from
    // one of them could move the vector.
    for (const QPointer<Table>& t : std::vector<QPointer<Table>>(m_tables))
        if (t && t->active() && t->tableName().compare(tableName, Qt::CaseInsensitive) == 0)
            apply(t, keys);
}

bool LiveTables::editing() const
{
    for (const QPointer<Table>& t : m_tables)
        if (t && t->isEditing())
            return true;
    return false;
}

void LiveTables::apply(Table* table, const QList<qint64>& keys)
{
    Table::Reloaded r;
    // While any of them is edited none is read: a master that moved would settle its
    // detail's pending row.
    if (editing())
        r.deferred = true;
    else
        try {
            r = table->reloadKeys(keys);
        } catch (const DatabaseError& e) {
            // Read again at the next change; what is shown stays as it was.
            qCInfo(lcLive).noquote() << "reload" << table->tableName() << e.message();
            return;
        }
    // Set above, or by reloadKeys itself. Keys are merged without repeats: 5, 7 waiting and 7, 9
    // new give 5, 7, 9.
    if (r.deferred) {
        QList<qint64>& waiting = m_waiting[table];
        for (qint64 k : keys)
            if (!waiting.contains(k))
                waiting << k;
        return;
    }
    if (r.changed > 0 || r.removed > 0)
        emit reloaded(table, r.changed, r.removed, r.currentRemoved);
}

void LiveTables::everythingChanged()
{
    for (const QPointer<Table>& t : std::vector<QPointer<Table>>(m_tables)) {
        if (!t || !t->active())
            continue;
        if (editing()) {
            m_waitingAll.insert(t);
            continue;
        }
        try {
            // Removed rows are told only as a net loss: 10 rows becoming 7 gives 3, 10 becoming 12
            // gives 0.
            const int before = t->rowCount();
            t->refresh();
            emit reloaded(t, t->rowCount(), qMax(0, before - t->rowCount()), false);
        } catch (const DatabaseError& e) {
            qCInfo(lcLive).noquote() << "refresh" << t->tableName() << e.message();
        }
    }
}

void LiveTables::catchUp(Table* table)
{
    if (editing())
        return;
    if (!table->active()) {
        m_waiting.remove(table);
        m_waitingAll.remove(table);
        return;
    }
    // A full refresh covers the single keys too, so those are dropped.
    if (m_waitingAll.remove(table)) {
        m_waiting.remove(table);
        try {
            table->refresh();
        } catch (const DatabaseError&) {
        }
        return;
    }
    // Taken out before apply, which may put the same keys back to wait.
    const QList<qint64> keys = m_waiting.take(table);
    if (!keys.isEmpty())
        apply(table, keys);
}

} // namespace varko
