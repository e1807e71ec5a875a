"""The preview's PDF export and print dialog as a person meets them: the export proposes a
plain file name in the documents folder and saves there with Enter; Qt's own dialogs speak
Brazilian Portuguese (the print dialog with a printer set up: the test run's own CUPS server
and its PDF queue); the toolbar shows a printer and a PDF page, not a check mark and a
blank sheet."""
import os

from desktop import MAIN, RoadFailure, run
from shots import Shot

LISTING = "Relatório de Cliente"
PDF_RED = (200, 16, 16)       # the band of our own PDF picture
PRINTER_GREEN = (48, 192, 48)  # the lamp of our own printer picture


def centre_of(d, wid, colour, tolerance=0):
    """The centre of the points of that colour in the window's toolbar, or None."""
    shot = Shot.take(d, wid)
    near = lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, colour))
    points = [(x, y) for y in range(0, min(80, shot.height)) for x in range(shot.width)
              if near(shot.pixel(x, y))]
    if os.environ.get("VARKO_ROAD_SHOTS"):
        shot.save_png(os.path.join(os.environ["VARKO_ROAD_SHOTS"], "preview.png"),
                      (0, 0, shot.width, min(80, shot.height)))
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def road(d):
    documents = os.path.join(d.env["HOME"], "Documents")
    os.makedirs(documents)
    d.shop()
    d.execute("INSERT INTO TbCliente (Razao_Social, Fone) VALUES ('ANA LUIZA', '81 3333-4444')")
    d.start()
    d.login("ADMIN", "X")
    d.key("alt+r", "c")
    preview = d.wait_top(LISTING)

    # The export: the proposed file is taken as it is.
    pdf = d.wait(lambda: centre_of(d, preview, PDF_RED), "the PDF button's own picture")
    d.click(preview, *pdf)
    dialog = d.wait_top("Exportar para PDF")
    d.key("Return")
    d.wait_gone("Exportar para PDF")
    saved = os.path.join(documents, LISTING + ".pdf")
    d.wait(lambda: os.path.isfile(saved) and os.path.getsize(saved) > 0, "the PDF at " + saved)
    with open(saved, "rb") as f:
        d.expect(f.read(5) == b"%PDF-", "a PDF file")
    d.expect(sorted(os.listdir(documents)) == [LISTING + ".pdf"], "only the PDF, no hidden file")

    # Qt's own print dialog, in Portuguese, where a printer is set up.
    printer = d.wait(lambda: centre_of(d, preview, PRINTER_GREEN, 60), "the printer's own picture")
    cups = os.environ.get("VARKO_CUPS_DIR", "")
    if cups and os.path.isfile(os.path.join(cups, "queue")):
        d.click(preview, *printer)
        d.wait_top("Imprimir")
        d.key("Escape")
        d.wait_gone("Imprimir")
    else:
        print("no test CUPS server: the print dialog is not looked at")
    d.wait_top(LISTING)
    d.key("Escape")
    d.wait_top(MAIN)


if __name__ == "__main__":
    run(road)
