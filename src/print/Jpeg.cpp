// libjpeg through a setjmp error manager: a fatal error returns to decodeJpeg instead of
// ending the program, and warnings (a truncated file is one) are kept and turned into errors.
#include "print/Jpeg.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <vector>

#include <jpeglib.h>

Q_LOGGING_CATEGORY(lcLogo, "varko.print.logo")

namespace varko {

namespace {

extern "C" void progressMonitor(j_common_ptr cinfo);

// Everything the decoder touches after setjmp lives here, constructed before it, so that a
// longjmp skips no constructor or destructor.
struct Decoder
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warned = false;
    QImage image;
    std::vector<JSAMPLE> row;
    jpeg_progress_mgr progress{progressMonitor, 0, 0, 0, 0};
};

extern "C" void errorExit(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<Decoder*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, d->message);
    std::longjmp(d->jump, 1);
}

extern "C" void emitMessage(j_common_ptr cinfo, int level)
{
    // level -1 is a warning: corrupt data, premature end of file. The picture is refused
    // then, so decoding stops at the first one rather than working through the rest.
    if (level < 0) {
        auto* d = reinterpret_cast<Decoder*>(cinfo->err);
        (*cinfo->err->format_message)(cinfo, d->message);
        d->warned = true;
        std::longjmp(d->jump, 1);
    }
}

// A progressive picture is decoded in scans; a small damaged file can declare thousands of
// them, each a pass over the whole picture.
constexpr int kMaxScans = 500;

extern "C" void progressMonitor(j_common_ptr cinfo)
{
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->is_decompressor && dinfo->input_scan_number > kMaxScans) {
        auto* d = reinterpret_cast<Decoder*>(cinfo->err);
        std::snprintf(d->message, sizeof d->message, "more than %d scans", kMaxScans);
        std::longjmp(d->jump, 1);
    }
}

extern "C" void outputMessage(j_common_ptr) {}

// True on success, the decoded picture in d.image; false with the reason in d.message.
bool decodeInto(Decoder& d, jpeg_decompress_struct& cinfo, const QByteArray& data)
{
    cinfo.err = jpeg_std_error(&d.pub);
    d.pub.error_exit = errorExit;
    d.pub.emit_message = emitMessage;
    d.pub.output_message = outputMessage;
    if (setjmp(d.jump)) {
        jpeg_destroy_decompress(&cinfo);
        d.image = QImage();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The size is bounded before libjpeg allocates anything for the picture.
    if (cinfo.image_width > JDIMENSION(kMaxJpegSide) ||
        cinfo.image_height > JDIMENSION(kMaxJpegSide) ||
        quint64(cinfo.image_width) * cinfo.image_height > quint64(kMaxJpegPixels)) {
        std::snprintf(d.message, sizeof d.message, "picture too large (%ux%u)", cinfo.image_width,
                      cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.progress = &d.progress;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    d.image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (d.image.isNull()) {
        std::snprintf(d.message, sizeof d.message, "picture too large (%ux%u)", cinfo.output_width,
                      cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const int channels = cinfo.output_components;
    d.row.assign(size_t(cinfo.output_width) * size_t(channels), 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW rows[1] = {d.row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        auto* out = reinterpret_cast<QRgb*>(d.image.scanLine(y));
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
            const JSAMPLE* p = d.row.data() + size_t(x) * size_t(channels);
            if (cmyk) {
                // Adobe writes CMYK inverted, which is what such files hold.
                const int k = p[3];
                out[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
            } else {
                out[x] = qRgb(p[0], p[1], p[2]);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return !d.warned;
}

} // namespace

JpegImage decodeJpeg(const QByteArray& data)
{
    if (data.isEmpty())
        return {QImage(), QStringLiteral("empty file")};
    Decoder d;
    d.message[0] = '\0';
    jpeg_decompress_struct cinfo;
    if (decodeInto(d, cinfo, data))
        return {d.image, QString()};
    return {QImage(), QStringLiteral("damaged JPEG: ") + QString::fromLocal8Bit(d.message)};
}

JpegImage readJpegFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        return {QImage(), QStringLiteral("not a plain file")};
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {QImage(), QStringLiteral("cannot open: ") + f.errorString()};
    const QByteArray data = f.read(kMaxJpegFileBytes + 1);
    if (data.size() > kMaxJpegFileBytes)
        return {QImage(), QString("file larger than %1 bytes").arg(kMaxJpegFileBytes)};
    return decodeJpeg(data);
}

QImage loadLogo(const QString& fileName)
{
    QString why;
    JpegImage j;
    if (fileName.isEmpty()) {
        why = QStringLiteral("no logo file is set");
    } else {
        j = readJpegFile(fileName);
        why = j.error;
    }
    if (j.ok())
        return j.image;
    static QMutex mutex;
    static QSet<QString> logged;
    const QMutexLocker lock(&mutex);
    const QString key = fileName + QChar(0) + why;
    if (!logged.contains(key)) {
        logged.insert(key);
        if (fileName.isEmpty())
            qCWarning(lcLogo).noquote() << "Report logo left out:" << why;
        else
            qCWarning(lcLogo).noquote() << "Report logo" << fileName << "left out:" << why;
    }
    return QImage();
}

} // namespace varko
