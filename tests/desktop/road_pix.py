"""PIX on the real program: the shop's key typed into the settings dialog's "PIX" page (a
wrong CPF refused in a box, the dialog staying open), an order paid at the counter, and its
payment receipt exported from the preview to PDF: the QR code on the PDF's page, rendered by
pdftoppm and read by zbarimg, holds the BR Code of the order's total."""
import datetime
import os
import subprocess

from desktop import MAIN, run
from road_desk import BOX, export_pdf_file, pay_in_cash

SETTINGS = "Configurações"
PROMPT = "...::: VARKO - Conclusão de OS :::..."


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def field(ident, value):
    return "%s%02d%s" % (ident, len(value), value)


def br_code(key, name, city, amount, txid):
    """The static BR Code as the Banco Central's manual lays it out."""
    p = (field("00", "01") + field("26", field("00", "br.gov.bcb.pix") + field("01", key)) +
         field("52", "0000") + field("53", "986") + field("54", amount) + field("58", "BR") +
         field("59", name) + field("60", city) + field("62", field("05", txid)) + "6304")
    return p + "%04X" % crc16(p.encode("ascii"))


def road(d):
    os.makedirs(os.path.join(d.env["HOME"], "Documents"))
    d.shop()
    entry = (datetime.date.today() - datetime.timedelta(days=1)).isoformat() + "T00:00:00.000"
    d.execute("INSERT INTO TbCliente (Razao_Social, Cidade, Fone) VALUES ('MARIA CONCEIÇÃO', "
              "'RECIFE', '(81) 98888-7777')")
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
              "Data_Entrada, Valor_Nota_1, Confirma) VALUES ('MARIA CONCEIÇÃO', "
              "'ORDEM DE SERVIÇO', 'NOTEBOOK', 'NÃO LIGA', ?, 12345000, 0)", entry)
    d.start()
    d.login("ADMIN", "X")

    # Arquivo > Configurações: the PIX page first. A CPF whose check digits are wrong is
    # refused on Ok, and the dialog stays.
    d.key("alt+a")
    d.wait(lambda: d.popups(), "the Arquivo menu")
    d.key("o")
    d.wait_top(SETTINGS)
    d.key("alt+p")
    d.type("529.982.247-26")
    # Letters without accents (the typing tool's own): the box takes the BR Code's 25 of them.
    d.key("alt+n")
    d.type("Talvex Assistencia Tecnica")
    d.key("alt+i")
    d.type("Jaboatao")
    d.key("alt+o")
    d.wait_top(BOX)
    d.key("Return")
    d.wait(lambda: d.find(BOX) is None, "the refusal to close")
    d.wait_top(SETTINGS)
    d.expect(d.sql("SELECT Valor FROM TBL_Configuracao_Loja WHERE Chave = 'Pix/Key'") == [],
             "no key stored after the refusal")
    d.key("alt+p", "ctrl+a", "BackSpace")
    d.type("529.982.247-25")
    d.key("alt+o")
    d.wait_gone(SETTINGS)
    d.expect(d.sql("SELECT Valor FROM TBL_Configuracao_Loja WHERE Chave = 'Pix/Key'") ==
             [("52998224725",)], "the CPF stored as the key, digits only")

    # The order paid at the counter; its receipt exported as it is printed.
    d.wait_top(MAIN)
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("alt+c")
    pay_in_cash(d, "1300")
    pdf = export_pdf_file(d, "Recibo da OS 00001")
    d.wait(lambda: d.sql("SELECT Confirma FROM TBL_Ordem_Servico") == [(1,)], "order 1 paid")

    png = os.path.join(d.work, "receipt")
    subprocess.run(["pdftoppm", "-r", "300", "-f", "1", "-l", "1", "-png", "-singlefile", pdf,
                    png], check=True)
    read = subprocess.run(["zbarimg", "--quiet", "--raw", png + ".png"], capture_output=True,
                          text=True).stdout.strip()
    d.expect(d.sql("SELECT Valor FROM TBL_Configuracao_Loja WHERE Chave = 'Pix/ReceiverName'") ==
             [("Talvex Assistencia Tecnic",)], "the receiver's name cut at 25 letters")
    expected = br_code("52998224725", "Talvex Assistencia Tecnic", "Jaboatao", "1234.50", "00001")
    d.expect(read == expected, "the QR code of the receipt: %r, expected %r" % (read, expected))
    words = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True,
                           check=True).stdout
    d.expect("Pague com PIX" in words and "Valor: R$1.234,50" in words,
             "the PIX band's texts on the receipt")


run(road)
