/*
 * Draws a small caption bar inside a window on the xcb platform and stays hidden on others. The
 * constructor records the choice as a property of the window, which drawnBy() reads, and installs
 * an event filter on the window. addTo() also makes room for the bar above the window's content.
 * From then on the filter repaints the caption and, for a bar placed by addTo(), keeps it as wide
 * as the window.
 */
#include "controls/TitleBar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "controls/Skin.h"

namespace varko {

namespace {

const char* const kOwnTitle = "varkoOwnTitleBar";

} // namespace

TitleBar::TitleBar(QWidget* window) : QWidget(window)
{
    setObjectName("TitleBar");
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.9); // a tool window's small caption
    setFont(f);
    const bool own = QGuiApplication::platformName() == QLatin1String("xcb");
    window->setProperty(kOwnTitle, own);
    // Hidden explicitly, so showing the window later does not bring the bar up.
    setVisible(own);
    window->installEventFilter(this);
}

bool TitleBar::drawnBy(const QWidget* window)
{
    return window && window->property(kOwnTitle).toBool();
}

// Grows the window by the bar's height and keeps the client area's size. With a bar 20 high, a 400
// x 300 window becomes 400 x 320 and a control at y = 10 moves to 30. When there is a layout, the
// larger top margin moves the controls instead.
TitleBar* TitleBar::addTo(QWidget* window)
{
    auto* bar = new TitleBar(window);
    if (!drawnBy(window))
        return bar; // the platform's title is kept
    bar->m_overLayout = true;
    const int h = bar->sizeHint().height();
    const QSize before = window->size();
    const bool fixedHeight = window->minimumHeight() == window->maximumHeight();
    QMargins m = window->contentsMargins();
    m.setTop(m.top() + h);
    window->setContentsMargins(m);
    // Controls placed by hand move down with the client area.
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != bar && !child->isWindow() && !window->layout())
            child->move(child->x(), child->y() + h);
    // A fixed height would clamp resize(), so the limits themselves are raised.
    if (fixedHeight)
        window->setFixedHeight(before.height() + h);
    else
        window->resize(before.width(), before.height() + h);
    bar->setGeometry(0, 0, window->width(), h);
    bar->raise();
    return bar;
}

QSize TitleBar::sizeHint() const
{
    // paintEvent() leaves 6 pixels free on each side, so a title 100 wide asks for 116 and gets
    // 104: it is not elided at this width.
    return {fontMetrics().horizontalAdvance(window()->windowTitle()) + 16,
            fontMetrics().height() + 6};
}

bool TitleBar::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    return QWidget::event(event);
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    // The caption follows the window's title, and its colours the window's activation.
    if (watched == window() &&
        (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange)) {
        updateGeometry();
        update();
    }
    // The height stays the one addTo() reserved in the top margin.
    if (m_overLayout && watched == window() && event->type() == QEvent::Resize)
        setGeometry(0, 0, window()->width(), height());
    return QWidget::eventFilter(watched, event);
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool active = window()->isActiveWindow();
    p.fillRect(rect(), active ? skin::kNavy : QColor(0x80, 0x80, 0x80));
    p.setPen(active ? QColor(Qt::white) : QColor(0xc0, 0xc0, 0xc0));
    p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, width() - 12));
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    // Dragging the caption moves the window, as the window manager's title would.
    if (event->button() == Qt::LeftButton) {
        // There is no window handle before the native window exists, and the platform may refuse
        // the move; the press then gets the default handling.
        if (QWindow* w = window()->windowHandle(); w && w->startSystemMove()) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

} // namespace varko
