"""Esc on the opening form, on the real program: an order started with "&Nova Ordem" and
typed into is stored as it stands when Esc closes the form, and the order-number prompt
finds it; Esc on the form with no order started stores nothing."""
from desktop import run

OPENING = "...::: VARKO - Abertura de Ordem de Serviço :::..."
PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."


def road(d):
    d.shop()
    d.start()
    d.login("ADMIN", "X")

    # Opened and closed at once: nothing stored.
    d.key("F11")
    d.wait_top(OPENING)
    d.key("Escape")
    d.wait_gone(OPENING)
    d.expect(d.sql("SELECT COUNT(*) FROM TBL_Ordem_Servico") == [(0,)],
             "no order stored by Esc on the form with no order started")

    # "&Nova Ordem": the kind list drops down; the kind, the equipment and the problem are
    # typed, then Esc, by mistake, before "&Salvar".
    d.key("F11")
    d.wait_top(OPENING)
    d.key("alt+n")
    d.wait(lambda: d.popups(), "the order kind list to drop down")
    d.key("Down", "Return")
    d.wait(lambda: not d.popups(), "the order kind list to close")
    d.key("Tab")
    d.type("IMPRESSORA HP")
    d.key("Tab")
    d.type("ATOLA PAPEL")
    d.key("Escape")
    d.wait_gone(OPENING)
    d.wait(lambda: d.sql("SELECT Desc_Equip, Desc_Prob, Confirma FROM TBL_Ordem_Servico")
           == [("IMPRESSORA HP", "ATOLA PAPEL", 0)],
           "the order typed to be stored, open, by Esc (stored: %r)"
           % (d.sql("SELECT * FROM TBL_Ordem_Servico"),))
    kind = d.sql("SELECT TOS FROM TBL_Ordem_Servico")[0][0]
    d.expect(kind in ("ORCAMENTO", "ORDEM DE SERVIÇO"), "the kind chosen stored, not %r" % kind)

    # The order-number prompt finds it: the work form opens on it.
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("alt+c")
    d.wait_top(WORK)


run(road)
