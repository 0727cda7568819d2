// Draws a campaign's tracks and message positions (its-campaign-map, compact arrays) with the
// settings (its-settings) on a canvas: the tracks per station and file, the positions clustered,
// filters by station, kind, file and time window, and a legend that summarises many stations.
// document.body.dataset: itsReady once built, itsDrawn once the first view is painted, and
// itsTracks, itsPositions, itsMarkers, itsCells, the counts drawn.
(function () {
  'use strict';

  var data = JSON.parse(document.getElementById('its-campaign-map').textContent);
  var settings = JSON.parse(document.getElementById('its-settings').textContent);

  // More markers than this in the view are handed to the clusters as grid cells with counts.
  var MARKERS_AT_MOST = 20000;
  var GRID_CELLS_ACROSS = 48;
  var LISTED_STATIONS_AT_MOST = 20;
  var messageKinds = itsMapPage.messageKinds, otherKind = itsMapPage.otherKind;
  var stationColour = itsMapPage.stationColour, text = itsMapPage.text, details = itsMapPage.details;
  var kindOrder = ['CAM', 'SARV', 'MAP', 'other'];

  function degrees(value) {
    return (value / 1e7).toFixed(7);
  }

  function utc(ms) {
    return new Date(ms).toISOString();
  }

  function stationTypeText(type) {
    if (type < 0) return 'no station type';
    var name = settings.stationTypes[type];
    return (name === undefined ? 'Station type' : name) + ' (' + type + ')';
  }

  // The compact arrays as columns of typed arrays.
  function decodeTracks(groups) {
    var points = 0;
    groups.forEach(function (g) { points += (g.length - 2) / 3; });
    var t = new Float64Array(points), lat = new Int32Array(points), lon = new Int32Array(points);
    var tracks = [];
    var at = 0;
    groups.forEach(function (g, index) {
      var first = at;
      var pt = 0, plat = 0, plon = 0;
      for (var i = 2; i < g.length; i += 3, at++) {
        pt += g[i]; plat += g[i + 1]; plon += g[i + 2];
        t[at] = pt; lat[at] = plat; lon[at] = plon;
      }
      tracks.push({index: index, station: g[0], file: g[1], type: data.trackTypes[index], first: first, end: at});
    });
    return {tracks: tracks, t: t, lat: lat, lon: lon};
  }

  function decodeMessages(groups) {
    var count = 0;
    groups.forEach(function (g) { count += (g.length - 4) / 4; });
    // kind: the index of its style in kindOrder; name: of its name in data.kinds.
    var m = {kind: new Uint8Array(count), name: new Uint16Array(count), station: new Int32Array(count),
             file: new Int32Array(count), address: new Int32Array(count), t: new Float64Array(count),
             lat: new Int32Array(count), lon: new Int32Array(count), frame: new Float64Array(count), count: count};
    var at = 0;
    groups.forEach(function (g) {
      var kind = kindIndex[g[0]];
      var pt = 0, plat = 0, plon = 0, pframe = 0;
      for (var i = 4; i < g.length; i += 4, at++) {
        pt += g[i]; plat += g[i + 1]; plon += g[i + 2]; pframe += g[i + 3];
        m.kind[at] = kind; m.name[at] = g[0]; m.station[at] = g[1]; m.file[at] = g[2]; m.address[at] = g[3];
        m.t[at] = pt; m.lat[at] = plat; m.lon[at] = plon; m.frame[at] = pframe;
      }
    });
    return m;
  }

  // The page's kinds, by index of kindOrder.
  var kindIndex = data.kinds.map(function (name) {
    return messageKinds.hasOwnProperty(name) ? kindOrder.indexOf(name) : kindOrder.length - 1;
  });
  var kindStyles = kindOrder.map(function (name) { return messageKinds[name] || otherKind; });
  var decoded = decodeTracks(data.tracks);
  var tracks = decoded.tracks;
  var messages = decodeMessages(data.messages);
  data.tracks = data.messages = null;

  // The clusters need the map's highest zoom, which the tiles would give but may not be set.
  var map = L.map('map', {preferCanvas: true, zoomSnap: 0.25, zoomControl: false, maxZoom: 19});
  var backdrop = itsMapPage.backdrop(map, settings);
  var tileNote = backdrop.tileNote, drawGraticule = backdrop.drawGraticule;
  var renderer = L.canvas({padding: 0.5});
  window.itsMap = map;  // for inspection from the browser's console

  function trackLabel(track) {
    return data.stations[track.station] + ' (' + data.files[track.file] + ')';
  }

  // The tracks: a line through the positions in the time window, a ring where the station did
  // not move in it.
  var trackLayer = L.layerGroup().addTo(map);
  tracks.forEach(function (track) {
    track.colour = stationColour(track.index);
    track.label = trackLabel(track);
  });
  function trackPopup(track, first, end) {
    return details(track.label, [['Station ID', data.stations[track.station]], ['File', data.paths[track.file]],
                                 ['Station type', track.type < 0 ? undefined : stationTypeText(track.type)],
                                 ['Positions', end - first], ['First seen', utc(decoded.t[first])],
                                 ['Last seen', utc(decoded.t[end - 1])]]);
  }
  function trackShape(track, first, end) {
    var line = [];
    var moved = false;
    for (var i = first; i < end; i++) {
      line.push([decoded.lat[i] / 1e7, decoded.lon[i] / 1e7]);
      if (decoded.lat[i] !== decoded.lat[first] || decoded.lon[i] !== decoded.lon[first]) moved = true;
    }
    var layer = moved
      ? L.polyline(line, {renderer: renderer, color: track.colour, weight: 4, opacity: 0.85})
      : L.circleMarker(line[0], {renderer: renderer, radius: 11, color: track.colour, weight: 4, fill: false});
    return layer.bindPopup(function () { return trackPopup(track, first, end); });
  }

  // The positions of a track within [from, to].
  function inWindow(track, from, to) {
    var first = track.first, end = track.end;
    while (first < end && decoded.t[first] < from) first++;
    while (end > first && decoded.t[end - 1] > to) end--;
    return [first, end];
  }

  // The filters.
  var filter = {stations: null, kinds: [true, true, true, true], file: -1, from: -Infinity, to: Infinity};
  var stationIndex = {};
  data.stations.forEach(function (id, i) { stationIndex[String(id)] = i; });

  function stationShown(station) {
    return filter.stations === null || filter.stations[station] === true;
  }
  function fileShown(file) {
    return filter.file < 0 || filter.file === file;
  }

  var shown = {tracks: 0, trackPoints: 0, messages: 0, byKind: [0, 0, 0, 0], stations: 0, byType: {}};
  var messageShown = new Uint8Array(messages.count);

  function drawTracks() {
    trackLayer.clearLayers();
    shown.tracks = shown.trackPoints = 0;
    shown.byType = {};
    var stationsSeen = {};
    tracks.forEach(function (track) {
      track.shown = null;
      if (!stationShown(track.station) || !fileShown(track.file)) return;
      var span = inWindow(track, filter.from, filter.to);
      if (span[1] <= span[0]) return;
      track.shown = trackShape(track, span[0], span[1]);
      trackLayer.addLayer(track.shown);
      shown.tracks++;
      shown.trackPoints += span[1] - span[0];
      if (!stationsSeen[track.station]) {
        stationsSeen[track.station] = true;
        shown.byType[track.type] = (shown.byType[track.type] || 0) + 1;
      }
    });
    shown.stations = Object.keys(stationsSeen).length;
  }

  function selectMessages() {
    shown.messages = 0;
    shown.byKind = [0, 0, 0, 0];
    for (var i = 0; i < messages.count; i++) {
      var yes = filter.kinds[messages.kind[i]] && (messages.station[i] < 0 ? filter.stations === null
                                                                           : stationShown(messages.station[i])) &&
                fileShown(messages.file[i]) && messages.t[i] >= filter.from && messages.t[i] <= filter.to;
      messageShown[i] = yes ? 1 : 0;
      if (yes) {
        shown.messages++;
        shown.byKind[messages.kind[i]]++;
      }
    }
  }

  function messagePopup(i) {
    var station = messages.station[i] < 0 ? undefined : data.stations[messages.station[i]];
    return details(data.kinds[messages.name[i]],
                   [['Station ID', station], ['Time', utc(messages.t[i])],
                    ['Position', degrees(messages.lat[i]) + ', ' + degrees(messages.lon[i])],
                    ['Frame', messages.frame[i]], ['File', data.paths[messages.file[i]]],
                    ['Address', messages.address[i] < 0 ? undefined : data.addresses[messages.address[i]]]]);
  }

  // The clusters: the positions in the view, one marker each, or grid cells with their counts
  // where the view holds more than the clusters can take.
  function countIcon(count) {
    var size = count < 100 ? 'small' : count < 10000 ? 'medium' : 'large';
    return L.divIcon({html: '<div><span>' + count + '</span></div>', iconSize: L.point(40, 40),
                      className: 'marker-cluster marker-cluster-' + size});
  }
  function clusterIcon(cluster) {
    var count = 0;
    cluster.getAllChildMarkers().forEach(function (marker) { count += marker.options.count || 1; });
    return countIcon(count);
  }
  // Markers are added at once (a later view's markers must not mix with those of a view still
  // being added in chunks); the page is drawn once the clusters hold them all.
  // From street level on, the positions one by one, as rings around each other where several
  // were sent at one place.
  var clusters = L.markerClusterGroup({chunkedLoading: false, iconCreateFunction: clusterIcon,
                                       showCoverageOnHover: false, maxClusterRadius: 60, disableClusteringAtZoom: 18,
                                       chunkProgress: function (done, total) { if (done === total) clustered(); }})
    .addTo(map);
  var drawn = false;
  function clustered() {
    if (drawn) return;
    drawn = true;
    // Painted: the canvas renderer and the clusters draw on the next animation frames.
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { document.body.setAttribute('data-its-drawn', 'true'); });
    });
  }
  var drawnMarkers = 0, drawnCells = 0;
  var markers = new Map();  // the positions drawn one by one, by index
  var cellsDrawn = false;

  function messageMarker(i) {
    var kind = kindStyles[messages.kind[i]];
    return L.circleMarker([messages.lat[i] / 1e7, messages.lon[i] / 1e7],
                          {renderer: renderer, radius: kind.radius, color: '#ffffff', weight: 2,
                           fillColor: kind.colour, fillOpacity: 0.95})
      .bindPopup(function () { return messagePopup(i); });
  }

  // The positions drawn one by one above the tracks, the larger beneath the smaller (the canvas
  // paints in the order its layers were brought to the front).
  function orderMarkers() {
    var drawnOnes = [];
    markers.forEach(function (marker) { if (map.hasLayer(marker)) drawnOnes.push(marker); });
    drawnOnes.sort(function (a, b) { return b.options.radius - a.options.radius; });
    drawnOnes.forEach(function (marker) { marker.bringToFront(); });
  }
  clusters.on('animationend spiderfied', orderMarkers);

  function cellMarker(cell) {
    var at = [cell.lat / cell.count / 1e7, cell.lon / cell.count / 1e7];
    return L.marker(at, {count: cell.count, icon: countIcon(cell.count)}).on('click', function () {
      map.setView(at, Math.min(map.getZoom() + 3, 18));
    });
  }

  function drawMessages() {
    var view = map.getBounds().pad(0.25);
    var south = view.getSouth() * 1e7, north = view.getNorth() * 1e7;
    var west = view.getWest() * 1e7, east = view.getEast() * 1e7;
    var inView = [];
    for (var i = 0; i < messages.count; i++) {
      if (messageShown[i] && messages.lat[i] >= south && messages.lat[i] <= north &&
          messages.lon[i] >= west && messages.lon[i] <= east) inView.push(i);
    }
    drawnMarkers = drawnCells = 0;
    if (inView.length <= MARKERS_AT_MOST) {
      // The markers still in the view stay (with a pop-up open on one, as the view pans to it).
      if (cellsDrawn) clusters.clearLayers();
      var kept = cellsDrawn ? new Map() : markers;
      var next = new Map(), added = [];
      inView.forEach(function (i) {
        var marker = kept.get(i);
        if (marker === undefined) added.push(marker = messageMarker(i));
        else kept.delete(i);
        next.set(i, marker);
      });
      if (!cellsDrawn) clusters.removeLayers(Array.from(kept.values()));
      clusters.addLayers(added);
      markers = next;
      cellsDrawn = false;
      drawnMarkers = next.size;
    } else {
      var step = Math.max((east - west) / GRID_CELLS_ACROSS, 1);
      var cells = new Map();
      inView.forEach(function (i) {
        var key = Math.floor((messages.lat[i] - south) / step) * 1e6 + Math.floor((messages.lon[i] - west) / step);
        var cell = cells.get(key);
        if (cell === undefined) cells.set(key, cell = {count: 0, lat: 0, lon: 0});
        cell.count++;
        cell.lat += messages.lat[i];
        cell.lon += messages.lon[i];
      });
      var layers = [];
      cells.forEach(function (cell) { layers.push(cellMarker(cell)); });
      clusters.clearLayers();
      clusters.addLayers(layers);
      markers = new Map();
      cellsDrawn = true;
      drawnCells = layers.length;
    }
  }

  // The legend and the filters' counts.
  var legendBox = null;
  var countsLine = text('div', '', 'its-counts');

  function swatchRow(label, colour, className, swatchClass) {
    var row = text('div', label, className);
    var swatch = text('span', '', swatchClass);
    swatch.style.background = colour;
    row.insertBefore(swatch, row.firstChild);
    return row;
  }

  function stationRows(box, list) {
    list.forEach(function (track) {
      box.appendChild(swatchRow(track.label, track.colour, 'its-legend-station', 'its-swatch'));
    });
  }

  var searchBox = null, searchResults = null;
  function searchStations() {
    searchResults.textContent = '';
    var wanted = searchBox.value.trim();
    if (wanted === '') return;
    var found = tracks.filter(function (track) { return track.shown && track.label.indexOf(wanted) !== -1; });
    stationRows(searchResults, found.slice(0, LISTED_STATIONS_AT_MOST));
    if (found.length > LISTED_STATIONS_AT_MOST) {
      searchResults.appendChild(text('div', 'and ' + (found.length - LISTED_STATIONS_AT_MOST) + ' more',
                                     'its-legend-note'));
    } else if (found.length === 0) {
      searchResults.appendChild(text('div', 'No station drawn matches.', 'its-legend-note'));
    }
  }

  function fillLegend() {
    var box = legendBox;
    box.textContent = '';
    if (tracks.length === 0 && messages.count === 0) {
      box.appendChild(text('div', 'Nothing to draw: no station or message with a position in this store.',
                           'its-nothing'));
    }
    if (tracks.length > 0) {
      box.appendChild(text('div', 'Stations', 'its-legend-title'));
      if (tracks.length <= LISTED_STATIONS_AT_MOST) {
        stationRows(box, tracks.filter(function (track) { return track.shown; }));
      } else {
        box.appendChild(text('div', shown.stations + ' stations, ' + shown.tracks + ' tracks',
                             'its-legend-summary'));
        Object.keys(shown.byType).sort(function (a, b) { return a - b; }).forEach(function (type) {
          box.appendChild(text('div', stationTypeText(Number(type)) + ': ' + shown.byType[type] + ' stations',
                               'its-legend-type'));
        });
        if (searchBox === null) {
          searchBox = document.createElement('input');
          searchBox.type = 'search';
          searchBox.className = 'its-station-search';
          searchBox.placeholder = 'Find a station ID or file';
          searchBox.addEventListener('input', searchStations);
          searchResults = document.createElement('div');
        }
        box.appendChild(searchBox);
        box.appendChild(searchResults);
        searchStations();
      }
    }
    if (messages.count > 0) {
      box.appendChild(text('div', 'Messages', 'its-legend-title'));
      kindStyles.forEach(function (kind, k) {
        if (!shown.byKind[k]) return;
        box.appendChild(swatchRow(kind.label + ' (' + shown.byKind[k] + ')', kind.colour, 'its-legend-message',
                                  'its-dot'));
      });
    }
    box.appendChild(tileNote);
  }

  function showCounts() {
    countsLine.textContent = shown.tracks + ' of ' + tracks.length + ' tracks, ' + shown.messages + ' of ' +
                             messages.count + ' message positions';
    var dataset = document.body.dataset;
    dataset.itsTracks = shown.tracks;
    dataset.itsPositions = shown.messages;
    dataset.itsMarkers = drawnMarkers;
    dataset.itsCells = drawnCells;
  }

  function redraw() {
    drawTracks();
    selectMessages();
    drawMessages();
    orderMarkers();
    fillLegend();
    showCounts();
  }

  // The filter panel.
  function field(box, label, input) {
    var row = text('label', label, 'its-filter');
    row.appendChild(input);
    box.appendChild(row);
    return input;
  }
  function timeValue(input, otherwise) {
    var value = input.value.trim();
    if (value === '') return otherwise;
    var ms = Date.parse(/[zZ]|[+-]\d\d:?\d\d$/.test(value) ? value : value + 'Z');
    input.classList.toggle('its-invalid', isNaN(ms));
    return isNaN(ms) ? otherwise : ms;
  }
  var filters = L.control({position: 'topleft'});
  filters.onAdd = function () {
    var box = L.DomUtil.create('div', 'its-legend its-filters');
    L.DomEvent.disableClickPropagation(box);
    L.DomEvent.disableScrollPropagation(box);
    box.appendChild(text('div', 'Filters', 'its-legend-title'));
    var stationInput = field(box, 'Station IDs', document.createElement('input'));
    stationInput.name = 'station';
    stationInput.placeholder = 'all (e.g. 3001 3002)';
    var fileSelect = field(box, 'File', document.createElement('select'));
    fileSelect.name = 'file';
    fileSelect.appendChild(new Option('all files', '-1'));
    data.files.forEach(function (name, i) { fileSelect.appendChild(new Option(name, String(i))); });
    var kindsRow = text('div', 'Kinds ', 'its-filter');
    kindStyles.forEach(function (kind, k) {
      var checkbox = document.createElement('input');
      checkbox.type = 'checkbox';
      checkbox.checked = true;
      checkbox.name = 'kind-' + kind.label;
      checkbox.addEventListener('change', function () { filter.kinds[k] = checkbox.checked; redraw(); });
      var label = text('label', kind.label + ' ');
      label.insertBefore(checkbox, label.firstChild);
      kindsRow.appendChild(label);
    });
    box.appendChild(kindsRow);
    var fromInput = field(box, 'From (UTC)', document.createElement('input'));
    fromInput.name = 'from';
    var toInput = field(box, 'To (UTC)', document.createElement('input'));
    toInput.name = 'to';
    var span = timeSpan();
    if (span) {
      fromInput.placeholder = utc(span[0]);
      toInput.placeholder = utc(span[1]);
    }
    stationInput.addEventListener('change', function () {
      var ids = stationInput.value.split(/[\s,;]+/).filter(function (id) { return id !== ''; });
      filter.stations = ids.length === 0 ? null : {};
      ids.forEach(function (id) {
        if (stationIndex.hasOwnProperty(id)) filter.stations[stationIndex[id]] = true;
      });
      redraw();
    });
    fileSelect.addEventListener('change', function () { filter.file = Number(fileSelect.value); redraw(); });
    [fromInput, toInput].forEach(function (input) {
      input.addEventListener('change', function () {
        filter.from = timeValue(fromInput, -Infinity);
        filter.to = timeValue(toInput, Infinity);
        redraw();
      });
    });
    box.appendChild(countsLine);
    return box;
  };

  function timeSpan() {
    var first = Infinity, last = -Infinity;
    tracks.forEach(function (track) {
      first = Math.min(first, decoded.t[track.first]);
      last = Math.max(last, decoded.t[track.end - 1]);
    });
    for (var i = 0; i < messages.count; i++) {
      if (messages.t[i] < first) first = messages.t[i];
      if (messages.t[i] > last) last = messages.t[i];
    }
    return first <= last ? [first, last] : null;
  }

  function dataBounds() {
    var south = Infinity, north = -Infinity, west = Infinity, east = -Infinity;
    function extend(lat, lon) {
      if (lat < south) south = lat;
      if (lat > north) north = lat;
      if (lon < west) west = lon;
      if (lon > east) east = lon;
    }
    for (var i = 0; i < decoded.lat.length; i++) extend(decoded.lat[i], decoded.lon[i]);
    for (var j = 0; j < messages.count; j++) extend(messages.lat[j], messages.lon[j]);
    return south <= north ? L.latLngBounds([south / 1e7, west / 1e7], [north / 1e7, east / 1e7]) : null;
  }

  var legend = L.control({position: 'topright'});
  legend.onAdd = function () {
    legendBox = L.DomUtil.create('div', 'its-legend');
    L.DomEvent.disableClickPropagation(legendBox);
    L.DomEvent.disableScrollPropagation(legendBox);
    return legendBox;
  };
  filters.addTo(map);
  legend.addTo(map);
  L.control.scale({imperial: false, maxWidth: 160}).addTo(map);

  var bounds = dataBounds();
  if (bounds) {
    map.fitBounds(bounds, {padding: [40, 40], maxZoom: 17});
  } else {
    map.setView([20, 0], 2);
  }
  drawGraticule();
  redraw();
  map.on('moveend', function () {
    drawGraticule();
    drawMessages();
    orderMarkers();
    showCounts();
  });
  document.body.setAttribute('data-its-ready', 'true');
})();
