"""A warranty return at the counter on the real program: a paid order with a screen under
warranty and a formatting without one is chosen in the desk; "Retorno em garantia" (Alt+G)
offers its items with their days, the screen ticked; Ok opens a new order for the same client
and equipment with the screen at R$0,00, linked to the first. The same return again is refused
by a box above the dialog, which stays, and nothing more is stored. The return is then paid
like any order and its receipt, exported to PDF, says until when the screen is covered: the
first order's day, not a new period."""
import calendar
import datetime
import os
import subprocess

from desktop import run
from road_desk import BOX, DESK, PAYMENT, WORK, export_pdf, pay_in_cash, search


def months_later(day, months):
    month = day.month - 1 + months
    year, month = day.year + month // 12, month % 12 + 1
    return datetime.date(year, month, min(day.day, calendar.monthrange(year, month)[1]))


def road(d):
    os.makedirs(os.path.join(d.env["HOME"], "Documents"))
    d.shop()
    today = datetime.date.today()
    delivered = today - datetime.timedelta(days=20)
    end = months_later(delivered, 3)
    stamp = delivered.isoformat() + "T00:00:00.000"
    d.execute("INSERT INTO TbCliente (Razao_Social, Endereco, Cidade, Fone) VALUES "
              "('MARIA CONCEIÇÃO', 'RUA DAS FLORES, 10', 'RECIFE', '81 3333-4444')")
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
              "Data_Entrada, Data_Retirada, Valor_Nota_1, Valor_Dinheiro, Troco, OPC_Pagamento, "
              "Confirma) VALUES ('MARIA CONCEIÇÃO', 'ORDEM DE SERVIÇO', 'NOTEBOOK DELL', "
              "'TELA APAGADA', ?, ?, 4300000, 4300000, 0, 'A VISTA', 1)", stamp, stamp)
    for name, warranty, price in (("TROCA DE TELA", "3 meses", 3500000),
                                  ("FORMATAÇÃO", "Sem garantia", 800000)):
        d.execute("INSERT INTO TBL_Itens_Ordem_Servico (Cod_Ordem, Cod_Produto, Nome, Val_Unit, "
                  "Qtd, Sub_Total, Garantia) VALUES (1, 1, ?, ?, 1, ?, ?)", name, price, price,
                  warranty)
    d.execute("INSERT INTO TBL_Etapa_Ordem (Cod_Ordem, Etapa, Data_Hora, Usuario, Derivada) "
              "VALUES (1, 'Entregue', ?, 'ADMIN', 0)", stamp)
    d.execute("INSERT INTO TBL_Etapa_Atual (Cod_Ordem, Etapa, Cod_Etapa) VALUES (1, 'Entregue', 1)")
    d.start()
    d.login("ADMIN", "X")

    d.key("F9")
    d.wait_top(DESK)
    search(d, "1")
    d.key("alt+g")
    dialog = "...::: VARKO - Retorno em garantia da OS 00001 :::..."
    d.wait_top(dialog)
    d.key("alt+d", "ctrl+End")
    d.type("TELA PISCANDO")
    d.key("alt+o")
    opened = d.wait_top(BOX)
    d.expect(d.find(dialog) is None, "the dialog closed before the box")
    d.key("Return")
    d.wait(lambda: d.find(BOX) is None, "the box to close")
    d.wait_top(DESK)

    orders = d.sql("SELECT Cod_Ordem, Cod_Cliente, Desc_Equip, Desc_Prob, Valor_Nota_1, Confirma "
                   "FROM TBL_Ordem_Servico ORDER BY Cod_Ordem")
    d.expect(orders[1] == (2, "MARIA CONCEIÇÃO", "NOTEBOOK DELL",
                           "Retorno em garantia da OS 00001. TELA PISCANDO", 0, 0),
             "the return for the same client and equipment: %r" % (orders,))
    d.expect(d.sql("SELECT Nome, Val_Unit, Sub_Total, Garantia FROM TBL_Itens_Ordem_Servico "
                   "WHERE Cod_Ordem = 2") == [("TROCA DE TELA", 0, 0, "3 meses")],
             "the screen carried at R$0,00")
    d.expect(d.sql("SELECT Cod_Ordem, Cod_Ordem_Origem FROM TBL_Retorno_Garantia") == [(2, 1)],
             "the return linked to order 1")
    d.expect(d.sql("SELECT substr(Data_Fim, 1, 10) FROM TBL_Item_Garantia") ==
             [(end.isoformat(),)], "the screen's warranty kept until %s" % end)
    d.expect(d.sql("SELECT Etapa, Usuario FROM TBL_Etapa_Ordem WHERE Cod_Ordem = 2") ==
             [("Recebido", "ADMIN")], "the return received by ADMIN")

    # The same return again: the screen is in order 2, still open. The box stands above the
    # dialog, which stays for another choice or Esc.
    search(d, "1")
    d.key("alt+g")
    d.wait_top(dialog)
    d.key("alt+o")
    refusal = d.wait_top(BOX)
    d.expect(d.top() == refusal, "the refusal above the dialog")
    d.key("Return")
    d.wait_top(dialog)
    d.key("Escape")
    d.wait_gone(dialog)
    d.wait_top(DESK)
    d.expect(len(d.sql("SELECT * FROM TBL_Ordem_Servico")) == 2, "no order more")
    d.expect(len(d.sql("SELECT * FROM TBL_Item_Garantia")) == 1, "no warranty item more")

    # The return is paid like any order; its receipt says until when the screen is covered.
    search(d, "2")
    d.key("Return")
    pay_in_cash(d, "0")
    words = export_pdf(d, "Recibo da OS 00002")
    d.wait_gone(PAYMENT)
    d.wait_gone(WORK)
    at = words.index("R$0,00")  # the screen's price, the first amount of the receipt
    d.expect(words[at - 1:at + 4] == ["TELA", "R$0,00", "Garantia", "até",
                                      end.strftime("%d/%m/%Y")],
             "the screen's line and its warranty day on the receipt: %r" % words)


run(road)
