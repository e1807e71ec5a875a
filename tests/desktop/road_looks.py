"""The forms' own colours, as the real program paints them: each window is read from the X
server and must hold enough points of each of its colours."""
import os
import sys
import time

from desktop import MAIN, RoadFailure, run
from shots import Shot

WORK = "...::: VARKO - Ordem de Serviço :::..."
ADD_ITEM = "...::: VARKO - Incluir Itens :::..."
PAYMENT = "...::: VARKO - Formas de Pagamento :::..."
SERVICES = "...::: VARKO - Tipos de Serviços :::..."
ABOUT = "Sobre..."

YELLOW = (255, 255, 0)
LIGHT_YELLOW = (255, 255, 225)
RED = (255, 0, 0)
BLUE = (0, 0, 255)
NAVY = (0, 0, 128)
MAROON = (128, 0, 0)
SALMON = (250, 128, 114)
GREEN = (0, 128, 0)
SILVER = (192, 192, 192)

# window: (colour name, colour, fewest points, most points); a ground counts thousands of
# points, a text some tens.
LOOKS = {
    WORK: [
        ("yellow grounds (entry date, client)", YELLOW, 4000, None),
        ("light-yellow ground (order number)", LIGHT_YELLOW, 1500, None),
        ("red order number", RED, 30, None),
        ("blue client name and total", BLUE, 150, None),
        # the chosen row is navy as well: some 14000 points of a ground without the titles
        ("navy title cells", NAVY, 24000, None),
        ("maroon total label", MAROON, 150, None),
        ("salmon total ground", SALMON, 4000, None),
    ],
    ADD_ITEM: [
        ("navy ground", NAVY, 20000, None),
        ("maroon labels", MAROON, 40, None),
        ("light-yellow service list", LIGHT_YELLOW, 4000, None),
        ("silver boxes", SILVER, 4000, None),
    ],
    PAYMENT: [
        ("green labels", GREEN, 200, None),
        ("yellow change and total", YELLOW, 6000, None),
        ("blue total", BLUE, 80, None),
    ],
    ABOUT: [
        ("blue texts", BLUE, 300, None),
        ("navy purpose", NAVY, 60, None),
    ],
    SERVICES: [
        ("yellow computed price", YELLOW, 1500, None),
    ],
}


def check(d, caption, wid):
    # Painting follows the mapping: the colours are waited for, not slept for.
    report = []

    def painted():
        shot = Shot.take(d, wid)
        report.clear()
        ok = True
        for name, colour, low, high in LOOKS[caption]:
            n = shot.count(colour)
            report.append("%s: %d" % (name, n))
            if (low is not None and n < low) or (high is not None and n > high):
                ok = False
        if not ok and os.environ.get("VARKO_ROAD_SHOTS"):
            shot.save_png(os.path.join(os.environ["VARKO_ROAD_SHOTS"],
                                       caption.strip(".:  ").replace(" ", "_") + ".png"))
        return ok

    try:
        d.wait(painted, "the colours of %r" % caption, timeout=20)
    except RoadFailure as e:
        raise RoadFailure("%s (%s)" % (e, "; ".join(report))) from None


def road(d):
    d.shop()
    d.execute("INSERT INTO TbCliente (Razao_Social) VALUES ('JOSÉ DA SILVA')")
    d.execute("INSERT INTO TBL_Servicos_Tipos (Descricao, Temp_Garantia, Valor, Valor_S_Imp, "
              "Imposto) VALUES ('FORMATAÇÃO', '3 meses', 1000000, 1150000, 15)")
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, Data_Entrada, Confirma, "
              "Valor_Nota_1) VALUES ('JOSÉ DA SILVA', '2026-12-20T00:00:00.000', 0, 1150000)")
    d.execute("INSERT INTO TBL_Itens_Ordem_Servico (Cod_Ordem, Cod_Produto, Nome, Val_Unit, "
              "Qtd, Sub_Total, Garantia) VALUES (1, 1, 'FORMATAÇÃO', 1150000, 1, 1150000, "
              "'3 meses')")
    d.start()
    d.login("ADMIN", "X")

    d.key("F3")
    check(d, SERVICES, d.wait_top(SERVICES))
    d.key("Escape")
    d.wait_top(MAIN)

    d.key("alt+j", "a")
    check(d, ABOUT, d.wait_top(ABOUT))
    d.key("alt+o")
    d.wait_top(MAIN)

    d.key("F10")
    d.wait_top("...::: VARKO - Conclusão de OS :::...")
    d.type("1")
    d.key("alt+c")
    check(d, WORK, d.wait_top(WORK))

    d.key("F2")
    check(d, ADD_ITEM, d.wait_window(ADD_ITEM))
    d.key("Escape")
    d.wait_gone(ADD_ITEM)

    # "Confirmar Ordem": Sim, then the information, then the payment form.
    d.key("F3")
    question = d.wait(lambda: d.find("Talvex Software"), "the confirmation question")
    d.key("alt+s")
    d.wait(lambda: d.find("Talvex Software") not in (None, question), "the information")
    d.key("Return")
    check(d, PAYMENT, d.wait_window(PAYMENT))


run(road)
