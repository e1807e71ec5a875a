#include "controls/Form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include <QScreen>

namespace varko {

Form::Form(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setAttribute(Qt::WA_DeleteOnClose);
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
    if (!visible || isVisible()) {
        QDialog::setVisible(visible);
        return;
    }
    // QDialog makes its first auto-default button the default one when it is shown, so
    // that Enter in any box would press it. The forms' Enter does that only for a button
    // made default on purpose.
    QList<QPushButton*> before;
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->isDefault())
            before.append(b);
    }
    QDialog::setVisible(true);
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->isDefault() && !before.contains(b) && !b->hasFocus())
            b->setDefault(false);
    }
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
    QDialog::keyPressEvent(event);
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

} // namespace varko
