"""A long client listing as a person meets it: the preview comes up with its first page while
the rest is being made, the tool bar showing a stop sign; pressing it stops the work, the PDF
button goes grey (a part of a listing is not exported) and Esc takes the person back to the
main window."""
from desktop import MAIN, run
from shots import Shot

LISTING = "Relatório de Cliente"
STOP_ORANGE = (224, 112, 16)  # our own stop sign
PDF_RED = (200, 16, 16)       # the band of our own PDF picture
CLIENTS = 200000              # some 13 000 pages: several seconds of work


def centre_of(d, wid, colour):
    shot = Shot.take(d, wid)
    points = [(x, y) for y in range(0, min(60, shot.height)) for x in range(shot.width)
              if shot.pixel(x, y) == colour]
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def road(d):
    d.shop()
    rows = (("CLIENTE %06d" % i, "81 3333-4444", "c%d@x.com.br" % i, "PESSOA FÍSICA")
            for i in range(CLIENTS))
    import sqlite3
    c = sqlite3.connect(d.db)
    c.executemany("INSERT INTO TbCliente (Razao_Social, Fone, E_Mail, PF_PJ) VALUES (?, ?, ?, ?)",
                  rows)
    c.commit()
    c.close()
    d.start()
    d.login("ADMIN", "X")
    d.key("alt+r", "c")
    preview = d.wait_top(LISTING, timeout=20)
    stop = d.wait(lambda: centre_of(d, preview, STOP_ORANGE), "the stop sign while pages are made",
                  timeout=10)
    d.expect(centre_of(d, preview, PDF_RED) is None, "no PDF export while pages are made")
    d.click(preview, *stop)
    d.wait(lambda: centre_of(d, preview, STOP_ORANGE) is None, "the stop sign gone once stopped")
    d.expect(centre_of(d, preview, PDF_RED) is None, "no PDF export of an interrupted listing")
    d.key("Next")  # the pages made can still be seen
    d.wait_top(LISTING)
    d.key("Escape")
    d.wait_top(MAIN)


run(road)
