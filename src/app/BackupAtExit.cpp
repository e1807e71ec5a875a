#include "app/BackupAtExit.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QProgressDialog>

#include "app/Backup.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Settings.h"
#include "data/ShopSettings.h"

Q_LOGGING_CATEGORY(lcBackupAtExit, "varko.app.backup")

namespace varko {

void backupAtExit(Connection& conn)
{
    if (!conn.isOpen())
        return;
    const bool server = conn.engine() == Engine::PostgreSQL;
    const QString path = conn.filePath();
    if (!server && path.isEmpty())
        return; // a database in memory has no file to copy
    // The address of this run's database; it holds no password (one is refused).
    const QString url = server ? Settings::instance().value(Settings::ConnectionString)
                               : Connection::defaultConnectionString(path);
    bool ok = false;
    int keep = Settings::instance().value(Settings::BackupsKept).toInt(&ok);
    if (!ok || keep < 1)
        keep = Settings::defaultValue(Settings::BackupsKept).toInt();

    // Once a day per database: the day is recorded in the database itself, so that of the
    // PCs that end a run on it, the first makes the copy and the others none, and a second
    // database ended on this PC the same day gets its own. Where it cannot be recorded, the
    // folder tells whether this PC made the day's copy.
    const QDateTime now = Clock::now();
    const QString day = now.date().toString("yyyy-MM-dd");
    std::optional<QString> before;
    bool recorded = true;
    try {
        before = shopsettings::claim(conn, shopsettings::kAutomaticBackupDay, day);
        if (!before)
            return; // made today already, here or on another PC
    } catch (const DatabaseError& e) {
        qCWarning(lcBackupAtExit).noquote() << "the day of the backup not recorded:" << e.message();
        recorded = false;
        if (backup::hasCopyOf(backup::folder(), backup::stemOf(url), server ? ".dump" : ".db",
                              now.date()))
            return;
    }

    std::unique_ptr<QProgressDialog> progress;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        progress = std::make_unique<QProgressDialog>(
            "Gravando a cópia de segurança do banco de dados...", QString(), 0, 100);
        progress->setWindowTitle("VARKO");
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(700); // shown only when it takes more than a moment
        progress->setAutoClose(false);
        progress->setValue(0);
    }
    const auto step = [&](int done, int total) {
        if (!progress)
            return;
        if (total > 0) {
            progress->setValue(int(qint64(done) * 100 / total));
        } else {
            progress->setMaximum(0); // a server's copy: busy, with no measure of how far
            progress->setValue(0);
        }
        QCoreApplication::processEvents();
    };
    try {
        const backup::Daily made = server
                                       ? backup::dailyDump(url, backup::folder(), keep, now, step)
                                       : backup::daily(path, backup::folder(), keep, now, step);
        progress.reset();
        if (!made.clockWarning.isEmpty())
            msg::warning(made.clockWarning);
    } catch (const DatabaseError& e) {
        progress.reset();
        // No copy today after all: the next end of a run, here or on another PC, tries again.
        if (recorded) {
            try {
                shopsettings::release(conn, shopsettings::kAutomaticBackupDay, day, *before);
            } catch (const DatabaseError& again) {
                qCWarning(lcBackupAtExit).noquote()
                    << "the day of the backup not undone:" << again.message();
            }
        }
        msg::warning(QString("Não foi possível gravar a cópia de segurança automática do banco "
                             "de dados.\r%1\rO programa será encerrado normalmente.")
                         .arg(e.message()));
    }
}

} // namespace varko
