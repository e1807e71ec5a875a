// The pt-BR collator: every character becomes one or two collation elements (primary,
// secondary, tertiary weights); texts are compared element by element, one strength at a time.
#include "data/Collation.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace varko {

namespace {

// Primary weight regions; 0 means "ignored at primary strength".
constexpr quint32 BlankWeight = 1;
constexpr quint32 SymbolBase = 0x10;     // + code point (up to U+10FFFF)
constexpr quint32 DigitBase = 0x120000;  // + digit value
constexpr quint32 LetterBase = 0x130000; // + case-folded code point of the base letter

constexpr quint8 SmallLetter = 0;
constexpr quint8 Capital = 1;
constexpr quint8 Variant = 2; // a compatibility form; added to the case

struct Entry
{
    quint32 primary = 0;
    quint32 secondPrimary = 0; // the second letter of a ligature, else 0
    quint16 secondary = 0;     // up to two accents: the first in the high byte
    quint8 tertiary = 0;
};

// Accents in their collation order; other combining marks follow them by code point.
quint8 accentWeight(char32_t mark)
{
    static constexpr char32_t Ordered[] = {
        0x0301, // acute
        0x0300, // grave
        0x0306, // breve
        0x0302, // circumflex
        0x030C, // caron
        0x030A, // ring
        0x0308, // diaeresis
        0x030B, // double acute
        0x0303, // tilde
        0x0307, // dot above
        0x0327, // cedilla
        0x0328, // ogonek
        0x0304, // macron
    };
    for (quint8 i = 0; i < std::size(Ordered); ++i)
        if (Ordered[i] == mark)
            return i + 1;
    if (mark >= 0x0300 && mark <= 0x036F)
        return static_cast<quint8>(0x20 + (mark - 0x0300));
    return 0xF0;
}

// Letters with a stroke ("ø", "đ", "ł") and the dotless "ı", which Unicode does not decompose.
constexpr quint16 StrokeAccent = 14 << 8;
constexpr quint16 DotlessAccent = 15 << 8;

quint16 addAccent(quint16 secondary, quint8 accent)
{
    if ((secondary & 0xFF00) == 0)
        return static_cast<quint16>(accent << 8);
    if ((secondary & 0x00FF) == 0)
        return static_cast<quint16>(secondary | accent);
    return secondary;
}

Entry computeEntry(char32_t cp);

Entry letterEntry(char32_t letter, quint16 secondary = 0)
{
    Entry e;
    e.primary = LetterBase + QChar::toCaseFolded(letter);
    e.secondary = secondary;
    e.tertiary = QChar::isUpper(letter) || QChar::isTitleCase(letter) ? Capital : SmallLetter;
    return e;
}

// Latin letters that Unicode does not decompose but a reader sees as a letter with a mark
// (no second letter) or as two letters (the ligatures).
struct SpecialLetter
{
    char32_t code;
    char16_t base;
    char16_t second;
    quint16 accent;
};

constexpr SpecialLetter SpecialLetters[] = {
    {0x00D8, u'O', 0, StrokeAccent},  // Ø
    {0x00F8, u'o', 0, StrokeAccent},  // ø
    {0x0110, u'D', 0, StrokeAccent},  // Đ
    {0x0111, u'd', 0, StrokeAccent},  // đ
    {0x00D0, u'D', 0, StrokeAccent},  // Ð
    {0x00F0, u'd', 0, StrokeAccent},  // ð
    {0x0126, u'H', 0, StrokeAccent},  // Ħ
    {0x0127, u'h', 0, StrokeAccent},  // ħ
    {0x0141, u'L', 0, StrokeAccent},  // Ł
    {0x0142, u'l', 0, StrokeAccent},  // ł
    {0x0166, u'T', 0, StrokeAccent},  // Ŧ
    {0x0167, u't', 0, StrokeAccent},  // ŧ
    {0x0131, u'i', 0, DotlessAccent}, // ı
    {0x00DF, u's', u's', 0},          // ß
    {0x1E9E, u'S', u's', 0},          // ẞ
    {0x00E6, u'a', u'e', 0},          // æ
    {0x00C6, u'A', u'e', 0},          // Æ
    {0x0153, u'o', u'e', 0},          // œ
    {0x0152, u'O', u'e', 0},          // Œ
};

std::optional<Entry> specialLetter(char32_t cp)
{
    for (const SpecialLetter& s : SpecialLetters) {
        if (s.code != cp)
            continue;
        Entry e = letterEntry(s.base, s.accent);
        if (s.second != 0) {
            e.secondPrimary = letterEntry(s.second).primary;
            e.tertiary |= Variant;
        }
        return e;
    }
    return std::nullopt;
}

Entry computeEntry(char32_t cp)
{
    const QChar::Category category = QChar::category(cp);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing) {
        Entry e;
        e.secondary = static_cast<quint16>(accentWeight(cp) << 8);
        return e;
    }
    if (category == QChar::Other_Format)
        return {}; // ignored at every strength
    if (QChar::isSpace(cp) || category == QChar::Other_Control)
        return {BlankWeight, 0, 0, 0};
    if (const auto special = specialLetter(cp))
        return *special;

    const QChar::Decomposition tag = QChar::decompositionTag(cp);
    if (tag != QChar::NoDecomposition) {
        const QString parts = QChar::decomposition(cp);
        const QList<uint> points = parts.toUcs4();
        if (tag == QChar::Canonical && !points.isEmpty()) {
            // base letter and its accents, the base possibly decomposing again
            Entry e = computeEntry(points.front());
            for (qsizetype i = 1; i < points.size(); ++i)
                e.secondary = addAccent(e.secondary, accentWeight(points[i]));
            return e;
        }
        if (points.size() == 1) {
            Entry e = computeEntry(points.front());
            e.tertiary |= Variant;
            return e;
        }
        if (points.size() == 2 && QChar::isLetter(points[0]) && QChar::isLetter(points[1])) {
            Entry e = computeEntry(points[0]);
            e.secondPrimary = computeEntry(points[1]).primary;
            e.tertiary |= Variant;
            return e;
        }
    }
    if (category == QChar::Number_DecimalDigit)
        return {DigitBase + static_cast<quint32>(QChar::digitValue(cp)), 0, 0, 0};
    if (QChar::isLetter(cp))
        return letterEntry(cp);
    return {SymbolBase + cp, 0, 0, 0};
}

// The entries of U+0000..U+024F, computed once: the fast path of every comparison.
constexpr char32_t FastLimit = 0x250;

struct FastTables
{
    std::array<Entry, FastLimit> entries;
    // The primary weight of a character that makes exactly one element with a primary
    // weight, else 0 (ignorables, ligatures): what the lockstep loop below may step over.
    std::array<quint32, FastLimit> singlePrimary;
};

const FastTables& fastTables()
{
    static const FastTables tables = [] {
        FastTables t{};
        for (char32_t c = 0; c < FastLimit; ++c) {
            t.entries[c] = computeEntry(c);
            t.singlePrimary[c] = t.entries[c].secondPrimary == 0 ? t.entries[c].primary : 0;
        }
        return t;
    }();
    return tables;
}

// The length of the common beginning of a and b, never ending between the two halves of a
// surrogate pair. Identical characters make identical elements at every strength, so a
// comparison may start after it.
qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    qsizetype i = 0;
    // four characters at a time
    for (; i + 4 <= n; i += 4) {
        quint64 wa;
        quint64 wb;
        std::memcpy(&wa, pa + i, sizeof wa);
        std::memcpy(&wb, pb + i, sizeof wb);
        if (wa != wb)
            break;
    }
    while (i < n && pa[i] == pb[i])
        ++i;
    if (i > 0 && QChar::isHighSurrogate(pa[i - 1]))
        --i;
    return i;
}

// Walks the collation elements of a text.
class Elements
{
public:
    explicit Elements(QStringView text)
        : m_p(text.utf16()), m_end(text.utf16() + text.size()), m_fast(fastTables().entries.data())
    {}

    // The next element; false at the end of the text.
    bool next(Entry& out)
    {
        if (m_pending) {
            out = m_second;
            m_pending = false;
            return true;
        }
        if (m_p == m_end)
            return false;
        char32_t c = *m_p++;
        if (c < FastLimit) {
            out = m_fast[c];
        } else {
            if (QChar::isHighSurrogate(c) && m_p != m_end && QChar::isLowSurrogate(*m_p))
                c = QChar::surrogateToUcs4(static_cast<char16_t>(c), *m_p++);
            out = computeEntry(c);
        }
        if (out.secondPrimary != 0) {
            m_second = out;
            m_second.primary = out.secondPrimary;
            m_pending = true;
        }
        return true;
    }

    // The next primary weight, skipping elements ignored at primary strength; 0 at the end.
    quint32 nextPrimary()
    {
        Entry e;
        while (next(e))
            if (e.primary != 0)
                return e.primary;
        return 0;
    }

    // The next secondary weight + 1 (every element but the fully ignored); 0 at the end.
    quint32 nextSecondary()
    {
        Entry e;
        while (next(e))
            if (e.primary != 0 || e.secondary != 0)
                return e.secondary + 1u;
        return 0;
    }

    // The next tertiary weight + 1 of an element with a primary weight; 0 at the end.
    quint32 nextTertiary()
    {
        Entry e;
        while (next(e))
            if (e.primary != 0)
                return e.tertiary + 1u;
        return 0;
    }

private:
    const char16_t* m_p;
    const char16_t* m_end;
    const Entry* m_fast;
    Entry m_second;
    bool m_pending = false;
};

template <quint32 (Elements::*NextWeight)()> int compareAt(QStringView a, QStringView b)
{
    Elements ea(a);
    Elements eb(b);
    while (true) {
        const quint32 wa = (ea.*NextWeight)();
        const quint32 wb = (eb.*NextWeight)();
        if (wa != wb)
            return wa < wb ? -1 : 1;
        if (wa == 0)
            return 0;
    }
}

// Primary strength. Most pairs of names differ in their first few characters, mostly plain
// letters: a lockstep loop over both texts settles them without the element walker.
int comparePrimary(QStringView a, QStringView b, const quint32* single)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    qsizetype i = commonPrefix(a, b);
    for (; i < n; ++i) {
        const char16_t ca = pa[i];
        const char16_t cb = pb[i];
        if (ca == cb) {
            if (QChar::isHighSurrogate(ca))
                break;
            continue;
        }
        if (ca >= FastLimit || cb >= FastLimit)
            break;
        const quint32 wa = single[ca];
        const quint32 wb = single[cb];
        if (wa == 0 || wb == 0)
            break;
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return compareAt<&Elements::nextPrimary>(a.mid(i), b.mid(i));
}

} // namespace

int ptBrCompare(QStringView a, QStringView b)
{
    if (const int c = comparePrimary(a, b, fastTables().singlePrimary.data()))
        return c;
    const qsizetype common = commonPrefix(a, b);
    const QStringView restA = a.mid(common);
    const QStringView restB = b.mid(common);
    if (const int c = compareAt<&Elements::nextSecondary>(restA, restB))
        return c;
    if (const int c = compareAt<&Elements::nextTertiary>(restA, restB))
        return c;
    const int c = restA.compare(restB);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int ptBrComparePrimary(QStringView a, QStringView b)
{
    return comparePrimary(a, b, fastTables().singlePrimary.data());
}

int primaryComparePrefix(QStringView text, QStringView prefix)
{
    Elements et(text);
    Elements ep(prefix);
    while (true) {
        const quint32 wp = ep.nextPrimary();
        if (wp == 0)
            return 0;
        const quint32 wt = et.nextPrimary();
        if (wt != wp)
            return wt < wp ? -1 : 1; // also when text ends first (wt 0)
    }
}

bool ptBrStartsWithPrimary(QStringView text, QStringView prefix)
{
    return primaryComparePrefix(text, prefix) == 0;
}

QStringList primaryWords(QStringView text)
{
    QStringList out;
    QString word;
    Elements e(text);
    for (quint32 w = e.nextPrimary();; w = e.nextPrimary()) {
        if (w >= LetterBase) {
            const char32_t letter = w - LetterBase;
            if (QChar::requiresSurrogates(letter)) {
                word += QChar(QChar::highSurrogate(letter));
                word += QChar(QChar::lowSurrogate(letter));
            } else {
                word += QChar(char16_t(letter));
            }
            continue;
        }
        if (w >= DigitBase && w < DigitBase + 10) {
            word += QChar(char16_t(u'0' + (w - DigitBase)));
            continue;
        }
        if (!word.isEmpty())
            out << word;
        word.clear();
        if (w == 0)
            return out;
    }
}

namespace {

// Packs the first 8 * count primary weights of a text, eight to a number, first number first.
void packPrimaryWeights(QStringView text, bool fillHigh, quint64* keys, int count)
{
    // Each weight in one byte, keeping the order: the blank, the ASCII symbols, the digits
    // and the letters a to z each have a code of their own; every other weight shares one
    // code with its neighbours in the order, and then the key ends there (what follows a
    // shared code could otherwise put a text before one that sorts ahead of it).
    struct Code
    {
        quint32 value;
        bool exact;
    };
    const auto code = [](quint32 w) -> Code {
        if (w == BlankWeight)
            return {1, true};
        if (w < SymbolBase)
            return {2, false};
        if (w < SymbolBase + 0x80)
            return {3 + (w - SymbolBase), true};
        if (w < DigitBase)
            return {131, false};
        if (w < DigitBase + 10)
            return {132 + (w - DigitBase), true};
        if (w < LetterBase + 'a')
            return {142, false};
        if (w <= LetterBase + 'z')
            return {143 + (w - LetterBase - 'a'), true};
        return {169, false};
    };
    const int total = 8 * count;
    const auto put = [&](int n, quint64 byte) { keys[n / 8] = (keys[n / 8] << 8) | byte; };
    std::fill(keys, keys + count, 0);
    Elements e(text);
    int n = 0;
    while (n < total) {
        const quint32 w = e.nextPrimary();
        if (w == 0)
            break;
        const Code c = code(w);
        put(n++, c.value);
        // Whatever follows a shared code cannot be told apart: the same filling for every
        // such text.
        if (!c.exact)
            break;
    }
    for (; n < total; ++n)
        put(n, fillHigh ? 0xff : 0);
}

} // namespace

quint64 primaryKey(QStringView text, bool fillHigh)
{
    quint64 key = 0;
    packPrimaryWeights(text, fillHigh, &key, 1);
    return key;
}

PrimaryKeys primaryKeys(QStringView text)
{
    quint64 keys[2];
    packPrimaryWeights(text, false, keys, 2);
    return {keys[0], keys[1]};
}

} // namespace varko
