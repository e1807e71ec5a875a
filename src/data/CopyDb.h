// Carries every row of the five tables, and of the tables later versions added, from one
// database to another (SQLite to PostgreSQL and back), for a shop that moves its data to a
// server or back to one PC.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace varko {

struct CopiedTable
{
    QString name;
    qint64 rows = 0;
};

struct CopyReport
{
    // The five, in schema order, then the tables later versions added that the source has.
    std::vector<CopiedTable> tables;
    qint64 ordersChecked = 0; // orders whose total and items agree on both sides
    // Texts carried with U+FFFD in place of bytes that were not valid UTF-8 (only when told
    // to): "table, registro N, coluna C".
    QStringList replacedTexts;
};

struct CopyOptions
{
    // A text whose bytes are not valid UTF-8 stops the copy unless this is set; then it is
    // carried with U+FFFD in place of each broken sequence, and the report lists it.
    bool replaceInvalidText = false;
};

// Told as rows are written: the table, the rows written so far and its rows in all.
using CopyProgress = std::function<void(const QString& table, qint64 done, qint64 total)>;

// Copies every row with its number; each counter then gives the number the source would
// have given next. The source is opened read-only and read as it stood when the copy began.
// The target gets the tables and indexes of the program's version of the structure (an empty
// database of an older version is brought up to it) and must hold no row; it is written in one
// transaction, which commits only once every table's row count and every order's total and
// items agree with the source. A source or target that a newer program wrote is refused.
// Throws DatabaseError, and then nothing is written.
CopyReport copyDatabase(const QString& fromUrl, const QString& toUrl,
                        const CopyProgress& progress = {}, const CopyOptions& options = {});

} // namespace varko
