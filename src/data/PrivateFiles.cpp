/*
 * Makes folders and files with owner-only permissions given at creation, so they are not open to
 * others even for a moment; only restrict() changes a file that already exists.
 */
#include "data/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace varko::privatefiles {

namespace {

constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions kOwnerFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

} // namespace

bool makeFolder(const QString& path)
{
    QString dir = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Climbs to the nearest existing folder, noting the missing ones topmost first, so each is
    // made after its parent.
    QStringList missing;
    while (!QFileInfo(dir).exists()) {
        missing.prepend(dir);
        const QString up = QFileInfo(dir).path();
        // The root is its own parent; stopping here keeps the climb from looping forever.
        if (up == dir)
            break;
        dir = up;
    }
    for (const QString& d : missing)
        // Another copy of the program may make the same folder at the same moment.
        if (!QDir().mkdir(d, kOwnerFolder) && !QFileInfo(d).isDir())
            return false;
    return QFileInfo(path).isDir();
}

bool createFile(const QString& fileName)
{
    // O_EXCL tests and creates in one step, so an existing file is neither emptied nor changed;
    // EEXIST then counts as success.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

bool restrict(const QString& fileName)
{
    return QFile::setPermissions(fileName, kOwnerFile);
}

} // namespace varko::privatefiles
