// The one error type of the data layer: database failures and values a field refuses.
// The handler guard of the forms catches it and shows its text in the standard error box.
#pragma once

#include <QString>
#include <stdexcept>

namespace varko {

class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A typed text that does not suit its column ("'31/02/2026' não é uma data válida para
// Data_Cad"). It is a DatabaseError so that the same guard reports it.
class ConversionError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// A row that another copy of the program changed or deleted after it was read: the write was
// refused and nothing of it was stored, so what the table holds may be shown as stored.
class RowChangedError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// The numbering of a table's rows reached the largest number its counter column holds
// (2147483647, a 32-bit integer on both engines): a new row is refused, nothing of it stored.
inline QString counterLimitText()
{
    return QStringLiteral("a numeração desta tabela chegou ao maior número que o programa "
                          "guarda (2147483647); o novo registro não foi gravado");
}

} // namespace varko
