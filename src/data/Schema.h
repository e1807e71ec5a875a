// The five tables of VARKO, their columns in order and their types, and the DDL that
// creates them on SQLite and PostgreSQL. Tables and forms read column types from here.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace varko {

enum class ColumnType
{
    Counter,  // integer key that the database assigns on insert
    Text,     // Text(n): at most `size` characters
    Memo,     // long text
    DateTime, // date and time of day, without a time zone
    Currency, // Money: ten-thousandths
    Integer,  // 32-bit signed
    Double,   // 64-bit floating point
    Boolean,  // Yes/No: never empty, False unless written
};

struct ColumnDef
{
    QString name;
    ColumnType type;
    int size = 0; // characters, for Text only
};

struct TableDef
{
    QString name;
    std::vector<ColumnDef> columns; // in column order; the first is the Counter key

    const ColumnDef* column(const QString& name) const;
    int indexOf(const QString& name) const;
    const ColumnDef& key() const { return columns.front(); }
};

enum class Engine
{
    SQLite,
    PostgreSQL
};

namespace schema {

const std::vector<TableDef>& tables();
// The table of that name (case-insensitive, as the database treats names), or nullptr.
const TableDef* table(const QString& name);
// The five tables and the index of the first version of the structure, as the first
// program made them; they never change (SchemaVersions.h adds what later versions have).
QStringList tableStatements(Engine engine);
// Every statement that makes an empty database one of the current version, in order: the
// five tables, what each later version adds, and the row that records the version.
QStringList createStatements(Engine engine);

} // namespace schema
} // namespace varko
