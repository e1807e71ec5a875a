"""The equipment taken in, on the real program: a notebook opened with its whole intake (a bad
IMEI refused first), its opening receipt exported to PDF with the intake after the order
block and the order block's texts where the receipt puts them (read back with pdftotext
-bbox); the serial found in the desk, whose work form opens the technician's report on it;
the same client's second order offered the notebook, which fills its intake."""
import os
import re
import shutil
import subprocess

from desktop import MAIN, run
from road_desk import export_pdf_file
from shots import Shot

OPENING = "...::: VARKO - Abertura de Ordem de Serviço :::..."
PICKER = "...::: VARKO - Listagem de Cliente :::..."
DESK = "...::: VARKO - Consultar Ordens :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
LAUDO = "...::: VARKO - Laudo da OS 00001 :::..."
BOX = "Talvex Software"
CLIENT = "MARIA CONCEICAO"
SERIAL = "5CG1234XYZ"
MM = 72 / 25.4  # PDF points in a millimetre


def bar_buttons(d, wid):
    """The centres of the buttons of the opening form's blue bar, left to right: the bar is
    the second band of blue rows at the form's right edge (the first is its title bar)."""
    shot = Shot.take(d, wid)
    if os.environ.get("VARKO_ROAD_SHOTS"):
        shot.save_png(os.path.join(os.environ["VARKO_ROAD_SHOTS"], "opening.png"))
    blue = lambda p: p[2] > p[0] + 60 and p[2] > p[1] + 40
    groups, last = [], None
    for y in range(0, min(120, shot.height)):
        if blue(shot.pixel(shot.width - 20, y)):
            if last is None or y != last + 1:
                groups.append([])
            groups[-1].append(y)
            last = y
    if len(groups) < 2:
        return []
    y = (groups[1][0] + groups[1][-1]) // 2
    bar = shot.pixel(shot.width - 20, y)
    runs, start = [], None
    for x in range(0, shot.width - 20):
        inside = shot.pixel(x, y) != bar
        if inside and start is None:
            start = x
        elif not inside and start is not None:
            if x - start > 15:
                runs.append(((start + x) // 2, y))
            start = None
    return runs[1:] if runs and runs[0][0] < 12 else runs


def words_with_boxes(path):
    """(word, xMin, yMin) of the first page, in millimetres from the paper's top left."""
    html = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"],
                          capture_output=True, text=True, check=True).stdout
    out = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" '
                         r'yMax="[\d.]+">([^<]*)</word>', html):
        out.append((m.group(3), float(m.group(1)) / MM, float(m.group(2)) / MM))
    return out


def at(words, word, near=None):
    """Where the word is printed: its first place, or the one nearest to `near`."""
    found = [(x, y) for w, x, y in words if w == word]
    if near and found:
        found.sort(key=lambda p: abs(p[0] - near[0]) + abs(p[1] - near[1]))
    return found[0] if found else None


def new_order(d, equipment, problem):
    """"&Nova Ordem" on the opening form, the kind, both texts and the client typed."""
    d.key("alt+n")
    d.wait(lambda: d.popups(), "the order kind list to drop down")
    d.key("Down", "Return")
    d.wait(lambda: not d.popups(), "the order kind list to close")
    d.key("Tab")
    d.type(equipment)
    d.key("Tab")
    d.type(problem)
    # Tab into the client box opens the picker; closed with Esc, the name is typed there.
    d.key("Tab")
    d.wait_top(PICKER)
    d.key("Escape")
    d.wait_gone(PICKER)
    d.wait_top(OPENING)
    d.type(CLIENT)


def road(d):
    os.makedirs(os.path.join(d.env["HOME"], "Documents"))
    d.shop()
    d.execute("INSERT INTO TbCliente (Razao_Social, Endereco, Cidade, Fone) VALUES "
              "(?, 'RUA DAS FLORES, 10', 'RECIFE', '81 3333-4444')", CLIENT)
    d.start()
    d.login("ADMIN", "X")

    # The first order, with the whole intake: type, brand, model, serial, two accessories
    # ticked and one typed, the condition.
    d.key("F11")
    opening = d.wait_top(OPENING)
    new_order(d, "NOTEBOOK DELL", "NAO CARREGA")
    d.key("alt+t")
    d.type("Notebook")
    d.key("alt+m")
    d.type("Dell")
    d.key("alt+d")
    d.type("Inspiron 15")
    d.key("alt+r")
    d.type("352099001761482")  # 15 digits: an IMEI, with a wrong last digit
    d.key("Tab", "space", "Tab", "Tab", "space")  # carregador, bolsa
    d.key("Tab", "Tab", "Tab", "Tab", "Tab")  # past cabo, fonte, mouse, outros
    d.type("bolsa preta")
    d.key("alt+e")
    d.type("canto trincado")
    d.key("alt+s")
    d.wait_top(BOX)
    d.key("Return")
    d.wait_gone(BOX)
    d.wait_top(OPENING)
    d.expect(d.sql("SELECT COUNT(*) FROM TBL_Ordem_Servico") == [(0,)],
             "nothing stored with a bad IMEI")
    # The focus is in the serial, selected: the right one typed over it.
    d.type(SERIAL)
    d.key("alt+s")
    d.wait(lambda: d.sql("SELECT Tipo, Marca, Modelo, Serie, Acessorios, Outros_Acessorios, "
                         "Estado FROM TBL_Equipamento_Ordem WHERE Cod_Ordem = 1")
           == [("Notebook", "Dell", "Inspiron 15", SERIAL, "carregador, bolsa", "bolsa preta",
                "canto trincado")],
           "the intake stored with order 1: %r" % (d.sql("SELECT * FROM TBL_Equipamento_Ordem"),))
    d.expect(d.sql("SELECT Cod_Cliente, Desc_Equip, Desc_Prob FROM TBL_Ordem_Servico")
             == [(CLIENT, "NOTEBOOK DELL", "NAO CARREGA")], "the order as typed")

    # The print button, third of the bar: the opening receipt, exported to PDF.
    buttons = d.wait(lambda: len(bar_buttons(d, opening)) >= 3 and bar_buttons(d, opening),
                     "the three buttons of the bar")
    d.click(opening, *buttons[2])
    path = export_pdf_file(d, "Recibo da OS 00001")
    words = words_with_boxes(path)
    if os.environ.get("VARKO_ROAD_SHOTS"):
        shutil.copy(path, os.environ["VARKO_ROAD_SHOTS"])
    # The order block where the receipt puts it: 10 mm margin, 19.8 mm title band, then the
    # block's own offsets down to the problem's text (92.5 mm); the intake after it (42 mm),
    # then the items' heading, moved down by the intake.
    block = 10 + 19.8
    intake = block + 92.5
    expected = {"Cliente": (10 + 1.3, block + 13.8), "End.:": (10 + 1.3, block + 18.3),
                "Fone:": (10 + 1.3, block + 28.6), "Serviços": (10 + 1.3, block + 42 + 93.1),
                "Valor": (10 + 63.5, block + 42 + 93.1), "Equipamento": (10 + 1.3, intake + 0.8),
                SERIAL: (10 + 18.5, intake + 16.0), "Inspiron": (10 + 18.5, intake + 12.2),
                "trincado": None, "preta": None}
    for word, place in expected.items():
        got = at(words, word, place)
        d.expect(got is not None, "%r in the receipt's PDF: %r" % (word, [w for w, _, _ in words]))
        if place:
            d.expect(abs(got[0] - place[0]) < 1.5 and abs(got[1] - place[1]) < 3,
                     "%r at %.1f,%.1f mm, not at %.1f,%.1f" % (word, got[0], got[1], *place))
    d.expect(at(words, "Problema")[1] < at(words, "recebido")[1] < at(words, "Serviços")[1],
             "the intake after the problem's text, before the items' heading")
    d.wait_top(OPENING)
    d.key("Escape")
    d.wait_gone(OPENING)

    # Another copy stores a newer order, first in the desk's list until the serial is typed.
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
              "Data_Entrada, Valor_Nota_1, Confirma) VALUES ('ANA LUIZA', 'ORCAMENTO', "
              "'MONITOR', 'TELA PRETA', '2026-12-01T00:00:00.000', 0, 0)")

    # The desk finds the order by its serial; its work form opens the report on it.
    d.key("F9")
    d.wait_top(DESK)
    d.type(SERIAL.lower()[:6])
    d.key("Return")
    d.wait_top(WORK)
    d.key("alt+l")
    laudo = d.wait_top(LAUDO)
    if os.environ.get("VARKO_ROAD_SHOTS"):
        Shot.take(d, laudo).save_png(os.path.join(os.environ["VARKO_ROAD_SHOTS"], "laudo.png"))
    d.type("conector DC solto")
    d.key("alt+o")
    d.wait_gone(LAUDO)
    d.wait(lambda: d.sql("SELECT Laudo, Serie FROM TBL_Equipamento_Ordem WHERE Cod_Ordem = 1")
           == [("conector DC solto", SERIAL)], "the report stored with the intake")
    d.wait_top(WORK)
    d.key("Escape")
    d.wait_gone(WORK)
    d.wait_top(DESK)
    d.key("Escape")
    d.wait_gone(DESK)
    d.wait_top(MAIN)

    # The same client's next order: the notebook offered, chosen, the intake filled.
    d.key("F11")
    d.wait_top(OPENING)
    new_order(d, "NOTEBOOK DELL", "TELA AZUL")
    d.key("alt+l", "Down")
    d.key("alt+e")
    d.type("sem riscos novos")
    d.key("alt+s")
    d.wait(lambda: d.sql("SELECT Tipo, Marca, Modelo, Serie, Estado FROM TBL_Equipamento_Ordem "
                         "WHERE Cod_Ordem = 3")
           == [("Notebook", "Dell", "Inspiron 15", SERIAL, "sem riscos novos")],
           "order 3 with the earlier machine: %r" % (d.sql("SELECT * FROM TBL_Equipamento_Ordem"),))
    d.expect(d.find(BOX) is None, "no message")
    d.key("Escape")
    d.wait_gone(OPENING)


if __name__ == "__main__":
    run(road)
