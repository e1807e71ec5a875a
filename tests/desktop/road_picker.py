"""The client picker shows all three of its columns on the real binary: the title row holds
three titles ("Código", "Nome/Nome Fantasia", "Fone"), the last one in sight."""
from desktop import RoadFailure, run
from shots import Shot

OPENING = "...::: VARKO - Abertura de Ordem de Serviço :::..."
PICKER = "...::: VARKO - Listagem de Cliente :::..."
HEADER = (31, 78, 168)  # the skin's title cells


def near(p, colour, tolerance=30):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def titles(shot):
    """How many titles the title row shows: runs of letters with wide gaps between them."""
    # The title row: the tallest band of rows of the title cells' colour (the group box's
    # border lines are of that colour too, one row each).
    band, best = [], []
    for y in range(shot.height):
        if sum(near(p, HEADER) for p in shot._row(y)) > 200:
            band.append(y)
            if len(band) > len(best):
                best = list(band)
        else:
            band = []
    if len(best) < 8:
        return 0
    top, bottom = best[0], best[-1]
    ink = sorted({x for y in range(top + 1, bottom) for x, p in enumerate(shot._row(y))
                  if min(p) > 170})
    runs, last = 0, None
    for x in ink:
        if last is None or x - last > 12:
            runs += 1
        last = x
    return runs


def road(d):
    d.shop()
    d.execute("INSERT INTO TbCliente (Razao_Social, Fone) VALUES ('ANA LUIZA', '81 3333-4444')")
    d.start()
    d.login("ADMIN", "X")
    d.key("F11")
    d.wait_top(OPENING)
    d.key("alt+n")
    d.wait(lambda: d.popups(), "the kind list to drop down")
    d.key("Return")
    d.wait(lambda: not d.popups(), "the kind list to close")
    # Tab goes from box to box up to the client box, which opens the picker.
    for _ in range(5):
        d.key("Tab")
        try:
            d.wait(lambda: d.find(PICKER), "the picker", timeout=3)
            break
        except RoadFailure:
            pass
    w = d.wait_top(PICKER)
    d.wait(lambda: titles(Shot.take(d, w)) >= 3, "three titles, the telephone's in sight",
           timeout=15)
    x, y, width, _ = d.geometry(w)
    d.expect(x >= 0 and x + width <= 1280, "the picker within the screen")
    d.key("Escape")
    d.wait_gone(PICKER)


run(road)
