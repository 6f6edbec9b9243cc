#!/usr/bin/env python3
"""A real SMTP server for the notices' tests (aiosmtpd), on 127.0.0.1.

It offers STARTTLS with the certificate given and asks for a login before
any mail; each message it accepts is appended to --log as one JSON line
(sender, recipients, the decoded To, Subject and text). --refuse names a
recipient it refuses (550); --smtps speaks TLS from the first byte instead
of STARTTLS; --drop-after N drops the connection, without an
answer, at the DATA of every message after the first N it accepted. It writes
its port to --port-file once it listens and runs until it is terminated.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Handler:
    def __init__(self, args):
        self.args = args
        self.accepted = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.args.refuse:
            return "550 5.1.1 Caixa postal inexistente"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.args.drop_after >= 0 and self.accepted >= self.args.drop_after:
            server.transport.close()
            return "421 4.3.0 fechando"
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        body = message.get_body(preferencelist=("plain",))
        record = {
            "from": envelope.mail_from,
            "rcpt": envelope.rcpt_tos,
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "text": body.get_content() if body is not None else "",
            "tls": session.ssl is not None or self.args.smtps,
            "login": bool(session.authenticated),
        }
        with open(self.args.log, "a", encoding="utf-8") as log:
            log.write(json.dumps(record, ensure_ascii=False) + "\n")
        self.accepted += 1
        return "250 2.0.0 aceita"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--drop-after", type=int, default=-1)
    parser.add_argument("--smtps", action="store_true")
    args = parser.parse_args()

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        if (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
                and auth_data.password.decode() == args.password):
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False)

    port = free_port()
    if args.smtps:
        # TLS from the first byte.
        controller = Controller(Handler(args), hostname="127.0.0.1", port=port,
                                ssl_context=context, server_hostname="127.0.0.1",
                                auth_required=True, auth_require_tls=False,
                                authenticator=authenticator, ready_timeout=10)
    else:
        controller = Controller(Handler(args), hostname="127.0.0.1", port=port,
                                tls_context=context, require_starttls=True, auth_required=True,
                                auth_require_tls=True, authenticator=authenticator,
                                ready_timeout=10)
    controller.start()
    with open(args.port_file + ".tmp", "w") as out:
        out.write(str(port))
    os.rename(args.port_file + ".tmp", args.port_file)

    stop = asyncio.Event()
    loop = asyncio.new_event_loop()
    for name in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(name, stop.set)
    loop.run_until_complete(stop.wait())
    controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
