#!/usr/bin/env python3
"""Hostile capture files, met as a user meets them: a program on the card
whose configuration plays the file into the analog input or a digital
port is answered code 24 (a wrong port wiring fails the device's open, a
wrong input signal the input's calls) with a message on standard error
that names the file and the line or entry at fault, within seconds and in
bounded memory (the program runs with MEGABYTES of address space, 1024
unless told; 0: unlimited, for a sanitizer's build), never hang or crash.

  check_hostile_files.py PROBE WORKDIR [MEGABYTES]
"""
import io
import os
import resource
import shutil
import struct
import subprocess
import sys
import zipfile

PROBE = sys.argv[1]
WORK = sys.argv[2]
ADDRESS_SPACE = int(sys.argv[3]) if len(sys.argv) > 3 else 1024


def session(entries, compression=zipfile.ZIP_STORED):
    """A session archive of (name, bytes) entries."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", compression) as archive:
        for name, content in entries:
            archive.writestr(name, content)
    return data.getvalue()


METADATA = ("[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=1000\n"
            "total analog=1\nanalog1=A0\n")
GOOD = [("version", "2"), ("metadata", METADATA),
        ("analog-1-1-1", struct.pack("<4f", 0, 1, 2, 3))]


def corrupt_crc():
    data = bytearray(session(GOOD))
    at = data.index(struct.pack("<4f", 0, 1, 2, 3))
    data[at] ^= 0xFF  # the stored samples change, their CRC does not
    return bytes(data)


def zip_bomb():
    # 80 MiB of zeros deflate into about 80 KiB: more samples than a capture
    # may hold.
    zeros = bytes(80 << 20)
    return session(GOOD[:2] + [("analog-1-1-1", zeros)], zipfile.ZIP_DEFLATED)


def lying_bomb():
    # The same, its headers claiming 16 bytes.
    data = bytearray(zip_bomb())
    size = struct.pack("<I", 80 << 20)
    while size in data:
        data[data.index(size):data.index(size) + 4] = struct.pack("<I", 16)
    return bytes(data)


VCD_HEAD = ("$timescale 1 us $end\n$scope module m $end\n"
            "$var wire 1 ! a $end\n$upscope $end\n$enddefinitions $end\n")

# (case, file name, where it is played, content, what the message holds)
CASES = [
    ("truncated session", "t.sr", "input", session(GOOD)[:150],
     "t.sr: is not a readable sigrok session"),
    ("session with a wrong CRC", "c.sr", "input", corrupt_crc(),
     "c.sr: entry analog-1-1-1: is corrupt"),
    ("zip bomb", "bomb.sr", "input", zip_bomb(),
     "bomb.sr: entry analog-1-1-1: holds 83886080 bytes, more than"),
    ("zip bomb whose headers lie", "liar.sr", "input", lying_bomb(),
     "liar.sr: "),
    ("session without metadata", "m.sr", "input",
     session([GOOD[0], GOOD[2]]), "m.sr: entry metadata: missing"),
    ("session of another version", "v.sr", "input",
     session([("version", "7")] + GOOD[1:]), "v.sr: entry version: sigrok "
     "session version 7"),
    ("session without a rate", "r.sr", "input",
     session([GOOD[0], ("metadata", METADATA.replace("samplerate=1000",
                                                     "samplerate=fast")),
              GOOD[2]]), "r.sr: metadata:5: samplerate fast is no rate"),
    ("session chunk of broken samples", "b.sr", "input",
     session(GOOD[:2] + [("analog-1-1-1", b"\0" * 6)]),
     "b.sr: entry analog-1-1-1: holds 6 bytes, no whole number"),
    ("text named as a session", "x.sr", "input", b"not a zip\n",
     "x.sr: is not a readable sigrok session"),
    ("session without logic on a port", "a.sr", "dio", session(GOOD),
     "a.sr: holds no logic channels"),
    ("CSV row with a missing column", "m.csv", "input",
     b"time,A0,A1\n0,1,2\n0.001,1\n", "m.csv:3: 2 fields, the first line "
     "has 3"),
    ("CSV row with an extra column", "e.csv", "input",
     b"time,A0\n0,1\n0.001,1,2\n", "e.csv:3: 3 fields, the first line has 2"),
    ("CSV field that is no number", "n.csv", "input",
     b"time,A0\n0,abc\n", "n.csv:2: field 2 \"abc\" is not a number"),
    ("CSV time going backwards", "b.csv", "input",
     b"time,A0\n0.002,1\n0.001,2\n", "b.csv:3: the time 0.001 goes backwards"),
    ("CSV without samples", "z.csv", "input", b"; nothing\n",
     "z.csv: holds no samples"),
    ("CSV level that is no level", "l.csv", "dio",
     b"time,D0\n0,1\n0.001,2\n", "l.csv:3: column D0 is no logic level"),
    ("VCD with an unknown signal", "u.vcd", "dio",
     (VCD_HEAD + "#0\n1!\n#5\n1?\n").encode(), "u.vcd:9: unknown signal id"),
    ("VCD with a huge vector", "h.vcd", "dio",
     b"$timescale 1 us $end\n$var wire 100000 # bus $end\n"
     b"$enddefinitions $end\n", "h.vcd:2: signal bus is 100000 bits wide"),
    ("VCD wider than a port in all", "w.vcd", "dio",
     ("$timescale 1 us $end\n" + "".join(
         "$var wire 8 %s v%d $end\n" % (chr(33 + i), i) for i in range(5)) +
      "$enddefinitions $end\n").encode(), "w.vcd:6: signal v4 passes 32 bits"),
    ("VCD time going backwards", "t.vcd", "dio",
     (VCD_HEAD + "#10\n1!\n#5\n0!\n").encode(), "t.vcd:8: time 5 goes "
     "backwards"),
    ("VCD that never ends its definitions", "d.vcd", "dio",
     b"$timescale 1 us $end\n$var wire 1 ! a $end\n#0\n",
     "d.vcd:3: unexpected \"#0\" before $enddefinitions"),
    ("VCD finer than a nanosecond", "p.vcd", "dio",
     b"$timescale 1 ps $end\n", "p.vcd:1: $timescale 1ps is finer"),
]


def limit_memory():
    if ADDRESS_SPACE:
        limit = ADDRESS_SPACE << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def run(name, where):
    config = os.path.join(WORK, "card.toml")
    with open(config, "w", encoding="utf-8") as out:
        out.write('[card]\nclock = "virtual"\n\n[[device]]\n'
                  'name = "EXAM_GENERATE"\ntype = "MV-MF01"\n')
        if where == "input":
            out.write('input = { kind = "file", path = "%s" }\n' % name)
        else:
            out.write('dio = { 1 = "file %s" }\n' % name)
    environment = dict(os.environ, MORVIK_VEZ01_CONFIG=config)
    environment.pop("MORVIK_VEZ01_JOURNAL", None)
    arguments = ["analog", "1000", "1", "1"] if where == "input" else [
        "di", "1", "0"]
    return subprocess.run([PROBE, *arguments], cwd=WORK, env=environment,
                          capture_output=True, text=True, timeout=60,
                          preexec_fn=limit_memory)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    failures = 0
    for case, name, where, content, message in CASES:
        with open(os.path.join(WORK, name), "wb") as out:
            out.write(content)
        result = run(name, where)
        said = result.stderr.strip()
        # The input's calls, or a port's open, answer code 24.
        if (result.returncode != 1 or not result.stdout.strip().endswith(" 24")
                or message not in said):
            failures += 1
            print("FAIL: %s: status %d, %s, %s" %
                  (case, result.returncode, result.stdout.strip(), said))
        else:
            print("ok: %s: %s" % (case, said[said.find(name):][:120]))
    # A FIFO named as a capture: refused at once, nobody waits on it.
    for name in ("f.sr", "f.csv", "f.vcd"):
        os.mkfifo(os.path.join(WORK, name))
        result = run(name, "dio" if name.endswith(".vcd") else "input")
        if "is not a regular file" not in result.stderr:
            failures += 1
            print("FAIL: FIFO %s: %s" % (name, result.stderr.strip()))
        else:
            print("ok: FIFO %s refused" % name)
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
