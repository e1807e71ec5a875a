// The produced-report file: "VARKORPT", a version number, then the title, the page setup and
// every page's texts, lines and images, in Qt's data-stream encoding fixed at Qt 6.4.
#include "print/ReportFile.h"

#include <QDataStream>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <cmath>

Q_LOGGING_CATEGORY(lcReportFile, "varko.print.reportfile")

namespace varko {

namespace {

constexpr char kMagic[] = "VARKORPT";
constexpr int kMagicSize = 8;

QDataStream& operator<<(QDataStream& s, const FontSpec& f)
{
    return s << f.family << f.pointSize << f.bold;
}
QDataStream& operator>>(QDataStream& s, FontSpec& f)
{
    return s >> f.family >> f.pointSize >> f.bold;
}

void writePage(QDataStream& s, const ProducedPage& p)
{
    s << quint32(p.texts.size());
    for (const PageText& t : p.texts)
        s << t.box << t.baseline << t.text << t.font << t.element << t.cutAt;
    s << quint32(p.lines.size());
    for (const PageLine& l : p.lines)
        s << l.from << l.to << l.width;
    s << quint32(p.images.size());
    for (const PageImage& i : p.images)
        s << i.box << i.image << i.element;
}

// A count that promises more entries than the bytes left could hold is a damaged file,
// not a reason to reserve memory for it.
bool readCount(QDataStream& s, quint32& n, int minBytesEach)
{
    s >> n;
    return s.status() == QDataStream::Ok &&
           qint64(n) * minBytesEach <= s.device()->bytesAvailable();
}

bool readPage(QDataStream& s, ProducedPage& p, qint32 version)
{
    quint32 n = 0;
    if (!readCount(s, n, 40))
        return false;
    p.texts.resize(n);
    for (PageText& t : p.texts) {
        s >> t.box >> t.baseline >> t.text >> t.font >> t.element;
        if (version >= 2) // texts cut at the next element
            s >> t.cutAt;
    }
    if (!readCount(s, n, 40))
        return false;
    p.lines.resize(n);
    for (PageLine& l : p.lines)
        s >> l.from >> l.to >> l.width;
    if (!readCount(s, n, 36))
        return false;
    p.images.resize(n);
    for (PageImage& i : p.images)
        s >> i.box >> i.image >> i.element;
    return s.status() == QDataStream::Ok;
}

// Every number read from a file is held to the bounds of a real report before the preview
// draws with it. Measures are millimetres.
constexpr double kMaxPage = 5000;   // the page's width and length
constexpr double kMaxPlace = 20000; // a place or extent on a page (elements may hang over)
constexpr double kMaxLineWidth = 100;
constexpr double kMaxPointSize = 1000;

bool within(double v, double lo, double hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}
bool placeOk(QPointF p)
{
    return within(p.x(), -kMaxPlace, kMaxPlace) && within(p.y(), -kMaxPlace, kMaxPlace);
}
bool boxOk(const QRectF& r)
{
    return placeOk(r.topLeft()) && within(r.width(), 0, kMaxPlace) &&
           within(r.height(), 0, kMaxPlace);
}

// What is out of bounds, in words for the message; empty when everything is sound.
QString outOfBounds(const ProducedReport& r)
{
    const PageSetup& p = r.page;
    if (!within(p.width, 1, kMaxPage))
        return QStringLiteral("a largura da página");
    if (!within(p.length, 1, kMaxPage))
        return QStringLiteral("o comprimento da página");
    for (double m : {p.topMargin, p.bottomMargin, p.leftMargin, p.rightMargin})
        if (!within(m, 0, kMaxPage))
            return QStringLiteral("as margens");
    if (p.leftMargin + p.rightMargin >= p.width || p.topMargin + p.bottomMargin >= p.length)
        return QStringLiteral("as margens");
    for (const ProducedPage& page : r.pages) {
        for (const PageText& t : page.texts) {
            if (!boxOk(t.box) || !within(t.baseline, -kMaxPlace, kMaxPlace))
                return QStringLiteral("a posição de um texto");
            if (!within(t.font.pointSize, 0.1, kMaxPointSize))
                return QStringLiteral("o tamanho de uma letra");
        }
        for (const PageLine& l : page.lines)
            if (!placeOk(l.from) || !placeOk(l.to) || !within(l.width, 0, kMaxLineWidth))
                return QStringLiteral("uma linha");
        for (const PageImage& i : page.images)
            if (!boxOk(i.box))
                return QStringLiteral("a posição de uma imagem");
    }
    return {};
}

} // namespace

void writeReport(const ProducedReport& r, QIODevice& device)
{
    device.write(kMagic, kMagicSize);
    QDataStream s(&device);
    s.setVersion(QDataStream::Qt_6_4);
    s << qint32(reportfile::kVersion);
    const PageSetup& p = r.page;
    s << r.title << qint32(p.paper) << p.landscape << p.width << p.length << p.topMargin
      << p.bottomMargin << p.leftMargin << p.rightMargin;
    s << quint32(r.pages.size());
    for (const ProducedPage& page : r.pages)
        writePage(s, page);
}

std::optional<ProducedReport> readReport(QIODevice& device, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<ProducedReport> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString notReport =
        QStringLiteral("O arquivo não é um relatório salvo pelo VARKO ou está danificado.");
    if (device.read(kMagicSize) != QByteArray(kMagic, kMagicSize))
        return fail(notReport);
    QDataStream s(&device);
    s.setVersion(QDataStream::Qt_6_4);
    qint32 version = 0;
    s >> version;
    if (s.status() != QDataStream::Ok || version < 1)
        return fail(notReport);
    if (version > reportfile::kVersion)
        return fail(QStringLiteral("O relatório foi salvo por uma versão mais nova do VARKO."));
    ProducedReport r;
    PageSetup& p = r.page;
    qint32 paper = 0;
    s >> r.title >> paper >> p.landscape >> p.width >> p.length >> p.topMargin >> p.bottomMargin >>
        p.leftMargin >> p.rightMargin;
    p.paper = QPageSize::PageSizeId(paper);
    quint32 pages = 0;
    if (!readCount(s, pages, 12))
        return fail(notReport);
    r.pages.resize(pages);
    for (ProducedPage& page : r.pages)
        if (!readPage(s, page, version))
            return fail(notReport);
    if (s.status() != QDataStream::Ok || paper < 0 || paper > QPageSize::LastPageSize)
        return fail(notReport);
    if (const QString what = outOfBounds(r); !what.isEmpty())
        return fail(
            QStringLiteral("O relatório salvo está danificado: %1 fora dos limites.").arg(what));
    return r;
}

bool saveReport(const ProducedReport& report, const QString& fileName, QString* error)
{
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        writeReport(report, file);
        // What is still buffered is written here, and its failure seen: commit() alone
        // misses a failure of that last write.
        if (file.flush() && file.error() == QFileDevice::NoError && file.commit())
            return true;
        file.cancelWriting();
    }
    // The system's own reason goes to the log; the person reads Portuguese.
    qCWarning(lcReportFile).noquote()
        << "Saving the report to" << fileName << "failed:" << file.errorString();
    if (error)
        *error = QString("Não foi possível gravar o arquivo \"%1\": o disco pode estar cheio "
                         "ou a pasta protegida contra gravação. Um arquivo anterior com esse "
                         "nome não foi alterado.")
                     .arg(fileName);
    return false;
}

std::optional<ProducedReport> loadReport(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QString("Não foi possível abrir o arquivo \"%1\": %2")
                         .arg(fileName, file.errorString());
        return std::nullopt;
    }
    return readReport(file, error);
}

} // namespace varko
