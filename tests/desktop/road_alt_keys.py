"""A button's Alt letter in the client register clicks it and leaves the focus in the box
being typed in: after a refused "&Salvar" the attendant types on in the same box, and a
birth date the table would refuse is not checked on the way to the "&Cancelar" question."""
import time

from desktop import MAIN, run

CLIENTS = "...::: VARKO - Cadastro de Clientes :::..."
BOX = "Talvex Software"


def no_box_for(d, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        d.expect(d.find(BOX) is None, "another message box")
        time.sleep(0.1)


def road(d):
    d.shop()
    d.start()
    d.login("ADMIN", "X")
    d.key("F2")
    d.wait_top(CLIENTS)

    # "&Novo": the kind list; two tabs on, the name box, left empty: "&Salvar" is refused
    # and the focus stays in the name box, where the name then goes.
    d.key("alt+n")
    d.key("Tab", "Tab")
    d.key("alt+s")
    d.wait_top(BOX)
    d.key("Return")
    d.wait_top(CLIENTS)
    d.type("MARIA")
    d.key("alt+s")
    d.wait(lambda: d.sql("SELECT Razao_Social FROM TbCliente") == [("MARIA",)],
           "the name typed after the refusal to be saved")
    no_box_for(d, 1)

    # A birth date no calendar has, then "&Cancelar": the question comes first and alone;
    # answered No, nothing else is shown.
    d.key("alt+n")
    d.key("Tab")
    d.type("999999")
    d.key("alt+c")
    d.wait_top(BOX)
    d.key("alt+n")
    d.wait(lambda: d.find(BOX) is None, "the Cancelar question to take Não")
    no_box_for(d, 1.5)
    # Answered Yes the new row goes, unchecked and unsaved.
    d.key("alt+c")
    d.wait_top(BOX)
    d.key("alt+s")
    d.wait(lambda: d.find(BOX) is None, "the Cancelar question to take Sim")
    no_box_for(d, 1.5)
    d.expect(d.sql("SELECT count(*) FROM TbCliente") == [(1,)], "no row added by Cancelar")
    d.key("Escape")
    d.wait_gone(CLIENTS)
    d.wait_top(MAIN)


run(road)
