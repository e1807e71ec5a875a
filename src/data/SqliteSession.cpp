#include "data/SqliteSession.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <chrono>
#include <random>
#include <sqlite3.h>
#include <thread>

#include "data/DatabaseError.h"
#include "data/PrivateFiles.h"
#include "data/SchemaVersions.h"
#include "data/Values.h"
#include "data/Waiting.h"

Q_LOGGING_CATEGORY(lcSqlite, "varko.data.sqlite")

namespace varko {

namespace {

// How long one attempt waits for another process's write lock, and how many attempts
// are made before the user is told the database is busy.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kBusyAttempts = 2; // so nobody waits more than ten seconds without a word

// While another process holds the write lock, SQLite calls this before each new try.
// Short, jittered naps keep several waiting copies taking turns; SQLite's own busy
// timeout backs off to long sleeps, so a copy that writes row after row keeps the lock
// for itself while the others sleep.
// While it waits, the windows are kept alive every tenth of a second.
int busyHandler(void* waitingFlag, int count)
{
    thread_local std::chrono::steady_clock::time_point start, ticked;
    thread_local std::minstd_rand jitter(std::random_device{}());
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        start = ticked = now;
    if (now - start > std::chrono::milliseconds(kBusyTimeoutMs))
        return 0;
    if (now - ticked > std::chrono::milliseconds(100)) {
        ticked = now;
        bool& flag = *static_cast<bool*>(waitingFlag);
        flag = true;
        waiting::tick();
        flag = false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100 + jitter() % 400));
    return 1;
}

bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// What a person reads of an SQLite error, in Portuguese; SQLite's own text goes to the log.
QString errorText(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("o disco está cheio; libere espaço e tente novamente");
    case SQLITE_IOERR:
        return QStringLiteral("erro de leitura ou gravação no disco");
    case SQLITE_READONLY:
        return QStringLiteral("o banco de dados está protegido contra gravação");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("o banco de dados está danificado");
    case SQLITE_CANTOPEN:
        return QStringLiteral("o arquivo do banco de dados não pôde ser aberto");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("o banco de dados está ocupado por outro usuário");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("os dados não respeitam uma regra do banco de dados");
    case SQLITE_NOMEM:
        return QStringLiteral("falta memória ao programa");
    case SQLITE_TOOBIG:
        return QStringLiteral("um valor é grande demais para o banco de dados");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("o acesso ao banco de dados foi negado");
    default:
        break;
    }
    return QStringLiteral("o comando não pôde ser executado (código %1; os detalhes estão no "
                          "registro do programa)")
        .arg(rc);
}

// A value as a text, read without converting it where it stands: SQLite would otherwise
// keep the converted value, and the column's storage class would change under the codec.
QString stored(sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT:
        return QString::number(sqlite3_column_double(st, c), 'g', 15);
    case SQLITE_BLOB:
        return QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                 sqlite3_column_bytes(st, c));
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                 sqlite3_column_bytes(st, c));
    default:
        return {};
    }
}

// One codec per column type: what each of SQLite's storage classes means for the column.
inline void decode(sqlite3_stmt* st, int c, ColumnType type, StoredCell& out)
{
    const int storage = sqlite3_column_type(st, c);
    if (storage == SQLITE_NULL) {
        out.setNull();
        return;
    }
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        if (storage == SQLITE_BLOB) {
            out.setMisfit(stored(st, c), cells::kBinaryInText);
            return;
        }
        cells::utf8Text(out, reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                        sqlite3_column_bytes(st, c));
        return;
    case ColumnType::Counter:
    case ColumnType::Integer:
        if (storage == SQLITE_INTEGER) {
            cells::int32Cell(out, sqlite3_column_int64(st, c));
            return;
        }
        break;
    case ColumnType::Currency:
        if (storage == SQLITE_INTEGER) {
            out.setInteger(sqlite3_column_int64(st, c));
            return;
        }
        break;
    case ColumnType::Double:
        if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER) {
            out.setReal(sqlite3_column_double(st, c));
            return;
        }
        break;
    case ColumnType::Boolean:
        if (storage == SQLITE_INTEGER) {
            out.setBoolean(sqlite3_column_int64(st, c) != 0);
            return;
        }
        break;
    case ColumnType::DateTime:
        if (storage == SQLITE_TEXT) {
            cells::storedDateText(out, reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                  sqlite3_column_bytes(st, c));
            return;
        }
        break;
    }
    out.setMisfit(stored(st, c), "valor de outro tipo que o da coluna");
}

QVariant typedValue(sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, c);
    case SQLITE_TEXT:
        return stored(st, c);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)),
                          sqlite3_column_bytes(st, c));
    default:
        return {};
    }
}

class SqliteRow final : public EngineRow
{
public:
    explicit SqliteRow(sqlite3_stmt* st) : m_st(st) {}
    int columnCount() const override { return sqlite3_column_count(m_st); }
    StoredCell cell(int column, ColumnType type) const override
    {
        StoredCell out;
        varko::decode(m_st, column, type, out);
        return out;
    }
    void decode(const ColumnType* types, int n, StoredCell* out) const override
    {
        for (int c = 0; c < n; ++c)
            varko::decode(m_st, c, types[c], out[c]);
    }
    QVariant value(int column) const override { return typedValue(m_st, column); }

private:
    sqlite3_stmt* m_st;
};

int bind(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(st, i);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob64(st, i, b.constData(), sqlite3_uint64(b.size()),
                                   SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime: {
        const QByteArray b = values::storedDateTime(v.toDateTime()).toUtf8();
        return sqlite3_bind_text64(st, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    default: {
        const QByteArray b = v.toString().toUtf8();
        return sqlite3_bind_text64(st, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

} // namespace

// A prepared statement in use: the session's kept one when it is free, a statement of its
// own while the kept one is being read (a statement run inside another one's reading).
class SqliteSession::Statement
{
public:
    Statement(SqliteSession& s, const QString& sql, const char* what)
    {
        auto it = s.m_statements.find(sql);
        if (it != s.m_statements.end() && !it->second.inUse) {
            m_st = it->second.statement;
            it->second.inUse = true;
            m_kept = &it->second;
            return;
        }
        const QByteArray text = sql.toUtf8();
        const int rc =
            sqlite3_prepare_v2(s.m_db, text.constData(), int(text.size()), &m_st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(m_st);
            s.fail(rc, what);
        }
        if (it == s.m_statements.end()) {
            Cached& c = s.m_statements[sql];
            c.statement = m_st;
            c.inUse = true;
            m_kept = &c;
        }
    }
    ~Statement()
    {
        if (m_kept) {
            sqlite3_reset(m_st);
            sqlite3_clear_bindings(m_st);
            m_kept->inUse = false;
        } else {
            sqlite3_finalize(m_st);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_st; }

private:
    sqlite3_stmt* m_st = nullptr;
    Cached* m_kept = nullptr;
};

SqliteSession::SqliteSession(const QString& path, Mode mode) : m_path(path)
{
    if (path.isEmpty())
        throw DatabaseError("O caminho do banco de dados não foi informado.");
    const QFileInfo fi(path);
    if (mode != Mode::Create) {
        if (!fi.exists())
            throw DatabaseError(QString("O banco de dados \"%1\" não foi encontrado.").arg(path));
        if (!fi.isFile() || !fi.isReadable())
            throw DatabaseError(QString("O banco de dados \"%1\" não pode ser lido.").arg(path));
        if (mode == Mode::Existing && !fi.isWritable())
            throw DatabaseError(
                QString("O banco de dados \"%1\" está protegido contra gravação.").arg(path));
        // SQLite keeps its write-ahead log and lock files beside the database.
        if (mode == Mode::Existing && !QFileInfo(fi.absolutePath()).isWritable())
            throw DatabaseError(
                QString("A pasta \"%1\" do banco de dados está protegida contra gravação.")
                    .arg(QDir::toNativeSeparators(fi.absolutePath())));
    }
    // A database made here holds clients' data and password hashes: its owner's alone
    // (SQLite gives its log files the database's permissions).
    if (mode == Mode::Create && !fi.exists())
        privatefiles::createFile(path); // should it fail, SQLite says why below
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                              : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        qCWarning(lcSqlite).noquote() << "open" << path << rc << sqlite3_errmsg(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DatabaseError(
            QString("Não foi possível abrir o banco de dados \"%1\": %2").arg(path, errorText(rc)));
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, busyHandler, &m_waiting);
    try {
        // A file that is not a database fails here, on its first read.
        run("SELECT count(*) FROM sqlite_master", {});
        run("PRAGMA synchronous=FULL", {});
        // The journal mode is stored in the file: a file that is not ours, or that a newer
        // program wrote (start-up refuses both), is left exactly as it was.
        bool ours = mode == Mode::Create;
        if (mode == Mode::Existing) {
            const QStringList here = tableNames();
            ours = true;
            for (const TableDef& t : schema::tables())
                ours = ours && here.contains(t.name, Qt::CaseInsensitive);
            if (ours && here.contains(schema::kVersionTable, Qt::CaseInsensitive)) {
                Rows v = run(QString("SELECT max(\"%1\") FROM \"%2\"")
                                 .arg(schema::kVersionColumn, schema::kVersionTable),
                             {});
                ours = v.next() && v.value(0).toLongLong() <= schema::currentVersion();
            }
        }
        if (ours)
            run("PRAGMA journal_mode=WAL", {});
    } catch (const DatabaseError& e) {
        closeHandle();
        throw DatabaseError(
            QString("O arquivo \"%1\" não é um banco de dados válido: %2").arg(path, e.message()));
    }
}

SqliteSession::~SqliteSession()
{
    closeHandle();
}

void SqliteSession::closeHandle()
{
    for (const auto& [sql, c] : m_statements)
        sqlite3_finalize(c.statement);
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void SqliteSession::fail(int rc, const char* what) const
{
    qCWarning(lcSqlite).noquote() << "database error" << rc << what
                                  << (m_db ? sqlite3_errmsg(m_db) : "");
    if (isBusy(rc))
        throw DatabaseError("O banco de dados está ocupado por outro usuário. Tente novamente.");
    throw DatabaseError(QString("Erro no banco de dados ao %1: %2").arg(what, errorText(rc)));
}

void SqliteSession::step(const QString& sql, const QVariantList& values, const char* what,
                         const std::function<bool(sqlite3_stmt*)>& row, int* changes)
{
    if (m_waiting)
        throw DatabaseError("O banco de dados ainda está respondendo a outro comando; tente "
                            "novamente.");
    for (int attempt = 0;; ++attempt) {
        Statement st(*this, sql, what);
        for (int i = 0; i < values.size(); ++i)
            if (const int rc = bind(st.get(), i + 1, values[i]); rc != SQLITE_OK)
                fail(rc, what);
        bool handed = false;
        int rc = SQLITE_OK;
        for (;;) {
            rc = sqlite3_step(st.get());
            if (rc != SQLITE_ROW)
                break;
            handed = true;
            if (row && !row(st.get())) {
                rc = SQLITE_DONE;
                break;
            }
        }
        if (rc == SQLITE_DONE) {
            if (changes)
                *changes = sqlite3_changes(m_db);
            return;
        }
        // Outside a transaction a busy file is waited for once more; inside one we already
        // hold the write lock, so busy there is a real error.
        if (isBusy(rc) && !m_inTransaction && !handed && attempt + 1 < kBusyAttempts)
            continue;
        fail(rc, what);
    }
}

QString SqliteSession::placeholder(const ColumnDef&) const
{
    return QStringLiteral("?");
}

QVariant SqliteSession::bindValue(const ColumnDef& c, const QVariant& v) const
{
    // Money as its ten-thousandths, a boolean as 0 or 1, a date as its stored text.
    if (!v.isValid() || v.isNull())
        return c.type == ColumnType::Boolean ? QVariant(0) : QVariant(); // a boolean is never empty
    switch (c.type) {
    case ColumnType::DateTime:
        return values::storedDateTime(v.toDateTime());
    case ColumnType::Currency:
        return v.toLongLong();
    case ColumnType::Boolean:
        return v.toBool() ? 1 : 0;
    case ColumnType::Double:
        return v.toDouble();
    case ColumnType::Counter:
    case ColumnType::Integer:
        return v.toInt();
    default:
        return v.toString();
    }
}

QString SqliteSession::nullSafeEquals(const ColumnDef& c) const
{
    return '"' + c.name + "\" IS ?";
}

Rows SqliteSession::run(const QString& sql, const QVariantList& values)
{
    Rows out;
    int changes = 0;
    step(
        sql, values, "executar o comando",
        [&](sqlite3_stmt* st) {
            const int n = sqlite3_column_count(st);
            out.setWidth(n);
            for (int c = 0; c < n; ++c)
                out.append(typedValue(st, c));
            return true;
        },
        &changes);
    out.setAffected(changes);
    return out;
}

void SqliteSession::read(const QString& sql, const QVariantList& values, const RowReader& row)
{
    step(sql, values, "ler os dados", [&](sqlite3_stmt* st) { return row(SqliteRow(st)); });
}

Written SqliteSession::write(const QString& sql, const QVariantList& values)
{
    Written w;
    step(
        sql, values, "gravar os dados",
        [&](sqlite3_stmt* st) {
            if (!w.hasReturned && sqlite3_column_count(st) > 0 &&
                sqlite3_column_type(st, 0) != SQLITE_NULL) {
                w.hasReturned = true;
                w.returned = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                        sqlite3_column_bytes(st, 0));
            }
            return true;
        },
        &w.affected);
    return w;
}

void SqliteSession::control(const char* sql, const char* what)
{
    step(QString::fromLatin1(sql), {}, what, {});
}

void SqliteSession::begin()
{
    // BEGIN IMMEDIATE takes the write lock now, waiting up to the busy timeout each time; a
    // deferred BEGIN would fail at its first write when another process is writing.
    for (int attempt = 0;; ++attempt) {
        try {
            control("BEGIN IMMEDIATE", "iniciar a transação");
            m_inTransaction = true;
            // The write lock is ours: what the change log gains until the commit is our own,
            // and is named after this copy's login.
            m_ownFrom = (m_listening && m_lastChange >= 0) || !m_user.isEmpty() ? lastChange() : -1;
            return;
        } catch (const DatabaseError&) {
            if (attempt + 1 >= kBusyAttempts || sqlite3_get_autocommit(m_db) == 0)
                throw;
            QThread::msleep(5);
        }
    }
}

void SqliteSession::beginRead()
{
    control("BEGIN", "iniciar a leitura");
    m_inTransaction = true;
}

void SqliteSession::commit()
{
    if (m_ownFrom >= 0) {
        const qint64 to = lastChange();
        if (to > m_ownFrom && !m_user.isEmpty() && hasUserColumn())
            run(QString("UPDATE \"%1\" SET \"%2\" = ? WHERE \"Cod_Mudanca\" > ?")
                    .arg(schema::kChangeTable, schema::kChangeUser),
                {m_user, m_ownFrom});
        if (to > m_ownFrom && m_listening && m_lastChange >= 0)
            m_own.push_back({m_ownFrom + 1, to});
        m_ownFrom = -1;
    }
    m_inTransaction = false;
    try {
        control("COMMIT", "gravar");
    } catch (const DatabaseError&) {
        if (sqlite3_get_autocommit(m_db) == 0)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteSession::rollback()
{
    m_ownFrom = -1;
    m_inTransaction = false;
    // A failed statement may have ended the transaction already (a full disk does).
    if (sqlite3_get_autocommit(m_db) == 0)
        control("ROLLBACK", "desfazer a transação");
}

void SqliteSession::listen(bool on)
{
    m_listening = on;
    m_dataVersion = -1;
    m_lastChange = -1;
    m_hasLog = false;
    m_hasUserColumn = -1;
    m_own.clear();
    if (!on)
        return;
    Rows v = run("PRAGMA data_version", {});
    m_dataVersion = v.next() ? v.value(0).toLongLong() : -1;
    m_lastChange = lastChange();
}

qint64 SqliteSession::lastChange()
{
    // A database without the change log (a copy of an older program's file) tells nothing.
    if (!m_hasLog)
        m_hasLog = tableNames().contains(schema::kChangeTable, Qt::CaseInsensitive);
    if (!m_hasLog)
        return -1;
    Rows q = run(QString("SELECT max(\"Cod_Mudanca\") FROM \"%1\"").arg(schema::kChangeTable), {});
    return q.next() && q.value(0).isValid() ? q.value(0).toLongLong() : 0;
}

void SqliteSession::setUser(const QString& login)
{
    m_user = login;
}

bool SqliteSession::hasUserColumn()
{
    if (m_hasUserColumn < 0) {
        bool has = false;
        step(QString("SELECT name FROM pragma_table_info('%1')").arg(schema::kChangeTable), {},
             "ler os dados", [&](sqlite3_stmt* st) {
                 has = has || stored(st, 0).compare(schema::kChangeUser, Qt::CaseInsensitive) == 0;
                 return true;
             });
        m_hasUserColumn = has ? 1 : 0;
    }
    return m_hasUserColumn == 1;
}

bool SqliteSession::takeChanges(std::vector<RowChange>& out)
{
    if (!m_listening || m_inTransaction || m_waiting)
        return true;
    // The counter moves only when another connection committed: one pragma while nobody did.
    Rows v = run("PRAGMA data_version", {});
    const qint64 version = v.next() ? v.value(0).toLongLong() : -1;
    if (version == m_dataVersion)
        return true;
    m_dataVersion = version;
    if (m_lastChange < 0) {
        // No change log to tell which rows (yet): all of them may have changed.
        m_lastChange = lastChange();
        return false;
    }
    bool complete = true;
    bool first = true;
    const bool named = hasUserColumn();
    step(QString("SELECT \"Cod_Mudanca\", \"Tabela\", \"Chave\"%2 FROM \"%1\" WHERE "
                 "\"Cod_Mudanca\" > ? ORDER BY \"Cod_Mudanca\"")
             .arg(schema::kChangeTable,
                  named ? QString(", \"%1\"").arg(schema::kChangeUser) : QString()),
         {m_lastChange}, "ler os dados", [&](sqlite3_stmt* st) {
             const qint64 id = sqlite3_column_int64(st, 0);
             // The log keeps its last rows only: a gap means some were dropped unread.
             if (first && id > m_lastChange + 1)
                 complete = false;
             first = false;
             m_lastChange = id;
             // This copy's own writes are not news to it.
             while (!m_own.empty() && m_own.front().second < id)
                 m_own.erase(m_own.begin());
             if (m_own.empty() || id < m_own.front().first)
                 out.push_back({stored(st, 1), sqlite3_column_int64(st, 2),
                                named ? stored(st, 3) : QString()});
             return true;
         });
    // Own writes that came after the last row read wait for their turn.
    while (!m_own.empty() && m_own.front().second <= m_lastChange)
        m_own.erase(m_own.begin());
    return complete;
}

void SqliteSession::insertAll(const TableDef& t, const RowProducer& rows)
{
    // A bulk copy fills an empty table: its rows go into no change log. The triggers are
    // put back in the same transaction.
    QStringList triggers;
    step("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?", {t.name},
         "ler os dados", [&](sqlite3_stmt* st) {
             triggers << stored(st, 0) << stored(st, 1);
             return true;
         });
    for (qsizetype i = 0; i < triggers.size(); i += 2)
        run(QString("DROP TRIGGER \"%1\"").arg(triggers[i]), {});
    insertRows(t, rows);
    for (qsizetype i = 1; i < triggers.size(); i += 2)
        run(triggers[i], {});
}

void SqliteSession::insertRows(const TableDef& t, const RowProducer& rows)
{
    QStringList cols, marks;
    for (const ColumnDef& d : t.columns) {
        cols << '"' + d.name + '"';
        marks << placeholder(d);
    }
    const QString sql = QString("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(t.name, cols.join(", "), marks.join(", "));
    QVariantList params;
    rows([&](const std::vector<QVariant>& r) {
        params.clear();
        for (size_t i = 0; i < r.size(); ++i)
            params << bindValue(t.columns[i], r[i]);
        step(sql, params, "gravar os dados", {});
    });
}

qint64 SqliteSession::counterValue(const TableDef& t)
{
    Rows q = run("SELECT seq FROM sqlite_sequence WHERE name = ?", {t.name});
    return q.next() ? q.value(0).toLongLong() : 0;
}

void SqliteSession::setCounter(const TableDef& t, qint64 n)
{
    // Rows written with their numbers have already raised it to the highest of them.
    int changed = 0;
    step("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?", {n, t.name},
         "gravar os dados", {}, &changed);
    if (changed == 0 && n > 0)
        run("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)", {t.name, n});
}

QStringList SqliteSession::names(const char* type)
{
    QStringList out;
    step("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
         {QString::fromLatin1(type)}, "ler os dados", [&](sqlite3_stmt* st) {
             out << stored(st, 0);
             return true;
         });
    return out;
}

QStringList SqliteSession::tableNames()
{
    return names("table");
}

QStringList SqliteSession::viewNames()
{
    return names("view");
}

} // namespace varko
