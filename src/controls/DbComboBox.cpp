#include "controls/DbComboBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include "controls/ControlEvents.h"
#include "controls/HandlerGuard.h"
#include "data/Field.h"

namespace varko {

DbComboBox::DbComboBox(QWidget* parent) : QComboBox(parent), m_link(this, *this)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // the list is the form's; Enter adds nothing
    setCompleter(nullptr);                // what is typed stays as typed
    connect(this, &QComboBox::editTextChanged, &m_link, &FieldDataLink::textChangedByControl);
    connect(this, &QComboBox::activated, this, &DbComboBox::itemChosen);
    // A change the keys do not show (the context menu's paste, cut, delete and undo, a drop,
    // an input method) puts the table into edit as typing does, and takes the box's case.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!m_link.edit()) {
            m_link.reload(); // refused: the text goes back to the field's
            return;
        }
        keepCharCase(lineEdit(), m_charCase);
    });
    applyFieldSettings();
}

void DbComboBox::showPopup()
{
    // A box that cannot change its column does not offer its list.
    if (m_link.canModify())
        QComboBox::showPopup();
}

void DbComboBox::itemChosen(int index)
{
    if (!m_link.edit()) {
        m_link.reload(); // refused: the column's text again
        return;
    }
    if (index >= 0 && currentText() != itemText(index))
        setEditText(itemText(index));
    guarded([&] { m_link.write(); });
}

void DbComboBox::keyPressEvent(QKeyEvent* e)
{
    // Arrows, Page and Home/End choose another item of the list: they change the column too.
    bool choosing = false;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        choosing = !(e->modifiers() & Qt::AltModifier);
        break;
    default:
        break;
    }
    if (choosing || isTypingKey(e, false)) {
        if (!m_link.edit()) {
            e->accept();
            return;
        }
        if (!choosing && m_charCase != CharCase::Normal && !e->text().isEmpty()) {
            QKeyEvent typed(e->type(), e->key(), e->modifiers(), e->nativeScanCode(),
                            e->nativeVirtualKey(), e->nativeModifiers(),
                            applyCharCase(m_charCase, e->text()), e->isAutoRepeat(),
                            quint16(e->count()));
            QComboBox::keyPressEvent(&typed);
            e->setAccepted(typed.isAccepted());
            return;
        }
    }
    QComboBox::keyPressEvent(e);
}

void DbComboBox::wheelEvent(QWheelEvent* e)
{
    // The wheel chooses another item, as the arrows do.
    if (!m_link.canModify() || !m_link.edit()) {
        e->ignore();
        return;
    }
    QComboBox::wheelEvent(e);
}

void DbComboBox::focusInEvent(QFocusEvent* e)
{
    m_link.refreshIfUnchanged();
    QComboBox::focusInEvent(e);
}

void DbComboBox::focusOutEvent(QFocusEvent* e)
{
    if (movesFocusInWindow(e)) {
        if (m_link.modified()) {
            if (!m_link.writeOnLeave(e->reason())) {
                QPointer<DbComboBox> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (self)
                        self->setFocus(Qt::OtherFocusReason);
                });
            }
        } else {
            m_link.reload();
        }
    }
    QComboBox::focusOutEvent(e);
}

QString DbComboBox::controlText() const
{
    return currentText();
}

void DbComboBox::showControlText(const QString& t)
{
    setCurrentIndex(findText(t, Qt::MatchExactly));
    setEditText(t);
}

void DbComboBox::applyFieldSettings()
{
    const Field* f = m_link.field();
    if (QLineEdit* le = lineEdit()) {
        // Setting it sets the text again (cursor at its end, no selection): not done where
        // that is already so, as it lays the text out and paints the box again.
        const int most = f && f->type() == ColumnType::Text && f->size() > 0 ? f->size() : 32767;
        if (le->maxLength() != most || le->cursorPosition() != le->text().size() ||
            le->hasSelectedText())
            le->setMaxLength(most);
        le->setReadOnly(!m_link.canModify());
    }
}

} // namespace varko
