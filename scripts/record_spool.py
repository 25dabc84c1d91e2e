#!/usr/bin/env python3
"""Records a spool file (raw bytes from the unit) from kmx-sim.

usage: record_spool.py OUT.rso SECONDS KMX_SIM [sim options...]

Opens the simulator's pseudo-terminal, asks for the hardware information
("PQVRRHI") once a second, as the program does while no unit is identified,
and writes every byte received during SECONDS to OUT.rso.
"""
import os
import select
import subprocess
import sys
import termios
import time
import tty


def frame(body):
    cs = 0
    for c in body.encode():
        cs ^= c
    return ("$%s*%02X\r\n" % (body, cs)).encode()


def open_simulator(sim, options):
    """Starts kmx-sim on a new pseudo-terminal and opens it raw at 38400 bit/s:
    (the process, the terminal's file descriptor)."""
    proc = subprocess.Popen([sim, "--pty"] + options, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    path = proc.stdout.readline().decode().strip()
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = termios.B38400
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return proc, fd


def close_simulator(proc, fd):
    """Closes the terminal and ends the simulator."""
    os.close(fd)
    proc.stdin.write(b"quit\n")
    proc.stdin.flush()
    proc.wait(timeout=5)


def main():
    out, seconds, sim = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    proc, fd = open_simulator(sim, sys.argv[4:])
    data = bytearray()
    start = time.monotonic()
    next_request = start + 0.5
    while time.monotonic() - start < seconds:
        now = time.monotonic()
        if now >= next_request:
            os.write(fd, frame("PQVRRHI"))
            next_request = now + 1.0
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            data += os.read(fd, 4096)
    close_simulator(proc, fd)
    with open(out, "wb") as f:
        f.write(data)
    print("%s: %d bytes" % (out, len(data)))


if __name__ == "__main__":
    main()
