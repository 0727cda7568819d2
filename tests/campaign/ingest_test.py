"""its-campaign ingest, remove and verify: nothing lost or doubled from faulty, changing or
replaced files, a damaged store caught and repaired, and one clear line for every refusal.

Environment as for campaign_test (set by CTest).
"""
import collections
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from campaign_test import (CAMPAIGN, COMMAND, TSHARK, Fixture, as_stored, ingest, make_readable, read_json, rows_of,
                           store, stored)
from faulty_captures import pcap_records

from its_campaign import captures  # noqa: E402  (on the path from campaign_test)


def record_offsets(data):
    """The offsets of a little-endian pcap file's records."""
    return [offset for offset, _ in pcap_records(data)]


def one_frame_pcap(payload):
    header = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1)
    return header + struct.pack("<IIII", 1700000000, 0, len(payload), len(payload)) + payload


def run(args, env=None, timeout=300):
    return subprocess.run(COMMAND + args, capture_output=True, text=True, timeout=timeout, check=False,
                          env=None if env is None else dict(os.environ, **env))


def campaign_folder(prefix, kinds=()):
    """A work folder with a captures folder holding the fixture's captures of these kinds."""
    Fixture.make()
    work = tempfile.mkdtemp(prefix=prefix)
    captures = os.path.join(work, "captures")
    os.makedirs(captures)
    for kind in kinds:
        shutil.copy(Fixture.path(kind), os.path.join(captures, f"{kind}.pcap"))
    return work, captures


def manifest_files(store_dir):
    return {f["path"]: f for f in read_json(os.path.join(store_dir, "manifest.json"))["files"]}


def write_tshark_wrapper(path, body):
    """A tshark for ITS_CAMPAIGN_TSHARK that runs the real one within `body` ($REAL "$@")."""
    with open(path, "w") as f:
        f.write(f"#!/bin/bash\nREAL=({' '.join(TSHARK)})\n{body}\n")
    os.chmod(path, 0o755)
    return path


class FaultyFilesTest(unittest.TestCase):
    """Files broken in the middle keep every message before the fault; the files that hold
    none are flagged."""

    @classmethod
    def setUpClass(cls):
        fx = Fixture.make()
        cls.work = tempfile.mkdtemp(prefix="its-ingest-faulty-")
        cls.captures = os.path.join(cls.work, "captures")
        os.makedirs(cls.captures)
        big = os.path.join(cls.work, "big")
        os.makedirs(big)
        os.chmod(big, 0o755)
        subprocess.run([os.environ["MAKE_BENCH_CAPTURES"], big, "2500"], check=True, capture_output=True)
        with open(os.path.join(big, "cam-2500.pcap"), "rb") as f:
            data = f.read()
        records = record_offsets(data)
        cut = records[2100]
        huge = bytearray(data)
        struct.pack_into("<I", huge, cut + 8, 0x80000000)  # a 2 GiB record after 2,100 good ones
        cls.damaged = {"huge-record.pcap": bytes(huge),
                       "garbage-after.pcap": data[:cut] + bytes(range(256)) * 8,
                       "cut-short.pcap": data[: cut + 30]}
        for name, content in cls.damaged.items():
            with open(os.path.join(cls.captures, name), "wb") as f:
                f.write(content)
        shutil.copy(fx.path("sarv"), os.path.join(cls.captures, "sarv.pcap"))
        with open(os.path.join(cls.captures, "not-a-capture.pcap"), "wb") as f:
            f.write(b"just some text\n" * 10)
        open(os.path.join(cls.captures, "empty.pcap"), "wb").close()
        with open(os.path.join(cls.captures, "no-frame.pcap"), "wb") as f:
            f.write(one_frame_pcap(b"")[:24])
        with open(os.path.join(cls.captures, "no-its.pcap"), "wb") as f:
            f.write(one_frame_pcap(b"\xff" * 12 + b"\x88\xb5" + b"local experiment"))
        make_readable(cls.work)
        cls.store = os.path.join(cls.work, "store")
        cls.first = ingest([cls.captures], cls.store, "--json", "--batch-files", "3", "--workers", "2", check=False)
        cls.manifest = manifest_files(cls.store)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.captures, name)

    def test_damaged_files_keep_the_messages_before_the_fault(self):
        self.assertEqual(self.first.returncode, 1, self.first.stderr)
        for name in self.damaged:
            with self.subTest(name):
                want = rows_of(self.path(name), check=False)
                self.assertEqual(len(want), 2100)
                got = stored(self.store) & as_stored(self.path(name), want)
                self.assertEqual(sum(got.values()), 2100)
                entry = self.manifest[self.path(name)]
                self.assertEqual((entry["status"], entry["messages"], entry["kinds"]), ("damaged", 2100, {"CAM": 2100}))
                self.assertIn("tshark: ", entry["reason"])
                self.assertIn(self.path(name), entry["reason"])

    def test_every_file_flagged_in_the_manifest(self):
        manifest = read_json(os.path.join(self.store, "manifest.json"))
        cases = [("sarv.pcap", "stored", 120), ("empty.pcap", "empty", 0), ("no-frame.pcap", "empty", 0),
                 ("no-its.pcap", "no ITS message", 0)]
        for name, status, messages in cases:
            with self.subTest(name):
                entry = self.manifest[self.path(name)]
                self.assertEqual((entry["status"], entry["messages"]), (status, messages))
                self.assertEqual(entry["filter"], "")
                self.assertTrue(entry["part"].startswith("part-"))
                self.assertEqual(len(entry["sha256"]), 64)
        refused = {n["path"]: n for n in manifest["not_stored"]}
        self.assertEqual(refused[self.path("not-a-capture.pcap")]["status"], "unreadable")
        self.assertTrue(refused[self.path("not-a-capture.pcap")]["reason"])
        for part in manifest["parts"]:
            with self.subTest(part=part["part"]):
                self.assertEqual(os.path.getsize(store.part_path(self.store, part["part"])), part["size"])

    def test_json_report_on_standard_output(self):
        report = json.loads(self.first.stdout)
        self.assertEqual(sorted(os.path.basename(f["path"]) for f in report["stored"] if f["status"] == "damaged"),
                         sorted(self.damaged))
        self.assertEqual([os.path.basename(p) for p, _, _ in report["refused"]], ["not-a-capture.pcap"])

    def test_human_report_lists_what_needs_attention(self):
        again = os.path.join(self.work, "human")
        human = ingest([self.captures], again, check=False)
        self.assertEqual(human.returncode, 1)
        self.assertRegex(human.stderr, r"damaged \(rows kept up to the error\):\n(  \S+: tshark: .*\n){3}")
        self.assertRegex(human.stderr, r"no ITS message \(stored\):\n  \S*no-its\.pcap\n")
        self.assertRegex(human.stderr, r"unreadable:\n  \S*not-a-capture\.pcap: ")
        self.assertNotIn("Traceback", human.stderr)

    def test_failed_batch_falls_back_to_its_files(self):
        # A tshark that refuses every merged stream: each file is read on its own instead.
        wrapper = write_tshark_wrapper(os.path.join(self.work, "no-stream-tshark"),
                                       'for a in "$@"; do [ "$a" = - ] && { echo "no stream" >&2; exit 1; }; done\n'
                                       'exec "${REAL[@]}" "$@"')
        store_dir = os.path.join(self.work, "fallback")
        result = subprocess.run(COMMAND + ["ingest", self.captures, "--to", store_dir, "--quiet", "--batch-files",
                                           "10", "--workers", "1"], capture_output=True, text=True, timeout=300,
                                env=dict(os.environ, ITS_CAMPAIGN_TSHARK=wrapper))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(stored(store_dir), stored(self.store))
        self.assertNotIn("failed", result.stderr)

    def test_file_changing_while_read_is_not_stored(self):
        folder = os.path.join(self.work, "growing")
        os.makedirs(folder)
        growing = os.path.join(folder, "growing.pcap")
        shutil.copy(Fixture.path("cam"), growing)
        shutil.copy(Fixture.path("map"), os.path.join(folder, "map.pcap"))
        shutil.copy(Fixture.path("sarv"), os.path.join(folder, "sarv.pcap"))
        make_readable(folder)
        # Another writer appends to the file each time tshark has read.
        wrapper = write_tshark_wrapper(os.path.join(self.work, "growing-tshark"),
                                       f'"${{REAL[@]}}" "$@"; code=$?; printf x >> {growing}; exit $code')
        store_dir = os.path.join(self.work, "grown")
        # One worker: the three files are one batch.
        result = subprocess.run(COMMAND + ["ingest", folder, "--to", store_dir, "--quiet", "--workers", "1"],
                                capture_output=True, text=True, timeout=300,
                                env=dict(os.environ, ITS_CAMPAIGN_TSHARK=wrapper))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"{growing}: changed while it was read; ingest again once it is complete", result.stderr)
        others = {os.path.join(folder, "map.pcap"), os.path.join(folder, "sarv.pcap")}
        self.assertEqual(set(manifest_files(store_dir)), others)
        self.assertEqual({k[0] for k in stored(store_dir)}, others)
        # The others are merged again without it, not read one by one.
        self.assertEqual(len({f["part"] for f in manifest_files(store_dir).values()}), 1)


class FrameCountTest(unittest.TestCase):
    """The frames and interfaces ingest counts itself are capinfos' own; anything it is not
    sure of is left to capinfos."""

    def test_counts_are_those_of_capinfos(self):
        fx = Fixture.make()
        work = tempfile.mkdtemp(prefix="its-ingest-count-")
        self.addCleanup(shutil.rmtree, work, True)
        made = {"pcapng": ["editcap", "-F", "pcapng", fx.sample], "nanoseconds": ["editcap", "-F", "nsecpcap",
                                                                                fx.path("cam")],
                "two interfaces": ["mergecap", "-a", "-I", "none", "-w", None, fx.path("cam"), fx.path("sarv")]}
        files = {os.path.basename(p): p for p in fx.generated + [fx.sample, fx.cut]}
        for name, command in made.items():
            out = os.path.join(work, name.replace(" ", "-"))
            command = [out if c is None else c for c in command] + ([] if None in command else [out])
            subprocess.run(command, check=True, capture_output=True)
            files[name] = out
        for name, path in files.items():
            with self.subTest(name):
                info = subprocess.run(["capinfos", "-M", "-c", "-I", path], capture_output=True, text=True).stdout
                frames = int(re.search(r"^Number of packets:\s+(\d+)", info, re.M).group(1))
                interfaces = int(re.search(r"^Number of interfaces in file:\s+(\d+)", info, re.M).group(1))
                self.assertEqual(captures.count_frames(path), (frames, interfaces))

    def test_files_not_whole_are_left_to_capinfos(self):
        with open(Fixture.path("cam"), "rb") as f:
            data = f.read()
        cut = record_offsets(data)[50]
        big = bytearray(data)
        struct.pack_into("<I", big, cut + 8, 262145)
        cases = [("cut in a record", data[: cut + 20]), ("cut in a header", data[: cut + 7]),
                 ("record too long", bytes(big)), ("garbage after", data + b"\x01" * 40),
                 ("not a capture", b"text" * 20), ("pcap header alone, cut", data[:20])]
        work = tempfile.mkdtemp(prefix="its-ingest-count-")
        self.addCleanup(shutil.rmtree, work, True)
        for name, content in cases:
            with self.subTest(name):
                path = os.path.join(work, "file")
                with open(path, "wb") as f:
                    f.write(content)
                self.assertIsNone(captures.count_frames(path))


class ReplaceRemoveTest(unittest.TestCase):
    """A stored path with new content, --replace, remove by path and SHA-256, and removals
    killed at their commit."""

    def setUp(self):
        self.work, self.captures = campaign_folder("its-ingest-replace-", ("cam", "sarv", "map"))
        make_readable(self.work)
        self.store = os.path.join(self.work, "store")
        ingest([self.captures], self.store, "--workers", "1")  # one part of the three files

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, kind):
        return os.path.join(self.captures, f"{kind}.pcap")

    def expected(self, contents):
        """The store's rows when `contents` maps each path to the capture it holds."""
        out = collections.Counter()
        for path, capture in contents.items():
            out += as_stored(path, rows_of(capture))
        return out

    def test_new_content_under_a_stored_path_needs_replace(self):
        shutil.copy(Fixture.path("spat"), self.path("map"))  # the file rewritten in place
        os.chmod(self.path("map"), 0o644)
        refused = ingest([self.captures], self.store, check=False)
        self.assertEqual(refused.returncode, 1)
        self.assertIn(f"{self.path('map')}: new content under a path already stored; ingest --replace", refused.stderr)
        before = {p: Fixture.path(k) for p, k in ((self.path("cam"), "cam"), (self.path("sarv"), "sarv"),
                                                   (self.path("map"), "map"))}
        self.assertEqual(stored(self.store), self.expected(before))
        replaced = ingest([self.captures], self.store, "--replace")
        self.assertEqual(replaced.returncode, 0, replaced.stderr)
        self.assertIn("replaced (new content in place of the old):\n  " + self.path("map"), replaced.stderr)
        after = dict(before, **{self.path("map"): Fixture.path("spat")})
        self.assertEqual(stored(self.store), self.expected(after))
        self.assertEqual(manifest_files(self.store)[self.path("map")]["kinds"], {"SPAT": 120})
        # The other files of the part rewritten keep their entries: still listed, still removable.
        self.assertEqual(set(manifest_files(self.store)), set(after))
        self.assertEqual(run(["remove", self.path("sarv"), "--from", self.store]).returncode, 0)
        self.assertEqual(stored(self.store), self.expected({p: c for p, c in after.items() if p != self.path("sarv")}))

    def test_remove_by_path_and_sha256(self):
        sha = manifest_files(self.store)[self.path("sarv")]["sha256"]
        cases = [("path", [self.path("cam")], {"sarv", "map"}), ("sha256", [sha], {"map"})]
        for name, targets, left in cases:
            with self.subTest(name):
                result = run(["remove", *targets, "--from", self.store])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(stored(self.store), self.expected({self.path(k): Fixture.path(k) for k in left}))
                self.assertEqual(set(manifest_files(self.store)), {self.path(k) for k in left})
        missing = run(["remove", self.path("cam"), "--from", self.store])
        self.assertEqual(missing.returncode, 1)
        self.assertIn("not in the store:\n  " + self.path("cam"), missing.stderr)
        # Removed files are ingested again when asked.
        ingest([self.captures], self.store)
        self.assertEqual(stored(self.store), self.expected({self.path(k): Fixture.path(k) for k in ("cam", "sarv", "map")}))

    def test_removal_killed_at_its_commit_leaves_one_state(self):
        parts = store.parts_dir(self.store)
        (old,) = [n[: -len(".json")] for n in os.listdir(parts) if n.endswith(".json")]
        saved = os.path.join(self.work, "saved")
        os.makedirs(saved)
        for suffix in (".json", ".parquet"):
            shutil.copy(os.path.join(parts, old + suffix), saved)
        self.assertEqual(run(["remove", self.path("cam"), "--from", self.store]).returncode, 0)
        new_state = stored(self.store)
        # Killed after the new part's rename, before the old one was deleted: the old part
        # comes back beside the one that replaces it.
        for suffix in (".json", ".parquet"):
            shutil.copy(os.path.join(saved, old + suffix), parts)
        self.assertEqual(run(["query", self.store, "SELECT count(*) FROM messages"]).stdout.split()[-1],
                         str(sum(new_state.values())))
        self.assertFalse(os.path.exists(os.path.join(parts, old + ".parquet")))
        # Killed before the new part's rename: its pending list and temporary file go.
        (new,) = [n[: -len(".json")] for n in os.listdir(parts) if n.endswith(".json")]
        shutil.copy(os.path.join(parts, new + ".json"), os.path.join(parts, "part-killed.json.pending"))
        shutil.copy(os.path.join(parts, new + ".parquet"), os.path.join(parts, "part-killed.parquet.tmp"))
        ingest([self.path("sarv")], self.store)
        self.assertEqual(stored(self.store), new_state)
        self.assertFalse([n for n in os.listdir(parts) if n.startswith("part-killed")])


class DamagedStoreTest(unittest.TestCase):
    """A part changed, cut or lost: every command that reads the store refuses, verify names
    it, verify --repair ingests its files again."""

    @classmethod
    def setUpClass(cls):
        cls.work, cls.captures = campaign_folder("its-ingest-damaged-", ("cam", "sarv", "map", "spat"))
        make_readable(cls.work)
        cls.clean = os.path.join(cls.work, "clean")
        ingest([cls.captures], cls.clean, "--batch-files", "2", "--workers", "2")
        cls.expected = stored(cls.clean)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def damaged_copy(self, name, damage):
        store_dir = os.path.join(self.work, name)
        shutil.copytree(self.clean, store_dir)
        parts = store.parts_dir(store_dir)
        part = sorted(n for n in os.listdir(parts) if n.endswith(".parquet"))[0]
        damage(os.path.join(parts, part))
        return store_dir, part

    def test_damage_is_refused_then_repaired(self):
        def random_bytes(path):
            with open(path, "r+b") as f:
                f.seek(os.path.getsize(path) // 3)
                f.write(os.urandom(4096)[: os.path.getsize(path) // 3])

        def random_bytes_same_mtime(path):
            stat = os.stat(path)
            with open(path, "r+b") as f:
                f.seek(stat.st_size - 200)
                f.write(os.urandom(100))
            os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))

        def truncated(path):
            os.truncate(path, os.path.getsize(path) // 2)

        cases = [("random bytes", random_bytes, "SHA-256"), ("footer, mtime kept", random_bytes_same_mtime, "footer"),
                 ("truncated", truncated, "bytes where its list says"), ("deleted", os.remove, "missing")]
        for name, damage, why in cases:
            with self.subTest(name):
                store_dir, part = self.damaged_copy(name.replace(" ", "-").replace(",", ""), damage)
                for command in (["query", store_dir, "SELECT count(*) FROM messages"], ["stats", store_dir],
                                ["ingest", self.captures, "--to", store_dir, "--quiet"]):
                    result = run(command)
                    self.assertEqual(result.returncode, 1, (command, result.stderr))
                    self.assertIn(f"{part} is damaged: ", result.stderr)
                    self.assertIn(why, result.stderr)
                    self.assertIn(f"run its-campaign verify --repair {store_dir}", result.stderr)
                    self.assertEqual(result.stderr.count("\n"), 1)
                checked = run(["verify", store_dir])
                self.assertEqual(checked.returncode, 1)
                self.assertIn(part[: -len(".parquet")] + ": ", checked.stderr)
                repaired = run(["verify", store_dir, "--repair"])
                self.assertEqual(repaired.returncode, 0, repaired.stderr)
                self.assertEqual(stored(store_dir), self.expected)
                self.assertEqual(run(["verify", store_dir]).returncode, 0)

    def test_store_copied_without_its_times_is_served_and_its_times_recorded_by_repair(self):
        store_dir = os.path.join(self.work, "copied")
        shutil.copytree(self.clean, store_dir, copy_function=shutil.copyfile)
        parts = store.parts_dir(store_dir)
        names = [n[: -len(".json")] for n in os.listdir(parts) if n.endswith(".json")]
        moved = [read_json(os.path.join(parts, n + ".json"))["mtime_ns"] !=
                 os.stat(os.path.join(parts, n + ".parquet")).st_mtime_ns for n in names]
        self.assertTrue(all(moved))
        self.assertEqual(run(["query", store_dir, "SELECT count(*) FROM messages"]).returncode, 0)
        self.assertEqual(run(["verify", store_dir, "--repair"]).returncode, 0)
        for n in names:
            self.assertEqual(read_json(os.path.join(parts, n + ".json"))["mtime_ns"],
                             os.stat(os.path.join(parts, n + ".parquet")).st_mtime_ns)
        self.assertEqual(stored(store_dir), self.expected)

    def test_repair_reports_files_no_longer_on_disk(self):
        store_dir, part = self.damaged_copy("lost", os.remove)
        listed = read_json(os.path.join(store.parts_dir(store_dir), part[: -len(".parquet")] + ".json"))["files"]
        moved = os.path.join(self.work, "moved")
        os.makedirs(moved, exist_ok=True)
        gone = listed[0]["path"]
        os.rename(gone, os.path.join(moved, "x.pcap"))
        try:
            repaired = run(["verify", store_dir, "--repair", "--json"])
        finally:
            os.rename(os.path.join(moved, "x.pcap"), gone)
        self.assertEqual(repaired.returncode, 1)
        report = json.loads(repaired.stdout)
        self.assertEqual(report["lost"], [gone])
        self.assertEqual(sorted(report["repaired"]), sorted(f["path"] for f in listed[1:]))


class RefusalTest(unittest.TestCase):
    """Inputs that ingest, remove and verify refuse: the exit code and one line, never a
    traceback."""

    @classmethod
    def setUpClass(cls):
        Fixture.make()
        cls.work = tempfile.mkdtemp(prefix="its-ingest-refused-")
        os.chmod(cls.work, 0o755)
        cls.capture = os.path.join(cls.work, "sample.pcap")
        shutil.copy(Fixture.sample, cls.capture)
        os.chmod(cls.capture, 0o644)
        cls.empty_folder = os.path.join(cls.work, "nothing")
        os.makedirs(cls.empty_folder)
        cls.file = os.path.join(cls.work, "a-file")
        open(cls.file, "w").close()
        # The campaign tool without its Node packages.
        cls.bare = os.path.join(cls.work, "bare")
        os.makedirs(cls.bare)
        for name in ("its-campaign", "store.mjs", "field-profile.json", "its_campaign"):
            source = os.path.join(CAMPAIGN, name)
            (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, os.path.join(cls.bare, name))
        cls.no_path = os.path.join(cls.work, "no-tools")
        os.makedirs(cls.no_path)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_refusals(self):
        store_dir = os.path.join(self.work, "store")
        cases = [
            (["ingest", os.path.join(self.work, "missing.pcap"), "--to", store_dir], {}, 2, "no such file or folder: "),
            (["ingest", self.empty_folder, "--to", store_dir], {}, 2, "no capture found in "),
            (["ingest", self.capture, "--to", self.file], {}, 2, "is a file, not a store folder"),
            (["ingest", self.capture, "--to", os.path.join(self.file, "store")], {}, 2,
             "cannot write the store folder"),
            (["ingest", self.capture, "--to", store_dir, "--workers", "0"], {}, 2, "must be at least 1: 0"),
            (["ingest", self.capture, "--to", store_dir, "--workers", "-2"], {}, 2, "must be at least 1: -2"),
            (["ingest", self.capture, "--to", store_dir, "--workers", "x"], {}, 2, "not a whole number: x"),
            (["ingest", self.capture, "--to", store_dir, "--batch-files", "0"], {}, 2, "must be at least 1: 0"),
            (["ingest", self.capture, "--to", store_dir], {"ITS_CAMPAIGN_TSHARK": "tshark"}, 2,
             "tshark has not loaded the ITS plug-ins (lumo): install the its-dissectors package"),
            (["ingest", self.capture, "--to", store_dir, "--filter", "cam &&"], {}, 2, "tshark refuses the filter"),
            (["ingest", self.capture, "--to", store_dir], {"PATH": self.no_path}, 2, "is not installed"),
            (["ingest", self.capture, "--to", store_dir, "--scheduler", "tcp://127.0.0.1:9"], {}, 2,
             "cannot reach the Dask scheduler at tcp://127.0.0.1:9: "),
            (["remove", self.capture, "--from", store_dir], {}, 2, "no store at "),
            (["verify", store_dir], {}, 2, "no store at "),
        ]
        for args, env, code, text in cases:
            with self.subTest(args=args[:1] + args[2:], env=env):
                started = time.monotonic()
                result = run(args, env, timeout=60)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(text, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse(os.path.exists(store_dir), "no store made")
                self.assertLess(time.monotonic() - started, 30)
        bare = subprocess.run([sys.executable, os.path.join(self.bare, "its-campaign"), "ingest", self.capture,
                               "--to", store_dir], capture_output=True, text=True, timeout=60)
        self.assertEqual(bare.returncode, 2)
        self.assertIn(f"the store's Node packages are missing: run `npm ci` in {self.bare}", bare.stderr)
        self.assertFalse(os.path.exists(store_dir))

    def test_filter_is_recorded_per_file(self):
        store_dir = os.path.join(self.work, "filtered")
        ingest([self.capture], store_dir, "--filter", "sarv")
        self.assertEqual({k[2] for k in stored(store_dir)}, {"SARV"})
        self.assertEqual(manifest_files(store_dir)[self.capture]["filter"], "sarv")


class StopTest(unittest.TestCase):
    """kill -9, Ctrl-C and a full disk: committed parts stay, nothing else is left."""

    @classmethod
    def setUpClass(cls):
        cls.work, cls.captures = campaign_folder("its-ingest-stop-")
        subprocess.run([os.environ["MAKE_BENCH_CAPTURES"], cls.captures, "3000"], check=True, capture_output=True)
        make_readable(cls.work)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def start(self, store_dir):
        return subprocess.Popen(COMMAND + ["ingest", self.captures, "--to", store_dir, "--quiet", "--batch-files",
                                           "1", "--workers", "2"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)

    def wait_for_a_part(self, store_dir):
        parts = store.parts_dir(store_dir)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if os.path.isdir(parts) and any(n.endswith(".parquet") for n in os.listdir(parts)):
                return
            time.sleep(0.02)
        self.fail("no part committed")

    def ours_running(self):
        found = []
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if self.captures.encode() in f.read():
                        found.append(pid)
            except OSError:
                pass
        return found

    def test_kill_leaves_no_process_and_no_temporary_files(self):
        store_dir = os.path.join(self.work, "killed")
        process = self.start(store_dir)
        self.wait_for_a_part(store_dir)
        os.kill(process.pid, signal.SIGKILL)  # the ingest alone, not its process group
        process.communicate()
        deadline = time.monotonic() + 20
        while self.ours_running() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.ours_running(), [])
        ingest([self.captures], store_dir)
        self.assertFalse(os.path.exists(store.work_dir(store_dir)))
        expected = collections.Counter()
        for name in os.listdir(self.captures):
            expected += as_stored(os.path.join(self.captures, name), rows_of(os.path.join(self.captures, name)))
        self.assertEqual(stored(store_dir), expected)

    def test_ctrl_c_stops_with_one_line(self):
        store_dir = os.path.join(self.work, "interrupted")
        process = self.start(store_dir)
        self.wait_for_a_part(store_dir)
        process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 130, err)
        self.assertRegex(err, r"its-campaign: interrupted; the parts committed stay in \S+: ingest again to go on\n$")
        self.assertNotIn("Traceback", err)
        self.assertTrue(any(n.endswith(".parquet") for n in os.listdir(store.parts_dir(store_dir))))
        self.assertEqual(run(["verify", store_dir]).returncode, 0)

    def test_full_disk_stops_at_the_first_error(self):
        disk = os.path.join(self.work, "small-disk")
        os.makedirs(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", disk], capture_output=True).returncode:
            self.skipTest("cannot mount a tmpfs here")
        try:
            store_dir = os.path.join(disk, "store")
            # One batch of every file: its rows (some 4 MB) do not fit.
            result = ingest([self.captures], store_dir, "--workers", "1", check=False)
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertRegex(result.stderr, r"^its-campaign: cannot write the store \(.*\): No space left on device;"
                                            r" the store is as it was before this part: [^\n]*\n$")
            self.assertEqual([n for n in os.listdir(store.parts_dir(store_dir))], [])
            self.assertFalse(os.path.exists(store.work_dir(store_dir)))
        finally:
            # tshark, stopped, may still hold its standard error file there for a moment.
            deadline = time.monotonic() + 30
            while subprocess.run(["umount", disk], capture_output=True).returncode and time.monotonic() < deadline:
                time.sleep(0.2)


if __name__ == "__main__":
    unittest.main()
