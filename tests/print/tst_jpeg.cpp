// JPEG logos through libjpeg: good pictures decode and are drawn stretched; truncated,
// damaged, garbage, empty and missing files give no picture and are logged once; a device
// or a file past the bound is not read whole.
#include "print/Jpeg.h"
#include "print/PageDrawing.h"
#include "print/ReportEngine.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace varko;

namespace {

// A 64 × 32 picture, left half red, right half blue, as a JPEG file's bytes.
QByteArray goodJpeg()
{
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    if (!img.save(&b, "JPG", 95))
        qFatal("no JPEG writer");
    return b.data();
}

// The picture's bytes with the frame header declaring another size.
QByteArray withDeclaredSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto m = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    qFatal("no frame header");
}

bool near(QRgb a, QColor b)
{
    return qAbs(qRed(a) - b.red()) < 40 && qAbs(qGreen(a) - b.green()) < 40 &&
           qAbs(qBlue(a) - b.blue()) < 40;
}

} // namespace

class TstJpeg : public QObject
{
    Q_OBJECT

private slots:
    void goodPictureDecodes()
    {
        const JpegImage j = decodeJpeg(goodJpeg());
        QVERIFY2(j.ok(), qPrintable(j.error));
        QCOMPARE(j.image.size(), QSize(64, 32));
        QCOMPARE(j.image.format(), QImage::Format_RGB32);
        QVERIFY(near(j.image.pixel(8, 16), Qt::red));
        QVERIFY(near(j.image.pixel(56, 16), Qt::blue));
    }

    void greyscalePictureDecodes()
    {
        QImage grey(16, 16, QImage::Format_Grayscale8);
        grey.fill(90);
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        grey.save(&b, "JPG", 95);
        const JpegImage j = decodeJpeg(b.data());
        QVERIFY2(j.ok(), qPrintable(j.error));
        QVERIFY(qAbs(qRed(j.image.pixel(8, 8)) - 90) < 4);
        QCOMPARE(qRed(j.image.pixel(8, 8)), qBlue(j.image.pixel(8, 8)));
    }

    void damagedPicturesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray good = goodJpeg();
        QTest::newRow("empty") << QByteArray() << "empty";
        QTest::newRow("garbage") << QByteArray("this is no picture at all, only text") << "damaged";
        QTest::newRow("truncated in the data") << good.left(good.size() * 2 / 3) << "damaged";
        QTest::newRow("truncated in the header") << good.left(100) << "damaged";
        QTest::newRow("only the start marker") << good.left(2) << "damaged";
        // An end-of-picture marker in the middle of a bigger picture's coded data.
        QImage noise(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                noise.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        noise.save(&b, "JPG", 90);
        QVERIFY(decodeJpeg(b.data()).ok());
        QByteArray scribbled = b.data();
        scribbled[scribbled.size() / 2] = char(0xFF);
        scribbled[scribbled.size() / 2 + 1] = char(0xD9);
        QTest::newRow("scribbled over") << scribbled << "damaged";
        // A tiny file declaring a huge picture is refused from its header, before libjpeg
        // allocates the picture (gigabytes, and half a minute, for a progressive one).
        QBuffer prog;
        prog.open(QIODevice::WriteOnly);
        QImageWriter w(&prog, "JPG");
        w.setProgressiveScanWrite(true);
        QVERIFY(w.write(noise));
        QVERIFY(decodeJpeg(prog.data()).ok());
        QTest::newRow("declares 65500 x 65500")
            << withDeclaredSize(good, 65500, 65500) << "too large (65500x65500)";
        QTest::newRow("progressive, declares 65500 x 65500")
            << withDeclaredSize(prog.data(), 65500, 65500) << "too large (65500x65500)";
        QTest::newRow("over the bound a side")
            << withDeclaredSize(good, kMaxJpegSide + 1, 8) << "too large";
        QTest::newRow("over the bound in all")
            << withDeclaredSize(good, kMaxJpegSide, kMaxJpegSide) << "too large";
    }
    void damagedPicturesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const JpegImage j = decodeJpeg(bytes);
        QVERIFY(!j.ok());
        QVERIFY(j.image.isNull());
        QVERIFY2(j.error.contains(error), qPrintable(j.error));
    }

    void aGoodLogoIsDrawnStretchedIntoItsBox()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("logo.jpg");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(goodJpeg());
        f.close();
        const QImage logo = loadLogo(file);
        QVERIFY(!logo.isNull());
        ReportModel m;
        m.page.width = 100;
        m.page.length = 60;
        Band title = band("Title", BandKind::Title, 30);
        title.add(image(0, 0, 65.9, 27.8, logo));
        m.addBand(title);
        const ProducedReport r = *ReportEngine::produce(m);
        QCOMPARE(r.pages[0].images.size(), size_t(1));
        QCOMPARE(r.pages[0].images[0].box, QRectF(10, 10, 65.9, 27.8));
        // At 10 dots per millimetre: red over the box's left half, blue over its right half.
        const QImage page = renderPage(r, 0, 254);
        QVERIFY(near(page.pixel(100 + 20, 100 + 139), Qt::red));
        QVERIFY(near(page.pixel(100 + 300, 100 + 10), Qt::red));
        QVERIFY(near(page.pixel(100 + 360, 100 + 139), Qt::blue));
        QVERIFY(near(page.pixel(100 + 640, 100 + 270), Qt::blue));
        QCOMPARE(QColor(page.pixel(100 + 665, 100 + 139)), QColor(Qt::white));
        QCOMPARE(QColor(page.pixel(100 + 300, 100 + 285)), QColor(Qt::white));
    }

    void aBadLogoLeavesTheBoxEmptyAndIsLoggedOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("reason");
        const QByteArray good = goodJpeg();
        QTest::newRow("truncated") << good.left(good.size() / 2) << true << "damaged JPEG";
        QTest::newRow("garbage") << QByteArray(300, 'x') << true << "damaged JPEG";
        QTest::newRow("empty") << QByteArray() << true << "empty file";
        QTest::newRow("missing") << QByteArray() << false << "cannot open";
    }
    void aBadLogoLeavesTheBoxEmptyAndIsLoggedOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, write);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath("logo.jpg");
        if (write) {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Report logo .*logo.jpg.* left out: " + reason));
        QVERIFY(loadLogo(file).isNull());
        QTest::failOnWarning(QRegularExpression(".*"));
        QVERIFY(loadLogo(file).isNull()); // the same reason again: not logged again

        ReportModel m;
        Band title = band("Title", BandKind::Title, 30);
        title.add(image(0, 0, 65.9, 27.8, loadLogo(file)));
        title.add(label(2.1, 72, "Talvex Informática", 10, true));
        m.addBand(title);
        const ProducedReport r = *ReportEngine::produce(m);
        QVERIFY(r.pages[0].images.empty());
        QCOMPARE(r.pages[0].texts.size(), size_t(1)); // the rest of the report prints
    }

    // A logo set to a device without end, or to a file larger than any logo: refused
    // without reading it whole, the memory of the program as it was.
    void aLogoIsReadUpToItsBound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("/dev/zero") << "device"
                                   << "not a plain file";
        QTest::newRow("a file past the bound") << "large"
                                               << "file larger than";
    }
    void aLogoIsReadUpToItsBound()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString file = "/dev/zero";
        if (kind == "large") {
            file = dir.filePath("logo.jpg");
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(goodJpeg());
            QVERIFY(f.resize(4 * kMaxJpegFileBytes)); // sparse: no room taken on the disk
        }
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Report logo .* left out: " + reason));
        QVERIFY(loadLogo(file).isNull());
        QVERIFY(!readJpegFile(file).ok());
    }
};

QTEST_MAIN(TstJpeg)
#include "tst_jpeg.moc"
