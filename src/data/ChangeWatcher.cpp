/*
 * Polls the connection for row changes and passes them on as signals. A change of subscribers ends
 * in update(), which switches the connection's listening and the timer together; each tick runs
 * check(), which takes the changes, notes their authors and emits one signal per table, or a
 * single one when the account is incomplete. Subscribing only keeps the polling alive: receivers
 * connect to the signals themselves.
 */
#include "data/ChangeWatcher.h"

#include <QHash>
#include <QLoggingCategory>
#include <algorithm>

#include "data/Connection.h"
#include "data/DatabaseError.h"

namespace varko {

namespace {
Q_LOGGING_CATEGORY(lcChanges, "varko.changes")
}

ChangeWatcher::ChangeWatcher(Connection& connection) : m_conn(connection)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ChangeWatcher::check);
}

ChangeWatcher::~ChangeWatcher()
{
    for (QObject* who : m_subscribers)
        disconnect(who, nullptr, this, nullptr);
}

void ChangeWatcher::subscribe(QObject* who)
{
    if (!who || std::find(m_subscribers.begin(), m_subscribers.end(), who) != m_subscribers.end())
        return;
    m_subscribers.push_back(who);
    connect(who, &QObject::destroyed, this, [this, who] { subscriberGone(who); });
    update();
}

void ChangeWatcher::unsubscribe(QObject* who)
{
    if (!who)
        return;
    disconnect(who, &QObject::destroyed, this, nullptr);
    subscriberGone(who);
}

void ChangeWatcher::subscriberGone(QObject* who)
{
    // The object may already be in its destructor, so only its address is compared.
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), who),
                        m_subscribers.end());
    update();
}

void ChangeWatcher::update()
{
    const bool on = watching() && m_conn.isOpen();
    if (on == m_timer.isActive())
        return;
    try {
        // A failure is only logged; the timer still follows the subscribers.
        m_conn.listen(on);
    } catch (const DatabaseError& e) {
        qCWarning(lcChanges).noquote() << "listen" << on << e.message();
    }
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

QString ChangeWatcher::author(const QString& table, qint64 key) const
{
    return m_authors.value(table.toLower()).value(key);
}

void ChangeWatcher::check()
{
    // Signals go out with m_checking still set, so a slot that runs an event loop cannot start a
    // second look inside this one.
    if (m_checking || !watching() || !m_conn.isOpen() || m_conn.inTransaction())
        return;
    m_checking = true;
    std::vector<RowChange> changes;
    bool complete = true;
    try {
        complete = m_conn.takeChanges(changes);
    } catch (const DatabaseError& e) {
        // A file busy for a moment or a server gone: the next look tries again.
        qCInfo(lcChanges).noquote() << "check" << e.message();
        // Without this reset every later look would return at once.
        m_checking = false;
        return;
    }
    if (!complete) {
        emit everythingChanged();
    } else if (!changes.empty()) {
        // Each table once, in the order first written; each key once.
        QList<QString> order;
        QHash<QString, QList<qint64>> byTable;
        // A long day's changes are not all kept: the screens ask right after being told.
        if (m_authors.size() > 16 ||
            std::any_of(m_authors.cbegin(), m_authors.cend(),
                        [](const QHash<qint64, QString>& h) { return h.size() > 2000; }))
            m_authors.clear();
        // Filled before the signals, so a slot can already ask author() about its rows. For a row
        // written twice the later login stays.
        for (const RowChange& c : changes) {
            m_authors[c.table.toLower()][c.key] = c.user;
            auto it = byTable.find(c.table);
            if (it == byTable.end()) {
                order << c.table;
                it = byTable.insert(c.table, {});
            }
            if (!it->contains(c.key))
                it->append(c.key);
        }
        for (const QString& table : order)
            emit rowsChanged(table, byTable.value(table));
    }
    m_checking = false;
}

} // namespace varko
