#include "controls/DbEdit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "controls/ControlEvents.h"
#include "data/EditMask.h"
#include "data/Field.h"

namespace varko {

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent), m_link(this, *this)
{
    connect(this, &QLineEdit::textChanged, &m_link, &FieldDataLink::textChangedByControl);
    // Every change by the user, also one the keys do not show (the context menu's paste, cut,
    // delete and undo, a drop, an input method): the table goes into edit as for typing,
    // and the letters take the box's case.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!m_link.edit()) {
            m_link.reload(); // refused: the text goes back to the field's
            return;
        }
        keepCharCase(this, m_charCase);
    });
    applyFieldSettings();
}

void DbEdit::setPasswordChar(QChar c)
{
    m_passwordChar = c;
    if (c.isNull()) {
        setStyleSheet(QString());
        setEchoMode(QLineEdit::Normal);
        return;
    }
    // The style's own dot otherwise; the boxes of this program hide passwords behind '*'.
    setStyleSheet(QString("lineedit-password-character: %1;").arg(c.unicode()));
    setEchoMode(QLineEdit::Password);
}

void DbEdit::keyPressEvent(QKeyEvent* e)
{
    if (isTypingKey(e, false)) {
        if (!m_link.edit()) {
            e->accept(); // refused: the text stays as it is
            return;
        }
        if (const std::unique_ptr<QKeyEvent> typed = withCharCase(e, m_charCase)) {
            QLineEdit::keyPressEvent(typed.get());
            e->setAccepted(typed->isAccepted());
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void DbEdit::inputMethodEvent(QInputMethodEvent* e)
{
    if (e->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    if (!m_link.edit()) {
        e->accept();
        return;
    }
    QInputMethodEvent typed(e->preeditString(), e->attributes());
    typed.setCommitString(applyCharCase(m_charCase, e->commitString()), e->replacementStart(),
                          e->replacementLength());
    QLineEdit::inputMethodEvent(&typed);
}

void DbEdit::focusInEvent(QFocusEvent* e)
{
    m_entered = true;
    // The edit text while the box has the focus; coming back from a popup (its context
    // menu) or another window is not entering it, and keeps the selection.
    if (movesFocusInWindow(e))
        m_link.refreshIfUnchanged();
    QLineEdit::focusInEvent(e);
}

void DbEdit::focusOutEvent(QFocusEvent* e)
{
    // Another window or a popup taking the focus is not leaving the box.
    if (movesFocusInWindow(e))
        leave(e->reason());
    QLineEdit::focusOutEvent(e);
}

bool DbEdit::event(QEvent* e)
{
    // The focus was moved on while a message box had it: the box is left when its window
    // is active again, though it never gets the focus back.
    if (e->type() == QEvent::WindowActivate && m_entered && window()->focusWidget() != this)
        leave(Qt::OtherFocusReason);
    return QLineEdit::event(e);
}

void DbEdit::leave(Qt::FocusReason reason)
{
    m_entered = false;
    if (m_link.modified()) {
        if (!m_link.writeOnLeave(reason)) {
            // The refused text stays, and so does the focus, to be corrected.
            QPointer<DbEdit> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) {
                    self->setFocus(Qt::OtherFocusReason);
                    self->selectAll();
                }
            });
        }
    } else {
        m_link.reload(); // the display text again
    }
}

QString DbEdit::controlText() const
{
    // A masked box's text() drops the blanks, and with them the places of what was typed.
    return m_appliedMask.isEmpty() ? text() : displayText();
}

void DbEdit::showControlText(const QString& t)
{
    setText(t);
    setCursorPosition(0);
}

void DbEdit::applyFieldSettings()
{
    const Field* f = m_link.field();
    const QString mask =
        f && m_link.showsMask() ? EditMask(f->editMask()).qtInputMask() : QString();
    if (mask != m_appliedMask) {
        m_appliedMask = mask;
        setInputMask(mask);
    }
    // Setting the most letters sets the text again: the cursor goes to its end, with no
    // selection. Not done again where that is already so, nor the alignment when it is the
    // same: each lays the text out and paints the box again.
    const int most = f && f->type() == ColumnType::Text && f->size() > 0 ? f->size() : 32767;
    if (mask.isEmpty() &&
        (maxLength() != most || cursorPosition() != text().size() || hasSelectedText()))
        setMaxLength(most);
    if (f && alignment() != (f->alignment() | Qt::AlignVCenter))
        setAlignment(f->alignment() | Qt::AlignVCenter);
    QLineEdit::setReadOnly(!m_link.canModify());
}

} // namespace varko
