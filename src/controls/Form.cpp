#include "controls/Form.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QTimer>

#include "controls/WindowHints.h"

namespace varko {

Form::Form(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

Form::~Form()
{
    *m_alive = false;
}

void Form::setKeyPreview(bool on)
{
    if (on && !m_esc)
        m_esc = new EscClosesForm(this);
    else if (!on && m_esc)
        delete m_esc;
}

void Form::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // A dialog's push buttons are "auto default": the focused one, and otherwise the
        // first one, becomes the default that Enter in any box presses. Here Enter presses
        // only the focused button (keyPressEvent) or one made default on purpose.
        for (QPushButton* b : findChildren<QPushButton*>()) {
            if (b->window() == this)
                b->setAutoDefault(false);
        }
        for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
            if (b->window() == this) {
                b->removeEventFilter(this);
                b->installEventFilter(this);
            }
        }
    }
    QDialog::setVisible(visible);
}

void Form::done(int result)
{
    QDialog::done(result);
    emitClosed();
}

void Form::keyPressEvent(QKeyEvent* event)
{
    // Esc reaches the form only from a control that did not take it. With key preview the
    // filter has closed the form before; without, Esc does nothing (QDialog would reject).
    if (isEscKey(event)) {
        if (keyPreview())
            close();
        event->accept();
        return;
    }
    // Enter on a focused button presses it, as Space does. A button takes no Enter of its
    // own once it is not auto default, so the key comes here.
    if (isEnterKey(event)) {
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        if (button && button->isEnabled() && button->isVisible() && button->window() == this &&
            !event->isAutoRepeat()) {
            button->click();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool Form::eventFilter(QObject* watched, QEvent* event)
{
    // A button's Alt+letter clicks it at once and leaves the focus where it is: the box
    // being typed in is not left (no leave check runs, and a refusal keeps the focus
    // there); what it holds is written when the row is posted. Qt's own shortcut would move
    // the focus to the button and click a tenth of a second later, when the next keys typed
    // have gone elsewhere.
    if (event->type() == QEvent::Shortcut) {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Form::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    if (event->isAccepted())
        emitClosed();
}

void Form::showEvent(QShowEvent* event)
{
    m_closedSent = false;
    QDialog::showEvent(event);
    // Again when the window is up, and a moment later: Qt may write its own hints as it
    // maps the window, and on a busy machine that can come after the first turn of the loop.
    offerNoTitleButtons(this);
    for (const int ms : {0, 300, 1500})
        QTimer::singleShot(ms, this, [this] { offerNoTitleButtons(this); });
    if (m_centre && !m_shownOnce)
        centreOnScreen(this);
    m_shownOnce = true;
}

void centreOnScreen(QWidget* window)
{
    if (const QScreen* s = window->screen())
        window->move(s->availableGeometry().center() - window->rect().center());
}

void Form::emitClosed()
{
    if (m_closedSent)
        return;
    m_closedSent = true;
    emit closed();
}

OkCancelRow okCancelRow(QWidget* dialog, bool okIsDefault)
{
    auto* ok = new QPushButton(QStringLiteral("&Ok"), dialog);
    ok->setObjectName("BdcOk");
    if (okIsDefault)
        ok->setDefault(true);
    else
        ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), dialog);
    cancel->setObjectName("BdcCancelar");
    cancel->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return {ok, cancel, row};
}

} // namespace varko
