"""The its-campaign command."""
import argparse
import json
import os
import sys

from . import analysis, ingest, map_page, store


def print_table(columns, rows, out=sys.stdout):
    texts = [["" if v is None else str(v) for v in row] for row in rows]
    widths = [max([len(c)] + [len(r[i]) for r in texts]) for i, c in enumerate(columns)]
    out.write("  ".join(c.ljust(w) for c, w in zip(columns, widths)).rstrip() + "\n")
    for r in texts:
        out.write("  ".join(v.ljust(w) for v, w in zip(r, widths)).rstrip() + "\n")


def print_report(report, out=sys.stderr):
    """The ingest report: counts, then the files that need attention."""
    stored = report["stored"]
    kinds = {}
    for f in stored:
        kinds.setdefault(f["status"], []).append(f)
    messages = sum(f["messages"] for f in stored)
    out.write(f"{len(stored)} files ingested, {messages} rows; {len(report['skipped'])} already in the store; "
              f"batches ran {report['batch_seconds']:.1f} s\n")
    for title, status in (("damaged (rows kept up to the error)", ingest.captures.DAMAGED),
                          ("no ITS message (stored)", ingest.captures.NO_MESSAGE),
                          ("empty", ingest.captures.EMPTY)):
        if kinds.get(status):
            out.write(f"{title}:\n" + "".join(f"  {f['path']}" + (f": {f['reason']}" if f["reason"] and
                                                                      status == ingest.captures.DAMAGED else "")
                                              + "\n" for f in kinds[status]))
    refused = {}
    for path, status, reason in report["refused"]:
        refused.setdefault(status, []).append((path, reason))
    for status, files in refused.items():
        out.write(f"{status}:\n" + "".join(f"  {p}: {r}\n" for p, r in files))
    if report["same_content"]:
        out.write("same content as another file (stored once):\n" + "".join(f"  {p}\n" for p in report["same_content"]))
    if report["replaced"]:
        out.write("replaced (new content in place of the old):\n" + "".join(f"  {p}\n" for p in report["replaced"]))


def write_json_report(report):
    json.dump(report, sys.stdout, indent=1, default=str)
    sys.stdout.write("\n")


def needs_attention(report):
    return any(f["status"] == ingest.captures.DAMAGED for f in report.get("stored", [])) or bool(report["refused"])


def command_ingest(args):
    try:
        report = ingest.ingest(args.captures, args.to, workers=args.workers, scheduler=args.scheduler,
                               batch_files=args.batch_files, quiet=args.quiet, replace=args.replace,
                               tshark_filter=args.filter)
    except store.DamagedStore as error:
        sys.stderr.write(f"its-campaign: {error}\n")
        return 1
    except KeyboardInterrupt:
        sys.stderr.write("its-campaign: interrupted before any batch ran; nothing was stored\n")
        return 130
    if args.json:
        write_json_report(report)
    else:
        print_report(report)
    if report["interrupted"]:
        sys.stderr.write(f"its-campaign: interrupted; the parts committed stay in {report['store']}: "
                         "ingest again to go on\n")
        return 130
    return 1 if needs_attention(report) else 0


def command_remove(args):
    try:
        report = ingest.remove(args.store_dir, args.files)
    except store.DamagedStore as error:
        sys.stderr.write(f"its-campaign: {error}\n")
        return 1
    if args.json:
        write_json_report(report)
    else:
        sys.stderr.write(f"{len(report['removed'])} files removed from {report['store']}\n"
                         + "".join(f"  {p}\n" for p in report["removed"]))
        if report["not_found"]:
            sys.stderr.write("not in the store:\n" + "".join(f"  {p}\n" for p in report["not_found"]))
    return 1 if report["not_found"] else 0


def command_verify(args):
    report = ingest.verify(args.store_dir, repair=args.repair, workers=args.workers)
    if args.json:
        write_json_report(report)
    else:
        out = sys.stderr
        out.write(f"{report['parts']} parts checked in full, {len(report['damaged'])} damaged or missing\n")
        for name, why in report["damaged"]:
            out.write(f"  {name}: {why}\n")
        for name in report["unlisted"]:
            out.write(f"  {name}: no list names it\n")
        if args.repair:
            out.write(f"{len(report['repaired'])} files ingested again, {len(report['lost'])} lost\n")
            if report["lost"]:
                out.write("lost (not on disk with the same content; ingest them again if you find them):\n"
                          + "".join(f"  {p}\n" for p in report["lost"]))
        elif report["damaged"] or report["unlisted"]:
            out.write(f"run its-campaign verify --repair {report['store']}\n")
    if args.repair:
        return 1 if report["lost"] else 0
    return 1 if report["damaged"] or report["unlisted"] else 0


def positive(text):
    """A count of at least 1."""
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text}")
    return value


def command_query(args):
    if args.csv:
        sys.stdout.write(store.query(args.store, args.sql, csv=True))
    else:
        print_table(*store.query(args.store, args.sql))
    return 0


def command_stats(args):
    for i, (title, columns, rows) in enumerate(analysis.stats(args.store, args.gap, args.cell)):
        sys.stdout.write(("\n" if i else "") + f"{title}\n")
        print_table(columns, rows)
    return 0


def writable_file(path, option):
    """Refuses, before any work, an output that is a folder or in a folder that cannot be written."""
    if os.path.isdir(path):
        raise RuntimeError(f"{option} {path} is a folder: name a file in it")
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise RuntimeError(f"{option} {path}: no folder {folder} (make it first)")
    if not os.access(folder, os.W_OK) or (os.path.exists(path) and not os.access(path, os.W_OK)):
        raise RuntimeError(f"{option} {path}: not writable (name a file in a folder you can write)")


def command_tracks(args):
    if args.out is None and args.html is None:
        sys.stderr.write("its-campaign tracks: name what to write: --out FILE.geojson and/or --html FILE.html\n")
        return 2
    for path, option in ((args.out, "--out"), (args.html, "--html")):
        if path is not None:
            writable_file(path, option)
    summary = {}
    try:
        if args.out is not None:
            summary["geojson_tracks"] = analysis.write_tracks(args.store, args.out, args.rate)
            if not args.json:
                sys.stderr.write(f"{summary['geojson_tracks']} tracks written to {args.out}\n")
        if args.html is not None:
            drawn = map_page.write_page(args.html, args.store, args.rate, args.tiles)
            summary.update(tracks=drawn["tracks"], track_positions=drawn["track_points"],
                           message_positions=drawn["messages"], stations=drawn["stations"])
            if not args.json:
                sys.stderr.write(f"{drawn['tracks']} tracks and {drawn['messages']} message positions drawn in "
                                 f"{args.html}\n")
    except OSError as error:
        raise RuntimeError(f"cannot write {error.filename or 'the output'}: {error.strerror} "
                           "(name a file in a folder you can write, with room left)") from None
    if args.json:
        sys.stdout.write(json.dumps(summary) + "\n")
    return 0


def rate(text):
    """Positions per second: each kept from a window of a nanosecond to 30 years."""
    value = float(text)
    if not 1e-9 <= value <= 1e9:
        raise argparse.ArgumentTypeError(f"not a rate from 1e-9 to 1e9 positions per second: {text}")
    return value


def parser():
    p = argparse.ArgumentParser(prog="its-campaign",
                                description="Thousands of ITS captures into one queryable table of messages.")
    sub = p.add_subparsers(dest="command", required=True)
    i = sub.add_parser("ingest", help="store the messages of captures (files or folders)")
    i.add_argument("captures", nargs="+")
    i.add_argument("--to", required=True, metavar="DIR", help="the store folder")
    i.add_argument("--workers", type=positive, help="batches at once (default: the machine's cores)")
    i.add_argument("--scheduler", metavar="ADDRESS",
                   help='run the batches on a Dask cluster: tcp://HOST:8786, or "local" for a local one')
    i.add_argument("--batch-files", type=positive, default=ingest.DEFAULT_BATCH_FILES, help="files per batch")
    i.add_argument("--filter", metavar="FILTER", help="only the messages of the frames this display filter "
                   "keeps (handed to -z lumo.rows,FILTER; recorded per file)")
    i.add_argument("--replace", action="store_true",
                   help="new content under a path already stored replaces the old (its rows removed)")
    i.add_argument("--json", action="store_true", help="the report as JSON on standard output")
    i.add_argument("--quiet", action="store_true", help="no progress bar")
    i.set_defaults(run=command_ingest)
    r = sub.add_parser("remove", help="remove files' rows from the store, by path or SHA-256")
    r.add_argument("files", nargs="+", metavar="PATH|SHA256")
    r.add_argument("--from", dest="store_dir", required=True, metavar="DIR", help="the store folder")
    r.add_argument("--json", action="store_true", help="the report as JSON on standard output")
    r.set_defaults(run=command_remove)
    v = sub.add_parser("verify", help="check every part of the store in full (SHA-256) against its list")
    v.add_argument("store_dir", metavar="DIR")
    v.add_argument("--repair", action="store_true",
                   help="ingest again the files of damaged or missing parts (those still on disk, unchanged)")
    v.add_argument("--workers", type=positive, help="batches at once when repairing (default: the cores)")
    v.add_argument("--json", action="store_true", help="the report as JSON on standard output")
    v.set_defaults(run=command_verify)
    q = sub.add_parser("query", help="SQL over the table messages")
    q.add_argument("store")
    q.add_argument("sql")
    q.add_argument("--csv", action="store_true", help="all rows as CSV")
    q.set_defaults(run=command_query)
    s = sub.add_parser("stats", help="messages per station and minute, gaps, stations per cell, first/last seen")
    s.add_argument("store")
    s.add_argument("--gap", type=float, default=1.0, metavar="SECONDS", help="gaps longer than this (default 1)")
    s.add_argument("--cell", type=float, default=0.01, metavar="DEGREES", help="area cell size (default 0.01)")
    s.set_defaults(run=command_stats)
    t = sub.add_parser("tracks", help="station tracks as GeoJSON or on a map page, per station and file")
    t.add_argument("store")
    t.add_argument("--out", metavar="FILE.geojson", help="the tracks as GeoJSON")
    t.add_argument("--html", metavar="FILE.html", help="the tracks and the messages' positions on a map page")
    t.add_argument("--tiles", default=map_page.DEFAULT_TILES, metavar="URL",
                   help="the map page's tiles, a URL template with {z}, {x}, {y}; empty: the graticule only "
                        "(default: OpenStreetMap's)")
    t.add_argument("--rate", type=rate, default=1.0, metavar="HZ", help="positions kept per second (default 1)")
    t.add_argument("--json", action="store_true", help="the counts written as JSON on standard output")
    t.set_defaults(run=command_tracks)
    return p


def main(argv=None):
    args = parser().parse_args(argv)
    store_dir = getattr(args, "store", None)
    if store_dir is not None and not os.path.isdir(os.path.join(store_dir, "parts")):
        # A mistyped folder would otherwise answer with an empty table.
        sys.stderr.write(f"its-campaign: no store at {store_dir} (its-campaign ingest ... --to {store_dir})\n")
        return 2
    if store_dir is not None:
        problem = store.check_parts(store_dir)
        if problem:
            sys.stderr.write(f"its-campaign: {problem}\n")
            return 1
    try:
        return args.run(args)
    except RuntimeError as error:
        sys.stderr.write(f"its-campaign: {error}\n")
        return 2
    except BrokenPipeError:
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 0
