/*
 * Turns a filter text into a list of column and value pairs with a small recursive-descent parser.
 * One cursor, m_pos, moves forward through the text: parse() loops over terms joined by "and",
 * term() reads a name, "=" and a literal, and convert() types the literal for its column. A syntax
 * or value error throws DatabaseError, so a caller gets a complete list or none. quoteFilterText
 * writes the quoted form that quoted() reads back.
 */
#include "data/Filter.h"

#include "data/DatabaseError.h"
#include "data/Values.h"

namespace varko {

namespace {

class FilterParser
{
public:
    // Holds references to both arguments, so they must outlive the parser; parseFilter creates and
    // uses it within one expression.
    FilterParser(const QString& text, const TableDef& table) : m_s(text), m_table(table) {}

    std::vector<FilterTerm> parse()
    {
        std::vector<FilterTerm> terms;
        skipBlanks();
        if (atEnd())
            return terms;
        for (;;) {
            terms.push_back(term());
            skipBlanks();
            if (atEnd())
                return terms;
            // A trailing "and" matches here, and the next term() then fails because it finds no
            // column name.
            if (!word("and"))
                error("esperava-se \"and\"");
        }
    }

private:
    FilterTerm term()
    {
        skipBlanks();
        const int start = m_pos;
        while (!atEnd() && (m_s[m_pos].isLetterOrNumber() || m_s[m_pos] == '_'))
            ++m_pos;
        const QString name = m_s.mid(start, m_pos - start);
        if (name.isEmpty())
            error("esperava-se o nome de uma coluna");
        const int col = m_table.indexOf(name);
        if (col < 0)
            throw DatabaseError(QString("Filtro inválido: a coluna \"%1\" não existe na tabela %2.")
                                    .arg(name, m_table.name));
        skipBlanks();
        if (atEnd() || m_s[m_pos] != '=')
            error("esperava-se \"=\"");
        ++m_pos;
        skipBlanks();
        const ColumnDef& def = m_table.columns[size_t(col)];
        FilterTerm t;
        t.column = col;
        if (atEnd())
            error("esperava-se um valor");
        if (m_s[m_pos] == '\'') {
            t.value = convert(def, quoted(), true);
        } else {
            const int vs = m_pos;
            // An unquoted value runs to the next blank, so "A=1and" yields the literal "1and",
            // which convert() refuses.
            while (!atEnd() && !m_s[m_pos].isSpace())
                ++m_pos;
            t.value = convert(def, m_s.mid(vs, m_pos - vs), false);
        }
        return t;
    }

    QVariant convert(const ColumnDef& def, const QString& literal, bool wasQuoted)
    {
        // Quoted literals skip this shape test. Unquoted ones must be True, False or number-like:
        // "-12.5" passes, while a lone "-" fails for want of a digit.
        if (!wasQuoted) {
            const bool isBool = literal.compare("True", Qt::CaseInsensitive) == 0 ||
                                literal.compare("False", Qt::CaseInsensitive) == 0;
            bool isNumber = !literal.isEmpty();
            int digits = 0;
            for (int i = 0; i < literal.size(); ++i) {
                const QChar c = literal[i];
                if (c.isDigit())
                    ++digits;
                else if (!((c == '-' && i == 0) || c == '.'))
                    isNumber = false;
            }
            if (!isBool && !(isNumber && digits > 0))
                error(QString("valor \"%1\" não reconhecido").arg(literal));
        }
        // The conversion's own error is replaced by one that names the literal and the column in
        // filter terms.
        try {
            return values::fromFilterLiteral(def, literal);
        } catch (const DatabaseError&) {
            throw DatabaseError(QString("Filtro inválido: \"%1\" não é um valor válido para %2.")
                                    .arg(literal, def.name));
        }
    }

    QString quoted()
    {
        ++m_pos; // opening quote
        QString out;
        for (;;) {
            if (atEnd())
                error("texto sem a aspa final");
            const QChar c = m_s[m_pos++];
            if (c == '\'') {
                // A doubled quote stands for one quote inside the text: 'D''Avila' gives D'Avila.
                // A single one ends the literal, with the cursor left just past it.
                if (!atEnd() && m_s[m_pos] == '\'') {
                    out += '\'';
                    ++m_pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    bool word(const char* w)
    {
        const QString ws = QString::fromLatin1(w);
        if (m_s.mid(m_pos, ws.size()).compare(ws, Qt::CaseInsensitive) != 0)
            return false;
        const int end = m_pos + int(ws.size());
        // The word must end at a blank or at the end of the text, so "android" is not read as
        // "and". The cursor moves only on a match.
        if (end < m_s.size() && !m_s[end].isSpace())
            return false;
        m_pos = end;
        return true;
    }

    void skipBlanks()
    {
        while (!atEnd() && m_s[m_pos].isSpace())
            ++m_pos;
    }
    bool atEnd() const { return m_pos >= m_s.size(); }

    [[noreturn]] void error(const QString& what) const
    {
        throw DatabaseError(QString("Filtro inválido (%1): %2").arg(what, m_s));
    }

    const QString& m_s;
    const TableDef& m_table;
    int m_pos = 0;
};

} // namespace

std::vector<FilterTerm> parseFilter(const QString& text, const TableDef& table)
{
    return FilterParser(text, table).parse();
}

QString quoteFilterText(const QString& text)
{
    QString t = text;
    // Inner quotes are doubled before the outer pair is added; otherwise the outer quotes would be
    // doubled too.
    t.replace('\'', "''");
    return '\'' + t + '\'';
}

} // namespace varko
