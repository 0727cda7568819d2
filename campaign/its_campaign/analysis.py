"""The campaign's standing questions, asked of the stored table `messages`."""
import csv
import datetime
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


def per_station_minute_sql():
    return """SELECT station_id, date_trunc('minute', time) AS minute, count(*) AS messages
              FROM messages WHERE station_id IS NOT NULL GROUP BY ALL ORDER BY station_id, minute"""


def gaps_sql(threshold_s):
    return f"""SELECT station_id, file,
                      make_timestamp_ns(epoch_ns(time) - CAST(round(since_previous * 1e9) AS BIGINT)) AS gap_start,
                      time AS gap_end, since_previous AS gap_s
               FROM messages WHERE since_previous > {float(threshold_s)}
               ORDER BY station_id, file, gap_end"""


def cells_sql(cell_deg):
    cell = float(cell_deg)
    return f"""SELECT floor(lat / 1e7 / {cell}) * {cell} AS cell_latitude,
                      floor(lon / 1e7 / {cell}) * {cell} AS cell_longitude,
                      count(DISTINCT station_id) AS stations, count(*) AS messages
               FROM (SELECT station_id, {_POSITION} FROM messages)
               WHERE lat IS NOT NULL AND lon IS NOT NULL
               GROUP BY ALL ORDER BY stations DESC, cell_latitude, cell_longitude"""


def seen_sql():
    return """SELECT station_id, min(time) AS first_seen, max(time) AS last_seen, count(*) AS messages,
                     count(DISTINCT file) AS files
              FROM messages GROUP BY station_id ORDER BY station_id"""


def stats(store_dir, gap_s, cell_deg):
    """The four tables of `stats`: (title, columns, rows) each."""
    return [
        ("Messages per station and minute", *store.query(store_dir, per_station_minute_sql())),
        (f"Gaps over {gap_s:g} s per station and file", *store.query(store_dir, gaps_sql(gap_s))),
        (f"Stations per {cell_deg:g} degree cell", *store.query(store_dir, cells_sql(cell_deg))),
        ("First and last seen", *store.query(store_dir, seen_sql())),
    ]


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


def node_failure(stderr):
    """Node's reason on one line: its first, or what to do when the store's packages are missing."""
    if "ERR_MODULE_NOT_FOUND" in stderr and "@duckdb/node-api" in stderr:
        return "the store's Node packages are not installed (run npm ci in the campaign folder)"
    lines = [line for line in stderr.splitlines() if line.strip()]
    return lines[0].strip() if lines else "node ended without a reason"


def streamed_rows(store_dir, sql):
    """The rows of `sql` as dicts of texts, one at a time as the store prints them."""
    run = subprocess.Popen(store.node_command() + ["query", store_dir, sql, "--csv"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    try:
        yield from csv.DictReader(run.stdout)
        error = run.stderr.read()
        if run.wait() != 0:
            raise RuntimeError(node_failure(error))
    finally:
        if run.poll() is None:  # the reader stopped early
            run.kill()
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
