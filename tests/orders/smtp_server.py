#!/usr/bin/python3
"""An SMTP server of the test run, on the loopback only (aiosmtpd): STARTTLS, TLS from the
first byte or none, a login it checks, a recipient it refuses; each message it takes is
written as JSON (envelope, decoded headers, text and attachments) into the output folder.
In the mode "silent" it accepts connections and never says a word.

The port it listens on is written into the port file once it listens. The login's password
comes from the environment (SMTP_TEST_PASSWORD), not from the command line."""

import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def write_port(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.replace(tmp, path)


class Handler:
    def __init__(self, out, refused):
        self.out = out
        self.refused = refused
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        text = None
        for part in msg.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                parts.append({
                    "filename": part.get_filename(),
                    "content_type": part.get_content_type(),
                    "data": base64.b64encode(part.get_payload(decode=True)).decode(),
                })
            elif part.get_content_type() == "text/plain" and text is None:
                text = part.get_content()
        self.count += 1
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "subject": str(msg["Subject"]),
            "from_name": msg["From"].addresses[0].display_name,
            "from_address": msg["From"].addresses[0].addr_spec,
            "to_name": msg["To"].addresses[0].display_name,
            "to_address": msg["To"].addresses[0].addr_spec,
            "raw_headers": raw.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace"),
            "date": str(msg["Date"]),
            "mime_version": str(msg["MIME-Version"]),
            "content_type": msg.get_content_type(),
            "text": text,
            "attachments": parts,
            "authenticated": bool(session.authenticated),
            "tls": session.ssl is not None,
        }
        path = os.path.join(self.out, "%03d.json" % self.count)
        with open(path + ".tmp", "w") as f:
            json.dump(record, f, ensure_ascii=False)
        os.replace(path + ".tmp", path)
        return "250 Message accepted for delivery"


def authenticator(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        if (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
                and auth_data.password == password.encode()):
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False)
    return check


async def silent(reader, writer):
    await asyncio.sleep(3600)


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port-file", required=True)
    p.add_argument("--out", default=".")
    p.add_argument("--mode", choices=["ok", "silent"], default="ok")
    p.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--refuse", action="append", default=[])
    a = p.parse_args()

    loop = asyncio.get_running_loop()
    if a.mode == "silent":
        server = await asyncio.start_server(silent, "127.0.0.1", 0)
    else:
        ctx = None
        if a.tls != "none":
            ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            ctx.load_cert_chain(a.cert, a.key)
        handler = Handler(a.out, set(a.refuse))
        password = os.environ.get("SMTP_TEST_PASSWORD", "")

        def factory():
            kw = {}
            if a.user:
                kw.update(authenticator=authenticator(a.user, password), auth_required=True,
                          auth_require_tls=a.tls != "none")
            if a.tls == "starttls":
                kw.update(tls_context=ctx, require_starttls=True)
            return SMTP(handler, hostname="localhost", **kw)

        server = await loop.create_server(factory, "127.0.0.1", 0,
                                          ssl=ctx if a.tls == "implicit" else None)
    write_port(a.port_file, server.sockets[0].getsockname()[1])
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
