// The map page's data, streamed from the store into the page file as compact arrays:
//
//   node map_data.mjs PAGE.html < REQUEST.json
//
// REQUEST.json: {"store": DIR, "tracks_sql": SQL, "messages_sql": SQL, "files": [path, ...],
// "names": [short name, ...]}. The tracks' rows come as (station_id, file, time ns, lat, lon,
// station_type, run), in track and time order; the messages' as (message, station_id, file,
// gn_address, time ns, latitude, longitude, frame, run), in group and time order; run, a number
// that tells a track (or group) from the one before it, without reading its texts. Appends to PAGE.html
// one JSON object (with <, > and & escaped, so that it cannot end its script element):
//
//   files, paths: the files' short names and paths; stations: station IDs; kinds: message kinds;
//   addresses: GeoNetworking addresses; stationTypes: the station types met;
//   tracks: [station, file, t, lat, lon, dt, dlat, dlon, ...] per station and file; trackTypes:
//           each track's highest station type;
//   messages: [kind, station, file, address, t, lat, lon, frame, dt, dlat, dlon, dframe, ...]
//             per run of one kind, station, file and address;
//
// indices into the dictionaries (-1: none), t in ms since 1970, lat/lon in 1/10 micro-degree,
// each point after the first as its difference from the one before. Prints the counts as JSON.
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openStore } from './store.mjs';

const FLUSH_BYTES = 1 << 16;
const MEMORY_LIMIT = '512MB';
const THREADS = 4;
const literal = (text) => `'${String(text).replaceAll("'", "''")}'`;

class Output {
  constructor(path) {
    this.fd = openSync(path, 'a');
    this.buffer = [];
    this.bytes = 0;
  }

  write(text) {
    this.buffer.push(text);
    this.bytes += text.length;
    if (this.bytes >= FLUSH_BYTES) this.flush();
  }

  flush() {
    if (this.buffer.length) writeSync(this.fd, this.buffer.join(''));
    this.buffer = [];
    this.bytes = 0;
  }

  close() {
    this.flush();
    closeSync(this.fd);
  }
}

// JSON that cannot end its script element nor open markup.
const embedded = (value) => JSON.stringify(value)
  .replace(/[<>&]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);

// Values seen in order of first sight, each given the next index.
class Dictionary {
  constructor(values = []) {
    this.index = new Map(values.map((v, i) => [v, i]));
    this.values = [...values];
  }

  of(value) {
    if (value === null || value === undefined) return -1;
    let i = this.index.get(value);
    if (i === undefined) {
      i = this.values.length;
      this.index.set(value, i);
      this.values.push(value);
    }
    return i;
  }
}

const milliseconds = (ns) => Number(BigInt(ns) / 1000000n);

// Streams the rows of `sql` to `row(cell)`, chunk by chunk (the writer holds one at a time);
// cell(i) reads the row's i-th column, so that a row's texts are read only where needed.
async function eachRow(connection, sql, row) {
  const result = await connection.stream(sql);
  for (let chunk = await result.fetchChunk(); chunk && chunk.rowCount > 0; chunk = await result.fetchChunk()) {
    const columns = Array.from({ length: chunk.columnCount }, (_, i) => chunk.getColumnVector(i));
    for (let j = 0; j < chunk.rowCount; j++) row((i) => columns[i].getItem(j));
  }
}

// A list of groups of points: a group starts where `run` changes, with its head values (from
// head(), read then only) and its first point; each later point is written as its differences
// from the one before.
class Groups {
  constructor(out) {
    this.out = out;
    this.run = null;
    this.previous = null;
    this.groups = 0;
    this.points = 0;
  }

  add(run, head, point) {
    if (this.groups === 0 || run !== this.run) {
      this.out.write((this.groups === 0 ? '[' : '],[') + head().concat(point).join(','));
      this.run = run;
      this.groups++;
    } else {
      this.out.write(',' + point.map((v, i) => v - this.previous[i]).join(','));
    }
    this.previous = point;
    this.points++;
  }

  end() {
    if (this.groups > 0) this.out.write(']');
  }
}

async function main(pagePath) {
  const request = JSON.parse(readFileSync(0, 'utf8'));
  const [instance, connection] = await openStore(request.store); // the instance lives as long as its connection is used
  // The sorts and aggregates spill to disk beyond this: the writer's memory stays flat.
  await connection.run(`SET memory_limit = '${MEMORY_LIMIT}'`);
  // Each thread holds blocks of its own that cannot spill: a few threads keep the sorts within
  // the limit whatever the machine's cores.
  await connection.run(`SET threads = ${THREADS}`);
  await connection.run(`SET temp_directory = ${literal(spill)}`);
  const files = new Dictionary(request.files);
  const stations = new Dictionary();
  const kinds = new Dictionary();
  const addresses = new Dictionary();
  const stationTypes = new Set();
  const out = new Output(pagePath);
  out.write('{"tracks":[');
  const tracks = new Groups(out);
  const trackTypes = [];
  // A track's rows: station_id, file, time, lat, lon, station_type, run.
  await eachRow(connection, request.tracks_sql, (cell) => {
    const before = tracks.groups;
    tracks.add(cell(6), () => [stations.of(String(cell(0))), files.of(cell(1))],
               [milliseconds(cell(2)), cell(3), cell(4)]);
    if (tracks.groups !== before) trackTypes.push(-1);
    const type = cell(5);
    if (type !== null) {
      stationTypes.add(type);
      trackTypes[trackTypes.length - 1] = Math.max(trackTypes[trackTypes.length - 1], type);
    }
  });
  tracks.end();
  out.write('],"messages":[');
  const messages = new Groups(out);
  // A run's rows: message, station_id, file, gn_address, time, latitude, longitude, frame, run.
  await eachRow(connection, request.messages_sql, (cell) => {
    const head = () => [kinds.of(cell(0)), stations.of(cell(1) === null ? null : String(cell(1))), files.of(cell(2)),
                        addresses.of(cell(3))];
    messages.add(cell(8), head, [milliseconds(cell(4)), cell(5), cell(6), Number(cell(7))]);
  });
  messages.end();
  const dictionaries = {
    trackTypes: trackTypes, stations: stations.values.map(Number), kinds: kinds.values,
    addresses: addresses.values, stationTypes: [...stationTypes].sort((a, b) => a - b),
    files: files.values.map((path, i) => (i < request.names.length ? request.names[i] : path)), paths: files.values,
  };
  out.write('],' + embedded(dictionaries).slice(1));
  out.close();
  process.stdout.write(JSON.stringify({ tracks: tracks.groups, track_points: tracks.points,
                                        messages: messages.points, stations: stations.values.length }) + '\n');
}

if (process.argv.length !== 3) {
  process.stderr.write('usage: map_data.mjs PAGE.html < REQUEST.json\n');
  process.exit(2);
}
const spill = mkdtempSync(join(tmpdir(), 'its-map-data-'));
main(process.argv[2]).catch((error) => {
  process.stderr.write(`${error.message}\n`);
  process.exitCode = 1;
}).finally(() => rmSync(spill, { recursive: true, force: true }));
