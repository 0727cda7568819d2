"""The faulty captures that the campaign benchmark mixes in: each is read by tshark as it is
meant to be, and its-campaign stores of each what tshark reads of it alone, once; and the
benchmark itself on a tiny campaign.

Environment (set by CTest): ITS_CAMPAIGN_TSHARK, MAKE_BENCH_CAPTURES, as for campaign_test.
"""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import faulty_captures as faulty
from campaign_test import TSHARK, ingest, rows_of, stored

FRAMES = 200
BENCHMARK = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts",
                         "campaign-benchmark")


def read_alone(path):
    """(rows, damaged rows, tshark's exit code) of one file read alone."""
    run = subprocess.run(TSHARK + ["-n", "-q", "-r", path, "-z", "lumo.rows"], capture_output=True, text=True,
                         timeout=300, check=False)
    lines = run.stdout.splitlines()
    damaged = lines[1].split("\t").index("damaged")
    rows = [line.split("\t") for line in lines[2:]]
    return len(rows), sum(r[damaged] == "1" for r in rows), run.returncode, run.stderr.strip()


class FaultyCapturesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="its-faulty-captures-")
        os.chmod(cls.work, 0o755)
        source = os.path.join(cls.work, "source")
        os.makedirs(source)
        subprocess.run([os.environ["MAKE_BENCH_CAPTURES"], source, str(FRAMES)], check=True)

        def data(kind):
            with open(os.path.join(source, f"{kind}-{FRAMES}.pcap"), "rb") as f:
                return f.read()

        pcapng = os.path.join(source, "cam.pcapng")
        subprocess.run(["editcap", "-F", "pcapng", os.path.join(source, f"cam-{FRAMES}.pcap"), pcapng], check=True)
        with open(pcapng, "rb") as f:
            damaged_block = faulty.damaged_pcapng_block(f.read())
        subprocess.run(["chmod", "-R", "a+rX", cls.work], check=True)
        reference_end = faulty.map_reference_point_end(TSHARK, os.path.join(source, f"map-{FRAMES}.pcap"))
        cls.captures = os.path.join(cls.work, "captures")
        os.makedirs(cls.captures)
        # Name, content, and what tshark reads of it alone: messages, damaged, whether it stops.
        cls.cases = [
            ("huge-record.pcap", faulty.huge_length_record(data("sarv")), FRAMES * 4 // 5, 0, True),
            ("garbage-after.pcap", data("spat") + bytes(range(256)) * 16, FRAMES, 0, True),
            ("damaged-block.pcapng", damaged_block, FRAMES // 2, 0, True),
            ("maps-cut.pcap", faulty.maps_cut_after_reference_point(data("map"), reference_end), FRAMES, FRAMES,
             False),
            ("zz-good.pcap", data("cam"), FRAMES, 0, False),
        ]
        for name, content, *_ in cls.cases:
            with open(os.path.join(cls.captures, name), "wb") as f:
                f.write(content)
        faulty.write_pcap(os.path.join(cls.captures, "plain-udp-arp.pcap"),
                          [faulty.udp_frame(i) if i % 3 else faulty.arp_frame(i) for i in range(30)])
        cls.cases.append(("plain-udp-arp.pcap", None, 0, 0, False))
        subprocess.run(["chmod", "-R", "a+rX", cls.work], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_tshark_reads_each_as_made(self):
        for name, _, messages, damaged, stops in self.cases:
            with self.subTest(name):
                rows, damaged_rows, code, reason = read_alone(os.path.join(self.captures, name))
                self.assertEqual((rows, damaged_rows), (messages, damaged))
                self.assertEqual(code != 0, stops, reason)
                if stops:
                    self.assertNotEqual(reason, "")

    def test_plain_frames_decode_as_udp_and_arp(self):
        run = subprocess.run(TSHARK + ["-n", "-r", os.path.join(self.captures, "plain-udp-arp.pcap"), "-T", "fields",
                                       "-e", "frame.protocols"], capture_output=True, text=True, check=True)
        # Which dissector takes the UDP payload depends on the host's release (port 9: data or discard).
        self.assertEqual({":".join(p.split(":")[:4]) for p in run.stdout.split()},
                         {"eth:ethertype:ip:udp", "eth:ethertype:arp"})

    def test_ingest_stores_what_tshark_reads_of_each_once(self):
        store_dir = os.path.join(self.work, "store")
        ingest([self.captures], store_dir, "--workers", "1", check=False)
        expected = stored_counts({os.path.join(self.captures, name): rows_of(os.path.join(self.captures, name),
                                                                               check=False)
                                  for name, *_ in self.cases})
        frames = stored(store_dir, ("file", "frame"))
        self.assertEqual(max(frames.values()), 1)
        counts = {}
        for path, _ in frames:
            counts[path] = counts.get(path, 0) + 1
        self.assertEqual(counts, expected)


class CampaignBenchmarkTest(unittest.TestCase):
    """The campaign benchmark on a tiny campaign runs every step, or says that it skips it."""

    def test_every_step_gives_its_figures_or_says_it_is_skipped(self):
        work = tempfile.mkdtemp(prefix="its-campaign-bench-test-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        figures_path = os.path.join(work, "figures.json")
        run = subprocess.run([BENCHMARK, "--files", "4", "--frames", "60", "--exporter-frames", "400", "--workers", "2",
                              "--json", figures_path], capture_output=True, text=True, timeout=600, check=False)
        self.assertIn(run.returncode, (0, 1), run.stderr)
        self.assertNotIn("Traceback", run.stderr)
        with open(figures_path) as f:
            figures = json.load(f)
        for key in ("machine", "campaign", "ingest", "fields_route", "exporter", "second_ingest", "truth",
                    "queries", "damaged_part"):
            self.assertIn(key, figures)
        self.assertEqual(len(figures["faulty"]), 12)
        self.assertEqual(run.returncode == 0, figures["truth"]["exactly_once"])
        self.assertEqual(figures["truth"]["exactly_once"], not figures["truth"]["differences"])
        for command in figures["skipped"]:
            self.assertIn(f"skipped: {command} not available\n", run.stdout)


def stored_counts(rows_by_file):
    return {path: len(rows) for path, rows in rows_by_file.items() if rows}


if __name__ == "__main__":
    unittest.main()
