/*
 * Turns a database address into one engine session and sends statements through it, with
 * transaction nesting counted on top. open() picks the session by the address's scheme; before it
 * and after close(), session() throws. Listening, login and answer deadline are kept here and
 * outlive a session, so they may be set before open(). begin(), commit() and rollback() share
 * m_depth and m_rollbackOnly: only the outermost call reaches the session, and an inner rollback
 * dooms the whole transaction.
 */
#include "data/Connection.h"

#include <limits>

#include "data/ChangeWatcher.h"
#include "data/DatabaseError.h"
#include "data/PgSession.h"
#include "data/SqliteSession.h"

namespace varko {

Connection::Connection() = default;

Connection::~Connection()
{
    // The watcher was built on this connection, so it goes while the session still exists; left to
    // the member destructors, it would go after close().
    m_watcher.reset();
    close();
}

ChangeWatcher& Connection::changes()
{
    if (!m_watcher)
        m_watcher = std::make_unique<ChangeWatcher>(*this);
    return *m_watcher;
}

void Connection::listen(bool on)
{
    m_listening = on;
    if (m_session)
        m_session->listen(on);
}

void Connection::setUser(const QString& login)
{
    m_user = login;
    if (m_session)
        m_session->setUser(login);
}

bool Connection::takeChanges(std::vector<RowChange>& out)
{
    // Inside a transaction nothing is fetched and the answer is still true: false would make the
    // caller read everything again.
    if (!m_session || m_depth > 0)
        return true;
    return m_session->takeChanges(out);
}

QString Connection::defaultConnectionString(const QString& sqlitePath)
{
    return "sqlite:" + sqlitePath;
}

namespace {

// Where the user part of an address ends: its last "@" (a password may hold "/" or "@").
// -1 when there is none.
qsizetype userInfoEnd(const QString& url, qsizetype start)
{
    const qsizetype at = url.lastIndexOf(QChar('@'));
    return at > start ? at : -1;
}

} // namespace

QString Connection::maskedAddress(const QString& url)
{
    const qsizetype start = url.indexOf(QStringLiteral("://"));
    if (start < 0)
        return url;
    const qsizetype at = userInfoEnd(url, start + 3);
    const qsizetype colon = at < 0 ? -1 : url.indexOf(QChar(':'), start + 3);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon + 1) + QStringLiteral("****") + url.mid(at);
}

void Connection::refusePassword(const QString& url)
{
    const qsizetype start = url.indexOf(QStringLiteral("://"));
    if (start < 0)
        return;
    const qsizetype at = userInfoEnd(url, start + 3);
    const qsizetype colon = at < 0 ? -1 : url.indexOf(QChar(':'), start + 3);
    if (colon >= 0 && colon + 1 < at)
        throw DatabaseError(
            QString("O endereço do banco de dados %1 traz a senha, que ficaria à vista de "
                    "outros usuários do computador. Retire-a do endereço e informe-a na "
                    "variável de ambiente PGPASSWORD ou no arquivo de senhas do PostgreSQL "
                    "(~/.pgpass).")
                .arg(maskedAddress(url)));
}

void Connection::open(const QString& url, OpenMode mode)
{
    close();
    if (url.startsWith("sqlite:", Qt::CaseInsensitive)) {
        const QString path = url.mid(7);
        m_engine = Engine::SQLite;
        m_display = url;
        const SqliteSession::Mode m = mode == OpenMode::Create     ? SqliteSession::Mode::Create
                                      : mode == OpenMode::ReadOnly ? SqliteSession::Mode::ReadOnly
                                                                   : SqliteSession::Mode::Existing;
        m_session = std::make_unique<SqliteSession>(path, m);
        m_file = path;
        if (m_listening)
            m_session->listen(true);
        if (!m_user.isEmpty())
            m_session->setUser(m_user);
        return;
    }
    if (url.startsWith("postgresql://", Qt::CaseInsensitive) ||
        url.startsWith("postgres://", Qt::CaseInsensitive)) {
        m_engine = Engine::PostgreSQL;
        m_display = maskedAddress(url);
        // Runs before the session is made, so an address refused for its password never reaches
        // PgSession.
        refusePassword(url);
        m_session =
            std::make_unique<PgSession>(url, m_display, mode == OpenMode::ReadOnly, m_deadlineMs);
        if (m_listening)
            m_session->listen(true);
        if (!m_user.isEmpty())
            m_session->setUser(m_user);
        return;
    }
    throw DatabaseError(
        QString("Endereço de banco de dados não reconhecido: %1").arg(maskedAddress(url)));
}

void Connection::setAnswerDeadline(int ms)
{
    m_deadlineMs = ms;
    if (m_session)
        m_session->setAnswerDeadline(ms);
}

void Connection::close()
{
    // With the depth back at 0, a Transaction still alive finds nothing to undo: its rollback()
    // returns at once.
    m_session.reset();
    m_file.clear();
    m_depth = 0;
    m_rollbackOnly = false;
}

EngineSession& Connection::session()
{
    if (!m_session)
        throw DatabaseError("Não há conexão com o banco de dados.");
    return *m_session;
}

Rows Connection::exec(const QString& sql, const QVariantList& values)
{
    return session().run(sql, values);
}

Written Connection::write(const QString& sql, const QVariantList& values)
{
    // A statement that hands back a new row's number runs in a transaction, so that a number
    // beyond the counter's 32 bits (SQLite's AUTOINCREMENT goes on past them) is undone.
    if (!sql.contains(QLatin1String(" RETURNING ")))
        return session().write(sql, values);
    Transaction tx(*this);
    Written w = session().write(sql, values);
    // 2147483647 passes and 2147483648 throws, which leaves tx uncommitted. If a caller's
    // transaction was already open, the rollback of tx marks that one, and its commit() will fail
    // too.
    if (w.hasReturned && w.returned.toLongLong() > std::numeric_limits<qint32>::max())
        throw DatabaseError(QStringLiteral("Erro no banco de dados ao gravar os dados: %1")
                                .arg(counterLimitText()));
    tx.commit();
    return w;
}

void Connection::read(const QString& sql, const QVariantList& values, const RowReader& row)
{
    session().read(sql, values, row);
}

void Connection::insertAll(const TableDef& table, const RowProducer& rows)
{
    if (m_depth == 0)
        throw DatabaseError("A cópia em bloco exige uma transação.");
    session().insertAll(table, rows);
}

void Connection::lockTables(const QStringList& names)
{
    session().lockTables(names);
}

qint64 Connection::counterValue(const TableDef& t)
{
    qint64 n = session().counterValue(t);
    // The highest key can be ahead of the counter: with the counter at 40 and a key 57, the answer
    // is 57. On an empty table max() gives NULL and the counter's number stands.
    Rows q = exec(QString("SELECT max(\"%1\") FROM \"%2\"").arg(t.key().name, t.name));
    if (q.next() && q.value(0).isValid())
        n = std::max(n, q.value(0).toLongLong());
    return n;
}

void Connection::setCounter(const TableDef& t, qint64 n)
{
    session().setCounter(t, n);
}

void Connection::begin()
{
    if (m_depth > 0) {
        ++m_depth;
        return;
    }
    session().begin();
    m_rollbackOnly = false;
    m_depth = 1;
}

void Connection::commit()
{
    if (m_depth <= 0)
        return;
    // Lowered before the session commits, so if that commit throws, the depth is already 0 and a
    // further rollback() does nothing.
    if (--m_depth > 0)
        return;
    // begin, begin, rollback, commit takes the depth through 1, 2, 1, 0: the inner rollback set
    // the flag, so the outer commit undoes everything and throws, lest the caller take the work as
    // saved.
    if (m_rollbackOnly) {
        m_rollbackOnly = false;
        session().rollback();
        throw DatabaseError("A transação foi desfeita por causa de um erro anterior.");
    }
    session().commit();
}

void Connection::rollback()
{
    if (m_depth <= 0)
        return;
    if (--m_depth > 0) {
        m_rollbackOnly = true;
        return;
    }
    m_rollbackOnly = false;
    session().rollback();
}

void Connection::beginRead()
{
    // A read cannot join an open transaction, since its view must start now. A begin() called
    // inside it only raises the depth and starts no write transaction.
    if (m_depth > 0)
        throw DatabaseError("Uma transação já está em andamento.");
    session().beginRead();
    m_rollbackOnly = false;
    m_depth = 1;
}

QStringList Connection::tableNames()
{
    return session().tableNames();
}

QStringList Connection::viewNames()
{
    return session().viewNames();
}

bool Connection::hasAnyVarkoTable()
{
    const QStringList existing = tableNames();
    for (const TableDef& t : schema::tables())
        if (existing.contains(t.name, Qt::CaseInsensitive))
            return true;
    return false;
}

bool Connection::hasSchema()
{
    const QStringList existing = tableNames();
    for (const TableDef& t : schema::tables())
        if (!existing.contains(t.name, Qt::CaseInsensitive))
            return false;
    return true;
}

void Connection::createSchema()
{
    if (hasAnyVarkoTable())
        throw DatabaseError(QString("O banco de dados %1 já contém as tabelas do VARKO; nada foi "
                                    "alterado.")
                                .arg(m_display));
    // A statement that fails undoes the tables made before it, so the database never keeps only
    // some of them.
    Transaction tx(*this);
    for (const QString& sql : schema::createStatements(m_engine))
        exec(sql);
    tx.commit();
}

} // namespace varko
