/*
 * Runs SQL on a PostgreSQL server through libpq's asynchronous calls, so that waiting::tick() can
 * be called while the server is silent. run() and write() go through execute() and get text
 * answers; read() asks for binary rows one by one, which PgRow hands to the pgcodec decoders.
 * execute(), read(), begin() and beginRead() first call reconnectIfLost(), and connect() gives
 * each new connection its settings, user and LISTEN again. m_reading and m_waiting mark the
 * connection as busy, and enter() then refuses another statement. m_inTransaction, m_lost and
 * m_timedOut decide whether a failed statement is repeated and what the person is told.
 */
#include "data/PgSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QUrl>
#include <chrono>
#include <poll.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

#include "data/DatabaseError.h"
#include "data/Money.h"
#include "data/PgCodec.h"
#include "data/SchemaVersions.h"
#include "data/Values.h"
#include "data/Waiting.h"

Q_LOGGING_CATEGORY(lcPostgres, "varko.data.postgresql")

namespace varko {

namespace {

// PostgreSQL's type numbers (pg_type.oid) that the codecs read.
using pgcodec::kBool, pgcodec::kInt8, pgcodec::kInt2, pgcodec::kInt4, pgcodec::kText,
    pgcodec::kFloat8, pgcodec::kTimestamp, pgcodec::kNumeric;
constexpr Oid kName = 19, kFloat4 = 700, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
              kTimestampTz = 1184;

bool isTextType(Oid oid)
{
    return oid == kText || oid == kVarchar || oid == kBpchar || oid == kName;
}

// What the user reads when the server cannot be reached.
QString unreachableText(const QString& server)
{
    return QString("O servidor do banco de dados %1 não está acessível.\rVerifique a rede e se o "
                   "servidor está ligado, e tente novamente.")
        .arg(server);
}

// A server that answered and refused the login (or has no such database or user): told as such
// also when the program connects again after a lost connection, never as a server out of reach.
class LoginRefused : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// Where libpq takes a password from when the address has none: PGPASSWORD, else the user's
// password file (PGPASSFILE, by default ~/.pgpass), which libpq ignores, with an English
// warning on the terminal, when others may read it or it is not a plain file.
struct PasswordSource
{
    bool fromEnvironment = false;
    QString passFile;
    // Stays false when PGPASSWORD is set or the file does not exist, so that the texts do not
    // blame a file that played no part.
    bool passFileIgnored = false;
};

PasswordSource passwordSource()
{
    PasswordSource p;
    p.fromEnvironment = !qEnvironmentVariableIsEmpty("PGPASSWORD");
    p.passFile = qEnvironmentVariable("PGPASSFILE");
    if (p.passFile.isEmpty())
        p.passFile = QDir::homePath() + "/.pgpass";
    struct stat st
    {
    };
    // The file matters only without PGPASSWORD. When it does not exist, stat() fails and nothing
    // was ignored. One permission bit for the group or for others is enough to flag it: mode 0600
    // passes, 0640 does not.
    if (!p.fromEnvironment && ::stat(QFile::encodeName(p.passFile).constData(), &st) == 0)
        p.passFileIgnored = !S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    return p;
}

// What a person reads when the server refused the login, with what to do; empty when `why`
// (libpq's English, which goes to the log) tells of something else.
QString authenticationText(const QString& why, const QUrl& u, const QString& server,
                           const PasswordSource& source)
{
    const QString user = u.userName().isEmpty() ? qEnvironmentVariable("USER") : u.userName();
    const QString file = source.passFile;
    // The password file's own layout, host:port:database:user:password, so that the person can
    // copy the line. The port is 5432 when the address has none, and mid(1) drops the path's
    // slash: "/loja" becomes "loja".
    const QString line = QString("%1:%2:%3:%4:SENHA")
                             .arg(u.host(), QString::number(u.port(5432)), u.path().mid(1), user);
    const QString howTo =
        QString("Grave a senha no arquivo %1, numa linha assim:\r%2\rdeixe o arquivo só para "
                "você (chmod 600 %1), ou informe a senha na variável de ambiente PGPASSWORD.")
            .arg(file, line);
    // The tests look for libpq's English wording and go from the narrow to the broad. "password
    // authentication failed" contains "authentication failed", and both contain words that the
    // last test looks for, so a broad test moved up would hide the more helpful texts below it.
    if (why.contains("no password supplied", Qt::CaseInsensitive)) {
        QString text = QString("O servidor do banco de dados %1 pediu a senha do usuário %2 e "
                               "nenhuma senha foi informada.\r")
                           .arg(server, user);
        // Someone may already have the right line in the file; without this sentence they would
        // not learn why it was not used.
        if (source.passFileIgnored)
            text += QString("O arquivo %1 foi ignorado porque outros usuários do computador "
                            "podem lê-lo (ou ele não é um arquivo comum): execute chmod 600 "
                            "%1.\r")
                        .arg(file);
        return text + howTo;
    }
    if (why.contains("password authentication failed", Qt::CaseInsensitive))
        return QString("O servidor do banco de dados %1 recusou a senha do usuário %2.\r")
                   .arg(server, user) +
               (source.fromEnvironment
                    ? QString("A senha veio da variável de ambiente PGPASSWORD: confira-a.")
                    : QString("Confira a senha na linha %1 do arquivo %2 (ou informe a senha "
                              "na variável de ambiente PGPASSWORD).")
                          .arg(line, file));
    if (why.contains("no pg_hba.conf entry", Qt::CaseInsensitive))
        return QString("O servidor do banco de dados %1 não aceita conexões deste computador "
                       "para o usuário %2 no banco %3.\rO administrador do servidor deve "
                       "permitir a entrada no arquivo pg_hba.conf do servidor (por exemplo, "
                       "uma linha \"host %3 %2 ENDEREÇO/32 scram-sha-256\") e recarregar a "
                       "configuração dele.")
            .arg(server, user, u.path().mid(1));
    // A refused password was answered above, so this is about another login method. With peer or
    // ident the server compares the system's user name with the database's, and typing another
    // password would not help.
    if (why.contains("authentication failed", Qt::CaseInsensitive))
        return QString("O servidor do banco de dados %1 recusou o usuário %2 (%3).\rO "
                       "administrador do servidor deve permitir a entrada dele com senha "
                       "(scram-sha-256) no arquivo pg_hba.conf.")
            .arg(server, user,
                 why.contains("peer", Qt::CaseInsensitive) ||
                         why.contains("ident", Qt::CaseInsensitive)
                     ? QString("o servidor só aceita o usuário do computador de mesmo nome")
                     : QString("a forma de autenticação não foi aceita"));
    if (why.contains("password", Qt::CaseInsensitive) ||
        why.contains("authentication", Qt::CaseInsensitive))
        return QString("O servidor do banco de dados %1 recusou o usuário %2 ou a senha.\r")
                   .arg(server, user) +
               howTo;
    // Empty sends connect() on to look for a missing database and, failing that, to call the
    // server unreachable.
    return QString();
}

// What a person reads of a server's error, by its SQLSTATE, in Portuguese; the server's own
// text goes to the log.
QString errorText(const QByteArray& code)
{
    // Whole codes are tested before the two-character class they belong to: 23505, a duplicate,
    // has to come before "23", or it would be told as just a broken rule, and 2200H before "22".
    // An empty code, as when no result came at all, reaches the last text and shows as "?".
    if (code == "53100")
        return QStringLiteral("o disco do servidor está cheio; libere espaço e tente novamente");
    if (code.startsWith("53"))
        return QStringLiteral("faltam recursos ao servidor do banco de dados (disco ou memória)");
    if (code == "58030")
        return QStringLiteral("erro de leitura ou gravação no disco do servidor");
    if (code == "XX001" || code == "XX002")
        return QStringLiteral("o banco de dados está danificado");
    if (code == "23505")
        return QStringLiteral("já existe um registro com este valor");
    if (code.startsWith("23"))
        return QStringLiteral("os dados não respeitam uma regra do banco de dados");
    if (code == "2200H") // the counter's sequence reached the column's largest number
        return counterLimitText();
    if (code.startsWith("22"))
        return QStringLiteral("um valor não serve para a sua coluna");
    if (code == "25006")
        return QStringLiteral("o banco de dados está aberto somente para leitura");
    if (code == "42501")
        return QStringLiteral("o usuário do banco de dados não tem permissão para esta operação");
    if (code.startsWith("28"))
        return QStringLiteral("o servidor recusou o usuário ou a senha do banco de dados");
    if (code == "3D000")
        return QStringLiteral("o banco de dados não existe no servidor");
    if (code == "40001" || code == "40P01")
        return QStringLiteral("outro usuário gravou os mesmos dados ao mesmo tempo; tente "
                              "novamente");
    if (code == "55P03")
        return QStringLiteral("os dados estão bloqueados por outro usuário; tente novamente");
    if (code == "42P01")
        return QStringLiteral("uma tabela do programa não existe no banco de dados");
    if (code == "57014")
        return QStringLiteral("o comando foi cancelado");
    return QStringLiteral("o servidor recusou o comando (código %1; os detalhes estão no "
                          "registro do programa)")
        .arg(QString::fromLatin1(code.isEmpty() ? QByteArray("?") : code));
}

// A statement written with "?" marks with PostgreSQL's numbered ones instead ($1, $2...);
// marks inside quotes are left alone.
QByteArray numberedMarks(const QString& sql)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    // The quote character that opened the current literal or name, 0 outside quotes. A doubled
    // quote closes and at once reopens the literal, so 'it''s ?' keeps its mark. "a = ? AND b =
    // '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2". Working on UTF-8 bytes is enough,
    // since no byte of a longer character equals a quote or a mark.
    char quote = 0;
    int n = 0;
    for (const char ch : in) {
        if (quote) {
            if (ch == quote)
                quote = 0;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if (ch == '?') {
            out += '$';
            out += QByteArray::number(++n);
            continue;
        }
        out += ch;
    }
    return out;
}

// Bound values in PostgreSQL's text form, as libpq takes them: a null value is a null
// pointer.
class Params
{
public:
    // Both vectors get their full size here and do not grow later, so the pointers into m_texts
    // stay good while the object lives; it has to live until the send call returns. A position
    // left at nullptr goes as NULL, whereas an empty string goes as a pointer to an empty text.
    explicit Params(const QVariantList& values)
        : m_texts(size_t(values.size())), m_pointers(size_t(values.size()), nullptr)
    {
        for (size_t i = 0; i < m_texts.size(); ++i) {
            const QVariant& v = values[qsizetype(i)];
            if (!v.isValid() || v.isNull())
                continue;
            m_texts[i] = text(v);
            m_pointers[i] = m_texts[i].constData();
        }
    }
    int count() const { return int(m_pointers.size()); }
    const char* const* data() const { return m_pointers.data(); }

private:
    static QByteArray text(const QVariant& v)
    {
        switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? "true" : "false";
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return QByteArray::number(v.toLongLong());
        case QMetaType::Double:
            // The shortest digits that read back as the same double: 0.1 goes as 0.1, with neither
            // lost precision nor a tail of noise.
            return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::QDateTime:
            return values::storedDateTime(v.toDateTime()).toUtf8();
        default:
            return v.toString().toUtf8();
        }
    }
    std::vector<QByteArray> m_texts;
    std::vector<const char*> m_pointers;
};

// Binary values are big-endian.
template <typename T> T bigEndian(const char* p)
{
    using U = std::conditional_t<sizeof(T) == 2, quint16,
                                 std::conditional_t<sizeof(T) == 4, quint32, quint64>>;
    // Shifting byte by byte gives the right number whatever the machine's own byte order: 01 02
    // gives 258. memcpy then hands the same bits to T, which is what makes this work for float and
    // double as well as for integers.
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u = U(u << 8) | static_cast<unsigned char>(p[i]);
    T v;
    std::memcpy(&v, &u, sizeof(T));
    return v;
}

} // namespace

namespace pgcodec {

QString numericText(const char* p, int n)
{
    // The header holds four 16-bit fields: number of digit groups, weight, sign and scale. A value
    // too short for the header, or for the groups it announces, is answered as NaN, so nothing is
    // read past its end.
    if (n < 8)
        return QStringLiteral("NaN");
    const int digits = bigEndian<qint16>(p), weight = bigEndian<qint16>(p + 2);
    const quint16 sign = bigEndian<quint16>(p + 4);
    const int scale = bigEndian<qint16>(p + 6) & 0x3fff;
    if (sign == 0xC000 || digits < 0 || n < 8 + 2 * digits)
        return QStringLiteral("NaN");
    if (sign == 0xD000)
        return QStringLiteral("Infinity");
    if (sign == 0xF000)
        return QStringLiteral("-Infinity");
    // A group that was not sent counts as zero: PostgreSQL leaves out zero groups at the end, and
    // a small fraction starts before the first one sent. 0.00005 comes as the single group 5000
    // with weight -2, so the first four decimals ask for group(-1) and the next for group(0).
    const auto group = [&](int i) {
        return i >= 0 && i < digits ? bigEndian<qint16>(p + 8 + 2 * i) : 0;
    };
    QString out = sign == 0x4000 ? QStringLiteral("-") : QString();
    if (weight < 0)
        out += '0';
    // weight is the power of 10000 of the first group, and groups after the first need their
    // leading zeros back. Groups 123, 4567 and 5000 with weight 1 and scale 2 give 123, 4567, then
    // 5000 cut to two decimals: 1234567.50.
    for (int k = weight, i = 0; k >= 0; --k, ++i)
        out +=
            i == 0 ? QString::number(group(i)) : QString::number(group(i)).rightJustified(4, '0');
    if (scale > 0) {
        QString fraction;
        for (int k = -1; int(fraction.size()) < scale; --k)
            fraction += QString::number(group(weight - k)).rightJustified(4, '0');
        out += '.' + fraction.left(scale);
    }
    return out;
}

// A binary numeric as ten-thousandths: exact, straight from its base-10000 digits when they
// fit (below a million million); anything else is read from its text, which refuses what
// does not fit a money value.
void numericUnits(StoredCell& out, const char* p, int n)
{
    if (n >= 8) {
        const int digits = bigEndian<qint16>(p), weight = bigEndian<qint16>(p + 2);
        const quint16 sign = bigEndian<quint16>(p + 4);
        // weight - digits + 2 >= 0 allows at most one group after the decimal point, which is
        // exactly four decimals. weight < 3 keeps the result below 10^16, well inside 64 bits. NaN
        // and the infinities carry other signs and take the text path.
        if ((sign == 0 || sign == 0x4000) && digits >= 0 && n >= 8 + 2 * digits &&
            weight - digits + 2 >= 0 && weight < 3) {
            qint64 units = 0;
            int i = 0;
            // Takes weight + 2 groups, with zero for those not sent, so that the last one always
            // holds the four decimals. 12.5 comes as 12 and 5000 with weight 0: first 12, then 12
            // * 10000 + 5000 = 125000 units. A plain 12 has one group and ends as 120000.
            for (int e = weight + 1; e >= 0; --e, ++i)
                units = units * 10000 + (i < digits ? bigEndian<qint16>(p + 8 + 2 * i) : 0);
            out.setInteger(sign == 0x4000 ? -units : units);
            return;
        }
    }
    // Further decimals are rounded to four by Money::fromDecimalString(). NaN, the infinities and
    // values beyond the range make it throw, and the cell then keeps the text as a misfit instead
    // of ending the whole read.
    const QString text = numericText(p, n);
    try {
        out.setInteger(Money::fromDecimalString(text).units());
    } catch (const DatabaseError&) {
        out.setMisfit(text, "valor que não cabe numa coluna de dinheiro");
    }
}

// Microseconds since 2000-01-01 as milliseconds since 1970-01-01; false outside the years
// 1 to 9999 (and for infinity), which a stored date never holds.
bool timestampMillis(const char* p, qint64* ms)
{
    const qint64 us = bigEndian<qint64>(p);
    constexpr qint64 kFirst = -63082281600000000LL; // 0001-01-01 from 2000-01-01
    constexpr qint64 kEnd = 252455616000000000LL;   // 10000-01-01 from 2000-01-01
    // PostgreSQL sends the infinities as the two extreme 64-bit numbers, which this range shuts
    // out. The conversion below rounds down before 2000 as well: -1 microsecond gives -1
    // millisecond, 23:59:59.999 of the last day of 1999, where plain division would give 0 and
    // move it into the next year. 946684800000 is 2000-01-01 in milliseconds since 1970.
    if (us < kFirst || us >= kEnd)
        return false;
    *ms = (us >= 0 ? us / 1000 : -((-us + 999) / 1000)) + 946684800000LL;
    return true;
}

// One binary value as PostgreSQL typed it.
QVariant binaryValue(unsigned oid, const char* v, int n)
{
    // Types of fixed size are read only when the length is the expected one; otherwise the answer
    // is an empty QVariant. A numeric is answered as text, because a double could not hold all its
    // decimals.
    switch (oid) {
    case kBool:
        return n >= 1 && *v != 0;
    case kInt2:
        return n == 2 ? QVariant(qlonglong(bigEndian<qint16>(v))) : QVariant();
    case kInt4:
        return n == 4 ? QVariant(qlonglong(bigEndian<qint32>(v))) : QVariant();
    case kInt8:
        return n == 8 ? QVariant(qlonglong(bigEndian<qint64>(v))) : QVariant();
    case kFloat4:
        return n == 4 ? QVariant(double(bigEndian<float>(v))) : QVariant();
    case kFloat8:
        return n == 8 ? QVariant(bigEndian<double>(v)) : QVariant();
    case kNumeric:
        return numericText(v, n);
    case kTimestamp:
    case kTimestampTz: {
        qint64 ms = 0;
        if (n == 8 && timestampMillis(v, &ms))
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        return {};
    }
    case kDate:
        if (n == 4)
            return QDate(2000, 1, 1).addDays(bigEndian<qint32>(v));
        return {};
    default:
        return QString::fromUtf8(v, n);
    }
}

// One codec per column type: what each of PostgreSQL's binary types means for the column.
void decode(unsigned oid, const char* v, int n, ColumnType type, StoredCell& out)
{
    // A case returns as soon as it has filled the cell. A break means that the server's type does
    // not suit the column, and leads to the misfit at the end, which keeps the value's text: one
    // odd column does not stop the other cells from being read.
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        if (isTextType(oid)) {
            cells::utf8Text(out, v, n);
            return;
        }
        break;
    case ColumnType::Counter:
    case ColumnType::Integer:
        if (oid == kInt4 && n == 4) {
            out.setInteger(bigEndian<qint32>(v));
            return;
        }
        if (oid == kInt2 && n == 2) {
            out.setInteger(bigEndian<qint16>(v));
            return;
        }
        // A bigint may need more than the column's 32 bits, so it goes through cells::int32Cell()
        // and not straight into the cell like the narrower types.
        if (oid == kInt8 && n == 8) {
            cells::int32Cell(out, bigEndian<qint64>(v));
            return;
        }
        break;
    case ColumnType::Currency:
        if (oid == kNumeric) {
            numericUnits(out, v, n);
            return;
        }
        break;
    case ColumnType::Double:
        if (oid == kFloat8 && n == 8) {
            out.setReal(bigEndian<double>(v));
            return;
        }
        if (oid == kFloat4 && n == 4) {
            out.setReal(bigEndian<float>(v));
            return;
        }
        break;
    case ColumnType::Boolean:
        if (oid == kBool && n == 1) {
            out.setBoolean(*v != 0);
            return;
        }
        break;
    case ColumnType::DateTime:
        if ((oid == kTimestamp || oid == kTimestampTz) && n == 8) {
            qint64 ms = 0;
            if (timestampMillis(v, &ms))
                out.setDateTime(ms);
            else
                out.setMisfit(QStringLiteral("infinity"), "data fora dos anos 1 a 9999");
            return;
        }
        if (oid == kDate && n == 4) {
            // A date counts days from 2000-01-01, which is day 10957 since 1970. 2000-01-02 comes
            // as 1 and gives 10958 * 86400000 = 946771200000. The widening to 64 bits has to come
            // before the multiplication, which would overflow 32 bits.
            out.setDateTime((qint64(bigEndian<qint32>(v)) + 10957) * 86400000LL);
            return;
        }
        break;
    }
    out.setMisfit(binaryValue(oid, v, n).toString(), "valor de outro tipo que o da coluna");
}

} // namespace pgcodec

namespace {

// A value of an answer in text form, typed as PostgreSQL typed it.
QVariant textValue(Oid oid, const char* v, int n)
{
    // Serves the answers of run(), which come in text form, unlike those of read(). Dates are
    // parsed as ISO text, which depends on the DateStyle that connect() sets.
    switch (oid) {
    case kBool:
        return n >= 1 && *v == 't';
    case kInt2:
    case kInt4:
    case kInt8:
        return QByteArray(v, n).toLongLong();
    case kFloat4:
    case kFloat8:
        return QByteArray(v, n).toDouble();
    case kTimestamp:
    case kTimestampTz:
        return values::parseStoredDateTime(QString::fromUtf8(v, n));
    case kDate:
        return QDate::fromString(QString::fromLatin1(v, n), Qt::ISODate);
    default:
        return QString::fromUtf8(v, n);
    }
}

// One row of a result that it does not own. read() clears the result once its rows were handed
// out, so neither a PgRow nor a pointer taken from it may be kept after the row reader returns.
class PgRow final : public EngineRow
{
public:
    PgRow(const PGresult* r, int row) : m_r(r), m_row(row) {}
    int columnCount() const override { return PQnfields(m_r); }
    StoredCell cell(int c, ColumnType type) const override
    {
        StoredCell out;
        decodeOne(c, type, out);
        return out;
    }
    void decode(const ColumnType* types, int n, StoredCell* out) const override
    {
        for (int c = 0; c < n; ++c)
            decodeOne(c, types[c], out[c]);
    }
    QVariant value(int c) const override
    {
        if (PQgetisnull(m_r, m_row, c))
            return {};
        return pgcodec::binaryValue(PQftype(m_r, c), PQgetvalue(m_r, m_row, c),
                                    PQgetlength(m_r, m_row, c));
    }

private:
    void decodeOne(int c, ColumnType type, StoredCell& out) const
    {
        // libpq gives a NULL as a value of length zero, so it has to be asked for first, or it
        // would pass for an empty text.
        if (PQgetisnull(m_r, m_row, c))
            out.setNull();
        else
            pgcodec::decode(PQftype(m_r, c), PQgetvalue(m_r, m_row, c), PQgetlength(m_r, m_row, c),
                            type, out);
    }
    const PGresult* m_r;
    int m_row;
};

// One value in the text format of COPY.
void appendCopyValue(QByteArray& out, const ColumnDef& c, const QVariant& v)
{
    // This mark cannot be mistaken for a text holding the same two characters, because the
    // backslash of a text is doubled below.
    if (!v.isValid() || v.isNull()) {
        out += "\\N";
        return;
    }
    switch (c.type) {
    case ColumnType::Counter:
    case ColumnType::Integer:
        out += QByteArray::number(v.toInt());
        return;
    case ColumnType::Currency:
        // Currency arrives as a whole number of ten-thousandths: 125000 is written as 12.5.
        out += Money::fromUnits(v.toLongLong()).toDecimalString().toLatin1();
        return;
    case ColumnType::Double:
        out += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return;
    case ColumnType::Boolean:
        out += v.toBool() ? 't' : 'f';
        return;
    case ColumnType::DateTime:
        out += values::storedDateTime(v.toDateTime()).toLatin1();
        return;
    case ColumnType::Text:
    case ColumnType::Memo:
        // In this format a tab ends a value, a line break ends a row and a backslash starts an
        // escape. Written raw, one of them inside a text would split the value or the row in two.
        for (const char ch : v.toString().toUtf8()) {
            switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += ch;
            }
        }
        return;
    }
}

QString quoted(const QString& name)
{
    return '"' + name + '"';
}

} // namespace

PgSession::PgSession(const QString& url, const QString& display, bool readOnly,
                     int answerDeadlineMs)
    : m_url(url), m_display(display), m_readOnly(readOnly), m_deadlineMs(answerDeadlineMs)
{
    connect();
}

PgSession::~PgSession()
{
    disconnect();
}

void PgSession::disconnect()
{
    // Prepared statements belong to the server's session and end with it. If their names were
    // kept, prepared() would answer one that the next connection does not know.
    m_prepared.clear();
    if (m_pg)
        PQfinish(m_pg);
    m_pg = nullptr;
    m_inTransaction = false;
    m_reading = false;
}

void PgSession::connect()
{
    disconnect();
    const QUrl u(m_url);
    // path() includes its leading slash, so fewer than two characters means that no database is
    // named.
    if (!u.isValid() || u.host().isEmpty() || u.path().size() < 2)
        throw DatabaseError(QString("Endereço de banco de dados inválido: %1").arg(m_display));
    // These arrays own the bytes that vals points to, so they have to outlive the
    // PQconnectStartParams() call.
    const QByteArray host = u.host().toUtf8(), port = QByteArray::number(u.port(5432)),
                     dbname = u.path().mid(1).toUtf8(), user = u.userName().toUtf8();
    // Keepalives and the user timeout tell a dropped network within seconds, instead of
    // leaving a statement waiting for the system's long TCP timeout.
    std::vector<const char*> keys = {"host",
                                     "port",
                                     "dbname",
                                     "user",
                                     "connect_timeout",
                                     "keepalives",
                                     "keepalives_idle",
                                     "keepalives_interval",
                                     "keepalives_count",
                                     "tcp_user_timeout",
                                     "client_encoding",
                                     "application_name"};
    // Paired with keys by position, so an entry added to one list needs its partner in the other.
    // A null value leaves the choice to libpq, as with an address that names no user.
    // tcp_user_timeout is in milliseconds, connect_timeout and the keepalive times in seconds.
    std::vector<const char*> vals = {host.constData(),
                                     port.constData(),
                                     dbname.constData(),
                                     user.isEmpty() ? nullptr : user.constData(),
                                     "10",
                                     "1",
                                     "10",
                                     "3",
                                     "3",
                                     "15000",
                                     "UTF8",
                                     "varko"};
    const PasswordSource source = passwordSource();
    if (source.passFileIgnored) {
        // libpq would ignore the file and say so in English on the terminal; it is given a
        // name that holds no file instead, and the person is told in Portuguese should the
        // server ask for a password.
        keys.push_back("passfile");
        vals.push_back("/dev/null/varko-arquivo-de-senhas-ignorado");
        qCWarning(lcPostgres).noquote()
            << "password file ignored (not a plain file, or others may read it):"
            << source.passFile;
    }
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    // The 0 makes libpq take dbname as a plain name; with 1 it would expand a name that looks like
    // a connection string.
    m_pg = PQconnectStartParams(keys.data(), vals.data(), 0);
    if (m_pg && PQstatus(m_pg) != CONNECTION_BAD) {
        // The handshake goes on while the windows are kept alive; a server that does not
        // answer within the deadline counts as unreachable.
        const auto start = std::chrono::steady_clock::now();
        // libpq wants the first wait to be for writing, as if PQconnectPoll() had just asked for
        // it. The socket is fetched in each round because it may change during the handshake, for
        // instance when another address of the host is tried.
        for (PostgresPollingStatusType st = PGRES_POLLING_WRITING;
             st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED;) {
            pollfd fd{PQsocket(m_pg), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            if (::poll(&fd, 1, 100) == 0) {
                waiting::tick();
                const auto waited = std::chrono::steady_clock::now() - start;
                // The shorter limit wins: a deadline of 3000 gives up after about 3 seconds, one
                // of 0 or 30000 after 10. With m_pg null no reason is left to read, and the
                // failure ends up told as an unreachable server.
                if ((m_deadlineMs > 0 && waited > std::chrono::milliseconds(m_deadlineMs)) ||
                    waited > std::chrono::seconds(10)) {
                    PQfinish(m_pg);
                    m_pg = nullptr;
                    break;
                }
                continue;
            }
            st = PQconnectPoll(m_pg);
        }
    }
    if (!m_pg || PQstatus(m_pg) != CONNECTION_OK) {
        const QString why = m_pg ? QString::fromUtf8(PQerrorMessage(m_pg)).trimmed() : QString();
        qCWarning(lcPostgres).noquote() << "connect" << m_display << why;
        disconnect();
        // The reason was copied before disconnect(), since libpq's message goes away with the
        // connection. If neither the login texts nor the missing database match it, a plain
        // DatabaseError is thrown; LoginRefused is kept for servers that did answer, because
        // reconnectIfLost() treats the two differently.
        QString text = authenticationText(why, u, m_display, source);
        if (text.isEmpty() && why.contains("does not exist", Qt::CaseInsensitive))
            text = QString("O banco de dados %1 não existe no servidor ou o usuário não existe.")
                       .arg(m_display);
        const QString message = QString("Não foi possível conectar ao banco de dados %1: %2");
        if (text.isEmpty())
            throw DatabaseError(message.arg(m_display, unreachableText(m_display)));
        throw LoginRefused(message.arg(m_display, text));
    }
    // Answers in text form are parsed as ISO dates, and a server may be set up to print them
    // otherwise. With the zone at UTC, a timestamptz prints the same clock time whatever the
    // server's own zone is.
    command("SET DateStyle = 'ISO, DMY'", "preparar a conexão");
    command("SET TimeZone = 'UTC'", "preparar a conexão");
    command("SET client_min_messages = warning", "preparar a conexão");
    // The server itself then refuses a write, with the code 25006 that errorText() knows.
    if (m_readOnly)
        command("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", "preparar a conexão");
    // The user setting and LISTEN live in the server's session, so a connection that replaces a
    // lost one has to be given both again.
    if (!m_user.isEmpty())
        tellUser();
    if (m_listening) {
        command(listenCommand(true).constData(), "preparar a conexão");
        // What was committed while the connection was down was told to nobody.
        m_missedChanges = true;
    }
    m_lost = false;
}

QByteArray PgSession::listenCommand(bool on)
{
    return (on ? "LISTEN " : "UNLISTEN ") + schema::kChangeChannel.toUtf8();
}

void PgSession::listen(bool on)
{
    if (on == m_listening)
        return;
    // Stored before the test below, because connect() reads it to decide whether a new connection
    // has to listen.
    m_listening = on;
    if (!m_pg || m_lost || m_reading || m_waiting) {
        m_missedChanges = on;
        return; // the next connection listens, or the old one is gone
    }
    command(listenCommand(on).constData(), "acompanhar as alterações");
}

void PgSession::setUser(const QString& login)
{
    // Remembered even when it cannot be told at this moment; connect() tells it to each new
    // connection.
    m_user = login;
    if (m_pg && !m_lost && !m_reading && !m_waiting && !m_inTransaction)
        tellUser();
}

void PgSession::tellUser()
{
    // The change log's trigger reads it into each notification of this connection's writes.
    const QByteArray sql =
        "SELECT set_config('" + schema::kChangeUserSetting.toUtf8() + "', $1, false)";
    // set_config() takes the login as a parameter, which a SET command cannot, so the login needs
    // no quoting. Its last argument, false, makes the setting last for the session and not only
    // for the current transaction.
    const QByteArray login = m_user.toUtf8();
    const char* values[] = {login.constData()};
    PGresult* r = m_pg && PQsendQueryParams(m_pg, sql.constData(), 1, nullptr, values, nullptr,
                                            nullptr, 0) == 1
                      ? collect()
                      : nullptr;
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r, "preparar a conexão");
    PQclear(r);
}

// Appends the changes that other connections announced. False means that some may have been missed
// since the last call, as after a reconnection, so the list alone is not enough to bring shown
// data up to date. The early returns leave m_missedChanges as it is, and the gap is told by a
// later call.
bool PgSession::takeChanges(std::vector<RowChange>& out)
{
    if (!m_listening || !m_pg || m_reading || m_waiting)
        return true;
    // Reads what the server sent without waiting; a lost connection is noticed by the next
    // statement.
    if (PQconsumeInput(m_pg) == 0)
        return true;
    // The server also sends a connection its own notifications; its process number tells them
    // apart, and they are dropped.
    const int self = PQbackendPID(m_pg);
    while (PGnotify* n = PQnotifies(m_pg)) {
        if (n->be_pid != self) {
            // "table key" and, from the version that names who wrote, " login".
            const QByteArray payload(n->extra);
            // "Pedidos 42 ana" has its blanks at 7 and 10, so the key is the 2 characters from
            // position 8, and the login is all that follows the second blank, further blanks
            // included. Without a second blank the login stays empty. A payload whose key is not a
            // number is passed over.
            const qsizetype blank = payload.indexOf(' ');
            const qsizetype second = blank > 0 ? payload.indexOf(' ', blank + 1) : -1;
            bool ok = false;
            const qint64 key =
                blank > 0
                    ? payload.mid(blank + 1, second < 0 ? -1 : second - blank - 1).toLongLong(&ok)
                    : 0;
            if (ok)
                out.push_back(
                    {QString::fromUtf8(payload.left(blank)), key,
                     second < 0 ? QString() : QString::fromUtf8(payload.mid(second + 1))});
        }
        PQfreemem(n);
    }
    const bool complete = !m_missedChanges;
    m_missedChanges = false;
    return complete;
}

// Reads from the socket only while the connection is idle. During a statement or inside a
// transaction the answer rests on the status that libpq already has, so a loss there shows when
// the statement fails.
bool PgSession::connectionLost()
{
    if (!m_pg)
        return true;
    // A server that shut down has said so and closed its end: reading what waits on an idle
    // connection shows it at once (the second read meets the closed end).
    for (int i = 0;
         i < 2 && PQstatus(m_pg) == CONNECTION_OK && PQtransactionStatus(m_pg) == PQTRANS_IDLE; ++i)
        if (PQconsumeInput(m_pg) == 0)
            break;
    return PQstatus(m_pg) != CONNECTION_OK;
}

// Code called by waiting::tick() during a wait, or by a row reader during read(), could start a
// statement while answers to the first are still due. libpq cannot run two at once on a
// connection, so the second is refused here.
void PgSession::enter()
{
    if (m_reading || m_waiting)
        throw DatabaseError("O banco de dados ainda está respondendo a outro comando; tente "
                            "novamente.");
}

void PgSession::reconnectIfLost()
{
    enter();
    m_timedOut = false;
    // A new connection would not hold what the open transaction did so far, and the remaining
    // statements would run without it. Inside a transaction the loss is therefore left for the
    // statement itself to report.
    if (m_inTransaction)
        return;
    if (!m_lost && !connectionLost())
        return;
    try {
        connect();
    } catch (const LoginRefused&) {
        // With m_lost still set, the next statement tries to connect again. A refused login keeps
        // its own text, which says what to do; the other failures are told as an unreachable
        // server.
        m_lost = true;
        throw;
    } catch (const DatabaseError&) {
        m_lost = true;
        throw DatabaseError(unreachableText(m_display));
    }
}

void PgSession::failLost(bool writing)
{
    // A caller passes writing as true when a transaction was open: the server undoes one that was
    // not committed, so the text may say that nothing was written. Outside a transaction the
    // statement may have been carried out, and the text makes no such promise.
    m_lost = true;
    m_inTransaction = false;
    qCWarning(lcPostgres).noquote()
        << "connection lost" << m_display << (m_pg ? PQerrorMessage(m_pg) : "");
    throw DatabaseError(writing ? QString("A conexão com o servidor do banco de dados foi perdida; "
                                          "nada foi gravado.\rTente novamente.")
                                : QString("A conexão com o servidor do banco de dados foi "
                                          "perdida.\rTente novamente."));
}

// Takes over r and always throws. The code and the message are copied out before PQclear(r); when
// there is no result, or it has no message, the connection's last message is used.
void PgSession::fail(PGresult* r, const char* what)
{
    const QByteArray code = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
    QByteArray message = r ? QByteArray(PQresultErrorMessage(r)).trimmed() : QByteArray();
    if (message.isEmpty() && m_pg)
        message = QByteArray(PQerrorMessage(m_pg)).trimmed();
    PQclear(r);
    // A statement that met a dropped connection is not sent again: it may have been
    // carried out.
    if (connectionLost())
        failLost(m_inTransaction);
    qCWarning(lcPostgres).noquote() << "database error" << code << what << message;
    throw DatabaseError(QString("Erro no banco de dados ao %1: %2").arg(what, errorText(code)));
}

// Waits until PQgetResult() can answer without blocking, ticking after each 100 ms of silence.
// True also covers a broken connection, whose error PQgetResult() then delivers; false means that
// there is no connection any more.
bool PgSession::awaitResult()
{
    auto last = std::chrono::steady_clock::now();
    while (m_pg && PQisBusy(m_pg)) {
        pollfd fd{PQsocket(m_pg), POLLIN, 0};
        const int ready = ::poll(&fd, 1, 100);
        if (ready > 0) {
            if (PQconsumeInput(m_pg) == 0)
                return true; // the connection broke: PQgetResult tells
            // The deadline counts from the last data received and not from the start, so a long
            // answer that keeps coming is not cut off. A statement that works in silence for
            // longer than the deadline is given up.
            last = std::chrono::steady_clock::now();
            continue;
        }
        // A signal that interrupts poll() is no failure and counts as one more silent step.
        if (ready < 0 && errno != EINTR)
            return true;
        // While this is set, enter() turns away statements started by whatever the tick runs.
        m_waiting = true;
        waiting::tick();
        m_waiting = false;
        if (m_deadlineMs > 0 &&
            std::chrono::steady_clock::now() - last > std::chrono::milliseconds(m_deadlineMs)) {
            // Nothing came from the server for the whole deadline: a dropped network or a
            // server that stopped answering. The connection is given up; the server undoes
            // its open transaction when it notices.
            qCWarning(lcPostgres).noquote()
                << "no answer within" << m_deadlineMs << "ms" << m_display;
            PQfinish(m_pg);
            m_pg = nullptr;
            m_prepared.clear();
            m_lost = true;
            m_timedOut = true;
            return false;
        }
    }
    return m_pg != nullptr;
}

// Null has two meanings: the statement has no more results, or the connection was given up while
// waiting. Callers tell them apart by m_timedOut.
PGresult* PgSession::nextResult()
{
    if (!awaitResult())
        return nullptr;
    return PQgetResult(m_pg);
}

PGresult* PgSession::collect()
{
    // As PQexec answers: the first error, else the last result; a COPY's start at once.
    PGresult* kept = nullptr;
    while (PGresult* r = nextResult()) {
        const ExecStatusType st = PQresultStatus(r);
        // While a COPY is open PQgetResult() keeps answering this same state, so a loop that
        // waited for null would not end.
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT) {
            PQclear(kept);
            return r;
        }
        const ExecStatusType was = kept ? PQresultStatus(kept) : PGRES_COMMAND_OK;
        // Once an error is kept, later results are thrown away, but the loop still runs to the
        // end: libpq accepts no new statement before the last one has been read out.
        if (was != PGRES_COMMAND_OK && was != PGRES_TUPLES_OK) {
            PQclear(r);
            continue;
        }
        PQclear(kept);
        kept = r;
    }
    // Results that came before the connection was given up are not the whole answer. Null keeps
    // callers from taking them for a success.
    if (m_timedOut) {
        PQclear(kept);
        return nullptr;
    }
    return kept;
}

PGresult* PgSession::exec(const char* sql)
{
    if (!m_pg || PQsendQuery(m_pg, sql) != 1)
        return nullptr;
    return collect();
}

void PgSession::command(const char* sql, const char* what)
{
    PGresult* r = exec(sql);
    // PQresultStatus() answers PGRES_FATAL_ERROR for a null result, so a command that could not be
    // sent, or that timed out, goes to fail() too.
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        fail(r, what);
    PQclear(r);
}

QByteArray PgSession::prepared(const QString& sql, const char* what)
{
    auto it = m_prepared.find(sql);
    if (it != m_prepared.end())
        return *it;
    // Names are unique per connection: the map only grows until disconnect() empties it, and a
    // statement that the server refused is not entered, so its number is used again. The first
    // statement is varko_1.
    const QByteArray name = "varko_" + QByteArray::number(m_prepared.size() + 1);
    PGresult* r =
        PQsendPrepare(m_pg, name.constData(), numberedMarks(sql).constData(), 0, nullptr) == 1
            ? collect()
            : nullptr;
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        fail(r, what);
    PQclear(r);
    m_prepared.insert(sql, name);
    return name;
}

PGresult* PgSession::execute(const QString& sql, const QVariantList& values, const char* what)
{
    for (int attempt = 0;; ++attempt) {
        reconnectIfLost();
        PGresult* r = nullptr;
        // Without values the text is sent as it stands, neither prepared nor renumbered, so a "?"
        // in it is not turned into a parameter.
        if (values.isEmpty()) {
            r = exec(sql.toUtf8().constData());
        } else {
            const QByteArray name = prepared(sql, what);
            const Params params(values);
            if (PQsendQueryPrepared(m_pg, name.constData(), params.count(), params.data(), nullptr,
                                    nullptr, 0) == 1)
                r = collect();
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return r;
        // A read outside a transaction is run once more on a new connection; anything else
        // that met a lost connection fails (it may have been carried out).
        const bool reading = sql.startsWith("SELECT", Qt::CaseInsensitive);
        // attempt == 0 allows a single repeat. A read that timed out is not repeated, or the
        // person would wait through the whole deadline twice.
        if (reading && !m_inTransaction && attempt == 0 && !m_timedOut && connectionLost()) {
            PQclear(r);
            m_lost = true;
            continue;
        }
        fail(r, what);
    }
}

QString PgSession::placeholder(const ColumnDef& c) const
{
    // Each mark cast to its column's type: the values go as text.
    switch (c.type) {
    case ColumnType::Currency:
        return QStringLiteral("CAST(? AS numeric)");
    case ColumnType::DateTime:
        return QStringLiteral("CAST(? AS timestamp)");
    case ColumnType::Boolean:
        return QStringLiteral("CAST(? AS boolean)");
    case ColumnType::Double:
        return QStringLiteral("CAST(? AS double precision)");
    case ColumnType::Counter:
    case ColumnType::Integer:
        return QStringLiteral("CAST(? AS integer)");
    // Text needs no cast, since the values already travel as text and the server works out the
    // type from the place of the mark.
    default:
        return QStringLiteral("?");
    }
}

QVariant PgSession::bindValue(const ColumnDef& c, const QVariant& v) const
{
    // Money as its exact decimal text, a date as its stored text.
    if (!v.isValid() || v.isNull())
        return c.type == ColumnType::Boolean ? QVariant(false) : QVariant(); // never empty
    // Each value has to suit the cast that placeholder() writes for the same column, so the two
    // switches change together. Currency arrives in ten-thousandths: 125000 is bound as "12.5".
    switch (c.type) {
    case ColumnType::DateTime:
        return values::storedDateTime(v.toDateTime());
    case ColumnType::Currency:
        return Money::fromUnits(v.toLongLong()).toDecimalString();
    case ColumnType::Boolean:
        return v.toBool();
    case ColumnType::Double:
        return v.toDouble();
    case ColumnType::Counter:
    case ColumnType::Integer:
        return v.toInt();
    default:
        return v.toString();
    }
}

QString PgSession::nullSafeEquals(const ColumnDef& c) const
{
    // In SQL a comparison of NULL with NULL by "=" is not true, so a row with an empty column
    // would not be found again; this form counts two NULLs as equal.
    return '"' + c.name + "\" IS NOT DISTINCT FROM " + placeholder(c);
}

Rows PgSession::run(const QString& sql, const QVariantList& values)
{
    PGresult* r = execute(sql, values, "executar o comando");
    Rows out;
    const int rows = PQntuples(r), cols = PQnfields(r);
    out.setWidth(cols);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c)
            out.append(PQgetisnull(r, i, c)
                           ? QVariant()
                           : textValue(PQftype(r, c), PQgetvalue(r, i, c), PQgetlength(r, i, c)));
    // Commands that count no rows give an empty text here, which atoi() turns into 0.
    out.setAffected(std::atoi(PQcmdTuples(r)));
    PQclear(r);
    return out;
}

Written PgSession::write(const QString& sql, const QVariantList& values)
{
    PGresult* r = execute(sql, values, "gravar os dados");
    Written w;
    w.affected = std::atoi(PQcmdTuples(r));
    // The first column of the first row is what a RETURNING clause gave back. It is copied because
    // the pointer is no longer good after PQclear(r).
    if (PQntuples(r) > 0 && PQnfields(r) > 0 && !PQgetisnull(r, 0, 0)) {
        w.hasReturned = true;
        w.returned = QByteArray(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
    }
    PQclear(r);
    return w;
}

void PgSession::read(const QString& sql, const QVariantList& values, const RowReader& row)
{
    const QByteArray text = numberedMarks(sql);
    const Params params(values);
    for (int attempt = 0;; ++attempt) {
        reconnectIfLost();
        // Rows come one by one: the whole answer is never held at once.
        const bool sent = PQsendQueryParams(m_pg, text.constData(), params.count(), nullptr,
                                            params.data(), nullptr, nullptr, 1) == 1;
        // libpq accepts this only right after the send, before the first result is fetched.
        if (sent)
            PQsetSingleRowMode(m_pg);
        // Keeps the row reader from starting another statement on this connection while rows are
        // still coming.
        m_reading = sent;
        // handed forbids the repeat on a new connection: once the reader has received a row,
        // running the statement again would give it the same row twice.
        bool handed = false, stopped = false;
        PGresult* error = nullptr;
        std::exception_ptr thrown;
        while (sent) {
            PGresult* r = nextResult();
            if (!r)
                break;
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                // After a stop, an exception or an error no further row is handed over, yet the
                // remaining results are still fetched and cleared. Otherwise the connection would
                // not take the next statement.
                for (int i = 0, n = PQntuples(r); i < n && !stopped && !thrown && !error; ++i) {
                    try {
                        handed = true;
                        stopped = !row(PgRow(r, i));
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                }
                PQclear(r);
            } else if (!error) {
                error = r;
            } else {
                PQclear(r);
            }
        }
        m_reading = false;
        // This has to come before the test for success: a read that was given up leaves the loop
        // with neither an error nor an exception, just like a complete one, and the caller would
        // take part of the rows for all of them.
        if (m_timedOut) {
            PQclear(error);
            failLost(m_inTransaction);
        }
        // Rethrown only now, with the answer read out and m_reading off, so that whoever catches
        // it can go on using the session.
        if (thrown) {
            PQclear(error);
            std::rethrow_exception(thrown);
        }
        if (sent && !error)
            return;
        if (!handed && !m_inTransaction && attempt == 0 && !m_timedOut && connectionLost()) {
            PQclear(error);
            m_lost = true;
            continue;
        }
        fail(error, "ler os dados");
    }
}

void PgSession::begin()
{
    for (int attempt = 0;; ++attempt) {
        reconnectIfLost();
        PGresult* r = exec("BEGIN");
        if (PQresultStatus(r) == PGRES_COMMAND_OK) {
            PQclear(r);
            m_inTransaction = true;
            return;
        }
        // Only BEGIN was sent: the transaction starts again on a new connection.
        if (attempt == 0 && !m_timedOut && connectionLost()) {
            PQclear(r);
            m_lost = true;
            continue;
        }
        fail(r, "iniciar a transação");
    }
}

void PgSession::beginRead()
{
    reconnectIfLost();
    // With this isolation level the statements up to the end see the data as it was at the first
    // one, so what they read fits together even while others write.
    command("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", "iniciar a leitura");
    m_inTransaction = true;
}

void PgSession::commit()
{
    enter();
    PGresult* r = exec("COMMIT");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // COMMIT of a transaction that an error ended answers ROLLBACK.
    const bool undone = ok && qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0;
    if (ok && !undone) {
        PQclear(r);
        m_inTransaction = false;
        return;
    }
    // Cleared before anything below throws, because reconnectIfLost() opens no new connection
    // while it is set.
    m_inTransaction = false;
    if (undone) {
        PQclear(r);
        throw DatabaseError("A transação foi desfeita por causa de um erro anterior.");
    }
    // The server may have carried out the COMMIT before the connection broke, and nothing here can
    // tell. The text therefore asks the person to check, where failLost() would claim that nothing
    // was written.
    if (connectionLost()) {
        PQclear(r);
        m_lost = true;
        qCWarning(lcPostgres).noquote() << "connection lost at commit" << m_display;
        throw DatabaseError("A conexão com o servidor do banco de dados foi perdida ao "
                            "gravar.\rConfira se os dados foram gravados e tente novamente.");
    }
    // r still holds the error of the COMMIT, since a result does not depend on later commands.
    PQclear(exec("ROLLBACK"));
    fail(r, "gravar");
}

void PgSession::rollback()
{
    m_inTransaction = false;
    // The server undoes the transaction of a connection it lost.
    if (m_waiting || m_lost || connectionLost()) {
        m_lost = m_lost || !m_waiting;
        return;
    }
    // The answer is dropped on purpose: callers are usually dealing with an earlier error, which a
    // second one would hide.
    PQclear(exec("ROLLBACK"));
}

// Writes rows as one COPY, gathered into blocks of text. It has to run inside a transaction,
// because SET LOCAL has no effect outside one and ends with it. On each way out the COPY is ended
// and its answers read, so that the connection can take the caller's ROLLBACK.
void PgSession::insertAll(const TableDef& t, const RowProducer& rows)
{
    QStringList cols;
    for (const ColumnDef& d : t.columns)
        cols << quoted(d.name);
    const QByteArray sql =
        QString("COPY %1 (%2) FROM STDIN").arg(quoted(t.name), cols.join(", ")).toUtf8();
    // Reads the answers to their end and returns the first error, which the caller must clear or
    // pass to fail(). Null means success, but also a connection given up while waiting.
    const auto drain = [this]() -> PGresult* {
        PGresult* error = nullptr;
        while (PGresult* r = nextResult()) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && !error)
                error = r;
            else
                PQclear(r);
        }
        return error;
    };
    enter();
    // A bulk copy tells no other copy of each row it writes (the table was empty).
    command("SET LOCAL varko.carga = 'on'", "gravar os dados");
    PGresult* start = exec(sql.constData());
    if (PQresultStatus(start) != PGRES_COPY_IN) {
        PQclear(drain());
        fail(start, "gravar os dados");
    }
    PQclear(start);
    constexpr qsizetype kBlock = 256 * 1024;
    QByteArray block;
    block.reserve(kBlock + 4096);
    const auto send = [&] {
        // Ending a COPY with a text makes the server fail it as a whole, so the blocks already
        // sent leave no rows behind.
        if (!block.isEmpty() && PQputCopyData(m_pg, block.constData(), int(block.size())) != 1) {
            PQputCopyEnd(m_pg, "interrompida");
            PQclear(drain());
            fail(nullptr, "gravar os dados");
        }
        block.clear();
    };
    try {
        rows([&](const std::vector<QVariant>& r) {
            for (size_t i = 0; i < r.size(); ++i) {
                if (i > 0)
                    block += '\t';
                // Values and columns are paired by position, so the producer has to give each row
                // in the order of t.columns, which is also the order of the COPY's column list.
                appendCopyValue(block, t.columns[i], r[i]);
            }
            block += '\n';
            // Tested after whole rows only, so a block exceeds kBlock by less than one row; the
            // extra 4096 bytes reserved leave room for a row of ordinary size.
            if (block.size() >= kBlock)
                send();
        });
    } catch (...) {
        // An exception of the producer leaves the COPY open, and the server would read the next
        // command as part of it. It is ended first, and the exception goes on unless the
        // connection was lost.
        PQputCopyEnd(m_pg, "interrompida");
        PQclear(drain());
        if (connectionLost())
            failLost(true);
        throw;
    }
    send();
    if (PQputCopyEnd(m_pg, nullptr) != 1) {
        PQclear(drain());
        fail(nullptr, "gravar os dados");
    }
    PGresult* error = drain();
    // Without this test a copy whose answer did not come would look finished, since drain()
    // returns null in both cases.
    if (m_timedOut) {
        PQclear(error);
        failLost(true);
    }
    if (error)
        fail(error, "gravar os dados");
}

void PgSession::lockTables(const QStringList& names)
{
    QStringList q;
    for (const QString& n : names)
        q << quoted(n);
    // EXCLUSIVE lets others go on reading the tables but not writing them. PostgreSQL accepts LOCK
    // TABLE only inside a transaction and holds the lock until it ends. The list of names must not
    // be empty.
    run(QString("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(q.join(", ")), {});
}

qint64 PgSession::counterValue(const TableDef& t)
{
    // pg_get_serial_sequence() parses its first argument as an identifier, so the table needs
    // quotes to keep its capitals, but takes the second literally, so the column goes without
    // them.
    Rows q = run("SELECT pg_sequence_last_value(CAST(pg_get_serial_sequence(?, ?) AS regclass))",
                 {quoted(t.name), t.key().name});
    // A sequence that has not given a number yet answers NULL, which becomes 0.
    return q.next() ? q.value(0).toLongLong() : 0;
}

void PgSession::setCounter(const TableDef& t, qint64 n)
{
    // n is the last number used. 7 calls setval(7, true) and the next counter is 8; 0 calls
    // setval(1, false) and the next is 1, because a sequence that starts at 1 does not accept 0 as
    // its value.
    run("SELECT setval(CAST(pg_get_serial_sequence(?, ?) AS regclass), CAST(? AS bigint), "
        "CAST(? AS boolean))",
        {quoted(t.name), t.key().name, std::max<qint64>(n, 1), QString(n > 0 ? "true" : "false")});
}

QStringList PgSession::names(const char* type)
{
    QStringList out;
    // Limited to the current schema, so tables of the same server that lie in other schemas, the
    // system's included, are left out.
    Rows q = run("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                 "current_schema() AND table_type = ?",
                 {QString::fromLatin1(type)});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList PgSession::tableNames()
{
    return names("BASE TABLE");
}

QStringList PgSession::viewNames()
{
    return names("VIEW");
}

} // namespace varko
