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


def query(store, sql, csv=False):
    """Runs SQL over the table `messages`: (columns, rows), or the CSV text with csv=True."""
    run = subprocess.run(node_command() + ["query", store, sql] + (["--csv"] if csv else []), capture_output=True,
                         text=True, check=False)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.strip())
    if csv:
        return run.stdout
    result = json.loads(run.stdout)
    return result["columns"], result["rows"]
