"""Two attendants on one database, each with the real program on a display of their own, on
SQLite and on PostgreSQL: B adds an item to the order that A has open in the work form, then
pays it; A's work form shows each change by itself (items, total and the line saying what
happened) within a second, no key pressed on A, and A's form is then closed to writes."""
import subprocess
import sys
import time

from desktop import Desktop
from pgserver import PgServer
from shots import Shot

PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
ADD = "...::: VARKO - Incluir Itens :::..."
PAYMENT = "...::: VARKO - Formas de Pagamento :::..."
BOX = "Talvex Software"

SERVICE = ("INSERT INTO \"TBL_Servicos_Tipos\" (\"Descricao\", \"Temp_Garantia\", \"Valor\", "
           "\"Valor_S_Imp\", \"Imposto\") VALUES ('FORMATAÇÃO', '90 DIAS', 500000, 575000, 15)")
ORDER = ("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\", \"TOS\", \"Desc_Equip\", "
         "\"Desc_Prob\", \"Data_Entrada\", \"Confirma\", \"Valor_Nota_1\") VALUES "
         "('JOSÉ DA SILVA', 'Orçamento', 'NOTEBOOK', 'NÃO LIGA', %s, %s, 0)")


def open_order(d):
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("Return", "Return")
    d.wait_gone(PROMPT)
    return d.wait_top(WORK)


def looks(d, wid, seconds):
    """Every way the window is painted over a while (a caret blinks)."""
    seen = set()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        seen.add(Shot.take(d, wid).pixels)
        time.sleep(0.05)
    return seen


def shows_within_a_second(a, work, before, stored, what):
    """Waits until B's write is stored, then until A's work form looks otherwise."""
    a.wait(stored, "B's " + what + " to be stored")
    t0 = time.monotonic()
    while Shot.take(a, work).pixels in before:
        a.expect(time.monotonic() - t0 < 1.0,
                 "A's work form to show B's %s within a second, no key pressed" % what)
        time.sleep(0.02)


def road(a, b, stored):
    a.start()
    a.login("ADMIN", "X")
    work = open_order(a)
    b.start()
    b.login("JOAO", "Y")
    open_order(b)

    # B: Incluir, the service, quantity 2, Ok; B's dialog stays open.
    before = looks(a, work, 1.2)
    b.key("F2")
    b.wait_top(ADD)
    b.key("alt+i")
    b.wait(lambda: b.popups(), "the service list to drop down")
    b.key("Down", "Return")
    b.wait(lambda: not b.popups(), "the service list to close")
    b.type("2")
    b.key("Return", "Return")
    shows_within_a_second(a, work, before, lambda: stored(
        'SELECT "Qtd" FROM "TBL_Itens_Ordem_Servico" WHERE "Cod_Ordem" = 1') != [], "item")
    a.expect(a.active() == work and a.top() == work, "A's work form keeps the focus, on top")
    b.key("Escape")
    b.wait_gone(ADD)
    b.wait_top(WORK)

    # B: Confirmar Ordem (which dates the order: A shows that too), then the payment in cash
    # (the amount received, F2).
    b.key("F3")
    question = b.wait_top(BOX)
    b.key("alt+s")
    b.wait(lambda: b.find(BOX) not in (None, question), "the information")
    b.key("Return")
    b.wait(lambda: b.active() == b.find(PAYMENT), "B's payment form to take the focus")
    before = looks(a, work, 1.2)
    b.type("A VISTA")
    b.key("Tab", "Tab", "Tab")  # on to the amount received (the total leads there)
    b.type("200")
    b.key("F2")
    shows_within_a_second(a, work, before, lambda: [tuple(str(v) for v in r) for r in stored(
        'SELECT "Confirma" FROM "TBL_Ordem_Servico" WHERE "Cod_Ordem" = 1')]
        in ([("1",)], [("t",)], [("True",)]), "payment")
    a.expect(a.active() == work, "A's work form keeps the focus after the payment")

    # A tries to add an item: the order is paid, nothing opens, nothing is stored.
    a.key("F2")
    time.sleep(0.5)
    a.expect(a.find(ADD) is None, "no add-item dialog on A for an order paid elsewhere")
    a.expect(len(stored('SELECT 1 FROM "TBL_Itens_Ordem_Servico"')) == 1, "one item stored")


def main():
    varko = sys.argv[1]
    with Desktop(varko) as a, Desktop(varko) as b:
        a.shop(users=[("ADMINISTRADOR", "ADMIN", "X", "AVANÇADO"),
                      ("JOÃO", "JOAO", "Y", "BÁSICO")])
        a.execute(SERVICE)
        a.execute(ORDER % ("'2026-12-01T00:00:00.000'", 0))
        b.url = a.url
        road(a, b, a.sql)
    with Desktop(varko) as a, Desktop(varko) as b, PgServer() as pg:
        a.url = b.url = pg.new_database("loja")
        subprocess.run([varko, "init-db", "--database", a.url, "--admin", "admin"],
                       env=a.env, input="X\n", text=True, check=True, stdout=subprocess.DEVNULL)
        pg.sql(a.url, "INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Senha\", \"ConfSenha\", "
                      "\"Acesso\") VALUES ('JOÃO', 'JOAO', 'Y', 'Y', 'BÁSICO')")
        pg.sql(a.url, SERVICE)
        pg.sql(a.url, ORDER % ("'2026-12-01'", "false"))
        road(a, b, lambda q: pg.sql(a.url, q))
    print("ok")


main()
