"""The counter's road through the order desk on the real program: three orders, one moved
through the stages and paid (its receipt exported to PDF as it is printed), then found again
by a piece of its client's name and by its payment date, its receipt printed again to PDF
(the same texts, plus "2ª via"), its view opened; one order cancelled by an "AVANÇADO" user,
after which the order-number prompt refuses it; a "BÁSICO" user refused the cancellation."""
import datetime
import os
import subprocess

from desktop import MAIN, run
from shots import Shot

DESK = "...::: VARKO - Consultar Ordens :::..."
PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
PAYMENT = "...::: VARKO - Formas de Pagamento :::..."
RECEIPT = "...::: VARKO - Recibo de Abertura de Ordem de Serviço :::..."
EXPORT = "Exportar para PDF"
BOX = "Talvex Software"
PDF_RED = (200, 16, 16)  # the band of the preview's own PDF picture


def stage_dialog(number):
    return "...::: VARKO - Etapa da OS %05d :::..." % number


def centre_of(d, wid, colour):
    shot = Shot.take(d, wid)
    points = [(x, y) for y in range(0, min(80, shot.height)) for x in range(shot.width)
              if shot.pixel(x, y) == colour]
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def export_pdf_file(d, name):
    """With a receipt's preview on top: exports it to the documents folder and closes the
    preview; the file's path."""
    preview = d.wait_top(RECEIPT)
    pdf = d.wait(lambda: centre_of(d, preview, PDF_RED), "the PDF button's own picture")
    d.click(preview, *pdf)
    d.wait_top(EXPORT)
    d.key("Return")
    d.wait_gone(EXPORT)
    path = os.path.join(d.env["HOME"], "Documents", name + ".pdf")
    d.wait(lambda: os.path.isfile(path) and os.path.getsize(path) > 0, "the PDF at " + path)
    d.wait_top(RECEIPT)
    d.key("Escape")
    d.wait_gone(RECEIPT)
    return path


def export_pdf(d, name):
    """With a receipt's preview on top: exports it to the documents folder; its text."""
    path = export_pdf_file(d, name)
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True,
                          check=True).stdout.split()


def pay_in_cash(d, received):
    """With the work form on top: the items opened and left with Esc (as at the counter), the
    order confirmed ("Sim"), then paid "A VISTA" with `received` typed as the amount; the
    receipt's preview follows."""
    d.wait_top(WORK)
    d.key("F2")  # "Confirmar Ordem" follows "Incluir", as at the counter
    d.wait_top("...::: VARKO - Incluir Itens :::...")
    d.key("Escape")
    d.wait_top(WORK)
    d.key("F3")
    question = d.wait_top(BOX)
    d.key("alt+s")
    d.wait(lambda: d.find(BOX) not in (None, question), "the information after the question")
    d.key("Return")
    d.wait_top(PAYMENT)
    d.type("A VISTA")
    d.key("Return", "Return", "Return", "ctrl+a")
    d.type(received)
    d.key("F2")


def stages(d, number):
    return d.sql("SELECT Etapa, Usuario FROM TBL_Etapa_Ordem WHERE Cod_Ordem = ? "
                 "ORDER BY Cod_Etapa", number)


def search(d, text):
    d.key("ctrl+a", "BackSpace")
    if text:
        d.type(text)


def change_stage(d, number, keys):
    d.key("F4")
    d.wait_top(stage_dialog(number))
    d.key(*keys)
    d.key("Return")


def road(d):
    os.makedirs(os.path.join(d.env["HOME"], "Documents"))
    d.shop(users=(("ADMINISTRADOR", "ADMIN", "X", "AVANÇADO"),
                  ("BETO SILVA", "BETO", "Y", "BÁSICO")))
    today = datetime.date.today()
    for name, address in (("MARIA CONCEIÇÃO", "RUA DAS FLORES, 10"), ("JOSÉ SANTOS", "RUA B, 2"),
                          ("ANA LUIZA", "RUA C, 3")):
        d.execute("INSERT INTO TbCliente (Razao_Social, Endereco, Cidade, Fone) VALUES "
                  "(?, ?, 'RECIFE', '81 3333-4444')", name, address)
    # Three open orders of a shop whose database the program of before the desk made: the
    # start brings it up to date, deriving their stages ("Recebido") and their search words.
    entry = (today - datetime.timedelta(days=3)).isoformat() + "T00:00:00.000"
    for client, equip in (("MARIA CONCEIÇÃO", "NOTEBOOK DELL"), ("JOSÉ SANTOS", "IMPRESSORA HP"),
                          ("ANA LUIZA", "MONITOR LG")):
        d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
                  "Data_Entrada, Valor_Nota_1, Confirma) VALUES (?, 'ORDEM DE SERVIÇO', ?, "
                  "'NÃO LIGA', ?, 0, 0)", client, equip, entry)
    # Back to version 2: what later versions added is taken away.
    kept = {"TbCliente", "TbCadUso", "TBL_Servicos_Tipos", "TBL_Ordem_Servico",
            "TBL_Itens_Ordem_Servico", "TBL_Versao_Esquema", "IX_Itens_Cod_Ordem",
            "IX_Ordem_Confirma", "IX_Cliente_Razao_Social"}
    for kind, name in d.sql("SELECT type, name FROM sqlite_master WHERE type IN ('table', "
                            "'index', 'trigger') AND name NOT LIKE 'sqlite%' "
                            "ORDER BY type = 'table'"):
        if name not in kept:
            d.execute("DROP %s %s" % (kind.upper(), name))
    d.execute("UPDATE TBL_Versao_Esquema SET Versao = 2")
    d.start()
    main = d.login("ADMIN", "X")

    # F9: the desk, the focus in its search box.
    d.key("F9")
    d.wait_top(DESK)

    # Order 1 through the stages, each change by the logged-in login.
    search(d, "1")
    for _ in range(6):  # Em análise ... Pronto para retirada
        change_stage(d, 1, ["Down"])
        d.wait_top(DESK)
    d.wait(lambda: [s for s, _ in stages(d, 1)] ==
           ["Recebido", "Em análise", "Aguardando aprovação", "Aprovado", "Aguardando peças",
            "Em andamento", "Pronto para retirada"], "the stages of order 1: %r" % stages(d, 1))
    d.expect([u for _, u in stages(d, 1)] == [""] + ["ADMIN"] * 6,
             "the derived stage by nobody, every change by ADMIN")

    # Enter opens its work form; it is confirmed and paid, the receipt exported as printed.
    d.key("Return")
    pay_in_cash(d, "100")
    first = export_pdf(d, "Recibo da OS 00001")
    d.wait_gone(PAYMENT)
    d.wait_gone(WORK)
    d.wait(lambda: d.sql("SELECT Confirma FROM TBL_Ordem_Servico WHERE Cod_Ordem = 1") == [(1,)],
           "order 1 paid")
    d.expect(stages(d, 1)[-1][0] == "Entregue", "order 1 delivered")
    d.expect("RUA" in first and "FLORES," in first, "the receipt names the client's address")

    # The client moves; the receipt printed again keeps the first printing's texts.
    d.execute("UPDATE TbCliente SET Endereco = 'AVENIDA NOVA, 99' WHERE Razao_Social = ?",
              "MARIA CONCEIÇÃO")
    d.wait_top(DESK)
    search(d, "conce")
    d.key("F7")
    again = export_pdf(d, "Recibo da OS 00001 - 2a via")
    mark = again.index("2ª")
    d.expect(again[mark + 1] == "via", "the mark \"2ª via\" on the second copy")
    d.expect(again[:mark] + again[mark + 2:] == first,
             "the second copy's texts are the first's: %r against %r" % (again, first))

    # By its payment date: period on, dates of payment (this month), the paid order first.
    d.wait_top(DESK)
    search(d, "")
    d.key("alt+d", "alt+c", "Down")  # "Perío&do", then "Pagamento" as the kind of date
    d.key("F3")
    view = d.wait_top("...::: VARKO - Ordem de Serviço 00001 :::...")
    d.key("Escape")
    d.wait_gone("...::: VARKO - Ordem de Serviço 00001 :::...")
    d.wait_top(DESK)
    d.key("alt+d")  # period off again

    # Order 2 cancelled by ADMIN (AVANÇADO): the last stage of the list.
    d.key("alt+b")
    search(d, "2")
    change_stage(d, 2, ["End"])
    d.wait_top(DESK)
    d.wait(lambda: d.sql("SELECT Etapa FROM TBL_Etapa_Atual WHERE Cod_Ordem = 2") ==
           [("Cancelado",)], "order 2 cancelled")
    d.key("Escape")
    d.wait_gone(DESK)
    # Gone from the order-number prompt.
    d.wait_top(MAIN)
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("2")
    d.key("alt+c")
    d.wait_top(BOX)
    d.key("Return")
    d.wait_top(PROMPT)
    d.expect(d.find(WORK) is None, "no work form for a cancelled order")
    d.key("Escape")
    d.wait_gone(PROMPT)

    # A BÁSICO user may not cancel: refused, nothing stored.
    d.wait_top(MAIN)
    d.key("alt+a", "l")
    d.login("BETO", "Y")
    d.key("F9")
    d.wait_top(DESK)
    search(d, "3")
    change_stage(d, 3, ["End"])
    d.wait_top(BOX)
    d.key("Return")
    d.wait(lambda: d.find(BOX) is None, "the refusal to close")
    d.expect(d.sql("SELECT Etapa FROM TBL_Etapa_Atual WHERE Cod_Ordem = 3") == [("Recebido",)],
             "order 3 not cancelled by BETO")
    d.expect(stages(d, 3) == [("Recebido", "")], "no stage recorded for BETO's refusal")


if __name__ == "__main__":
    run(road)
