/*
 * Runs a handler once a widget has finished with an event, through event filters that are children
 * of the widget and so live no longer than it. onExit and onClick install the same filter with a
 * different test; when the test passes, the filter delivers the event itself and then calls the
 * handler. swallowClicks uses a separate, short-lived filter that only blocks.
 */
#include "controls/ControlEvents.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace varko {

namespace {

// Lets the control take the event first, then runs the handler: a bound box writes what
// was typed on leaving, and the form's Exit handler reads the row after that.
class AfterEventFilter : public QObject
{
public:
    using Test = bool (*)(QObject*, QEvent*, bool& armed);

    AfterEventFilter(QWidget* control, Test test, std::function<void()> handler)
        : QObject(control), m_test(test), m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event sent below passes through this filter again; m_inside lets that second pass
        // reach the control, where it would otherwise recurse without end.
        if (m_inside || !m_test(watched, event, m_armed))
            return false;
        m_inside = true;
        QPointer<QObject> alive(watched);
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        if (alive)
            m_handler();
        // The control has already had the event, so true keeps Qt from delivering it twice.
        return true;
    }

private:
    Test m_test;
    std::function<void()> m_handler;
    bool m_inside = false;
    bool m_armed = false;
};

// Eats the mouse presses and releases a button gets until the event loop turns once.
class ClickEater : public QObject
{
public:
    explicit ClickEater(QWidget* button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
        // The timer is tied to this object, so it cannot fire after the button has been destroyed.
        QTimer::singleShot(0, this, [this] { stop(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
               e->type() == QEvent::MouseButtonDblClick;
    }

private:
    void stop()
    {
        m_button->removeEventFilter(this); // at once: the next click counts again
        deleteLater();
    }
    QWidget* m_button;
};

bool isExit(QObject*, QEvent* event, bool&)
{
    return event->type() == QEvent::FocusOut &&
           movesFocusInWindow(static_cast<QFocusEvent*>(event));
}

bool isClick(QObject* watched, QEvent* event, bool& pressed)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A press of another button disarms a pending click.
        pressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* m = static_cast<QMouseEvent*>(event);
    // Qt sends the release to the pressed widget even when the mouse has left it, hence the
    // rectangle test: a release at x = -5 is no click. The second press of a double click arrives
    // as MouseButtonDblClick and does not arm, so a double click runs the handler once.
    const bool click = pressed && m->button() == Qt::LeftButton &&
                       static_cast<QWidget*>(watched)->rect().contains(m->position().toPoint());
    pressed = false;
    return click;
}

} // namespace

bool movesFocusInWindow(const QFocusEvent* event)
{
    const Qt::FocusReason r = event->reason();
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}

void onExit(QWidget* control, std::function<void()> handler)
{
    new AfterEventFilter(control, &isExit, std::move(handler));
}

void onClick(QWidget* control, std::function<void()> handler)
{
    new AfterEventFilter(control, &isClick, std::move(handler));
}

void swallowClicks(QWidget* button)
{
    new ClickEater(button);
}

} // namespace varko
