"""The PostgreSQL server stops while the attendant adds an item and again while the payment is
typed, on the real program: the error box shows above the dialog, which stays on top once it
is read; when the server is back the same Ok and the same F2, with nothing typed again, store
the item once and the payment once, as they were typed before the server stopped."""
import subprocess

from desktop import run
from pgserver import PgServer

PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
ADD = "...::: VARKO - Incluir Itens :::..."
PAYMENT = "...::: VARKO - Formas de Pagamento :::..."
RECEIPT = "...::: VARKO - Recibo de Abertura de Ordem de Serviço :::..."
BOX = "Talvex Software"


def told_and_kept(d, form):
    """The error box above `form`; once it is read, `form` is on top again."""
    d.wait_top(BOX)
    d.key("Return")
    d.wait_gone(BOX)
    d.wait_top(form)


def road(d):
    with PgServer() as pg:
        d.url = pg.new_database("loja")
        subprocess.run([d.varko, "init-db", "--database", d.url, "--admin", "maria"],
                       env=d.env, input="senha\n", text=True, check=True,
                       stdout=subprocess.DEVNULL)
        pg.sql(d.url, 'INSERT INTO "TBL_Servicos_Tipos" ("Descricao", "Temp_Garantia", "Valor", '
                      '"Valor_S_Imp", "Imposto") VALUES (\'FORMATAÇÃO\', \'90 DIAS\', 50, 57.5, 15)')
        pg.sql(d.url, 'INSERT INTO "TBL_Ordem_Servico" ("Cod_Cliente", "TOS", "Desc_Equip", '
                      '"Desc_Prob", "Data_Entrada", "Confirma") VALUES (\'JOSÉ DA SILVA\', '
                      '\'Orçamento\', \'NOTEBOOK\', \'NÃO LIGA\', \'2026-12-01\', false)')

        def stored(query):
            return pg.sql(d.url, query)

        d.start()
        d.login("MARIA", "senha")
        d.key("F10")
        d.wait_top(PROMPT)
        d.type("1")
        d.key("Return", "Return")
        d.wait_gone(PROMPT)
        d.wait_top(WORK)

        # The service and its quantity; the server stops before "&Ok".
        d.key("F2")
        d.wait_top(ADD)
        d.key("alt+i")
        d.wait(lambda: d.popups(), "the service list to drop down")
        d.key("Down", "Return")
        d.wait(lambda: not d.popups(), "the service list to close")
        d.type("2")
        pg.halt()
        d.key("Return", "Return")  # to "&Ok", and "&Ok"
        told_and_kept(d, ADD)
        pg.resume()
        d.expect(stored('SELECT count(*) FROM "TBL_Itens_Ordem_Servico"') == [("0",)],
                 "no item stored while the server was stopped")
        d.key("alt+o")
        d.wait(lambda: stored('SELECT "Nome", "Qtd"::int, ("Sub_Total" * 100)::int FROM '
                              '"TBL_Itens_Ordem_Servico"') == [("FORMATAÇÃO", "2", "11500")],
               "the item as typed before the server stopped, stored once")
        d.expect(stored('SELECT ("Valor_Nota_1" * 100)::int FROM "TBL_Ordem_Servico"')
                 == [("11500",)], "the total raised once")
        d.expect(d.find(BOX) is None, "no message once the server is back")
        d.key("Escape")
        d.wait_gone(ADD)

        # Confirmar Ordem; the payment typed, the server stops before F2.
        d.wait_top(WORK)
        d.key("F3")
        question = d.wait_top(BOX)
        d.key("alt+s")
        d.wait(lambda: d.find(BOX) not in (None, question), "the information after the question")
        d.wait_top(BOX)
        d.key("Return")
        d.wait_top(PAYMENT)
        d.type("A VISTA")
        d.key("Tab", "Tab")  # past the form of payment, to the travel charge
        d.type("10")
        d.key("Tab")  # the total raised; on to the amount received
        d.type("200")
        d.key("Tab")  # the change computed; back to the amount received
        pg.halt()
        d.key("F2")
        told_and_kept(d, PAYMENT)
        pg.resume()
        d.expect(stored('SELECT "Confirma" FROM "TBL_Ordem_Servico"') == [("f",)],
                 "the order still open after the failed payment")
        d.key("F2")
        d.wait_top(RECEIPT)
        d.key("Escape")
        d.wait_gone(PAYMENT)
        d.wait_gone(WORK)
        d.expect(d.find(BOX) is None, "no message once the server is back")
        row = stored('SELECT "Confirma", "OPC_Pagamento", ("Valor_Nota_1" * 100)::int, '
                     '("Deslocamento" * 100)::int, ("Valor_Dinheiro" * 100)::int, '
                     '("Troco" * 100)::int FROM "TBL_Ordem_Servico"')
        d.expect(row == [("t", "A VISTA", "12500", "1000", "20000", "7500")],
                 "the payment as typed before the server stopped, made once: %r" % row)


run(road)
