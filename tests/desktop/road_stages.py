"""The stage of an order changed from the work form on the real binary: the stage dialog shows
above the stay-on-top work form with the focus, Enter records the stage chosen with its note,
Esc closes it; cancelling is refused to a "BÁSICO" user (the box above the dialog) and done by
an "AVANÇADO" one, after which the order-number prompt no longer takes the order."""
from desktop import run

PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
STAGE = "...::: VARKO - Etapa da OS 00001 :::..."
BOX = "Talvex Software"
USERS = (("ADMINISTRADOR", "ADMIN", "X", "AVANÇADO"), ("ANA LUIZA", "ANA", "Y", "BÁSICO"))


def stages(d):
    return d.sql("SELECT Etapa, Usuario, Observacao FROM TBL_Etapa_Ordem WHERE Cod_Ordem = 1 "
                 "ORDER BY Cod_Etapa")


def current(d):
    return d.sql("SELECT Etapa FROM TBL_Etapa_Atual WHERE Cod_Ordem = 1")


def open_work_form(d):
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("Return", "Return")
    d.wait_gone(PROMPT)
    return d.wait_top(WORK)


def stage_dialog(d, work):
    d.key("alt+e")
    dialog = d.wait_top(STAGE)
    ws = d.windows()
    d.expect(ws.index(work) < ws.index(dialog), "the stage dialog shows above the work form")
    d.wait(lambda: d.active() == dialog, "the stage dialog to have the focus")
    return dialog


def road(d):
    d.shop(USERS)
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
              "Data_Entrada, Valor_Nota_1) VALUES ('JOSÉ DA SILVA', 'Orçamento', 'NOTEBOOK', "
              "'NÃO LIGA', '2026-12-01T00:00:00.000', 0)")
    # Its "Recebido", as the opening form stores it.
    d.execute("INSERT INTO TBL_Etapa_Ordem (Cod_Ordem, Etapa, Data_Hora, Usuario, Derivada) "
              "VALUES (1, 'Recebido', '2026-12-01T09:00:00.000', 'ANA', 0)")
    d.execute("INSERT INTO TBL_Etapa_Atual (Cod_Ordem, Etapa, Cod_Etapa) VALUES (1, 'Recebido', 1)")
    d.start()
    d.login("ANA", "Y")
    work = open_work_form(d)

    # Esc: nothing stored.
    stage_dialog(d, work)
    d.key("Down", "Escape")
    d.wait_gone(STAGE)
    d.wait(lambda: d.active() == work, "the focus back in the work form")
    d.expect(len(stages(d)) == 1, "Esc stored a stage: %r" % stages(d))

    # The next stage, a note, Enter.
    stage_dialog(d, work)
    d.key("Down", "Tab")
    d.type("cliente avisado")
    d.key("Return")
    d.wait_gone(STAGE)
    d.wait(lambda: stages(d)[-1:] == [("Em análise", "ANA", "cliente avisado")],
           "the stage to be stored by Enter (%r)" % stages(d))
    d.wait(lambda: d.active() == work, "the focus back in the work form")

    # Cancelling as "BÁSICO": the refusal above the dialog, which stays for Esc.
    dialog = stage_dialog(d, work)
    d.key("End", "Return")
    box = d.wait_top(BOX)
    ws = d.windows()
    d.expect(ws.index(dialog) < ws.index(box), "the refusal shows above the stage dialog")
    d.key("Return")
    d.wait_gone(BOX)
    d.wait(lambda: d.active() == dialog, "the focus back in the stage dialog")
    d.key("Escape")
    d.wait_gone(STAGE)
    d.expect(current(d) == [("Em análise",)], "refused, yet stored: %r" % current(d))
    d.key("Escape")
    d.wait_gone(WORK)

    # As "AVANÇADO": cancelled; the prompt no longer takes the order.
    d.key("alt+a", "l")
    d.login("ADMIN", "X")
    work = open_work_form(d)
    stage_dialog(d, work)
    d.key("End", "Return")
    d.wait_gone(STAGE)
    d.wait(lambda: current(d) == [("Cancelado",)], "the order to be cancelled (%r)" % current(d))
    d.key("Escape")
    d.wait_gone(WORK)
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("Return")
    d.wait_top(BOX)
    d.key("Return")
    d.wait_gone(BOX)
    d.expect(d.find(WORK) is None, "the work form opened on a cancelled order")


run(road)
