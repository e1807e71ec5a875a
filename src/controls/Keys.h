// The key helpers of the forms: Enter moves the focus to the next control in tab order
// (installed on the controls that have the handler), and Esc closes a form with key
// preview, whichever of its controls has the focus.
#pragma once

#include <QObject>
#include <QPointer>
#include <initializer_list>

class QKeyEvent;
class QWidget;

namespace varko {

// Enter, Return or the keypad's Enter, alone or with Shift.
bool isEnterKey(const QKeyEvent* event);
// Esc without Ctrl, Alt or Meta.
bool isEscKey(const QKeyEvent* event);

// The control after `from` in its window's tab order that can take the focus now: visible,
// enabled, with a tab-focus policy, not a part of another control (a widget with a focus
// proxy); wraps at the end as Tab does. Null when there is none besides `from`.
QWidget* nextFocusControl(QWidget* from);

// Installed on a control: Enter moves the focus to nextFocusControl() and is swallowed, so
// no line break goes into a memo (QPlainTextEdit, QTextEdit), an editable drop-down list
// adds no item and no default button is pressed. While a drop-down list is open its popup
// has the keys, so Enter still chooses the highlighted entry there.
class EnterMovesFocus : public QObject
{
    Q_OBJECT

public:
    explicit EnterMovesFocus(QObject* parent = nullptr);

    // Installs one filter on `control`, owned by it; a second call adds none.
    static EnterMovesFocus* install(QWidget* control);
    static void uninstall(QWidget* control);
    static bool isInstalled(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// EnterMovesFocus::install on each control.
void enterMovesFocus(std::initializer_list<QWidget*> controls);

// Key preview for Esc: installed on the application for one form, it sees every key before
// the control that has the focus; Esc typed anywhere in that form's window calls the form's
// close() and is swallowed. Keys in other windows (a message box over the form, an open
// drop-down list) are left alone. Owned by the form: it goes away with it.
class EscClosesForm : public QObject
{
    Q_OBJECT

public:
    explicit EscClosesForm(QWidget* form);

    QWidget* form() const { return m_form; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_form;
};

} // namespace varko
