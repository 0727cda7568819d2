"""The stacks tshark runs with, each in a private HOME that holds its plug-ins or none."""
import os
import subprocess

from . import ROOT
from .captures import CAM_FIELDS, HOST_RENAMED, SAME_VALUES, SARV_FIELDS

NOBODY = 65534


class Stack:
    """A way to run tshark: with a HOME that holds our plug-ins, or an empty one."""

    def __init__(self, name, home, disabled, cpus=None, options=()):
        self.name = name
        self.home = home
        self.disabled = disabled
        self.cpus = cpus
        self.options = list(options)  # preference settings, PREF:VALUE as tshark's -o takes them

    def command(self, args, wrapper=(), pinned=True):
        """tshark with `args`; pinned to the chosen cores unless `pinned` is off."""
        base = []
        if os.getuid() == 0:
            # tshark ignores personal plug-ins as root.
            base = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
        if pinned and self.cpus:
            base += ["taskset", "--cpu-list", self.cpus]
        disable = [a for p in self.disabled for a in ("--disable-protocol", p)]
        options = [a for o in self.options for a in ("-o", o)]
        return base + ["env", f"HOME={self.home}", *wrapper, "tshark", *disable, *options, *args]


def plugin_folder_version(plugin_dir):
    """The host's plug-in folder version ("4.4") that a build's plug-ins were made for."""
    return subprocess.run([os.path.join(ROOT, "scripts", "plugin-folder-version"), plugin_dir], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.strip()


def tshark_home(parent, plugin_dir, folder_version=None):
    """A private HOME with the plug-ins of `plugin_dir` (none: the host's own stack only), made by
    scripts/tshark-home; the plug-in folder version is that build's, or `folder_version` for a
    build that wrote none."""
    cmd = [os.path.join(ROOT, "scripts", "tshark-home")]
    if folder_version:
        cmd += ["--folder-version", folder_version]
    cmd.append(parent)
    if plugin_dir:
        cmd.append(plugin_dir)
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True).stdout.strip()


def make_stacks(work, plugin_dir, before, cpus, ours_options=()):
    """Ours (with the preference settings `ours_options`), the host's, each with its floor
    (GeoNetworking disabled), and with `before` that build's plug-ins and their floor."""
    ours_home = tshark_home(work, plugin_dir)
    host_home = tshark_home(work, None)
    stacks = {
        "ours": Stack("ours", ours_home, [], cpus, ours_options),
        "ours floor": Stack("ours floor", ours_home, ["lumo", "gnw"], cpus, ours_options),
        "host": Stack("host", host_home, [], cpus),
        "host floor": Stack("host floor", host_home, ["gnw"], cpus),
    }
    if before:
        # Instruction counts only: the same passes on an earlier build's plug-ins.
        before_home = tshark_home(work, os.path.join(before, "plugins/epan"), plugin_folder_version(plugin_dir))
        stacks["before"] = Stack("before", before_home, [], cpus)
        stacks["before floor"] = Stack("before floor", before_home, ["lumo", "gnw"], cpus)
    return stacks


def use_host_field_names(stack):
    """Puts the names this host registers into the tables of the host's fields."""
    listed = subprocess.run(stack.command(["-G", "fields"]), capture_output=True, text=True, check=True).stdout
    registered = {line.split("\t")[2] for line in listed.splitlines() if line.startswith("F\t")}

    def named(field):
        return next((f for f in HOST_RENAMED.get(field, (field,)) if f in registered), field)

    tables = {id(t): t for t in [*SAME_VALUES.values(), CAM_FIELDS, SARV_FIELDS]}
    for table in tables.values():
        table[:] = [(ours, named(host) if host else host) for ours, host in table]
