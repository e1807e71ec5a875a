// Reads a PDF back with poppler's tools: the words pdftotext -bbox finds, with their boxes
// in millimetres, and what pdfinfo says of the file.
#pragma once

#include "print/ProducedReport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <vector>

namespace varko::test {

struct PdfWord
{
    int page;
    QString text;
    QRectF box; // mm
};

// Runs pdftotext -bbox and reads its words with their boxes, converted to millimetres.
inline std::vector<PdfWord> pdfWords(const QString& pdf)
{
    const QString html = pdf + ".html";
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, html});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("pdftotext failed: %s", p.readAllStandardError().constData());
    QFile f(html);
    f.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    std::vector<PdfWord> out;
    static const QRegularExpression tag(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    int page = -1;
    const double mm = 25.4 / 72.0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        QString w = m.captured(5);
        w.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        out.push_back(
            {page, w,
             QRectF(QPointF(m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm),
                    QPointF(m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm))});
    }
    return out;
}

inline QString pdfInfo(const QString& pdf)
{
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdfPages(const QString& pdf)
{
    static const QRegularExpression re(R"(Pages:\s+(\d+))");
    return re.match(pdfInfo(pdf)).captured(1).toInt();
}

// One page of a PDF drawn by pdftoppm, in grey, at `dpi`.
inline QImage pdfPageImage(const QString& pdf, int page, int dpi = 300)
{
    const QString base = pdf + QString(".page%1").arg(page);
    QProcess p;
    p.start("pdftoppm", {"-gray", "-png", "-singlefile", "-r", QString::number(dpi), "-f",
                         QString::number(page + 1), "-l", QString::number(page + 1), pdf, base});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("pdftoppm failed: %s", p.readAllStandardError().constData());
    return QImage(base + ".png");
}

// Whether anything is drawn (a pixel darker than light grey) inside `mm` of a page image.
inline bool inkIn(const QImage& page, const QRectF& mm, int dpi = 300)
{
    const double px = dpi / 25.4;
    const QRect r = QRectF(mm.left() * px, mm.top() * px, mm.width() * px, mm.height() * px)
                        .toAlignedRect()
                        .intersected(page.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(page.pixel(x, y)) < 160)
                return true;
    return false;
}

// The first produced text (by its first word) that has no word of the PDF within half a
// millimetre of its box's top-left corner, on its page; empty when every text lands.
inline QString misplacedText(const ProducedReport& r, const std::vector<PdfWord>& words)
{
    for (int pi = 0; pi < r.pageCount(); ++pi) {
        for (const PageText& t : r.pages[size_t(pi)].texts) {
            const QString first = t.text.section(' ', 0, 0, QString::SectionSkipEmpty);
            bool found = false;
            for (const PdfWord& w : words)
                found = found || (w.page == pi && w.text == first &&
                                  qAbs(w.box.left() - t.box.left()) < 0.5 &&
                                  qAbs(w.box.top() - t.box.top()) < 0.5 &&
                                  qAbs(w.box.bottom() - t.box.bottom()) < 0.5);
            if (!found)
                return QString("'%1' on page %2 at %3, %4 mm")
                    .arg(first)
                    .arg(pi + 1)
                    .arg(t.box.left())
                    .arg(t.box.top());
        }
    }
    return QString();
}

} // namespace varko::test
