// The campaign store: Parquet parts (zstd) written and queried through DuckDB.
//
//   node store.mjs write ROWS.tsv FILES.json PART.parquet [KEEP.parquet DROP_SHA256S]
//                                                           one batch's rows into one part
//   node store.mjs rewrite OLD.parquet DROP_SHA256S NEW.parquet
//                                                           a part without some files' rows
//   node store.mjs query STORE_DIR SQL [--csv]              SQL over the table `messages`
//   node store.mjs serve      write and rewrite requests, one JSON line each on standard input
//                             ({"command", "args"}), answered by one line each ({"ok"} or {"error"})
//
// write: ROWS.tsv is what `tshark -z lumo.rows` printed for the batch; FILES.json lists the
// batch's capture files in the order they were merged, each with the frames and interfaces it
// took ([{path, sha256, first_frame, frames, first_interface}]). Frame numbers and interface
// ids become the file's own. With KEEP.parquet, the part also holds that part's rows but those
// of the files whose SHA-256 are in DROP_SHA256S (comma-separated): the new part replaces it.
// Prints {"rows": N, "files": {path: {messages, damaged, kinds: {kind: N}}}}.
// rewrite: OLD.parquet's rows but those of the files named by SHA-256; prints {"rows": N}.
// query: prints {"columns": [...], "rows": [[...], ...]} as JSON, or CSV with --csv.
import { readFileSync, realpathSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DuckDBInstance } from '@duckdb/node-api';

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
  // A batch holds whole files: the time since a station's previous message in its file is
  // known here, and a gap query becomes a plain scan of the store.
  await c.run(`CREATE TABLE part AS
      WITH typed AS (SELECT ${select.join(', ')}, CAST(r.frame AS BIGINT) AS stream_frame FROM rows r JOIN files f
                     ON CAST(r.frame AS BIGINT) >= f.first_frame AND CAST(r.frame AS BIGINT) < f.first_frame + f.frames)
      SELECT * EXCLUDE (stream_frame),
             CASE WHEN station_id IS NOT NULL THEN
               (epoch_ns(time) - epoch_ns(lag(time) OVER (PARTITION BY file, station_id ORDER BY time, frame))) / 1e9
             END AS since_previous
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
export async function openStore(dir) {
  const db = await DuckDBInstance.create(':memory:');
  const c = await db.connect();
  const glob = join(dir, 'parts', '*.parquet');
  const found = await c.runAndReadAll(`SELECT count(*) FROM glob(${literal(glob)})`);
  if (Number(found.getRows()[0][0]) > 0) {
    // By name: parts of an older profile lack the columns added since, which read as NULL.
    await c.run(`CREATE VIEW messages AS SELECT * FROM read_parquet(${literal(glob)}, union_by_name=true)`);
  } else {
    const columns = storeColumns().map((col) => `${ident(col.name)} ${col.type}`).join(', ');
    await c.run(`CREATE TABLE messages (${columns})`);
  }
  return c;
}

async function query(dir, sql, csv) {
  const c = await openStore(dir);
  if (csv) {
    await c.run(`COPY (${sql}) TO '/dev/stdout' (FORMAT csv, HEADER)`);
    return;
  }
  const result = await c.runAndReadAll(sql);
  const rows = result.getRowsJson();
  process.stdout.write(JSON.stringify({ columns: result.columnNames(), rows }) + '\n');
}

async function main(argv) {
  const [command, ...args] = argv;
  if ((command === 'write' && (args.length === 3 || args.length === 5)) || (command === 'rewrite' && args.length === 3)) {
    const result = await withInstance((c) => commands[command](c, ...args));
    process.stdout.write(JSON.stringify(result) + '\n');
  } else if (command === 'serve' && args.length === 0) {
    await serve();
  } else if (command === 'query' && (args.length === 2 || (args.length === 3 && args[2] === '--csv'))) {
    await query(args[0], args[1], args.length === 3);
  } else {
    process.stderr.write('usage: store.mjs write ROWS.tsv FILES.json PART.parquet [KEEP.parquet DROP_SHA256S] | rewrite OLD.parquet DROP_SHA256S NEW.parquet | serve | query STORE_DIR SQL [--csv]\n');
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
