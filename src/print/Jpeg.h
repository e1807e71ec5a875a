// JPEG pictures decoded with libjpeg, and the business logo of the reports built on it: a
// missing or damaged logo leaves the report's image box empty and is logged once.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace varko {

struct JpegImage
{
    QImage image;  // Format_RGB32; null on failure
    QString error; // why it could not be decoded
    bool ok() const { return !image.isNull(); }
};

// The largest picture decoded: a logo needs at most a few thousand pixels a side. A larger
// one is refused from its header, before anything is allocated for it.
constexpr int kMaxJpegSide = 6000;
constexpr qint64 kMaxJpegPixels = 24'000'000;

// The largest logo file read: a picture of the largest size above needs far less. A file is
// read up to this bound and no further.
constexpr qint64 kMaxJpegFileBytes = 64 * 1024 * 1024;

// Decodes a whole JPEG file's bytes. A truncated or damaged picture, which libjpeg decodes
// with only a warning, is refused as damaged as well.
JpegImage decodeJpeg(const QByteArray& data);
// Reads and decodes a plain file of at most kMaxJpegFileBytes; a device or a pipe (which may
// give bytes without end, or block) is refused unread.
JpegImage readJpegFile(const QString& fileName);

// The logo for a report's image box: the decoded picture, or a null image when no file is
// set, the file is missing or it is damaged; the reason is logged once per file and reason.
QImage loadLogo(const QString& fileName);

} // namespace varko
