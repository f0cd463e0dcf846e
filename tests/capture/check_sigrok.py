#!/usr/bin/env python3
"""Capture files against Debian's sigrok-cli, in both directions.

  check_sigrok.py PROBE WORKDIR

The card's recordings (.sr, .csv, .wav of the analog streams, .vcd of the
digital ports) are read by sigrok-cli without a word on standard error and
converted by it into a session of its own, whose samples must equal what
the card played and acquired, sample for sample (digital: value for value
at each change). The captures sigrok-cli makes (its demo device's session,
and a logic capture converted by it to CSV and VCD) are played by the card
into its analog input and digital ports; what the card reads back must
equal the values of the file as sigrok-cli holds them. sigrok-cli 0.7 with
libsigrok 0.5 converts analog samples only into sessions (its CSV and VCD
output leave them out), so the sessions carry the comparisons of volts.
"""
import math
import os
import shutil
import struct
import subprocess
import sys

import sigrok_files

PROBE = sys.argv[1]
WORK = sys.argv[2]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def sigrok(*arguments):
    """sigrok-cli run with these arguments; its standard error must be
    empty."""
    return sigrok_files.run(WORK, fail, *arguments)


def probe(config, *arguments, journal=None):
    environment = dict(os.environ, MORVIK_VEZ01_CONFIG=config)
    environment.pop("MORVIK_VEZ01_JOURNAL", None)
    if journal:
        environment["MORVIK_VEZ01_JOURNAL"] = journal
    run = subprocess.run([PROBE, *arguments], cwd=WORK, env=environment,
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0 or run.stderr.strip():
        fail("capture_probe %s: status %d, %s %s" %
             (" ".join(arguments), run.returncode, run.stdout[-300:],
              run.stderr.strip()))
    return [line.split() for line in run.stdout.splitlines()]


def configure(name, device):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write('[card]\nclock = "virtual"\n\n[[device]]\n'
                  'name = "EXAM_GENERATE"\ntype = "MV-MF01"\n' + device)
    return path


analog_channels = sigrok_files.analog_channels
logic_samples = sigrok_files.logic_samples
rate_of = sigrok_files.rate_of


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def volts(code):
    """The volts of a code in the built-in type's range, as a session's
    32-bit float."""
    return f32(-10.0 + code * 20.0 / 4095)


def code_of(value):
    """The nearest code of a volt, a tie going up, as the card plays it."""
    return min(4095, max(0, math.floor((value + 10.0) / 20.0 * 4095 + 0.5)))


def same(name, got, expected):
    if got != expected:
        first = next((i for i, (a, b) in enumerate(zip(got, expected))
                      if a != b), min(len(got), len(expected)))
        fail("%s: %d samples, %d expected; first difference at %d: %.200s"
             " / %.200s" % (name, len(got), len(expected), first,
                            got[first:first + 3], expected[first:first + 3]))
    else:
        print("ok:", name, len(got), "samples")


RATE = 10000
COUNT = 3000


def recordings_read_by_sigrok():
    """The analog streams recorded in each format and read back."""
    # sigrok-cli converts one analog channel of a WAV file at a time.
    for out_name, in_name, inputs in (("out.sr", "in.csv", 2),
                                      ("out.csv", "in.sr", 2),
                                      ("out.wav", "in.wav", 1)):
        config = configure("record.toml", 'record = { output = "%s", '
                           'input = "%s" }\n' % (out_name, in_name))
        rows = probe(config, "loop", str(RATE), str(COUNT), str(inputs))
        played = [[int(r[0]) for r in rows]]
        acquired = [[int(r[1 + c]) for r in rows] for c in range(inputs)]
        same("%s: the input acquired what the output played" % in_name,
             acquired[0], played[0])
        for name, codes, prefix in ((out_name, played, "AO"),
                                    (in_name, acquired, "AI")):
            options = []
            if name.endswith(".csv"):
                options = ["-I", "csv:column_formats=t" + ",a" * len(codes)]
            back = name + ".back.sr"
            sigrok("-i", name, *options, "-O", "srzip", "-o", back)
            keys, channels = analog_channels(os.path.join(WORK, back))
            if rate_of(keys.get("samplerate", "0")) != RATE:
                fail("%s: sigrok reads the rate %s" %
                     (name, keys.get("samplerate")))
            for c in range(len(codes)):
                channel = "%s%d" % (prefix, c)
                if name.endswith(".wav"):
                    # sigrok names WAV channels itself and reads a 16-bit
                    # sample as that many 32767ths.
                    channel = sorted(channels)[c]
                    expected = [f32((k - 2048) * 16 / 32767.0)
                                for k in codes[c]]
                else:
                    expected = [volts(k) for k in codes[c]]
                got = channels.get(channel, [])
                # The input's recording holds every sample acquired; the
                # output's every sample played, which is one fewer: the
                # last one printed is still due when the output stops.
                if prefix == "AO":
                    expected = expected[:max(len(got), COUNT - 1)]
                same("%s %s read by sigrok-cli" % (name, channel),
                     got[:len(expected)], expected)


def digital_recording_read_by_sigrok():
    config = configure("dio.toml", 'record = { dio = "ports.vcd" }\n')
    changes = [(1000000, 5), (2000000, 255), (3000000, 0), (4500000, 0x81)]
    probe(config, "do", *["%d:%d" % c for c in changes], "6000000")
    # The dump counts nanoseconds; sigrok-cli samples it at 1 MHz.
    sigrok("-i", "ports.vcd", "-I", "vcd:downsample=1000", "-O", "srzip",
           "-o", "ports.back.sr")
    rate, samples = logic_samples(os.path.join(WORK, "ports.back.sr"))
    got, expected = [], []
    for ns, value in changes:
        index = ns // 1000
        # Port 0 drives the value; port 1, an input, reads its partner.
        expected.append(value | value << 8)
        got.append(samples[index] & 0xFFFF if index < len(samples) else None)
    if rate != 1e6:
        fail("ports.vcd: sigrok reads the rate %g" % rate)
    same("ports.vcd read by sigrok-cli, at each change", got, expected)


def demo_session_played_by_the_card():
    sigrok("-d", "demo", "--samples", "400", "--config", "samplerate=10k",
           "-o", "demo.sr")
    keys, channels = analog_channels(os.path.join(WORK, "demo.sr"))
    names = [keys["analog%d" % n] for n in sorted(
        int(k[6:]) for k in keys if k.startswith("analog"))]
    config = configure("play.toml",
                       'input = { kind = "file", path = "demo.sr" }\n')
    rows = probe(config, "analog", "10000", "400", str(len(names)))
    for c, name in enumerate(names):
        same("demo.sr %s played into AI%d" % (name, c),
             [int(r[c]) for r in rows], [code_of(v) for v in channels[name]])

    # At half the rate every other sample is read, and the journal says so.
    journal = os.path.join(WORK, "play.journal")
    if os.path.exists(journal):
        os.remove(journal)
    rows = probe(config, "analog", "5000", "200", "1", journal=journal)
    same("demo.sr A0 held at 5000 samples/s", [int(r[0]) for r in rows],
         [code_of(v) for v in channels[names[0]][::2]])
    with open(journal, encoding="utf-8") as text:
        notes = [line for line in text if line.startswith("# EXAM_GENERATE")]
    if len(notes) != 1 or "held" not in notes[0] or "demo.sr" not in notes[0]:
        fail("the journal's note of the resampling: %s" % notes)

    # The channels chosen by name: AI0 plays A2, AI1 plays A0.
    config = configure("chosen.toml", 'input = { kind = "file", '
                       'path = "demo.sr", channels = "A2,A0" }\n')
    rows = probe(config, "analog", "10000", "400", "2")
    same("demo.sr A2,A0 into AI0,AI1",
         [[int(r[0]) for r in rows], [int(r[1]) for r in rows]],
         [[code_of(v) for v in channels["A2"]],
          [code_of(v) for v in channels["A0"]]])


def logic_captures_played_on_a_port():
    sigrok("-d", "demo:analog_channels=0", "--samples", "300", "--config",
           "samplerate=10k", "-o", "logic.sr")
    sigrok("-i", "logic.sr", "-O", "vcd", "-o", "logic.vcd")
    sigrok("-i", "logic.sr", "-O", "csv", "-o", "logic.csv")
    rate, values = logic_samples(os.path.join(WORK, "logic.sr"))
    times = [str(round(k * 1e9 / rate)) for k in range(len(values))]
    for name in ("logic.sr", "logic.vcd", "logic.csv"):
        config = configure("port.toml", 'dio = { 1 = "file %s" }\n' % name)
        rows = probe(config, "di", "1", *times)
        same("%s played on port 1" % name, [int(r[1]) for r in rows], values)


def main():
    if shutil.which("sigrok-cli") is None:
        print("FAIL: sigrok-cli is not installed (tools/setup --test "
              "installs it)")
        return 1
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    recordings_read_by_sigrok()
    digital_recording_read_by_sigrok()
    demo_session_played_by_the_card()
    logic_captures_played_on_a_port()
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
