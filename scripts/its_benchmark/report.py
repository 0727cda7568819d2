"""The report file: what ran, on which host and machine, from which tree, and where it is written."""
import os
import platform
import re
import shlex
import subprocess
import sys

from . import ROOT
from .stacks import plugin_folder_version


def host_version(stack):
    """The version of the host's Wireshark (e.g. "4.4.7")."""
    first = subprocess.run(stack.command(["--version"], pinned=False), capture_output=True, text=True,
                           check=True).stdout.splitlines()[0]
    m = re.search(r"\(Wireshark\) (\S+)", first)
    return m.group(1) if m else first


def sections_run(opts):
    """What the run measured, for the report's file name: "all", or the sections by name."""
    sections = [name for name, skipped in (("instructions", opts.skip_instructions), ("wall", opts.skip_wall),
                                           ("memory", opts.skip_memory), ("fields-wall", opts.skip_fields_wall))
                if not skipped]
    what = ["all"] if len(sections) == 4 else sections or ["values"]
    if opts.quick:
        what.insert(0, "quick")
    if opts.before:
        what.append("before-" + re.sub(r"[^A-Za-z0-9.]+", "-", os.path.basename(os.path.normpath(opts.before))))
    return "-".join(what)


def first_line(path, prefix):
    """The value of the first line of `path` that starts with `prefix`, or None."""
    try:
        with open(path) as f:
            return next((line[len(prefix):].strip().strip('"') for line in f if line.startswith(prefix)), None)
    except OSError:
        return None


def tree_commit():
    """The commit the tree is at, and whether it holds changes; None outside a git checkout."""
    def git(*args):
        return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True, check=True).stdout.strip()
    try:
        commit = git("rev-parse", "--short", "HEAD")
        return commit + (" with changes" if git("status", "--porcelain", "--untracked-files=no") else "")
    except (OSError, subprocess.CalledProcessError):
        return None


def machine_facts():
    cpu = first_line("/proc/cpuinfo", "model name") or platform.processor() or "?"
    memory = first_line("/proc/meminfo", "MemTotal:")
    memory = f"{int(memory.split()[0]) / 2**20:.0f} GiB" if memory else "?"
    system = first_line("/etc/os-release", "PRETTY_NAME=") or platform.system()
    return f"{cpu.lstrip(': ')}, {os.cpu_count()} cores, {memory}; {system}, kernel {platform.release()}"


def command_line():
    build = os.environ.get("BUILD_DIR")
    return " ".join([*([f"BUILD_DIR={shlex.quote(build)}"] if build else []), "scripts/benchmark",
                     *map(shlex.quote, sys.argv[1:])])


def report_text(version, plugin_dir, started, text):
    """The run as a Markdown document: when, on what, how it was called, and what it printed."""
    commit = tree_commit()
    return "\n".join([
        f"# Benchmark of {started:%Y-%m-%d}, Wireshark {version}",
        "",
        f"- Host: Wireshark {version}, plug-in folder {plugin_folder_version(plugin_dir)}",
        f"- Machine: {machine_facts()}",
        f"- Command: `{command_line()}`",
        *([f"- Tree: commit {commit}"] if commit else []),
        "",
        text,
        ""])


def report_path(opts, version, started):
    """--out, or a new dated file in --out-dir."""
    if opts.out:
        return opts.out
    os.makedirs(opts.out_dir, exist_ok=True)
    stem = os.path.join(opts.out_dir, f"{started:%Y-%m-%d}-{version}-{sections_run(opts)}")
    path, n = stem + ".md", 1
    while os.path.exists(path):
        n += 1
        path = f"{stem}-{n}.md"
    return path
