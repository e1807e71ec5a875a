#include "controls/WindowHints.h"

#include "controls/TitleBar.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace varko {

namespace {

bool isOrdinaryWindow(const QWidget* w)
{
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

bool staysOnTop(const QWidget* w)
{
    if (w->windowFlags() & Qt::WindowStaysOnTopHint)
        return true;
    const QWindow* h = w->windowHandle();
    return h && (h->flags() & Qt::WindowStaysOnTopHint);
}

QWidget* visibleStayOnTop(const QWidget* besides)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != besides && w->isVisible() && isOrdinaryWindow(w) && staysOnTop(w))
            return w;
    }
    return nullptr;
}

class StayOnTopFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show comes before the window is mapped: the rank is part of its first appearance.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!isOrdinaryWindow(w))
            return false;
        offerNoTitleButtons(w);
        if (staysOnTop(w) || !visibleStayOnTop(w))
            return false;
        if (QWindow* h = w->windowHandle())
            h->setFlag(Qt::WindowStaysOnTopHint, true);
        return false;
    }
};

} // namespace

void keepNewWindowsAboveStayOnTop(QApplication& app)
{
    static QPointer<StayOnTopFollower> installed;
    if (!installed) {
        installed = new StayOnTopFollower(&app);
        app.installEventFilter(installed);
    }
}

QWidget* ownerWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && isOrdinaryWindow(active))
        return active;
    return visibleStayOnTop(nullptr);
}

namespace {

enum class Buttons
{
    Platform, // as the flags give them
    None,     // no title-bar button at all
    CloseOnly // a fixed dialog border: close, no minimise or maximise
};

Buttons wantedButtons(const QWidget* window)
{
    const Qt::WindowFlags f = window->windowFlags();
    if (f & Qt::FramelessWindowHint)
        return Buttons::Platform;
    if ((f & Qt::CustomizeWindowHint) &&
        !(f & (Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)))
        return Buttons::None;
    if (qobject_cast<const QMessageBox*>(window) ||
        (window->windowType() == Qt::Dialog && (f & Qt::MSWindowsFixedSizeDialogHint)))
        return Buttons::CloseOnly;
    return Buttons::Platform;
}

} // namespace

void offerNoTitleButtons(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const Buttons wanted = wantedButtons(window);
    if (wanted == Buttons::Platform)
        return;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Before the window manager sees the window: the caption takes its place above the
    // client area.
    if (wanted == Buttons::None && !TitleBar::drawnBy(window))
        TitleBar::addTo(window);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow* handle = window->windowHandle();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !handle)
        return;
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const auto id = xcb_window_t(handle->winId());
    // Motif hints, read by most window managers: flags (functions and decorations given),
    // functions (move; a fixed dialog also close), decorations (the border alone for a
    // window that draws its own title, so that no window manager puts a close button on it;
    // a fixed dialog border, title and window menu), input mode, status.
    constexpr std::uint32_t kBorder = 2, kTitle = 8, kMenu = 16, kMove = 4, kClose = 32;
    const bool ownTitle = TitleBar::drawnBy(window);
    const std::uint32_t functions = wanted == Buttons::CloseOnly ? kMove | kClose : kMove;
    const std::uint32_t decorations = wanted == Buttons::CloseOnly ? kBorder | kTitle | kMenu
                                      : ownTitle                   ? kBorder
                                                                   : kBorder | kTitle;
    const std::uint32_t hints[5] = {1u | 2u, functions, decorations, 0u, 0u};
    const xcb_atom_t motif = atom("_MOTIF_WM_HINTS");
    if (motif != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, hints);
    // Window managers that keep the buttons against the Motif hints (openbox) drop minimise
    // and maximise from a tool bar's title (the type list goes from most to least wanted).
    const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t types[2] = {atom("_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                 atom("_NET_WM_WINDOW_TYPE_DIALOG")};
    if (type != XCB_ATOM_NONE && types[0] != XCB_ATOM_NONE && types[1] != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(c);
}

} // namespace varko
