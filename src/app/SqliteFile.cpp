#include "app/SqliteFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace varko::sqlitefile {

namespace {

bool run(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

sqlite3* openAlone(const QString& path, bool* busy)
{
    *busy = false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 0);
    // In exclusive locking mode the lock a write transaction takes is kept after it ends;
    // the transaction can only begin when no other connection holds the file.
    if (run(db, "PRAGMA locking_mode=EXCLUSIVE") && run(db, "BEGIN EXCLUSIVE") && run(db, "COMMIT"))
        return db;
    const int code = sqlite3_errcode(db) & 0xff;
    *busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    sqlite3_close(db);
    return nullptr;
}

bool inUse(const QString& path)
{
    bool busy = false;
    sqlite3_close(openAlone(path, &busy));
    return busy;
}

QString adoptMoved(const QString& oldPath, const QString& newPath)
{
    if (QFileInfo::exists(newPath) || !QFileInfo::exists(oldPath))
        return newPath;
    if (!QDir().mkpath(QFileInfo(newPath).absolutePath()))
        return oldPath;
    bool busy = false;
    sqlite3* db = openAlone(oldPath, &busy);
    if (!db)
        return oldPath; // another copy works on it: it moves on a later start
    // What the write-ahead log holds goes into the file, and the file stands alone (no log
    // beside it), so that renaming it moves every committed row. Opening it sets the log
    // again.
    bool moved = run(db, "PRAGMA wal_checkpoint(TRUNCATE)") &&
                 run(db, "PRAGMA journal_mode=DELETE") && !QFileInfo::exists(oldPath + "-wal") &&
                 QFile::rename(oldPath, newPath);
    sqlite3_close(db);
    if (!moved)
        return oldPath;
    QFile::remove(oldPath + "-shm");
    QDir().rmdir(QFileInfo(oldPath).absolutePath()); // only when nothing else is left there
    return newPath;
}

} // namespace varko::sqlitefile
