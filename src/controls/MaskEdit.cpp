#include "controls/MaskEdit.h"

#include <QFocusEvent>

namespace varko {

MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent) {}

void MaskEdit::setEditMask(const QString& mask)
{
    const QString value = storedText();
    m_mask = EditMask(mask);
    setInputMask(m_mask.qtInputMask());
    setStoredText(value);
}

QString MaskEdit::storedText() const
{
    if (inputMask().isEmpty())
        return text();
    // displayText() is what the user sees: literals, typed places and blanks.
    return m_mask.storedText(displayText());
}

void MaskEdit::setStoredText(const QString& stored)
{
    if (inputMask().isEmpty()) {
        setText(stored);
        return;
    }
    setText(m_mask.shownText(stored));
    setCursorPosition(0);
}

bool MaskEdit::isComplete() const
{
    return inputMask().isEmpty() || m_mask.isComplete(displayText());
}

void MaskEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Entering a masked box from the keyboard: an empty box types from its first place, a
    // filled one is selected so that typing replaces it (as the platform's masked edit did).
    if (inputMask().isEmpty())
        return;
    const Qt::FocusReason r = event->reason();
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason ||
        r == Qt::OtherFocusReason) {
        if (m_mask.isBlank(displayText()))
            setCursorPosition(0);
        else
            selectAll();
    }
}

} // namespace varko
