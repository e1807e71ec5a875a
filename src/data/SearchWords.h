// The words the order search finds orders by, kept in two tables of their own beside the five:
// the words of each order's client name and of its equipment and problem texts, and the
// digits of each client's CPF, CNPJ and telephone. Words are folded as the registers'
// locators compare names (Collation.h: case and accents ignored) and compared as plain
// code points on both engines, so that a prefix of a word is one range of a B-tree index.
// The program writes them in the same transaction as each write of the texts they come from.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "data/Schema.h"

namespace varko {

class Connection;

namespace searchwords {

// (Palavra, Cod_Ordem): a word of an order's Cod_Cliente, Desc_Equip or Desc_Prob, or of
// its intake's brand, model or serial (Intake.h).
const TableDef& orderWordsTable();
// (Palavra, Codigo_Cliente): the digits of a client's CPF, CGC or Fone.
const TableDef& clientWordsTable();

// The version of the structure that adds the words' tables.
constexpr int kVersion = 4;

// Words are kept up to this many characters; a longer one (and a longer prefix searched
// for) is cut there.
constexpr int kMaxWord = 40;

// The words of an order, each once, in the order they first appear.
QStringList orderWords(const QString& client, const QString& equipment, const QString& problem);
// The digits a client is found by: those of the CPF, of the CNPJ and of the telephone, and
// the telephone's own number without its area code ("(81) 3333-4444": "8133334444" and
// "33334444").
QStringList clientWords(const QString& cpf, const QString& cnpj, const QString& phone);
// The digits of a text, everything else left out.
QString digitsOf(QStringView text);
// A word cut to kMaxWord characters.
QString cut(const QString& word);
// The least text above every text that begins with `prefix` (code point order): the words
// that begin with it are those >= prefix and < prefixEnd(prefix).
QString prefixEnd(const QString& prefix);

// After a write of a row of `table` (inside the write's transaction): when the table is the
// orders', the intake's (keyed by the order) or the clients' and `columns` (indexes of schema
// columns; all when empty) touch the texts the words come from, the row's words are written again
// from what is stored now (none when the row is gone). Nothing is written in a database of a
// version before the words.
void rowWritten(Connection& c, const TableDef& table, const QVariant& key,
                const std::vector<int>& columns = {});

// Inside a transaction: the words of every stored order and client, into tables that hold
// none yet (the upgrade that adds them, a copy of a database).
void fillAll(Connection& c);

} // namespace searchwords
} // namespace varko
