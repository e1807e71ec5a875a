// Keeps a form's table objects in step with what other copies of the program commit: the
// rows they wrote are read again by key as soon as the change watcher tells, each table in
// browse state. While any of them is being edited none is read: they catch up together when
// all are back in browse.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <vector>

#include "data/Table.h"

namespace varko {

class Connection;

class LiveTables : public QObject
{
    Q_OBJECT
public:
    // Listens to the connection's change watcher while it lives (its parent: the form).
    LiveTables(Connection& connection, QObject* parent);

    // A table kept in step; it may be opened and closed at will. The tables of one form go
    // together (a master and its details).
    void add(Table* table);

signals:
    // A table read again some of its rows; `removed` of them are gone (deleted elsewhere,
    // or no longer among its rows), the current one among them when `currentRemoved`.
    void reloaded(varko::Table* table, int changed, int removed, bool currentRemoved);

private:
    void rowsChanged(const QString& tableName, const QList<qint64>& keys);
    void everythingChanged();
    bool editing() const;
    void apply(Table* table, const QList<qint64>& keys);
    void catchUp(Table* table);

    std::vector<QPointer<Table>> m_tables;
    QHash<Table*, QList<qint64>> m_waiting; // keys for a table that was being edited
    QSet<Table*> m_waitingAll;
};

} // namespace varko
