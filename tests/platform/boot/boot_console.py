# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""The boot edition's prompt as a test drives it: the serial console of an
emulator on a pipe or a socket, and what the prompt adds around a program's
output.

A command line sent to the prompt comes back as: its echo and CR LF, the
program's output with every bare LF made CR LF (a terminal's line end),
CR LF when the output did not end with a line end, "Exit status N" and
CR LF, a "Saved NAME: N bytes" or "NAME not saved: ..." line when the
line ended with "> NAME", and the next prompt."""

import re
import threading
import time

PROMPT = b"Busroll> "
EXIT_STATUS = re.compile(rb"Exit status (\d+)\r\n")


class Failure(Exception):
    pass


def on_console(data):
    """The bytes that the console shows for a program's output: every LF
    without a CR before it gets one, and a line end closes the output."""
    shown = re.sub(rb"(?<!\r)\n", b"\r\n", data)
    if shown and not shown.endswith(b"\n"):
        shown += b"\r\n"
    return shown


class SerialConsole:
    """Bytes from the emulator's COM1 collected by a thread; lines sent
    back to it."""

    def __init__(self, read, write, log_path):
        self.read_chunk = read
        self.write = write
        self.data = bytearray()
        self.condition = threading.Condition()
        self.closed = False
        self.log_path = log_path
        self.thread = threading.Thread(target=self.collect, daemon=True)
        self.thread.start()

    def collect(self):
        while True:
            try:
                chunk = self.read_chunk()
            except OSError:
                chunk = b""
            with self.condition:
                if not chunk:
                    self.closed = True
                    self.condition.notify_all()
                    return
                self.data += chunk
                with open(self.log_path, "ab") as log:
                    log.write(chunk)
                self.condition.notify_all()

    def wait_for(self, marker, start, timeout):
        """The position of marker at or after start; fails after timeout."""
        deadline = time.time() + timeout
        with self.condition:
            while True:
                found = self.data.find(marker, start)
                if found >= 0:
                    return found
                left = deadline - time.time()
                if left <= 0 or self.closed:
                    raise Failure("no %r on COM1 within %d s; the end of what came:\n%r" %
                                  (marker, timeout, bytes(self.data[-600:])))
                self.condition.wait(left)

    def size(self):
        with self.condition:
            return len(self.data)

    def text_since(self, start):
        with self.condition:
            return bytes(self.data[start:])

    def boot(self, timeout):
        """Waits for the first prompt; gives what came before it."""
        end = self.wait_for(PROMPT, 0, timeout)
        return self.text_since(0)[:end]

    def command(self, line, timeout=120):
        """Sends one line; gives what came back before the next prompt,
        the echo taken off."""
        start = self.size()
        self.write(line.encode("latin-1") + b"\r")
        echo = line.encode("latin-1") + b"\r\n"
        echoed = self.wait_for(echo, start, timeout)
        end = self.wait_for(PROMPT, echoed + len(echo), timeout)
        reply = self.text_since(start)[:end - start]
        if not reply.startswith(echo):
            raise Failure("the prompt echoed %r for %r" % (reply[:len(echo) + 40], line))
        return reply[len(echo):]


    def keys(self, data, timeout=120):
        """Sends bytes as they are (a line with its Enter); gives all that
        came back up to the next prompt, the echo included."""
        start = self.size()
        self.write(data)
        end = self.wait_for(PROMPT, start, timeout)
        return self.text_since(start)[:end - start]


def program_reply(reply):
    """(output as the console showed it, exit status, lines after the
    status) of a program's run."""
    matches = list(EXIT_STATUS.finditer(reply))
    if not matches:
        raise Failure("no exit status in the reply:\n%r" % reply[-400:])
    last = matches[-1]
    return reply[:last.start()], int(last.group(1)), reply[last.end():]
