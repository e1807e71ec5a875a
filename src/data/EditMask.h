// The edit-mask notation of the forms ("00000\-9999;1;_", "!##\/##\/##;1;_"): which
// characters the user may type at each place, the literals shown between them, whether
// the literals are saved with the digits, and the blank character shown in empty places.
#pragma once

#include <QString>

namespace varko {

class EditMask
{
public:
    EditMask() = default;
    explicit EditMask(const QString& mask);

    bool isEmpty() const { return m_mask.isEmpty(); }
    const QString& mask() const { return m_mask; }
    bool saveLiterals() const { return m_saveLiterals; }
    QChar blank() const { return m_blank; }

    // The same mask in QLineEdit's input-mask notation (its 9 and 0 are the other way round).
    QString qtInputMask() const;
    // The text the masked box shows for a stored value (blanks where nothing was typed).
    QString shownText(const QString& stored) const;
    // What the column stores for the text the box shows: with or without the literals,
    // blanks for untyped places; the empty text when nothing at all was typed.
    QString storedText(const QString& shown) const;
    // Whether every required place of the shown text is filled.
    bool isComplete(const QString& shown) const;

private:
    QString m_mask;
    QString m_body;
    bool m_saveLiterals = true;
    QChar m_blank = QChar('_');
};

} // namespace varko
