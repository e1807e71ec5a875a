// Tells the screens of this copy of the program what other copies committed: the rows of
// each table they wrote, by key. It looks on an idle timer that runs only while something
// that shows rows has subscribed; each look costs one pragma on an embedded database and no
// statement on a server when nobody wrote.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <vector>

namespace varko {

class Connection;

class ChangeWatcher : public QObject
{
    Q_OBJECT
public:
    // How often it looks while something listens: well inside the second a person waits.
    static constexpr int kIntervalMs = 200;

    explicit ChangeWatcher(Connection& connection);
    ~ChangeWatcher() override;

    // `who` hears of changes while it lives, or until unsubscribe(); the first subscriber
    // starts the looking, the last one gone stops it.
    void subscribe(QObject* who);
    void unsubscribe(QObject* who);
    bool watching() const { return !m_subscribers.empty(); }

    // Looks once now (the timer calls it; tests and benchmarks may too). Never while a
    // statement or a transaction of this copy is under way: the next look tells.
    void check();

    // The login of the copy that last changed that row, as far as this copy has heard (the
    // rows told recently); empty when it is not known (a writer that names nobody, or a
    // database older than the change log's logins).
    QString author(const QString& table, qint64 key) const;

signals:
    // Rows of one table that other copies added, changed or deleted, each key once.
    void rowsChanged(const QString& table, const QList<qint64>& keys);
    // Some commits could not be told row by row (a lost connection, a long pause): every
    // row shown may have changed.
    void everythingChanged();

private:
    void subscriberGone(QObject* who);
    void update();

    Connection& m_conn;
    QTimer m_timer;
    std::vector<QObject*> m_subscribers;
    bool m_checking = false;
    QHash<QString, QHash<qint64, QString>> m_authors; // table (folded) -> key -> login
};

} // namespace varko
