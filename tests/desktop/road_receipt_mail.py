"""The receipt by e-mail from the order desk on the real program: "Enviar por e-&mail" sends
the chosen order's receipt to the test's own SMTP server (STARTTLS with a certificate made
here, a login it checks); the window stays alive while it goes, the attendant is told where
it went, the server has the PDF with the client's name in it, and the sending is recorded in
the name of the user logged in."""
import base64
import json
import os
import subprocess
import tempfile

from desktop import run

DESK = "...::: VARKO - Consultar Ordens :::..."
SETTINGS = "Configurações"
BOX = "Talvex Software"
HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "orders", "smtp_server.py")
USER = "loja@exemplo.com.br"
PASSWORD = "Senh@-da-estrada-55"
CLIENT = "MARIA CONCEIÇÃO"
ADDRESS = "maria.conceicao@exemplo.com.br"


def start_server(d, folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                   check=True, capture_output=True)
    out = os.path.join(folder, "recebidos")
    os.makedirs(out)
    port_file = os.path.join(folder, "porta")
    env = dict(os.environ, SMTP_TEST_PASSWORD=PASSWORD)
    d._children.append(subprocess.Popen(
        ["/usr/bin/python3", SERVER, "--port-file", port_file, "--out", out, "--tls",
         "starttls", "--cert", cert, "--key", key, "--user", USER], env=env,
        stderr=subprocess.DEVNULL))
    d.wait(lambda: os.path.isfile(port_file), "the SMTP server to listen")
    with open(port_file) as f:
        return int(f.read()), cert, out


def road(d):
    folder = tempfile.mkdtemp(dir=d.work)
    port, cert, out = start_server(d, folder)
    d.env["VARKO_TEST_SMTP_CAINFO"] = cert
    d.env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # no keyring: the password's own file
    d.shop()
    d.execute("INSERT INTO TbCliente (Razao_Social, Endereco, Cidade, Fone, E_Mail) VALUES "
              "(?, 'RUA DAS FLORES, 10', 'RECIFE', '81 3333-4444', ?)", CLIENT, ADDRESS)
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
              "Data_Entrada, Valor_Nota_1, Confirma) VALUES (?, 'ORDEM DE SERVIÇO', "
              "'NOTEBOOK DELL', 'NÃO LIGA', '2026-12-20T00:00:00.000', 0, 0)", CLIENT)
    d.start()
    d.login("ADMIN", "X")

    # Arquivo > Configurações, page E-mail: the server typed, "Testar" logs in, Ok keeps it.
    d.key("alt+a", "o")
    d.wait_top(SETTINGS)
    d.key("alt+m")  # the tab "E-mail", wherever it stands among the others
    for keys, text in ((["alt+s"], "127.0.0.1"), (["alt+p", "ctrl+a"], str(port)),
                       (["alt+r"], USER), (["alt+n"], PASSWORD), (["alt+e"], USER),
                       (["alt+l", "ctrl+a"], "10")):
        d.key(*keys)
        d.type(text)
    d.key("alt+t")
    d.wait_top(BOX)
    d.key("Return")
    d.wait_top(SETTINGS)
    d.key("alt+o")
    d.wait_gone(SETTINGS)
    d.expect(dict(d.sql("SELECT Chave, Valor FROM TBL_Configuracao_Loja WHERE Chave LIKE "
                        "'Email/%'"))["Email/Porta"] == str(port), "the settings stored")
    # No keyring answers here: the password is in its own file, for the user alone, and in
    # no other file of the home, the settings or the database.
    secret = os.path.join(d.env["XDG_DATA_HOME"], "varko", "senha-email")
    d.expect(os.stat(secret).st_mode & 0o777 == 0o600, "the password's file for its owner")
    holding = []
    for top in (d.env["HOME"], d.env["XDG_CONFIG_HOME"], d.env["XDG_DATA_HOME"], d.work):
        for base, _, files in os.walk(top):
            for name in files:
                path = os.path.join(base, name)
                try:
                    with open(path, "rb") as f:
                        if PASSWORD.encode() in f.read():
                            holding.append(path)
                except OSError:
                    pass
    d.expect(sorted(set(holding)) == [secret], "the password in its own file only: %r" % holding)
    d.key("F9")
    d.wait_top(DESK)
    d.key("alt+m")
    box = d.wait_top(BOX)
    d.key("Return")
    d.wait_gone(BOX)
    d.wait_top(DESK)

    names = sorted(n for n in os.listdir(out) if n.endswith(".json"))
    d.expect(len(names) == 1, "one message at the server: %r" % names)
    with open(os.path.join(out, names[0])) as f:
        m = json.load(f)
    d.expect(m["tls"] and m["authenticated"], "sent over TLS after the login")
    d.expect(m["rcpt_tos"] == [ADDRESS], "to the client's address: %r" % m["rcpt_tos"])
    d.expect(m["to_name"] == CLIENT, "the client's name with its accents: %r" % m["to_name"])
    d.expect(m["subject"].startswith("Recibo da OS 00001"), "the subject: %r" % m["subject"])
    files = m["attachments"]
    d.expect(len(files) == 1 and files[0]["filename"] == "Recibo da OS 00001.pdf",
             "the receipt attached: %r" % [f["filename"] for f in files])
    pdf = os.path.join(folder, "anexo.pdf")
    with open(pdf, "wb") as f:
        f.write(base64.b64decode(files[0]["data"]))
    words = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True,
                           check=True).stdout.split()
    d.expect("CONCEIÇÃO" in words and "00001" in words,
             "the receipt of order 1 for the client: %r" % words[:40])
    d.expect(d.sql("SELECT Cod_Ordem, Tipo, Endereco, Usuario FROM TBL_Envio_Email") ==
             [(1, "Abertura", ADDRESS, "ADMIN")], "the sending recorded")
    d.key("Escape")
    d.wait_gone(DESK)


if __name__ == "__main__":
    run(road)
