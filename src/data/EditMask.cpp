// The edit-mask engine: parses the notation once into places, then maps between what the
// masked box shows and what the column stores.
#include "data/EditMask.h"

namespace varko {

namespace {

// Characters that QLineEdit's input masks read as meta characters; as literals of our
// masks they are escaped. ("[]{}" are reserved by Qt; a literal ";" cannot be carried by a
// Qt mask at all, since Qt ends the mask at its first ";". None of the system's masks has one.)
const QString kQtMeta = QStringLiteral("AaNnXx90DdHhBb#><!\\[]{}");

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

} // namespace

bool EditMask::accepts(Kind kind, QChar c)
{
    switch (kind) {
    case Kind::RequiredDigit:
    case Kind::OptionalDigit:
        return c.isDigit();
    case Kind::DigitOrSign:
        return c.isDigit() || c == QChar('+') || c == QChar('-');
    case Kind::RequiredAlnum:
    case Kind::OptionalAlnum:
        return isAsciiLetterOrDigit(c);
    case Kind::Literal:
        break;
    }
    return false;
}

EditMask::EditMask(const QString& mask) : m_mask(mask)
{
    // The body ends at the first ";" that no backslash escapes.
    QString body;
    int i = 0;
    for (; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == QChar('\\') && i + 1 < mask.size()) {
            body += c;
            body += mask.at(++i);
            continue;
        }
        if (c == QChar(';'))
            break;
        body += c;
    }
    if (i < mask.size()) {
        const QString rest = mask.mid(i + 1); // "1;_"
        const int semi = rest.indexOf(QChar(';'));
        const QString save = semi < 0 ? rest : rest.left(semi);
        m_saveLiterals = save.trimmed() != QStringLiteral("0");
        if (semi >= 0 && semi + 1 < rest.size())
            m_blank = rest.at(semi + 1);
    }

    if (body.startsWith(QChar('!'))) {
        m_blanksFirst = true;
        body.remove(0, 1);
    }
    m_body = body;

    for (int k = 0; k < body.size(); ++k) {
        const QChar c = body.at(k);
        if (c == QChar('\\') && k + 1 < body.size()) {
            m_places.append({Kind::Literal, body.at(++k)});
            continue;
        }
        switch (c.unicode()) {
        case '0':
            m_places.append({Kind::RequiredDigit, QChar()});
            break;
        case '9':
            m_places.append({Kind::OptionalDigit, QChar()});
            break;
        case '#':
            m_places.append({Kind::DigitOrSign, QChar()});
            break;
        case 'A':
            m_places.append({Kind::RequiredAlnum, QChar()});
            break;
        case 'a':
            m_places.append({Kind::OptionalAlnum, QChar()});
            break;
        default:
            m_places.append({Kind::Literal, c});
            break;
        }
    }
}

QString EditMask::qtInputMask() const
{
    if (m_places.isEmpty())
        return {};
    QString qt;
    for (const Place& p : m_places) {
        switch (p.kind) {
        case Kind::RequiredDigit:
            qt += QChar('9');
            break;
        case Kind::OptionalDigit:
            qt += QChar('0');
            break;
        case Kind::DigitOrSign:
            qt += QChar('#');
            break;
        // Qt's N and n are an ASCII letter or digit, required or not.
        case Kind::RequiredAlnum:
            qt += QChar('N');
            break;
        case Kind::OptionalAlnum:
            qt += QChar('n');
            break;
        case Kind::Literal:
            if (kQtMeta.contains(p.literal))
                qt += QChar('\\');
            qt += p.literal;
            break;
        }
    }
    qt += QChar(';');
    qt += m_blank;
    return qt;
}

bool EditMask::fitsLayout(const QString& text) const
{
    if (text.size() != m_places.size())
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const Place& p = m_places.at(i);
        if (p.kind == Kind::Literal && text.at(i) != p.literal)
            return false;
    }
    return true;
}

QString EditMask::shownText(const QString& stored) const
{
    if (m_places.isEmpty())
        return stored;

    const int n = int(m_places.size());
    QString out(n, m_blank);
    for (int i = 0; i < n; ++i) {
        if (m_places.at(i).kind == Kind::Literal)
            out[i] = m_places.at(i).literal;
    }

    auto put = [&](int i, QChar c) {
        out[i] = isTyped(c) && accepts(m_places.at(i).kind, c) ? c : m_blank;
    };

    if (fitsLayout(stored)) {
        for (int i = 0; i < n; ++i) {
            if (m_places.at(i).kind != Kind::Literal)
                put(i, stored.at(i));
        }
        return out;
    }

    // A text in another layout (stored without literals, or shorter): its characters fill
    // the typed places in order, from the start, or with "!" from the end. Where literals
    // are saved, a character equal to the literal of the place reached is that literal;
    // where they are not, every stored character is a typed place's (a stored blank or
    // digit that equals a literal is still the typed place's).
    const int m = int(stored.size());
    const auto isStoredLiteral = [&](int i, int j) {
        return m_saveLiterals && stored.at(j) == m_places.at(i).literal;
    };
    if (!m_blanksFirst) {
        int j = 0;
        for (int i = 0; i < n && j < m; ++i) {
            if (m_places.at(i).kind == Kind::Literal) {
                if (isStoredLiteral(i, j))
                    ++j;
                continue;
            }
            put(i, stored.at(j++));
        }
    } else {
        int j = m - 1;
        for (int i = n - 1; i >= 0 && j >= 0; --i) {
            if (m_places.at(i).kind == Kind::Literal) {
                if (isStoredLiteral(i, j))
                    --j;
                continue;
            }
            put(i, stored.at(j--));
        }
    }
    return out;
}

bool EditMask::isBlank(const QString& shown) const
{
    if (m_places.isEmpty())
        return shown.isEmpty();
    const QString s = fitsLayout(shown) ? shown : shownText(shown);
    for (int i = 0; i < s.size(); ++i) {
        if (m_places.at(i).kind != Kind::Literal && isTyped(s.at(i)))
            return false;
    }
    return true;
}

QString EditMask::storedText(const QString& shown) const
{
    if (m_places.isEmpty())
        return shown;
    const QString s = fitsLayout(shown) ? shown : shownText(shown);
    if (isBlank(s))
        return {};

    QString out;
    for (int i = 0; i < s.size(); ++i) {
        const Place& p = m_places.at(i);
        if (p.kind == Kind::Literal) {
            if (m_saveLiterals)
                out += p.literal;
        } else {
            out += isTyped(s.at(i)) ? s.at(i) : QChar(' ');
        }
    }
    if (!m_saveLiterals) {
        if (m_blanksFirst) {
            int k = 0;
            while (k < out.size() && out.at(k) == QChar(' '))
                ++k;
            out.remove(0, k);
        } else {
            int k = int(out.size());
            while (k > 0 && out.at(k - 1) == QChar(' '))
                --k;
            out.truncate(k);
        }
    }
    return out;
}

bool EditMask::isComplete(const QString& shown) const
{
    if (m_places.isEmpty())
        return true;
    const QString s = fitsLayout(shown) ? shown : shownText(shown);
    for (int i = 0; i < s.size(); ++i) {
        const Kind k = m_places.at(i).kind;
        if ((k == Kind::RequiredDigit || k == Kind::RequiredAlnum) && !accepts(k, s.at(i)))
            return false;
    }
    return true;
}

} // namespace varko
