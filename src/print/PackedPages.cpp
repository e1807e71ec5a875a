// A page packs into: its texts (the numbers of their font and element, the six measures of
// their place, the text in UTF-8) and its lines (five measures each), written in the
// machine's own byte order and compressed by zlib at its quickest level. The pages live only
// in this process, so the bytes need no portable form.
#include "print/PackedPages.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace varko {

namespace {

constexpr int kLevel = 1;

// A text's width is most often its advance as measured at 1200 dpi, a whole number of 64ths of
// a device unit, turned into millimetres: that number packs in four bytes instead of eight.
// A width that is not one (bit for bit) is kept as it is.
constexpr double kMmPerUnit = 25.4 / 1200.0;
constexpr qint32 kNotUnits = std::numeric_limits<qint32>::min();

double widthOf(qint32 units)
{
    return double(units) / 64.0 * kMmPerUnit;
}

qint32 unitsOf(double width)
{
    const double n = std::round(width / kMmPerUnit * 64.0);
    if (!(std::abs(n) < 1e9))
        return kNotUnits;
    const auto units = qint32(n);
    return widthOf(units) == width && !std::signbit(width) ? units : kNotUnits;
}

class Writer
{
public:
    explicit Writer(QByteArray& out) : m_out(out) {}
    template <class T> void put(T v) { m_out.append(reinterpret_cast<const char*>(&v), sizeof v); }
    // One measure of every text of a page, side by side.
    template <class F> void putColumn(const std::vector<PageText>& texts, F value)
    {
        for (const PageText& t : texts)
            put(double(value(t)));
    }
    void put(const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        put(quint32(utf8.size()));
        m_out.append(utf8);
    }

private:
    QByteArray& m_out;
};

class Reader
{
public:
    explicit Reader(const QByteArray& in) : m_p(in.constData()) {}
    template <class T> T get()
    {
        T v;
        std::memcpy(&v, m_p, sizeof v);
        m_p += sizeof v;
        return v;
    }
    template <class F> void getColumn(std::vector<PageText>& texts, F set)
    {
        for (PageText& t : texts)
            set(t, get<double>());
    }
    QString text()
    {
        const auto n = get<quint32>();
        const QString s = QString::fromUtf8(m_p, qsizetype(n));
        m_p += n;
        return s;
    }

private:
    const char* m_p;
};

} // namespace

void PackedPages::clear()
{
    m_pages.clear();
    m_fonts.clear();
    m_names.clear();
}

int PackedPages::fontIndex(const FontSpec& font)
{
    for (size_t i = m_fonts.size(); i-- > 0;)
        if (m_fonts[i] == font)
            return int(i);
    m_fonts.push_back(font);
    return int(m_fonts.size()) - 1;
}

int PackedPages::nameIndex(const QString& name)
{
    for (size_t i = m_names.size(); i-- > 0;)
        if (m_names[i] == name)
            return int(i);
    m_names.push_back(name);
    return int(m_names.size()) - 1;
}

void PackedPages::add(const ProducedPage& page)
{
    // Column by column: the like values of a page's texts side by side (the same few
    // places, fonts and elements again and again) are what zlib packs best.
    const qsizetype n = qsizetype(page.texts.size());
    QByteArray raw;
    raw.reserve(n * 72 + qsizetype(page.lines.size()) * 40 + 8);
    Writer w(raw);
    w.put(quint32(n));
    for (const PageText& t : page.texts)
        w.put(quint16(fontIndex(t.font)));
    for (const PageText& t : page.texts)
        w.put(quint16(nameIndex(t.element)));
    w.putColumn(page.texts, [](const PageText& t) { return t.box.x(); });
    w.putColumn(page.texts, [](const PageText& t) { return t.box.y(); });
    std::vector<double> odd; // widths that are no whole number of units
    for (const PageText& t : page.texts) {
        const qint32 units = unitsOf(t.box.width());
        w.put(units);
        if (units == kNotUnits)
            odd.push_back(t.box.width());
    }
    for (const double v : odd)
        w.put(v);
    w.putColumn(page.texts, [](const PageText& t) { return t.box.height(); });
    w.putColumn(page.texts, [](const PageText& t) { return t.baseline; });
    w.putColumn(page.texts, [](const PageText& t) { return t.cutAt; });
    for (const PageText& t : page.texts)
        w.put(t.text);
    w.put(quint32(page.lines.size()));
    for (const PageLine& l : page.lines)
        for (const double v : {l.from.x(), l.from.y(), l.to.x(), l.to.y(), l.width})
            w.put(v);
    // zlib's output buffer is made for the worst case; squeezed, it holds what it needs.
    QByteArray bytes = qCompress(raw, kLevel);
    bytes.squeeze();
    m_pages.push_back({std::move(bytes), page.images});
}

void PackedPages::assign(const std::vector<ProducedPage>& pages)
{
    clear();
    for (const ProducedPage& p : pages)
        add(p);
}

ProducedPage PackedPages::page(int index) const
{
    const Packed& packed = m_pages.at(size_t(index));
    const QByteArray raw = qUncompress(packed.bytes);
    Reader r(raw);
    ProducedPage page;
    page.texts.resize(r.get<quint32>());
    for (PageText& t : page.texts)
        t.font = m_fonts[r.get<quint16>()];
    for (PageText& t : page.texts)
        t.element = m_names[r.get<quint16>()];
    r.getColumn(page.texts, [](PageText& t, double v) { t.box.moveLeft(v); });
    r.getColumn(page.texts, [](PageText& t, double v) { t.box.moveTop(v); });
    std::vector<qint32> units(page.texts.size());
    for (qint32& u : units)
        u = r.get<qint32>();
    for (size_t i = 0; i < units.size(); ++i)
        page.texts[i].box.setWidth(units[i] == kNotUnits ? 0 : widthOf(units[i]));
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i] == kNotUnits)
            page.texts[i].box.setWidth(r.get<double>());
    r.getColumn(page.texts, [](PageText& t, double v) { t.box.setHeight(v); });
    r.getColumn(page.texts, [](PageText& t, double v) { t.baseline = v; });
    r.getColumn(page.texts, [](PageText& t, double v) { t.cutAt = v; });
    for (PageText& t : page.texts)
        t.text = r.text();
    page.lines.resize(r.get<quint32>());
    for (PageLine& l : page.lines) {
        const double x1 = r.get<double>(), y1 = r.get<double>(), x2 = r.get<double>(),
                     y2 = r.get<double>();
        l.from = QPointF(x1, y1);
        l.to = QPointF(x2, y2);
        l.width = r.get<double>();
    }
    page.images = packed.images;
    return page;
}

std::vector<ProducedPage> PackedPages::all() const
{
    std::vector<ProducedPage> out;
    out.reserve(m_pages.size());
    for (int i = 0; i < count(); ++i)
        out.push_back(page(i));
    return out;
}

qint64 PackedPages::packedBytes() const
{
    qint64 n = 0;
    for (const Packed& p : m_pages)
        n += p.bytes.size();
    return n;
}

} // namespace varko
