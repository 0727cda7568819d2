"""The captures the benchmark writes, the passes it runs over them and the fields it compares."""
import os
import subprocess


# Captures: name, the host's message latitude filter (None: the host does not decode it, the
# capture is measured against the floor alone), our message field for -Y.
CAPTURES = [
    ("cam", "unsecured CAM", "itsv1.latitude > 0", "cam.latitude > 0"),
    ("sarv", "unsecured SARV (GeoBroadcast)", "itsv1.latitude > 0", "sarv.latitude > 0"),
    ("cam-equipped", "CAM, every container", "itsv1.latitude > 0", "cam.latitude > 0"),
    ("sarv-detailed", "SARV, every container", "itsv1.latitude > 0", "sarv.latitude > 0"),
    ("signed-cam-digest", "signed CAM (digest signer)", "itsv1.latitude > 0", "cam.latitude > 0"),
    ("signed-cam-certificate", "signed CAM with a certificate", "itsv1.latitude > 0", "cam.latitude > 0"),
    ("map", "MAP", None, "map.lat > 0"),
    ("spat", "SPAT", None, "spat.moy > 0"),
    ("map-junction", "MAP, three intersections of eight lanes", None, "map.lat > 0"),
    ("spat-busy", "SPAT, twelve signal groups", None, "spat.moy > 0"),
]

LABELS = {name: label for name, label, _, _ in CAPTURES}

# Passes: column title, tshark arguments (FIELD stands for the capture's message filter).
MODES = [
    ("-V", ["-V"]),
    ("-T fields -e frame.number", ["-T", "fields", "-e", "frame.number"]),
    ("-Y frame", ["-Y", "frame"]),
    ("-Y <latitude> > 0", ["-Y", "FIELD"]),
    ("no tree", []),
]

# Values both stacks must decode alike: our field, the host's field.
SAME_VALUES = {
    "cam": [("cam.stationID", "its.stationID"), ("cam.latitude", "itsv1.latitude"),
            ("cam.speedValue", "itsv1.speedValue"), ("lumo.sopv.lat", "geonw.src_pos.lat")],
    "sarv": [("sarv.originatingStationID", "itsv1.originatingStationID"), ("sarv.latitude", "itsv1.latitude"),
             ("lumo.area.lat", "geonw.gxc.latitude")],
}
SAME_VALUES["cam-equipped"] = SAME_VALUES["cam"]
SAME_VALUES["sarv-detailed"] = SAME_VALUES["sarv"]
SAME_VALUES["signed-cam-digest"] = SAME_VALUES["cam"]
SAME_VALUES["signed-cam-certificate"] = SAME_VALUES["cam"]

# Ten message fields each whose printed values both stacks give alike on every frame: our
# field, the host's (its CAM v1 and DENM v1).
CAM_FIELDS = [("cam.stationID", "its.stationID"), ("cam.generationDeltaTime", "camv1.generationDeltaTime"),
              ("cam.stationType", "camv1.stationType"), ("cam.latitude", "itsv1.latitude"),
              ("cam.longitude", "itsv1.longitude"), ("cam.altitudeValue", "itsv1.altitudeValue"),
              ("cam.headingValue", "itsv1.headingValue"), ("cam.headingConfidence", "itsv1.headingConfidence"),
              ("cam.speedValue", "itsv1.speedValue"), ("cam.speedConfidence", "itsv1.speedConfidence")]
SARV_FIELDS = [("sarv.originatingStationID", "itsv1.originatingStationID"),
               ("sarv.sequenceNumber", "itsv1.sequenceNumber"), ("sarv.detectionTime", "denmv1.detectionTime"),
               ("sarv.referenceTime", "denmv1.referenceTime"), ("sarv.latitude", "itsv1.latitude"),
               ("sarv.longitude", "itsv1.longitude"), ("sarv.relevanceDistance", "denmv1.relevanceDistance"),
               ("sarv.validityDuration", "denmv1.validityDuration"), ("sarv.stationType", "denmv1.stationType"),
               ("sarv.causeCode", "itsv1.causeCode")]
# The host's fields of another name in some of its releases: the first that the host running
# registers is taken.
HOST_RENAMED = {"its.stationID": ("its.stationID", "its.stationId")}  # "stationId" from 4.4 on


# Captures of the fields wall time: name, the fields' title, the fields.
FIELDS_WALL = [
    ("cam", "ten CAM fields", CAM_FIELDS),
    ("cam-equipped", "ten CAM fields", CAM_FIELDS),
    ("signed-cam-digest", "ten CAM fields", CAM_FIELDS),
    ("signed-cam-certificate", "ten CAM fields", CAM_FIELDS),
    ("sarv", "ten SARV fields", SARV_FIELDS),
    ("sarv-detailed", "ten SARV fields", SARV_FIELDS),
]


MEMORY_CAPTURES = ["cam", "signed-cam-certificate"]


def select_captures(names):
    """Keeps only the captures `names` in every table above (the tables are shared, so the
    choice holds wherever they are read)."""
    unknown = set(names) - set(LABELS)
    if unknown:
        raise SystemExit(f"benchmark: no capture {', '.join(sorted(unknown))} (there are {', '.join(LABELS)})")
    CAPTURES[:] = [c for c in CAPTURES if c[0] in names]
    FIELDS_WALL[:] = [c for c in FIELDS_WALL if c[0] in names]
    MEMORY_CAPTURES[:] = [c for c in MEMORY_CAPTURES if c in names]
    for name in list(SAME_VALUES):
        if name not in names:
            del SAME_VALUES[name]


def mode_args(mode_args_template, field):
    return [field if a == "FIELD" else a for a in mode_args_template]


def capture(work, name, frames):
    return os.path.join(work, f"{name}-{frames}.pcap")


class CaptureMaker:
    """Writes the benchmark's captures of each size once, readable by the user tshark runs as."""

    def __init__(self, generator, work):
        self.generator, self.work, self.made = generator, work, set()

    def make(self, *sizes):
        for n in sorted(set(sizes) - self.made):
            subprocess.run([self.generator, self.work, str(n)], check=True)
            self.made.add(n)
        for f in os.listdir(self.work):
            if f.endswith(".pcap"):
                os.chmod(os.path.join(self.work, f), 0o644)
