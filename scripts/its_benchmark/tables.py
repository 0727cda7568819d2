"""The report's tables and lines, made from the measurements."""
import concurrent.futures

from .captures import CAM_FIELDS, CAPTURES, MEMORY_CAPTURES, SARV_FIELDS, capture
from .measure import fields_wall, peak_rss_kib


def ratio(ours, ours_floor, host, host_floor):
    h = host - host_floor
    return (ours - ours_floor) / h if h > 0 else float("nan")


def fmt_ratio(r):
    return "—" if r is None or r != r else f"{r:.2f}"


def same_values_line(problems):
    if problems:
        return f"Values differ between the stacks on: {', '.join(problems)}"
    return "Both stacks decode the CAM, SARV and signed captures value for value."


class PassTable:
    """Instructions and wall time per frame, capture by capture and pass by pass."""

    def __init__(self, instructions, wall, sizes, counted, before):
        self.instructions, self.wall, self.sizes = instructions, wall, sizes
        self.counted, self.before = counted, before

    def per_frame(self, name, title, key):
        small, large = self.sizes.cg_small, self.sizes.cg_large
        table = self.instructions
        return (table[(name, title, key, large)] - table[(name, title, key, small)]) / (large - small)

    def before_cells(self, name, title, o, of):
        if not self.before:
            return ""
        if not self.counted:
            return " | — | —"
        b = self.per_frame(name, title, "before")
        bf = self.per_frame(name, title, "before floor")
        return f" | {b:,.0f} (floor {bf:,.0f}) | {fmt_ratio(ratio(o, of, b, bf))}"

    def instruction_cells(self, name, title, host_field):
        if not self.counted:
            return "— | — | — | —" + self.before_cells(name, title, 0, 0)
        o = self.per_frame(name, title, "ours")
        of = self.per_frame(name, title, "ours floor")
        if host_field is not None:
            h = self.per_frame(name, title, "host")
            hf = self.per_frame(name, title, "host floor")
            return (f"{o:,.0f} | {h:,.0f} | {of:,.0f} / {hf:,.0f} | {fmt_ratio(ratio(o, of, h, hf))}"
                    + self.before_cells(name, title, o, of))
        return f"{o:,.0f} (+{o - of:,.0f} over the floor) | — | {of:,.0f} | —" + self.before_cells(name, title, o, of)

    def wall_cells(self, name, title, host_field):
        wall = self.wall
        if (name, title, "ours") not in wall:
            return "— | — | —"
        wo, wof = wall[(name, title, "ours")], wall[(name, title, "ours floor")]
        if host_field is None:
            return f"{wo:.1f} (floor {wof:.1f}) | — | —"
        wh, whf = wall[(name, title, "host")], wall[(name, title, "host floor")]
        return f"{wo:.1f} | {wh:.1f} | {fmt_ratio(ratio(wo, wof, wh, whf))}"

    def lines(self, modes):
        sizes = self.sizes
        before_head = " | before | ours ÷ before" if self.before else ""
        lines = ["",
                 f"Instructions per frame (callgrind, median of {sizes.cg_repeats}, {sizes.cg_large} minus "
                 f"{sizes.cg_small} frames); ours / host over the floor; wall time µs per frame (median of "
                 f"{sizes.repeats}, {sizes.wall_large} minus {sizes.wall_small} frames) and its ratio over the floor.",
                 "",
                 "| capture | pass | ours | host | floor (ours / host) | ours ÷ host" + before_head
                 + " | wall ours | wall host | wall ÷ |",
                 "|---|---|---|---|---|---|" + ("---|---|" if self.before else "") + "---|---|---|"]
        for name, label, host_field, _ in CAPTURES:
            for title, _ in modes:
                lines.append(f"| {label} | `{title}` | {self.instruction_cells(name, title, host_field)} "
                             f"| {self.wall_cells(name, title, host_field)} |")
        return lines


def memory_lines(stacks, work, sizes):
    """The peak memory of `-T fields -e <latitude>` over both sizes and its growth per frame."""
    lines = ["", f"Peak memory (KiB) over {sizes.mem_small:,} and {sizes.mem_large:,} frames, `-T fields -e <latitude>`:",
             "", "| capture | stack | peak, small | peak, large | growth (bytes per frame) |", "|---|---|---|---|---|"]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        jobs = {}
        for name in MEMORY_CAPTURES:
            for key in ("ours", "host"):
                field = "cam.latitude" if key == "ours" else "itsv1.latitude"
                for n in (sizes.mem_small, sizes.mem_large):
                    args = ["-r", capture(work, name, n), "-T", "fields", "-e", field]
                    jobs[(name, key, n)] = pool.submit(peak_rss_kib, stacks[key], args)
        for name in MEMORY_CAPTURES:
            for key in ("ours", "host"):
                small = jobs[(name, key, sizes.mem_small)].result()
                large = jobs[(name, key, sizes.mem_large)].result()
                growth = (large - small) * 1024 / (sizes.mem_large - sizes.mem_small)
                lines.append(f"| {name} | {key} | {small:,} | {large:,} | {growth:.2f} |")
    return lines


def fields_wall_lines(stacks, work, sizes, cpus):
    """The table of the fields wall time, and the captures on which the two stacks' outputs differ."""
    rows, differing = fields_wall(stacks, work, sizes.fields_frames, sizes.fields_pairs)
    lines = ["",
             f"`-T fields` with ten message fields: whole-process wall time and user CPU seconds, median "
             f"of {sizes.fields_pairs} pairs (ours and the host's back to back, in turned order); the ratios "
             f"pair by pair, their median (min–max)" + (f"; tshark pinned to cores {cpus}" if cpus else "") + ".",
             "",
             "| capture | fields | frames | wall ours (s) | wall host (s) | ours ÷ host "
             "| CPU ours (s) | CPU host (s) | CPU ours ÷ host |",
             "|---|---|---|---|---|---|---|---|---|",
             *rows,
             ""]
    for title, fields in (("CAM", CAM_FIELDS), ("SARV", SARV_FIELDS)):
        lines.append(f"{title} fields, ours: {' '.join(o for o, _ in fields)}; "
                     f"the host's: {' '.join(h for _, h in fields)}")
    if differing:
        lines.append(f"Outputs of the two stacks differ on: {', '.join(differing)}")
    else:
        lines.append("The two stacks' outputs are byte-identical (SHA-256) on every run.")
    return lines, differing
