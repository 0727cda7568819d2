"""The measurements: callgrind's instructions, wall time, peak memory, and the runs that check the
stacks' outputs against each other."""
import concurrent.futures
import hashlib
import os
import re
import statistics
import subprocess
import tempfile
import time

from .captures import CAPTURES, FIELDS_WALL, LABELS, SAME_VALUES, capture, mode_args


def callgrind_instructions(stack, args, work):
    out = tempfile.mktemp(dir=work, suffix=".callgrind")
    # Instruction counts do not depend on load: these runs are spread over every core.
    cmd = stack.command(args, wrapper=["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"],
                        pinned=False)
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(out) as f:
        text = f.read()
    os.unlink(out)
    m = re.search(r"^(?:summary|totals):\s*(\d+)", text, re.M)
    return int(m.group(1))


def wall_seconds(stack, args):
    start = time.perf_counter()
    subprocess.run(stack.command(args), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def peak_rss_kib(stack, args):
    proc = subprocess.Popen(stack.command(args), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        raise RuntimeError(f"tshark failed: {args}")
    return usage.ru_maxrss


def timed_run(stack, args, out):
    """Whole-process wall time and user CPU seconds of one run, its output written to `out`."""
    with open(out, "wb") as f:
        start = time.perf_counter()
        proc = subprocess.Popen(stack.command(args), stdout=f, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        raise RuntimeError(f"tshark failed: {args}")
    return wall, usage.ru_utime


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def first_line_filled(path, fields):
    """The output's first line has a value for every field (the names are not misspelt)."""
    with open(path, "rb") as f:
        values = f.readline().rstrip(b"\n").split(b"\t")
    return len(values) == fields and all(values)


def fields_wall(stacks, work, frames, pairs):
    """Paired runs of `-T fields` with ten message fields, ours and the host's back to back.

    Returns the table rows and the captures on which the outputs differ."""
    rows, problems = [], []
    for name, title, fields in FIELDS_WALL:
        pcap = capture(work, name, frames)
        args = {"ours": ["-r", pcap, "-T", "fields", *[a for o, _ in fields for a in ("-e", o)]],
                "host": ["-r", pcap, "-T", "fields", *[a for _, h in fields for a in ("-e", h)]]}
        samples = {"ours": [], "host": []}
        digests = set()
        for i in range(pairs):
            # Each pair in turned order, so that neither stack always runs on what the other left.
            for key in ("ours", "host") if i % 2 == 0 else ("host", "ours"):
                out = os.path.join(work, f"fields-{key}.txt")
                samples[key].append(timed_run(stacks[key], args[key], out))
                digests.add(file_digest(out))
                if not first_line_filled(out, len(fields)):
                    problems.append(f"{name} ({key}: fields without a value)")
                os.unlink(out)
        if len(digests) != 1:
            problems.append(name)
        wall = [o[0] / h[0] for o, h in zip(samples["ours"], samples["host"])]
        cpu = [o[1] / h[1] for o, h in zip(samples["ours"], samples["host"])]

        def median_of(key, index):
            return statistics.median(s[index] for s in samples[key])

        rows.append(f"| {LABELS[name]} | {title} | {frames:,} | {median_of('ours', 0):.2f} | {median_of('host', 0):.2f} "
                    f"| {statistics.median(wall):.2f} ({min(wall):.2f}–{max(wall):.2f}) "
                    f"| {median_of('ours', 1):.2f} | {median_of('host', 1):.2f} "
                    f"| {statistics.median(cpu):.2f} ({min(cpu):.2f}–{max(cpu):.2f}) |")
    return rows, sorted(set(problems))


def check_same_values(stacks, work, frames):
    """Both stacks decode the comparable captures value for value."""
    problems = []
    for name, fields in SAME_VALUES.items():
        ours_fields = [o for o, h in fields if h]
        host_fields = [h for o, h in fields if h]
        pcap = capture(work, name, frames)
        ours = subprocess.run(stacks["ours"].command(["-r", pcap, "-T", "fields", *sum([["-e", f] for f in ours_fields], [])]),
                              capture_output=True, text=True, check=True).stdout
        host = subprocess.run(stacks["host"].command(["-r", pcap, "-T", "fields", *sum([["-e", f] for f in host_fields], [])]),
                              capture_output=True, text=True, check=True).stdout
        if ours != host or not ours.strip():
            problems.append(name)
    return problems


def stack_field(key, host_field, ours_field):
    """The capture's message filter in the fields of that stack."""
    return host_field if key.startswith("host") else ours_field


def count_instructions(stacks, work, modes, sizes, workers):
    """Callgrind's instructions of every capture, pass and stack over both sizes of capture."""
    # Callgrind runs go in parallel: instruction counts do not depend on load.
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for name, _, host_field, ours_field in CAPTURES:
            for title, template in modes:
                for key, stack in stacks.items():
                    if host_field is None and key.startswith("host"):
                        continue
                    field = stack_field(key, host_field, ours_field)
                    for n in (sizes.cg_small, sizes.cg_large):
                        args = ["-r", capture(work, name, n), *mode_args(template, field)]
                        for rep in range(sizes.cg_repeats):
                            jobs[(name, title, key, n, rep)] = pool.submit(callgrind_instructions, stack, args, work)
    # Now and then one run of a command counts millions of instructions more than its
    # repeats do, which over 5000 frames moves a figure by thousands; the median of
    # the repeats leaves such a run out.
    return {(name, title, key, n): statistics.median(jobs[(name, title, key, n, r)].result()
                                                     for r in range(sizes.cg_repeats))
            for (name, title, key, n, rep) in jobs if rep == 0}


def measure_wall(stacks, work, modes, sizes):
    """Wall time µs per frame of every capture, pass and stack but the earlier build's."""
    wall = {}
    # Back to back, one run at a time: ours, the host's, both floors, in turn.
    for name, _, host_field, ours_field in CAPTURES:
        for title, template in modes:
            samples = {key: [] for key in stacks}
            for _ in range(sizes.repeats):
                for key, stack in stacks.items():
                    if (host_field is None and key.startswith("host")) or key.startswith("before"):
                        continue
                    field = stack_field(key, host_field, ours_field)
                    t = [wall_seconds(stack, ["-r", capture(work, name, n), *mode_args(template, field)])
                         for n in (sizes.wall_small, sizes.wall_large)]
                    samples[key].append((t[1] - t[0]) / (sizes.wall_large - sizes.wall_small) * 1e6)
            for key, values in samples.items():
                if values:
                    wall[(name, title, key)] = statistics.median(values)
    return wall
