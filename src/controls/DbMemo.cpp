/*
 * Each way of changing the text, whether by key, input method, paste or menu entry, first asks
 * m_link.edit() and gives up when that is refused. Text to be inserted then takes its letter case
 * and is held to the space room() reports. Changes reach the link through textChanged, and leaving
 * the control either writes a modified text or reloads the field's value. The link works back on
 * the widget through the three BoundControl overrides at the end.
 */
#include "controls/DbMemo.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <limits>

#include "controls/ControlEvents.h"
#include "data/Field.h"

namespace varko {

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent), m_link(this, *this)
{
    setTabChangesFocus(true);
    // setPlainText emits this signal too, so text loaded by showControlText is announced like
    // typed text unless signals are blocked.
    connect(this, &QPlainTextEdit::textChanged, &m_link, &FieldDataLink::textChangedByControl);
    applyFieldSettings();
}

// Selected characters count as free because the insertion replaces them: with a limit of 10, 8
// characters present and 3 selected, 10 - (8 - 3) leaves 5. The result is negative when the text
// already exceeds the limit.
int DbMemo::room() const
{
    if (m_maxLength <= 0)
        return std::numeric_limits<int>::max();
    const QTextCursor c = textCursor();
    return m_maxLength - (int(toPlainText().size()) - (c.selectionEnd() - c.selectionStart()));
}

void DbMemo::keyPressEvent(QKeyEvent* e)
{
    if (isTypingKey(e, true)) {
        if (!m_link.edit()) {
            e->accept();
            return;
        }
        const QString t = e->text();
        // Enter is named because its text is a control character, not a printable one. Backspace
        // and Delete do not count as inserting, so a full column can still be shortened.
        const bool inserts = !t.isEmpty() && (t.at(0).isPrint() || e->key() == Qt::Key_Return ||
                                              e->key() == Qt::Key_Enter);
        if (inserts && room() < 1) {
            e->accept(); // the column is full
            return;
        }
        if (inserts) {
            if (const std::unique_ptr<QKeyEvent> typed = withCharCase(e, m_charCase)) {
                QPlainTextEdit::keyPressEvent(typed.get());
                // Qt looks at the original event to decide whether the parent gets the key, so the
                // substitute's answer is copied back.
                e->setAccepted(typed->isAccepted());
                return;
            }
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

void DbMemo::inputMethodEvent(QInputMethodEvent* e)
{
    // Edit state is asked for only once there is text to commit; composition alone goes straight
    // to the base class.
    if (e->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    if (!m_link.edit()) {
        e->accept();
        return;
    }
    QInputMethodEvent typed(e->preeditString(), e->attributes());
    // Case is applied before the cut, so the limit holds even if the mapping changes the length.
    // The clamp to 0 matters because left() with a negative count returns the whole string.
    typed.setCommitString(applyCharCase(m_charCase, e->commitString()).left(std::max(0, room())),
                          e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&typed);
}

void DbMemo::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    if (!m_link.edit())
        return;
    // What does not fit into the column is left out, as when typing.
    insertPlainText(applyCharCase(m_charCase, source->text()).left(std::max(0, room())));
}

void DbMemo::contextMenuEvent(QContextMenuEvent* e)
{
    // The entries that change the text put the table into edit first, as typing does (a
    // paste already goes through insertFromMimeData).
    QMenu* menu = createStandardContextMenu(e->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Entries are recognised by Qt's object names, since their captions are translated. Those not
    // listed, such as copy, keep Qt's own handling.
    for (QAction* a : menu->actions()) {
        const QString entry = a->objectName();
        std::function<void()> run;
        if (entry == QLatin1String("edit-undo"))
            run = [this] { undo(); };
        else if (entry == QLatin1String("edit-redo"))
            run = [this] { redo(); };
        else if (entry == QLatin1String("edit-cut"))
            run = [this] { cut(); };
        else if (entry == QLatin1String("edit-delete"))
            run = [this] { textCursor().removeSelectedText(); };
        else
            continue;
        // Without this, Qt's own slot would still change the text, even when edit() is refused.
        QObject::disconnect(a, nullptr, nullptr, nullptr);
        connect(a, &QAction::triggered, this, [this, run] {
            if (m_link.edit())
                run();
        });
    }
    // popup() returns at once, so the menu must outlive this function and deletes itself on
    // closing.
    menu->popup(e->globalPos());
}

void DbMemo::focusInEvent(QFocusEvent* e)
{
    if (movesFocusInWindow(e))
        m_link.refreshIfUnchanged();
    QPlainTextEdit::focusInEvent(e);
}

void DbMemo::focusOutEvent(QFocusEvent* e)
{
    if (movesFocusInWindow(e)) {
        if (m_link.modified()) {
            if (!m_link.writeOnLeave(e->reason())) {
                QPointer<DbMemo> self(this);
                // The focus is still moving during this event, so after a failed write it is taken
                // back from the event loop.
                QTimer::singleShot(0, this, [self] {
                    if (self)
                        self->setFocus(Qt::OtherFocusReason);
                });
            }
        } else {
            m_link.reload();
        }
    }
    QPlainTextEdit::focusOutEvent(e);
}

QString DbMemo::controlText() const
{
    return toPlainText();
}

void DbMemo::showControlText(const QString& t)
{
    // This also clears the undo history, so undo cannot bring back text from before the load.
    setPlainText(t);
}

void DbMemo::applyFieldSettings()
{
    const Field* f = m_link.field();
    // Only text columns give a limit; 0, for other types or no field, means unlimited in room().
    m_maxLength = f && f->type() == ColumnType::Text ? f->size() : 0;
    // The base class is named because DbMemo's own setReadOnly only passes the wish to the link.
    QPlainTextEdit::setReadOnly(!m_link.canModify());
}

} // namespace varko
