"""tracks --html: the campaign's map page, opened in Chromium, its filters worked as a viewer
does; and what the tracks command refuses.

Environment: as campaign_test (set by CTest).
"""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from campaign_test import COMMAND, HERE, Fixture, ingest, make_readable, store  # noqa: F401  (sys.path set there)

INSPECT = os.path.join(HERE, "inspect_campaign_page.js")


def map_page(store_dir, page, *extra):
    return subprocess.run(COMMAND + ["tracks", store_dir, "--html", page, *extra], capture_output=True, text=True,
                          timeout=120, check=False)


def page_data(page):
    with open(page, encoding="utf-8") as f:
        html = f.read()
    start = html.index('<script type="application/json" id="its-campaign-map">')
    return json.loads(html[html.index(">", start) + 1: html.index("</script>", start)])


def inspect(page, steps=(), work=None):
    """What Chromium shows of the page, after each of the steps (see inspect_campaign_page.js)."""
    command = ["node", INSPECT, page]
    if steps:
        steps_file = os.path.join(work, "steps.json")
        with open(steps_file, "w", encoding="utf-8") as f:
            json.dump(list(steps), f)
        command.append(steps_file)
    run = subprocess.run(command, capture_output=True, text=True, timeout=180, check=False)
    if run.returncode != 0:
        raise AssertionError(f"{INSPECT} {page}: {run.stdout}{run.stderr}")
    return json.loads(run.stdout)


class MapPageTest(unittest.TestCase):
    """A small campaign (the sample in folders whose names hold markup, a few CAM stations), and
    the generator's whole traffic: many stations, more positions than the markers drawn one by
    one."""

    @classmethod
    def setUpClass(cls):
        fx = Fixture.make()
        cls.work = tempfile.mkdtemp(prefix="its-campaign-map-")
        captures = os.path.join(cls.work, "captures")
        # The sample's path holds "</script><script>window.itsInjected=1</script>", quotes and "&".
        hostile = os.path.join(captures, "<", "script><script>window.itsInjected=1<")
        os.makedirs(hostile)
        cls.hostile_file = os.path.join(hostile, "script>&'q\" <b>.pcap")
        shutil.copy(fx.sample, cls.hostile_file)
        os.makedirs(os.path.join(captures, "drive"))
        cls.drive = os.path.join(captures, "drive", "cam.pcap")
        subprocess.run(["editcap", "-r", fx.path("cam"), cls.drive, "1-12"], check=True)
        make_readable(cls.work)
        cls.store = os.path.join(cls.work, "store")
        ingest([captures], cls.store)
        cls.page = os.path.join(cls.work, "map.html")
        run = map_page(cls.store, cls.page, "--rate", "1000", "--tiles", "")
        if run.returncode != 0:
            raise AssertionError(run.stderr)
        cls.data = page_data(cls.page)
        # Every capture of the generator: over a hundred stations.
        cls.big_store = os.path.join(cls.work, "big-store")
        ingest(fx.generated, cls.big_store)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def stored(self, sql):
        return store.query(self.store, sql)[1]

    def test_page_draws_every_track_and_position_without_errors(self):
        seen = inspect(self.page)
        self.assertEqual((seen["errors"], seen["requests"], seen["injected"]), ([], [], False))
        tracks = self.stored("SELECT count(DISTINCT (station_id, file)) FROM messages "
                             "WHERE station_id IS NOT NULL AND gn_latitude IS NOT NULL")[0][0]
        positions = self.stored("SELECT count(*) FROM messages WHERE latitude BETWEEN -900000000 AND 900000000")[0][0]
        self.assertEqual((seen["counts"]["tracks"], seen["counts"]["positions"]), (int(tracks), int(positions)))
        self.assertEqual(seen["counts"]["markers"], int(positions))
        self.assertIn("No map tiles set: graticule only.", seen["legend"])
        short = os.path.join("<", "script><script>window.itsInjected=1<", "script>&'q\" <b>.pcap")
        self.assertIn(f"3001 ({short})", seen["legend"].splitlines())
        self.assertIn(f"{tracks} of {tracks} tracks, {positions} of {positions} message positions",
                      seen["filter_counts"])

    def test_filters_change_what_is_drawn(self):
        _, counts = store.query(self.store, "SELECT message, count(*) FROM messages WHERE latitude BETWEEN "
                                            "-900000000 AND 900000000 GROUP BY message")
        by_kind = {m: int(n) for m, n in counts}
        # The sample's station 4001 sends its two SARVs 4 s apart.
        _, sarvs = store.query(self.store, "SELECT strftime(min(time), '%Y-%m-%dT%H:%M:%S.%g') FROM messages "
                                           "WHERE station_id = 4001 AND message = 'SARV'")
        first_sarv = sarvs[0][0]
        total = sum(by_kind.values())
        drive_positions = int(self.stored(f"SELECT count(*) FROM messages WHERE file = '{self.drive}' "
                                          "AND latitude IS NOT NULL")[0][0])
        cases = [
            ({"set": "station", "value": "4001"}, {"positions": by_kind["SARV"]}),
            ({"set": "station", "value": "4001 3001"}, {"tracks": 2}),
            ({"set": "station", "value": "no-such"}, {"tracks": 0, "positions": 0}),
            ({"set": "station", "value": ""}, {"positions": total}),
            ({"check": "kind-CAM", "value": False}, {"positions": total - by_kind["CAM"]}),
            ({"check": "kind-CAM", "value": True}, {"positions": total}),
            ({"set": "file", "value": os.path.join("drive", "cam.pcap")}, {"positions": drive_positions}),
            ({"set": "file", "value": "all files"}, {"positions": total}),
            # A window that ends at the first SARV keeps it and drops the second.
            ({"set": "to", "value": first_sarv + "Z"}, {}),
            ({"set": "station", "value": "4001"}, {"positions": 1}),
            ({"set": "to", "value": ""}, {"positions": 2}),
            ({"set": "from", "value": "2100-01-01T00:00:00Z"}, {"tracks": 0, "positions": 0}),
        ]
        seen = inspect(self.page, [step for step, _ in cases], self.work)
        self.assertEqual(seen["errors"], [])
        for (step, expected), after in zip(cases, seen["steps"]):
            with self.subTest(step=step):
                self.assertEqual({k: after["counts"][k] for k in expected}, expected)
        self.assertIn("SARV (1)", seen["steps"][9]["legend"])

    def test_popups_show_names_as_text(self):
        # The sample's station 4001's first SARV alone in the time window: a marker of its own.
        lat, lon, until = self.stored("SELECT latitude, longitude, strftime(time, '%Y-%m-%dT%H:%M:%S.%g') "
                                      "FROM messages WHERE station_id = 4001 AND message = 'SARV' "
                                      "ORDER BY time LIMIT 1")[0]
        seen = inspect(self.page, [{"set": "station", "value": "4001"}, {"set": "to", "value": until + "Z"},
                                   {"click": [int(lat) / 1e7, int(lon) / 1e7]}], self.work)
        popup = seen["steps"][2]["popup"]
        self.assertTrue(popup.startswith("SARV\nStation ID\t4001\nTime\t"), popup)
        self.assertIn(f"\nFile\t{self.hostile_file}\nAddress\t", popup)
        self.assertFalse(seen["steps"][2]["injected"])
        self.assertTrue(seen["steps"][2]["popup_kept_on_pan"])

    def test_many_stations_summarised_and_positions_clustered(self):
        page = os.path.join(self.work, "big.html")
        self.assertEqual(map_page(self.big_store, page, "--rate", "1000", "--tiles", "").returncode, 0)
        stations = int(store.query(self.big_store, "SELECT count(DISTINCT station_id) FROM messages "
                                                   "WHERE gn_latitude IS NOT NULL")[1][0][0])
        self.assertGreater(stations, 20)
        seen = inspect(page, [{"search": "7001"}], self.work)
        self.assertEqual(seen["errors"], [])
        legend = seen["legend"].splitlines()
        self.assertIn(f"{stations} stations, {seen['counts']['tracks']} tracks", legend)
        self.assertTrue(any(line.startswith("Passenger Car (5): ") for line in legend), legend)
        self.assertLess(len(legend), 20)
        self.assertGreater(seen["counts"]["clusters"], 0)
        found = seen["steps"][0]["legend"].splitlines()
        self.assertTrue(any(line.startswith("7001 (") for line in found), found)

    def test_more_positions_than_markers_are_counted_in_grid_cells(self):
        with open(self.page, encoding="utf-8") as f:
            html = f.read()
        self.assertIn("var MARKERS_AT_MOST = 20000;", html)
        page = os.path.join(self.work, "few-markers.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(html.replace("var MARKERS_AT_MOST = 20000;", "var MARKERS_AT_MOST = 10;"))
        seen = inspect(page, [{"set": "station", "value": "4001"}], self.work)
        self.assertEqual(seen["errors"], [])
        counts = seen["counts"]
        self.assertEqual((counts["markers"], counts["in_clusters"]), (0, counts["positions"]))
        self.assertGreater(counts["cells"], 0)
        # Few enough again: the positions one by one.
        self.assertEqual((seen["steps"][0]["counts"]["markers"], seen["steps"][0]["counts"]["cells"]), (2, 0))

    def test_empty_store_says_there_is_nothing_to_draw(self):
        empty = os.path.join(self.work, "empty-store")
        os.makedirs(os.path.join(empty, "parts"))
        page = os.path.join(self.work, "empty.html")
        self.assertEqual(map_page(empty, page).returncode, 0)
        self.assertEqual((page_data(page)["tracks"], page_data(page)["messages"]), ([], []))
        seen = inspect(page)
        self.assertTrue(seen["nothing"])
        self.assertEqual((seen["counts"]["tracks"], seen["errors"]), (0, []))

    def test_json_prints_the_counts(self):
        page = os.path.join(self.work, "counted.html")
        run = map_page(self.store, page, "--rate", "1000", "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        summary = json.loads(run.stdout)
        self.assertEqual(summary["tracks"], len(self.data["tracks"]))
        self.assertEqual(summary["message_positions"],
                         sum((len(group) - 4) // 4 for group in self.data["messages"]))

    def test_tracks_refuses_what_it_cannot_write(self):
        out = os.path.join(self.work, "refused.geojson")
        folder = os.path.join(self.work, "a-folder")
        os.makedirs(folder, exist_ok=True)
        cases = [
            ([], "--out FILE.geojson and/or --html FILE.html"),
            # A window of 0 ns (or none at all) divided by.
            (["--out", out, "--rate", "0"], "not a rate from 1e-9 to 1e9"),
            (["--out", out, "--rate", "-1"], "not a rate from 1e-9 to 1e9"),
            (["--out", out, "--rate", "1e12"], "not a rate from 1e-9 to 1e9"),
            (["--out", out, "--rate", "nan"], "not a rate from 1e-9 to 1e9"),
            (["--html", out, "--rate", "1e-300"], "not a rate from 1e-9 to 1e9"),
            (["--out", folder], "is a folder: name a file in it"),
            (["--html", folder], "is a folder: name a file in it"),
            (["--html", os.path.join(self.work, "no-such", "map.html")], "no folder"),
            # Refused before any work, so no half-written GeoJSON beside it either.
            (["--out", out, "--html", folder], "is a folder"),
            (["--out", "/proc/its-map.geojson"], "cannot write"),
        ]
        for extra, message in cases:
            with self.subTest(extra=extra):
                run = subprocess.run(COMMAND + ["tracks", self.store, *extra], capture_output=True, text=True,
                                     timeout=60)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(message, run.stderr)
                if "--rate" not in extra:  # argparse's refusals come with the usage line
                    self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertNotIn("Traceback", run.stderr)
                self.assertFalse(os.path.exists(out))

    def test_missing_node_packages_named_on_one_line(self):
        # The command as installed (its page files beside it), without node_modules.
        copy = os.path.join(self.work, "no-packages")
        shutil.copytree(os.path.dirname(COMMAND[1]), copy, ignore=shutil.ignore_patterns("node_modules"))
        shutil.copytree(os.path.join(os.path.dirname(HERE), "..", "plugins", "exports", "map_page"),
                        os.path.join(copy, "map_page"))
        for extra in (["--html", os.path.join(self.work, "no-packages.html")],
                      ["--out", os.path.join(self.work, "no-packages.geojson")]):
            with self.subTest(extra=extra):
                run = subprocess.run([COMMAND[0], os.path.join(copy, "its-campaign"), "tracks", self.store, *extra],
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn("npm ci", run.stderr)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertFalse(os.path.exists(extra[1]))


if __name__ == "__main__":
    unittest.main()
