"""A local SMTP server for tests: listens on 127.0.0.1 (an ephemeral port, printed on the
first line of stdout) and stores every message it accepts in the folder given as the only
argument: <n>.eml holds the message as received (after the server has undone the dot doubling),
<n>.env the envelope (the MAIL FROM address, then one RCPT TO address per line). Both are
written to temporary names first, the envelope last, so a reader that sees <n>.env sees all.

The server's own name is fixed, so it never looks up this machine's name."""
import asyncio
import os
import socket
import sys

from aiosmtpd.smtp import SMTP


class FolderHandler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def _write(self, name, data):
        temp = os.path.join(self.folder, name + ".part")
        with open(temp, "wb") as f:
            f.write(data)
        os.rename(temp, os.path.join(self.folder, name))

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        self._write("%d.eml" % self.count, envelope.original_content)
        lines = [envelope.mail_from] + list(envelope.rcpt_tos)
        self._write("%d.env" % self.count, ("\n".join(lines) + "\n").encode("utf-8"))
        return "250 Message accepted for delivery"


def main():
    folder = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    handler = FolderHandler(folder)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: SMTP(handler, hostname="zentharion-test-smtp", enable_SMTPUTF8=True),
        sock=listener))
    print(listener.getsockname()[1], flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
