#!/usr/bin/env python3
"""Writes the hand-picked seed inputs of every fuzz target into fuzz/corpus/.

usage: fuzz_seeds.py KMX_SIM [CORPUS_DIR]

The seeds are the recorded replay sessions (tests/replay/*.rso), the
configuration golden file, the simulator's stand-in overlays, what kmx-sim
answers for every product when asked for its identity, port configuration
and inclusion list, and hand-made edge cases. Each is written as
seed-NAME in the target's folder; files already there are left alone, so
the corpus that scripts/fuzz.sh grows keeps its own inputs. Run it again
only to add seeds (a changed protocol, a new product).
"""
import os
import select
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from record_spool import close_simulator, frame, open_simulator  # noqa: E402
ROOT = os.path.dirname(HERE)


def capture(sim, seconds, requests, options):
    """Bytes the simulator sends in SECONDS while it is sent REQUESTS once."""
    proc, fd = open_simulator(sim, options)
    data = bytearray()
    start = time.monotonic()
    pending = list(requests)
    next_request = start + 0.3
    while time.monotonic() - start < seconds:
        if pending and time.monotonic() >= next_request:
            os.write(fd, frame(pending.pop(0)))
            next_request = time.monotonic() + 0.4
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            data += os.read(fd, 4096)
    close_simulator(proc, fd)
    return bytes(data)


def srec(kind, address, data):
    """One S-record line: KIND "S1" etc., ADDRESS and DATA as hex text."""
    body = bytes.fromhex(address + data)
    count = len(body) + 1
    check = 0xFF - ((count + sum(body)) & 0xFF)
    return ("%s%02X%s%s%02X\n" % (kind, count, address, data, check)).encode()


def lines(data):
    return [l for l in data.replace(b"\r", b"\n").split(b"\n") if l]


def bare(line):
    """A sentence without its start character and checksum."""
    body = line[1:] if line[:1] in (b"$", b"!") else line
    star = body.rfind(b"*")
    return body[:star] if star >= 0 else body


def main():
    sim = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "fuzz", "corpus")
    seeds = {t: {} for t in ("dispatch_fuzz", "rx_ring_fuzz", "serial_line_fuzz", "inclusion_readback_fuzz",
                             "srecord_fuzz", "config_file_fuzz")}

    replays = {}
    for name in sorted(os.listdir(os.path.join(ROOT, "tests", "replay"))):
        if name.endswith(".rso"):
            with open(os.path.join(ROOT, "tests", "replay", name), "rb") as f:
                replays[name[:-4]] = f.read()

    # What each product sends when asked for everything a session reads.
    requests = ["PQVRRHI", "PQVRRPC", "PQVRRIL", "PQVRRCN,01", "PQVRRCP,000102030405060708050202020202020202000100"]
    products = {"kmxb": "0", "kmxc": "3", "pvxa": "4", "kmxct": "6", "kmxd": "10", "p11": "11", "kmxdf": "13"}
    sessions = {}
    for name, pid in products.items():
        sessions[name] = capture(sim, 3.0, requests, ["--product", pid, "--seed", "7", "--faults", "eeprom,uart",
                                                      "--status-interval", "300"])
    for name, data in replays.items():
        sessions["replay-" + name] = data

    # Memory-test results and other sentences no session above holds, as the
    # simulator words them.
    hand = [b"PQVRMTB,8000,01,0000", b"PQVRMTD,8000,55,0000", b"PQVRMTD,9FF0,AA,0003", b"PQVRMTI,8000,02,0001",
            b"PQVRIHL,1,1,A,1", b"PQVRIHL,1,2,3", b"PQVRIES,2A17,0,01,00,01", b"PQVRIES,2A17,A,01,01",
            b"PQVRIES,1,", b"PQVRICI,12", b"PQVRICI,2,,x", b"PQVRIHP,2A17,1,15,", b"PQVRACO,1", b"PQVRAOL,B"]

    # dispatch_fuzz: raw sessions (first byte '$', even), and the same lines
    # framed by the target (first byte odd, lines without '$' and checksum).
    d = seeds["dispatch_fuzz"]
    talkers = set()
    for name, data in sessions.items():
        d["raw-" + name] = data
        d["framed-" + name] = b"\x01" + b"\n".join(bare(l) for l in lines(data))
        tags = {}
        for l in lines(data):
            tag = bare(l).split(b",")[0]
            tags.setdefault(tag, l)
        for tag, l in tags.items():
            # The unit's own sentences of every product; other talkers once.
            if not tag.startswith(b"PQVR"):
                if tag in talkers:
                    continue
                talkers.add(tag)
            d["one-%s-%s" % (tag.decode(errors="replace"), name)] = l + b"\r\n"
    d["framed-hand"] = b"\x01" + b"\n".join(hand)
    for i, h in enumerate(hand):
        d["hand-%02d" % i] = frame(h.decode())
    d["edge-overlong"] = b"$PQVRISS," + b"1," * 120 + b"*00\r\n"
    d["edge-start-inside"] = b"$PQVRIHS,2A17,$PQVRICI,1*01\r\n$PQVRICI,2*02\r\n"
    d["edge-top-bit"] = bytes(range(0x80, 0x100)) + b"\r\n$PQVRICI,3*03\r\n"
    d["edge-no-end"] = b"$PQVRIHS,335A9,1,A,78,B0BC"
    d["edge-lf-only"] = b"$PQVRICI,1*01\n$PQVRICI,2*02\n"

    # rx_ring_fuzz: first byte the number of rounds (1-16).
    r = seeds["rx_ring_fuzz"]
    for name, data in replays.items():
        r["once-" + name] = b"\x00" + data
        r["sixteen-" + name] = b"\x0f" + data
    r["finish-slots"] = b"\x03" + b"$PQVRICI,1*01\r\n\xf0$GPGGA,1*00\r\n\xf3\xff"
    r["edge-overlong"] = b"\x01" + b"A" * 400 + b"\r\n"
    r["edge-empty-lines"] = b"\x07" + b"\r\n" * 64

    # serial_line_fuzz: first byte the clock step per byte (0-63 ms).
    s = seeds["serial_line_fuzz"]
    for name, data in replays.items():
        s["step0-" + name] = b"\x00" + data
        s["step2-" + name] = b"\x02" + data
    s["wrong-rate"] = b"\x3f" + bytes([0x80 | (i * 37 % 128) for i in range(200)])
    s["no-sentence"] = b"\x3f" + b"x" * 100
    s["bad-checksum"] = b"\x14" + b"$PQVRICI,3*04\r\n" * 20
    s["lower-hex"] = b"\x14" + b"$HCHDG,125.0,,,2.1,W*3e\r\n" * 8

    # inclusion_readback_fuzz: the read-back's fields after the tag, a line each.
    inc = seeds["inclusion_readback_fuzz"]
    for name, data in sessions.items():
        rows = [bare(l)[len(b"PQVRIHI,"):] for l in lines(data) if bare(l).startswith(b"PQVRIHI,")]
        if rows:
            inc["image-" + name] = b"\n".join(rows)
            inc["summary-only-" + name] = rows[-1]
    inc["hand-all-passed"] = b"\n".join(b"%02X,%s" % (n, b"FF" * 16) for n in range(7)) + b"\n70,1234,07"
    inc["hand-short-line"] = b"00,FFFF\n70,1234,08"
    inc["hand-out-of-order"] = b"03,%s\n01,%s\n70,0,08" % (b"00" * 16, b"FF" * 16)

    # srecord_fuzz: first byte odd reads the memory-test overlay ('S' is odd),
    # even the programming overlay (an S0 line that starts with 'R').
    sr = seeds["srecord_fuzz"]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sim, "--write-standin-overlays", tmp], check=True, stdout=subprocess.DEVNULL)
        for name in ("programming-overlay", "memory-test-overlay"):
            with open(os.path.join(tmp, name + ".s19"), "rb") as f:
                text = f.read()
            sr["memtest-" + name] = text
            sr["program-" + name] = b"R" + text[1:]
            sr["crlf-" + name] = text.replace(b"\n", b"\r\n")
    header = srec("S0", "0000", b"HDR".hex().upper())
    sr["s2-s8"] = header + srec("S2", "000100", "01020304") + srec("S8", "000000", "")
    sr["no-end"] = header + srec("S1", "0100", "010203")
    sr["bad-address"] = header + srec("S1", "0900", "010203") + srec("S9", "0000", "")
    sr["top-area"] = header + srec("S2", "FFFF60", "0102") + srec("S8", "000000", "")
    sr["line"] = srec("S1", "0100", "010203").rstrip()

    # config_file_fuzz: the golden file and pieces of it.
    c = seeds["config_file_fuzz"]
    with open(os.path.join(ROOT, "tests", "golden", "Quaydesk.ini"), "rb") as f:
        ini = f.read()
    c["golden"] = ini
    c["golden-trimmed"] = ini.rstrip(b" \r\n\x00") + b"\r\n"
    c["golden-lf"] = ini.replace(b"\r\n", b"\n")
    c["old-version"] = b"_Version = 1.00\r\n_PortNumber = 7\r\n"
    c["port-out-of-range"] = b"_Version = 2.140\r\n_PortNumber = 300\r\n"
    c["short-lists"] = b"_Version = 2.140\r\n_InclusionList Channel S,9 = 1101, 4\r\n_BaudCode Channel, 12 = 9, 9\r\n"

    for target, files in seeds.items():
        folder = os.path.join(corpus, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            safe = "".join(ch if ch.isalnum() or ch in "-_." else "_" for ch in name)
            path = os.path.join(folder, "seed-" + safe)
            if not os.path.exists(path):
                with open(path, "wb") as f:
                    f.write(data)
        print("%s: %d seeds" % (target, len(files)))


if __name__ == "__main__":
    main()
