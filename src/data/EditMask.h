// The edit-mask notation of the forms ("00000\-9999;1;_", "!##\/##\/##;1;_"): which
// characters the user may type at each place, the literals shown between them, whether
// the literals are saved with the digits, and the blank character shown in empty places.
//
// Body: "0" a required digit, "9" an optional digit, "#" an optional digit or sign (+/-),
// "A" a required letter or digit, "a" an optional letter or digit (A to Z and 0 to 9; the
// box's letter case decides capitals or small letters), "\" makes the next character a
// literal, any other character is a literal; a leading "!"
// keeps the blank places of a shorter entry at the start instead of the end. Then ";1" or
// ";0" (literals saved with the digits or not; 1 when left out) and ";_" (the blank
// character; "_" when left out).
//
// Stored texts: untyped places are stored as spaces, as the platform's masked edit did;
// a box where nothing at all was typed stores the empty text. Without saved literals the
// blanks at the end (with "!": at the start) are dropped, so a shorter entry is stored
// shorter, and shownText() puts a shorter stored text back at the end (with "!": at the
// start) of the mask.
#pragma once

#include <QList>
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
    // The leading "!": blanks of a shorter entry at the start.
    bool blanksFirst() const { return m_blanksFirst; }
    // Number of places the box shows (typed places and literals).
    int length() const { return int(m_places.size()); }

    // The same mask in QLineEdit's input-mask notation (its 9 and 0 are the other way round).
    QString qtInputMask() const;
    // The text the masked box shows for a stored value (blanks where nothing was typed).
    QString shownText(const QString& stored) const;
    // What the column stores for the text the box shows: with or without the literals,
    // blanks for untyped places; the empty text when nothing at all was typed.
    QString storedText(const QString& shown) const;
    // Whether every required place of the shown text is filled.
    bool isComplete(const QString& shown) const;
    // Whether nothing was typed into any place of the shown text.
    bool isBlank(const QString& shown) const;

private:
    enum class Kind
    {
        Literal,
        RequiredDigit,
        OptionalDigit,
        DigitOrSign,
        RequiredAlnum,
        OptionalAlnum
    };
    struct Place
    {
        Kind kind;
        QChar literal; // Literal places only
    };

    bool fitsLayout(const QString& text) const;
    static bool accepts(Kind kind, QChar c);
    bool isTyped(QChar c) const { return c != m_blank && c != QChar(' '); }

    QString m_mask;
    QString m_body;
    bool m_saveLiterals = true;
    QChar m_blank = QChar('_');
    bool m_blanksFirst = false;
    QList<Place> m_places;
};

} // namespace varko
