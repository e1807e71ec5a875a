// A file written whole under its name or not at all. The bytes go to a new file beside it;
// every write is checked (one the system takes only in part is retried, one it refuses ends
// the writing), and the file takes its name only once the disk holds every byte: flushed to
// the disk, its size what was written. An earlier file of that name stays as it was until
// then, and a file destroyed uncommitted leaves nothing behind.
#pragma once

#include <QIODevice>
#include <QString>

namespace varko {

class WholeFile : public QIODevice
{
public:
    explicit WholeFile(const QString& fileName);
    ~WholeFile() override;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Write-only: creates the new file beside the final name (the earlier file's permissions,
    // if there is one).
    bool open(OpenMode mode) override;
    // The last `count` bytes written, read back from the file.
    QByteArray tail(int count) const;
    // Gives the new file its name when every write went through, the disk holds the file and
    // its size is what was written; false otherwise, with the reason in errorString(), and the
    // new file removed.
    bool commit();
    // Removes the new file, leaving the name as it was.
    void cancel();
    qint64 written() const { return m_written; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(int error);

    QString m_fileName; // where the file goes (a symbolic link's target)
    QString m_temp;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_failed = false;
};

} // namespace varko
