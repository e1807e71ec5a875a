#include "app/Backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/SqliteFile.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/PrivateFiles.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

Q_LOGGING_CATEGORY(lcBackup, "varko.app.backup")

namespace varko::backup {

namespace {

struct Closer
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

const QString kPart = QStringLiteral(".parcial");

// What a person reads of a SQLite failure on a file; the engine's own text goes to the log.
// `systemError` is the system's error number behind it, when there is one.
QString sqliteError(int code, const QString& engineText, const QString& path, int systemError = 0)
{
    qCWarning(lcBackup).noquote() << path << "-" << engineText << "(SQLite" << code << ")"
                                  << (systemError ? std::strerror(systemError) : "");
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("o disco está cheio");
    case SQLITE_IOERR:
        // A write past the room left comes back as a failed write.
        if (systemError == ENOSPC || systemError == EFBIG || systemError == EDQUOT)
            return QStringLiteral("o disco está cheio");
        return QStringLiteral("erro de leitura ou gravação no disco");
    case SQLITE_CORRUPT:
        return QStringLiteral("o arquivo está danificado");
    case SQLITE_NOTADB:
        return QStringLiteral("o arquivo não é um banco de dados");
    case SQLITE_CANTOPEN:
        return QStringLiteral("o arquivo não pode ser aberto");
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return QStringLiteral("falta permissão para gravar o arquivo");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("o banco de dados está ocupado por outra cópia do programa");
    case SQLITE_NOMEM:
        return QStringLiteral("falta memória");
    default:
        return QString("erro do SQLite (código %1)").arg(code);
    }
}

QString lastError(sqlite3* db, const QString& path)
{
    if (!db)
        return sqliteError(SQLITE_NOMEM, QStringLiteral("out of memory"), path);
    return sqliteError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), path,
                       sqlite3_system_errno(db));
}

// What a person reads of a failure of the system on a file; its own text goes to the log.
QString systemError(int error, const QString& path)
{
    qCWarning(lcBackup).noquote() << path << "-" << std::strerror(error);
    switch (error) {
    case ENOSPC:
        return QStringLiteral("o disco está cheio");
    case EDQUOT:
        return QStringLiteral("a cota de disco do usuário acabou");
    case EFBIG:
        return QStringLiteral("o arquivo passou do tamanho que o disco aceita");
    case EACCES:
    case EPERM:
        return QStringLiteral("falta permissão para gravar na pasta");
    case EROFS:
        return QStringLiteral("o disco está protegido contra gravação");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("a pasta não existe");
    case EIO:
        return QStringLiteral("erro de leitura ou gravação no disco");
    default:
        return QString("erro do sistema (código %1)").arg(error);
    }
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

// The rows of a statement without parameters, its columns as text (a NULL as a null
// string); nullopt when it fails.
std::optional<std::vector<QStringList>> rows(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return std::nullopt;
    std::vector<QStringList> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            row << (text ? QString::fromUtf8(text) : QString());
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return out;
}

// Copies every page of `from` into `to` in one backup run, in steps so that progress can be
// shown. The caller holds a read transaction on `from`, so the copy is the snapshot that
// transaction sees even while other copies of the program write.
void copyPages(sqlite3* from, sqlite3* to, const QString& toPath, const Progress& progress)
{
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw DatabaseError(lastError(to, toPath));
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
        throw DatabaseError(sqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)), toPath,
                                        sqlite3_system_errno(to)));
}

// Writes the database `from` (as its open read transaction sees it) into the empty file at
// `path`, standing alone: no write-ahead log beside it. Messages name the file `shownAs`.
void writeCopy(sqlite3* from, const QString& path, const QString& shownAs, const Progress& progress)
{
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db to(raw);
    if (rc != SQLITE_OK)
        throw DatabaseError(QString("Não foi possível criar o arquivo \"%1\": %2")
                                .arg(shownAs, lastError(raw, path)));
    try {
        copyPages(from, to.get(), path, progress);
        if (!run(to.get(), "PRAGMA journal_mode=DELETE"))
            throw DatabaseError(lastError(to.get(), path));
    } catch (const DatabaseError& e) {
        throw DatabaseError(
            QString("Não foi possível gravar o arquivo \"%1\": %2.").arg(shownAs, e.message()));
    }
}

QString stamp(const QDateTime& at)
{
    return at.toString("yyyy-MM-dd-HHmmss");
}

bool isDatedName(const QString& name)
{
    static const QRegularExpression dated(R"(^[A-Za-z0-9._-]+-\d{4}-\d\d-\d\d-\d{6}\.(db|dump)$)");
    return dated.match(name).hasMatch();
}

QString resolvedFolder(const QString& path)
{
    const QFileInfo fi(path);
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return (dir.isEmpty() ? fi.absolutePath() : dir) + '/' + fi.fileName();
}

// Whether `path` is the database `dbPath` or one of the files SQLite keeps beside it: the
// same file by device and inode however it is reached (a symbolic or a hard link), or, for a
// file not there yet, the same name.
bool isDatabaseFile(const QString& path, const QString& dbPath)
{
    struct stat p
    {
    };
    const bool exists = ::stat(QFile::encodeName(path).constData(), &p) == 0;
    const QString canonicalDb = QFileInfo(dbPath).canonicalFilePath();
    const QString name = resolvedFolder(path);
    for (const QString& db : {dbPath, canonicalDb}) {
        if (db.isEmpty())
            continue;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString f = db + suffix;
            struct stat d
            {
            };
            if (exists && ::stat(QFile::encodeName(f).constData(), &d) == 0 &&
                p.st_dev == d.st_dev && p.st_ino == d.st_ino)
                return true;
            if (resolvedFolder(f) == name)
                return true;
        }
    }
    return false;
}

// A copy is written to a file of its own and renamed: a symbolic link, a folder or a device
// at the target would be replaced by a plain file, so they are refused.
void refuseTarget(const QString& target)
{
    struct stat s
    {
    };
    if (::lstat(QFile::encodeName(target).constData(), &s) != 0)
        return;
    if (S_ISLNK(s.st_mode))
        throw DatabaseError(QString("O destino \"%1\" é um link simbólico; informe o caminho do "
                                    "próprio arquivo. Nada foi gravado.")
                                .arg(target));
    if (S_ISDIR(s.st_mode))
        throw DatabaseError(
            QString("O destino \"%1\" é uma pasta; informe o nome do arquivo da cópia. Nada foi "
                    "gravado.")
                .arg(target));
    if (!S_ISREG(s.st_mode))
        throw DatabaseError(
            QString("O destino \"%1\" não é um arquivo comum. Nada foi gravado.").arg(target));
}

// A copy being written: a file of its own beside its final name, its owner's alone from its
// first byte, removed unless it gets the final name. While it exists the process holds a
// shared lock on the folder; a backup that gets the folder's lock alone knows that no other
// is writing there, and removes what killed ones left (`ours` tells their final names).
class PartFile
{
public:
    PartFile(const QString& finalName, const std::function<bool(const QString&)>& ours)
    {
        const QFileInfo fi(finalName);
        const QString dir = fi.absolutePath();
        m_dir = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_dir >= 0) {
            if (::flock(m_dir, LOCK_EX | LOCK_NB) == 0)
                removeLeftovers(dir, ours);
            // A folder that takes no locks (some network disks) keeps its leftovers.
            ::flock(m_dir, LOCK_SH);
        }
        int error = 0;
        for (int attempt = 0; attempt < 100 && m_path.isEmpty(); ++attempt) {
            const QString p = fi.absoluteFilePath() + '.' + tag() + kPart;
            const int fd = ::open(QFile::encodeName(p).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                ::close(fd);
                m_path = p;
            } else if ((error = errno) != EEXIST) {
                break;
            }
        }
        if (m_path.isEmpty()) {
            if (m_dir >= 0)
                ::close(m_dir);
            throw DatabaseError(QString("Não foi possível criar a cópia de segurança \"%1\": %2.")
                                    .arg(finalName, systemError(error, dir)));
        }
    }
    ~PartFile()
    {
        if (!m_path.isEmpty())
            removeWithLogs(m_path);
        if (m_dir >= 0)
            ::close(m_dir);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const QString& path() const { return m_path; }

    // Gives the part the name `target`, replacing a file there.
    void replace(const QString& target)
    {
        refuseTarget(target);
        if (std::rename(QFile::encodeName(m_path).constData(),
                        QFile::encodeName(target).constData()) != 0)
            throw DatabaseError(QString("Não foi possível gravar o arquivo \"%1\": %2.")
                                    .arg(target, systemError(errno, target)));
        m_path.clear();
    }

    // Gives the part the first of the names name(1), name(2)... that no file has; returns it.
    QString placeNew(const std::function<QString(int)>& name)
    {
        const QByteArray from = QFile::encodeName(m_path);
        int error = 0;
        for (int n = 1; n < 10000; ++n) {
            const QString to = name(n);
            const QByteArray t = QFile::encodeName(to);
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, t.constData(),
                            RENAME_NOREPLACE) == 0) {
                m_path.clear();
                return to;
            }
            error = errno;
            if (error == EEXIST)
                continue;
            if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
                break;
            // A file system without that rename: a hard link is made only under a free name.
            if (::link(from.constData(), t.constData()) == 0) {
                ::unlink(from.constData());
                m_path.clear();
                return to;
            }
            error = errno;
            if (error == EEXIST)
                continue;
            // Nor hard links (a memory stick): the caller holds the folder's only writer.
            if (QFileInfo::exists(to))
                continue;
            if (std::rename(from.constData(), t.constData()) == 0) {
                m_path.clear();
                return to;
            }
            error = errno;
            break;
        }
        throw DatabaseError(QString("Não foi possível gravar o arquivo \"%1\": %2.")
                                .arg(name(1), systemError(error, name(1))));
    }

private:
    static QString tag()
    {
        static const char letters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        QString t;
        for (int i = 0; i < 6; ++i)
            t += QChar(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        return t;
    }

    // The part and the journal files SQLite may have made beside it.
    static void removeWithLogs(const QString& path)
    {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(path + suffix);
    }

    static void removeLeftovers(const QString& dir, const std::function<bool(const QString&)>& ours)
    {
        static const QRegularExpression part(R"(^(.+?)(\.[A-Za-z0-9]{6})?\.parcial$)");
        const QDir d(dir);
        for (const QString& name :
             d.entryList({"*" + kPart}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            const auto m = part.match(name);
            const QString withTag = name.chopped(kPart.size());
            if (m.hasMatch() && (ours(m.captured(1)) || ours(withTag))) {
                qCInfo(lcBackup).noquote()
                    << "removing what a backup that did not end left:" << d.filePath(name);
                removeWithLogs(d.filePath(name));
            }
        }
    }

    QString m_path;
    int m_dir = -1;
};

// The database objects as SQLite stores them (sqlite_master: type, name, sql).
struct SchemaObject
{
    QString type;
    QString name;
    QString sql;
};

std::optional<std::vector<SchemaObject>> objectsOf(sqlite3* db)
{
    const auto found = rows(db, "SELECT type, name, sql FROM sqlite_master");
    if (!found)
        return std::nullopt;
    std::vector<SchemaObject> out;
    for (const QStringList& r : *found)
        out.push_back({r.value(0), r.value(1), r.value(2)});
    return out;
}

// What the program's own statements make, as SQLite stores it.
const std::vector<SchemaObject>& programObjects()
{
    static const std::vector<SchemaObject> all = [] {
        sqlite3* raw = nullptr;
        sqlite3_open(":memory:", &raw);
        Db db(raw);
        for (const QString& sql : schema::createStatements(Engine::SQLite))
            if (!run(db.get(), sql.toUtf8().constData()))
                qCCritical(lcBackup).noquote()
                    << "the program's own statement fails:" << sqlite3_errmsg(db.get()) << sql;
        return objectsOf(db.get()).value_or(std::vector<SchemaObject>());
    }();
    return all;
}

// SQLite's own tables: the counters of AUTOINCREMENT and the statistics of ANALYZE.
bool isSqliteTable(const SchemaObject& o)
{
    static const QStringList names{"sqlite_sequence", "sqlite_stat1", "sqlite_stat2",
                                   "sqlite_stat3", "sqlite_stat4"};
    return o.type == "table" && names.contains(o.name, Qt::CaseInsensitive);
}

QString described(const SchemaObject& o, bool known)
{
    if (o.type == "table")
        return QString(known ? "a tabela \"%1\" definida de outro modo" : "a tabela \"%1\"")
            .arg(o.name);
    if (o.type == "index")
        return QString(known ? "o índice \"%1\" definido de outro modo" : "o índice \"%1\"")
            .arg(o.name);
    if (o.type == "view")
        return QString("a visão \"%1\"").arg(o.name);
    if (o.type == "trigger")
        return QString("o gatilho \"%1\"").arg(o.name);
    return QString("o objeto \"%1\"").arg(o.name);
}

QString listed(const QStringList& items)
{
    constexpr int kShown = 5;
    QStringList shown = items.mid(0, kShown);
    if (items.size() > kShown)
        shown << QString("mais %1").arg(items.size() - kShown);
    if (shown.size() == 1)
        return shown.first();
    return shown.mid(0, shown.size() - 1).join(", ") + " e " + shown.last();
}

// The time in a dated copy's name, with the UTC spec that Clock gives the shop's wall-clock
// time; nullopt when the name holds no real time.
std::optional<QDateTime> stampOf(const QString& fileName)
{
    // "NAME-AAAA-MM-DD-hhmmss.db": the time ends the name, before its suffix.
    const QString base = fileName.left(fileName.lastIndexOf('.'));
    const QString when = base.right(17);
    const QDate d = QDate::fromString(when.left(10), "yyyy-MM-dd");
    const QTime t = QTime::fromString(when.mid(11, 6), "HHmmss");
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t, Qt::UTC);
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
    const auto check = rows(db.get(), "PRAGMA integrity_check");
    if (!check) {
        const int code = sqlite3_extended_errcode(db.get()) & 0xff;
        const QString why = lastError(db.get(), path);
        if (code == SQLITE_CORRUPT)
            return "o arquivo está danificado";
        if (code == SQLITE_NOTADB)
            return "não é um banco de dados do VARKO (o arquivo não é um banco de dados)";
        return QString("o arquivo não pode ser lido (%1)").arg(why);
    }
    if (check->size() != 1 || check->front().value(0) != "ok") {
        QStringList report;
        for (const QStringList& r : *check)
            report << r.value(0).simplified();
        qCWarning(lcBackup).noquote()
            << "integrity check of" << path << "failed:" << report.join("; ");
        return "o arquivo está danificado";
    }
    for (const TableDef& t : schema::tables()) {
        const auto cols = rows(
            db.get(),
            QString("SELECT name FROM pragma_table_info('%1')").arg(t.name).toUtf8().constData());
        if (!cols || cols->empty())
            return QString("não é um banco de dados do VARKO (falta a tabela %1)").arg(t.name);
        QStringList names;
        for (const QStringList& r : *cols)
            names << r.value(0);
        for (const ColumnDef& c : t.columns)
            if (!names.contains(c.name, Qt::CaseInsensitive))
                return QString("não é um banco de dados do VARKO (falta a coluna %1.%2)")
                    .arg(t.name, c.name);
    }
    return {};
}

QString foreignSchema(const QString& path)
{
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK)
        return "o arquivo não pode ser aberto";
    const auto found = objectsOf(db.get());
    if (!found)
        return QString("o arquivo não pode ser lido (%1)").arg(lastError(db.get(), path));
    const std::vector<SchemaObject>& own = programObjects();
    QStringList foreign;
    for (const SchemaObject& o : *found) {
        if (isSqliteTable(o))
            continue;
        const auto same = std::find_if(own.begin(), own.end(), [&](const SchemaObject& p) {
            return p.type == o.type && p.name.compare(o.name, Qt::CaseInsensitive) == 0;
        });
        if (same != own.end() && same->sql == o.sql)
            continue;
        qCWarning(lcBackup).noquote() << path << "holds what the program does not make:" << o.type
                                      << o.name << o.sql.simplified();
        foreign << described(o, same != own.end());
    }
    if (foreign.isEmpty())
        return {};
    return "traz o que o VARKO não cria: " + listed(foreign);
}

void copySqlite(const QString& dbPath, const QString& target, const Progress& progress)
{
    if (!QFileInfo(dbPath).isFile())
        throw DatabaseError(QString("O banco de dados \"%1\" não existe.").arg(dbPath));
    if (isDatabaseFile(target, dbPath))
        throw DatabaseError(QString("O destino \"%1\" é o próprio banco de dados \"%2\" (ou um dos "
                                    "arquivos dele); escolha outro arquivo. Nada foi gravado.")
                                .arg(target, dbPath));
    refuseTarget(target);
    Db from = openExisting(dbPath);
    // The read transaction fixes the snapshot that is copied.
    if (!from || !run(from.get(), "BEGIN") ||
        !rows(from.get(), "SELECT count(*) FROM sqlite_master"))
        throw DatabaseError(QString("Não foi possível ler o banco de dados \"%1\": %2.")
                                .arg(dbPath, lastError(from.get(), dbPath)));
    const QString name = QFileInfo(target).fileName();
    PartFile part(target, [name](const QString& n) { return n == name || isDatedName(n); });
    writeCopy(from.get(), part.path(), target, progress);
    run(from.get(), "COMMIT");
    from.reset();
    const QString problem = problemWith(part.path());
    if (!problem.isEmpty())
        throw DatabaseError(QString("A cópia de segurança de \"%1\" falhou na verificação: %2.")
                                .arg(dbPath, problem));
    part.replace(target);
}

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/varko/backups";
}

void makeFolder(const QString& dir)
{
    if (!privatefiles::makeFolder(dir))
        throw DatabaseError(
            QString("Não foi possível criar a pasta das cópias de segurança \"%1\".").arg(dir));
    // Earlier versions made it open to every user of the computer.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                   QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

QString stemOf(const QString& url)
{
    QString stem;
    if (url.startsWith("sqlite:", Qt::CaseInsensitive))
        stem = QFileInfo(url.mid(7)).completeBaseName();
    else
        stem = QUrl(url).path().mid(1);
    // Only letters, digits and . _ -: a name is never a path nor an option.
    for (QChar& ch : stem)
        if (!(ch.isLetterOrNumber() && ch.unicode() < 128) && ch != '.' && ch != '_' && ch != '-')
            ch = '_';
    while (stem.startsWith('.') || stem.startsWith('-'))
        stem.remove(0, 1);
    return stem.isEmpty() ? QStringLiteral("varko") : stem;
}

QString datedName(const QDateTime& at, const QString& suffix, const QString& stem)
{
    return stem + "-" + stamp(at) + suffix;
}

QStringList datedCopies(const QString& dir, const QString& stem, const QString& suffix)
{
    QStringList paths;
    const QDir d(dir);
    const QString pattern = stem + "-\?\?\?\?-\?\?-\?\?-\?\?\?\?\?\?" + suffix;
    for (const QString& name : d.entryList({pattern}, QDir::Files, QDir::Name))
        paths << d.filePath(name);
    return paths;
}

bool hasCopyOf(const QString& dir, const QString& stem, const QString& suffix, const QDate& day)
{
    const QString prefix = stem + "-" + day.toString("yyyy-MM-dd") + "-";
    for (const QString& p : datedCopies(dir, stem, suffix))
        if (QFileInfo(p).fileName().startsWith(prefix))
            return true;
    return false;
}

namespace {

// After `target` was made: only the newest `keep` copies of its database stay.
QString rotate(const QString& dir, const QString& stem, const QString& suffix, int keep,
               const QDateTime& at, const QString& target)
{
    QString clockWarning;

    // Oldest first: names that hold no real time, then copies dated after now (made under a
    // wrong clock, so before this one), then the rest by their time.
    struct Copy
    {
        QString path;
        std::optional<QDateTime> at;
        bool future;
    };
    std::vector<Copy> copies;
    std::optional<QDateTime> latestFuture;
    for (const QString& p : datedCopies(dir, stem, suffix)) {
        if (p == target)
            continue;
        const std::optional<QDateTime> t = stampOf(QFileInfo(p).fileName());
        const bool future = t && *t > at;
        if (future && (!latestFuture || *t > *latestFuture))
            latestFuture = t;
        copies.push_back({p, t, future});
    }
    const auto rank = [](const Copy& c) { return !c.at ? 0 : c.future ? 1 : 2; };
    std::stable_sort(copies.begin(), copies.end(), [&](const Copy& a, const Copy& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return a.at && b.at && *a.at < *b.at;
    });
    const size_t others = size_t(std::max(keep, 1) - 1); // the copy just made always stays
    for (size_t i = 0; i + others < copies.size(); ++i)
        QFile::remove(copies[i].path);
    if (latestFuture)
        clockWarning =
            QString("A data e a hora do computador parecem erradas: a pasta das cópias de "
                    "segurança tem uma cópia de %1, depois de agora (%2).\rConfira o relógio do "
                    "computador. A cópia de agora foi gravada; as cópias com data depois de agora "
                    "são as primeiras a serem apagadas.")
                .arg(latestFuture->toString("dd/MM/yyyy HH:mm"), at.toString("dd/MM/yyyy HH:mm"));
    return clockWarning;
}

} // namespace

Daily daily(const QString& dbPath, const QString& dir, int keep, const QDateTime& wallClock,
            const Progress& progress)
{
    const QDateTime at(wallClock.date(), wallClock.time(), Qt::UTC);
    const QString stem = stemOf("sqlite:" + dbPath);
    makeFolder(dir);
    Daily result;
    const QString target = QDir(dir).filePath(datedName(at, ".db", stem));
    copySqlite(dbPath, target, progress);
    result.made = target;
    result.clockWarning = rotate(dir, stem, ".db", keep, at, target);
    return result;
}

Daily dailyDump(const QString& url, const QString& dir, int keep, const QDateTime& wallClock,
                const Progress& progress)
{
    const QDateTime at(wallClock.date(), wallClock.time(), Qt::UTC);
    const QString stem = stemOf(url);
    makeFolder(dir);
    Daily result;
    const QString target = QDir(dir).filePath(datedName(at, ".dump", stem));
    pgDump(url, target, progress);
    result.made = target;
    result.clockWarning = rotate(dir, stem, ".dump", keep, at, target);
    return result;
}

QString restore(const QString& file, const QString& dbPath, const QDateTime& at)
{
    const auto invalid = [&file](const QString& why) {
        return DatabaseError(QString("O arquivo \"%1\" não é uma cópia de segurança válida: %2. "
                                     "Nada foi substituído.")
                                 .arg(file, why));
    };
    if (isDatabaseFile(file, dbPath))
        throw DatabaseError(
            QString("O arquivo \"%1\" é o próprio banco de dados. Nada foi substituído.")
                .arg(file));
    const QString problem = problemWith(file);
    if (!problem.isEmpty())
        throw invalid(problem);
    {
        // The program would refuse a database that a newer one wrote: it never takes the place
        // of the shop's database.
        Connection copy;
        copy.open("sqlite:" + file, Connection::OpenMode::ReadOnly);
        schema::refuseNewer(copy, "Nada foi substituído.");
    }
    const QString foreign = foreignSchema(file);
    if (!foreign.isEmpty())
        throw invalid(foreign);
    const QFileInfo target(dbPath);
    if (!target.exists()) {
        privatefiles::makeFolder(target.absolutePath());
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

    // The database replaced stays beside it under a dated name that no earlier one has.
    const QString base = target.completeBaseName() + "-substituido-";
    const QString stem = target.absoluteDir().filePath(base + stamp(at));
    QString kept;
    {
        static const QRegularExpression keptName(R"(^\d{4}-\d\d-\d\d-\d{6}(-\d+)?\.db$)");
        PartFile part(stem + ".db", [&base](const QString& n) {
            return n.startsWith(base) && keptName.match(n.mid(base.size())).hasMatch();
        });
        try {
            writeCopy(db.get(), part.path(), stem + ".db", {});
        } catch (const DatabaseError& e) {
            throw DatabaseError(e.message() + " Nada foi substituído.");
        }
        kept = part.placeNew([&stem](int n) {
            return n == 1 ? stem + ".db" : QString("%1-%2.db").arg(stem).arg(n);
        });
    }

    Db from = openExisting(file);
    if (!from || !run(from.get(), "BEGIN") ||
        !rows(from.get(), "SELECT count(*) FROM sqlite_master"))
        throw DatabaseError(
            QString("Não foi possível ler o arquivo \"%1\". Nada foi substituído.").arg(file));
    // Without the write-ahead log the pages are replaced in one transaction of the
    // database itself: a failure leaves it as it was. Its next opening sets the log again.
    try {
        if (!run(db.get(), "PRAGMA journal_mode=DELETE"))
            throw DatabaseError(lastError(db.get(), dbPath));
        copyPages(from.get(), db.get(), dbPath, {});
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

void pgDump(const QString& url, const QString& target, const Progress& progress)
{
    const QString program = pgDumpProgram();
    if (program.isEmpty())
        throw DatabaseError("O programa pg_dump não está instalado: instale o pacote "
                            "postgresql-client para fazer cópias de segurança do PostgreSQL.");
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty() || u.path().size() < 2)
        throw DatabaseError("Endereço de banco de dados inválido.");
    refuseTarget(target);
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

    // pg_dump writes into the part made for the owner alone, keeping its permissions.
    const QString name = QFileInfo(target).fileName();
    PartFile part(target, [name](const QString& n) { return n == name || isDatedName(n); });
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {"--format=custom", "--no-password", "--file=" + part.path()});
    const bool started = p.waitForStarted();
    // pg_dump tells nothing of how far it is: the caller only learns it is still at work.
    while (started && p.state() != QProcess::NotRunning)
        if (!p.waitForFinished(100) && progress)
            progress(0, 0);
    if (!started || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        throw DatabaseError(QString("O pg_dump não fez a cópia de segurança: %1")
                                .arg(why.isEmpty() ? p.errorString() : why));
    }
    part.replace(target);
}

} // namespace varko::backup
