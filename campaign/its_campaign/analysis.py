"""The campaign's standing questions, asked of the stored table `messages`."""
import csv
import datetime
import decimal
import json
import os
import subprocess

from . import store

# A station's position in a message: a CAM's reference position, else the GeoNetworking
# source position of the packet that carried the message (a SARV's or a MAP's own position is
# an event's or an intersection's, not the station's).
_POSITION = """CASE WHEN message = 'CAM' AND latitude IS NOT NULL AND longitude IS NOT NULL
                    THEN latitude ELSE gn_latitude END AS lat,
               CASE WHEN message = 'CAM' AND latitude IS NOT NULL AND longitude IS NOT NULL
                    THEN longitude ELSE gn_longitude END AS lon"""


def degrees_sql(expression, decimals=7):
    """A position in 1/10 micro-degree as degrees, to `decimals` places at most."""
    return f"round(({expression}) / 1e7, {int(decimals)})"


def cell_decimals(cell_deg):
    """The decimals a cell size is written with (0.01: 2), seven at most."""
    exponent = decimal.Decimal(repr(float(cell_deg))).normalize().as_tuple().exponent
    return min(7, max(0, -exponent))


def totals_sql():
    return """SELECT count(*) AS messages, count(DISTINCT file) AS files, count(DISTINCT station_id) AS stations,
                     string_agg(DISTINCT message, ' ' ORDER BY message) AS kinds,
                     count(*) FILTER (WHERE damaged) AS damaged, min(time) AS first_seen, max(time) AS last_seen
              FROM messages"""


def per_kind_sql():
    return """SELECT message, count(*) AS messages, count(DISTINCT station_id) AS stations,
                     count(DISTINCT file) AS files, count(*) FILTER (WHERE damaged) AS damaged,
                     count(*) FILTER (WHERE secured) AS secured, min(time) AS first_seen, max(time) AS last_seen
              FROM messages GROUP BY message ORDER BY message"""


def seen_sql(top=None):
    """Per station: its messages, kinds, files, first and last time and position seen; the
    `top` stations by messages only, when given."""
    order = "messages DESC, station_id" if top else "station_id"
    return f"""SELECT station_id, count(*) AS messages, string_agg(DISTINCT message, ' ' ORDER BY message) AS kinds,
                      count(DISTINCT file) AS files, min(time) AS first_seen, max(time) AS last_seen,
                      {degrees_sql("arg_min(lat, time) FILTER (WHERE lat IS NOT NULL AND lon IS NOT NULL)")}
                          AS first_latitude,
                      {degrees_sql("arg_min(lon, time) FILTER (WHERE lat IS NOT NULL AND lon IS NOT NULL)")}
                          AS first_longitude,
                      {degrees_sql("arg_max(lat, time) FILTER (WHERE lat IS NOT NULL AND lon IS NOT NULL)")}
                          AS last_latitude,
                      {degrees_sql("arg_max(lon, time) FILTER (WHERE lat IS NOT NULL AND lon IS NOT NULL)")}
                          AS last_longitude
               FROM (SELECT station_id, message, file, time, {_POSITION} FROM messages)
               GROUP BY station_id ORDER BY {order}{f" LIMIT {int(top)}" if top else ""}"""


def per_file_sql():
    return """SELECT file, count(*) AS messages, string_agg(DISTINCT message, ' ' ORDER BY message) AS kinds,
                     count(DISTINCT station_id) AS stations, count(*) FILTER (WHERE damaged) AS damaged,
                     min(time) AS first_seen, max(time) AS last_seen
              FROM messages GROUP BY file ORDER BY file"""


def per_minute_sql():
    # By the nanoseconds: a time zone's offset is whole minutes, and date_trunc on the zoned time
    # would take the zone's calendar for every row.
    return """SELECT make_timestamptz(time_ns // 60000000000 * 60000000) AS minute, message, count(*) AS messages,
                     count(DISTINCT station_id) AS stations
              FROM messages GROUP BY ALL ORDER BY minute, message"""


def _intervals(threshold_s):
    """Each message's interval since the previous one of its station and kind in its file (as
    ingest stored it), and the station's gap threshold for that kind: `threshold_s`, or twice
    the station's own median interval for the kind."""
    threshold = "2 * median_s" if threshold_s is None else repr(float(threshold_s))
    return f"""WITH intervals AS (
                 SELECT station_id, message, file, time_ns, since_previous_kind AS interval_s
                 FROM messages WHERE since_previous_kind IS NOT NULL),
               medians AS (
                 SELECT station_id, message, median(interval_s) AS median_s FROM intervals GROUP BY ALL),
               gaps AS (
                 SELECT i.*, make_timestamptz(i.time_ns // 1000) AS time,
                        make_timestamptz((i.time_ns - CAST(round(i.interval_s * 1e9) AS BIGINT)) // 1000) AS previous,
                        m.median_s, {threshold} AS threshold_s
                 FROM intervals i JOIN medians m USING (station_id, message)
                 WHERE i.interval_s > {threshold})"""


def gaps_sql(threshold_s=None):
    """Every gap of a station's messages of one kind within one file."""
    return f"""{_intervals(threshold_s)}
               SELECT station_id, message, file, previous AS gap_start, time AS gap_end,
                      round(interval_s, 9) AS gap_s, round(threshold_s, 9) AS threshold_s
               FROM gaps ORDER BY station_id, message, file, gap_end"""


def gap_summary_sql(threshold_s=None, top=None):
    """A line per station and kind with gaps, the longest gaps first."""
    return f"""{_intervals(threshold_s)}
               SELECT station_id, message, count(*) AS gaps, round(max(interval_s), 9) AS longest_s,
                      arg_max(previous, interval_s) AS longest_from, round(sum(interval_s), 9) AS total_s,
                      round(any_value(median_s), 9) AS median_interval_s, round(any_value(threshold_s), 9) AS threshold_s
               FROM gaps GROUP BY station_id, message
               ORDER BY longest_s DESC, station_id, message{f" LIMIT {int(top)}" if top else ""}"""


def cells_sql(cell_deg):
    cell, places = float(cell_deg), cell_decimals(cell_deg)
    return f"""SELECT round(floor(lat / 1e7 / {cell}) * {cell}, {places}) AS cell_latitude,
                      round(floor(lon / 1e7 / {cell}) * {cell}, {places}) AS cell_longitude,
                      count(DISTINCT station_id) AS stations, count(*) AS messages
               FROM (SELECT station_id, {_POSITION} FROM messages)
               WHERE lat IS NOT NULL AND lon IS NOT NULL
               GROUP BY ALL ORDER BY stations DESC, cell_latitude, cell_longitude"""


TOP = 10
SECTIONS = ("kind", "station", "file", "minute", "gaps", "cell")


def _gaps_title(threshold_s):
    return ("twice the station's median interval" if threshold_s is None else f"over {threshold_s:g} s")


def sections(by, threshold_s=None, cell_deg=0.01, every_gap=False):
    """The sections of `stats` asked for (`by`: a list of SECTIONS; empty: the overview), each
    (name, title, SQL, rows shown at most or None)."""
    gaps = _gaps_title(threshold_s)
    if not by:
        return [
            ("totals", "Totals", totals_sql(), None),
            ("kind", "Messages per kind", per_kind_sql(), None),
            ("stations", f"Top {TOP} stations by messages", seen_sql(TOP), None),
            ("gaps", f"Gaps per station and kind ({gaps}), the longest first", gap_summary_sql(threshold_s), TOP),
        ]
    chosen = {
        "kind": ("kind", "Messages per kind", per_kind_sql(), None),
        "station": ("station", "Stations: messages, first and last seen and position", seen_sql(), None),
        "file": ("file", "Messages per file", per_file_sql(), None),
        "minute": ("minute", "Messages per minute and kind", per_minute_sql(), None),
        "gaps": ("gaps", f"Gaps per station and kind within a file ({gaps})", gaps_sql(threshold_s), None)
        if every_gap else ("gaps", f"Gaps per station and kind ({gaps}), the longest first",
                           gap_summary_sql(threshold_s), None),
        "cell": ("cell", f"Stations per {cell_deg:g} degree cell", cells_sql(cell_deg), None),
    }
    return [chosen[name] for name in by]


def stats(store_dir, by=(), threshold_s=None, cell_deg=0.01, every_gap=False, tz=None, iso=False):
    """The sections of `stats`, run at once: [(name, title, result, shown)], result as
    store.results gives it, `shown` the rows to print at most (None: all)."""
    chosen = sections(by, threshold_s, cell_deg, every_gap)
    found = store.results(store_dir, [sql for _, _, sql, _ in chosen], tz, iso=iso)
    return [(name, title, result, shown) for (name, title, _, shown), result in zip(chosen, found)]


def tracks_sql(rate_hz):
    """A station's first position in each 1/rate_hz s of a file, track by track in time order, with
    the highest GeoNetworking station type seen in that time, and a number of the track's own."""
    bucket_ns = int(1e9 / rate_hz)
    return f"""SELECT station_id, file, time, lat, lon, station_type, hash(station_id, track) AS run FROM (
                 SELECT station_id, hash(file) AS track, any_value(file) AS file, epoch_ns(min(time)) AS time,
                        arg_min(lat, time) AS lat, arg_min(lon, time) AS lon, max(gn_station_type) AS station_type
                 FROM (SELECT station_id, file, time, gn_station_type, {_POSITION} FROM messages
                       WHERE station_id IS NOT NULL)
                 WHERE lat BETWEEN -900000000 AND 900000000 AND lon BETWEEN -1800000000 AND 1800000000
                 GROUP BY station_id, hash(file), epoch_ns(time) // {bucket_ns})
               ORDER BY station_id, track, time"""


def degrees(value):
    """Degrees from 1/10 micro-degree, exactly: seven decimals."""
    sign = "-" if value < 0 else ""
    return f"{sign}{abs(value) // 10000000}.{abs(value) % 10000000:07d}"


def utc_text(epoch_ns):
    """An instant as the GeoJSON tracks write it: UTC, to the millisecond."""
    seconds, ns = divmod(int(epoch_ns), 1_000_000_000)
    moment = datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S") + f".{ns // 1_000_000:03d}Z"


def streamed_rows(store_dir, sql):
    """The rows of `sql` as dicts of texts, one at a time as the store prints them."""
    run = subprocess.Popen(store.node_command() + ["query", store_dir, sql, "--format", "csv"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    try:
        yield from csv.DictReader(run.stdout)
        error = run.stderr.read()
        if run.wait() != 0:
            raise RuntimeError(store.node_failure(error))
    finally:
        if run.poll() is None:  # the reader stopped early
            run.terminate()  # not kill: Node removes its spill folder as it goes
            run.wait()
        run.stdout.close()
        run.stderr.close()


def tracks(store_dir, rate_hz):
    """Per station and file in the store's order: ((station_id, file), [(time, lat, lon), ...])."""
    key, points = None, []
    for row in streamed_rows(store_dir, tracks_sql(rate_hz)):
        row_key = (row["station_id"], row["file"])
        if row_key != key and points:
            yield key, points
            points = []
        key = row_key
        points.append((row["time"], int(row["lat"]), int(row["lon"])))
    if points:
        yield key, points


def track_geometry(points):
    """A LineString through the positions, or a Point where the station never moved (as the
    plug-in's GeoJSON tracks have it)."""
    if len({(lat, lon) for _, lat, lon in points}) == 1:
        _, lat, lon = points[0]
        return f'{{"type":"Point","coordinates":[{degrees(lon)},{degrees(lat)}]}}'
    coordinates = ",".join(f"[{degrees(lon)},{degrees(lat)}]" for _, lat, lon in points)
    return f'{{"type":"LineString","coordinates":[{coordinates}]}}'


def track_properties(key, points):
    station_id, file = key
    return {"station_id": int(station_id), "file": file, "points": len(points),
            "first_seen": utc_text(points[0][0]), "last_seen": utc_text(points[-1][0])}


def write_tracks(store_dir, out, rate_hz):
    """One GeoJSON Feature per station and file, thinned to `rate_hz` positions per second.
    Returns the tracks written; a file not written whole is removed."""
    count = 0
    with open(out, "w", encoding="utf-8") as f:
        try:
            f.write('{"type":"FeatureCollection","features":[')
            for key, points in tracks(store_dir, rate_hz):
                properties = json.dumps(track_properties(key, points))
                f.write(("," if count else "") + "\n" +
                        f'{{"type":"Feature","geometry":{track_geometry(points)},"properties":{properties}}}')
                count += 1
            f.write("\n]}\n")
        except BaseException:
            f.close()
            os.remove(out)
            raise
    return count


def message_points_sql(rate_hz):
    """The messages' own positions (a CAM's or SARV's reference position, a MAP's intersection),
    the first of each kind in each 1/rate_hz s of a station in a file, run by run of one kind,
    station, file and address in time order (with a number of the run's own). An aggregate, not a
    window: it can spill to disk."""
    bucket_ns = int(1e9 / rate_hz)
    return f"""SELECT message, station_id, file, first.gn_address, first.time, first.latitude, first.longitude,
                      first.frame, hash(message, station_id, file, first.gn_address) AS run
               FROM (SELECT message, station_id, file,
                            arg_min({{'gn_address': gn_address, 'time': epoch_ns(time), 'latitude': latitude,
                                     'longitude': longitude, 'frame': frame}}, (epoch_ns(time), frame)) AS first
                     FROM messages
                     WHERE latitude BETWEEN -900000000 AND 900000000
                       AND longitude BETWEEN -1800000000 AND 1800000000
                     GROUP BY message, station_id, file, epoch_ns(time) // {bucket_ns})
               ORDER BY message, station_id, file, first.gn_address, first.time, first.frame"""


def short_names(files):
    """Each file's path from the folder all of them are in: what tells them apart."""
    try:
        common = os.path.commonpath([os.path.dirname(f) for f in files]) if files else ""
    except ValueError:  # absolute and relative paths mixed
        return {f: f for f in files}
    return {f: os.path.relpath(f, common) if common else f for f in files}
