#include "data/Connection.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <libpq-fe.h>
#include <random>
#include <sqlite3.h>
#include <thread>
#include <vector>

#include "data/DatabaseError.h"
#include "data/PrivateFiles.h"

Q_LOGGING_CATEGORY(lcDatabase, "varko.data.database")

namespace varko {

namespace {

QAtomicInt connectionCounter;

// How long one attempt waits for another process's write lock, and how many attempts
// are made before the user is told the database is busy.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kBusyAttempts = 2; // so nobody waits more than ten seconds without a word

// While another process holds the write lock, SQLite calls this before each new try.
// Short, jittered naps keep several waiting copies taking turns; SQLite's own busy
// timeout backs off to long sleeps, so a copy that writes row after row keeps the lock
// for itself while the others sleep.
int busyHandler(void*, int count)
{
    thread_local std::chrono::steady_clock::time_point start;
    thread_local std::minstd_rand jitter(std::random_device{}());
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        start = now;
    if (now - start > std::chrono::milliseconds(kBusyTimeoutMs))
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(100 + jitter() % 400));
    return 1;
}

bool isBusy(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == "5" || code == "6" || e.databaseText().contains("locked", Qt::CaseInsensitive)
           || e.databaseText().contains("busy", Qt::CaseInsensitive);
}

// The engine's own text of an error, in English.
QString engineText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

// What the user reads when the PostgreSQL server cannot be reached.
QString unreachableText(const QString& server)
{
    return QString("O servidor do banco de dados %1 não está acessível.\rVerifique a rede e se o "
                   "servidor está ligado, e tente novamente.")
        .arg(server);
}

// What a person reads of an error: Portuguese for the conditions a shop meets (a full disk,
// a damaged or read-only file); the engine's own text goes to the log. Other errors keep the
// engine's text, which names the fault.
QString errorText(const QString& code, const QString& engine)
{
    qCWarning(lcDatabase).noquote() << "database error" << code << engine;
    // PostgreSQL's SQLSTATE: five characters. SQLite's result code, extended or not: its
    // low byte is the primary code.
    if (code.size() == 5) {
        if (code == "53100")
            return QStringLiteral("o disco do servidor está cheio; libere espaço e tente novamente");
        if (code.startsWith("53"))
            return QStringLiteral("faltam recursos ao servidor do banco de dados (disco ou memória)");
        if (code == "58030")
            return QStringLiteral("erro de leitura ou gravação no disco do servidor");
        if (code == "XX001" || code == "XX002")
            return QStringLiteral("o banco de dados está danificado");
        return engine;
    }
    bool number = false;
    const int n = code.toInt(&number);
    switch (number ? n & 0xff : -1) {
    case SQLITE_FULL: return QStringLiteral("o disco está cheio; libere espaço e tente novamente");
    case SQLITE_IOERR: return QStringLiteral("erro de leitura ou gravação no disco");
    case SQLITE_READONLY: return QStringLiteral("o banco de dados está protegido contra gravação");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("o banco de dados está danificado");
    case SQLITE_CANTOPEN: return QStringLiteral("o arquivo do banco de dados não pôde ser aberto");
    default: break;
    }
    return engine;
}

QString errorText(const QSqlError& e)
{
    return errorText(e.nativeErrorCode(), engineText(e));
}

// A statement written with "?" marks, as Qt's drivers take it, with PostgreSQL's numbered
// ones instead ($1, $2...); marks inside quotes are left alone.
QByteArray numberedMarks(const QString& sql)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    char quote = 0;
    int n = 0;
    for (const char ch : in) {
        if (quote) {
            if (ch == quote)
                quote = 0;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if (ch == '?') {
            out += '$';
            out += QByteArray::number(++n);
            continue;
        }
        out += ch;
    }
    return out;
}

// A bound value in PostgreSQL's text form; a null value is null.
QByteArray pgText(const QVariant& v, bool* isNull)
{
    *isNull = !v.isValid() || v.isNull();
    if (*isNull)
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "true" : "false";
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QByteArray::number(v.toLongLong());
    case QMetaType::Double:
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return v.toString().toUtf8();
    }
}

// Bound values in PostgreSQL's text form, as libpq takes them: a null value is a null
// pointer.
class PgParams
{
public:
    explicit PgParams(const QVariantList& values)
        : m_texts(size_t(values.size())), m_pointers(size_t(values.size()), nullptr)
    {
        for (size_t i = 0; i < m_texts.size(); ++i) {
            bool null = false;
            m_texts[i] = pgText(values[qsizetype(i)], &null);
            if (!null)
                m_pointers[i] = m_texts[i].constData();
        }
    }
    int count() const { return int(m_pointers.size()); }
    const char* const* data() const { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_texts;
    std::vector<const char*> m_pointers;
};

} // namespace

Connection::Connection()
    : m_baseName(QString("varko-%1").arg(connectionCounter.fetchAndAddRelaxed(1))),
      m_name(m_baseName)
{
}

Connection::~Connection()
{
    close();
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
    m_url = url;
    m_mode = mode;
    // Each opening has its own name: a query still held somewhere after a lost server was
    // opened again belongs to the old one.
    m_name = QString("%1-%2").arg(m_baseName).arg(m_generation++);
    if (url.startsWith("sqlite:", Qt::CaseInsensitive)) {
        const QString path = url.mid(7);
        m_engine = Engine::SQLite;
        m_display = url;
        if (path.isEmpty())
            throw DatabaseError("O caminho do banco de dados não foi informado.");
        const QFileInfo fi(path);
        if (mode != OpenMode::Create) {
            if (!fi.exists())
                throw DatabaseError(
                    QString("O banco de dados \"%1\" não foi encontrado.").arg(path));
            if (!fi.isFile() || !fi.isReadable())
                throw DatabaseError(
                    QString("O banco de dados \"%1\" não pode ser lido.").arg(path));
            if (mode == OpenMode::Existing && !fi.isWritable())
                throw DatabaseError(
                    QString("O banco de dados \"%1\" está protegido contra gravação.").arg(path));
            // SQLite keeps its write-ahead log and lock files beside the database.
            if (mode == OpenMode::Existing && !QFileInfo(fi.absolutePath()).isWritable())
                throw DatabaseError(
                    QString("A pasta \"%1\" do banco de dados está protegida contra gravação.")
                        .arg(QDir::toNativeSeparators(fi.absolutePath())));
        }
        // A database made here holds clients' data and password hashes: its owner's alone
        // (SQLite gives its log files the database's permissions).
        if (mode == OpenMode::Create && !fi.exists())
            privatefiles::createFile(path); // should it fail, SQLite says why below
        m_db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        m_db.setDatabaseName(path);
        if (mode == OpenMode::ReadOnly)
            m_db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (!m_db.open()) {
            const QString t = errorText(m_db.lastError());
            close();
            throw DatabaseError(
                QString("Não foi possível abrir o banco de dados \"%1\": %2").arg(path, t));
        }
        const QVariant handle = m_db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            if (sqlite3* h = *static_cast<sqlite3* const*>(handle.data())) {
                sqlite3_busy_handler(h, busyHandler, nullptr);
                m_sqlite = h;
            }
        }
        try {
            // A file that is not a database fails here, on its first read.
            select("SELECT count(*) FROM sqlite_master").next();
            exec("PRAGMA synchronous=FULL");
            // The journal mode is stored in the file: a file that is not ours (start-up
            // refuses it) is left exactly as it was.
            if (mode == OpenMode::Create || (mode == OpenMode::Existing && hasSchema()))
                exec("PRAGMA journal_mode=WAL");
            m_plain.finish(); // the pragma answers a row; a statement left open blocks COMMIT
        } catch (const DatabaseError& e) {
            close();
            throw DatabaseError(
                QString("O arquivo \"%1\" não é um banco de dados válido: %2").arg(path, e.message()));
        }
        return;
    }

    if (url.startsWith("postgresql://", Qt::CaseInsensitive)
        || url.startsWith("postgres://", Qt::CaseInsensitive)) {
        QUrl u(url);
        m_engine = Engine::PostgreSQL;
        m_display = maskedAddress(url);
        refusePassword(url);
        if (!u.isValid() || u.host().isEmpty() || u.path().size() < 2)
            throw DatabaseError(QString("Endereço de banco de dados inválido: %1").arg(m_display));
        m_db = QSqlDatabase::addDatabase("QPSQL", m_name);
        m_db.setHostName(u.host());
        if (u.port() > 0)
            m_db.setPort(u.port());
        m_db.setDatabaseName(u.path().mid(1));
        m_db.setUserName(u.userName());
        // Keepalives and the user timeout tell a dropped network within seconds, instead of
        // leaving a statement waiting for the system's long TCP timeout.
        m_db.setConnectOptions("connect_timeout=10;keepalives=1;keepalives_idle=10;"
                               "keepalives_interval=3;keepalives_count=3;tcp_user_timeout=15000");
        if (!m_db.open()) {
            const QString t = errorText(m_db.lastError());
            close();
            throw DatabaseError(QString("Não foi possível conectar ao banco de dados %1: %2")
                                    .arg(m_display, t));
        }
        const QVariant handle = m_db.driver()->handle();
        if (handle.isValid()
            && (qstrcmp(handle.typeName(), "PGconn*") == 0
                || qstrcmp(handle.typeName(), "pg_conn*") == 0))
            m_pg = *static_cast<pg_conn* const*>(handle.data());
        m_lost = false;
        m_db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        exec("SET DateStyle = 'ISO, DMY'");
        exec("SET TimeZone = 'UTC'");
        exec("SET client_min_messages = warning");
        if (mode == OpenMode::ReadOnly)
            exec("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        return;
    }
    throw DatabaseError(
        QString("Endereço de banco de dados não reconhecido: %1").arg(maskedAddress(url)));
}

void Connection::close()
{
    m_statements.clear(); // before the database goes: each holds a driver statement
    m_pgStatements.clear();
    m_sqlite = nullptr;
    m_pg = nullptr;
    m_plain = QSqlQuery();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    m_depth = 0;
    m_rollbackOnly = false;
}

bool Connection::connectionLost()
{
    if (m_engine != Engine::PostgreSQL)
        return false;
    if (!m_pg)
        return true;
    // A server that shut down has said so and closed its end: reading what waits on an idle
    // connection shows it at once (the second read meets the closed end).
    for (int i = 0;
         i < 2 && PQstatus(m_pg) == CONNECTION_OK && PQtransactionStatus(m_pg) == PQTRANS_IDLE; ++i)
        if (PQconsumeInput(m_pg) == 0)
            break;
    return PQstatus(m_pg) != CONNECTION_OK;
}

void Connection::reconnectIfLost()
{
    if (m_engine != Engine::PostgreSQL || m_depth > 0 || m_url.isEmpty())
        return;
    if (!m_lost && !connectionLost())
        return;
    const QString url = m_url;
    const OpenMode mode = m_mode;
    try {
        open(url, mode);
    } catch (const DatabaseError&) {
        m_lost = true;
        throw DatabaseError(unreachableText(m_display));
    }
}

void Connection::failLost(bool writing)
{
    m_lost = true;
    throw DatabaseError(writing ? QString("A conexão com o servidor do banco de dados foi perdida; "
                                          "nada foi gravado.\rTente novamente.")
                                : QString("A conexão com o servidor do banco de dados foi "
                                          "perdida.\rTente novamente."));
}

void Connection::fail(const QString& what, const QSqlQuery& q) const
{
    throw DatabaseError(QString("Erro no banco de dados ao %1: %2").arg(what, errorText(q.lastError())));
}

QSqlQuery& Connection::exec(const QString& sql, const QVariantList& values)
{
    reconnectIfLost();
    if (!m_db.isOpen())
        throw DatabaseError("Não há conexão com o banco de dados.");
    for (int attempt = 0;; ++attempt) {
        if (values.isEmpty()) {
            m_plain = QSqlQuery(m_db);
            QSqlQuery& q = m_plain;
            if (q.exec(sql))
                return q;
            if (m_engine == Engine::SQLite && m_depth == 0 && isBusy(q.lastError())
                && attempt + 1 < kBusyAttempts)
                continue;
            // A statement that met a dropped connection is not sent again: it may have been
            // carried out.
            if (connectionLost())
                failLost(m_depth > 0);
            fail("executar o comando", q);
        }
        QSqlQuery& q = prepared(sql);
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (q.exec())
            return q;
        // Outside a transaction a busy file is waited for; inside one we already hold the
        // write lock, so busy there is a real error.
        if (m_engine == Engine::SQLite && m_depth == 0 && isBusy(q.lastError())
            && attempt + 1 < kBusyAttempts)
            continue;
        if (connectionLost())
            failLost(m_depth > 0);
        fail("executar o comando", q);
    }
}

QSqlQuery Connection::select(const QString& sql, const QVariantList& values)
{
    for (int attempt = 0;; ++attempt) {
        reconnectIfLost();
        if (!m_db.isOpen())
            throw DatabaseError("Não há conexão com o banco de dados.");
        bool lost = false;
        {
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            bool ok = q.prepare(sql);
            if (ok) {
                for (int i = 0; i < values.size(); ++i)
                    q.bindValue(i, values[i]);
                ok = q.exec();
            }
            if (ok)
                return q;
            if (m_engine == Engine::SQLite && isBusy(q.lastError()) && attempt + 1 < kBusyAttempts)
                continue;
            lost = connectionLost();
            if (!lost)
                fail("ler os dados", q);
        }
        // A read outside a transaction is run once more on a new connection.
        if (m_depth > 0 || attempt > 0)
            failLost(m_depth > 0);
        m_lost = true;
    }
}

QSqlQuery& Connection::prepared(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery q(m_db);
        if (!q.prepare(sql))
            fail("preparar o comando", q);
        it = m_statements.insert(sql, std::move(q));
    }
    return *it;
}

void Connection::readSqlite(const QString& sql, const QVariantList& values,
                            const std::function<void(sqlite3_stmt*)>& row)
{
    if (!m_db.isOpen() || !m_sqlite)
        throw DatabaseError("Não há conexão com o banco de dados.");
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const auto failed = [&](const char* what) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_sqlite));
        sqlite3_finalize(st);
        throw DatabaseError(QString("Erro no banco de dados ao %1: %2").arg(what, msg));
    };
    if (sqlite3_prepare_v2(m_sqlite, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        failed("ler os dados");
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull())
            rc = sqlite3_bind_null(st, i + 1);
        else if (v.typeId() == QMetaType::Double)
            rc = sqlite3_bind_double(st, i + 1, v.toDouble());
        else if (v.typeId() == QMetaType::QString) {
            const QByteArray b = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
        if (rc != SQLITE_OK)
            failed("ler os dados");
    }
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            try {
                row(st);
            } catch (...) {
                sqlite3_finalize(st);
                throw;
            }
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        failed("ler os dados");
    }
    sqlite3_finalize(st);
}

bool Connection::readPostgres(const QString& sql, const QVariantList& values,
                              const std::function<bool(const pg_result*)>& rows)
{
    const QByteArray text = numberedMarks(sql);
    const PgParams params(values);
    for (int attempt = 0;; ++attempt) {
        reconnectIfLost();
        if (!m_db.isOpen())
            throw DatabaseError("Não há conexão com o banco de dados.");
        if (m_engine != Engine::PostgreSQL || !m_pg)
            return false;
        // A forward-only query of Qt's still being read holds the handle.
        if (PQtransactionStatus(m_pg) == PQTRANS_ACTIVE)
            return false;
        // Rows come one by one: the whole answer is never held at once.
        bool sent = PQsendQueryParams(m_pg, text.constData(), params.count(), nullptr,
                                      params.data(), nullptr, nullptr, 1)
                    == 1;
        if (sent)
            PQsetSingleRowMode(m_pg);
        bool handed = false, stopped = false;
        QString code, error;
        std::exception_ptr thrown;
        while (sent) {
            PGresult* r = PQgetResult(m_pg);
            if (!r)
                break;
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                if (!stopped && !thrown && error.isEmpty()) {
                    try {
                        handed = true;
                        stopped = !rows(r);
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                }
            } else if (error.isEmpty()) {
                code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
                error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
                if (error.isEmpty())
                    error = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
            }
            PQclear(r);
        }
        if (thrown)
            std::rethrow_exception(thrown);
        if (sent && error.isEmpty())
            return !stopped;
        if (!connectionLost()) {
            if (error.isEmpty())
                error = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
            throw DatabaseError(
                QString("Erro no banco de dados ao ler os dados: %1").arg(errorText(code, error)));
        }
        // A read outside a transaction is run once more on a new connection, unless rows of
        // it were already handed on.
        if (m_depth > 0 || attempt > 0 || handed)
            failLost(m_depth > 0);
        m_lost = true;
    }
}

Connection::Written Connection::write(const QString& sql, const QVariantList& values)
{
    reconnectIfLost();
    if (!m_db.isOpen())
        throw DatabaseError("Não há conexão com o banco de dados.");
    Written w;
    // Without the handle, or while a forward-only query of Qt's is still being read on it,
    // Qt's driver writes.
    if (m_engine != Engine::PostgreSQL || !m_pg || PQtransactionStatus(m_pg) == PQTRANS_ACTIVE) {
        QSqlQuery& q = exec(sql, values);
        w.affected = q.numRowsAffected();
        if (q.isSelect() && q.next()) {
            w.hasReturned = true;
            w.returned = q.value(0).toString().toUtf8();
        }
        q.finish();
        return w;
    }
    const auto failed = [this](const char* what, PGresult* r) {
        const QString code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        QString error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        if (error.isEmpty())
            error = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
        PQclear(r);
        // A statement that met a dropped connection is not sent again: it may have been
        // carried out.
        if (connectionLost())
            failLost(m_depth > 0);
        throw DatabaseError(
            QString("Erro no banco de dados ao %1: %2").arg(what, errorText(code, error)));
    };
    auto it = m_pgStatements.find(sql);
    if (it == m_pgStatements.end()) {
        const QByteArray name = "varko_w" + QByteArray::number(m_pgStatements.size() + 1);
        PGresult* r = PQprepare(m_pg, name.constData(), numberedMarks(sql).constData(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            failed("preparar o comando", r);
        PQclear(r);
        it = m_pgStatements.insert(sql, name);
    }
    const PgParams params(values);
    PGresult* r = PQexecPrepared(m_pg, it->constData(), params.count(), params.data(),
                                 nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        failed("executar o comando", r);
    w.affected = std::atoi(PQcmdTuples(r));
    if (PQntuples(r) > 0 && PQnfields(r) > 0 && !PQgetisnull(r, 0, 0)) {
        w.hasReturned = true;
        w.returned = QByteArray(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
    }
    PQclear(r);
    return w;
}

bool Connection::pgCommand(const char* sql, QString* error)
{
    *error = QString();
    if (m_engine != Engine::PostgreSQL || !m_pg || PQtransactionStatus(m_pg) == PQTRANS_ACTIVE)
        return false;
    PGresult* r = PQexec(m_pg, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) {
        QString text = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
        *error = errorText(QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)),
                           text.isEmpty() ? QStringLiteral("?") : text);
    }
    PQclear(r);
    return ok;
}

void Connection::execControl(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        fail("controlar a transação", q);
}

void Connection::begin()
{
    if (m_depth > 0) {
        ++m_depth;
        return;
    }
    reconnectIfLost();
    if (!m_db.isOpen())
        throw DatabaseError("Não há conexão com o banco de dados.");
    m_rollbackOnly = false;
    // A statement still standing on a row would keep the transaction from committing.
    m_plain.finish();
    for (QSqlQuery& q : m_statements)
        q.finish();
    if (m_engine == Engine::PostgreSQL) {
        for (int attempt = 0;; ++attempt) {
            if (QString error; pgCommand("BEGIN", &error)) {
                m_depth = 1;
                return;
            } else if (!error.isNull() && !connectionLost()) {
                throw DatabaseError(
                    QString("Erro no banco de dados ao controlar a transação: %1").arg(error));
            } else if (error.isNull()) {
                QSqlQuery q(m_db);
                if (q.exec("BEGIN")) {
                    m_depth = 1;
                    return;
                }
                if (!connectionLost())
                    fail("controlar a transação", q);
            }
            // Only BEGIN was sent: the transaction starts again on a new connection.
            if (attempt > 0)
                failLost(false);
            m_lost = true;
            reconnectIfLost();
        }
    }
    // BEGIN IMMEDIATE takes the write lock now, waiting up to the busy timeout each time;
    // a deferred BEGIN would fail at its first write when another process is writing.
    for (int attempt = 0;; ++attempt) {
        QSqlQuery& q = prepared("BEGIN IMMEDIATE");
        if (q.exec()) {
            q.finish();
            m_depth = 1;
            return;
        }
        if (isBusy(q.lastError()) && attempt + 1 < kBusyAttempts) {
            QThread::msleep(5);
            continue;
        }
        if (isBusy(q.lastError()))
            throw DatabaseError("O banco de dados está ocupado por outro usuário. Tente novamente.");
        fail("iniciar a transação", q);
    }
}

void Connection::commit()
{
    if (m_depth <= 0)
        return;
    if (--m_depth > 0)
        return;
    if (m_rollbackOnly) {
        m_rollbackOnly = false;
        execControl("ROLLBACK");
        throw DatabaseError("A transação foi desfeita por causa de um erro anterior.");
    }
    // SQLite keeps its COMMIT prepared (a write is one BEGIN, a statement and a COMMIT);
    // PostgreSQL's goes as plain text, which it takes in any transaction state, on the
    // handle itself when it is free.
    QString error;
    if (m_engine == Engine::PostgreSQL && pgCommand("COMMIT", &error))
        return;
    if (!error.isNull()) {
        if (connectionLost()) {
            m_lost = true;
            throw DatabaseError("A conexão com o servidor do banco de dados foi perdida ao "
                                "gravar.\rConfira se os dados foram gravados e tente novamente.");
        }
        QString ignored;
        pgCommand("ROLLBACK", &ignored);
        throw DatabaseError(QString("Erro no banco de dados ao gravar: %1").arg(error));
    }
    QSqlQuery plain(m_db);
    QSqlQuery& q = m_engine == Engine::SQLite ? prepared("COMMIT") : plain;
    if (!(m_engine == Engine::SQLite ? q.exec() : q.exec("COMMIT"))) {
        const QSqlError e = q.lastError();
        if (connectionLost()) {
            m_lost = true;
            throw DatabaseError("A conexão com o servidor do banco de dados foi perdida ao "
                                "gravar.\rConfira se os dados foram gravados e tente novamente.");
        }
        QSqlQuery r(m_db);
        r.exec("ROLLBACK");
        throw DatabaseError(QString("Erro no banco de dados ao gravar: %1").arg(errorText(e)));
    }
    q.finish();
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
    // The server undoes the transaction of a connection it lost.
    if (m_lost || connectionLost()) {
        m_lost = true;
        return;
    }
    execControl("ROLLBACK");
}

void Connection::beginRead()
{
    if (m_depth > 0)
        throw DatabaseError("Uma transação já está em andamento.");
    reconnectIfLost();
    if (!m_db.isOpen())
        throw DatabaseError("Não há conexão com o banco de dados.");
    m_plain.finish();
    for (QSqlQuery& q : m_statements)
        q.finish();
    execControl(m_engine == Engine::SQLite ? "BEGIN"
                                           : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    m_rollbackOnly = false;
    m_depth = 1;
}

void Connection::copyIn(const QString& sql, const std::function<void(const CopySink&)>& produce)
{
    if (m_engine != Engine::PostgreSQL || !m_pg || m_depth == 0)
        throw DatabaseError("A cópia em bloco exige uma transação no PostgreSQL.");
    m_plain.finish();
    for (QSqlQuery& q : m_statements)
        q.finish();
    const auto drain = [this] {
        QString error;
        while (PGresult* r = PQgetResult(m_pg)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
        }
        return error;
    };
    const auto failed = [this](const QString& error) {
        if (connectionLost())
            failLost(true);
        throw DatabaseError(QString("Erro no banco de dados ao gravar: %1").arg(error));
    };
    PGresult* start = PQexec(m_pg, sql.toUtf8().constData());
    const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
    const QString startError = QString::fromUtf8(PQresultErrorMessage(start)).trimmed();
    PQclear(start);
    if (!copying) {
        drain();
        failed(startError);
    }
    try {
        produce([this](const QByteArray& block) {
            if (!block.isEmpty() && PQputCopyData(m_pg, block.constData(), int(block.size())) != 1)
                throw DatabaseError(QString::fromUtf8(PQerrorMessage(m_pg)).trimmed());
        });
    } catch (...) {
        PQputCopyEnd(m_pg, "interrompida");
        drain();
        if (connectionLost())
            failLost(true);
        throw;
    }
    QString error;
    if (PQputCopyEnd(m_pg, nullptr) != 1)
        error = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
    const QString ended = drain();
    if (error.isEmpty())
        error = ended;
    if (!error.isEmpty())
        failed(error);
}

bool Connection::hasAnyVarkoTable()
{
    const QStringList existing = m_db.tables(QSql::Tables);
    for (const TableDef& t : schema::tables())
        for (const QString& e : existing)
            if (e.compare(t.name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool Connection::hasSchema()
{
    const QStringList existing = m_db.tables(QSql::Tables);
    for (const TableDef& t : schema::tables()) {
        bool found = false;
        for (const QString& e : existing)
            found = found || e.compare(t.name, Qt::CaseInsensitive) == 0;
        if (!found)
            return false;
    }
    return true;
}

void Connection::createSchema()
{
    if (hasAnyVarkoTable())
        throw DatabaseError(QString("O banco de dados %1 já contém as tabelas do VARKO; nada foi "
                                    "alterado.")
                                .arg(m_display));
    Transaction tx(*this);
    for (const QString& sql : schema::createStatements(m_engine))
        exec(sql);
    tx.commit();
}

} // namespace varko
