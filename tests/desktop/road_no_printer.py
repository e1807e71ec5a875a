"""Printing with no printer set up, on the real program: the preview's print button tells
how to add a printer and offers the PDF instead of a print dialog that cannot print;
"Sim" goes on to the PDF export, which saves the report; "Não" leaves the preview as it was."""
import os

from desktop import MAIN, run
from road_pdf import LISTING, PRINTER_GREEN, centre_of

BOX = "Talvex Software"


def road(d):
    documents = os.path.join(d.env["HOME"], "Documents")
    os.makedirs(documents)
    # The CUPS client of the program asks a server that is not there: no printer at all.
    d.env["CUPS_SERVER"] = os.path.join(d.work, "no-cups.sock")
    d.shop()
    d.execute("INSERT INTO TbCliente (Razao_Social, Fone) VALUES ('ANA LUIZA', '81 3333-4444')")
    d.start()
    d.login("ADMIN", "X")
    d.key("alt+r", "c")
    preview = d.wait_top(LISTING)
    printer = d.wait(lambda: centre_of(d, preview, PRINTER_GREEN, 60), "the printer's own picture")

    # "Não": no print dialog, nothing saved, the preview back with the focus.
    d.click(preview, *printer)
    d.wait_top(BOX)
    d.key("alt+n")
    d.wait_gone(BOX)
    d.wait_top(LISTING)
    d.expect(d.find("Imprimir") is None, "no print dialog without a printer")
    d.expect(os.listdir(documents) == [], "nothing saved after Não")

    # "Sim": the PDF export, its proposed file taken with Enter.
    d.click(preview, *printer)
    d.wait_top(BOX)
    d.key("alt+s")
    d.wait_top("Exportar para PDF")
    d.key("Return")
    d.wait_gone("Exportar para PDF")
    saved = os.path.join(documents, LISTING + ".pdf")
    d.wait(lambda: os.path.isfile(saved) and os.path.getsize(saved) > 0, "the PDF at " + saved)
    with open(saved, "rb") as f:
        d.expect(f.read(5) == b"%PDF-", "a PDF file")
    d.wait_top(LISTING)
    d.key("Escape")
    d.wait_top(MAIN)


if __name__ == "__main__":
    run(road)
