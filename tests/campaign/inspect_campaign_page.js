// Opens a campaign's map page (its-campaign tracks --html) in the system's Chromium (headless),
// does the steps named, and prints on standard output, as one JSON object, what a viewer sees:
//   node inspect_campaign_page.js PAGE.html [STEPS.json]
// STEPS.json: a list of steps, each done after the one before:
//   {"set": "station"|"file"|"from"|"to", "value": TEXT}   a filter's field set (a file by name)
//   {"check": "kind-CAM", "value": false}                  a kind's box
//   {"search": TEXT}                                       the legend's station search
//   {"click": [LAT, LON]}                                  a click there; the pop-up's text, and
//                                                          whether it stays open as the map pans
// drawn_ms: from navigation to the page's drawn signal; errors, requests: as inspect_page.js has
// them; counts: what the page draws (tracks, positions, markers, cells, clusters: cluster icons
// in the view, in_clusters: the positions they count); legend, filter_counts: the texts; steps: the counts, legend and pop-up after each,
// and the milliseconds it took to be drawn.
'use strict';
const {report, watch} = require('../exports/map_page/browser');

const page_file = require('path').resolve(process.argv[2]);
const steps_file = process.argv[3];
const steps = steps_file ? JSON.parse(require('fs').readFileSync(steps_file, 'utf8')) : [];

async function seen(page) {
  return page.evaluate(() => {
    const d = document.body.dataset;
    const legend = document.querySelector('.its-legend:not(.its-filters)');
    return {
      counts: {tracks: Number(d.itsTracks), positions: Number(d.itsPositions), markers: Number(d.itsMarkers),
               cells: Number(d.itsCells), clusters: document.querySelectorAll('.marker-cluster').length,
               in_clusters: Array.from(document.querySelectorAll('.marker-cluster span'))
                 .reduce((sum, span) => sum + Number(span.textContent), 0)},
      legend: legend ? legend.innerText : null,
      filter_counts: (document.querySelector('.its-counts') || {}).textContent,
      nothing: document.querySelector('.its-nothing') !== null,
      injected: window.itsInjected !== undefined || document.querySelector('.its-popup img') !== null,
    };
  });
}

async function step(page, s) {
  const start = Date.now();
  let popup = null, kept = null;
  if (s.set === 'file') {
    await page.selectOption('select[name=file]', {label: s.value});
  } else if (s.set !== undefined) {
    await page.fill(`input[name=${s.set}]`, s.value);
    await page.dispatchEvent(`input[name=${s.set}]`, 'change');
  } else if (s.check !== undefined) {
    await page.setChecked(`input[name=${s.check}]`, s.value);
  } else if (s.search !== undefined) {
    await page.fill('input.its-station-search', s.search);
  } else if (s.click !== undefined) {
    const at = await page.evaluate(([lat, lon]) => window.itsMap.latLngToContainerPoint([lat, lon]), s.click);
    const box = await page.locator('#map').boundingBox();
    await page.mouse.click(box.x + at.x, box.y + at.y);
    const element = await page.waitForSelector('.leaflet-popup-content .its-popup', {timeout: 5000});
    popup = await element.innerText();
    // A pan redraws the positions in the view: the marker of the open pop-up stays.
    await page.evaluate(() => window.itsMap.panBy([40, 20], {animate: false}));
    await page.waitForTimeout(400);  // a closed pop-up fades out for 200 ms
    kept = await page.evaluate(() => document.querySelector('.leaflet-popup-content .its-popup') !== null);
    await page.evaluate(() => window.itsMap.closePopup());
  }
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return Object.assign({step: s, ms: Date.now() - start, popup, popup_kept_on_pan: kept}, await seen(page));
}

report(async (browser) => {
  const page = await browser.newPage();
  const {errors, requests} = watch(page, page_file);
  const start = Date.now();
  await page.goto('file://' + page_file, {waitUntil: 'commit', timeout: 60000});
  await page.waitForSelector('body[data-its-drawn]', {state: 'attached', timeout: 60000}).catch((e) => {
    throw new Error(`not drawn: ${errors.join('; ') || e.message}`);
  });
  const drawn_ms = Date.now() - start;
  await page.waitForTimeout(300);  // the tiles' failure offline
  const result = Object.assign({drawn_ms}, await seen(page));
  result.steps = [];
  for (const s of steps) result.steps.push(await step(page, s));
  result.errors = errors;
  result.requests = requests;
  return result;
});
