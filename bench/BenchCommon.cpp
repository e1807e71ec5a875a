/*
 * Supplies the small steps the bench's measures share: printing a ratio, timing a callable,
 * running the PostgreSQL test server's script and building test values. A measure that needs the
 * server calls pgServer with start, builds each database's address with databaseUrl, and calls
 * pgServer with stop at the end. Nothing here keeps state between calls.
 */
#include "BenchCommon.h"

#include "data/Money.h"
#include "data/Table.h"

#include <QProcess>
#include <QUrl>
#include <chrono>
#include <cstdio>

namespace varko::bench {

void report(const char* name, double value, double goal)
{
    std::printf("RATIO %s %.3f %.3g\n", name, value, goal);
    std::fflush(stdout);
}

bool stages()
{
    // Being set is enough: a value of 0 turns the stages on too.
    return qEnvironmentVariableIsSet("VARKO_BENCH_STAGES");
}

double seconds(const std::function<void()>& fn)
{
    // The steady clock does not jump when the system's time is set, so a difference is a true
    // duration.
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool pgServer(const char* verb, const QString& pgDir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(VARKO_SOURCE_DIR "/scripts/pg-test-server", {verb, pgDir});
    // False after two minutes without an end, or on a nonzero exit code.
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

QString databaseUrl(const QString& server, const QString& name)
{
    QUrl u(server);
    // Replaces the whole path, so a database already named in the server's address gives way to
    // this one.
    u.setPath("/" + name);
    return u.toString();
}

qint64 isoMillis(const char* s, int n)
{
    if (n < 19)
        return 0;
    const auto num = [&](int at, int len) {
        int v = 0;
        for (int i = 0; i < len; ++i)
            v = v * 10 + (s[at + i] - '0');
        return v;
    };
    int y = num(0, 4);
    const int m = num(5, 2), d = num(8, 2);
    // The year is counted from March, which puts the leap day last: January and February belong to
    // the year before. 2000-03-01 gives era 5, yoe 0 and doy 0, so 5 * 146097 - 719468 = 11017
    // days since 1970-01-01.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    int ms = 0;
    // Short fractions are filled with zeros on the right: ".5" gives 500. The character between
    // date and time is not looked at, so a space does as well as a T.
    if (n > 20 && s[19] == '.')
        for (int i = 20; i < 23; ++i)
            ms = ms * 10 + (i < n ? s[i] - '0' : 0);
    return (days * 86400 + num(11, 2) * 3600 + num(14, 2) * 60 + num(17, 2)) * 1000 + ms;
}

void appendItem(Table& items, int n)
{
    items.append();
    // Items 0, 1 and 2 go to order 1, item 3 to order 2.
    items.fieldByName("Cod_Ordem").setAsInteger(1 + n / 3);
    items.fieldByName("Cod_Produto").setAsInteger(1 + n % 10);
    items.fieldByName("Nome").setText("Formatação com backup");
    items.fieldByName("Val_Unit").setAsMoney(Money::fromUnits(1234500));
    items.fieldByName("Qtd").setAsFloat(2.5);
    // Money is in ten-thousandths: 123.45 * 2.5 = 308.625, so this must change together with the
    // price and quantity above.
    items.fieldByName("Sub_Total").setAsMoney(Money::fromUnits(3086250));
    items.fieldByName("Garantia").setText("3 meses");
}

} // namespace varko::bench
