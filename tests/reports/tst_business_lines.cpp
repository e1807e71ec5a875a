// The business lines from the settings file to the printed pages: an address written by
// hand with a comma prints whole on the receipt and on both listings, down to the PDF.
#include "PdfWords.h"
#include "PageTexts.h"
#include "TestDatabase.h"

#include "app/StartUp.h"
#include "data/Settings.h"
#include "orders/UntQrepAbertOS.h"
#include "print/PageDrawing.h"
#include "reports/UntQRepPrinCli.h"
#include "reports/UntQRepPrinTS.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace varko;
using namespace varko::test;

class TstBusinessLines : public QObject
{
    Q_OBJECT

private slots:
    void handWrittenLinesPrintWhole()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("varko.ini");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Business]\n"
                "Name=Talvex Informática\n"
                "Address=Rua das Acácias, 1234 - Sala 5\n"
                "District=Boa Vista\n"
                "City=Recife, PE\n"
                "Phone=Fone: (81) 3333-4444; 9999-0000\n"
                "Email=contato@talvex.com.br\n");
        f.close();
        QVERIFY(Settings::instance().load(file));
        const BusinessInfo b = businessInfoFromSettings();
        QCOMPARE(b.addressLine, QString("Rua das Acácias, 1234 - Sala 5"));
        QCOMPARE(b.districtCityLine, QString("Boa Vista - Recife, PE"));
        QCOMPARE(b.phoneLine, QString("Fone: (81) 3333-4444; 9999-0000"));

        TestDatabase db(Engine::SQLite);
        TQRAbertOS receipt(db.connection(), b);
        receipt.prepare(addRow(db.connection(), "TBL_Ordem_Servico",
                               {{"Cod_Cliente", "Ana"}, {"Data_Entrada", "22/12/2026"}}));
        TQRepPrinCli clients(db.connection(), b);
        TQRepPrinTS services(db.connection(), b);
        struct Printed
        {
            QString name;
            ProducedReport report;
            QStringList lines;
        };
        const std::vector<Printed> printed{
            {"recibo", *receipt.produce(), {b.name, b.addressLine, b.phoneLine}},
            {"clientes",
             *clients.produce(),
             {b.name, b.addressLine, b.districtCityLine, b.phoneLine, b.emailLine}},
            {"servicos",
             *services.produce(),
             {b.name, b.addressLine, b.districtCityLine, b.phoneLine, b.emailLine}},
        };
        for (const Printed& p : printed) {
            for (const QString& line : p.lines)
                QVERIFY2(countText(p.report.pages[0], line) == 1, qPrintable(p.name + ": " + line));
            const QString pdf = dir.filePath(p.name + ".pdf");
            QVERIFY(exportPdf(p.report, pdf));
            const std::vector<PdfWord> words = pdfWords(pdf);
            for (const QString& line : p.lines) {
                // The line's words, in order, on the row of its first word.
                const PageText* t = findText(p.report.pages[0], line);
                QStringList row;
                for (const PdfWord& w : words)
                    if (w.page == 0 && qAbs(w.box.top() - t->box.top()) < 0.5 &&
                        w.box.left() >= t->box.left() - 0.5 &&
                        w.box.right() <= t->box.right() + 0.5)
                        row << w.text;
                QVERIFY2(row.join(' ') == line, qPrintable(p.name + ": " + row.join(' ')));
            }
        }
    }
};

QTEST_MAIN(TstBusinessLines)
#include "tst_business_lines.moc"
