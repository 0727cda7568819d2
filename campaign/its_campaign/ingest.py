"""Ingest: captures checked, batched, exported by tshark and stored part by part.

A batch is a few dozen capture files merged end to end into one pcapng stream (mergecap -a
-I none), so that one tshark reads them all; each file keeps interfaces of its own, and its
frames are a known range of the stream (counted from the file's record headers, or by
capinfos). A file readable only up to an error is read on its own (tshark -r FILE), which keeps
every message before the error; so is every file of a batch that failed, so that one bad file
never costs the others.
"""
import concurrent.futures
import contextlib
import fcntl
import os
import shlex
import shutil
import subprocess
import tempfile
import threading
import time

from . import captures, store

DEFAULT_BATCH_FILES = 50
DEFAULT_BATCH_BYTES = 256 << 20
TOOLS = ("capinfos", "mergecap")
NO_PLUGINS = ("tshark has not loaded the ITS plug-ins (lumo): install the its-dissectors package, or run "
              "tshark-with-plugins: ITS_CAMPAIGN_TSHARK=\"scripts/tshark-with-plugins build/plugins/epan\"")
# A one-frame-less capture: what the start-up check hands tshark.
EMPTY_PCAP = bytes.fromhex("d4c3b2a1020004000000000000000000ffff000001000000")


class Changed(Exception):
    """Files of a batch changed while the batch read them."""


def tshark_command():
    """The tshark to run, with the plug-ins it loads: ITS_CAMPAIGN_TSHARK when set (a command
    line, e.g. one that runs tshark with plug-ins of a build tree), else tshark."""
    return shlex.split(os.environ.get("ITS_CAMPAIGN_TSHARK", "tshark"))


def rows_argument(tshark_filter):
    return "lumo.rows" + (f",{tshark_filter}" if tshark_filter else "")


# The processes the batches run, so that an interrupted ingest ends them at once; each also
# dies with the thread that started it (parent death signal) when ingest is killed.
_children, _children_lock = set(), threading.Lock()
_stopping = threading.Event()


def start(command, **options):
    with _children_lock:
        if _stopping.is_set():
            raise KeyboardInterrupt
        process = subprocess.Popen(store.DIE_WITH_PARENT + command, **options)
        _children.add(process)
    return process


def finished(process):
    with _children_lock:
        _children.discard(process)


def run(command, **options):
    process = start(command, **options)
    try:
        out, err = process.communicate()
    finally:
        finished(process)
    return subprocess.CompletedProcess(command, process.returncode, out, err)


def kill_children():
    """Ends the batches' processes, and starts no more until the run is over."""
    with _children_lock:
        _stopping.set()
        for process in list(_children):
            with contextlib.suppress(OSError):
                process.kill()


def tshark_text(stderr):
    """What tshark printed, on one line, without its warning about running as root."""
    lines = stderr.decode(errors="replace").splitlines()
    return " ".join(line.strip() for line in lines if line.strip() and not line.startswith("Running as user"))


def check_setup(tshark_filter, work):
    """Everything a batch needs, checked once before any: the tools, the store's Node packages,
    tshark with the ITS plug-ins and the filter."""
    for tool in TOOLS:
        if shutil.which(tool) is None:
            raise RuntimeError(f"{tool} is not installed: install Debian's wireshark-common (apt install tshark)")
    store.check_node_packages()
    tshark = tshark_command()
    if shutil.which(tshark[0]) is None:
        raise RuntimeError(f"{tshark[0]} is not installed: apt install tshark, or set ITS_CAMPAIGN_TSHARK")
    empty = os.path.join(work, "empty.pcap")
    with open(empty, "wb") as f:
        f.write(EMPTY_PCAP)
    os.chmod(empty, 0o644)
    check = run(tshark + ["-n", "-q", "-r", empty, "-z", rows_argument(tshark_filter)], stdout=subprocess.PIPE,
                stderr=subprocess.PIPE)
    text = tshark_text(check.stderr)
    if check.stdout.startswith(b"#profile="):
        return
    if 'Invalid -z argument "lumo.rows' in text:
        raise RuntimeError(NO_PLUGINS)
    if tshark_filter and "Filter" in text:
        raise RuntimeError(f"tshark refuses the filter {tshark_filter!r}: {text}; give a display filter "
                           "(tshark -Y syntax)")
    raise RuntimeError(f"tshark cannot export the rows: {text or f'exit {check.returncode}'}")


def part_id(batch):
    return store.part_name(c.sha256 for c in batch)


def write_header(rows_path):
    profile = store.load_profile()
    with open(rows_path, "w", encoding="utf-8") as rows:
        rows.write(f"#profile={profile['profile']}\n" + "\t".join(c["name"] for c in profile["rows"]) + "\n")


def tshark_rows(rows_path, source, tshark_filter, stdin=None):
    """Runs tshark's rows export of `source` ("-" for stdin) into rows_path, written here so
    that a write error is seen (tshark itself ends with 0 on a full disk, its output cut);
    returns (exit code, what tshark printed on standard error)."""
    errors_path = rows_path + ".stderr"
    with open(errors_path, "wb") as errors:
        export = start(tshark_command() + ["-n", "-q", "-r", source, "-z", rows_argument(tshark_filter)],
                       stdin=stdin, stdout=subprocess.PIPE, stderr=errors)
    try:
        with open(rows_path, "wb") as rows:
            out = export.stdout.fileno()
            while chunk := os.read(out, 1 << 20):
                rows.write(chunk)
    except OSError as error:
        export.kill()
        if error.errno in store.STORE_WRITE_ERRORS:
            raise store.write_failure(error, "the batch's rows") from None
        raise
    finally:
        export.stdout.close()
        export.wait()
        finished(export)
    with open(errors_path, "rb") as errors:
        text = tshark_text(errors.read())
    with open(rows_path, "rb") as rows:
        if rows.read(9) != b"#profile=":
            raise RuntimeError(f"tshark: {text or f'exit {export.returncode}: no rows'}")
    return export.returncode, text


def export_merged(inputs, rows_path, tshark_filter):
    """tshark's rows of the capture files merged end to end, into rows_path."""
    merge = start(["mergecap", "-a", "-I", "none", "-F", "pcapng", "-w", "-", *inputs],
                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        code, text = tshark_rows(rows_path, "-", tshark_filter, stdin=merge.stdout)
        merge.stdout.close()
        merge_error = merge.stderr.read().decode(errors="replace")
        merge.wait()
    finally:
        finished(merge)
    if merge.returncode != 0:
        raise RuntimeError(f"mergecap: {merge_error.strip() or f'exit {merge.returncode}'}")
    if code != 0:
        raise RuntimeError(f"tshark: {text or f'exit {code}'}")


def export_alone(capture, rows_path, tshark_filter):
    """tshark's rows of one file read on its own; returns tshark's reason when it stopped at
    an error in the file (the rows before it are kept), else ""."""
    if capture.frames == 0 and capture.status != captures.DAMAGED:
        write_header(rows_path)
        return ""
    code, text = tshark_rows(rows_path, capture.path, tshark_filter)
    if code == 0:
        return ""
    reason = text or f"tshark exit {code}"
    if capture.status == captures.DAMAGED:
        return reason
    raise RuntimeError(reason)


def file_entry(capture, counts, tshark_filter, reason):
    counted = counts.get(capture.path, {"messages": 0, "damaged": 0, "kinds": {}})
    if reason or capture.status == captures.DAMAGED:
        status = captures.DAMAGED
    elif capture.frames == 0:
        status = captures.EMPTY
    elif counted["messages"] == 0:
        status = captures.NO_MESSAGE
    else:
        status = captures.OK
    return {"path": capture.path, "sha256": capture.sha256, "size": capture.size, "mtime_ns": capture.mtime_ns,
            "device": capture.device, "inode": capture.inode, "status": status,
            "reason": reason or (capture.reason if status != captures.OK else ""), "frames": capture.frames,
            "filter": tshark_filter or "", "messages": counted["messages"], "damaged_messages": counted["damaged"],
            "kinds": {k: v for k, v in counted["kinds"].items() if k}}


def commit_batch(batch, store_dir, folder, tshark_filter, keep=None):
    """Exports `batch` (merged, or its one file alone) and commits it as one part; returns
    the files' list entries."""
    rows_path = os.path.join(folder, "rows.tsv")
    reasons = {}
    if len(batch) == 1:
        reasons[batch[0].path] = export_alone(batch[0], rows_path, tshark_filter)
        files = [{"path": batch[0].path, "sha256": batch[0].sha256, "first_frame": 1, "frames": 1 << 62,
                  "first_interface": 0}]
    else:
        # Files without a frame add nothing to the stream (not even an interface).
        merged = [c for c in batch if c.frames > 0]
        if merged:
            export_merged([c.path for c in merged], rows_path, tshark_filter)
        else:
            write_header(rows_path)
        files, first_frame, first_interface = [], 1, 0
        for c in merged:
            files.append({"path": c.path, "sha256": c.sha256, "first_frame": first_frame, "frames": c.frames,
                          "first_interface": first_interface})
            first_frame += c.frames
            first_interface += c.interfaces
    changed = [c for c in batch if not captures.still_the_same(c)]
    if changed:
        raise Changed(changed)
    name = part_id(batch)
    entries = [file_entry(c, {}, tshark_filter, reasons.get(c.path, "")) for c in batch]
    # The part it replaces keeps its other files, rows and list entries alike.
    kept_from_old = [] if keep is None else [
        f for f in store.read_json(os.path.join(store.parts_dir(store_dir), keep[0] + ".json"))["files"]
        if f["sha256"] not in keep[1]]
    listing = {"files": entries + kept_from_old, "filter": tshark_filter or ""}
    _, counts = store.commit_part(store_dir, name, rows_path, files, listing, keep=keep)
    entries = [dict(file_entry(c, counts, tshark_filter, reasons.get(c.path, "")), part=name) for c in batch]
    # The list as committed holds the counts too: the manifest is made from the lists.
    listing_path = os.path.join(store.parts_dir(store_dir), name + ".json")
    committed = store.read_json(listing_path)
    kept = [dict(f, part=name) for f in committed["files"] if f["path"] not in {c.path for c in batch}]
    store.write_json_atomically(listing_path, dict(committed, files=entries + kept))
    return entries


def run_batch(batch, store_dir, tshark_filter=None, keep=None):
    """Checks the batch's files, exports them and commits them as one part: the whole files
    merged (each alone when that fails), a damaged file alone. Runs on any worker: needs
    tshark with the plug-ins, mergecap, capinfos, node and the store folder at the same path.
    Returns {"stored": [entries], "refused": [(path, status, reason)], "bytes": N}."""
    for capture in batch:
        if not capture.status:
            captures.inspect(capture)
    result = {"stored": [], "refused": [(c.path, c.status, c.reason) for c in batch
                                        if c.status == captures.UNREADABLE], "bytes": sum(c.size for c in batch)}
    whole = [c for c in batch if c.status not in (captures.UNREADABLE, captures.DAMAGED)]
    damaged = [c for c in batch if c.status == captures.DAMAGED]
    work = store.work_dir(store_dir)
    os.makedirs(work, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="batch-", dir=work) as folder:
        os.chmod(folder, 0o755)
        if len(whole) > 1:
            whole = commit_merged(whole, store_dir, folder, tshark_filter, keep, result)
        for capture in whole + damaged:  # one bad file never costs the others
            error = try_commit([capture], store_dir, folder, tshark_filter, keep, result)
            if error is not None:
                result["refused"].append(refusal(capture, error))
    return result


def commit_merged(files, store_dir, folder, tshark_filter, keep, result):
    """Commits the files merged as one part, their entries added to `result`. A file that
    changed while it was read is refused and the others are merged again; returns the files
    still to commit one by one (none once stored, all of them when the merged export failed)."""
    while len(files) > 1:
        error = try_commit(files, store_dir, folder, tshark_filter, keep, result)
        if error is None:
            return []
        if not isinstance(error, Changed):
            return files
        moved = error.args[0]
        result["refused"] += [refusal(c, error) for c in moved]
        files = [c for c in files if c not in moved]
    return files


def try_commit(files, store_dir, folder, tshark_filter, keep, result):
    """Commits the files as one part, their entries added to `result`; None when stored, else
    the error that stopped it. A store write error stops everything."""
    try:
        result["stored"] += commit_batch(files, store_dir, folder, tshark_filter, keep)
        return None
    except (store.StoreWriteError, KeyboardInterrupt):
        raise
    except Exception as error:
        if isinstance(error, OSError) and error.errno in store.STORE_WRITE_ERRORS:
            raise store.write_failure(error, "the batch's rows") from None
        return error


def refusal(capture, error):
    if isinstance(error, Changed):
        return (capture.path, captures.CHANGED, captures.CHANGED_WHILE_READ)
    return (capture.path, captures.FAILED, str(error) or type(error).__name__)


def make_batches(pending, batch_files, batch_bytes):
    """Batches of at most `batch_files` files and `batch_bytes` bytes (or one file)."""
    batches, current, size = [], [], 0
    for capture in pending:
        if current and (len(current) >= batch_files or size + capture.size > batch_bytes):
            batches.append(current)
            current, size = [], 0
        current.append(capture)
        size += capture.size
    if current:
        batches.append(current)
    return batches


@contextlib.contextmanager
def executor_for(scheduler, workers):
    """Where the batches run: threads driving the batches' processes on this machine, or a
    Dask cluster ("local" for a local one); either way a concurrent.futures executor, and
    the batches it runs at once."""
    if scheduler is None:
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            yield pool, workers
        return
    try:
        import distributed  # only when asked for: Dask is an optional dependency
    except ImportError:
        raise RuntimeError("--scheduler needs Dask: apt install python3-distributed") from None

    if scheduler == "local":
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                           dashboard_address=None)
        client = distributed.Client(cluster)
    else:
        cluster = None
        try:
            client = distributed.Client(scheduler, timeout=5)
        except (OSError, TimeoutError, ValueError, TypeError) as error:
            text = str(error).splitlines()[0] if str(error) else type(error).__name__
            raise RuntimeError(f"cannot reach the Dask scheduler at {scheduler}: {text}; "
                               "start one with `dask scheduler`") from None
    try:
        yield client.get_executor(pure=False), max(1, sum(client.nthreads().values()))
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


@contextlib.contextmanager
def store_lock(store_dir):
    with open(os.path.join(store_dir, ".lock"), "w", encoding="utf-8") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise RuntimeError(f"another ingest is writing to {store_dir}; wait for it to end") from None
        # What a killed run left: its batches' temporary files.
        shutil.rmtree(store.work_dir(store_dir), ignore_errors=True)
        yield


def open_store(store_dir):
    """Makes the store folder (refusing a folder it may not write; ingest refused a file)."""
    try:
        os.makedirs(store.parts_dir(store_dir), exist_ok=True)
        probe = os.path.join(store_dir, ".probe")
        with open(probe, "w", encoding="utf-8"):
            pass
        os.remove(probe)
    except OSError as error:
        raise RuntimeError(f"cannot write the store folder {store_dir}: {error.strerror or error}; "
                           "name a --to folder you may write") from None


class Progress:
    """Files, MB, rows/s and the time left, on standard error (tqdm when it is there)."""

    def __init__(self, files, total_bytes, quiet):
        self.files_total, self.files, self.rows = files, 0, 0
        self.start = time.monotonic()
        self.bar = None
        if not quiet and files > 0:
            try:
                import tqdm

                self.bar = tqdm.tqdm(total=total_bytes, unit="B", unit_scale=True, unit_divisor=1024,
                                     desc=self._files_text(), dynamic_ncols=True)
            except ImportError:
                pass

    def _files_text(self):
        return f"files {self.files}/{self.files_total}"

    def advance(self, result):
        self.files += len(result["stored"]) + len(result["refused"])
        self.rows += sum(f["messages"] for f in result["stored"])
        if self.bar is not None:
            rate = self.rows / max(time.monotonic() - self.start, 1e-9)
            self.bar.set_description(self._files_text(), refresh=False)
            self.bar.set_postfix_str(f"{rate:,.0f} rows/s", refresh=False)
            self.bar.update(result["bytes"])

    def close(self):
        if self.bar is not None:
            self.bar.close()


def run_batches(executor, slots, batches, store_dir, tshark_filter, progress):
    """Runs every batch, a batch starting whenever one ends (no worker sits on a queue of its
    own while another is idle); returns the results. The first store write error stops all."""
    results = []
    waiting, running = list(reversed(batches)), {}
    try:
        while waiting or running:
            while waiting and len(running) < slots:
                batch = waiting.pop()
                running[executor.submit(run_batch, batch, store_dir, tshark_filter)] = batch
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                batch = running.pop(future)
                try:
                    result = future.result()
                except store.StoreWriteError:
                    raise
                except Exception as error:  # the worker itself failed: the batch is reported
                    result = {"stored": [], "refused": [refusal(c, error) for c in batch], "bytes": 0}
                results.append(result)
                progress.advance(result)
    except BaseException:
        for future in running:
            future.cancel()
        kill_children()
        concurrent.futures.wait(running)
        raise
    return results


def stored_files(store_dir):
    """sha256 -> the file's entry (with its part) and path -> sha256, of the committed parts."""
    by_sha, by_path = {}, {}
    for part in store.committed_parts(store_dir):
        for f in part["files"]:
            f = dict(f, part=part["name"])
            by_sha.setdefault(f["sha256"], f)
            by_path[f["path"]] = f["sha256"]
    return by_sha, by_path


def load_seen(store_dir):
    try:
        return store.read_json(os.path.join(store_dir, "seen.json"))
    except (OSError, ValueError):
        return {}


def ingest(paths, store_dir, workers=None, scheduler=None, batch_files=DEFAULT_BATCH_FILES,
           batch_bytes=DEFAULT_BATCH_BYTES, quiet=False, replace=False, tshark_filter=None):
    """Ingests the captures under `paths` into `store_dir`; returns the report (a dict)."""
    workers = workers or os.cpu_count() or 1
    store_dir = os.path.abspath(store_dir)
    found = captures.find_captures(paths)
    if os.path.exists(store_dir) and not os.path.isdir(store_dir):
        raise RuntimeError(f"--to {store_dir} is a file, not a store folder; name a folder (it is made if need be)")
    with tempfile.TemporaryDirectory(prefix="its-campaign-check-") as check_folder:
        os.chmod(check_folder, 0o755)
        check_setup(tshark_filter, check_folder)
    with contextlib.ExitStack() as stack:
        # The cluster first: an unreachable scheduler is refused before the store is made.
        executor, slots = stack.enter_context(executor_for(scheduler, workers))
        open_store(store_dir)
        stack.enter_context(store_lock(store_dir))
        return ingest_into(found, store_dir, executor, slots, workers, batch_files, batch_bytes, quiet, replace,
                           tshark_filter)


def ingest_into(found, store_dir, executor, slots, workers, batch_files, batch_bytes, quiet, replace,
                tshark_filter):
    """ingest() once the executor is started and the store locked."""
    problem = store.check_parts(store_dir)
    if problem:
        raise store.DamagedStore(problem)
    seen = load_seen(store_dir)
    report = {"store": store_dir, "filter": tshark_filter or "", "files_found": len(found), "stored": [],
              "refused": [], "skipped": [], "same_content": [], "replaced": [], "batch_seconds": 0.0,
              "interrupted": False}
    progress = None
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            identified = list(pool.map(lambda p: captures.identify(p, seen), found))
            pending, replacing = classify(identified, store_dir, seen, replace, report)
        # Few files still keep every worker busy.
        per_batch = max(1, min(batch_files, -(-len(pending) // workers)))
        batches = make_batches(pending, per_batch, batch_bytes)
        progress = Progress(len(pending) + len(replacing), sum(c.size for c in pending + replacing), quiet)
        started = time.monotonic()
        for result in run_batches(executor, slots, batches, store_dir, tshark_filter, progress):
            add_result(report, result)
        for c in replacing:  # one at a time: each rewrites the part that holds the old content
            by_sha, by_path = stored_files(store_dir)
            old = by_sha[by_path[c.path]]
            result = run_batch([c], store_dir, tshark_filter, keep=(old["part"], [old["sha256"]]))
            add_result(report, result)
            report["replaced"] += [f["path"] for f in result["stored"]]
            progress.advance(result)
        report["batch_seconds"] = time.monotonic() - started
    except KeyboardInterrupt:
        kill_children()
        report["interrupted"] = True
    finally:
        _stopping.clear()
        if progress is not None:
            progress.close()
        shutil.rmtree(store.work_dir(store_dir), ignore_errors=True)
        with contextlib.suppress(OSError, store.StoreWriteError):
            store.write_json_atomically(os.path.join(store_dir, "seen.json"), seen)
            write_manifest(store_dir, report, seen)
    return report


def add_result(report, result):
    report["stored"] += result["stored"]
    report["refused"] += result["refused"]


def classify(identified, store_dir, seen, replace, report):
    """The files to ingest and those to store in place of an older content of their path;
    the others go into the report (already stored, same content, refused)."""
    by_sha, by_path = stored_files(store_dir)
    pending, replacing, taken = [], [], set()
    for c in identified:
        if c.sha256:
            seen[c.path] = c.key() + [c.sha256]
        if c.status:
            report["refused"].append((c.path, c.status, c.reason))
        elif c.sha256 in by_sha:
            report["skipped"].append(c.path)
        elif c.path in by_path:
            if replace:
                replacing.append(c)
            else:
                report["refused"].append((c.path, "changed since stored", "new content under a path already "
                                          "stored; ingest --replace to store it in place of the old"))
        elif c.sha256 in taken:
            report["same_content"].append(c.path)  # a copy of a file of this run: stored once
        else:
            taken.add(c.sha256)
            pending.append(c)
    return pending, replacing


def write_manifest(store_dir, report, seen):
    """manifest.json: every file stored (with its part, counts, filter and the other paths of
    the same content), every part with its seal, and the files this run could not store."""
    parts = store.committed_parts(store_dir)
    files = []
    by_sha = {}
    for part in parts:
        for f in part["files"]:
            entry = dict(f, part=part["name"], duplicates=[])
            by_sha[f["sha256"]] = entry
            files.append(entry)
    for path, value in sorted(seen.items()):
        entry = by_sha.get(value[4])
        if entry is not None and path != entry["path"] and os.path.exists(path):
            entry["duplicates"].append(path)
    store.write_json_atomically(os.path.join(store_dir, "manifest.json"), {
        "profile": store.load_profile()["profile"],
        "files": files,
        "parts": [{"part": p["name"], "rows": p.get("rows"), "sha256": p.get("sha256"), "size": p.get("size"),
                   "filter": p.get("filter", "")} for p in parts],
        "not_stored": [{"path": p, "status": s, "reason": r} for p, s, r in report["refused"]],
        "unreadable": [{"path": p, "reason": r} for p, s, r in report["refused"] if s == captures.UNREADABLE],
        "failed": [{"path": p, "reason": r} for p, s, r in report["refused"] if s == captures.FAILED],
    })


def remove(store_dir, targets, quiet=True):
    """Removes the rows of the files named by path or SHA-256; returns the report."""
    store_dir = os.path.abspath(store_dir)
    if not os.path.isdir(store.parts_dir(store_dir)):
        raise RuntimeError(f"no store at {store_dir} (its-campaign ingest ... --to {store_dir})")
    store.check_node_packages()
    with store_lock(store_dir):
        parts = store.committed_parts(store_dir)
        wanted = {os.path.abspath(t) if not is_sha256(t) else t for t in targets}
        removed, by_part = [], {}
        for part in parts:
            for f in part["files"]:
                if f["path"] in wanted or f["sha256"] in wanted:
                    by_part.setdefault(part["name"], (part, set()))[1].add(f["sha256"])
                    removed.append(f["path"])
                    wanted.discard(f["path"])
                    wanted.discard(f["sha256"])
        for part, shas in by_part.values():
            problem = store.part_problem(store_dir, part, full=True)
            if problem:
                raise store.DamagedStore(f"the store's part {store.part_path(store_dir, part['name'])} is damaged: "
                                         f"{problem}; run its-campaign verify --repair {store_dir}")
            store.remove_files(store_dir, part, shas)
        seen = {p: v for p, v in load_seen(store_dir).items() if p not in removed}
        store.write_json_atomically(os.path.join(store_dir, "seen.json"), seen)
        report = {"store": store_dir, "removed": removed, "not_found": sorted(wanted), "refused": []}
        write_manifest(store_dir, report, seen)
    return report


def is_sha256(text):
    return len(text) == 64 and all(c in "0123456789abcdef" for c in text.lower())


def verify(store_dir, repair=False, workers=None, quiet=True):
    """Checks every part in full against its list; with `repair`, the files of a damaged or
    missing part are ingested again (those still on disk with the same SHA-256)."""
    store_dir = os.path.abspath(store_dir)
    if not os.path.isdir(store.parts_dir(store_dir)):
        raise RuntimeError(f"no store at {store_dir} (its-campaign ingest ... --to {store_dir})")
    folder = store.parts_dir(store_dir)
    again = {}  # filter -> the files to ingest again with it
    with store_lock(store_dir) if repair else contextlib.nullcontext():
        if repair:
            store.finish_replacements(store_dir)
        parts = store.committed_parts(store_dir, clean=repair, lost=True)
        damaged = []
        for part in parts:
            problem = store.part_problem(store_dir, part, full=True)
            if problem:
                damaged.append((part, problem))
            elif repair:
                store.record_part_time(store_dir, part)
        unlisted = store.unlisted_parts(store_dir)
        report = {"store": store_dir, "parts": len(parts), "damaged": [(p["name"], why) for p, why in damaged],
                  "unlisted": unlisted, "repaired": [], "lost": []}
        if not repair:
            return report
        for part, _ in damaged:
            for f in part["files"]:
                try:
                    same = os.path.isfile(f["path"]) and store.sha256_of(f["path"]) == f["sha256"]
                except OSError:
                    same = False
                if same:
                    again.setdefault(f.get("filter") or None, []).append(f["path"])
                else:
                    report["lost"].append(f["path"])
            store.delete_part(store_dir, part["name"])
        for name in unlisted:
            os.replace(os.path.join(folder, name), os.path.join(folder, name + ".removed"))
            store.finish_replacements(store_dir)
    for tshark_filter, paths in again.items():
        result = ingest(paths, store_dir, workers=workers, quiet=quiet, tshark_filter=tshark_filter)
        report["repaired"] += [f["path"] for f in result["stored"]]
        report["lost"] += [p for p, _, _ in result["refused"]]
    return report
