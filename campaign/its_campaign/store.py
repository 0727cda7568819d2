"""The campaign store: a folder of Parquet parts, one per batch, each with the list of the
capture files it holds.

    STORE/parts/part-<id>.parquet   the batch's rows (zstd), committed by its rename
    STORE/parts/part-<id>.json      the batch's files, by SHA-256, written before the part
    STORE/manifest.json             every file seen by the last ingest, for people to read

A part exists whole or not at all: it is written under a temporary name and renamed. A list
without its part is what a killed run left behind and is removed, so that its files are read
again; a file listed beside a committed part is never read again.
"""
import json
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STORE_SCRIPT = os.environ.get("ITS_CAMPAIGN_STORE_SCRIPT", os.path.join(HERE, "store.mjs"))
PROFILE = os.path.join(HERE, "field-profile.json")


def parts_dir(store):
    return os.path.join(store, "parts")


def node_command():
    node = shutil.which("node") or shutil.which("nodejs")
    if node is None:
        raise RuntimeError("node (nodejs) is needed for the store and is not installed")
    return [node, STORE_SCRIPT]


def load_profile():
    with open(PROFILE, encoding="utf-8") as f:
        return json.load(f)


def committed_parts(store):
    """The lists of the committed parts; a list without its part is removed."""
    folder = parts_dir(store)
    if not os.path.isdir(folder):
        return []
    parts = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(".tmp"):
            os.remove(path)
        elif name.endswith(".json"):
            if os.path.exists(path[: -len(".json")] + ".parquet"):
                with open(path, encoding="utf-8") as f:
                    parts.append(json.load(f))
            else:
                os.remove(path)
    return parts


def write_json_atomically(path, value):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(value, f, indent=1)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, path)


def commit_part(store, part_id, rows_path, files, listing):
    """Writes the batch's rows as part `part_id`: the list first, then the part by rename.
    Returns the rows written."""
    folder = parts_dir(store)
    os.makedirs(folder, exist_ok=True)
    final = os.path.join(folder, f"part-{part_id}.parquet")
    files_path = rows_path + ".files.json"
    with open(files_path, "w", encoding="utf-8") as f:
        json.dump(files, f)
    temporary = final + ".tmp"
    run = subprocess.run(node_command() + ["write", rows_path, files_path, temporary], capture_output=True,
                         text=True, check=False)
    if run.returncode != 0:
        raise RuntimeError(f"store: {run.stderr.strip()}")
    rows = json.loads(run.stdout)["rows"]
    listing = dict(listing, rows=rows)
    write_json_atomically(os.path.join(folder, f"part-{part_id}.json"), listing)
    with open(temporary, "rb+") as f:
        os.fsync(f.fileno())
    os.replace(temporary, final)
    return rows


def _failure(stderr):
    """What Node said, in one line: DuckDB's own message, or the missing packages."""
    text = stderr.strip()
    if "ERR_MODULE_NOT_FOUND" in text or "Cannot find package" in text:
        return f"the store's Node packages are not installed: run npm ci in {os.path.dirname(STORE_SCRIPT)}"
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return " ".join(lines) if len(lines) <= 3 else lines[0]


def _run(arguments):
    run = subprocess.run(node_command() + arguments, capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise RuntimeError(_failure(run.stderr))
    return run.stdout


def _zone(tz):
    return [] if tz is None else ["--tz", tz]


def results(store, sqls, tz=None, limit=None, iso=False):
    """Runs each SQL (one statement each) over the table `messages`, all at once in one DuckDB:
    per statement {columns, types, total, rows}, rows the first `limit` (all without one),
    times as texts with their zone (session time zone `tz`, default UTC), in ISO 8601 with iso."""
    out = _run(["query", store, *sqls] + _zone(tz) + ([] if limit is None else ["--limit", str(limit)]) +
               (["--times", "iso"] if iso else []))
    return [json.loads(line) for line in out.splitlines()]


def query(store, sql, csv=False, tz=None):
    """Runs SQL over the table `messages`: (columns, rows), or the CSV text with csv=True."""
    if csv:
        return _run(["query", store, sql, "--format", "csv"] + _zone(tz))
    result = results(store, [sql], tz)[0]
    return result["columns"], result["rows"]


def stream(store, sql, form, out, tz=None):
    """Writes the rows of SQL to the binary file `out` as they come, as "csv" or "json"."""
    # Node's output goes through a pipe: DuckDB opens /dev/stdout anew, which on a file would
    # write over what the file held before.
    with subprocess.Popen(node_command() + ["query", store, sql, "--format", form] + _zone(tz),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE) as node:
        try:
            while True:
                block = node.stdout.read1(1 << 16)
                if not block:
                    break
                out.write(block)
            out.flush()
        except BaseException:
            node.terminate()  # not kill: Node removes its spill folder as it goes
            raise
        stderr = node.stderr.read().decode(errors="replace")
    if node.returncode != 0:
        raise RuntimeError(_failure(stderr))


def export(store, target, form, where=None, tz=None):
    """Copies the rows of `messages` (those `where` keeps) into `target` as "parquet" or "csv".
    Returns the rows written."""
    extra = ([] if where is None else ["--where", where]) + _zone(tz)
    return json.loads(_run(["export", store, target, form] + extra))["rows"]
