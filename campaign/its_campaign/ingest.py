"""Ingest: captures checked, batched, exported by tshark and stored part by part.

A batch is a few dozen capture files merged end to end into one pcapng stream (mergecap -a
-I none), so that one tshark reads them all; each file keeps interfaces of its own, and its
frames are a known range of the stream. A file readable only up to an error is first copied
up to that error (editcap), since mergecap stops at such a file and drops the files after it.
"""
import concurrent.futures
import contextlib
import fcntl
import hashlib
import os
import shlex
import subprocess
import tempfile
import time

from . import captures, store

DEFAULT_BATCH_FILES = 50
DEFAULT_BATCH_BYTES = 256 << 20


def tshark_command():
    """The tshark to run, with the plug-ins it loads: ITS_CAMPAIGN_TSHARK when set (a command
    line, e.g. one that runs tshark with plug-ins of a build tree), else tshark."""
    return shlex.split(os.environ.get("ITS_CAMPAIGN_TSHARK", "tshark"))


def part_id(batch):
    digest = hashlib.sha256("\n".join(c.sha256 for c in batch).encode()).hexdigest()
    return digest[:24]


def readable_copy(capture, folder, index):
    """A file mergecap reads to its end: the capture itself, or its frames up to the error."""
    if capture.status != captures.TRUNCATED:
        return capture.path
    copy = os.path.join(folder, f"cut-{index}.pcapng")
    subprocess.run(["editcap", "-F", "pcapng", capture.path, copy], capture_output=True, check=False)
    return copy


def export_rows(inputs, rows_path):
    """tshark's rows of the capture files merged end to end, into rows_path."""
    if not inputs:
        profile = store.load_profile()
        with open(rows_path, "w", encoding="utf-8") as rows:
            rows.write(f"#profile={profile['profile']}\n" + "\t".join(c["name"] for c in profile["rows"]) + "\n")
        return
    with open(rows_path, "wb") as rows:
        merge = subprocess.Popen(["mergecap", "-a", "-I", "none", "-F", "pcapng", "-w", "-", *inputs],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        export = subprocess.run(tshark_command() + ["-n", "-q", "-r", "-", "-z", "lumo.rows"], stdin=merge.stdout,
                                stdout=rows, stderr=subprocess.PIPE, check=False)
        merge.stdout.close()
        merge_error = merge.stderr.read().decode(errors="replace")
        merge.wait()
    if merge.returncode != 0:
        raise RuntimeError(f"mergecap: {merge_error.strip()}")
    if export.returncode != 0:
        raise RuntimeError(f"tshark: {export.stderr.decode(errors='replace').strip()}")


def run_batch(batch, store_dir):
    """Exports one batch and commits it as one part. Runs on any worker: needs tshark with
    the plug-ins, mergecap, editcap, node and the store folder at the same path."""
    # Files without a frame add nothing to the stream (not even an interface).
    merged = [c for c in batch if c.frames > 0]
    with tempfile.TemporaryDirectory(prefix="its-campaign-") as folder:
        os.chmod(folder, 0o755)
        rows_path = os.path.join(folder, "rows.tsv")
        export_rows([readable_copy(c, folder, i) for i, c in enumerate(merged)], rows_path)
        files, first_frame, first_interface = [], 1, 0
        for c in merged:
            files.append({"path": c.path, "sha256": c.sha256, "first_frame": first_frame, "frames": c.frames,
                          "first_interface": first_interface})
            first_frame += c.frames
            first_interface += c.interfaces
        listing = {"files": [{"path": c.path, "sha256": c.sha256, "status": c.status, "reason": c.reason,
                              "frames": c.frames, "size": c.size} for c in batch]}
        rows = store.commit_part(store_dir, part_id(batch), rows_path, files, listing)
    return {"rows": rows, "files": len(batch), "bytes": sum(c.size for c in batch)}


def make_batches(pending, batch_files, batch_bytes):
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
    import distributed  # only when asked for: Dask is an optional dependency

    if scheduler == "local":
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                           dashboard_address=None)
        client = distributed.Client(cluster)
    else:
        cluster, client = None, distributed.Client(scheduler)
    try:
        yield client.get_executor(pure=False), max(1, sum(client.nthreads().values()))
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


@contextlib.contextmanager
def store_lock(store_dir):
    os.makedirs(store_dir, exist_ok=True)
    with open(os.path.join(store_dir, ".lock"), "w", encoding="utf-8") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise RuntimeError(f"another ingest is writing to {store_dir}") from None
        yield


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
        self.files += result["files"]
        self.rows += result["rows"]
        if self.bar is not None:
            rate = self.rows / max(time.monotonic() - self.start, 1e-9)
            self.bar.set_description(self._files_text(), refresh=False)
            self.bar.set_postfix_str(f"{rate:,.0f} rows/s", refresh=False)
            self.bar.update(result["bytes"])

    def close(self):
        if self.bar is not None:
            self.bar.close()


def check_all(paths, workers):
    found, missing = captures.find_captures(paths)
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        checked = list(pool.map(captures.check_capture, found))
    return checked + missing


def classify(checked, done):
    """The checked files split by what ingest does with them: (pending, skipped, same
    content, unreadable, empty, truncated); `done` holds the SHA-256 of the stored files."""
    pending, skipped, same_content, bad, empty, truncated = [], [], [], [], [], []
    taken = set()
    for c in checked:
        if c.status == captures.UNREADABLE:
            bad.append(c)
            continue
        if c.sha256 in done:
            skipped.append(c)
            continue
        if c.sha256 in taken:
            same_content.append(c)  # a copy of a file of this run: its frames are stored once
            continue
        taken.add(c.sha256)
        pending.append(c)
        if c.status == captures.EMPTY:
            empty.append(c)
        elif c.status == captures.TRUNCATED:
            truncated.append(c)
    return pending, skipped, same_content, bad, empty, truncated


def run_batches(executor, slots, batches, store_dir, progress):
    """Runs every batch; returns the failed batches with their errors, and the rows stored."""
    failures, rows = [], 0
    # A batch starts whenever one ends, wherever it runs: no worker is handed a queue of its
    # own to sit on while another is idle.
    waiting, running = list(reversed(batches)), {}
    while waiting or running:
        while waiting and len(running) < slots:
            batch = waiting.pop()
            running[executor.submit(run_batch, batch, store_dir)] = batch
        finished, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
        for future in finished:
            batch = running.pop(future)
            try:
                result = future.result()
            except Exception as error:  # a batch that failed is reported, the rest goes on
                failures.append((batch, str(error)))
                continue
            rows += result["rows"]
            progress.advance(result)
    return failures, rows



def ingest(paths, store_dir, workers=None, scheduler=None, batch_files=DEFAULT_BATCH_FILES,
           batch_bytes=DEFAULT_BATCH_BYTES, quiet=False):
    """Ingests the captures under `paths` into `store_dir`; returns the report (a dict)."""
    workers = workers or os.cpu_count() or 1
    store_dir = os.path.abspath(store_dir)
    with store_lock(store_dir):
        os.makedirs(store.parts_dir(store_dir), exist_ok=True)
        done = {}
        for part in store.committed_parts(store_dir):
            for f in part["files"]:
                done.setdefault(f["sha256"], f)
        # The files are checked while the executor starts (a Dask cluster takes seconds).
        with concurrent.futures.ThreadPoolExecutor(max_workers=1) as background:
            checking = background.submit(check_all, paths, workers)
            progress, failures, rows, batch_seconds = None, [], 0, 0.0
            try:
                with executor_for(scheduler, workers) as (executor, slots):
                    checked = checking.result()
                    pending, skipped, same_content, bad, empty, truncated = classify(checked, done)
                    # Few files still keep every worker busy.
                    per_batch = max(1, min(batch_files, -(-len(pending) // workers)))
                    batches = make_batches(pending, per_batch, batch_bytes)
                    progress = Progress(len(pending), sum(c.size for c in pending), quiet)
                    started = time.monotonic()
                    failures, rows = run_batches(executor, slots, batches, store_dir, progress)
                    batch_seconds = time.monotonic() - started
            finally:
                if progress is not None:
                    progress.close()
        report = {
            "store": store_dir,
            "files_found": len(checked),
            "files_ingested": len(pending) - sum(len(b) for b, _ in failures),
            "files_skipped": [c.path for c in skipped],
            "same_content": [c.path for c in same_content],
            "rows": rows,
            "batch_seconds": batch_seconds,
            "truncated": [(c.path, c.reason) for c in truncated],
            "empty": [c.path for c in empty],
            "unreadable": [(c.path, c.reason) for c in bad],
            "failed": [(c.path, error) for batch, error in failures for c in batch],
        }
        write_manifest(store_dir, report)
    return report


def write_manifest(store_dir, report):
    files = [f for part in store.committed_parts(store_dir) for f in part["files"]]
    store.write_json_atomically(os.path.join(store_dir, "manifest.json"), {
        "profile": store.load_profile()["profile"],
        "files": files,
        "unreadable": [{"path": p, "reason": r} for p, r in report["unreadable"]],
        "failed": [{"path": p, "reason": r} for p, r in report["failed"]],
    })
