// Helpers of the opening-form and order-prompt tests: the program's start-up objects on a
// test database, rows written and read through table objects, and typing any text.
#pragma once

#include <QMap>
#include <QTest>
#include <memory>

#include "TestDatabase.h"
#include "app/UntQuirn.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/ProcessConnection.h"
#include "data/Table.h"
#include "orders/UntQrepAbertOS.h"

namespace varko::test {

// The splash form's connection and the receipt object, as the start-up makes them, with
// the message boxes recorded instead of shown and the clock standing at a fixed day.
class OrdersFixture
{
public:
    explicit OrdersFixture(Engine engine = Engine::SQLite)
        : db(std::make_unique<TestDatabase>(engine))
    {
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 30), Qt::UTC));
        FrmInicial = new TFrmInicial(db->url());
        QRAbertOS = new TQRAbertOS(Conect(), BusinessInfo{});
        seam = std::make_unique<msg::testing::Seam>();
    }
    ~OrdersFixture()
    {
        seam.reset();
        delete QRAbertOS;
        delete FrmInicial;
        Clock::fix(std::nullopt);
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<msg::testing::Seam> seam;
};

inline int addClient(Connection& c, const QString& name, const QString& phone = QString())
{
    return addRow(c, "TbCliente", {{"Razao_Social", name}, {"Nome", name}, {"Fone", phone}});
}

inline int addOrder(Connection& c, const QString& client, bool confirmed = false)
{
    return addRow(c, "TBL_Ordem_Servico",
                  {{"Cod_Cliente", client},
                   {"TOS", "ORDEM DE SERVIÇO"},
                   {"Desc_Equip", "NOTEBOOK"},
                   {"Desc_Prob", "NÃO LIGA"},
                   {"Data_Entrada", "20/12/2026"},
                   {"Confirma", confirmed ? "True" : "False"}});
}

// A stored order as a fresh read gives it.
struct StoredOrder
{
    int number;
    QString client, kind, equip, problem;
    QDateTime entry;
    bool confirmed;
};

// Every stored order, in number order.
inline QList<StoredOrder> storedOrders(Connection& c)
{
    Table t(c, "TBL_Ordem_Servico");
    t.addAllFields();
    t.setIndexFieldNames("Cod_Ordem");
    t.open();
    QList<StoredOrder> out;
    for (t.first(); !t.eof(); t.next()) {
        out.append({int(t.fieldByName("Cod_Ordem").asInteger()),
                    t.fieldByName("Cod_Cliente").asString(), t.fieldByName("TOS").asString(),
                    t.fieldByName("Desc_Equip").asString(), t.fieldByName("Desc_Prob").asString(),
                    t.fieldByName("Data_Entrada").asDateTime(),
                    t.fieldByName("Confirma").asBoolean()});
    }
    return out;
}

// Types any text, accents included (QTest::keyClicks takes Latin-1 only).
inline void type(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

} // namespace varko::test
