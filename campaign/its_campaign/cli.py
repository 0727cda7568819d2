"""The its-campaign command."""
import argparse
import csv
import errno
import json
import os
import re
import sys

from . import analysis, ingest, map_page, store

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def version():
    """The suite's release: the VERSION file the package installs, else the source tree's."""
    try:
        with open(os.path.join(HERE, "VERSION"), encoding="utf-8") as f:
            return f.read().strip()
    except FileNotFoundError:
        pass
    try:
        with open(os.path.join(os.path.dirname(HERE), "cmake", "Versions.cmake"), encoding="utf-8") as f:
            found = re.search(r"^set\(ITS_RELEASE_VERSION\s+(\S+)\)", f.read(), re.MULTILINE)
    except FileNotFoundError:
        found = None
    return found.group(1) if found else "unknown"


def cell_text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (list, dict)):
        return json.dumps(value)
    return str(value)


def print_table(columns, rows, out=sys.stdout):
    texts = [[cell_text(v) for v in row] for row in rows]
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


def at_least_one(text):
    """A count of at least 1."""
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text}")
    return value


def command_query(args):
    if args.csv or args.json:
        store.stream(args.store, args.sql, "csv" if args.csv else "json", sys.stdout.buffer, args.tz)
        return 0
    result = store.results(args.store, [args.sql], args.tz, limit=args.limit)[0]
    print_table(result["columns"], result["rows"])
    left = result["total"] - len(result["rows"])
    if left:
        sys.stdout.flush()
        sys.stderr.write(f"its-campaign: {result['total']:,} rows, the first {len(result['rows']):,} shown: --csv or "
                         "--json prints them all, --limit N shows N\n")
    return 0


def section_objects(result):
    return [dict(zip(result["columns"], row)) for row in result["rows"]]


def command_stats(args):
    every_gap = args.all or args.csv or args.json
    found = analysis.stats(args.store, args.by, args.gap, args.cell, every_gap, args.tz, iso=args.json)
    out = sys.stdout
    if args.json:
        json.dump({name: section_objects(result) for name, _, result, _ in found}, out, indent=1)
        out.write("\n")
        return 0
    for i, (name, title, result, shown) in enumerate(found):
        out.write(("\n" if i else "") + (f"# {title}\n" if args.csv else f"{title}\n"))
        if args.csv:
            writer = csv.writer(out, lineterminator="\n")
            writer.writerow(result["columns"])
            writer.writerows([cell_text(v) for v in row] for row in result["rows"])
            continue
        rows = result["rows"] if shown is None else result["rows"][:shown]
        if rows:
            print_table(result["columns"], rows)
        else:
            out.write("(none)\n")
        if len(rows) < result["total"]:
            out.write(f"({result['total'] - len(rows):,} more: its-campaign stats {args.store} --by {name})\n")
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


def command_export(args):
    form = export_format(args.to)
    target = os.path.abspath(args.to)
    folder = os.path.dirname(target)
    if not os.path.isdir(folder):
        raise RuntimeError(f"--to {args.to}: no folder {folder} to write it in; make it first or name another")
    if os.path.realpath(folder) == os.path.realpath(store.parts_dir(args.store)):
        # It would be read as a part: every row twice.
        raise RuntimeError(f"--to {args.to} is in the store's parts folder: name a file outside {args.store}/parts")
    if not os.access(folder, os.W_OK):
        raise RuntimeError(f"--to {args.to}: the folder {folder} is not writable; name a file in a folder you may write to")
    # Under a temporary name until complete: a failed or interrupted export leaves no half file.
    temporary = os.path.join(folder, f".{os.path.basename(target)}.{os.getpid()}.tmp")
    try:
        try:
            rows = store.export(args.store, temporary, form, args.where, args.tz)
        except RuntimeError as error:
            raise RuntimeError(f"export to {args.to} failed, nothing written: {error}") from None
        os.replace(temporary, target)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)
    sys.stderr.write(f"{rows:,} rows written to {args.to}\n")
    return 0


def export_format(path):
    for suffix, form in ((".parquet", "parquet"), (".csv", "csv")):
        if path.lower().endswith(suffix):
            return form
    raise RuntimeError(f"--to {path}: the format comes from the name's suffix: name a .parquet or a .csv file")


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


def sections(text):
    """--by: one section or several, comma-separated."""
    names = [n.strip() for n in text.split(",") if n.strip()]
    unknown = [n for n in names if n not in analysis.SECTIONS]
    if unknown or not names:
        raise argparse.ArgumentTypeError(f"not a section: {text} (choose from {', '.join(analysis.SECTIONS)})")
    return names


def positive(what):
    """A number above 0 (and finite) of `what`."""
    def value(text):
        try:
            number = float(text)
        except ValueError:
            number = float("nan")
        if not 0 < number < float("inf"):
            raise argparse.ArgumentTypeError(f"not a positive number of {what}: {text}")
        return number
    return value


def export_target(text):
    if os.path.isdir(text):
        raise argparse.ArgumentTypeError(f"{text} is a folder: name the file to write in it, e.g. "
                                         f"{os.path.join(text, 'messages.parquet')}")
    try:
        export_format(text)
    except RuntimeError as error:
        raise argparse.ArgumentTypeError(str(error).split(": ", 1)[1]) from None
    return text


def add_zone(p):
    p.add_argument("--tz", metavar="ZONE",
                   help="the time zone times are shown in, a name of the time zone database such as "
                        "Europe/Paris (default UTC); SQL sees it as the session's TimeZone")


def subcommand(sub, name, summary, examples):
    return sub.add_parser(name, help=summary, description=summary[0].upper() + summary[1:] + ".",
                          epilog="examples:\n" + "\n".join(f"  {e}" for e in examples),
                          formatter_class=argparse.RawDescriptionHelpFormatter)


TOP_EXAMPLES = """\
examples:
  its-campaign ingest /data/plugtest --to campaign.store
  its-campaign query campaign.store "SELECT message, count(*) FROM messages GROUP BY message"
  its-campaign stats campaign.store --by kind,gaps
  its-campaign export campaign.store --to cams.parquet --where "message = 'CAM'"
  its-campaign tracks campaign.store --html campaign-map.html

Exit status: 0 done; 1 done, but something needs attention (files failed or damaged);
2 the command could not run; 130 interrupted. Each command's help: its-campaign COMMAND --help."""


def parser():
    p = argparse.ArgumentParser(prog="its-campaign",
                                description="Thousands of ITS captures into one queryable table of messages.",
                                epilog=TOP_EXAMPLES, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--version", action="version", version=f"its-campaign {version()}")
    sub = p.add_subparsers(dest="command", required=True, metavar="COMMAND")
    i = sub.add_parser("ingest", help="store the messages of captures (files or folders)")
    i.add_argument("captures", nargs="+")
    i.add_argument("--to", required=True, metavar="DIR", help="the store folder")
    i.add_argument("--workers", type=at_least_one, help="batches at once (default: the machine's cores)")
    i.add_argument("--scheduler", metavar="ADDRESS",
                   help='run the batches on a Dask cluster: tcp://HOST:8786, or "local" for a local one')
    i.add_argument("--batch-files", type=at_least_one, default=ingest.DEFAULT_BATCH_FILES, help="files per batch")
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
    v.add_argument("--workers", type=at_least_one, help="batches at once when repairing (default: the cores)")
    v.add_argument("--json", action="store_true", help="the report as JSON on standard output")
    v.set_defaults(run=command_verify)
    q = subcommand(sub, "query", "run one SQL statement of DuckDB over the table messages", [
        'its-campaign query campaign.store "SELECT message, count(*) FROM messages GROUP BY message"',
        'its-campaign query campaign.store "SELECT time, station_id, speed FROM messages '
        'WHERE message = \'CAM\' ORDER BY time" --csv > cams.csv',
        'its-campaign query campaign.store "SELECT time AT TIME ZONE \'Europe/Paris\' AS paris, time_ns '
        'FROM messages LIMIT 3"',
        'its-campaign query campaign.store "SELECT min(time), max(time) FROM messages" --tz Europe/Paris'])
    q.add_argument("store", metavar="DIR", help="the store folder")
    q.add_argument("sql", metavar="SQL", help="one statement; the table is messages")
    form = q.add_mutually_exclusive_group()
    form.add_argument("--csv", action="store_true", help="every row as CSV, streamed")
    form.add_argument("--json", action="store_true",
                      help="every row as a JSON array of objects, streamed, times in ISO 8601 with their zone")
    q.add_argument("--limit", type=at_least_one, default=1000, metavar="ROWS",
                   help="rows the table shows at most (default 1000); --csv and --json print all")
    add_zone(q)
    q.set_defaults(run=command_query)
    s = subcommand(sub, "stats", "the store in sections: totals, kinds, stations, files, minutes, gaps, cells", [
        "its-campaign stats campaign.store                       # the overview",
        "its-campaign stats campaign.store --by station,gaps",
        "its-campaign stats campaign.store --by gaps --all       # every gap, not a line per station and kind",
        "its-campaign stats campaign.store --by gaps --gap 5     # gaps over 5 s",
        "its-campaign stats campaign.store --by minute --csv > minutes.csv",
        "its-campaign stats campaign.store --json --tz Europe/Paris"])
    s.add_argument("store", metavar="DIR", help="the store folder")
    s.add_argument("--by", type=sections, action="extend", default=[], metavar="SECTION[,SECTION...]",
                   help=f"the sections to print, one or several of {', '.join(analysis.SECTIONS)} (default: an "
                        "overview of totals, kinds, the top stations and the longest gaps)")
    s.add_argument("--gap", type=positive("seconds"), default=None, metavar="SECONDS",
                   help="a gap is an interval over this between two messages of one kind of a station in a file "
                        "(default: twice the station's own median interval for that kind)")
    s.add_argument("--all", action="store_true", help="every gap, rather than a line per station and kind")
    s.add_argument("--cell", type=positive("degrees"), default=0.01, metavar="DEGREES",
                   help="the cell size of --by cell (default 0.01)")
    form = s.add_mutually_exclusive_group()
    form.add_argument("--csv", action="store_true", help="the sections as CSV (each after a # title line), every gap")
    form.add_argument("--json", action="store_true",
                      help="the sections as one JSON object of arrays by section name, every gap")
    add_zone(s)
    s.set_defaults(run=command_stats)
    e = subcommand(sub, "export", "the rows of messages into a Parquet or CSV file, streamed", [
        "its-campaign export campaign.store --to messages.parquet",
        "its-campaign export campaign.store --to spat.csv --where \"message = 'SPAT'\"",
        "its-campaign export campaign.store --to day1.csv --where \"time < '2026-03-02'\" --tz Europe/Paris"])
    e.add_argument("store", metavar="DIR", help="the store folder")
    e.add_argument("--to", required=True, type=export_target, metavar="FILE.parquet|FILE.csv",
                   help="the file to write, its format from its suffix; written whole or not at all")
    e.add_argument("--where", metavar="SQL", help="an SQL condition on the columns of messages: the rows to keep")
    add_zone(e)
    e.set_defaults(run=command_export)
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


ADVICE = {
    errno.ENOSPC: "free some space and run the command again",
    errno.EDQUOT: "free some space and run the command again",
    errno.EACCES: "choose a path you may write to, or ask for the rights",
    errno.EPERM: "choose a path you may write to, or ask for the rights",
    errno.EROFS: "choose a path on a writable file system",
    errno.EISDIR: "a folder is there: name a file",
    errno.ENOTDIR: "a file is there where a folder is needed: check the path",
    errno.ENOENT: "check the path",
}


def os_error_line(error):
    where = f"{error.filename}: " if error.filename else ""
    reason = error.strerror or str(error)
    advice = ADVICE.get(error.errno)
    return f"{where}{reason}" + (f"; {advice}" if advice else "")


def check_store(store_dir):
    """A mistyped folder would otherwise answer with an empty table."""
    if os.path.isfile(store_dir):
        raise RuntimeError(f"{store_dir} is a file, not a store: name the folder that ingest --to made")
    if not os.path.isdir(os.path.join(store_dir, "parts")):
        raise RuntimeError(f"no store at {store_dir} (its-campaign ingest CAPTURES --to {store_dir} makes one)")


def run(argv):
    args = parser().parse_args(argv)
    store_dir = getattr(args, "store", None)
    if store_dir is not None:
        check_store(store_dir)
        # The parts a command reads are checked here, before it reads them.
        problem = store.check_parts(store_dir)
        if problem:
            sys.stderr.write(f"its-campaign: {problem}\n")
            return 1
    return args.run(args)


def quiet_stdout():
    """After a broken pipe: what is left to flush goes nowhere."""
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


def flush_or_quiet_stdout():
    """After a write error, on standard output perhaps (a full disk): what is left to flush goes
    nowhere rather than into a second error when Python flushes it at exit."""
    try:
        sys.stdout.flush()
    except OSError:
        quiet_stdout()


def main(argv=None):
    try:
        return run(argv)
    except BrokenPipeError:
        quiet_stdout()
        return 0
    except KeyboardInterrupt:
        sys.stderr.write("its-campaign: interrupted\n")
        return 130
    except RuntimeError as error:
        sys.stderr.write(f"its-campaign: {error}\n")
        return 2
    except OSError as error:
        sys.stderr.write(f"its-campaign: {os_error_line(error)}\n")
        flush_or_quiet_stdout()
        return 2
    except Exception as error:  # noqa: BLE001 (one line rather than a traceback, unless asked for)
        if os.environ.get("ITS_CAMPAIGN_DEBUG"):
            raise
        sys.stderr.write(f"its-campaign: {type(error).__name__}: {error} (a bug: please report it with the "
                         "command line)\n")
        return 2
