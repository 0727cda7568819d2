// Opens a map page in the system's Chromium (headless) and prints on standard output, as one
// JSON object, what a viewer would see:
//   node inspect_page.js PAGE.html [SCREENSHOT.png]
// errors: script errors and console errors (but failed tile loads, expected offline);
// requests: every URL the page asked for but the tiles; tracks, track_points, messages (by
// kind), graticule: the drawn items in the DOM; legend: the legend's text; nothing: whether
// the page says there is nothing to draw; popups: the text of each message marker's pop-up
// and of the first track's; painted: pixels of each marker colour and of the first track's
// colour in a screenshot of the page; injected: whether the page ran anything from the data.
'use strict';
const {report, watch} = require('./browser');
const fs = require('fs');

const [page_file, screenshot_file] = process.argv.slice(2);

report(async (browser) => {
  const page = await browser.newPage();
  const {errors, requests} = watch(page, page_file);
  await page.goto('file://' + page_file, {waitUntil: 'load', timeout: 20000});
  await page.waitForSelector('body[data-its-ready]', {timeout: 20000});
  await page.waitForTimeout(500);  // the tiles' failure offline, the fitted view's graticule

  const seen = await page.evaluate(() => {
    const count = (selector) => document.querySelectorAll(selector).length;
    const legend = document.querySelector('.its-legend');
    return {
      tracks: count('path.its-track'),
      track_points: count('path.its-track-point'),
      messages: {CAM: count('path.its-message-cam'), SARV: count('path.its-message-sarv'),
                 MAP: count('path.its-message-map'), other: count('path.its-message-other')},
      graticule: count('path.its-graticule'),
      graticule_labels: count('.its-grid-label'),
      legend: legend ? legend.innerText : null,
      nothing: document.querySelector('.its-nothing') !== null,
      scale: document.querySelector('.leaflet-control-scale') !== null,
      injected: window.itsInjected !== undefined || document.querySelector('.its-popup img') !== null,
      first_track_colour: document.querySelector('path.its-track')
        ? document.querySelector('path.its-track').getAttribute('stroke') : null,
    };
  });

  const shot = await page.screenshot({fullPage: false});
  if (screenshot_file) fs.writeFileSync(screenshot_file, shot);
  // The screenshot's pixels, counted by colour in a canvas of the page itself.
  // The legend's own swatches do not count.
  seen.painted = await page.evaluate(async ({png, colours}) => {
    const legend = document.querySelector('.its-legend').getBoundingClientRect();
    const image = new Image();
    image.src = 'data:image/png;base64,' + png;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    const wanted = colours.map((c) => [c, parseInt(c.slice(1, 3), 16), parseInt(c.slice(3, 5), 16),
                                       parseInt(c.slice(5, 7), 16)]);
    const counts = {};
    for (const [c] of wanted) counts[c] = 0;
    for (let i = 0; i < data.length; i += 4) {
      const x = (i / 4) % image.width, y = Math.floor(i / 4 / image.width);
      if (x >= legend.left && x < legend.right && y >= legend.top && y < legend.bottom) continue;
      for (const [c, r, g, b] of wanted) {
        if (Math.abs(data[i] - r) < 24 && Math.abs(data[i + 1] - g) < 24 && Math.abs(data[i + 2] - b) < 24) {
          counts[c]++;
        }
      }
    }
    return counts;
  }, {png: shot.toString('base64'),
      colours: ['#0057e7', '#e8002d', '#00a13a'].concat(seen.first_track_colour ? [seen.first_track_colour] : [])});
  // Each marker's pop-up, opened by a click (SVG paths: dispatched on the element); after the
  // screenshot, as an opened pop-up pans the map.
  seen.popups = [];
  const markers = await page.$$('path.its-message, path.its-track');
  for (const marker of markers) {
    await marker.dispatchEvent('click');
    const popup = await page.waitForSelector('.leaflet-popup-content .its-popup', {timeout: 5000});
    seen.popups.push(await popup.innerText());
    await page.evaluate(() => document.querySelector('.leaflet-popup-close-button').click());
    await page.waitForSelector('.leaflet-popup', {state: 'detached', timeout: 5000});
  }
  seen.injected = seen.injected || await page.evaluate(() => window.itsInjected !== undefined);

  seen.errors = errors;
  seen.requests = requests;
  return seen;
});
