// Two copies of the program storing the shop's PIX settings at once through the settings
// page, each a process of its own, while a third prints payment receipts: every receipt's
// key, name and city are one copy's all three, never some of each, and what stays stored is
// one copy's whole. On one engine, named on the command line.
#include "EngineTestMain.h"
#include "TestDatabase.h"

#include "app/PixPages.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/ShopSettings.h"
#include "orders/ReceiptPix.h"
#include "orders/UntQrepAbertOS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstring>

using namespace varko;

namespace {

// Each saving copy runs this many rounds and the printing copy runs twice as many, so 150 saves a
// side are set against 300 receipts.
constexpr int kSaves = 150;

// One complete set of settings. The two sets share no value in any field, so a mixture such as key
// of the first with city of the second matches neither.
struct Shop
{
    const char* key;
    const char* name;
    const char* city;
};
// The index is the shop number given on the child's command line. The keys are already in their
// stored form, digits alone and lower case, because the test compares what is read back with these
// same texts.
const Shop kShops[] = {{"52998224725", "LOJA A", "RECIFE"},
                       {"loja.b@example.com", "LOJA B", "OLINDA"}};

// Only the file's existence matters. After 30 seconds the wait ends without an error and the
// caller goes on, so a child cannot hang here if the file never appears.
void waitForGo(const QString& go)
{
    QElapsedTimer wait;
    wait.start();
    while (!QFileInfo::exists(go) && wait.elapsed() < 30000)
        QThread::msleep(1);
}

// Child: --save URL GO SHOP. The settings page's Ok, again and again.
int save(const QString& url, const QString& go, int shop)
{
    try {
        Connection c;
        c.open(url);
        // The connection and the page are made before the wait, which keeps their setup time out
        // of the race.
        PixSettingsPage page(c);
        waitForGo(go);
        for (int i = 0; i < kSaves; ++i) {
            page.TxtChavePix->setText(kShops[shop].key);
            page.TxtRecebedor->setText(kShops[shop].name);
            page.TxtCidadePix->setText(kShops[shop].city);
            QString error;
            // A refused save ends the child with 1 and a database error with 2. Either fails the
            // parent's check for exit code 0.
            if (!page.save(&error)) {
                std::fprintf(stderr, "refused: %s\n", qPrintable(error));
                return 1;
            }
        }
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
}

// Child: --print URL GO ORDER. The payment receipt's PIX, read as each printing reads it.
int print(const QString& url, const QString& go, int order)
{
    try {
        Connection c;
        c.open(url);
        TQRAbertOS receipt(c, BusinessInfo{});
        waitForGo(go);
        for (int i = 0; i < 2 * kSaves; ++i) {
            // Preparing the order again in each round lets the receipt pick up settings stored
            // since the last one.
            receipt.prepare(order, ReceiptKind::Payment);
            const std::optional<ReceiptPix> pix = receiptPix(receipt);
            // A receipt without PIX prints no line, as can happen before the first save has
            // landed.
            if (pix)
                std::printf("%s|%s|%s\n", qPrintable(pix->key), qPrintable(pix->name),
                            qPrintable(pix->city));
        }
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
}

} // namespace

class TstPixCopies : public QObject
{
    Q_OBJECT
public:
    explicit TstPixCopies(Engine e) : m_engine(e) {}

private slots:
    void settingsStoredWholeByOneCopy()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        // The printing child needs an existing order, so the row is added before any child starts
        // and its number is passed on.
        const int order = test::addRow(c, "TBL_Ordem_Servico",
                                       {{"Cod_Cliente", "MARIA"}, {"Valor_Nota_1", "150"}});
        QTemporaryDir dir;
        const QString go = dir.filePath("go");
        QList<QProcess*> copies;
        // The children are this same executable with other arguments. Their error output goes
        // straight to the test's own, while standard output stays captured for reading later. The
        // order of the calls counts, since the printer is found again as copies[2].
        const auto start = [&](const QStringList& args) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), args);
            copies << p;
        };
        start({"--save", db.url(), go, "0"});
        start({"--save", db.url(), go, "1"});
        start({"--print", db.url(), go, QString::number(order)});
        for (QProcess* p : copies)
            QVERIFY(p->waitForStarted());
        // waitForStarted tells only that the process runs, not that it has connected. A child
        // slower than this finds the file already there and simply begins late.
        QThread::msleep(300); // every copy has its connection open and waits
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        // Waiting on one child does not hold up the others, which keep running meanwhile.
        for (QProcess* p : copies) {
            QVERIFY(p->waitForFinished(300000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        const QStringList whole{QString("52998224725|LOJA A|RECIFE"),
                                QString("loja.b@example.com|LOJA B|OLINDA")};
        int read = 0;
        // The output ends in a newline, so the split leaves an empty last piece, which is skipped.
        for (const QByteArray& line : copies[2]->readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            ++read;
            QVERIFY2(whole.contains(QString::fromUtf8(line)), line.constData());
        }
        // Without this the test would pass when no receipt carried any PIX at all.
        QVERIFY(read > 0);
        // Read after all the children have ended, so this is the final state. A missing setting
        // counts as empty text and leaves a line that matches neither shop.
        const QString stored =
            QStringList{shopsettings::value(c, shopsettings::kPixKey).value_or(QString()),
                        shopsettings::value(c, shopsettings::kPixReceiverName).value_or(QString()),
                        shopsettings::value(c, shopsettings::kPixReceiverCity).value_or(QString())}
                .join('|');
        QVERIFY2(whole.contains(stored), qPrintable(stored));
    }

private:
    Engine m_engine;
};

// The child modes are recognised first, by five arguments counting the program's name: flag, URL,
// go file, and shop or order number. Anything else runs the test itself. The application object
// comes before both because the settings page is a widget.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--save") == 0)
        return save(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    QByteArray(argv[4]).toInt());
    if (argc == 5 && std::strcmp(argv[1], "--print") == 0)
        return print(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     QByteArray(argv[4]).toInt());
    return test::runOnEngine<TstPixCopies>(argc, argv);
}
#include "tst_pix_copies.moc"
