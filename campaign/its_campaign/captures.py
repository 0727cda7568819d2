"""Finding capture files and checking each before it joins a batch."""
import dataclasses
import mmap
import os
import re
import struct
import subprocess

from .store import sha256_of

# What a folder is searched for; a file named on the command line is taken whatever its name.
CAPTURE_SUFFIXES = (".pcap", ".pcapng", ".cap", ".ntar", ".pcap.gz", ".pcapng.gz", ".cap.gz")

# What ingest makes of a file (the manifest's "status").
OK = "stored"
DAMAGED = "damaged"  # readable up to an error: the messages before it are kept
EMPTY = "empty"  # readable, no frame (counted as stored)
NO_MESSAGE = "no ITS message"  # frames, none of them an ITS message (counted as stored)
UNREADABLE = "unreadable"
FAILED = "failed"
CHANGED = "changed while read"
CHANGED_WHILE_READ = "changed while it was read; ingest again once it is complete"


@dataclasses.dataclass
class Capture:
    path: str
    size: int = 0
    mtime_ns: int = 0
    device: int = 0
    inode: int = 0
    sha256: str = ""
    status: str = ""
    reason: str = ""
    frames: int = 0
    interfaces: int = 0

    def key(self):
        return [self.size, self.mtime_ns, self.device, self.inode]


def stat_key(path):
    """(size, mtime_ns, device, inode): what tells that a file may have changed."""
    stat = os.stat(path)
    return [stat.st_size, stat.st_mtime_ns, stat.st_dev, stat.st_ino]


def find_captures(paths):
    """The capture files under the paths, each once, in a stable order. A missing path, or
    nothing to ingest at all, is refused."""
    found, seen = [], set()

    def add(path):
        real = os.path.realpath(path)
        if real not in seen:
            seen.add(real)
            found.append(os.path.abspath(path))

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
            raise RuntimeError(f"no such file or folder: {path}; name capture files or folders that hold them")
    if not found:
        raise RuntimeError(f"no capture found in {' '.join(paths)} (files named {', '.join(CAPTURE_SUFFIXES)}); "
                           "name the capture files or their folder")
    return found


_PACKETS = re.compile(r"^Number of packets:\s+(\d+)", re.M)
_INTERFACES = re.compile(r"^Number of interfaces in file:\s+(\d+)", re.M)
_READ_BEFORE_ERROR = re.compile(r"An error occurred after reading (\d+) packets")
_ERROR = re.compile(r"^capinfos: (.*)$", re.M)


def identify(path, seen):
    """The file's stat and SHA-256, taken from `seen` (path -> [size, mtime_ns, device,
    inode, sha256]) when the file has not changed since, else hashed."""
    capture = Capture(path)
    try:
        key = stat_key(path)
        known = seen.get(path)
        if known is not None and known[:4] == key:
            sha = known[4]
        else:
            sha = sha256_of(path)
            if stat_key(path) != key:
                capture.size, capture.mtime_ns, capture.device, capture.inode = key
                capture.status, capture.reason = CHANGED, CHANGED_WHILE_READ
                return capture
    except OSError as error:
        capture.status, capture.reason = UNREADABLE, error.strerror or str(error)
        return capture
    capture.size, capture.mtime_ns, capture.device, capture.inode = key
    capture.sha256 = sha
    return capture


# pcap's magic numbers (microsecond and nanosecond) and the byte order they tell.
PCAP_MAGICS = {b"\xd4\xc3\xb2\xa1": "<", b"\xa1\xb2\xc3\xd4": ">", b"\x4d\x3c\xb2\xa1": "<",
               b"\xa1\xb2\x3c\x4d": ">"}
PCAPNG_SECTION = b"\x0a\x0d\x0d\x0a"
# The largest record the host reads for most link types (WTAP_MAX_PACKET_SIZE_STANDARD).
MAX_RECORD = 262144
# pcapng blocks: interface description; packet (obsolete), simple and enhanced packet: a frame
# each; name resolution and interface statistics: neither.
PCAPNG_INTERFACE, PCAPNG_FRAMES, PCAPNG_OTHER = 1, (2, 3, 6), (4, 5)


def pcap_count(data, order):
    if len(data) < 24 or struct.unpack_from(order + "HH", data, 4) != (2, 4):
        return None
    frames, offset, end = 0, 24, len(data)
    while offset < end:
        if offset + 16 > end:
            return None
        (length,) = struct.unpack_from(order + "I", data, offset + 8)
        offset += 16 + length
        if length > MAX_RECORD or offset > end:
            return None
        frames += 1
    return frames, 1


def pcapng_count(data):
    if len(data) < 28:
        return None
    order = {b"\x4d\x3c\x2b\x1a": "<", b"\x1a\x2b\x3c\x4d": ">"}.get(data[8:12])
    if order is None:
        return None
    frames = interfaces = 0
    offset, end = 0, len(data)
    while offset < end:
        if offset + 12 > end:
            return None
        kind, length = struct.unpack_from(order + "II", data, offset)
        if length < 12 or length % 4 or offset + length > end or \
                struct.unpack_from(order + "I", data, offset + length - 4)[0] != length:
            return None
        if kind == PCAPNG_INTERFACE:
            interfaces += 1
        elif kind in PCAPNG_FRAMES:
            frames += 1
        elif kind not in PCAPNG_OTHER and not (kind == 0x0A0D0D0A and offset == 0):
            return None  # a second section, or a block the host may read as a record
        offset += length
    return frames, interfaces


def count_frames(path):
    """(frames, interfaces) of a plain pcap or pcapng file that is whole and holds nothing
    unusual, counted from its record headers; None for anything else (capinfos reads it)."""
    with open(path, "rb") as f:
        try:
            data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        except ValueError:
            return None
    with data:
        if data[:4] in PCAP_MAGICS:
            return pcap_count(data, PCAP_MAGICS[data[:4]])
        if data[:4] == PCAPNG_SECTION:
            return pcapng_count(data)
    return None


def inspect(capture):
    """The file's frames and interfaces, and whether it is readable to its end; sets the
    capture's status. A whole plain file is counted here, any other read once by capinfos."""
    if capture.size == 0:
        capture.status, capture.reason = EMPTY, "no data"
        return capture
    try:
        counted = count_frames(capture.path)
    except OSError:
        counted = None
    if counted is not None:
        capture.frames, capture.interfaces = counted
        capture.status = OK if capture.frames else EMPTY
        capture.reason = "" if capture.frames else "no frame"
        return capture
    run = subprocess.run(["capinfos", "-M", "-c", "-I", capture.path], capture_output=True, text=True,
                         errors="replace", check=False)
    packets = _PACKETS.search(run.stdout)
    interfaces = _INTERFACES.search(run.stdout)
    before_error = _READ_BEFORE_ERROR.search(run.stderr)
    errors = [e for e in _ERROR.findall(run.stderr) if not e.startswith("An error occurred after")]
    reason = " ".join(e.strip() for e in errors) or run.stderr.strip().replace("\n", " ")
    capture.interfaces = int(interfaces.group(1)) if interfaces else 0
    if before_error is not None:
        # A damaged or cut-short file: capinfos tells how many frames come before the error,
        # and tshark reads the same ones (the file is read on its own, see ingest).
        capture.frames = int(before_error.group(1))
        capture.status, capture.reason = DAMAGED, reason
    elif run.returncode != 0 or packets is None:
        capture.status, capture.reason = UNREADABLE, reason or f"capinfos exit {run.returncode}"
    else:
        capture.frames = int(packets.group(1))
        capture.status = OK if capture.frames else EMPTY
        capture.reason = "" if capture.frames else "no frame"
    return capture


def still_the_same(capture):
    """Whether the file is still as it was when it was hashed."""
    try:
        return stat_key(capture.path) == capture.key()
    except OSError:
        return False
