/*
 * Writes to a temporary sibling of the target and renames it over the target on commit. open()
 * creates the sibling, writeData() counts the bytes the system took, and commit() compares that
 * count with the size on disk before the rename. A refused write sets m_failed, after which
 * further writes and commit() fail. cancel(), which the destructor also runs, drops what was not
 * committed.
 */
#include "print/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varko {

WholeFile::WholeFile(const QString& fileName) : m_fileName(fileName)
{
    // A symbolic link stays a link: the file it points to is the one replaced.
    const QFileInfo fi(fileName);
    // exists() follows the link, so a dangling link keeps its own name here: it has no canonical
    // path to use.
    if (fi.isSymLink() && fi.exists())
        m_fileName = fi.canonicalFilePath();
}

WholeFile::~WholeFile()
{
    cancel();
}

bool WholeFile::open(OpenMode mode)
{
    if ((mode & ReadOnly) || !(mode & WriteOnly) || m_fd >= 0) {
        setErrorString(QStringLiteral("only writing is supported"));
        return false;
    }
    struct stat earlier
    {
    };
    const bool replacing = ::stat(QFile::encodeName(m_fileName).constData(), &earlier) == 0;
    // O_EXCL refuses a name already taken, so a clash draws a new random suffix; an error other
    // than EEXIST would not change with the name and ends the loop.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp = QString("%1.%2")
                     .arg(m_fileName)
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
        m_fd = ::open(QFile::encodeName(m_temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                      0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        m_temp.clear();
        return false;
    }
    // The mode given at creation is cut by the umask, so the earlier file's bits are set
    // explicitly.
    if (replacing)
        ::fchmod(m_fd, earlier.st_mode & 07777);
    m_written = 0;
    m_failed = false;
    return QIODevice::open(mode | Unbuffered);
}

qint64 WholeFile::readData(char*, qint64)
{
    return -1;
}

qint64 WholeFile::writeData(const char* data, qint64 size)
{
    if (m_fd < 0 || m_failed)
        return -1;
    qint64 done = 0;
    // If 600 of 1000 bytes are taken, the next turn offers the 400 from offset 600.
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero return sets no errno, so it is reported as a full disk.
            fail(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    m_written += done;
    return done;
}

QByteArray WholeFile::tail(int count) const
{
    if (m_fd < 0)
        return {};
    // A count above what was written starts at 0 and gives the whole file. pread leaves the file
    // offset alone, so later writes still go to the end.
    const qint64 from = qMax<qint64>(0, m_written - count);
    QByteArray out(int(m_written - from), '\0');
    const ssize_t n = ::pread(m_fd, out.data(), size_t(out.size()), off_t(from));
    return n == out.size() ? out : QByteArray();
}

bool WholeFile::fail(int error)
{
    m_failed = true;
    setErrorString(QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

bool WholeFile::commit()
{
    if (m_fd < 0) {
        setErrorString(QStringLiteral("not open"));
        return false;
    }
    bool ok = !m_failed;
    if (ok && ::fsync(m_fd) != 0)
        ok = fail(errno);
    struct stat s
    {
    };
    if (ok && (::fstat(m_fd, &s) != 0 || s.st_size != m_written)) {
        fail(EIO);
        setErrorString(QString("the file holds %1 bytes of the %2 written")
                           .arg(qint64(s.st_size))
                           .arg(m_written));
        ok = false;
    }
    // The descriptor is released even after a failure; an error from close counts only if nothing
    // failed before it.
    if (::close(m_fd) != 0 && ok)
        ok = fail(errno);
    m_fd = -1;
    QIODevice::close();
    if (ok && std::rename(QFile::encodeName(m_temp).constData(),
                          QFile::encodeName(m_fileName).constData()) != 0)
        ok = fail(errno);
    if (!ok) {
        ::unlink(QFile::encodeName(m_temp).constData());
        m_temp.clear();
        return false;
    }
    // The temporary name no longer exists, and clearing it leaves a later cancel() nothing to
    // unlink.
    m_temp.clear();
    // The new name on the disk as well.
    const int dir = ::open(QFile::encodeName(QFileInfo(m_fileName).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here does not change the result, since the file already has its name.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void WholeFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(QFile::encodeName(m_temp).constData());
        m_temp.clear();
    }
    if (isOpen())
        QIODevice::close();
}

} // namespace varko
