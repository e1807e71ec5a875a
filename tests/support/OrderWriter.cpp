/*
 * Writes orders in an endless loop that a callback ends, each order first posted with a zero total
 * and then raised item by item. The orders table drives the items table through a master source,
 * so both tables and the transactions share one connection. A DatabaseError from any step ends the
 * loop and becomes the return value 1.
 */
#include "OrderWriter.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DataSource.h"
#include "data/Money.h"
#include "data/Table.h"

#include <cstdio>

namespace varko::test {

int writeOrders(const QString& url, const std::function<bool(int)>& goOn)
{
    try {
        Connection c;
        c.open(url);
        Table orders(c, "TBL_Ordem_Servico");
        for (const char* f : {"Cod_Ordem", "Cod_Cliente", "TOS", "Valor_Nota_1", "Confirma"})
            orders.addField(f);
        orders.open();
        DataSource ds(&orders);
        Table items(c, "TBL_Itens_Ordem_Servico");
        for (const char* f :
             {"Cod_Iten_Ordem", "Cod_Ordem", "Nome", "Val_Unit", "Qtd", "Sub_Total"})
            items.addField(f);
        // No line below sets an item's Cod_Ordem; this link is what ties new items to the order on
        // which the orders table stands.
        items.setMasterSource(&ds, "Cod_Ordem", "Cod_Ordem");
        items.open();
        for (int i = 0; goOn(i); ++i) {
            orders.append();
            orders.fieldByName("Cod_Cliente").setText(QString("CLIENTE %1").arg(i));
            orders.fieldByName("TOS").setText("ORDEM DE SERVIÇO");
            orders.fieldByName("Valor_Nota_1").setAsMoney(Money());
            orders.post();
            for (int k = 1; k <= 3; ++k) {
                // The three subtotals are 12345, 24690 and 37035 units, so a finished order's
                // Valor_Nota_1 is 74070 units.
                const Money sub = Money::fromUnits(12345).multiplied(k);
                Transaction tx(c);
                items.append();
                items.fieldByName("Nome").setText(QString("Serviço %1").arg(k));
                items.fieldByName("Val_Unit").setAsMoney(Money::fromUnits(12345));
                items.fieldByName("Qtd").setAsFloat(k);
                items.fieldByName("Sub_Total").setAsMoney(sub);
                items.post();
                orders.edit();
                orders.fieldByName("Valor_Nota_1")
                    .setAsMoney(orders.fieldByName("Valor_Nota_1").asMoney() + sub);
                orders.post();
                tx.commit();
            }
        }
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace varko::test
