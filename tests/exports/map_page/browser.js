// The system's Chromium, headless, through playwright-core from node_modules/: a fresh profile
// each run (playwright passes it as --user-data-dir), removed by close().
'use strict';
const {chromium} = require('playwright-core');
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function chromium_path() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'its-map-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'];
  if (process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses to sandbox as root
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: chromium_path(), headless: true, args, viewport: {width: 1000, height: 700}});
  browser.close_and_remove = async () => {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// What a page opened from `page_file` reports: script and console errors (but failed tile loads,
// expected offline), and every URL it asks for but the page itself, data: URLs and the tiles.
function watch(page, page_file) {
  const settings = JSON.parse(/<script type="application\/json" id="its-settings">([^<]*)<\/script>/
                                .exec(fs.readFileSync(page_file, 'utf8'))[1]);
  const tile_host = settings.tiles ? new URL(settings.tiles.replace(/[{}]/g, '')).host : null;
  const is_tile = (url) => tile_host !== null && url.startsWith('https://' + tile_host + '/');
  const errors = [];
  const requests = [];
  page.on('pageerror', (e) => errors.push('script: ' + e.message));
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    if (m.text().startsWith('Failed to load resource') && is_tile(m.location().url || '')) return;
    errors.push('console: ' + m.text());
  });
  page.on('request', (r) => {
    const url = r.url();
    if (url === 'file://' + page_file || url.startsWith('data:') || is_tile(url)) return;
    requests.push(url);
  });
  return {errors, requests};
}

// Runs `look(browser)` in a fresh browser and prints what it returns as one JSON object; an
// error ends the process with status 1.
function report(look) {
  launch().then(async (browser) => {
    try {
      process.stdout.write(JSON.stringify(await look(browser)) + '\n');
    } finally {
      await browser.close_and_remove();
    }
  }).catch((e) => {
    process.stderr.write(String(e && e.stack || e) + '\n');
    process.exit(1);
  });
}

module.exports = {launch, watch, report};
