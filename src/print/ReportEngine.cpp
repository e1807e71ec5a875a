// The report engine. Texts are measured once here, in a 1200-dpi device space with an
// unhinted font, and every line is placed by its own position; the drawing routine only
// draws what it is given, so the screen, the printer and a PDF show the same layout.
#include "print/ReportEngine.h"

#include "data/Clock.h"
#include "data/Field.h"
#include "data/Formats.h"
#include "data/Table.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextLayout>
#include <memory>

namespace varko {

namespace {

constexpr double kMeasureDpi = 1200.0;
constexpr double kMmPerPx = 25.4 / kMeasureDpi;
constexpr double kEpsilon = 1e-6;
constexpr double kFrameWidth = 0.2;
constexpr int kProgressEvery = 64;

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
    double width(const QString& text) const { return metrics.horizontalAdvance(text) * kMmPerPx; }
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
};

struct PreparedBand
{
    const Band* band = nullptr;
    double needs = 0; // own height plus the height of its linked band
    std::vector<PreparedElement> elements;
    const Field* groupField = nullptr;
    bool groupError = true;
    GroupValue last;
};

class Producer
{
public:
    Producer(const ReportModel& model, const ProgressFn& progress)
        : m_model(model), m_progress(progress)
    {
        m_out.title = model.title;
        m_out.page = model.page;
        const PageSetup& p = model.page;
        m_left = p.leftMargin;
        m_right = p.width - p.rightMargin;
        m_limit = p.length - p.bottomMargin;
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
                m_summary = std::make_unique<PreparedBand>(std::move(pb));
                break;
            case BandKind::PageFooter:
                m_pageFooter = std::make_unique<PreparedBand>(std::move(pb));
                break;
            }
        }
    }

    std::optional<ProducedReport> run()
    {
        Table* primary = m_model.findTable(m_model.primaryTable);
        const bool hasRows = primary && primary->active() && !primary->isEmpty();
        if (!hasRows && !m_model.printIfEmpty)
            return std::move(m_out);
        m_rowCount = hasRows ? primary->rowCount() : 0;

        startPage(true);
        if (hasRows) {
            bool firstRow = true;
            primary->first();
            while (!primary->eof()) {
                for (PreparedBand& g : m_groups) {
                    const GroupValue v = groupValue(g);
                    if (firstRow || !(v == g.last)) {
                        g.last = v;
                        print(g);
                    }
                }
                firstRow = false;
                if (m_detail)
                    print(*m_detail);
                ++m_rowsDone;
                if (m_rowsDone % kProgressEvery == 0 && !report())
                    return std::nullopt;
                primary->next();
            }
        } else {
            for (PreparedBand& g : m_groups)
                if (g.band->printWhenEmpty)
                    print(g);
            if (m_detail)
                print(*m_detail, true);
        }
        if (m_summary)
            print(*m_summary);
        finishPage();
        if (!report())
            return std::nullopt;
        return std::move(m_out);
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
            if (e.kind == ElementKind::DataText || e.kind == ElementKind::RichText)
                if (Table* t = m_model.findTable(e.table))
                    pe.field = t->findField(e.column);
            pb.elements.push_back(pe);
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

    bool report()
    {
        if (!m_progress)
            return true;
        return m_progress(ProduceProgress{m_rowsDone, m_rowCount, int(m_out.pages.size())});
    }

    void startPage(bool first)
    {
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
        const bool atTopOfNewPage = m_out.pages.size() > 1 && m_y <= m_bodyTop + kEpsilon;
        if (m_y + b.needs > m_limit + kEpsilon && !atTopOfNewPage) {
            if (m_pageFooter) {
                const double y = m_y;
                m_y = m_limit - m_pageFooter->band->height;
                place(*m_pageFooter, false);
                m_y = y;
            }
            startPage(false);
            if (!report())
                throw Cancelled{};
        }
        place(b, empty);
    }

    void place(const PreparedBand& pb, bool empty)
    {
        const Band& b = *pb.band;
        const double top = m_y;
        const double bottom = top + b.height;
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
        for (const PreparedElement& pe : pb.elements)
            placeElement(pe, top, empty);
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
            if (!e.image.isNull())
                m_page->images.push_back(
                    PageImage{QRectF(x, y, e.width, e.height), e.image, e.name});
            return;
        }
        const QString text = textOf(pe, empty);
        if (text.isEmpty())
            return;
        const Measure& m = *pe.measure;
        if (e.autoSize && e.kind != ElementKind::RichText) {
            const QStringList lines = withLineSeparators(text).split(QChar::LineSeparator);
            for (int i = 0; i < lines.size(); ++i)
                addLine(pe, x, y + i * m.spacing, lines[i], m.width(lines[i]));
            return;
        }
        const double boxHeight = e.height > 0 ? e.height : m.height;
        // The common case, one line that fits, without a text layout.
        if (!text.contains('\n') && !text.contains('\r')) {
            const double w = m.width(text);
            if (w <= e.width + kEpsilon) {
                if (m.height <= boxHeight + kEpsilon)
                    addLine(pe, x + (e.centred ? (e.width - w) / 2 : 0), y, text, w);
                return;
            }
        }
        const QString laid = withLineSeparators(text);
        QTextLayout layout(laid, m.font, measureDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const double widthPx = e.width / kMmPerPx;
        int n = 0;
        for (;;) {
            QTextLine tl = layout.createLine();
            if (!tl.isValid())
                break;
            tl.setLineWidth(widthPx);
            const double lineTop = n * m.spacing;
            if (lineTop + m.height > boxHeight + kEpsilon)
                break; // what does not fit the box's height is cut
            QString part = laid.mid(tl.textStart(), tl.textLength());
            while (!part.isEmpty() &&
                   (part.back().isSpace() || part.back() == QChar::LineSeparator))
                part.chop(1);
            const double w = m.width(part);
            if (!part.isEmpty())
                addLine(pe, x + (e.centred ? (e.width - w) / 2 : 0), y + lineTop, part, w);
            ++n;
        }
        layout.endLayout();
    }

    void addLine(const PreparedElement& pe, double x, double top, const QString& text, double width)
    {
        if (text.isEmpty())
            return;
        const Measure& m = *pe.measure;
        m_page->texts.push_back(PageText{QRectF(x, top, width, m.height), top + m.ascent, text,
                                         m.spec, pe.element->name});
    }

public:
    struct Cancelled
    {
    };

private:
    const ReportModel& m_model;
    const ProgressFn& m_progress;
    ProducedReport m_out;
    ProducedPage* m_page = nullptr;
    double m_left = 0;
    double m_right = 0;
    double m_limit = 0;
    double m_y = 0;
    double m_bodyTop = 0;
    int m_rowsDone = 0;
    int m_rowCount = 0;
    std::unique_ptr<PreparedBand> m_title, m_pageHeader, m_columnHeader, m_detail, m_summary,
        m_pageFooter;
    std::vector<PreparedBand> m_groups;
};

} // namespace

std::optional<ProducedReport> ReportEngine::produce(const ReportModel& model,
                                                    const ProgressFn& progress)
{
    Producer producer(model, progress);
    try {
        return producer.run();
    } catch (const Producer::Cancelled&) {
        return std::nullopt;
    }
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

} // namespace varko
