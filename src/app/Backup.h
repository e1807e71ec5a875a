// Backups of a shop's database: a consistent copy of the embedded file taken while other
// copies of the program keep working, checked before it gets its final name; the automatic
// daily copy with its rotation; putting a copy back; and pg_dump for a PostgreSQL server.
// Every failure is a DatabaseError with a Portuguese message; the engine's own text goes to
// the log.
//
// Copies are their owner's alone from their first byte: each is written under a name of its
// own ("NAME.XXXXXX.parcial", 0600) and renamed once whole. What a killed backup left behind
// is removed by the next backup into the same folder.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace varko::backup {

// Called now and then while a copy is written: pages written so far, pages in all.
using Progress = std::function<void(int done, int total)>;

// Why the file is not a whole VARKO database (it cannot be read, the integrity check fails,
// one of the five tables or one of their columns is missing); empty when it is one. The
// file is only read.
QString problemWith(const QString& path);

// What the file holds beyond the schema the program makes itself (a trigger, a view, an
// index or a table of its own, a table defined otherwise); empty when there is nothing.
// The file is only read.
QString foreignSchema(const QString& path);

// Writes a copy of the SQLite database `dbPath` to `target` as it stood when the copy began,
// while other copies go on writing. The copy is written beside `target` under a temporary
// name, checked with problemWith() and only then renamed; a file already at `target` is
// replaced only by a good copy. Refused when `target` is the database or one of the files
// SQLite keeps beside it (however it is reached), a symbolic link or a folder.
void copySqlite(const QString& dbPath, const QString& target, const Progress& progress = {});

// The backups folder in the user's data folder.
QString folder();
// Makes the backups folder `dir`, or closes an existing one, to its owner alone.
void makeFolder(const QString& dir);
// The name of a database's copies: its file's name without ".db" ("varko" for varko.db), or
// a server database's name; letters, digits and . _ - only.
QString stemOf(const QString& url);
// "varko-AAAA-MM-DD-hhmmss.db" (STEM-...): names that sort by the time they were taken.
QString datedName(const QDateTime& at, const QString& suffix = ".db",
                  const QString& stem = QStringLiteral("varko"));

struct Daily
{
    std::optional<QString> made; // the copy made, if one was
    // Set when the folder holds copies dated after `at`: the clock is wrong now or was when
    // they were made.
    QString clockWarning;
};

// The automatic copy at the end of a run (whether the day has one is the caller's to ask):
// a new copy of the SQLite database in `dir`, then only the newest `keep` dated copies of
// that database stay. Newest goes by the time each copy was made: a copy dated after `at`
// was made under a wrong clock, before this one, and goes first; the copy just made always
// stays.
Daily daily(const QString& dbPath, const QString& dir, int keep, const QDateTime& at,
            const Progress& progress = {});
// The same for a PostgreSQL database through pg_dump ("STEM-AAAA-MM-DD-hhmmss.dump").
Daily dailyDump(const QString& url, const QString& dir, int keep, const QDateTime& at,
                const Progress& progress = {});
// The dated copies of one database in `dir`, by name.
QStringList datedCopies(const QString& dir, const QString& stem = QStringLiteral("varko"),
                        const QString& suffix = QStringLiteral(".db"));
// Whether `dir` holds a copy of that database made on `day`.
bool hasCopyOf(const QString& dir, const QString& stem, const QString& suffix, const QDate& day);

// Puts the checked copy `file` in place of the SQLite database `dbPath`. Refused, with
// nothing replaced, when the file is not a whole VARKO database, a newer program wrote it,
// it holds anything beyond the program's own schema (foreignSchema()), or another copy of the
// program has the database open (a copy of an older version goes back as it is; the next
// start brings it up to date). The database replaced is kept beside it under a dated name
// that no earlier kept database has, which is returned (empty when there was no database to
// replace).
QString restore(const QString& file, const QString& dbPath, const QDateTime& at);

// Runs pg_dump on the PostgreSQL database of `url` (the program's connection string) into
// `target`, in pg_dump's custom format (for pg_restore). The password, if the connection
// string holds one, goes to pg_dump through its environment, never on its command line.
// `progress` is called now and then, with (0, 0), while pg_dump works.
void pgDump(const QString& url, const QString& target, const Progress& progress = {});
// The pg_dump program, or empty when it is not installed.
QString pgDumpProgram();

} // namespace varko::backup
