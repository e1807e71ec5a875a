#include "app/Backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

#include "app/SqliteFile.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"

namespace varko::backup {

namespace {

struct Closer
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

QString lastError(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString("sem memória");
}

bool run(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Opens an existing file; read-only when it cannot be written (a copy on a read-only disk).
Db openExisting(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    for (int flags : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY}) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(name.constData(), &db, flags, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            return Db(db);
        }
        sqlite3_close(db);
    }
    return nullptr;
}

// The rows of a statement without parameters, first column as text; nullopt when it fails.
std::optional<QStringList> column(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        return std::nullopt;
    QStringList rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return rows;
}

// Copies every page of `from` into `to` in one backup run, in steps so that progress can be
// shown. The caller holds a read transaction on `from`, so the copy is the snapshot that
// transaction sees even while other copies of the program write.
void copyPages(sqlite3* from, sqlite3* to, const Progress& progress)
{
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw DatabaseError(lastError(to));
    int rc;
    do {
        rc = sqlite3_backup_step(b, 256);
        if (progress)
            progress(sqlite3_backup_pagecount(b) - sqlite3_backup_remaining(b),
                     sqlite3_backup_pagecount(b));
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            QThread::msleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)));
}

// Writes the database `from` (as its open read transaction sees it) into a new file at
// `path`, standing alone: no write-ahead log beside it.
void writeCopy(sqlite3* from, const QString& path, const Progress& progress)
{
    QFile::remove(path);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db to(raw);
    if (rc != SQLITE_OK)
        throw DatabaseError(
            QString("Não foi possível criar o arquivo \"%1\": %2").arg(path, lastError(raw)));
    try {
        copyPages(from, to.get(), progress);
        if (!run(to.get(), "PRAGMA journal_mode=DELETE"))
            throw DatabaseError(lastError(to.get()));
    } catch (const DatabaseError& e) {
        to.reset();
        QFile::remove(path);
        throw DatabaseError(
            QString("Não foi possível gravar o arquivo \"%1\": %2").arg(path, e.message()));
    }
    to.reset();
}

// Gives a checked file its final name, replacing what was there.
void putInPlace(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(from);
        throw DatabaseError(QString("Não foi possível gravar o arquivo \"%1\".").arg(to));
    }
}

QString stamp(const QDateTime& at)
{
    return at.toString("yyyy-MM-dd-HHmmss");
}

} // namespace

QString problemWith(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return "o arquivo não existe";
    Db db = openExisting(path);
    if (!db)
        return "o arquivo não pode ser aberto";
    const std::optional<QStringList> check = column(db.get(), "PRAGMA integrity_check");
    if (!check)
        return QString((sqlite3_errcode(db.get()) & 0xff) == SQLITE_CORRUPT
                           ? "o arquivo está danificado (%1)"
                           : "não é um banco de dados do VARKO (%1)")
            .arg(lastError(db.get()));
    if (check->size() != 1 || check->first() != "ok")
        return QString("o arquivo está danificado (%1)")
            .arg(check->isEmpty() ? QString() : check->first());
    for (const TableDef& t : schema::tables()) {
        const std::optional<QStringList> cols =
            column(db.get(), QString("SELECT name FROM pragma_table_info('%1')").arg(t.name));
        if (!cols || cols->isEmpty())
            return QString("não é um banco de dados do VARKO (falta a tabela %1)").arg(t.name);
        for (const ColumnDef& c : t.columns)
            if (!cols->contains(c.name, Qt::CaseInsensitive))
                return QString("não é um banco de dados do VARKO (falta a coluna %1.%2)")
                    .arg(t.name, c.name);
    }
    return {};
}

void copySqlite(const QString& dbPath, const QString& target, const Progress& progress)
{
    if (!QFileInfo(dbPath).isFile())
        throw DatabaseError(QString("O banco de dados \"%1\" não existe.").arg(dbPath));
    Db from = openExisting(dbPath);
    // The read transaction fixes the snapshot that is copied.
    if (!from || !run(from.get(), "BEGIN") ||
        !column(from.get(), "SELECT count(*) FROM sqlite_master"))
        throw DatabaseError(QString("Não foi possível ler o banco de dados \"%1\": %2")
                                .arg(dbPath, lastError(from.get())));
    const QString part = target + ".parcial";
    writeCopy(from.get(), part, progress);
    // The copy is no easier to read than the database it comes from.
    QFile::setPermissions(part, QFile::permissions(dbPath));
    run(from.get(), "COMMIT");
    from.reset();
    const QString problem = problemWith(part);
    if (!problem.isEmpty()) {
        QFile::remove(part);
        throw DatabaseError(QString("A cópia de segurança de \"%1\" falhou na verificação: %2.")
                                .arg(dbPath, problem));
    }
    putInPlace(part, target);
}

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/varko/backups";
}

QString datedName(const QDateTime& at, const QString& suffix)
{
    return "varko-" + stamp(at) + suffix;
}

QStringList datedCopies(const QString& dir)
{
    QStringList paths;
    const QDir d(dir);
    for (const QString& name :
         d.entryList({"varko-\?\?\?\?-\?\?-\?\?-\?\?\?\?\?\?.db"}, QDir::Files, QDir::Name))
        paths << d.filePath(name);
    return paths;
}

std::optional<QString> daily(const QString& dbPath, const QString& dir, int keep,
                             const QDateTime& at, const Progress& progress)
{
    const QString today = "varko-" + at.toString("yyyy-MM-dd") + "-";
    for (const QString& p : datedCopies(dir))
        if (QFileInfo(p).fileName().startsWith(today))
            return std::nullopt;
    if (!QDir().mkpath(dir))
        throw DatabaseError(
            QString("Não foi possível criar a pasta das cópias de segurança \"%1\".").arg(dir));
    const QString target = QDir(dir).filePath(datedName(at));
    copySqlite(dbPath, target, progress);
    QStringList copies = datedCopies(dir);
    while (copies.size() > std::max(keep, 1))
        QFile::remove(copies.takeFirst());
    return target;
}

QString restore(const QString& file, const QString& dbPath, const QDateTime& at)
{
    const QString problem = problemWith(file);
    if (!problem.isEmpty())
        throw DatabaseError(QString("O arquivo \"%1\" não é uma cópia de segurança válida: %2. "
                                    "Nada foi substituído.")
                                .arg(file, problem));
    const QFileInfo target(dbPath);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(file).canonicalFilePath())
        throw DatabaseError(
            QString("O arquivo \"%1\" é o próprio banco de dados. Nada foi substituído.")
                .arg(file));
    if (!target.exists()) {
        QDir().mkpath(target.absolutePath());
        copySqlite(file, dbPath);
        return {};
    }

    bool busy = false;
    Db db(sqlitefile::openAlone(dbPath, &busy));
    if (!db)
        throw DatabaseError(
            busy ? QString("O banco de dados \"%1\" está aberto em outra cópia do programa. "
                           "Feche todas as cópias do VARKO e tente de novo. Nada foi substituído.")
                       .arg(dbPath)
                 : QString("O banco de dados \"%1\" não pode ser aberto. Nada foi substituído.")
                       .arg(dbPath));

    // The database replaced stays beside it under a dated name.
    const QString kept = target.absoluteDir().filePath(target.completeBaseName() + "-substituido-" +
                                                       stamp(at) + ".db");
    writeCopy(db.get(), kept + ".parcial", {});
    QFile::setPermissions(kept + ".parcial", QFile::permissions(dbPath));
    putInPlace(kept + ".parcial", kept);

    Db from = openExisting(file);
    if (!from || !run(from.get(), "BEGIN") ||
        !column(from.get(), "SELECT count(*) FROM sqlite_master"))
        throw DatabaseError(
            QString("Não foi possível ler o arquivo \"%1\". Nada foi substituído.").arg(file));
    // Without the write-ahead log the pages are replaced in one transaction of the
    // database itself: a failure leaves it as it was. Its next opening sets the log again.
    try {
        if (!run(db.get(), "PRAGMA journal_mode=DELETE"))
            throw DatabaseError(lastError(db.get()));
        copyPages(from.get(), db.get(), {});
    } catch (const DatabaseError& e) {
        throw DatabaseError(QString("Não foi possível restaurar \"%1\": %2. O banco de dados "
                                    "anterior está guardado em \"%3\".")
                                .arg(dbPath, e.message(), kept));
    }
    return kept;
}

QString pgDumpProgram()
{
    QString found = QStandardPaths::findExecutable("pg_dump");
    if (!found.isEmpty())
        return found;
    // Debian keeps the versioned programs off the PATH when only the server is installed.
    const QDir lib("/usr/lib/postgresql");
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto v = versions.crbegin(); v != versions.crend(); ++v) {
        const QFileInfo p(lib.filePath(*v + "/bin/pg_dump"));
        if (p.isExecutable())
            return p.filePath();
    }
    return {};
}

void pgDump(const QString& url, const QString& target)
{
    const QString program = pgDumpProgram();
    if (program.isEmpty())
        throw DatabaseError("O programa pg_dump não está instalado: instale o pacote "
                            "postgresql-client para fazer cópias de segurança do PostgreSQL.");
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty() || u.path().size() < 2)
        throw DatabaseError("Endereço de banco de dados inválido.");
    // Every connection setting goes through the environment: nothing in them can become an
    // option or a connection string of pg_dump's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGHOST", u.host());
    if (u.port() > 0)
        env.insert("PGPORT", QString::number(u.port()));
    else
        env.remove("PGPORT");
    env.insert("PGDATABASE", u.path().mid(1));
    if (!u.userName().isEmpty())
        env.insert("PGUSER", u.userName());
    if (!u.password().isEmpty())
        env.insert("PGPASSWORD", u.password());
    env.insert("PGCONNECT_TIMEOUT", "10");

    const QString part = target + ".parcial";
    QFile::remove(part);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {"--format=custom", "--no-password", "--file=" + part});
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        QFile::remove(part);
        const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        throw DatabaseError(QString("O pg_dump não fez a cópia de segurança: %1")
                                .arg(why.isEmpty() ? p.errorString() : why));
    }
    putInPlace(part, target);
}

} // namespace varko::backup
