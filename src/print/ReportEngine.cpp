// The report engine. Texts are measured once here, in a 1200-dpi device space with an
// unhinted font, and every line is placed by its own position; the drawing routine only
// draws what it is given, so the screen, the printer and a PDF show the same layout.
#include "print/ReportEngine.h"

#include "data/Clock.h"
#include "data/Field.h"
#include "data/Formats.h"
#include "data/Table.h"

#include <QFontMetricsF>
#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace varko {

namespace {

constexpr double kMeasureDpi = 1200.0;
constexpr double kMmPerPx = 25.4 / kMeasureDpi;
constexpr double kEpsilon = 1e-6;
constexpr double kFrameWidth = 0.2;
constexpr int kProgressEvery = 64;
// The longest page an endless report makes before it breaks (a PDF page holds 5080 mm).
constexpr double kLongestPage = 5000.0;

QPaintDevice* measureDevice()
{
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(kMeasureDpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &device;
}

// Metrics of one font, in millimetres.
struct Measure
{
    FontSpec spec;
    QFont font;
    QFontMetricsF metrics;
    double ascent;
    double height;
    double spacing;

    explicit Measure(const FontSpec& s)
        : spec(s), font(reportFont(s), measureDevice()), metrics(font, measureDevice()),
          ascent(metrics.ascent() * kMmPerPx), height(metrics.height() * kMmPerPx),
          spacing(metrics.lineSpacing() * kMmPerPx)
    {
        spec.family = font.family();
    }
    double width(const QString& text) const { return advance(text) * kMmPerPx; }
    // Where the ink of `text` ends, from its start: a colon or a slanted letter may end
    // short of its advance, an italic one past it.
    double inkWidth(const QString& text) const
    {
        qsizetype n = text.size();
        while (n > 0 && text[n - 1].isSpace())
            --n;
        if (n == 0)
            return 0;
        return (advance(n == text.size() ? text : text.left(n)) -
                metrics.rightBearing(text[n - 1])) *
               kMmPerPx;
    }

    // The same, given the text's width as measured.
    double inkWidth(const QString& text, double width) const
    {
        if (text.isEmpty() || text.back().isSpace())
            return inkWidth(text);
        return width - metrics.rightBearing(text.back()) * kMmPerPx;
    }

private:
    // The advance in device units. Texts that come again and again (labels, a city, a
    // column of a few values) are measured once: the texts measured lately are kept in two
    // generations; when the newer one is full it becomes the older and the older is dropped,
    // so a text asked for again within a few thousand others is still there, and a long
    // listing's unique texts never take more than the two generations' room.
    double advance(const QString& text) const
    {
        if (const auto it = m_recent.constFind(text); it != m_recent.constEnd())
            return *it;
        double a = 0;
        if (const auto it = m_older.constFind(text); it != m_older.constEnd())
            a = *it;
        else
            a = metrics.horizontalAdvance(text);
        if (m_recent.size() >= kCachedAdvances) {
            m_older.swap(m_recent);
            m_recent.clear();
        }
        m_recent.insert(text, a);
        return a;
    }
    static constexpr qsizetype kCachedAdvances = 4096;
    mutable QHash<QString, double> m_recent;
    mutable QHash<QString, double> m_older;
};

Measure& measureFor(const FontSpec& spec)
{
    static QHash<QString, std::shared_ptr<Measure>> cache;
    const QString key =
        spec.family + '|' + QString::number(spec.pointSize) + (spec.bold ? "|b" : "|");
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, std::make_shared<Measure>(spec));
    return **it;
}

// A text with no line break of any kind.
bool singleLine(const QString& text)
{
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator)
            return false;
    return true;
}

QString withLineSeparators(QString text)
{
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QChar('\r'), QChar::LineSeparator);
    text.replace(QChar('\n'), QChar::LineSeparator);
    return text;
}

// The value of a group expression; an expression that names no table or column of the
// report is an error value, the same for every row.
struct GroupValue
{
    bool error = true;
    QVariant value;
    bool operator==(const GroupValue& o) const
    {
        return error == o.error && (error || value == o.value);
    }
};

// An element with what it reads resolved once, before the first row.
struct PreparedElement
{
    const ReportElement* element;
    Measure* measure;
    const Field* field = nullptr;
    // mm from the paper's left: the left edge of the next element on its line, or the edge
    // of the printable area (inside the band's right frame line). Its text is cut there.
    double limit = 0;
};

// How far down an element reaches from its top, for finding the elements beside it.
double reach(const ReportElement& e, const Measure& m)
{
    if (!e.autoSize && e.height > 0)
        return e.height;
    if (e.kind == ElementKind::Label && e.autoSize)
        return m.height * (1 + withLineSeparators(e.text).count(QChar::LineSeparator));
    return m.height;
}

// Two elements share a line when they overlap by more than half the lower one's height:
// a dashed line that only grazes the text above it is not beside that text.
bool sideBySide(double topA, double reachA, double topB, double reachB)
{
    const double overlap = qMin(topA + reachA, topB + reachB) - qMax(topA, topB);
    return overlap > qMin(reachA, reachB) / 2;
}

// Breaks a paragraph into lines no wider than `width`, only at blanks; a word wider than a
// whole line is broken where the line is full. Blanks at a break are dropped.
QStringList wrapAtBlanks(const QString& text, double width, const Measure& m)
{
    QStringList out;
    const int n = int(text.size());
    auto fits = [&](int from, int to) {
        return m.width(text.mid(from, to - from)) <= width + kEpsilon;
    };
    int start = 0;
    while (start < n) {
        int end = start;
        for (int pos = start; pos < n;) {
            int wordEnd = pos;
            while (wordEnd < n && text[wordEnd] != ' ')
                ++wordEnd;
            if (!fits(start, wordEnd))
                break;
            end = wordEnd;
            pos = wordEnd;
            while (pos < n && text[pos] == ' ')
                ++pos;
        }
        if (end == start) { // a first word wider than the line
            end = start + 1;
            while (end < n && text[end] != ' ' && fits(start, end + 1))
                ++end;
            if (end < n && text[end - 1].isHighSurrogate())
                ++end;
        }
        QString line = text.mid(start, end - start);
        while (line.endsWith(' '))
            line.chop(1);
        out << line;
        start = end;
        while (start < n && text[start] == ' ')
            ++start;
    }
    if (out.isEmpty())
        out << QString();
    return out;
}

// The font of `m` in the largest size, in tenths of a point and at most its own, at which
// `text` fits `width`.
FontSpec shrunkSpec(const Measure& m, const QString& text, double width)
{
    FontSpec spec = m.spec;
    const double full = m.width(text);
    if (full <= width + kEpsilon)
        return spec;
    spec.pointSize = std::floor(m.spec.pointSize * width / full * 10) / 10;
    while (spec.pointSize > 1 && measureFor(spec).width(text) > width + kEpsilon)
        spec.pointSize -= 0.1;
    return spec;
}

struct PreparedBand
{
    const Band* band = nullptr;
    double needs = 0;   // own height plus the height of its linked band
    bool grows = false; // it has an element that grows with its text
    std::vector<PreparedElement> elements;
    const Field* groupField = nullptr;
    bool groupError = true;
    GroupValue last;
};

class Producer
{
public:
    Producer(const ReportModel& model, const PageSink& sink) : m_model(model), m_sink(sink)
    {
        m_out.title = model.title;
        m_out.page = model.page;
        const PageSetup& p = model.page;
        m_left = p.leftMargin;
        m_right = p.width - p.rightMargin;
        if (p.endless)
            m_out.page.length = kLongestPage;
        m_limit = m_out.page.length - p.bottomMargin;
        for (const Band& b : model.bands) {
            PreparedBand pb = prepare(b);
            switch (b.kind) {
            case BandKind::Title:
                m_title = std::make_unique<PreparedBand>(std::move(pb));
                break;
            case BandKind::PageHeader:
                m_pageHeader = std::make_unique<PreparedBand>(std::move(pb));
                break;
            case BandKind::ColumnHeader:
                m_columnHeader = std::make_unique<PreparedBand>(std::move(pb));
                break;
            case BandKind::GroupHeader:
                m_groups.push_back(std::move(pb));
                break;
            case BandKind::Detail:
                m_detail = std::make_unique<PreparedBand>(std::move(pb));
                break;
            case BandKind::Summary:
                m_summaries.push_back(std::move(pb));
                break;
            case BandKind::PageFooter:
                m_pageFooter = std::make_unique<PreparedBand>(std::move(pb));
                break;
            }
        }
    }

    // Places rows until `maxRows` more are placed, a page is finished or the report is done.
    void advance(int maxRows)
    {
        if (m_phase == Phase::Start)
            begin();
        const int pagesBefore = m_pagesDone;
        int rows = 0;
        while (m_phase == Phase::Rows && rows < maxRows && m_pagesDone == pagesBefore) {
            if (m_row >= rowTotal()) {
                if (!nextChunk()) {
                    m_phase = Phase::Finish;
                    break;
                }
                continue;
            }
            // Row by row by number: a move made meanwhile cannot skip rows.
            if (m_primary)
                m_primary->moveTo(m_row);
            else
                m_model.rowList->moveTo(m_row);
            for (PreparedBand& g : m_groups) {
                const GroupValue v = groupValue(g);
                if (m_firstRow || !(v == g.last)) {
                    g.last = v;
                    print(g);
                }
            }
            m_firstRow = false;
            if (m_detail)
                print(*m_detail);
            ++m_row;
            ++m_rowsDone;
            ++rows;
        }
        if (m_phase == Phase::Finish) {
            for (PreparedBand& s : m_summaries)
                print(s);
            finishPage();
            // A roll is cut where its content ends.
            if (m_model.page.endless) {
                if (m_pagesStarted == 1)
                    m_out.page.length = m_y + m_model.page.bottomMargin;
                m_out.page.endless = false;
            }
            pageDone();
            m_phase = Phase::Done;
        }
    }

    bool done() const { return m_phase == Phase::Done; }
    // The production's rows were re-read by someone else: what it made is not to be trusted.
    bool rowsChanged() const { return m_rowsChanged; }
    int rowsDone() const { return m_rowsDone; }
    int pagesDone() const { return m_pagesDone; }
    ProducedReport& out() { return m_out; }

private:
    enum class Phase
    {
        Start,
        Rows,
        Finish,
        Done
    };

    void begin()
    {
        m_primary = m_model.findTable(m_model.primaryTable);
        // Should anything re-read the table while events run between slices, the
        // production starts over rather than finish with the rows it happens to reach.
        if (m_primary)
            m_watch = QObject::connect(m_primary, &Table::dataSetChanged, [this] {
                if (!m_readingChunk)
                    m_rowsChanged = true;
            });
        if (m_primary && m_model.chunks) {
            m_readingChunk = true;
            const auto reset = qScopeGuard([this] { m_readingChunk = false; });
            m_model.chunks->first();
        }
        const bool hasRows =
            m_primary ? m_primary->active() && !m_primary->isEmpty() : rowTotal() > 0;
        if (!hasRows && !m_model.printIfEmpty) {
            m_phase = Phase::Done;
            return;
        }
        startPage(true);
        if (hasRows) {
            m_phase = Phase::Rows;
            return;
        }
        for (PreparedBand& g : m_groups)
            if (g.band->printWhenEmpty)
                print(g);
        if (m_detail)
            print(*m_detail, true);
        m_phase = Phase::Finish;
    }

    // The rows the primary table holds, or those the report gives without one.
    int rowTotal() const
    {
        if (m_primary)
            return m_primary->rowCount();
        return m_model.rowList ? m_model.rowList->count() : 0;
    }

    // The rows after the ones the primary table holds, for a report read in chunks.
    bool nextChunk()
    {
        if (!m_model.chunks || !m_primary)
            return false;
        m_readingChunk = true;
        const auto reset = qScopeGuard([this] { m_readingChunk = false; });
        if (!m_model.chunks->next() || !m_primary->active() || m_primary->isEmpty())
            return false;
        m_row = 0;
        return true;
    }

    // The page being filled is finished: it goes to the sink, if there is one, and is not kept.
    void pageDone()
    {
        if (m_out.pages.empty())
            return;
        ++m_pagesDone;
        if (m_sink) {
            m_sink(m_out.pages.back());
            m_out.pages.clear();
            m_page = nullptr;
        }
    }

private:
    PreparedBand prepare(const Band& b)
    {
        PreparedBand pb;
        pb.band = &b;
        pb.needs = b.height;
        if (!b.linkBand.isEmpty())
            if (const Band* link = m_model.findBand(b.linkBand))
                pb.needs += link->height;
        for (const ReportElement& e : b.elements) {
            FontSpec spec = m_model.defaultFont;
            if (e.pointSize)
                spec.pointSize = *e.pointSize;
            spec.bold = e.bold;
            PreparedElement pe{&e, &measureFor(spec)};
            pb.grows = pb.grows || e.grows;
            if (e.kind == ElementKind::DataText || e.kind == ElementKind::RichText)
                if (Table* t = m_model.findTable(e.table))
                    pe.field = t->findField(e.column);
            pb.elements.push_back(pe);
        }
        // A text never draws over the next element on its line nor past the printable area.
        const double edge = m_right - (b.frame.right ? kFrameWidth / 2 : 0);
        for (PreparedElement& pe : pb.elements) {
            const ReportElement& e = *pe.element;
            pe.limit = edge;
            const double r = reach(e, *pe.measure);
            for (const PreparedElement& other : pb.elements) {
                const ReportElement& o = *other.element;
                if (o.left > e.left + kEpsilon && m_left + o.left < pe.limit &&
                    sideBySide(e.top, r, o.top, reach(o, *other.measure)))
                    pe.limit = m_left + o.left;
            }
        }
        if (b.kind == BandKind::GroupHeader) {
            const QString expr = b.groupExpression.trimmed();
            const int dot = expr.indexOf('.');
            if (dot > 0)
                if (Table* t = m_model.findTable(expr.left(dot)))
                    if ((pb.groupField = t->findField(expr.mid(dot + 1))))
                        pb.groupError = false;
        }
        return pb;
    }

    GroupValue groupValue(const PreparedBand& g) const
    {
        if (g.groupError)
            return {};
        return {false, g.groupField->value()};
    }

    void startPage(bool first)
    {
        pageDone();
        ++m_pagesStarted;
        m_out.pages.emplace_back();
        m_page = &m_out.pages.back();
        m_y = m_model.page.topMargin;
        if (first && m_title)
            place(*m_title, false);
        if (m_pageHeader && (!first || m_model.pageHeaderOnFirstPage))
            place(*m_pageHeader, false);
        if (m_columnHeader)
            place(*m_columnHeader, false);
        if (!first)
            for (PreparedBand& g : m_groups)
                if (g.band->reprintOnNewPage)
                    place(g, false);
        m_bodyTop = m_y;
    }

    void finishPage()
    {
        if (m_pageFooter && m_model.pageFooterOnLastPage) {
            // On a roll the foot of the page comes where its content ends.
            if (m_model.page.endless) {
                place(*m_pageFooter, false);
                return;
            }
            const double y = m_y;
            m_y = m_limit - m_pageFooter->band->height;
            place(*m_pageFooter, false);
            m_y = y;
        }
    }

    // Breaks the page first when the band (with its link) does not fit in the room left.
    // At the top of a page that a break has just started no more room can be had: a band
    // taller than that is printed there all the same rather than never.
    void print(PreparedBand& b, bool empty = false)
    {
        if (!shows(b))
            return;
        const double grown = b.grows ? growth(b, empty) : 0;
        const bool atTopOfNewPage = m_pagesStarted > 1 && m_y <= m_bodyTop + kEpsilon;
        if (m_y + b.needs + grown > m_limit + kEpsilon && !atTopOfNewPage) {
            if (m_pageFooter) {
                const double y = m_y;
                m_y = m_limit - m_pageFooter->band->height;
                place(*m_pageFooter, false);
                m_y = y;
            }
            startPage(false);
        }
        place(b, empty);
    }

    // The height a growing element's text takes, wrapped in its box (at least the box's).
    double grownHeight(const PreparedElement& pe, bool empty) const
    {
        const ReportElement& e = *pe.element;
        const Measure& m = *pe.measure;
        const double box = e.height > 0 ? e.height : m.height;
        const QString text = textOf(pe, empty);
        if (text.isEmpty())
            return box;
        const double width = qMin(e.width, pe.limit - (m_left + e.left));
        int n = 0;
        for (const QString& paragraph : withLineSeparators(text).split(QChar::LineSeparator))
            n += int(wrapAtBlanks(paragraph, width, m).size());
        return qMax(box, (n - 1) * m.spacing + m.height);
    }

    // Works out how far each element of a band with growing elements moves down (in
    // m_shifts) and returns what the band gains in height: an element moves by the most that
    // any growing element ending above it moved and grew.
    double growth(const PreparedBand& pb, bool empty)
    {
        const size_t n = pb.elements.size();
        m_shifts.assign(n, 0.0);
        m_grown.assign(n, 0.0);
        m_order.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_order[i] = i;
        std::stable_sort(m_order.begin(), m_order.end(), [&](size_t a, size_t b) {
            return pb.elements[a].element->top < pb.elements[b].element->top;
        });
        double gained = 0;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = m_order[k];
            const ReportElement& e = *pb.elements[i].element;
            for (size_t l = 0; l < k; ++l) {
                const size_t g = m_order[l];
                const ReportElement& ge = *pb.elements[g].element;
                if (ge.grows && m_grown[g] > 0 &&
                    ge.top + (ge.height > 0 ? ge.height : pb.elements[g].measure->height) <=
                        e.top + kEpsilon)
                    m_shifts[i] = qMax(m_shifts[i], m_shifts[g] + m_grown[g]);
            }
            if (e.grows) {
                const double box = e.height > 0 ? e.height : pb.elements[i].measure->height;
                m_grown[i] = grownHeight(pb.elements[i], empty) - box;
            }
            gained = qMax(gained, m_shifts[i] + m_grown[i]);
        }
        return gained;
    }

    static bool shows(const PreparedBand& pb)
    {
        return !pb.band->printWhen || pb.band->printWhen();
    }

    void place(const PreparedBand& pb, bool empty)
    {
        if (!shows(pb))
            return;
        const double grown = pb.grows ? growth(pb, empty) : 0;
        const Band& b = *pb.band;
        const double top = m_y;
        const double bottom = top + b.height + grown;
        auto line = [&](double x1, double y1, double x2, double y2) {
            m_page->lines.push_back(PageLine{QPointF(x1, y1), QPointF(x2, y2), kFrameWidth});
        };
        if (b.frame.top)
            line(m_left, top, m_right, top);
        if (b.frame.bottom)
            line(m_left, bottom, m_right, bottom);
        if (b.frame.left)
            line(m_left, top, m_left, bottom);
        if (b.frame.right)
            line(m_right, top, m_right, bottom);
        for (size_t i = 0; i < pb.elements.size(); ++i)
            placeElement(pb.elements[i], top + (pb.grows ? m_shifts[i] : 0), empty);
        m_y = bottom;
    }

    QString textOf(const PreparedElement& pe, bool empty) const
    {
        const ReportElement& e = *pe.element;
        switch (e.kind) {
        case ElementKind::Label:
            return e.text;
        case ElementKind::DataText:
        case ElementKind::RichText:
            if (empty || !pe.field)
                return {};
            return pe.field->displayText();
        case ElementKind::Expression:
            if (e.compute)
                return empty ? QString() : e.compute();
            if (e.expression.trimmed().compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0)
                return shortDate(Clock::today());
            return {};
        case ElementKind::Image:
            return {};
        }
        return {};
    }

    void placeElement(const PreparedElement& pe, double bandTop, bool empty)
    {
        const ReportElement& e = *pe.element;
        const double x = m_left + e.left;
        const double y = bandTop + e.top;
        if (e.kind == ElementKind::Image) {
            const QImage picture = e.picture ? (empty ? QImage() : e.picture()) : e.image;
            if (!picture.isNull())
                m_page->images.push_back(
                    PageImage{QRectF(x, y, e.width, e.height), picture, e.name});
            return;
        }
        const QString text = textOf(pe, empty);
        if (text.isEmpty() || x >= pe.limit - kEpsilon)
            return;
        const Measure& m = *pe.measure;
        if (e.autoSize && e.kind != ElementKind::RichText) {
            if (singleLine(text)) {
                addLine(pe, m, x, y, text, m.width(text));
                return;
            }
            const QStringList lines = withLineSeparators(text).split(QChar::LineSeparator);
            for (int i = 0; i < lines.size(); ++i)
                addLine(pe, m, x, y + i * m.spacing, lines[i], m.width(lines[i]));
            return;
        }
        const double width = qMin(e.width, pe.limit - x);
        const double boxHeight = e.grows        ? std::numeric_limits<double>::max()
                                 : e.height > 0 ? e.height
                                                : m.height;
        // Where a line `w` wide starts in the box.
        const auto at = [&](double w) {
            return x + (e.centred ? (width - w) / 2 : e.rightAligned ? width - w : 0);
        };
        const bool oneLine = !text.contains('\n') && !text.contains('\r');
        // The common case, one line that fits, without breaking it into lines.
        if (oneLine) {
            const double w = m.width(text);
            if (w <= width + kEpsilon) {
                if (m.height <= boxHeight + kEpsilon)
                    addLine(pe, m, at(w), y, text, w);
                return;
            }
            if (e.shrinkToFit) {
                const Measure& small = shrunk(m, text, width);
                if (small.height <= boxHeight + kEpsilon) {
                    const double sw = small.width(text);
                    addLine(pe, small, at(sw), y, text, sw);
                }
                return;
            }
        }
        int n = 0;
        for (const QString& paragraph : withLineSeparators(text).split(QChar::LineSeparator)) {
            for (const QString& part : wrapAtBlanks(paragraph, width, m)) {
                const double lineTop = n * m.spacing;
                if (lineTop + m.height > boxHeight + kEpsilon)
                    return; // what does not fit the box's height is cut
                const double w = m.width(part);
                addLine(pe, m, at(w), y + lineTop, part, w);
                ++n;
            }
        }
    }

    // The measure of the largest size, in tenths of a point and at most the element's own,
    // at which `text` fits `width`.
    static const Measure& shrunk(const Measure& m, const QString& text, double width)
    {
        return measureFor(shrunkSpec(m, text, width));
    }

    // A line that would reach past its element's limit keeps the characters whose middle lies
    // before it and is cut there: the last glyph may show in part (at least half of it, so no
    // stray sliver), never past the limit.
    void addLine(const PreparedElement& pe, const Measure& m, double x, double top, QString text,
                 double width)
    {
        const double room = pe.limit - x;
        double cutAt = 0;
        if (m.inkWidth(text, width) > room + kEpsilon) {
            text = keptBefore(text, room, m);
            width = m.width(text);
            if (m.inkWidth(text, width) > room + kEpsilon)
                cutAt = pe.limit;
        }
        if (text.isEmpty())
            return;
        PageText t{QRectF(x, top, width, m.height), top + m.ascent, text, m.spec, pe.element->name};
        t.cutAt = cutAt;
        m_page->texts.push_back(std::move(t));
    }

    // The start of `text` whose characters each have their middle before `room`, without
    // trailing blanks.
    static QString keptBefore(const QString& text, double room, const Measure& m)
    {
        qsizetype lo = 0, hi = text.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if ((m.width(text.left(mid - 1)) + m.width(text.left(mid))) / 2 < room - kEpsilon)
                lo = mid;
            else
                hi = mid - 1;
        }
        if (lo > 0 && lo < text.size() && text[lo - 1].isHighSurrogate())
            ++lo;
        QString kept = text.left(lo);
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
        return kept;
    }

public:
    ~Producer() { QObject::disconnect(m_watch); }

private:
    const ReportModel& m_model;
    PageSink m_sink;
    ProducedReport m_out;
    ProducedPage* m_page = nullptr;
    double m_left = 0;
    double m_right = 0;
    double m_limit = 0;
    double m_y = 0;
    double m_bodyTop = 0;
    Phase m_phase = Phase::Start;
    Table* m_primary = nullptr;
    int m_row = 0; // in the rows the primary table holds
    bool m_firstRow = true;
    int m_rowsDone = 0;
    int m_pagesStarted = 0;
    int m_pagesDone = 0;
    QMetaObject::Connection m_watch;
    bool m_readingChunk = false;
    bool m_rowsChanged = false;
    std::unique_ptr<PreparedBand> m_title, m_pageHeader, m_columnHeader, m_detail, m_pageFooter;
    std::vector<PreparedBand> m_groups;
    std::vector<PreparedBand> m_summaries;
    // What growth() works out for the band about to be placed.
    std::vector<double> m_shifts, m_grown;
    std::vector<size_t> m_order;
};

} // namespace

// A table re-read under the production over and over again is given up after a few tries,
// as a cancelled production: nothing is shown rather than a listing with rows missing.
constexpr int kAttempts = 5;

struct ReportRun::State
{
    const ReportModel& model;
    PageSink sink;
    std::unique_ptr<Producer> producer;
    int attempts = 1;
    bool failed = false;
    std::optional<int> rowCount;
};

ReportRun::ReportRun(const ReportModel& model, PageSink sink)
    : d(new State{model, std::move(sink), nullptr, 1, false, std::nullopt})
{
    d->producer = std::make_unique<Producer>(model, d->sink);
}

ReportRun::~ReportRun() = default;

void ReportRun::advance(int maxRows)
{
    if (finished())
        return;
    d->producer->advance(maxRows);
    if (!d->producer->rowsChanged())
        return;
    if (d->attempts >= kAttempts) {
        d->failed = true;
        return;
    }
    ++d->attempts;
    d->rowCount.reset();
    d->producer = std::make_unique<Producer>(d->model, d->sink);
}

void ReportRun::advanceFor(int milliseconds)
{
    QElapsedTimer t;
    t.start();
    do
        advance(kProgressEvery);
    while (!finished() && t.elapsed() < milliseconds);
}

bool ReportRun::finished() const
{
    return d->failed || d->producer->done();
}

bool ReportRun::failed() const
{
    return d->failed;
}

int ReportRun::rowsDone() const
{
    return d->producer->rowsDone();
}

int ReportRun::rowCount() const
{
    if (!d->rowCount) {
        Table* primary = d->model.findTable(d->model.primaryTable);
        if (d->model.chunks && d->model.chunks->total)
            d->rowCount = d->model.chunks->total();
        else if (primary)
            d->rowCount = primary->active() ? primary->rowCount() : 0;
        else
            d->rowCount = d->model.rowList ? d->model.rowList->count() : 0;
    }
    return *d->rowCount;
}

int ReportRun::pagesDone() const
{
    return d->producer->pagesDone();
}

const ProducedReport& ReportRun::report() const
{
    return d->producer->out();
}

ProducedReport ReportRun::takeReport()
{
    return std::move(d->producer->out());
}

std::optional<ProducedReport> ReportEngine::produce(const ReportModel& model,
                                                    const ProgressFn& progress)
{
    ReportRun run(model);
    while (!run.finished()) {
        run.advance(kProgressEvery);
        if (progress && !run.failed() &&
            !progress(ProduceProgress{run.rowsDone(), run.rowCount(), run.pagesDone()}))
            return std::nullopt;
    }
    if (run.failed())
        return std::nullopt;
    return run.takeReport();
}

double ReportEngine::textWidth(const FontSpec& font, const QString& text)
{
    return measureFor(font).width(text);
}

double ReportEngine::ascent(const FontSpec& font)
{
    return measureFor(font).ascent;
}

double ReportEngine::lineHeight(const FontSpec& font)
{
    return measureFor(font).height;
}

double ReportEngine::lineSpacing(const FontSpec& font)
{
    return measureFor(font).spacing;
}

QStringList ReportEngine::wrappedLines(const FontSpec& font, const QString& text, double width)
{
    return wrapAtBlanks(text, width, measureFor(font));
}

double ReportEngine::fittingSize(const FontSpec& font, const QString& text, double width)
{
    const Measure& m = measureFor(font);
    return shrunkSpec(m, text, width).pointSize;
}

} // namespace varko
