// The settings file read and written line by line. A text value is read whole, whatever it
// holds (commas, semicolons, backslashes of a Windows path), quoted or not; writing one key
// leaves every other line of the file as it was.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace varko::ini {

// Every "Section/Key" of the file with its value as written, trimmed. A file that is not
// text (a NUL byte) gives nothing.
std::optional<QHash<QString, QString>> readValues(const QByteArray& bytes);

// The text a value stands for; nothing when it holds a value of another kind, such as the
// "@Rect(0 0 10 10)" or "@Variant(...)" of a typed setting.
std::optional<QString> textOf(const QString& raw);

// How `text` is written after "Key=": as it is, or quoted when it needs to be.
QString encoded(const QString& text);

// `bytes` with `key` ("Section/Key") set to `text`: its line replaced where it has one, else
// added to its section (a new section at the end when there is none).
QByteArray withValue(const QByteArray& bytes, const QString& key, const QString& text);

} // namespace varko::ini
