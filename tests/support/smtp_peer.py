"""A real SMTP server for tests: saves every message it accepts as JSON (decoded by Python's own mail parser).

usage: smtp_peer.py FOLDER [--user U --password P] [--refuse] [--tls CERT KEY] [--refuse-rcpt ADDRESS ...]
Prints "PORT <n>" once it listens on 127.0.0.1.
"""
import argparse
import asyncio
import email
import json
import logging
import os
import ssl
import warnings
from email import policy

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("folder")
parser.add_argument("--user")
parser.add_argument("--password")
parser.add_argument("--refuse", action="store_true", help="offer AUTH but refuse every login")
parser.add_argument("--refuse-rcpt", action="append", default=[], help="answer 550 to this recipient")
parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="offer and require STARTTLS")
args = parser.parse_args()
# Logins over plain text are what this local test server is for.
warnings.simplefilter("ignore")
logging.disable(logging.CRITICAL)


class Saver:
    count = 0
    connections = 0

    def __init__(self):
        # One handler per connection: its number tells which session a message came through.
        Saver.connections += 1
        self.connection = Saver.connections

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in args.refuse_rcpt:
            return "550 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Saver.count += 1
        message = email.message_from_bytes(envelope.original_content, policy=policy.default)
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None
        record = {
            "connection": self.connection,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": login,
            "tls": session.ssl is not None,
            "from": str(message["From"]),
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "date": str(message["Date"]),
            "content_type": message.get_content_type(),
            "charset": message.get_content_charset(),
            "transfer_encoding": str(message["Content-Transfer-Encoding"]),
            "body": message.get_content(),
        }
        path = os.path.join(args.folder, "%03d.json" % Saver.count)
        with open(path + ".tmp", "w", encoding="utf-8") as out:
            json.dump(record, out, ensure_ascii=False)
        os.replace(path + ".tmp", path)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    accepted = (not args.refuse and isinstance(auth_data, LoginPassword)
                and auth_data.login.decode() == args.user and auth_data.password.decode() == args.password)
    return AuthResult(success=accepted, handled=False, auth_data=auth_data)


async def main():
    options = {}
    if args.user is not None or args.refuse:
        options = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(*args.tls)
        options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Saver(), **options), "127.0.0.1", 0)
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
