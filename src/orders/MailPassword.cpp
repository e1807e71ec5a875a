// The e-mail password in the keyring or in its private file.
#include "orders/MailPassword.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include "data/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <qt6keychain/keychain.h>
#include <unistd.h>

namespace varko::mailpassword {

namespace {

const QString kService = QStringLiteral("VARKO");
// A keyring that answers does so at once; one that asks the user to unlock it may take
// longer, but never holds the program for good.
constexpr int kKeyringWaitMs = 20000;

QString entryKey(const QString& host, const QString& user)
{
    return QStringLiteral("smtp/%1@%2").arg(user, host);
}

// Runs the job to its end, or gives it up after the wait; true when it ended without error.
bool run(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    // Never QtKeychain's own fallback, which would write the password into a settings file.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done] { done = true; });
    job.start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done && job.error() == QKeychain::NoError;
}

std::optional<QString> readFile(const QString& key)
{
    QFile f(fileName());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = f.readAll();
    const qsizetype eol = all.indexOf('\n');
    if (eol < 0 || QString::fromUtf8(all.left(eol)) != key)
        return std::nullopt;
    return QString::fromUtf8(all.mid(eol + 1));
}

// Written whole into a new file for the owner alone, then put in the place of the old one:
// a failure halfway leaves the old password.
bool writeFile(const QString& key, const QString& password)
{
    const QString name = fileName();
    if (!privatefiles::makeFolder(QFileInfo(name).path()))
        return false;
    const QString temporary = name + QStringLiteral(".novo");
    QFile::remove(temporary);
    const int fd = ::open(QFile::encodeName(temporary).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray bytes = key.toUtf8() + '\n' + password.toUtf8();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            QFile::remove(temporary);
            return false;
        }
        at += n;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(QFile::encodeName(temporary).constData(),
                            QFile::encodeName(name).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

QString fileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/varko/senha-email");
}

bool keyringAvailable()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList services = {QStringLiteral("org.freedesktop.secrets"),
                                  QStringLiteral("org.kde.kwalletd5"),
                                  QStringLiteral("org.kde.kwalletd6")};
    for (const QString& s : services)
        if (bus.interface()->isServiceRegistered(s))
            return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (activatable.isValid())
        for (const QString& s : services)
            if (activatable.value().contains(s))
                return true;
    return false;
}

std::optional<QString> read(const QString& host, const QString& user)
{
    const QString key = entryKey(host, user);
    if (keyringAvailable()) {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(key);
        if (run(job))
            return job.textData();
    }
    return readFile(key);
}

bool write(const QString& host, const QString& user, const QString& password, Store* where)
{
    const QString key = entryKey(host, user);
    if (keyringAvailable()) {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(key);
        job.setTextData(password);
        if (run(job)) {
            QFile::remove(fileName());
            if (where)
                *where = Store::Keyring;
            return true;
        }
    }
    if (!writeFile(key, password))
        return false;
    if (where)
        *where = Store::File;
    return true;
}

void forget(const QString& host, const QString& user)
{
    if (keyringAvailable()) {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(entryKey(host, user));
        run(job);
    }
    QFile::remove(fileName());
}

} // namespace varko::mailpassword
