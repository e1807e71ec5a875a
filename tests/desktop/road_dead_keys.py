"""Accented letters typed as a person on a Brazilian keyboard types them, with dead keys
(^ then a, ' then a) and with Compose (AltGr, ' , e), in the lists that search as one types:
a register's locator, the client picker and the login list reach ÂNGELA ROSA, ÁLVARO and
ÉRICA, not the unaccented names beside them."""
import subprocess

from desktop import LOGIN, MAIN, RoadFailure, run
from shots import Shot

CLIENTS = "...::: VARKO - Cadastro de Clientes :::..."
OPENING = "...::: VARKO - Abertura de Ordem de Serviço :::..."
PICKER = "...::: VARKO - Listagem de Cliente :::..."
BOX = "Talvex Software"
NAMES = ["ANA PAULA", "ÂNGELA ROSA", "ALBERTO", "ÁLVARO", "ERNESTO", "ÉRICA"]

# The letters, as keys: dead keys of the br layout, and Compose on AltGr.
CIRCUMFLEX_A = ["dead_circumflex", "a"]
ACUTE_A = ["dead_acute", "a"]
COMPOSE_ACUTE_E = ["Multi_key", "apostrophe", "e"]
COMPOSE_CIRCUMFLEX_A = ["Multi_key", "asciicircum", "a"]


def keys(d, *ks):
    # one key at a time, no modifiers cleared (that would break a composition)
    for k in ks:
        subprocess.run(["xdotool", "key", k], env=d.env, check=True)


def clients(d):
    return sorted(r[0] for r in d.sql("SELECT Razao_Social FROM TbCliente"))


def delete_by_locator(d, letters, name):
    """"&Alterar" opens the locator's list; the letters choose; "&Excluir" deletes the row
    shown: the row deleted is the one the letters reached."""
    before = clients(d)
    d.key("alt+a")
    d.wait(lambda: d.popups(), "the locator's list to drop down")
    d.key("BackSpace")  # the letters of the last search are forgotten
    keys(d, *letters)
    d.key("Return")
    d.wait(lambda: not d.popups(), "the locator's list to close")
    d.key("alt+e")
    d.wait_top(BOX)
    d.key("alt+s")
    d.wait(lambda: d.find(BOX) is not None and clients(d) != before, "a row to be deleted")
    d.wait_top(BOX)
    d.key("Return")
    d.wait_top(CLIENTS)
    gone = sorted(set(before) - set(clients(d)))
    d.expect(gone == [name], "%r reached %r, not %r" % (letters, gone, name))


def road(d):
    d.shop(users=[("ADMINISTRADOR", "ADMIN", "X", "AVANÇADO"), ("ERNESTO", "ERNESTO", "Y",
                  "BÁSICO"), ("ÉRICA", "ÉRICA", "Z", "BÁSICO")])
    for n in NAMES:
        d.execute("INSERT INTO TbCliente (Razao_Social, Nome) VALUES (?, ?)", n, n)
    subprocess.run(["setxkbmap", "br", "-option", "compose:ralt"], env=d.env, check=True)
    d.start()

    # The login list: "é" by Compose reaches ÉRICA, whose password then enters.
    d.wait_top(LOGIN)
    d.key("Tab", "Tab")
    keys(d, *COMPOSE_ACUTE_E)
    d.key("Return")
    d.type("Z")
    d.key("alt+e")
    d.wait_gone(LOGIN)
    d.wait_top(MAIN)
    d.expect(d.sql("SELECT Login FROM TbCadUso WHERE Status = 'ONLINE'") == [("ÉRICA",)],
             "ÉRICA logged in by the composed é")

    # A register's locator: dead keys in its open list, Compose too.
    d.key("F2")
    d.wait_top(CLIENTS)
    delete_by_locator(d, COMPOSE_ACUTE_E, "ÉRICA")
    delete_by_locator(d, CIRCUMFLEX_A, "ÂNGELA ROSA")
    delete_by_locator(d, ACUTE_A, "ÁLVARO")
    d.key("Escape")
    d.wait_gone(CLIENTS)

    # The client picker, from the opening form's client box.
    d.execute("INSERT INTO TbCliente (Razao_Social, Nome) VALUES ('ÂNGELA ROSA', 'X')")
    d.key("F11")
    d.wait_top(OPENING)
    d.key("alt+n")
    d.wait(lambda: d.popups(), "the kind list to drop down")
    d.key("Return")
    d.wait(lambda: not d.popups(), "the kind list to close")
    d.key("Tab")
    d.type("NOTEBOOK")
    d.key("Tab")
    d.type("NAO LIGA")
    d.key("Tab")
    picker = d.wait_top(PICKER)
    keys(d, *COMPOSE_CIRCUMFLEX_A)
    keys(d, "n")
    # The double click on the row the letters made current hands its name over.
    x, y, w, h = d.geometry(picker)

    def highlighted_row():
        shot = Shot.take(d, picker)
        rows = [yy for yy in range(h // 3, h - 10)
                if shot.count(HIGHLIGHT, (10, yy, w - 40, 1), tolerance=10) > w // 2]
        return rows[len(rows) // 2] if rows else None
    row = d.wait(highlighted_row, "the current row of the picker's grid")
    subprocess.run(["xdotool", "mousemove", "--sync", "--window", str(picker), str(w // 2),
                    str(row), "click", "--repeat", "2", "--delay", "80", "1"], env=d.env,
                   check=True)
    d.wait_gone(PICKER)
    d.wait_top(OPENING)
    d.key("alt+s")
    d.wait(lambda: d.sql("SELECT Cod_Cliente FROM TBL_Ordem_Servico"), "the order to be saved")
    d.expect(d.sql("SELECT Cod_Cliente FROM TBL_Ordem_Servico") == [("ÂNGELA ROSA",)],
             "the picker reached %r" % d.sql("SELECT Cod_Cliente FROM TBL_Ordem_Servico"))


HIGHLIGHT = (0, 0, 128)  # the skin's selection

run(road)
