// The campaign store: Parquet parts (zstd) written and queried through DuckDB.
//
//   node store.mjs write ROWS.tsv FILES.json PART.parquet [KEEP.parquet DROP_SHA256S]
//                                                           one batch's rows into one part
//   node store.mjs rewrite OLD.parquet DROP_SHA256S NEW.parquet
//                                                           a part without some files' rows
//   node store.mjs serve      write and rewrite requests, one JSON line each on standard input
//                             ({"command", "args"}), answered by one line each ({"ok"} or {"error"})
//   node store.mjs query STORE_DIR SQL... [--format rows|json|csv] [--limit N] [--times iso] [--tz ZONE]
//                                                           SQL over the table `messages`
//   node store.mjs export STORE_DIR TARGET parquet|csv [--where SQL] [--tz ZONE] [--memory LIMIT]
//
// write: ROWS.tsv is what `tshark -z lumo.rows` printed for the batch; FILES.json lists the
// batch's capture files in the order they were merged, each with the frames and interfaces it
// took ([{path, sha256, first_frame, frames, first_interface}]). Frame numbers and interface
// ids become the file's own. With KEEP.parquet, the part also holds that part's rows but those
// of the files whose SHA-256 are in DROP_SHA256S (comma-separated): the new part replaces it.
// Prints {"rows": N, "files": {path: {messages, damaged, kinds: {kind: N}}}}.
// rewrite: OLD.parquet's rows but those of the files named by SHA-256; prints {"rows": N}.
// query: one statement per SQL; prints per statement {"columns", "types", "total", "rows"} as a
// line of JSON (rows: the first --limit; times in ISO 8601 with --times iso), or the one
// statement's rows as a JSON array of objects or as CSV. Times in the session's time zone
// (--tz, default UTC), with the zone.
// export: prints {"rows": N}. Errors: one line on standard error, exit 1.
import { mkdtempSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { constants, tmpdir } from 'node:os';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DuckDBInstance, DuckDBTimestampTZValue, DuckDBTypeId, JsonDuckDBValueConverter } from '@duckdb/node-api';

const here = dirname(fileURLToPath(import.meta.url));
const profile = JSON.parse(readFileSync(join(here, 'field-profile.json'), 'utf8'));

const literal = (text) => `'${String(text).replaceAll("'", "''")}'`;
const ident = (name) => `"${name.replaceAll('"', '""')}"`;

// A row cell as the store types it; the exporter writes booleans as 0/1 and times as
// seconds.nanoseconds.
function cellExpression(column) {
  const cell = `r.${ident(column.name)}`;
  switch (column.type) {
    case 'TIMESTAMP_NS':
      return `make_timestamp_ns(CAST(split_part(${cell}, '.', 1) AS BIGINT) * 1000000000 + CAST(rpad(split_part(${cell}, '.', 2), 9, '0') AS BIGINT))`;
    case 'BOOLEAN':
      return `CAST(CAST(${cell} AS TINYINT) AS BOOLEAN)`;
    default:
      return `CAST(${cell} AS ${column.type})`;
  }
}

function storeColumns() {
  return [...profile.rows, ...profile.store];
}

async function write(c, rowsPath, filesPath, partPath, keepPath, dropShas) {
  const files = JSON.parse(readFileSync(filesPath, 'utf8'));
  await c.run(`CREATE TABLE files (path VARCHAR, sha256 VARCHAR, first_frame BIGINT, frames BIGINT, first_interface INTEGER)`);
  for (const f of files) {
    await c.run(`INSERT INTO files VALUES (${literal(f.path)}, ${literal(f.sha256)}, ${Number(f.first_frame)}, ${Number(f.frames)}, ${Number(f.first_interface)})`);
  }
  const columns = profile.rows.map((col) => `${literal(col.name)}: 'VARCHAR'`).join(', ');
  const select = profile.rows.map((col) => {
    if (col.name === 'frame') return `CAST(r.frame AS BIGINT) - f.first_frame + 1 AS frame`;
    // A pcap file read on its own has no interface ids: its one interface is 0, as when merged.
    if (col.name === 'interface_id') return `coalesce(CAST(r.interface_id AS INTEGER), 0) - f.first_interface AS interface_id`;
    return `${cellExpression(col)} AS ${ident(col.name)}`;
  });
  select.push('f.path AS file', 'f.sha256 AS file_sha256');
  await c.run(`CREATE TABLE rows AS SELECT * FROM read_csv(${literal(rowsPath)}, delim='\t', header=true, skip=1,
      quote='', escape='', nullstr='', auto_detect=false, columns={${columns}})`);
  // Every row falls into the frames of exactly one file of the batch.
  const stray = await c.runAndReadAll(`SELECT count(*) FROM rows r WHERE NOT EXISTS (SELECT 1 FROM files f
      WHERE CAST(r.frame AS BIGINT) >= f.first_frame AND CAST(r.frame AS BIGINT) < f.first_frame + f.frames)`);
  if (Number(stray.getRows()[0][0]) !== 0) {
    throw new Error(`${stray.getRows()[0][0]} rows outside the frames of the batch's files`);
  }
  // A batch holds whole files: the time since a station's previous message in its file, and
  // since its previous message of the same kind, is known here, and a gap query becomes a
  // plain scan of the store.
  await c.run(`CREATE TABLE part AS
      WITH typed AS (SELECT ${select.join(', ')}, CAST(r.frame AS BIGINT) AS stream_frame FROM rows r JOIN files f
                     ON CAST(r.frame AS BIGINT) >= f.first_frame AND CAST(r.frame AS BIGINT) < f.first_frame + f.frames)
      SELECT * EXCLUDE (stream_frame),
             CASE WHEN station_id IS NOT NULL THEN
               (epoch_ns(time) - epoch_ns(lag(time) OVER (PARTITION BY file, station_id ORDER BY time, frame))) / 1e9
             END AS since_previous,
             CASE WHEN station_id IS NOT NULL THEN
               (epoch_ns(time) - epoch_ns(lag(time) OVER (PARTITION BY file, station_id, message ORDER BY time, frame))) / 1e9
             END AS since_previous_kind
      FROM typed ORDER BY stream_frame`);
  const perFile = await c.runAndReadAll(`SELECT file, message, count(*), count(*) FILTER (WHERE damaged)
      FROM part GROUP BY ALL`);
  const counts = {};
  for (const [file, message, n, damaged] of perFile.getRows()) {
    const entry = (counts[file] ??= { messages: 0, damaged: 0, kinds: {} });
    entry.messages += Number(n);
    entry.damaged += Number(damaged);
    entry.kinds[message ?? ''] = Number(n);
  }
  let source = 'SELECT * FROM part';
  if (keepPath !== undefined) {
    source += ` UNION ALL BY NAME SELECT * FROM read_parquet(${literal(keepPath)}, union_by_name=true)
        WHERE file_sha256 NOT IN (${dropShas.split(',').map(literal).join(', ')})`;
  }
  await c.run(`COPY (${source}) TO ${literal(partPath)} (FORMAT parquet, COMPRESSION zstd)`);
  const count = await c.runAndReadAll(`SELECT count(*) FROM read_parquet(${literal(partPath)})`);
  return { rows: Number(count.getRows()[0][0]), files: counts };
}

async function rewrite(c, oldPath, dropShas, newPath) {
  await c.run(`COPY (SELECT * FROM read_parquet(${literal(oldPath)}, union_by_name=true)
      WHERE file_sha256 NOT IN (${dropShas.split(',').map(literal).join(', ')}))
      TO ${literal(newPath)} (FORMAT parquet, COMPRESSION zstd)`);
  const count = await c.runAndReadAll(`SELECT count(*) FROM read_parquet(${literal(newPath)})`);
  return { rows: Number(count.getRows()[0][0]) };
}

// Each request on an instance of its own, closed after it: nothing is kept between batches
// but the loaded library.
async function withInstance(run) {
  const db = await DuckDBInstance.create(':memory:', { threads: '1' });
  const c = await db.connect();
  try {
    return await run(c);
  } finally {
    c.closeSync();
    db.closeSync();
  }
}

const commands = { write, rewrite };

async function serve() {
  for await (const line of createInterface({ input: process.stdin })) {
    let answer;
    try {
      const { command, args } = JSON.parse(line);
      answer = { ok: await withInstance((c) => commands[command](c, ...args)) };
    } catch (error) {
      answer = { error: error.message };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  }
}

// The table `messages` over the store's committed parts, empty but typed when there is none.
// The parts keep the capture times exactly, as naive TIMESTAMP_NS in UTC. The table shows
// `time` as TIMESTAMP WITH TIME ZONE, so that `AT TIME ZONE` converts the right way and every
// date function takes it: to the microsecond, cut rather than rounded (a message stays in its
// second); `time_ns` keeps the nanoseconds since the epoch.
export async function openStore(dir, zone) {
  const db = await DuckDBInstance.create(':memory:');
  const c = await db.connect();
  // What DuckDB spills goes to a folder of ours, not into .tmp of the caller's folder.
  await c.run(`SET temp_directory = ${literal(spillFolder())}`);
  await setZone(c, zone || 'UTC');
  const glob = join(dir, 'parts', '*.parquet');
  const found = await c.runAndReadAll(`SELECT count(*) FROM glob(${literal(glob)})`);
  let source;
  if (Number(found.getRows()[0][0]) > 0) {
    // By name: parts of an older profile lack the columns added since, which read as NULL.
    source = `read_parquet(${literal(glob)}, union_by_name=true)`;
  } else {
    const columns = storeColumns().map((col) => `${ident(col.name)} ${col.type}`).join(', ');
    await c.run(`CREATE TABLE no_parts (${columns})`);
    source = 'no_parts';
  }
  await c.run(`CREATE VIEW messages AS SELECT * REPLACE (make_timestamptz(epoch_ns(time) // 1000) AS time),
      epoch_ns(time) AS time_ns FROM ${source}`);
  return [db, c];
}

function spillFolder() {
  const folder = mkdtempSync(join(tmpdir(), 'its-campaign-spill-'));
  process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// Interrupted: exit, so that the spill folder goes too.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => process.exit(128 + constants.signals[signal]));
}

async function setZone(c, zone) {
  try {
    await c.run(`SET TimeZone = ${literal(zone)}`);
  } catch {
    throw new Error(`unknown time zone ${zone}: give a name of the time zone database, such as UTC or Europe/Paris`);
  }
}

// DuckDB's message in one line, without the caret under the statement.
function oneLine(error) {
  return error.message.replace(/^Failed to extract statements: /, '').split(/\n\s*\nLINE \d+:/)[0].split(/\s*\n\s*/).join(' ').trim();
}

async function oneStatement(c, sql) {
  let statements;
  try {
    statements = await c.extractStatements(sql);
  } catch (error) {
    // The bindings fail without DuckDB's message when there is no statement at all.
    if (error.message === 'Error in native callback') throw new Error('no SQL statement given: give one');
    throw error;
  }
  if (statements.count !== 1) {
    throw new Error(`one statement at a time: this SQL holds ${statements.count}; run them one by one`);
  }
}

const ZONED = new Set([DuckDBTypeId.TIMESTAMP_TZ, DuckDBTypeId.TIMESTAMP_TZ_NS]);
// Whole numbers go out as JSON numbers, digit for digit (BIGINT and wider too).
const WHOLE = new Set([DuckDBTypeId.TINYINT, DuckDBTypeId.SMALLINT, DuckDBTypeId.INTEGER, DuckDBTypeId.BIGINT,
  DuckDBTypeId.HUGEINT, DuckDBTypeId.UTINYINT, DuckDBTypeId.USMALLINT, DuckDBTypeId.UINTEGER,
  DuckDBTypeId.UBIGINT, DuckDBTypeId.UHUGEINT]);

// Zoned times are DuckDB's text in the session's time zone (see zonedSelect); those of a
// statement that cannot be a subquery (DESCRIBE, SHOW, ...) are shown in UTC.
DuckDBTimestampTZValue.timezoneOffsetInMinutes = 0;

// A chunk's rows as JSON texts of their values.
function chunkCells(chunk, types) {
  return chunk.convertRows(JsonDuckDBValueConverter).map((row) => row.map((v, i) => (
    v !== null && WHOLE.has(types[i].typeId) ? String(v) : JSON.stringify(v))));
}

// A zoned time in ISO 8601 as SQL: DuckDB's text with a T, and Z or the offset's minutes.
const isoSql = (ref) => `regexp_replace(regexp_replace(replace(CAST(${ref} AS VARCHAR), ' ', 'T'), '[+-]00$', 'Z'),
    '([+-][0-9][0-9])$', '\\1:00')`;

// The statement as a subquery: on lines of its own (a closing comment ends there), without
// the semicolons after it.
const subquery = (sql) => `(\n${sql.replace(/[;\s]+$/, '')}\n)`;

// A query with its zoned times as texts in the session's time zone, as DuckDB prints them
// (2026-03-01 11:00:00.123456+01) or in ISO 8601 (2026-03-01T11:00:00.123456+01:00, Z for UTC):
// {sql, kinds}; undefined for a statement that is no query.
async function zonedSelect(c, sql, iso) {
  try {
    const prepared = await c.prepare(sql);
    const indexes = [...Array(prepared.columnCount).keys()];
    const columns = indexes.map((i) => {
      const ref = `#${i + 1}`;
      const zoned = ZONED.has(prepared.columnTypeId(i));
      return `${zoned ? (iso ? isoSql(ref) : `CAST(${ref} AS VARCHAR)`) : ref} AS ${ident(prepared.columnName(i))}`;
    });
    const select = `SELECT ${columns.join(', ')} FROM ${subquery(sql)}`;
    await c.prepare(select);
    return { sql: select, kinds: indexes.map((i) => kindOf(prepared.columnType(i))) };
  } catch {
    return undefined;
  }
}

async function* chunks(result) {
  for (let chunk = await result.fetchChunk(); chunk !== null && chunk.rowCount > 0; chunk = await result.fetchChunk()) {
    yield chunk;
  }
}

const KINDS = new Map([...ZONED].map((id) => [id, 'time']));
const kindOf = (type) => KINDS.get(type.typeId) || (WHOLE.has(type.typeId) ? 'integer' : type.toString());

// Per statement one line {columns, types, rows, total}: the first `limit` rows (all without one)
// and how many the result had.
async function queryRows(db, c, zone, sqls, limit, iso, out) {
  // Several statements run at once, each in a session of its own with the same time zone,
  // and print in their order.
  for (const sql of sqls) await oneStatement(c, sql);
  const lines = await Promise.all(sqls.map(async (sql, i) => {
    const session = i === 0 ? c : await db.connect();
    if (i > 0) await setZone(session, zone);
    return statementRows(session, sql, limit, iso);
  }));
  for (const line of lines) await emit(out, line);
}

async function statementRows(c, sql, limit, iso) {
  const zoned = await zonedSelect(c, sql, iso);
  const result = await c.stream(zoned === undefined ? sql : zoned.sql);
  const types = result.columnTypes();
  const rows = [];
  let total = 0;
  let more = false;
  for await (const chunk of chunks(result)) {
    if (limit !== undefined && rows.length >= limit) {
      more = true;
      break;
    }
    const cells = chunkCells(chunk, types);
    rows.push(...(limit === undefined ? cells : cells.slice(0, limit - rows.length)));
    total += chunk.rowCount;
  }
  result.closeSync();
  if (more || total > rows.length) total = await rowCount(c, sql, total);
  const kinds = zoned === undefined ? types.map(kindOf) : zoned.kinds;
  return `{"columns":${JSON.stringify(result.columnNames())},"types":${JSON.stringify(kinds)},`
    + `"total":${total},"rows":[${rows.map((r) => `[${r.join(',')}]`).join(',')}]}\n`;
}

// The rows of a result past the ones read: counted by DuckDB without them, else (a statement
// that is no query) by reading them.
async function rowCount(c, sql, seen) {
  let counted;
  try {
    counted = await c.prepare(`SELECT count(*) FROM ${subquery(sql)}`);
  } catch {
    const result = await c.stream(sql);
    let total = 0;
    for await (const chunk of chunks(result)) total += chunk.rowCount;
    return Math.max(total, seen);
  }
  return Number((await counted.runAndReadAll()).getRows()[0][0]);
}

// An array of objects, streamed: a query's by DuckDB's own JSON writer, its zoned times in
// ISO 8601; any other statement's (DESCRIBE, SHOW, ...) chunk by chunk here.
async function queryJson(c, sql, out) {
  const zoned = await zonedSelect(c, sql, true);
  if (zoned !== undefined) {
    await c.run(`COPY (${zoned.sql}) TO '/dev/stdout' (FORMAT json, ARRAY true)`);
    return;
  }
  const result = await c.stream(sql);
  const types = result.columnTypes();
  const names = result.columnNames().map((n) => JSON.stringify(n));
  let first = true;
  await emit(out, '[');
  for await (const chunk of chunks(result)) {
    const text = chunkCells(chunk, types)
      .map((row, r) => `${first && r === 0 ? '' : ','}\n{${row.map((v, i) => `${names[i]}:${v}`).join(',')}}`);
    first = false;
    await emit(out, text.join(''));
  }
  await emit(out, first ? ']\n' : '\n]\n');
}

function emit(out, text) {
  return new Promise((resolve, reject) => out.write(text, (error) => (error ? reject(error) : resolve())));
}

const STREAM_MEMORY = '1GB';

async function query(dir, sqls, options) {
  const [db, c] = await openStore(dir, options.tz);
  const zone = options.tz || 'UTC';
  try {
    if (options.format === 'csv' || options.format === 'json') {
      // Streamed: DuckDB's buffers bounded, whatever the rows, which come in the order of
      // the statement's ORDER BY, else in any.
      await c.run(`SET memory_limit = ${literal(STREAM_MEMORY)}`);
      await c.run('SET preserve_insertion_order = false');
      await oneStatement(c, sqls[0]);
      if (options.format === 'csv') {
        await c.run(`COPY ${subquery(sqls[0])} TO '/dev/stdout' (FORMAT csv, HEADER)`);
      } else {
        await queryJson(c, sqls[0], process.stdout);
      }
    } else {
      await queryRows(db, c, zone, sqls, options.limit, options.times === 'iso', process.stdout);
    }
  } catch (error) {
    throw new Error(oneLine(error));
  }
}

// The rows of `messages` (those that `where` keeps) into a Parquet or CSV file, streamed: in
// flat memory, in no particular order.
const EXPORT_THREADS = 4;

async function exportRows(dir, target, format, options) {
  const [, c] = await openStore(dir, options.tz);
  try {
    await c.run(`SET memory_limit = ${literal(options.memory || STREAM_MEMORY)}`);
    await c.run('SET preserve_insertion_order = false');
    // Each thread fills a row group of its own: a few threads keep the memory flat whatever the
    // machine's cores, for a little time.
    await c.run(`SET threads = ${EXPORT_THREADS}`);
    let select = 'SELECT * FROM messages';
    if (options.where !== undefined) {
      await oneStatement(c, `SELECT 1 FROM messages WHERE (${options.where})`);
      select += ` WHERE (${options.where})`;
    }
    const how = format === 'parquet' ? 'FORMAT parquet, COMPRESSION zstd' : 'FORMAT csv, HEADER';
    const result = await c.runAndReadAll(`COPY (${select}) TO ${literal(target)} (${how})`);
    process.stdout.write(JSON.stringify({ rows: Number(result.getRows()[0][0]) }) + '\n');
  } catch (error) {
    throw new Error(oneLine(error));
  }
}

// OPTION VALUE pairs after the positional arguments.
function options(args, known) {
  const positional = [];
  const named = {};
  for (let i = 0; i < args.length; i++) {
    if (known.includes(args[i]) && i + 1 < args.length) {
      named[args[i].slice(2)] = args[++i];
    } else {
      positional.push(args[i]);
    }
  }
  return [positional, named];
}

async function main(argv) {
  const [command, ...args] = argv;
  if ((command === 'write' && (args.length === 3 || args.length === 5)) || (command === 'rewrite' && args.length === 3)) {
    const result = await withInstance((c) => commands[command](c, ...args));
    process.stdout.write(JSON.stringify(result) + '\n');
    return;
  }
  if (command === 'serve' && args.length === 0) {
    await serve();
    return;
  }
  const [positional, named] = options(args, ['--tz', '--format', '--limit', '--times', '--where', '--memory']);
  if (command === 'query' && positional.length >= 2) {
    const limit = named.limit === undefined ? undefined : Number(named.limit);
    await query(positional[0], positional.slice(1), { tz: named.tz, format: named.format || 'rows', limit,
      times: named.times });
  } else if (command === 'export' && positional.length === 3) {
    await exportRows(...positional, named);
  } else {
    process.stderr.write('usage: store.mjs write ROWS.tsv FILES.json PART.parquet [KEEP.parquet DROP_SHA256S]\n'
      + '     | rewrite OLD.parquet DROP_SHA256S NEW.parquet | serve\n'
      + '     | query STORE_DIR SQL... [--format rows|json|csv] [--limit N] [--times iso] [--tz ZONE]\n'
      + '     | export STORE_DIR TARGET parquet|csv [--where SQL] [--tz ZONE] [--memory LIMIT]\n');
    process.exit(2);
  }
}

// Run as a command, not when another script imports openStore.
if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).catch((error) => {
    process.stderr.write(`${error.message}\n`);
    process.exit(1);
  });
}
