""""Avisar cliente" on the real program: the desk's button and the work form's each hand the
desktop's opener (here a stand-in xdg-open, first on PATH, that writes down what it was given)
WhatsApp's address of the client's mobile with the notice filled in and percent-encoded; a
client with a landline is told why in a box, and nothing is opened."""
import datetime
import os
import urllib.parse

from desktop import MAIN, run

DESK = "...::: VARKO - Consultar Ordens :::..."
PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
BOX = "Talvex Software"


def notice(client, number, stage, total):
    return ("Olá, %s! Aqui é da Talvex Informática.\nSua ordem de serviço nº %05d está na "
            "etapa: %s.\nValor total: %s.\nQualquer dúvida, estamos à disposição."
            % (client, number, stage, total))


def address(mobile, text):
    # Every character but letters, digits and "-._~" encoded, as UTF-8.
    return "https://wa.me/%s?text=%s" % (mobile, urllib.parse.quote(text, safe=""))


def road(d):
    d.shop()
    opener = os.path.join(d.work, "opener")
    os.makedirs(opener)
    given = os.path.join(d.work, "opened.txt")
    with open(os.path.join(opener, "xdg-open"), "w") as f:
        # How many arguments, then the first: the address must come as one argument.
        f.write("#!/bin/sh\nprintf '%%s %%s\\n' \"$#\" \"$1\" >> '%s'\n" % given)
    os.chmod(os.path.join(opener, "xdg-open"), 0o755)
    d.env["PATH"] = opener + os.pathsep + d.env["PATH"]
    for k in ("BROWSER", "DEFAULT_BROWSER"):
        d.env.pop(k, None)

    entry = (datetime.date.today() - datetime.timedelta(days=2)).isoformat() + "T00:00:00.000"
    for name, phone in (("MARIA CONCEIÇÃO", "(81) 9 8888-7777"), ("JOSÉ SANTOS", "(81) 3333-4444")):
        d.execute("INSERT INTO TbCliente (Razao_Social, Cidade, Fone) VALUES (?, 'RECIFE', ?)",
                  name, phone)
    for number, (client, total, stage) in enumerate(
            (("MARIA CONCEIÇÃO", 1500000, "Pronto para retirada"),
             ("JOSÉ SANTOS", 800000, "Recebido")), start=1):
        d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
                  "Data_Entrada, Valor_Nota_1, Confirma) VALUES (?, 'ORDEM DE SERVIÇO', "
                  "'NOTEBOOK', 'NÃO LIGA', ?, ?, 0)", client, entry, total)
        d.execute("INSERT INTO TBL_Etapa_Ordem (Cod_Ordem, Etapa, Data_Hora, Usuario, Derivada) "
                  "VALUES (?, ?, ?, 'ADMIN', 0)", number, stage, entry)
        d.execute("INSERT INTO TBL_Etapa_Atual (Cod_Ordem, Etapa, Cod_Etapa) VALUES (?, ?, ?)",
                  number, stage, number)

    def opened():
        if not os.path.exists(given):
            return []
        with open(given, encoding="utf-8") as f:
            return f.read().splitlines()

    d.start()
    d.login("ADMIN", "X")

    # The desk: order 1 chosen, its notice opened.
    d.key("F9")
    d.wait_top(DESK)
    d.type("1")
    d.key("alt+l")
    maria = "1 " + address("5581988887777", notice("MARIA CONCEIÇÃO", 1,
                                                   "Pronto para retirada", "R$150,00"))
    got = d.wait(lambda: opened(), "the opener to be given an address")
    d.expect(got == [maria], "the desk's notice of order 1: %r" % got)
    d.wait_top(DESK)

    # Order 2's client has a landline only: a box says so, nothing more is opened.
    d.key("ctrl+a", "BackSpace")
    d.type("2")
    d.key("alt+l")
    d.wait_top(BOX)
    d.key("Return")
    d.wait(lambda: d.find(BOX) is None, "the box to close")
    d.wait_top(DESK)
    d.expect(opened() == [maria], "nothing opened for a landline: %r" % opened())
    d.key("Escape")
    d.wait_gone(DESK)

    # The work form of order 1: Alt+V, its button's letter, opens the same notice.
    d.wait_top(MAIN)
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("alt+c")
    d.wait_top(WORK)
    d.key("alt+v")
    d.wait(lambda: len(opened()) == 2, "the work form's notice")
    d.expect(opened() == [maria, maria], "the work form's notice of order 1: %r" % opened())
    d.expect(d.running(), "the program goes on")


run(road)
