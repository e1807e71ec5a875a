// The one pt-BR collator of the program. Rows are sorted here, not by the database, so that
// SQLite and PostgreSQL list them in the same order.
//
// Strengths, compared one after the other:
//   primary    the letters without case or accent. Blanks come first, then punctuation and
//              symbols (by code point), then digits, then letters: "Ana Maria" < "Ana-Maria"
//              < "Ana1" < "Anabela". "ç" is "c", "ã" is "a", "ø" is "o", "ı" is "i"; the
//              ligatures "ß", "æ", "œ" (and compatibility forms such as "ĳ") count as the two
//              letters they stand for. Letters outside Latin follow the Latin ones, by their
//              case-folded code point. Format characters (soft hyphen, zero-width blanks)
//              are ignored.
//   secondary  accents: the unaccented letter first, then its accented forms, in the order
//              acute, grave, breve, circumflex, caron, ring, diaeresis, double acute, tilde,
//              dot, cedilla, ogonek, macron; so "e" < "é" < "ê" < "f", "a" < "á" < "â" < "ã".
//              Compared from the start of the text. A separate combining mark (decomposed
//              text) weighs like an accent but is not made equal to its precomposed letter.
//   tertiary   case: the small letter before the capital ("ana" < "Ana"); a compatibility
//              form ("ª", "²", "ß") after both.
//   last       the UTF-16 code units, so that only identical texts compare equal and every
//              sort gives the same order.
//
// Comparing allocates nothing for text in Latin-1 and Latin Extended-A/B (up to U+024F);
// other characters take a slower path through Qt's character tables.
#pragma once

#include <QStringList>
#include <QStringView>

namespace varko {

// The full order: <0, 0 (only for identical texts) or >0.
int ptBrCompare(QStringView a, QStringView b);
// Primary strength only: case and accents ignored; "JOSÉ" and "jose" compare 0.
int ptBrComparePrimary(QStringView a, QStringView b);
// Whether `text` begins with `prefix` at primary strength ("Conceição" begins with "CONC").
bool ptBrStartsWithPrimary(QStringView text, QStringView prefix);
// Compares the beginning of `text` with `prefix` at primary strength: 0 when text begins
// with prefix, else the sign of ptBrComparePrimary(text, prefix). Over rows sorted by
// ptBrCompare (or ptBrComparePrimary) it is <0 before the rows that begin with prefix, 0 on
// them and >0 after them: the predicate of a binary search for the first such row.
int primaryComparePrefix(QStringView text, QStringView prefix);

// The words of a text as the search finds them: each run of letters and digits, with case
// and accents taken away as at primary strength ("Conceição" is "conceicao", "ß" is "ss", "Ø"
// is "o"). Blanks, punctuation and symbols end a word; characters ignored at primary strength
// (a separate accent, a soft hyphen) are left out of it. Two texts equal at primary strength
// give the same words.
QStringList primaryWords(QStringView text);

// For std::sort and friends.
struct PtBrLess
{
    bool operator()(QStringView a, QStringView b) const { return ptBrCompare(a, b) < 0; }
};

// The first eight primary weights of a text packed into one number, so that a sorted run
// of texts can be searched on plain integers before any text is read. The packing keeps the
// order (a text before another never gets a bigger key); texts shorter than eight weights
// are filled with 0, or with the largest value when `fillHigh` is set (the upper bound of
// a prefix). Equal keys say nothing; only the texts can tell those apart.
quint64 primaryKey(QStringView text, bool fillHigh = false);

// The first sixteen primary weights packed in the same way: `first` is primaryKey(text),
// `second` the next eight weights. Compared first by `first`, then by `second`, they keep
// the order as primaryKey does, and tell apart many more texts that share their beginning.
struct PrimaryKeys
{
    quint64 first;
    quint64 second;
};
PrimaryKeys primaryKeys(QStringView text);

} // namespace varko
