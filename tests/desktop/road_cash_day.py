"""The day's cash at closing time, as an attendant meets it: "Financeiro" > "Caixa do dia"
shows the day's orders; the opening float and the counted cash typed, the difference shown,
"Fechar o caixa" asks and stores the closing once; printed to PDF it reads back with the day's
totals, its users and the difference; the form opened again shows that first closing and
closes nothing twice."""
import datetime
import glob
import os
import subprocess

from desktop import MAIN, run

FORM = "...::: VARKO - Caixa do Dia :::..."
PREVIEW = "Caixa do Dia"
QUESTION = "Talvex Software"
PDF_RED = (200, 16, 16)

# order: client, login, option, means, total, travel charge, received, change (in reais)
ORDERS = [
    ("MARIA DA SILVA", "ANA", "A VISTA", "Dinheiro", 150, 10, 200, 50),
    ("JOSE SANTOS", "BETO", "A VISTA", "PIX", 80, 0, 80, 0),
    ("PADARIA PAO QUENTE", "ADMIN", "A VISTA", "Cartão de crédito", 320.5, 0, 320.5, 0),
]


def units(reais):
    return int(round(reais * 10000))


def pdf_text(d, path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True,
                          check=True).stdout


def export_pdf(d, documents):
    from road_pdf import centre_of
    for old in glob.glob(os.path.join(documents, "*.pdf")):
        os.remove(old)
    preview = d.wait_top(PREVIEW)
    pdf = d.wait(lambda: centre_of(d, preview, PDF_RED), "the PDF button")
    d.click(preview, *pdf)
    d.wait_top("Exportar para PDF")
    d.key("Return")
    d.wait_gone("Exportar para PDF")
    saved = d.wait(lambda: (glob.glob(os.path.join(documents, "*.pdf")) or [None])[0],
                   "the day's PDF")
    d.wait(lambda: os.path.getsize(saved) > 0, "the PDF written")
    text = pdf_text(d, saved)
    d.wait_top(PREVIEW)
    d.key("Escape")
    d.wait_top(FORM)
    return text


def road(d):
    documents = os.path.join(d.env["HOME"], "Documents")
    os.makedirs(documents)
    d.shop(users=(("ADMINISTRADOR", "ADMIN", "X", "AVANÇADO"),
                  ("ANA PAULA", "ANA", "A", "MÉDIO"), ("ROBERTO", "BETO", "B", "BÁSICO")))
    now = datetime.datetime.now().replace(microsecond=0)
    day = now.date()
    for i, (client, login, option, means, total, travel, received, change) in enumerate(ORDERS):
        d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, OPC_Pagamento, Valor_Nota_1, "
                  "Deslocamento, Valor_Dinheiro, Troco, Confirma) VALUES (?, ?, ?, ?, ?, ?, 1)",
                  client, option, units(total), units(travel), units(received), units(change))
        order = d.sql("SELECT max(Cod_Ordem) FROM TBL_Ordem_Servico")[0][0]
        at = datetime.datetime.combine(day, datetime.time(8 + i, 15))
        d.execute("INSERT INTO TBL_Pagamento_Ordem (Cod_Ordem, Meio, Data_Hora, Dia, Usuario) "
                  "VALUES (?, ?, ?, ?, ?)", order, means, at.strftime("%Y-%m-%dT%H:%M:%S.000"),
                  day.year * 10000 + day.month * 100 + day.day, login)
    d.start()
    d.login("ADMIN", "X")
    d.key("alt+f")
    d.key("d")
    d.wait_top(FORM)

    # Float 100,00 and 240,00 counted: 250,00 expected (100 + 200 received − 50 change).
    d.key("alt+n")
    d.type("100,00")
    d.key("alt+c")
    d.type("240,00")
    d.key("alt+f")
    d.wait_top(QUESTION)
    d.key("alt+s")
    d.wait_top(FORM)
    d.wait(lambda: d.sql("SELECT count(*) FROM TBL_Fechamento_Caixa")[0][0] == 1,
           "the closing stored")
    stored = d.sql("SELECT Fundo, Esperado, Contado, Diferenca, Fechado_Por, Usuario "
                   "FROM TBL_Fechamento_Caixa")[0]
    d.expect(stored == (1000000, 2500000, 2400000, -100000, "ADMIN", ""),
             "the closing as typed and worked out: %r" % (stored,))

    d.key("alt+i")
    text = pdf_text_first = export_pdf(d, documents)
    for wanted in ("Caixa do Dia %s" % day.strftime("%d/%m/%Y"), "R$550,50", "R$150,00",
                   "R$80,00", "R$320,50", "Dinheiro", "PIX", "Cartão de crédito", "ANA", "BETO",
                   "ADMIN", "Dinheiro esperado: R$250,00", "Dinheiro contado: R$240,00",
                   "Diferença: -R$10,00", "MARIA DA SILVA"):
        d.expect(wanted in text, "%r in the printed day:\n%s" % (wanted, text))
    d.key("Escape")
    d.wait_top(MAIN)

    # Opened again: the first closing is shown, and "Fechar o caixa" closes nothing more.
    d.key("alt+f")
    d.key("d")
    d.wait_top(FORM)
    d.key("alt+f")
    d.wait_top(FORM)
    d.key("alt+i")
    again = export_pdf(d, documents)
    d.expect("Diferença: -R$10,00" in again and "por ADMIN" in again,
             "the first closing printed again:\n%s" % again)
    d.expect(d.sql("SELECT count(*) FROM TBL_Fechamento_Caixa")[0][0] == 1, "one closing only")
    d.expect(pdf_text_first.count("R$550,50") == again.count("R$550,50"), "the same totals")
    d.key("Escape")
    d.wait_top(MAIN)


if __name__ == "__main__":
    run(road)
