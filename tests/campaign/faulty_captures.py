"""Faulty capture files made from good ones, and a tiny pcap writer: the faults a campaign
meets (a record whose length is absurd, garbage after good records, a damaged pcapng block,
messages cut after their reference point, a capture still being written, frames with no ITS
message)."""
import os
import struct
import subprocess
import threading
import time


PCAP_HEADER = struct.Struct("<IHHiIII")
RECORD = struct.Struct("<IIII")


def pcap_records(data):
    """(offset, length) of each record of a little-endian classic pcap."""
    records, offset = [], PCAP_HEADER.size
    while offset + RECORD.size <= len(data):
        caplen = RECORD.unpack_from(data, offset)[2]
        records.append((offset, RECORD.size + caplen))
        offset += RECORD.size + caplen
    return records


def write_pcap(path, frames, linktype=1, start=1700000000):
    """A tiny pcap writer: Ethernet frames (bytes), one a second."""
    with open(path, "wb") as f:
        f.write(PCAP_HEADER.pack(0xA1B2C3D4, 2, 4, 0, 0, 65535, linktype))
        for i, frame in enumerate(frames):
            f.write(RECORD.pack(start + i, 0, len(frame), len(frame)) + frame)


def ipv4_checksum(header):
    total = sum(struct.unpack(f"!{len(header) // 2}H", header))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def udp_frame(i):
    payload = f"plain datagram {i}".encode()
    udp = struct.pack("!HHHH", 40000 + i % 100, 9, 8 + len(payload), 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), i, 0, 64, 17, 0, bytes([192, 0, 2, 1]),
                     bytes([192, 0, 2, 2]))
    ip = ip[:10] + struct.pack("!H", ipv4_checksum(ip)) + ip[12:]
    return bytes.fromhex("020000000002" "020000000001" "0800") + ip + udp


def arp_frame(i):
    arp = struct.pack("!HHBBH6s4s6s4s", 1, 0x0800, 6, 4, 1, bytes.fromhex("020000000001"), bytes([192, 0, 2, 1]),
                      bytes(6), bytes([192, 0, 2, 2 + i % 200]))
    return bytes.fromhex("ffffffffffff" "020000000001" "0806") + arp + bytes(18)


def huge_length_record(data):
    """The capture with a record saying 2 GiB inserted after four fifths of its records."""
    records = pcap_records(data)
    offset = records[len(records) * 4 // 5][0]
    return data[:offset] + RECORD.pack(1700000000, 0, 2 << 30, 2 << 30) + data[offset:]


def damaged_pcapng_block(data):
    """A pcapng with the trailing length of its middle packet block wrong."""
    blocks, offset = [], 0
    while offset + 8 <= len(data):
        kind, length = struct.unpack_from("<II", data, offset)
        blocks.append((offset, kind, length))
        offset += length
    packets = [b for b in blocks if b[1] == 6]
    offset, _, length = packets[len(packets) // 2]
    out = bytearray(data)
    struct.pack_into("<I", out, offset + length - 4, length + 8)
    return bytes(out)


def map_reference_point_end(tshark, path):
    """Where the first MAP's reference point ends in its frame, its regional extension
    included (PDML field positions)."""
    pdml = subprocess.run(tshark + ["-n", "-r", path, "-c", "1", "-T", "pdml"], capture_output=True, text=True,
                          check=True).stdout
    ends = {}
    for line in pdml.splitlines():
        for name in ("map.refPoint_element", "map.lat", "map.long", "map.elevation"):
            if f'name="{name}"' in line and name not in ends:
                pos = int(line.split(' pos="')[1].split('"')[0])
                size = int(line.split(' size="')[1].split('"')[0])
                ends[name] = pos + size
    if "map.long" not in ends:
        raise RuntimeError(f"no MAP reference point in {path}")
    return max(ends.values())


def maps_cut_after_reference_point(data, cut):
    """Every frame cut one byte past the reference point (captured length only, as a snap
    length does)."""
    out = bytearray(data[:PCAP_HEADER.size])
    for offset, length in pcap_records(data):
        seconds, micros, caplen, origlen = RECORD.unpack_from(data, offset)
        keep = min(caplen, cut + 1)
        out += RECORD.pack(seconds, micros, keep, origlen) + data[offset + RECORD.size: offset + RECORD.size + keep]
    return bytes(out)


class GrowingCapture(threading.Thread):
    """Writes a capture record by record over `seconds`, as a capture still running does."""

    def __init__(self, path, data, seconds):
        super().__init__(daemon=True)
        self.path, self.data, self.seconds = path, data, seconds
        records = pcap_records(data)
        self.first = records[len(records) // 10][0]  # readable from the start
        self.chunks = [offset for offset, _ in records[len(records) // 10::max(1, len(records) // 50)]][1:]
        with open(path, "wb") as f:
            f.write(data[: self.first])
        os.chmod(path, 0o644)

    def run(self):
        with open(self.path, "ab") as f:
            written = self.first
            for offset in self.chunks + [len(self.data)]:
                time.sleep(self.seconds / (len(self.chunks) + 1))
                f.write(self.data[written:offset])
                f.flush()
                written = offset
