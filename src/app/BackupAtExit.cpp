#include "app/BackupAtExit.h"

#include <QApplication>
#include <QProgressDialog>

#include "app/Backup.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Settings.h"

namespace varko {

void backupAtExit(Connection& conn)
{
    if (!conn.isOpen() || conn.engine() != Engine::SQLite)
        return;
    const QString path = conn.filePath();
    if (path.isEmpty())
        return; // a database in memory has no file to copy
    bool ok = false;
    int keep = Settings::instance().value(Settings::BackupsKept).toInt(&ok);
    if (!ok || keep < 1)
        keep = Settings::defaultValue(Settings::BackupsKept).toInt();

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
    try {
        const backup::Daily made =
            backup::daily(path, backup::folder(), keep, Clock::now(), [&](int done, int total) {
                if (progress && total > 0) {
                    progress->setValue(int(qint64(done) * 100 / total));
                    QCoreApplication::processEvents();
                }
            });
        progress.reset();
        if (!made.clockWarning.isEmpty())
            msg::warning(made.clockWarning);
    } catch (const DatabaseError& e) {
        progress.reset();
        msg::warning(QString("Não foi possível gravar a cópia de segurança automática do banco "
                             "de dados.\r%1\rO programa será encerrado normalmente.")
                         .arg(e.message()));
    }
}

} // namespace varko
