/*
 * Decides what Enter and Esc do in a form. EnterMovesFocus filters the key presses of one control
 * and hands the focus to the widget nextFocusControl finds. EscClosesForm filters the whole
 * application's events and closes its form. Both swallow the press they act on and let other
 * events through.
 */
#include "controls/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace varko {

bool isEnterKey(const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Keypad and Shift are masked out: Shift with the keypad's Enter leaves nothing and passes,
    // Ctrl with Enter leaves Ctrl and fails.
    const Qt::KeyboardModifiers others =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    return others == Qt::NoModifier;
}

bool isEscKey(const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    return (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
           Qt::NoModifier;
}

QWidget* nextFocusControl(QWidget* from)
{
    if (!from)
        return nullptr;
    QWidget* window = from->window();
    // The focus chain is a ring, so the walk ends when it comes back to `from`.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (w->isWindow() || w->window() != window)
            continue;
        // Parts of a compound control (an editable list's line edit) hand the focus to
        // the control; the control itself comes in the chain on its own.
        if (w->focusProxy())
            continue;
        // StrongFocus contains the TabFocus bit and passes; ClickFocus does not, so a widget
        // focused only by clicking is skipped.
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        if (!w->isEnabled() || !w->isVisibleTo(window))
            continue;
        return w;
    }
    return nullptr;
}

EnterMovesFocus::EnterMovesFocus(QObject* parent) : QObject(parent) {}

EnterMovesFocus* EnterMovesFocus::install(QWidget* control)
{
    if (!control)
        return nullptr;
    // The filter is a direct child of its control; a deeper search could find the one of a nested
    // control.
    auto* f = control->findChild<EnterMovesFocus*>(QString(), Qt::FindDirectChildrenOnly);
    if (!f) {
        f = new EnterMovesFocus(control);
        control->installEventFilter(f);
    }
    return f;
}

void EnterMovesFocus::uninstall(QWidget* control)
{
    if (!control)
        return;
    // Destroying the filter also takes it off the control; with none installed this deletes null,
    // which does nothing.
    delete control->findChild<EnterMovesFocus*>(QString(), Qt::FindDirectChildrenOnly);
}

bool EnterMovesFocus::isInstalled(const QWidget* control)
{
    return control && control->findChild<EnterMovesFocus*>(QString(), Qt::FindDirectChildrenOnly);
}

bool EnterMovesFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isEnterKey(static_cast<QKeyEvent*>(event)))
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control)
        return false;
    if (QWidget* next = nextFocusControl(control))
        next->setFocus(Qt::TabFocusReason);
    // Swallowed even when there is no next control, so Enter does not fall through to the control.
    return true;
}

void enterMovesFocus(std::initializer_list<QWidget*> controls)
{
    for (QWidget* c : controls)
        EnterMovesFocus::install(c);
}

EscClosesForm::EscClosesForm(QWidget* form) : QObject(form), m_form(form)
{
    qApp->installEventFilter(this);
}

bool EscClosesForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_form)
        return false;
    // Qt also sends key presses to the QWindow first; that is no QWidget, so the press passes here
    // and is handled at the widget.
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || receiver->window() != m_form->window() || !m_form->isVisible())
        return false;
    if (!isEscKey(static_cast<QKeyEvent*>(event)))
        return false;
    m_form->close();
    return true;
}

} // namespace varko
