/*
 * Reads and edits an INI settings file as text, line by line. readValues turns the bytes into a
 * hash of full keys and raw values; textOf turns a raw value into the text it stands for, and
 * encoded does the reverse for withValue, which returns the whole file with one key set. Reading
 * and writing share the same decoding, section naming and comment tests, so a change to one of
 * those helpers alters both sides.
 */
#include "data/IniFile.h"

#include <QStringDecoder>
#include <QStringList>

namespace varko::ini {

namespace {

// A file written by a Windows editor of old may be in Latin-1 rather than UTF-8.
QString decoded(const QByteArray& bytes)
{
    // hasError() is known only once the bytes have been decoded, so the text is made first and
    // replaced on failure. Latin-1 gives every byte a character, so the second reading cannot
    // fail.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // A byte order mark left in would stand before the first '[' and keep isSection from seeing
    // that header.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The key's section as the file names it: top-level keys live in "[General]", and a section
// really named General is written "[%General]".
QString sectionName(const QString& header)
{
    if (header == QLatin1String("General"))
        return QString();
    if (header == QLatin1String("%General"))
        return QStringLiteral("General");
    return header;
}

bool isComment(const QString& line)
{
    return line.startsWith(';') || line.startsWith('#');
}

bool isSection(const QString& line)
{
    return line.startsWith('[') && line.endsWith(']');
}

QString fullKey(const QString& section, const QString& key)
{
    return section.isEmpty() ? key : section + '/' + key;
}

} // namespace

std::optional<QHash<QString, QString>> readValues(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    QHash<QString, QString> out;
    QString section;
    for (QString line : decoded(bytes).split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || isComment(line))
            continue;
        if (isSection(line)) {
            section = sectionName(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        // Split at the first '=', so "a=b=c" gives key "a" and value "b=c". A key met twice keeps
        // its last value.
        out.insert(fullKey(section, line.left(eq).trimmed()), line.mid(eq + 1).trimmed());
    }
    return out;
}

std::optional<QString> textOf(const QString& raw)
{
    if (raw.size() >= 2 && raw.startsWith('"') && raw.endsWith('"')) {
        // Quoted, as a value with commas or outer blanks is written: the usual escapes hold.
        QString out;
        const QString in = raw.mid(1, raw.size() - 2);
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QChar c = in[i];
            if (c != '\\' || i + 1 == in.size()) {
                out += c;
                continue;
            }
            const QChar n = in[i + 1];
            if (n == '\\' || n == '"')
                out += n;
            else if (n == 'n')
                out += '\n';
            else if (n == 'r')
                out += '\r';
            else if (n == 't')
                out += '\t';
            else {
                // An unknown escape keeps its backslash, and the next turn reads the following
                // character as usual: \d gives both characters.
                out += c;
                continue;
            }
            ++i;
        }
        return out;
    }
    // This test and the next come before the typed-value one, which would otherwise take
    // "@ByteArray(abc)" for a typed value. A doubled @ stands for one: "@@x" is "@x".
    if (raw.startsWith(QLatin1String("@@")))
        return raw.mid(1);
    if (raw.startsWith(QLatin1String("@ByteArray(")) && raw.endsWith(')'))
        return raw.mid(11, raw.size() - 12);
    if (raw.startsWith('@') && raw.endsWith(')') && raw.indexOf('(') > 1)
        return std::nullopt; // a typed value: a rectangle, a size, a serialised variant...
    // As written by hand: read whole; only a doubled backslash and an escaped quote, as a
    // program writes them, stand for one character.
    QString out = raw;
    out.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    out.replace(QLatin1String("\\\""), QLatin1String("\""));
    return out;
}

QString encoded(const QString& text)
{
    // Outer blanks would be lost to the trimming in readValues, and a leading @ or quote could be
    // read by textOf as a marker.
    bool quote = text != text.trimmed() || text.startsWith('@') || text.startsWith('"');
    for (const QChar c : text)
        quote = quote || c == ',' || c == ';' || c == '=' || c == '\\' || c == '"' ||
                c.unicode() < 0x20;
    if (!quote)
        return text;
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == '\\' || c == '"')
            out += '\\', out += c;
        else if (c == '\n')
            out += QLatin1String("\\n");
        else if (c == '\r')
            out += QLatin1String("\\r");
        else if (c == '\t')
            out += QLatin1String("\\t");
        else
            out += c;
    }
    return out + '"';
}

QByteArray withValue(const QByteArray& bytes, const QString& key, const QString& text)
{
    const qsizetype slash = key.lastIndexOf('/');
    const QString wantSection = slash < 0 ? QString() : key.left(slash);
    const QString name = key.mid(slash + 1);
    const QString header = wantSection.isEmpty()                     ? QStringLiteral("[General]")
                           : wantSection == QLatin1String("General") ? QStringLiteral("[%General]")
                                                                     : '[' + wantSection + ']';
    const QString newLine = name + '=' + encoded(text);

    QString all = decoded(bytes);
    // One CRLF anywhere makes the whole result CRLF; the work in between is done on plain line
    // feeds.
    const bool crlf = all.contains(QLatin1String("\r\n"));
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = all.split('\n');
    // A final line break leaves an empty last piece; it is dropped because the return adds one
    // break at the end. Empty bytes thus give no lines at all.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();

    QString section;
    qsizetype sectionEnd = -1; // after the last key line of the wanted section
    bool inWanted = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (isSection(line)) {
            section = sectionName(line.mid(1, line.size() - 2).trimmed());
            inWanted = section == wantSection;
            if (inWanted)
                sectionEnd = i + 1;
            continue;
        }
        if (!inWanted || line.isEmpty() || isComment(line))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == name) {
            lines[i] = newLine;
            return (lines.join(crlf ? "\r\n" : "\n") + (crlf ? "\r\n" : "\n")).toUtf8();
        }
        // Blank and comment lines do not move this mark, so a new key goes right after the last
        // key and before the blank line that parts it from the next section.
        sectionEnd = i + 1;
    }
    if (sectionEnd >= 0) {
        lines.insert(sectionEnd, newLine);
    } else {
        // A blank line parts the new section from what stands before it, unless the file is empty
        // or already ends in one.
        if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
            lines << QString();
        lines << header << newLine;
    }
    return (lines.join(crlf ? "\r\n" : "\n") + (crlf ? "\r\n" : "\n")).toUtf8();
}

} // namespace varko::ini
