"""Order numbers of six digits and more through F10 on the real program, on both engines: the
box takes ten digits, the largest order number plus one is refused with the not-valid
message, and an order numbered 123456 opens in the work form, whose "Confirmar Ordem" writes
that order and goes on to its payment."""
import subprocess
import sys

from desktop import Desktop
from pgserver import PgServer

PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
ADD = "...::: VARKO - Incluir Itens :::..."
PAYMENT = "...::: VARKO - Formas de Pagamento :::..."
BOX = "Talvex Software"

ORDERS = [(123456, False), (654321, True), (2147483647, False)]


def road(d, stored):
    d.key("F10")
    d.wait_top(PROMPT)
    # One digit too many is not taken: the box holds the ten of 2147483648, no order's number.
    d.type("21474836480")
    d.key("Return")
    d.wait_top(BOX)
    d.key("Return")
    d.wait_gone(BOX)
    d.wait_top(PROMPT)

    d.type("123456")
    d.key("Return", "Return")
    d.wait_gone(PROMPT)
    d.wait_top(WORK)

    # "Incluir" and back: "Confirmar Ordem" is offered from then on.
    d.key("F2")
    d.wait_top(ADD)
    d.key("Escape")
    d.wait_gone(ADD)
    d.wait_top(WORK)
    d.key("F3")
    question = d.wait(lambda: d.find(BOX), "the confirmation question")
    d.key("alt+s")
    d.wait(lambda: d.find(BOX) not in (None, question), "the information")
    d.key("Return")
    d.wait_top(PAYMENT)
    dated = stored('SELECT "Cod_Ordem" FROM "TBL_Ordem_Servico" '
                   'WHERE "Data_Retirada" IS NOT NULL ORDER BY 1')
    d.expect([int(r[0]) for r in dated] == [123456],
             "Confirmar Ordem to date order 123456 only: %r" % (dated,))


def insert_orders(execute):
    for number, paid in ORDERS:
        execute('INSERT INTO "TBL_Ordem_Servico" ("Cod_Ordem", "Cod_Cliente", "TOS", '
                '"Desc_Equip", "Desc_Prob", "Data_Entrada", "Confirma", "Valor_Nota_1") '
                "VALUES (%d, 'JOSÉ DA SILVA', 'Orçamento', 'NOTEBOOK', 'NÃO LIGA', "
                "'2026-12-01', %s, 0)" % (number, "true" if paid else "false"))


def main():
    varko = sys.argv[1]
    with Desktop(varko) as d:
        d.shop()
        insert_orders(lambda q: d.execute(q.replace("true", "1").replace("false", "0")
                                          .replace("'2026-12-01'", "'2026-12-01T00:00:00.000'")))
        d.start()
        d.login("ADMIN", "X")
        road(d, d.sql)
    with Desktop(varko) as d, PgServer() as pg:
        d.url = pg.new_database("loja")
        subprocess.run([d.varko, "init-db", "--database", d.url, "--admin", "maria"],
                       env=d.env, input="senha\n", text=True, check=True,
                       stdout=subprocess.DEVNULL)
        insert_orders(lambda q: pg.sql(d.url, q))
        d.start()
        d.login("MARIA", "senha")
        road(d, lambda q: pg.sql(d.url, q))
    print("ok")


main()
