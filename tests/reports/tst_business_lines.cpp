// The business lines from the settings file to the printed pages: an address written by
// hand with a comma prints whole on the receipt and on both listings, down to the PDF; a
// very long name and address print every word, readable, inside the paper.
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

    // A 90-character name and a long address: on the receipt and on both listings every
    // word prints, in order, at no less than the floor size (the receipt's own 8 points, the
    // listings' 9-point address lines), inside the printable area, no line over another;
    // read back from the PDF with the sizes pdftotext gives.
    void longLinesPrintEveryWordReadable()
    {
        BusinessInfo b;
        b.name = "Talvex Informática Assistência Técnica em Computadores Notebooks e Impressoras "
                 "do Vale S/A";
        QCOMPARE(b.name.size(), 90);
        b.addressLine = "Avenida Governador Agamenon Magalhães, 4775 - Sala 1203 - Edifício "
                        "Empresarial Center";
        b.districtCityLine = "Boa Vista - Recife, PE";
        b.phoneLine = "Fone: (81) 3333-4444";
        b.emailLine = "contato@talvex.com.br";

        TestDatabase db(Engine::SQLite);
        addRow(db.connection(), "TbCliente", {{"Razao_Social", "Ana"}, {"Endereco", "Rua A"}});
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
            double floor;
            double paperWidth;
        };
        const std::vector<Printed> printed{
            {"recibo", *receipt.produce(), {b.name, b.addressLine, b.phoneLine}, 8, 101.6},
            {"clientes",
             *clients.produce(),
             {b.name, b.addressLine, b.districtCityLine, b.phoneLine, b.emailLine},
             9,
             210},
            {"servicos",
             *services.produce(),
             {b.name, b.addressLine, b.districtCityLine, b.phoneLine, b.emailLine},
             9,
             210},
        };
        QTemporaryDir dir;
        const double pt = 25.4 / 72;
        for (const Printed& p : printed) {
            const ProducedPage& page = p.report.pages[0];
            // The title band's texts: above the receipt's order block (its first dashed
            // line) or the listing's column heading (14 points).
            double below = 1e9;
            for (const PageText& t : page.texts)
                if (t.text.startsWith("-----") || t.font.pointSize == 14.0)
                    below = qMin(below, t.box.top());
            std::vector<const PageText*> title;
            for (const PageText& t : page.texts)
                if (t.box.top() < below - 1e-6 && t.font.pointSize != 14.0)
                    title.push_back(&t);
            QStringList printedWords;
            if (qEnvironmentVariableIsSet("VARKO_TRACE"))
                for (const PageText* t : title)
                    qInfo("%s: %.2f..%.2f %.2f..%.2f %.1f pt '%s'", qPrintable(p.name),
                          t->box.left(), t->box.right(), t->box.top(), t->box.bottom(),
                          t->font.pointSize, qPrintable(t->text));
            for (const PageText* t : title) {
                printedWords << t->text;
                QVERIFY2(t->font.pointSize >= p.floor - 1e-9,
                         qPrintable(p.name + ": " + t->text + " at " +
                                    QString::number(t->font.pointSize)));
                QVERIFY2(t->box.left() >= 10 - 1e-6 && t->box.right() <= p.paperWidth - 10 + 1e-6,
                         qPrintable(p.name + ": " + t->text));
                QCOMPARE(t->cutAt, 0.0);
                // (The receipt's name in its own 14 points reaches 0.2 mm into the address
                // line below it: lines may touch that much.)
                for (const PageText* o : title)
                    QVERIFY2(o == t || !o->box.intersects(t->box.adjusted(0, 0.3, 0, -0.3)),
                             qPrintable(p.name + ": " + t->text + " | " + o->text));
            }
            QCOMPARE(printedWords.join(' '), p.lines.join(' '));

            const QString pdf = dir.filePath(p.name + ".pdf");
            QVERIFY(exportPdf(p.report, pdf));
            QStringList read;
            for (const PdfWord& w : pdfWords(pdf)) {
                if (w.page != 0 || w.box.top() >= below - 0.5)
                    continue;
                read << w.text;
                // A word's box is about its size high: none is printed tiny.
                QVERIFY2(w.box.height() / pt >= p.floor * 0.95,
                         qPrintable(QString("%1: %2 is %3 pt high")
                                        .arg(p.name, w.text)
                                        .arg(w.box.height() / pt)));
                QVERIFY2(w.box.left() >= 10 - 0.5 && w.box.right() <= p.paperWidth - 10 + 0.5,
                         qPrintable(p.name + ": " + w.text));
            }
            QCOMPARE(read.join(' '), p.lines.join(' '));
        }
    }
};

QTEST_MAIN(TstBusinessLines)
#include "tst_business_lines.moc"
