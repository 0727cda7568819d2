"""its-campaign's read side: query, stats and export over a small store written straight with
DuckDB, their times with a zone, and the one line every failure ends in."""
import contextlib
import csv
import errno
import io
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
from unittest import mock

from campaign_test import CAMPAIGN, COMMAND, PROFILE, ROOT

from its_campaign import cli, store  # noqa: E402 (on the path campaign_test sets)

T0 = 1772359200123456789  # 2026-03-01 10:00:00.123456789 UTC
SECOND = 1_000_000_000
SUMMER = 1782900000000000000  # 2026-07-01 10:00:00 UTC


def fixture_rows():
    """(message, station_id, file, time in ns, latitude, longitude, gn_latitude, gn_longitude)."""
    rows = []
    # A road-side unit: SPAT every 100 ms for a minute, MAP every second but silent for 10 s.
    for i in range(600):
        rows.append(("SPAT", 1, "/c/site.pcap", T0 + i * SECOND // 10, None, None, 514812345, -1234567))
    for i in range(60):
        if not 21 <= i <= 29:
            rows.append(("MAP", 1, "/c/site.pcap", T0 + i * SECOND, 514812345, -1234567, 514812345, -1234567))
    # A car at 1 Hz, its intervals 1.000 to 1.004 s, and once 5 s.
    t = T0
    for i in range(60):
        rows.append(("CAM", 2, "/c/car.pcap", t, 514800000 + 10 * i, -1230000 - 10 * i, None, None))
        t += 5 * SECOND if i == 30 else SECOND + (i % 5) * 1_000_000
    # One message in summer time.
    rows.append(("SARV", 3, "/c/summer.pcap", SUMMER, 480000000, 20000000, 480000000, 20000000))
    return rows


def sql_value(v):
    if v is None:
        return "NULL"
    return f"'{v}'" if isinstance(v, str) else str(v)


def write_store(folder):
    """A store of one part holding fixture_rows(), every other column NULL but the intervals."""
    parts = os.path.join(folder, "parts")
    os.makedirs(parts)
    given = ["message", "station_id", "file", "time", "latitude", "longitude", "gn_latitude", "gn_longitude"]
    values = ",".join("(" + ",".join(sql_value(v) for v in row) + ")" for row in fixture_rows())
    select = []
    for column in PROFILE["rows"] + PROFILE["store"]:
        name, kind = column["name"], column["type"]
        if name == "time":
            select.append("make_timestamp_ns(time) AS time")
        elif name == "frame":
            select.append("CAST(row_number() OVER () AS BIGINT) AS frame")
        elif name == "damaged":
            select.append("false AS damaged")
        elif name == "since_previous_kind":  # as ingest stores it
            select.append("(time - lag(time) OVER (PARTITION BY file, station_id, message ORDER BY time)) / 1e9 "
                          "AS since_previous_kind")
        elif name in given:
            select.append(f"CAST({name} AS {kind}) AS {name}")
        else:
            select.append(f"CAST(NULL AS {kind}) AS {name}")
    part = os.path.join(parts, "part-fixture.parquet")
    sql = (f"COPY (SELECT {', '.join(select)} FROM (VALUES {values}) AS v({', '.join(given)})) "
           f"TO '{part}' (FORMAT parquet)")
    script = ("import { DuckDBInstance } from '@duckdb/node-api';"
              "const c = await (await DuckDBInstance.create(':memory:')).connect();"
              f"await c.run({json.dumps(sql)});")
    subprocess.run(["node", "--input-type=module", "-e", script], cwd=CAMPAIGN, check=True, timeout=120)
    # Its list, as a commit writes it: the store's check reads the part against it.
    listing = dict(store.seal(part), files=[], rows=len(fixture_rows()))
    store.write_json_atomically(os.path.join(parts, "part-fixture.json"), listing)


def its(*args, **kw):
    return subprocess.run(COMMAND + list(args), capture_output=True, text=True, timeout=300, check=False, **kw)


class Store:
    folder = None

    @classmethod
    def make(cls):
        if cls.folder is None:
            cls.work = tempfile.mkdtemp(prefix="its-campaign-queries-")
            cls.folder = os.path.join(cls.work, "store")
            write_store(cls.folder)
        return cls.folder


def tearDownModule():
    if Store.folder is not None:
        shutil.rmtree(Store.work, ignore_errors=True)


class FailuresTest(unittest.TestCase):
    """Every failure: its exit code and one line naming what and what to do, never a traceback."""

    def test_failing_inputs_end_in_one_line(self):
        store_dir = Store.make()
        work = Store.work
        a_file = os.path.join(work, "a-file")
        open(a_file, "w").close()
        folder_csv = os.path.join(work, "folder.csv")
        os.makedirs(folder_csv, exist_ok=True)
        cases = [
            (["query", os.path.join(work, "missing"), "SELECT 1"], "no store at"),
            (["query", a_file, "SELECT 1"], "is a file, not a store"),
            (["stats", os.path.join(work, "missing")], "no store at"),
            (["query", store_dir, "SELECT 1; SELECT 2"], "one statement at a time"),
            (["query", store_dir, "SELECT 1; SELECT 2", "--csv"], "one statement at a time"),
            (["query", store_dir, "SELECT 1; SELECT 2", "--json"], "one statement at a time"),
            (["query", store_dir, "  ;  "], "no SQL statement"),
            (["query", store_dir, "SELEC 1"], "syntax error"),
            (["query", store_dir, "SELECT nope FROM messages"], "Binder Error"),
            (["query", store_dir, "SELECT nope FROM messages", "--csv"], "Binder Error"),
            (["query", store_dir, "SELECT 1", "--tz", "Mars/Olympus"], "unknown time zone Mars/Olympus"),
            (["query", store_dir, "SELECT 1", "--limit", "0"], "--limit"),
            (["query", store_dir, "SELECT 1", "--csv", "--json"], "not allowed with"),
            (["stats", store_dir, "--by", "nope"], "not a section: nope"),
            (["stats", store_dir, "--gap", "0"], "not a positive number of seconds"),
            (["stats", store_dir, "--gap", "nan"], "not a positive number of seconds"),
            (["stats", store_dir, "--tz", "Nowhere"], "unknown time zone Nowhere"),
            (["export", store_dir, "--to", folder_csv], "is a folder"),
            (["export", store_dir, "--to", work], "is a folder"),
            (["export", store_dir, "--to", os.path.join(work, "x.txt")], "suffix"),
            (["export", store_dir, "--to", os.path.join(work, "missing", "x.csv")], "no folder"),
            (["export", store_dir, "--to", os.path.join(a_file, "x.csv")], "no folder"),
            (["export", store_dir, "--to", "/proc/its-campaign-test.csv"], "nothing written"),
            (["export", store_dir, "--to", os.path.join(store_dir, "parts", "all.parquet")], "parts folder"),
            (["export", store_dir, "--to", os.path.join(work, "x.csv"), "--where", "nope = 1"], "Binder Error"),
            (["export", store_dir, "--to", os.path.join(work, "x.csv"), "--where", "true; SELECT 2"], "syntax error"),
            (["export", store_dir], "--to"),
            ([], "required"),
        ]
        for args, text in cases:
            with self.subTest(args=args[:1] + args[2:]):
                run = its(*args)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertNotIn("Traceback", run.stderr)
                lines = run.stderr.splitlines()
                self.assertTrue(lines and lines[-1].startswith("its-campaign"), run.stderr)
                if text is not None:
                    self.assertIn(text, lines[-1])
                if not run.stderr.startswith("usage:"):  # argparse's usage, then its line
                    self.assertEqual(len(lines), 1, run.stderr)
        # Nothing written by a command that failed.
        self.assertFalse([n for n in os.listdir(work) if n.startswith((".", "x.", "missing"))])
        self.assertEqual(sorted(os.listdir(os.path.join(store_dir, "parts"))),
                         ["part-fixture.json", "part-fixture.parquet"])

    def test_missing_node_packages(self):
        script = os.path.join(Store.work, "bare", "store.mjs")
        os.makedirs(os.path.dirname(script), exist_ok=True)
        shutil.copy(os.path.join(CAMPAIGN, "store.mjs"), script)
        for args in (["query", Store.make(), "SELECT 1"], ["query", Store.make(), "SELECT 1", "--csv"],
                     ["stats", Store.make()], ["export", Store.make(), "--to", os.path.join(Store.work, "x.csv")]):
            with self.subTest(args=args[:1] + args[2:]):
                run = its(*args, env=dict(os.environ, ITS_CAMPAIGN_STORE_SCRIPT=script))
                self.assertEqual((run.returncode, run.stderr),
                                 (2, "its-campaign: " + ("export to " + args[-1] + " failed, nothing written: "
                                                         if args[0] == "export" else "") +
                                  "the store's Node packages are missing: run `npm ci` in "
                                  f"{os.path.dirname(script)}\n"))
        shutil.rmtree(os.path.dirname(script))

    def test_main_turns_every_exception_into_one_line(self):
        store_dir = Store.make()
        full = OSError(errno.ENOSPC, "No space left on device", "/data/out.csv")
        cases = [
            (RuntimeError("what happened: what to do"), 2, "its-campaign: what happened: what to do"),
            (full, 2, "its-campaign: /data/out.csv: No space left on device; free some space"),
            (PermissionError(errno.EACCES, "Permission denied", "/x"), 2, "its-campaign: /x: Permission denied"),
            (KeyboardInterrupt(), 130, "its-campaign: interrupted"),
            (ValueError("odd"), 2, "its-campaign: ValueError: odd (a bug: please report it with the command line)"),
        ]
        for error, code, text in cases:
            with self.subTest(error=type(error).__name__), mock.patch.dict(os.environ, {"ITS_CAMPAIGN_DEBUG": ""}), \
                    mock.patch.object(cli, "command_stats", side_effect=error):
                err = io.StringIO()
                with contextlib.redirect_stderr(err):
                    self.assertEqual(cli.main(["stats", store_dir]), code)
                self.assertTrue(err.getvalue().startswith(text), err.getvalue())
                self.assertEqual(err.getvalue().count("\n"), 1)
        with mock.patch.dict(os.environ, {"ITS_CAMPAIGN_DEBUG": "1"}), \
                mock.patch.object(cli, "command_stats", side_effect=ValueError("odd")):
            with self.assertRaises(ValueError):
                cli.main(["stats", store_dir])

    def test_full_disk_and_broken_pipe(self):
        store_dir = Store.make()
        # DuckDB's spill folder, in TMPDIR, goes whatever the end.
        spill = os.path.join(Store.work, "spill")
        os.makedirs(spill, exist_ok=True)
        env = dict(os.environ, TMPDIR=spill)
        for extra in ([], ["--csv"], ["--json"]):
            with self.subTest(output=extra), open("/dev/full", "w") as full:
                run = subprocess.run(COMMAND + ["query", store_dir, "SELECT * FROM messages", *extra], stdout=full,
                                     stderr=subprocess.PIPE, text=True, timeout=120, check=False, env=env)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertRegex(run.stderr, r"^its-campaign: .*No space left on device; free some space.*\n$")
        for extra in (["--csv"], ["--json"], ["--limit", "100000"]):
            with self.subTest(output=extra):
                head = subprocess.run(" ".join(COMMAND + ["query", store_dir, "'SELECT * FROM messages'", *extra]) +
                                      " | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}", shell=True,
                                      executable="/bin/bash", capture_output=True, text=True, timeout=120, env=env)
                self.assertEqual(head.stdout.strip(), "0", head.stderr)
                self.assertNotIn("Traceback", head.stderr)
        self.assertEqual(os.listdir(spill), [])


class QueryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.store = Store.make()

    def query(self, sql, *extra):
        run = its("query", self.store, sql, *extra)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run

    def test_times_name_their_zone_and_keep_nanoseconds(self):
        sql = ("SELECT time, time_ns, time AT TIME ZONE 'Europe/Paris' AS paris FROM messages "
               "WHERE message = 'CAM' ORDER BY time LIMIT 1")
        cases = [
            ([], "2026-03-01 10:00:00.123456+00", "2026-03-01 11:00:00.123456"),
            (["--tz", "Europe/Paris"], "2026-03-01 11:00:00.123456+01", "2026-03-01 11:00:00.123456"),
            (["--tz", "Asia/Kolkata"], "2026-03-01 15:30:00.123456+05:30", "2026-03-01 11:00:00.123456"),
            (["--tz", "America/New_York"], "2026-03-01 05:00:00.123456-05", "2026-03-01 11:00:00.123456"),
        ]
        for extra, shown, paris in cases:
            with self.subTest(tz=extra):
                lines = self.query(sql, *extra).stdout.splitlines()
                self.assertEqual(lines[1].split("  ")[0], shown)
                self.assertIn(f"  {T0}  ", lines[1])
                self.assertTrue(lines[1].endswith(paris), lines)
        summer = self.query("SELECT time FROM messages WHERE message = 'SARV'", "--tz", "Europe/Paris", "--csv")
        self.assertEqual(summer.stdout, "time\n2026-07-01 12:00:00+02\n")

    def test_json_is_an_array_of_objects_with_iso_times(self):
        sql = "SELECT time, time_ns, station_id, message, latitude / 1e7 AS lat FROM messages ORDER BY time_ns"
        for extra, first_time in (([], "2026-03-01T10:00:00.123456Z"),
                                  (["--tz", "Europe/Paris"], "2026-03-01T11:00:00.123456+01:00")):
            with self.subTest(tz=extra):
                got = json.loads(self.query(sql, "--json", *extra).stdout)
                self.assertEqual(len(got), len(fixture_rows()))
                self.assertEqual(got[0]["time"], first_time)
                self.assertEqual(got[0]["time_ns"], T0)  # exact: a JSON number past 2^53
                self.assertEqual(sorted(got[0]), ["lat", "message", "station_id", "time", "time_ns"])
        self.assertEqual(json.loads(self.query("SELECT 1 AS a WHERE false", "--json").stdout), [])

    def test_table_is_bounded_and_says_how_to_get_every_row(self):
        run = self.query("SELECT message, time_ns FROM messages", "--limit", "5")
        self.assertEqual(len(run.stdout.splitlines()), 1 + 5)
        total = len(fixture_rows())
        self.assertEqual(run.stderr, f"its-campaign: {total:,} rows, the first 5 shown: --csv or --json prints them "
                                     "all, --limit N shows N\n")
        every = list(csv.reader(io.StringIO(self.query("SELECT message, time_ns FROM messages", "--csv").stdout)))
        self.assertEqual(len(every), 1 + total)
        self.assertEqual(self.query("SELECT 1 AS one").stderr, "")
        columns = len(PROFILE["rows"]) + len(PROFILE["store"]) + 1  # and time_ns
        for statement in ("DESCRIBE messages", "PRAGMA table_info('messages')"):
            with self.subTest(statement=statement):
                self.assertIn(f": {columns} rows, the first 3 shown", self.query(statement, "--limit", "3").stderr)

    def test_statement_ends_as_written(self):
        # A closing semicolon or comment: still one statement, in every output.
        for sql in ("SELECT count(*) AS n FROM messages;", "SELECT count(*) AS n FROM messages -- all of them",
                    "SELECT count(*) AS n FROM messages ; \n"):
            for extra, want in (([], f"n\n{len(fixture_rows())}\n"), (["--csv"], f"n\n{len(fixture_rows())}\n")):
                with self.subTest(sql=sql, output=extra):
                    self.assertEqual(self.query(sql, *extra).stdout.replace(" ", ""), want)
            with self.subTest(sql=sql, output="json"):
                self.assertEqual(json.loads(self.query(sql, "--json").stdout), [{"n": len(fixture_rows())}])

    def test_any_duckdb_sql_of_one_statement(self):
        run = self.query("DESCRIBE messages")
        self.assertRegex(run.stdout, r"\ntime\s+TIMESTAMP WITH TIME ZONE")
        self.assertRegex(run.stdout, r"\ntime_ns\s+BIGINT")
        described = json.loads(self.query("DESCRIBE messages", "--json").stdout)
        self.assertIn({"column_name": "time_ns", "column_type": "BIGINT"},
                      [{k: d[k] for k in ("column_name", "column_type")} for d in described])
        run = self.query("SELECT count(*) AS n FROM messages WHERE time >= TIMESTAMPTZ '2026-03-01 11:00:30+01'",
                         "--csv")
        expected = sum(1 for r in fixture_rows() if r[3] >= T0 - 123456789 + 30 * SECOND)
        self.assertEqual(run.stdout, f"n\n{expected}\n")


class StatsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.store = Store.make()

    def stats(self, *extra):
        run = its("stats", self.store, *extra)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def test_gaps_per_station_and_kind_over_twice_their_median(self):
        summary = json.loads(self.stats("--by", "gaps", "--json"))["gaps"]
        # --json lists every gap: the MAP outage behind the SPAT traffic, the car's 5 s; not the
        # car's 1.000 to 1.004 s.
        got = [(g["station_id"], g["message"], g["gap_s"]) for g in summary]
        self.assertEqual(got, [(1, "MAP", 10.0), (2, "CAM", 5.0)])
        self.assertEqual(summary[0]["gap_start"], "2026-03-01T10:00:20.123456Z")
        self.assertEqual(summary[0]["threshold_s"], 2.0)
        fixed = json.loads(self.stats("--by", "gaps", "--json", "--gap", "0.95"))["gaps"]
        self.assertEqual(len([g for g in fixed if g["message"] == "CAM"]), 59)
        self.assertFalse([g for g in fixed if g["message"] == "SPAT"])

    def test_gap_summary_is_a_line_per_station_and_kind(self):
        text = self.stats("--by", "gaps", "--gap", "0.95")
        lines = text.splitlines()
        self.assertTrue(lines[0].startswith("Gaps per station and kind (over 0.95 s)"), lines)
        self.assertEqual(len(lines), 2 + 2)  # title, columns, MAP of 1, CAM of 2
        self.assertRegex(lines[2], r"^1 +MAP +50 +10 +2026-03-01 10:00:20\.123456\+00 ")
        self.assertRegex(lines[3], r"^2 +CAM +59 +5 ")
        every = self.stats("--by", "gaps", "--gap", "0.95", "--all").splitlines()
        self.assertEqual(len(every), 2 + 50 + 59)

    def test_overview_sections(self):
        text = self.stats()
        titles = [line for line in text.splitlines() if line and line[0].isupper() and "  " not in line]
        self.assertEqual(titles, ["Totals", "Messages per kind", "Top 10 stations by messages",
                                  "Gaps per station and kind (twice the station's median interval), the longest first"])
        self.assertRegex(text, r"\n1 +MAP +1 +10 +2026-03-01 10:00:20\.123456\+00 +10 +1 +2\n"
                               r"2 +CAM +1 +5 +2026-03-01 10:00:30\.183456\+00 +5 +1\.002 +2\.004\n$")
        self.assertIn("\nCAM      60 ", text)

    def test_positions_rounded_in_degrees(self):
        text = self.stats("--by", "station,cell")
        self.assertRegex(text, r"\n2 +60 +CAM +1 +2026-03-01 10:00:00\.123456\+00 +\S+ \S+ +51\.48 +-0\.123 +51\.480059 "
                               r"+-0\.123059\n")
        self.assertRegex(text, r"\n51\.48 +-0\.13 +2 +")
        self.assertNotRegex(text, r"\d\.\d{8,}")
        cells = json.loads(self.stats("--by", "cell", "--cell", "0.005", "--json"))["cell"]
        self.assertIn({"cell_latitude": 51.48, "cell_longitude": -0.125, "stations": 2, "messages": 711}, cells)

    def test_csv_and_json_hold_the_same_sections(self):
        sections = "kind,station,file,minute,gaps,cell"
        got = json.loads(self.stats("--by", sections, "--json", "--tz", "Europe/Paris"))
        self.assertEqual(list(got), sections.split(","))
        cam_first_minute = sum(1 for r in fixture_rows() if r[0] == "CAM" and r[3] < T0 - 123456789 + 60 * SECOND)
        self.assertEqual(got["minute"][0], {"minute": "2026-03-01T11:00:00+01:00", "message": "CAM",
                                            "messages": cam_first_minute, "stations": 1})
        self.assertEqual(sum(k["messages"] for k in got["kind"]), len(fixture_rows()))
        text = self.stats("--by", "kind,file", "--csv")
        blocks = text.split("\n\n")
        self.assertEqual([b.splitlines()[0] for b in blocks], ["# Messages per kind", "# Messages per file"])
        files = list(csv.DictReader(io.StringIO(blocks[1].split("\n", 1)[1])))
        self.assertEqual([f["file"] for f in files], ["/c/car.pcap", "/c/site.pcap", "/c/summer.pcap"])


class ExportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.store = Store.make()
        cls.out = tempfile.mkdtemp(prefix="its-campaign-export-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def read_back(self, sql):
        run = its("query", self.store, sql, "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        return json.loads(run.stdout)

    def test_round_trip(self):
        columns = "message, station_id, file, time_ns, latitude, gn_longitude"
        want = self.read_back(f"SELECT {columns} FROM messages WHERE message <> 'SPAT' ORDER BY time_ns, message")
        for suffix in ("parquet", "csv"):
            with self.subTest(suffix=suffix):
                target = os.path.join(self.out, f"export.{suffix}")
                run = its("export", self.store, "--to", target, "--where", "message <> 'SPAT'")
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr, f"{len(want)} rows written to {target}\n")
                back = self.read_back(f"SELECT {columns} FROM '{target}' ORDER BY time_ns, message")
                self.assertEqual(back, want)
                times = self.read_back(f"SELECT min(time)::VARCHAR AS t FROM '{target}'")
                self.assertEqual(times, [{"t": "2026-03-01 10:00:00.123456+00"}])
        self.assertFalse([n for n in os.listdir(self.out) if n.endswith(".tmp")])

    def test_failed_export_leaves_the_old_file_and_no_half_file(self):
        target = os.path.join(self.out, "kept.csv")
        with open(target, "w") as f:
            f.write("before\n")
        run = its("export", self.store, "--to", target, "--where", "nope = 1")
        self.assertEqual(run.returncode, 2)
        with open(target) as f:
            self.assertEqual(f.read(), "before\n")
        self.assertFalse([n for n in os.listdir(self.out) if n.endswith(".tmp")])


class ReadmeTest(unittest.TestCase):
    """The README's campaign recipe on the sample capture prints what the README shows."""

    def test_recipe_prints_what_the_readme_shows(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme[readme.index("## Test campaigns"):]
        section = section[:section.index("\n## ", 1)]
        shown = re.findall(r"\n    (its-campaign query sample\.store [^\n]*)\n\n```\n(.*?)```\n", section, re.DOTALL)
        self.assertEqual(len(shown), 2)
        work = tempfile.mkdtemp(prefix="its-campaign-readme-")
        self.addCleanup(shutil.rmtree, work, True)
        os.chmod(work, 0o755)
        sample = os.path.join(work, "its-sample.pcap")
        shutil.copy(os.environ.get("ITS_SAMPLE", os.path.join(ROOT, "samples", "its-sample.pcap")), sample)
        os.chmod(sample, 0o644)
        run = its("ingest", sample, "--to", "sample.store", "--quiet", cwd=work)
        self.assertEqual(run.returncode, 0, run.stderr)
        for command, output in shown:
            with self.subTest(command=command):
                run = its(*shlex.split(command)[1:], cwd=work)
                self.assertEqual((run.returncode, run.stdout), (0, output))
        export = re.search(r"\n    its-campaign (export sample\.store .*)\n", section).group(1)
        run = its(*shlex.split(export), cwd=work)
        says = re.search(r"The export says `([^`]*)`", section).group(1)
        self.assertEqual((run.returncode, run.stderr), (0, says + "\n"))


class HelpTest(unittest.TestCase):
    def test_version_is_the_release(self):
        with open(os.path.join(ROOT, "cmake", "Versions.cmake")) as f:
            release = re.search(r"set\(ITS_RELEASE_VERSION (\S+)\)", f.read()).group(1)
        run = its("--version")
        self.assertEqual((run.returncode, run.stdout), (0, f"its-campaign {release}\n"))

    def test_help_with_examples(self):
        for args in ([], ["query"], ["stats"], ["export"]):
            with self.subTest(command=args):
                run = its(*args, "--help")
                self.assertEqual(run.returncode, 0)
                self.assertIn("examples:\n  its-campaign ", run.stdout)


if __name__ == "__main__":
    unittest.main()

