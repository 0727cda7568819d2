"""The message rows (-z lumo.rows) against tshark's own fields, and its-campaign over a small
campaign with bad files mixed in: nothing lost or doubled, after a kill too, on Dask as
locally.

Environment (set by CTest): ITS_CAMPAIGN_TSHARK (tshark with the build's plug-ins),
MAKE_BENCH_CAPTURES (the capture generator), ITS_SAMPLE (the sample capture).
"""
import collections
import csv
import io
import json
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CAMPAIGN = os.path.join(ROOT, "campaign")
sys.path.insert(0, CAMPAIGN)

from its_campaign import analysis, store  # noqa: E402

COMMAND = [sys.executable, os.path.join(CAMPAIGN, "its-campaign")]
TSHARK = shlex.split(os.environ.get("ITS_CAMPAIGN_TSHARK", "tshark"))
PROFILE = store.load_profile()
ROW_NAMES = [c["name"] for c in PROFILE["rows"]]
UNAVAILABLE = {"latitude": "900000001", "longitude": "1800000001"}
OUR_PROTOCOLS = {"lumo", "kest", "cam", "sarv", "map", "spat", "frame", "_ws"}
MESSAGE_PROTOCOLS = {"cam": "CAM", "sarv": "SARV", "map": "MAP", "spat": "SPAT"}
SIGNATURES = {"0": "valid", "1": "invalid", "2": "unknown", "3": "not verifiable"}
# Columns that the store holds per file rather than per merged stream.
KEY = ("file", "frame", "message", "station_id", "time", "latitude", "speed", "heading", "damaged", "secured",
       "signature")


def tshark(args, check=True):
    run = subprocess.run(TSHARK + args, capture_output=True, text=True, timeout=300, check=False)
    if check and run.returncode != 0:
        raise AssertionError(f"tshark {' '.join(args)}: {run.stderr}")
    return run


def rows_of(capture, extra=(), check=True):
    """The rows tshark exports for one capture, as dicts of texts (empty cells as '')."""
    lines = tshark(["-n", "-q", "-r", capture, *extra, "-z", "lumo.rows"], check=check).stdout.splitlines()
    assert lines[0] == f"#profile={PROFILE['profile']}", lines[:1]
    return [dict(zip(lines[1].split("\t"), line.split("\t"))) for line in lines[2:]]


def first(values):
    return next((v for v in values if v != ""), "")


def expected_from_fields(capture):
    """Per frame with one of our messages, the row that tshark's own fields give."""
    fields = sorted({f for c in PROFILE["rows"] for f in c["fields"]} | {"frame.protocols"})
    out = tshark(["-n", "-r", capture, "-T", "fields", "-E", "occurrence=f", "-E", "header=y",
                  *[a for f in fields for a in ("-e", f)]]).stdout.splitlines()
    header = out[0].split("\t")
    frames = {}
    for line in out[1:]:
        value = dict(zip(header, line.split("\t")))
        kinds = [MESSAGE_PROTOCOLS[p] for p in value["frame.protocols"].split(":") if p in MESSAGE_PROTOCOLS]
        if not kinds:
            continue
        row = {}
        for column in PROFILE["rows"]:
            name = column["name"]
            cell = first(value[f] for f in column["fields"])
            if name == "secured":
                cell = "" if cell == "" else str(int(cell == "2"))
            elif name == "message":
                cell = kinds[-1]
            elif name == "damaged":
                cell = str(int(cell != ""))
            elif name == "signature":
                cell = SIGNATURES[cell] if cell != "" else ("unsigned" if value["lumo.bnh"] != "" else "")
            elif UNAVAILABLE.get(name) == cell:
                cell = ""
            row[name] = cell
        frames[value["frame.number"]] = (len(kinds), row)
    return frames


def stored(store_dir, columns=KEY):
    select = ", ".join("time_ns" if c == "time" else c for c in columns)
    text = store.query(store_dir, f"SELECT {select} FROM messages", csv=True)
    return collections.Counter(tuple(r) for r in list(csv.reader(io.StringIO(text)))[1:])


def as_stored(path, rows):
    """Rows exported for one file as the store's CSV shows the same columns."""
    out = collections.Counter()
    for r in rows:
        seconds, nanos = r["time"].split(".")
        stamp = str(int(seconds) * 1000000000 + int(nanos))
        value = dict(r, file=path, time=stamp, damaged=str(r["damaged"] == "1").lower(),
                     secured="" if r["secured"] == "" else str(r["secured"] == "1").lower())
        out[tuple(value[k] for k in KEY)] += 1
    return out


class Fixture:
    """Captures made once: the generator's traffic, the sample, and bad files."""

    folder = None

    @classmethod
    def make(cls):
        if cls.folder is not None:
            return cls
        cls.folder = tempfile.mkdtemp(prefix="its-campaign-test-")
        os.chmod(cls.folder, 0o755)
        subprocess.run([os.environ["MAKE_BENCH_CAPTURES"], cls.folder, "120"], check=True)
        cls.generated = sorted(os.path.join(cls.folder, n) for n in os.listdir(cls.folder))
        cls.sample = os.path.join(cls.folder, "sample.pcap")
        shutil.copy(os.environ["ITS_SAMPLE"], cls.sample)
        # Every CAM cut inside its message: damaged rows.
        cls.cut = os.path.join(cls.folder, "cut.pcapng")
        subprocess.run(["editcap", "-s", "70", cls.path("cam"), cls.cut], check=True)
        for name in os.listdir(cls.folder):
            os.chmod(os.path.join(cls.folder, name), 0o644)
        return cls

    @classmethod
    def path(cls, kind):
        return os.path.join(cls.folder, f"{kind}-120.pcap")


class RowsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fx = Fixture.make()

    def test_heading_names_the_profile_and_its_columns(self):
        lines = tshark(["-n", "-q", "-r", self.fx.sample, "-z", "lumo.rows"]).stdout.splitlines()
        self.assertEqual(lines[0], "#profile=" + PROFILE["profile"])
        self.assertEqual(lines[1].split("\t"), ROW_NAMES)

    def test_listed_among_the_statistics(self):
        listed = tshark(["-z", "help"], check=False).stdout + tshark(["-z", "help"], check=False).stderr
        self.assertIn("     lumo.rows\n", listed)

    def test_profile_fields_are_registered_by_our_plugins(self):
        registered = {}
        for line in tshark(["-G", "fields"]).stdout.splitlines():
            parts = line.split("\t")
            if parts[0] == "F":
                registered.setdefault(parts[2], parts[4])
            elif parts[0] == "P":
                registered.setdefault(parts[2], parts[2].split(".")[0])
        for column in PROFILE["rows"]:
            for field in column["fields"]:
                with self.subTest(column=column["name"], field=field):
                    self.assertIn(registered.get(field), OUR_PROTOCOLS)

    def test_rows_hold_the_values_of_the_fields(self):
        captures = self.fx.generated + [self.fx.sample, self.fx.cut]
        for capture in captures:
            with self.subTest(capture=os.path.basename(capture)):
                expected = expected_from_fields(capture)
                rows = collections.defaultdict(list)
                for row in rows_of(capture):
                    rows[row["frame"]].append(row)
                self.assertEqual(set(rows), set(expected), "a row for each frame with a message")
                for frame, (messages, row) in expected.items():
                    self.assertEqual(len(rows[frame]), messages, frame)
                    if messages == 1:
                        self.assertEqual(rows[frame][0], row, f"frame {frame}")

    def test_cut_messages_are_rows_marked_damaged(self):
        rows = rows_of(self.fx.cut)
        self.assertEqual(len(rows), 120)
        self.assertTrue(all(r["damaged"] == "1" and r["station_id"] != "" for r in rows))
        self.assertTrue(all(r["damaged"] == "0" for r in rows_of(self.fx.path("cam"))))

    def test_speed_and_heading_are_the_message_own(self):
        # The sample's first CAM: speed 1389, heading 905; its SARV's event: speed 0, heading 1800;
        # a CAM without a high-frequency container and a MAP have none.
        rows = {r["frame"]: r for r in rows_of(self.fx.sample)}
        cases = [("10", "1389", "905"), ("12", "0", "1800"), ("11", "", ""), ("13", "", "")]
        for frame, speed, heading in cases:
            with self.subTest(frame=frame):
                self.assertEqual((rows[frame]["speed"], rows[frame]["heading"]), (speed, heading))

    def test_passes_give_the_same_rows(self):
        capture = self.fx.path("signed-cam-digest")
        one = rows_of(capture)
        cases = [("two passes", ["-2"], one), ("a tree for a filter", ["-Y", "frame"], one)]
        for name, extra, want in cases:
            with self.subTest(name):
                self.assertEqual(rows_of(capture, extra), want)

    def test_signature_column_of_signed_and_unsigned_captures(self):
        # The generator signs truly, and each station's first frame carries its ticket.
        cases = [("signed-cam-digest", {"valid"}), ("signed-cam-certificate", {"valid"}), ("cam", {"unsigned"})]
        for kind, want in cases:
            with self.subTest(kind):
                self.assertEqual({r["signature"] for r in rows_of(self.fx.path(kind))}, want)

    def test_filter_keeps_its_frames_only(self):
        rows = rows_of(self.fx.sample, check=True)
        kept = tshark(["-n", "-q", "-r", self.fx.sample, "-z", "lumo.rows,sarv"]).stdout.splitlines()[2:]
        self.assertEqual(len(kept), sum(r["message"] == "SARV" for r in rows))
        self.assertTrue(all("\tSARV\t" in line for line in kept))


def ingest(captures, store_dir, *extra, check=True):
    run = subprocess.run(COMMAND + ["ingest", *captures, "--to", store_dir, "--quiet", *extra],
                         capture_output=True, text=True, timeout=600, check=False)
    # 1: done, with files that need attention (damaged, not stored).
    if check and run.returncode not in (0, 1):
        raise AssertionError(run.stderr)
    return run


class CampaignTest(unittest.TestCase):
    """A campaign folder: split captures, a cut-short file first in its batch, damaged frames,
    empty and garbage files, a copy; the expected table is what tshark exports file by file."""

    @classmethod
    def setUpClass(cls):
        fx = Fixture.make()
        cls.work = tempfile.mkdtemp(prefix="its-campaign-run-")
        os.chmod(cls.work, 0o755)
        cls.captures = os.path.join(cls.work, "captures")
        drive = os.path.join(cls.captures, "drive")
        os.makedirs(drive)
        subprocess.run(["editcap", "-c", "40", fx.path("cam"), os.path.join(drive, "cam.pcapng")], check=True)
        for kind in ("sarv", "map", "spat", "signed-cam-certificate"):
            shutil.copy(fx.path(kind), os.path.join(cls.captures, f"{kind}.pcap"))
        shutil.copy(fx.cut, os.path.join(cls.captures, "cut.pcapng"))
        shutil.copy(fx.sample, os.path.join(drive, "zz-copy-of-sample.pcap"))
        shutil.copy(fx.sample, os.path.join(cls.captures, "sample.pcap"))
        # Cut inside a frame; named to come first, so that a merge stopping there would drop the rest.
        with open(fx.path("sarv"), "rb") as f:
            data = f.read()
        with open(os.path.join(cls.captures, "a-cut-short.pcap"), "wb") as f:
            f.write(data[: len(data) // 2 + 7])
        # Two halves of a CAM capture five minutes apart, each on an interface of its own: a gap
        # for every station in it, and interface ids that the file after it must not inherit.
        halves = os.path.join(cls.work, "halves")
        os.makedirs(halves)
        subprocess.run(["editcap", "-c", "60", fx.path("cam"), os.path.join(halves, "h.pcap")], check=True)
        first, second = sorted(os.listdir(halves))
        shifted = os.path.join(halves, "shifted.pcap")
        subprocess.run(["editcap", "-t", "300", os.path.join(halves, second), shifted], check=True)
        cls.gap_file = os.path.join(cls.captures, "b-gap.pcapng")
        subprocess.run(["mergecap", "-a", "-I", "none", "-w", cls.gap_file, os.path.join(halves, first), shifted], check=True)
        open(os.path.join(cls.captures, "empty.pcap"), "wb").close()
        with open(os.path.join(cls.captures, "garbage.pcap"), "wb") as f:
            f.write(b"not a capture at all, just text\n" * 4)
        with open(os.path.join(cls.captures, "notes.txt"), "w") as f:
            f.write("not searched for\n")
        make_readable(cls.captures)
        cls.expected = collections.Counter()
        cls.expected_rows = {}
        for folder, _, names in os.walk(cls.captures):
            for n in sorted(names):
                path = os.path.join(folder, n)
                if n in ("empty.pcap", "garbage.pcap", "notes.txt", "zz-copy-of-sample.pcap"):
                    continue
                rows = rows_of(path, check=n != "a-cut-short.pcap")
                cls.expected_rows[path] = rows
                cls.expected += as_stored(path, rows)
        cls.store = os.path.join(cls.work, "store")
        # Two workers: batches of four files, the cut-short file first in its batch and the gap
        # file before another, the three parts of the CAM capture together in one.
        cls.first_run = ingest([cls.captures], cls.store, "--batch-files", "4", "--workers", "2")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_every_row_stored_once(self):
        self.assertGreater(sum(self.expected.values()), 500)
        self.assertEqual(stored(self.store), self.expected)

    def test_frames_and_interfaces_are_the_file_own(self):
        got = store.query(self.store, "SELECT file, min(frame), max(frame), max(interface_id) FROM messages "
                                      "GROUP BY file ORDER BY file")[1]
        for file, low, high, interface in got:
            rows = self.expected_rows[file]
            with self.subTest(file=os.path.basename(file)):
                frames = [int(r["frame"]) for r in rows]
                self.assertEqual((int(low), int(high)), (min(frames), max(frames)))
                self.assertEqual(interface, max(int(r["interface_id"] or 0) for r in rows))
        self.assertEqual(max(int(r["interface_id"]) for r in self.expected_rows[self.gap_file]), 1)

    def test_report_lists_the_bad_files_with_their_reason(self):
        report = self.first_run.stderr
        self.assertRegex(report, r"unreadable:\n  \S*garbage\.pcap: .*isn't a capture file")
        self.assertRegex(report, r"damaged \(rows kept up to the error\):\n  \S*a-cut-short\.pcap: .*cut short")
        self.assertRegex(report, r"empty:\n  \S*empty\.pcap")
        self.assertRegex(report, r"same content as another file \(stored once\):\n  \S*zz-copy-of-sample\.pcap")
        self.assertNotIn("notes.txt", report)
        manifest = read_json(os.path.join(self.store, "manifest.json"))
        self.assertEqual([os.path.basename(u["path"]) for u in manifest["unreadable"]], ["garbage.pcap"])

    def test_second_run_skips_what_is_done(self):
        again = ingest([self.captures], self.store)
        # Every readable file, the empty one and the copy among them; the garbage is tried again.
        done = len(self.expected_rows) + 2
        self.assertIn(f"0 files ingested, 0 rows; {done} already in the store", again.stderr)
        self.assertEqual(stored(self.store), self.expected)

    def test_killed_run_resumes_with_nothing_lost_or_doubled(self):
        store_dir = os.path.join(self.work, "killed")
        run = subprocess.Popen(COMMAND + ["ingest", self.captures, "--to", store_dir, "--quiet", "--batch-files", "1",
                                          "--workers", "1"], start_new_session=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        parts = os.path.join(store_dir, "parts")
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and run.poll() is None:
            if os.path.isdir(parts) and len([n for n in os.listdir(parts) if n.endswith(".parquet")]) >= 2:
                break
            time.sleep(0.05)
        os.killpg(run.pid, signal.SIGKILL)
        run.wait()
        committed = [n for n in os.listdir(parts) if n.endswith(".parquet")]
        self.assertGreaterEqual(len(committed), 2)
        # As if killed between a part's pending list and its rename: the list claims a file, no
        # part holds it.
        listing = read_json(os.path.join(parts, committed[0][: -len(".parquet")] + ".json"))
        with open(os.path.join(parts, "part-killed.json.pending"), "w") as f:
            json.dump(listing, f)
        with open(os.path.join(parts, committed[0]), "rb") as src, \
                open(os.path.join(parts, "part-killed.parquet.tmp"), "wb") as dst:
            dst.write(src.read()[:100])
        os.remove(os.path.join(parts, committed[0]))
        os.remove(os.path.join(parts, committed[0][: -len(".parquet")] + ".json"))
        ingest([self.captures], store_dir)
        self.assertEqual(stored(store_dir), self.expected)
        self.assertFalse([n for n in os.listdir(parts) if n.startswith("part-killed")])

    def test_stats_answer_from_the_table(self):
        run = subprocess.run(COMMAND + ["stats", self.store, "--gap", "60", "--by", "kind,station,file,minute,gaps,cell"],
                             capture_output=True, text=True, timeout=120, check=True)
        titles = ["Messages per kind", "Stations: messages, first and last seen and position", "Messages per file",
                  "Messages per minute and kind", "Gaps per station and kind (over 60 s), the longest first",
                  "Stations per 0.01 degree cell"]
        for title in titles:
            self.assertIn(title + "\n", run.stdout)
        _, gaps = store.query(self.store, analysis.gaps_sql(60))
        self.assertTrue(gaps)
        self.assertEqual({(g[1], g[2]) for g in gaps}, {("CAM", self.gap_file)})
        # The five minutes, and the 40 s between two CAMs of one station.
        self.assertTrue(all(g[5] == 340 for g in gaps), gaps[:3])
        gap_stations = {r["station_id"] for r in self.expected_rows[self.gap_file]}
        self.assertEqual({str(g[0]) for g in gaps}, gap_stations)
        _, seen = store.query(self.store, analysis.seen_sql())
        messages = {str(r[0]): int(r[1]) for r in seen}
        want = collections.Counter(k[3] for k, n in self.expected.items() for _ in range(n))
        self.assertEqual(messages, {("None" if k == "" else k): v for k, v in want.items()})

    def test_time_since_previous_stays_within_a_file(self):
        # The CAM capture split in three: each station once a file, so never a previous message,
        # although the three files are one batch and follow each other by 40 s.
        _, rows = store.query(self.store, "SELECT count(since_previous), count(*) FROM messages "
                                          "WHERE file LIKE '%/drive/cam%'")
        self.assertEqual([int(v) for v in rows[0]], [0, 120])
        _, rows = store.query(self.store, "SELECT count(since_previous), count(DISTINCT station_id), count(*) "
                                          f"FROM messages WHERE file = '{self.gap_file}'")
        taken, stations, total = (int(v) for v in rows[0])
        self.assertEqual(taken, total - stations)

    def test_tracks_per_station_and_file_thinned_to_the_rate(self):
        out = os.path.join(self.work, "tracks.geojson")
        subprocess.run(COMMAND + ["tracks", self.store, "--out", out, "--rate", "0.2"], check=True, timeout=120,
                       capture_output=True)
        features = read_json(out)["features"]
        self.assertTrue(features)
        keys = [(f["properties"]["station_id"], f["properties"]["file"]) for f in features]
        self.assertEqual(len(keys), len(set(keys)))
        for feature in features:
            coordinates = feature["geometry"]["coordinates"]
            if feature["geometry"]["type"] == "Point":  # a station that never moved
                points = [coordinates]
            else:
                points = coordinates
                self.assertEqual(len(points), feature["properties"]["points"])
                self.assertGreater(len({tuple(p) for p in points}), 1)
            times = [feature["properties"]["first_seen"], feature["properties"]["last_seen"]]
            self.assertLessEqual(times[0], times[1])
            # At 0.2 Hz, one position in every 5 s window at most.
            span = time.mktime(time.strptime(times[1][:19], "%Y-%m-%dT%H:%M:%S")) - \
                time.mktime(time.strptime(times[0][:19], "%Y-%m-%dT%H:%M:%S"))
            self.assertLessEqual(len(points), span / 5 + 2)
            for lon, lat in points:
                self.assertTrue(-180 <= lon <= 180 and -90 <= lat <= 90)

    def test_parts_of_an_older_profile_stay_readable(self):
        # A part written before the signature column: the store reads it beside newer ones,
        # its rows with no signature.
        store_dir = os.path.join(self.work, "older")
        shutil.copytree(self.store, store_dir)
        parts = os.path.join(store_dir, "parts")
        part = sorted(n for n in os.listdir(parts) if n.endswith(".parquet"))[0]
        path = os.path.join(parts, part)
        older = path + ".older"
        script = ("import { DuckDBInstance } from '@duckdb/node-api';"
                  "const c = await (await DuckDBInstance.create(':memory:')).connect();"
                  f"await c.run(\"COPY (SELECT * EXCLUDE (signature) FROM read_parquet('{path}')) TO '{older}' "
                  "(FORMAT parquet)\");")
        _, in_part = store.query(store_dir, f"SELECT count(signature) FROM read_parquet('{path}')")
        subprocess.run(["node", "--input-type=module", "-e", script], cwd=CAMPAIGN, check=True, timeout=120)
        os.replace(older, path)
        self.assertGreater(int(in_part[0][0]), 0)
        _, counts = store.query(store_dir, "SELECT count(*), count(signature) FROM messages")
        self.assertEqual([int(v) for v in counts[0]],
                         [sum(self.expected.values()), sum(n for k, n in self.expected.items() if k[-1] != "")
                          - int(in_part[0][0])])

    def test_query_of_an_empty_store_is_typed(self):
        empty = os.path.join(self.work, "nothing")
        os.makedirs(empty, exist_ok=True)
        columns, rows = store.query(empty, "SELECT * FROM messages")
        self.assertEqual(columns, ROW_NAMES + [c["name"] for c in PROFILE["store"]] + ["time_ns"])
        self.assertEqual(rows, [])

    def test_dask_cluster_gives_the_same_table(self):
        port = free_port()
        address = f"tcp://127.0.0.1:{port}"
        env = dict(os.environ, PYTHONPATH=CAMPAIGN)
        processes = [subprocess.Popen(["dask", "scheduler", "--host", "127.0.0.1", "--port", str(port),
                                       "--no-dashboard"], env=env, start_new_session=True,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        try:
            for _ in range(2):
                processes.append(subprocess.Popen(["dask", "worker", address, "--nthreads", "1", "--no-dashboard",
                                                   "--host", "127.0.0.1"], env=env, start_new_session=True,
                                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_for_workers(address, 2)
            store_dir = os.path.join(self.work, "dask")
            ingest([self.captures], store_dir, "--scheduler", address, "--batch-files", "3")
            self.assertEqual(stored(store_dir), self.expected)
        finally:
            for p in reversed(processes):
                os.killpg(p.pid, signal.SIGTERM)
            for p in processes:
                try:
                    p.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()


def make_readable(folder):
    """Every folder and file under `folder` readable by anyone (tshark runs as nobody as root)."""
    for path, _, names in os.walk(folder):
        os.chmod(path, 0o755)
        for n in names:
            os.chmod(os.path.join(path, n), 0o644)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def wait_for_workers(address, count):
    import distributed

    with distributed.Client(address, timeout=60) as client:
        client.wait_for_workers(count, timeout=60)


if __name__ == "__main__":
    unittest.main()
