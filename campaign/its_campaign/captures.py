"""Finding capture files and checking each before it joins a batch."""
import dataclasses
import hashlib
import os
import re
import subprocess

# What a folder is searched for; a file named on the command line is taken whatever its name.
CAPTURE_SUFFIXES = (".pcap", ".pcapng", ".cap", ".ntar", ".pcap.gz", ".pcapng.gz", ".cap.gz")

OK = "ok"
TRUNCATED = "truncated"  # readable up to an error: the frames before it are kept
EMPTY = "empty"  # readable, no frame
UNREADABLE = "unreadable"


@dataclasses.dataclass
class Capture:
    path: str
    size: int = 0
    sha256: str = ""
    status: str = ""
    reason: str = ""
    frames: int = 0
    interfaces: int = 0


def find_captures(paths):
    """The capture files under the paths, each once, in a stable order; missing paths are
    returned as unreadable captures so that they are reported with the rest."""
    found, seen = [], set()

    def add(path):
        real = os.path.realpath(path)
        if real not in seen:
            seen.add(real)
            found.append(os.path.abspath(path))

    missing = []
    for path in paths:
        if os.path.isdir(path):
            for folder, dirs, files in os.walk(path):
                dirs.sort()
                for name in sorted(files):
                    if name.lower().endswith(CAPTURE_SUFFIXES):
                        add(os.path.join(folder, name))
        elif os.path.isfile(path):
            add(path)
        else:
            missing.append(Capture(os.path.abspath(path), status=UNREADABLE, reason="no such file"))
    return found, missing


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


_PACKETS = re.compile(r"^Number of packets:\s+(\d+)", re.M)
_INTERFACES = re.compile(r"^Number of interfaces in file:\s+(\d+)", re.M)
_ERROR = re.compile(r"^capinfos: (.*)$", re.M)


def check_capture(path):
    """Reads the whole file once (capinfos): its frames and interfaces, and whether it is
    readable to its end."""
    capture = Capture(path)
    try:
        capture.size = os.path.getsize(path)
        capture.sha256 = sha256_of(path)
    except OSError as error:
        capture.status, capture.reason = UNREADABLE, error.strerror or str(error)
        return capture
    if capture.size == 0:
        capture.status, capture.reason = EMPTY, "no data"
        return capture
    run = subprocess.run(["capinfos", "-M", "-c", "-I", path], capture_output=True, text=True,
                         errors="replace", check=False)
    packets = _PACKETS.search(run.stdout)
    interfaces = _INTERFACES.search(run.stdout)
    errors = [e for e in _ERROR.findall(run.stderr) if not e.startswith("An error occurred after")]
    reason = " ".join(e.strip() for e in errors) or run.stderr.strip().replace("\n", " ")
    capture.frames = int(packets.group(1)) if packets else 0
    capture.interfaces = int(interfaces.group(1)) if interfaces else 0
    if run.returncode != 0 or packets is None:
        if capture.frames > 0:
            capture.status, capture.reason = TRUNCATED, reason
        else:
            capture.status, capture.reason = UNREADABLE, reason or f"capinfos exit {run.returncode}"
    elif capture.frames == 0:
        capture.status, capture.reason = EMPTY, "no frame"
    else:
        capture.status = OK
    return capture
