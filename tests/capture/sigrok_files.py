"""sigrok-cli and the session files it writes, for the checks against it:
sigrok-cli run in a folder with its standard error taken as a failure,
and the channels of a session file (a zip archive of its metadata and
sample chunks) read back."""
import struct
import subprocess
import zipfile


def run(work, fail, *arguments):
    """sigrok-cli run in `work` with these arguments; its standard error
    must be empty, else `fail` is told."""
    done = subprocess.run(["sigrok-cli", *arguments], cwd=work,
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0 or done.stderr.strip():
        fail("sigrok-cli %s: status %d, %s" %
             (" ".join(arguments), done.returncode, done.stderr.strip()))
    return done.stdout


def metadata(archive):
    """The [device 1] keys of a session's metadata."""
    keys = {}
    for line in archive.read("metadata").decode().splitlines():
        if "=" in line:
            key, value = line.split("=", 1)
            keys[key.strip()] = value.strip()
    return keys


def analog_channels(path):
    """The metadata keys and {name: [float32 volts]} of a session file."""
    with zipfile.ZipFile(path) as archive:
        keys = metadata(archive)
        channels = {}
        for key, name in keys.items():
            if not key.startswith("analog"):
                continue
            index = key[len("analog"):]
            samples = []
            chunk = 1
            while "analog-1-%s-%d" % (index, chunk) in archive.namelist():
                data = archive.read("analog-1-%s-%d" % (index, chunk))
                samples += struct.unpack("<%df" % (len(data) // 4), data)
                chunk += 1
            channels[name] = list(samples)
        return keys, channels


def logic_samples(path):
    """The samplerate and the logic samples (one integer each) of a
    session file."""
    with zipfile.ZipFile(path) as archive:
        keys = metadata(archive)
        unit = int(keys.get("unitsize", "1"))
        data = b""
        chunk = 1
        while "logic-1-%d" % chunk in archive.namelist():
            data += archive.read("logic-1-%d" % chunk)
            chunk += 1
        values = [int.from_bytes(data[i:i + unit], "little")
                  for i in range(0, len(data), unit)]
        return rate_of(keys["samplerate"]), values


def rate_of(text):
    number, _, unit = text.partition(" ")
    scale = {"kHz": 1e3, "MHz": 1e6, "GHz": 1e9}.get(unit, 1)
    return float(number) * scale
