"""The 80 mm roll on the real program: Arquivo > Configurações, tab "Recibo", "Bobina de
80 mm" chosen with its letter and stored with Ok in this PC's settings file; an order of
thirteen items paid at the counter prints its receipt through the preview's print button on
the test run's own CUPS queue: one page 80 mm wide and as long as its content, every item
with its quantity and subtotal, the payment's lines, the job named after the order."""
import glob
import os
import re
import subprocess

from desktop import MAIN, run
from road_pdf import PRINTER_GREEN
from shots import Shot

SETTINGS = "Configurações"
PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
PAYMENT = "...::: VARKO - Formas de Pagamento :::..."
RECEIPT = "...::: VARKO - Recibo de Abertura de Ordem de Serviço :::..."
BOX = "Talvex Software"
ITEMS = 13


def lamp(d, wid):
    """The centre of the print button's green lamp: the rightmost green in the toolbar (the
    page counter's text left of it is green too)."""
    shot = Shot.take(d, wid)
    near = lambda p: all(abs(a - b) <= 60 for a, b in zip(p, PRINTER_GREEN))
    points = [(x, y) for y in range(0, min(80, shot.height)) for x in range(shot.width)
              if near(shot.pixel(x, y))]
    if not points:
        return None
    right = max(x for x, _ in points)
    points = [(x, y) for x, y in points if x > right - 15]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def road(d):
    cups = os.environ.get("VARKO_CUPS_DIR", "")
    if not (cups and os.path.isfile(os.path.join(cups, "queue"))):
        print("no test CUPS server: nothing to print on")
        return
    out = os.path.join(cups, "out")
    d.shop()
    d.execute("INSERT INTO TbCliente (Razao_Social, Nome, Endereco, Cidade, Fone) "
              "VALUES ('JOSÉ DA SILVA', 'JOSÉ DA SILVA', 'RUA DAS FLORES, 12', 'RECIFE', "
              "'(81) 98888-7777')")
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
              "Data_Entrada, Valor_Nota_1, Confirma) VALUES ('JOSÉ DA SILVA', "
              "'ORDEM DE SERVIÇO', 'NOTEBOOK', 'NÃO LIGA', '2026-12-22T00:00:00.000', ?, 0)",
              ITEMS * 20 * 10000)
    for i in range(1, ITEMS + 1):
        d.execute("INSERT INTO TBL_Itens_Ordem_Servico (Cod_Ordem, Nome, Val_Unit, Qtd, "
                  "Sub_Total) VALUES (1, ?, 100000, 2, 200000)", "SERVIÇO NÚMERO %d" % i)
    d.start()
    d.login("ADMIN", "X")

    # Arquivo > Configurações: the paper chosen with its letter, stored with Ok.
    d.key("alt+a")
    d.key("o")
    d.wait_top(SETTINGS)
    # The tab "Recibo" is the last one (after the e-mail's): Ctrl+Shift+Tab from the first.
    d.key("ctrl+shift+Tab")
    d.key("alt+b")
    d.key("alt+o")
    d.wait_gone(SETTINGS)
    with open(d.config, encoding="utf-8") as f:
        stored = f.read()
    d.expect(re.search(r"^Paper=80mm$", stored, re.M), "the roll in the settings file: " + stored)

    # The order through F10, confirmed and paid; its receipt's preview opens.
    d.wait_top(MAIN)
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("Return", "Return")
    d.wait_gone(PROMPT)
    d.wait_top(WORK)
    d.key("F2")  # "Confirmar Ordem" follows "Incluir", as at the counter
    d.wait_top("...::: VARKO - Incluir Itens :::...")
    d.key("Escape")
    d.wait_top(WORK)
    d.key("F3")
    question = d.wait(lambda: d.find(BOX), "the confirmation question")
    d.key("alt+s")
    d.wait(lambda: d.find(BOX) not in (None, question), "the information after the question")
    d.key("Return")
    d.wait_top(PAYMENT)
    d.type("A VISTA")
    d.key("Return", "Return", "Return", "ctrl+a")
    d.type("300")
    d.key("Tab")
    d.key("F2")
    preview = d.wait_top(RECEIPT)

    # The print button, the dialog accepted on the test queue.
    before = set(glob.glob(os.path.join(out, "*.pdf")))
    printer = d.wait(lambda: lamp(d, preview), "the printer's own picture")
    d.click(preview, *printer)
    d.wait_top("Imprimir")
    d.key("Return")
    d.wait_gone("Imprimir")

    def printed():
        new = [p for p in glob.glob(os.path.join(out, "*.pdf")) if p not in before]
        return new[0] if new and os.path.getsize(new[0]) > 0 else None

    pdf = d.wait(printed, "the receipt printed in " + out)
    d.expect("Recibo_da_OS_00001" in os.path.basename(pdf), "the job named after the order: " + pdf)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    d.expect(re.search(r"Pages:\s+1\b", info), "one page: " + info)
    w, h = map(float, re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info).groups())
    w, h = sorted((w * 25.4 / 72, h * 25.4 / 72))
    d.expect(abs(w - 80) < 1 and 150 < h < 400, "a page 80 mm wide: %.1f x %.1f mm" % (w, h))
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                          check=True).stdout
    for i in range(1, ITEMS + 1):
        d.expect(re.search(r"SERVIÇO NÚMERO %d\s*\n" % i, text), "item %d printed" % i)
    d.expect(text.count("2 x R$10,00") == ITEMS, "each item's quantity and unit price")
    d.expect(text.count("R$20,00") >= ITEMS, "each item's subtotal")
    for t in ("Vlr. Recebido", "R$300,00", "Troco", "R$40,00", "A VISTA", "Assis. Responsavel"):
        d.expect(t in text, "%r on the receipt:\n%s" % (t, text))
    d.wait_top(RECEIPT)
    d.key("Escape")
    d.wait_gone(RECEIPT)
    d.wait_top(MAIN)


if __name__ == "__main__":
    run(road)
