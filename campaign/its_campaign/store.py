"""The campaign store: a folder of Parquet parts, one per batch, each with the list of the
capture files it holds.

    STORE/parts/part-<id>.parquet   the batch's rows (zstd), committed by its rename
    STORE/parts/part-<id>.json      the batch's files, by SHA-256, and the part's own SHA-256,
                                    size, rows and footer checksum
    STORE/parts/part-<id>.json.pending  the list while its part is being committed
    STORE/manifest.json             every file seen, for people to read
    STORE/seen.json                 path, size, mtime, device, inode -> SHA-256 of every file seen
    STORE/.work/                    the batches' temporary files, emptied by every ingest

A part exists whole or not at all: it is written under a temporary name, its list is written
as pending, the part is renamed, then its list. A pending list without its part is what a
killed run left behind and is removed, so that its files are read again (with its part, it is
completed); a list without its part is a part lost, which every command reports. A file listed
beside a committed part is never read again. A part that replaces others
(a file removed or replaced) names them in its list: once it is committed they are deleted,
and a run killed in between is finished by whoever opens the store next.
"""
import contextlib
import errno
import hashlib
import json
import os
import shutil
import subprocess
import threading
import zlib

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STORE_SCRIPT = os.environ.get("ITS_CAMPAIGN_STORE_SCRIPT", os.path.join(HERE, "store.mjs"))
PROFILE = os.path.join(HERE, "field-profile.json")
# The tail of a part that its cheap checksum covers: the Parquet footer and the last pages.
FOOTER_BYTES = 64 << 10
# Errors of a write that no other batch would get past: stop at the first one.
STORE_WRITE_ERRORS = (errno.ENOSPC, errno.EDQUOT, errno.EROFS, errno.EIO, errno.EFBIG)
STORE_WRITE_TEXTS = ("No space left on device", "Disk quota exceeded", "Read-only file system", "File too large")


class StoreWriteError(RuntimeError):
    """The store cannot be written (disk full, read-only...): nothing more is tried."""


class DamagedStore(RuntimeError):
    """A part does not match its list: the command does not answer from the store."""


def parts_dir(store):
    return os.path.join(store, "parts")


def work_dir(store):
    return os.path.join(store, ".work")


def is_store_write_error(text):
    return any(t in text for t in STORE_WRITE_TEXTS)


def write_failure(error, what):
    """A store write error as the one line that stops the run."""
    return StoreWriteError(f"cannot write the store ({what}): {error.strerror or error}; the store is as it was "
                           "before this part: free some space (or make it writable) and ingest again")


def node_command():
    node = shutil.which("node") or shutil.which("nodejs")
    if node is None:
        raise RuntimeError("node (nodejs) is needed for the store and is not installed: apt install nodejs")
    return [node, STORE_SCRIPT]


def check_node_packages():
    """The store's DuckDB package is there (checked before anything is read)."""
    node_command()
    if not os.path.isfile(os.path.join(HERE, "node_modules", "@duckdb", "node-api", "package.json")):
        raise RuntimeError(f"the store's Node packages are missing: run `npm ci` in {HERE}")


def load_profile():
    with open(PROFILE, encoding="utf-8") as f:
        return json.load(f)


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def part_path(store, name):
    """The Parquet file of part `name` (e.g. "part-0123abcd")."""
    return os.path.join(parts_dir(store), name + ".parquet")


def finish_replacements(store, locked=True):
    """Completes the commits a kill interrupted: a pending list whose part is there becomes
    its list, the parts that a committed part replaces are deleted (their rows are all in the
    part that replaces them). Safe beside a running ingest; only under the store's lock
    (`locked`) is a pending list without its part removed, the part may be on its way."""
    folder = parts_dir(store)
    if not os.path.isdir(folder):
        return
    names = os.listdir(folder)
    for name in names:
        path = os.path.join(folder, name)
        if name.endswith(".removed"):
            _remove_quietly(path)
        elif name.endswith(".json.pending"):
            if os.path.exists(path[: -len(".json.pending")] + ".parquet"):
                with contextlib.suppress(FileNotFoundError):  # the ingest itself got there first
                    os.replace(path, path[: -len(".pending")])
                names.append(name[: -len(".pending")])
            elif locked:
                _remove_quietly(path)
    for name in names:
        if not name.endswith(".json"):
            continue
        listing_path = os.path.join(folder, name)
        if not os.path.exists(listing_path[: -len(".json")] + ".parquet"):
            continue
        try:
            listing = read_json(listing_path)
        except (OSError, ValueError):
            continue  # gone meanwhile, or being written
        for replaced in listing.get("replaces", []):
            delete_part(store, replaced)


def _remove_quietly(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def delete_part(store, name):
    """Deletes part `name`: its rows leave the table at the rename, its list after."""
    parquet = part_path(store, name)
    with contextlib.suppress(FileNotFoundError):  # deleted meanwhile by another command
        os.replace(parquet, parquet + ".removed")
        fsync_folder(parts_dir(store))
    _remove_quietly(os.path.join(parts_dir(store), name + ".json"))
    _remove_quietly(parquet + ".removed")


def committed_parts(store, clean=True, lost=False):
    """The lists of the committed parts, each with its "name" (with `lost`, also those whose
    part is missing); with `clean`, what a killed run left (a pending list without its part, a
    temporary file, a replaced part) is removed or completed."""
    folder = parts_dir(store)
    if not os.path.isdir(folder):
        return []
    if clean:
        finish_replacements(store)
    parts = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(".tmp"):
            if clean:
                _remove_quietly(path)
        elif name.endswith(".json") and (lost or os.path.exists(path[: -len(".json")] + ".parquet")):
            parts.append(dict(read_json(path), name=name[: -len(".json")]))
    return parts


def fsync_folder(folder):
    fd = os.open(folder, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def write_json_atomically(path, value):
    temporary = path + ".tmp"
    try:
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(value, f, indent=1)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except OSError as error:
        _remove_quietly(temporary)
        if error.errno in STORE_WRITE_ERRORS:
            raise write_failure(error, os.path.basename(path)) from None
        raise


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while block := f.read(1 << 20):
            digest.update(block)
    return digest.hexdigest()


def footer_crc(path, size):
    with open(path, "rb") as f:
        f.seek(max(0, size - FOOTER_BYTES))
        return zlib.crc32(f.read())


def seal(path):
    """What a part's list records of it: SHA-256, size, mtime and the footer's checksum."""
    stat = os.stat(path)
    return {"sha256": sha256_of(path), "size": stat.st_size, "mtime_ns": stat.st_mtime_ns,
            "footer_crc32": footer_crc(path, stat.st_size)}


# Started once per thread (DuckDB's start-up costs as much as a small batch), and dying with it.
_servers = threading.local()
DIE_WITH_PARENT = ["setpriv", "--pdeathsig", "KILL"] if shutil.which("setpriv") else []


def store_server():
    server = getattr(_servers, "process", None)
    if server is None or server.poll() is not None:
        server = subprocess.Popen(DIE_WITH_PARENT + node_command() + ["serve"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        _servers.process = server
    return server


def run_node(args, what):
    """A write or rewrite request to this thread's store process; its answer."""
    server = store_server()
    try:
        server.stdin.write(json.dumps({"command": args[0], "args": args[1:]}) + "\n")
        server.stdin.flush()
        line = server.stdout.readline()
    except OSError:
        line = ""
    if not line:
        server.kill()
        raise RuntimeError(f"store: its Node process ended (exit {server.wait()})")
    answer = json.loads(line)
    if "error" in answer:
        error = answer["error"].strip().splitlines()[-1:] or ["failed"]
        if is_store_write_error(answer["error"]):
            raise StoreWriteError(f"cannot write the store ({what}): {error[0]}; the store is as it was before "
                                  "this part: free some space (or make it writable) and ingest again")
        raise RuntimeError(f"store: {error[0]}")
    return answer["ok"]


def commit(store, part_id, temporary, listing, replaces=()):
    """Commits the Parquet file `temporary` as part `part_id` with its list: the list first
    (with the part's seal), then the part by rename, then the parts it replaces go."""
    folder = parts_dir(store)
    final = os.path.join(folder, f"{part_id}.parquet")
    listing_path = os.path.join(folder, f"{part_id}.json")
    try:
        with open(temporary, "rb+") as f:
            os.fsync(f.fileno())
        listing = dict(listing, **seal(temporary), replaces=list(replaces))
        write_json_atomically(listing_path + ".pending", listing)
        os.replace(temporary, final)
        with contextlib.suppress(FileNotFoundError):  # a reader completed it already
            os.replace(listing_path + ".pending", listing_path)
        fsync_folder(folder)
    except (OSError, StoreWriteError) as error:
        _remove_quietly(temporary)
        if not os.path.exists(final):
            _remove_quietly(listing_path + ".pending")
        if isinstance(error, OSError) and error.errno in STORE_WRITE_ERRORS:
            raise write_failure(error, part_id) from None
        raise
    for name in replaces:
        delete_part(store, name)
    return listing


def commit_part(store, part_id, rows_path, files, listing, keep=None):
    """Writes the batch's rows as part `part_id` (with `keep`: (part, [SHA-256]), that part's
    rows but those files', and the new part replaces it). Returns (rows, counts per file path)."""
    folder = parts_dir(store)
    os.makedirs(folder, exist_ok=True)
    temporary = os.path.join(folder, f"{part_id}.parquet.tmp")
    files_path = rows_path + ".files.json"
    with open(files_path, "w", encoding="utf-8") as f:
        json.dump(files, f)
    args = ["write", rows_path, files_path, temporary]
    if keep is not None:
        args += [part_path(store, keep[0]), ",".join(keep[1])]
    try:
        written = run_node(args, part_id)
    except RuntimeError:
        _remove_quietly(temporary)
        raise
    commit(store, part_id, temporary, dict(listing, rows=written["rows"]), [keep[0]] if keep else [])
    return written["rows"], written["files"]


def part_name(shas):
    """A part's name, from the SHA-256 of the files it holds, in their order."""
    return "part-" + hashlib.sha256("\n".join(shas).encode()).hexdigest()[:24]


def remove_files(store, part, shas):
    """Rewrites `part` (a committed list) without the files of the given SHA-256: the new part
    replaces it, or it is deleted when nothing is left. Returns the new part's name or None."""
    kept = [f for f in part["files"] if f["sha256"] not in shas]
    if not kept:
        delete_part(store, part["name"])
        return None
    # Files without a row (empty, no ITS message) keep a part of no rows, for their list.
    dropped = shas if any(f.get("messages", 1) for f in kept) else {f["sha256"] for f in part["files"]}
    name = part_name(f["sha256"] for f in kept)
    if name == part["name"]:
        return name
    temporary = os.path.join(parts_dir(store), f"{name}.parquet.tmp")
    try:
        written = run_node(["rewrite", part_path(store, part["name"]), ",".join(sorted(dropped)), temporary], name)
    except RuntimeError:
        _remove_quietly(temporary)
        raise
    listing = {k: v for k, v in part.items() if k not in ("name", "sha256", "size", "mtime_ns", "footer_crc32")}
    commit(store, name, temporary, dict(listing, files=kept, rows=written["rows"]), [part["name"]])
    return name


def part_problem(store, part, full=False):
    """Why a committed part does not match its list (None when it does). Cheap unless `full`:
    size, mtime and the footer's CRC-32; the whole SHA-256 when asked or when mtime moved."""
    path = part_path(store, part["name"])
    try:
        stat = os.stat(path)
        if "sha256" not in part:
            return None  # a part committed before parts were sealed
        if stat.st_size != part["size"]:
            return f"{stat.st_size} bytes where its list says {part['size']}"
        if full or stat.st_mtime_ns != part["mtime_ns"]:
            if sha256_of(path) != part["sha256"]:
                return "its SHA-256 is not the one in its list"
        elif footer_crc(path, stat.st_size) != part["footer_crc32"]:
            return "its footer's checksum is not the one in its list"
    except FileNotFoundError:
        return "missing"
    except OSError as error:
        return error.strerror or str(error)
    return None


def record_part_time(store, part):
    """An intact part whose modification time moved (a store copied without its times) gets
    that time in its list, so that the cheap check serves it again instead of its SHA-256."""
    if "sha256" not in part:
        return
    mtime_ns = os.stat(part_path(store, part["name"])).st_mtime_ns
    if mtime_ns != part["mtime_ns"]:
        listing = {k: v for k, v in part.items() if k != "name"}
        write_json_atomically(os.path.join(parts_dir(store), part["name"] + ".json"), dict(listing, mtime_ns=mtime_ns))


def unlisted_parts(store):
    """Parquet files in the parts folder that no list claims."""
    folder = parts_dir(store)
    listed = {n.split(".json")[0] for n in os.listdir(folder) if n.endswith((".json", ".json.pending"))}
    return sorted(n for n in os.listdir(folder) if n.endswith(".parquet") and n[: -len(".parquet")] not in listed)


def check_parts(store_dir):
    """Checks, cheaply, every part a command would read against its list: None when all match,
    else the one line naming the first damaged part and what to do."""
    if not os.path.isdir(parts_dir(store_dir)):
        return None
    try:
        finish_replacements(store_dir, locked=False)
    except OSError:
        pass  # a read-only store: what is left is reported below
    problems = [(p["name"] + ".parquet", part_problem(store_dir, p))
                for p in committed_parts(store_dir, clean=False, lost=True)]
    problems = [(n, why) for n, why in problems if why is not None]
    problems += [(n, "no list names it") for n in unlisted_parts(store_dir)]
    if not problems:
        return None
    name, why = problems[0]
    more = f" (and {len(problems) - 1} more)" if len(problems) > 1 else ""
    return (f"the store's part {os.path.join(parts_dir(store_dir), name)} is damaged: {why}{more}; "
            f"run its-campaign verify --repair {store_dir}")


def node_failure(stderr):
    """What Node said, in one line: DuckDB's own message, or the missing packages."""
    text = stderr.strip()
    if "ERR_MODULE_NOT_FOUND" in text or "Cannot find package" in text:
        return f"the store's Node packages are missing: run `npm ci` in {os.path.dirname(STORE_SCRIPT)}"
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return " ".join(lines) if len(lines) <= 3 else lines[0]


def _run(arguments):
    run = subprocess.run(node_command() + arguments, capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise RuntimeError(node_failure(run.stderr))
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
        raise RuntimeError(node_failure(stderr))


def export(store, target, form, where=None, tz=None):
    """Copies the rows of `messages` (those `where` keeps) into `target` as "parquet" or "csv".
    Returns the rows written."""
    extra = ([] if where is None else ["--where", where]) + _zone(tz)
    return json.loads(_run(["export", store, target, form] + extra))["rows"]
