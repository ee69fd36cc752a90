"""A mail submission server for the tests, on 127.0.0.1.

  submission.py PORT CERT KEY FOLDER MODE [MECHANISM...]

MODE "starttls": STARTTLS before AUTH, AUTH before MAIL (as on port 587).
MODE "implicit": TLS from the first byte, AUTH before MAIL (as on port 465).
MODE "inject":   a hand-written peer that answers STARTTLS with an extra reply line in the
                 same packet (a response injection); it takes the mail only from a client
                 that dropped that line.
Users come from FOLDER/users (lines "user:password"). Every accepted mail becomes a file
FOLDER/mail.N: "user: LOGIN", "from: ...", "to: ..." lines, a blank line, the message.
FOLDER/ready appears once the server listens. Only the MECHANISMs named are offered (all
of CRAM-MD5, PLAIN, LOGIN when none is named). Run with the system /usr/bin/python3.
"""
import asyncio
import base64
import hashlib
import hmac
import os
import secrets
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, cert, key, folder, mode = sys.argv[1:6]
port = int(port)
mechanisms = sys.argv[6:] or ["CRAM-MD5", "PLAIN", "LOGIN"]
users = dict(line.split(":", 1) for line in open(os.path.join(folder, "users")).read().split())
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
count = 0


def store(login, envelope_from, recipients, content):
    global count
    count += 1
    head = f"user: {login}\nfrom: {envelope_from}\n" + "".join(f"to: {r}\n" for r in recipients)
    path = os.path.join(folder, f"mail.{count}")
    with open(path + ".tmp", "wb") as f:
        f.write(head.encode() + b"\n" + content)
    os.rename(path + ".tmp", path)


def authenticator(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and users.get(data.login.decode()) == data.password.decode()
    return AuthResult(success=ok, handled=False, auth_data=data)


class Handler:
    async def auth_CRAM__MD5(self, server, args):
        challenge = f"<{secrets.token_hex(8)}@localhost>".encode()
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes) or b" " not in answer:
            return AuthResult(success=False)
        login, digest = answer.decode().rsplit(" ", 1)
        password = users.get(login)
        expected = password and hmac.new(password.encode(), challenge, hashlib.md5).hexdigest()
        ok = bool(expected) and hmac.compare_digest(expected, digest)
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(login.encode(), b""))

    async def handle_DATA(self, server, session, envelope):
        login = session.login_data.decode() if session.login_data else ""
        store(login, envelope.mail_from, envelope.rcpt_tos, envelope.original_content)
        return "250 OK"


def serve_aiosmtpd():
    excluded = [m for m in ["CRAM-MD5", "PLAIN", "LOGIN"] if m not in mechanisms]
    options = dict(hostname="127.0.0.1", port=port, auth_required=True, auth_require_tls=True,
                   authenticator=authenticator, auth_exclude_mechanism=excluded)
    if mode == "implicit":
        # aiosmtpd counts only STARTTLS as TLS; here every byte is inside TLS anyway.
        options.update(ssl_context=context, auth_require_tls=False)
    else:
        options.update(tls_context=context, require_starttls=True)
    controller = Controller(Handler(), ready_timeout=5, **options)
    controller.start()
    return controller


def serve_injection():
    listener = socket.create_server(("127.0.0.1", port))

    def one(connection):
        reader = connection.makefile("rb")

        def line():
            return reader.readline().decode(errors="replace").rstrip("\r\n")

        def say(text):
            connection.sendall(text.encode())

        say("220 inject ESMTP\r\n")
        line()
        say("250-inject\r\n250 STARTTLS\r\n")
        if line().upper() != "STARTTLS":
            return
        # The second reply is the attack: it must be dropped, not taken as the EHLO answer.
        say("220 go ahead\r\n554 injected: refusing everything\r\n")
        secure = context.wrap_socket(connection, server_side=True)
        reader = secure.makefile("rb")
        connection = secure
        commands = []
        while True:
            command = line()
            commands.append(command)
            verb = command[:4].upper()
            if verb == "EHLO":
                say("250-inject\r\n250 8BITMIME\r\n")
            elif verb == "DATA":
                say("354 go ahead\r\n")
                data = b""
                while True:
                    chunk = reader.readline()
                    if chunk in (b".\r\n", b""):
                        break
                    data += chunk
                store("", "", commands, data)
                say("250 OK\r\n")
            elif verb == "QUIT" or command == "":
                say("221 bye\r\n")
                return
            else:
                say("250 OK\r\n")

    def run():
        while True:
            connection, _ = listener.accept()
            try:
                one(connection)
            except (OSError, ssl.SSLError):
                pass
            finally:
                connection.close()

    threading.Thread(target=run, daemon=True).start()


if mode == "inject":
    serve_injection()
else:
    serve_aiosmtpd()
open(os.path.join(folder, "ready"), "w").close()
threading.Event().wait()
