// Exit and click handlers on controls, and the one rule for when a focus change leaves a
// control (or enters one).
#pragma once

#include <QWidget>
#include <functional>

#include "controls/HandlerGuard.h"

class QFocusEvent;

namespace varko {

// Whether a focus change moves the focus from one control of a window to another: the control
// that loses it is left, the one that gains it is entered. Another window or a popup taking
// the focus, or giving it back, is neither.
bool movesFocusInWindow(const QFocusEvent* event);

// Runs `handler` each time the focus leaves `control` to another control of its window,
// after the control has finished leaving (a bound box has written what was typed). Inside
// the handler guard, like every handler of a form. Not while the form is being destroyed.
void onExit(QWidget* control, std::function<void()> handler);

template <typename Form, typename Handler>
void connectExit(QWidget* control, Form* form, Handler handler)
{
    onExit(control, [alive = form->liveness(), form, handler] {
        if (*alive)
            guarded([&] { std::invoke(handler, form); });
    });
}

// A message shown while a click moved the focus on to a button has taken that click: until
// the event loop turns once the button does not act on its presses and releases. Called once
// the message is closed, so that the press still on its way to the button is taken too.
void swallowClicks(QWidget* button);

// Runs `handler` on a click (left button pressed and released inside) on a control that is
// not a button, inside the handler guard.
void onClick(QWidget* control, std::function<void()> handler);

template <typename Form, typename Handler>
void connectClick(QWidget* control, Form* form, Handler handler)
{
    onClick(control, [alive = form->liveness(), form, handler] {
        if (*alive)
            guarded([&] { std::invoke(handler, form); });
    });
}

} // namespace varko
