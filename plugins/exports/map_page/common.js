// What the map pages share (the capture's, that -z lumo.map writes, and a campaign's): colours,
// the kinds' markers, pop-ups built as text, and the backdrop of tiles and a graticule that
// stays visible where no map tiles could be loaded.
var itsMapPage = (function () {
  'use strict';

  // The first stations take these; further ones hues spread by the golden angle.
  var palette = ['#1f63b4', '#d62728', '#2a9d2a', '#9467bd', '#e8710a', '#12a4b6', '#8c564b', '#d8459e',
                 '#5f6b0e', '#444444'];
  // Sizes differ so that messages sent at one place show as rings around each other.
  var messageKinds = {
    CAM: {colour: '#0057e7', label: 'CAM', radius: 5},
    SARV: {colour: '#e8002d', label: 'SARV', radius: 7},
    MAP: {colour: '#00a13a', label: 'MAP', radius: 9}
  };
  var otherKind = {colour: '#777777', label: 'other', radius: 6};

  function stationColour(index) {
    if (index < palette.length) return palette[index];
    return 'hsl(' + Math.round((index * 137.508) % 360) + ', 70%, 38%)';
  }

  function text(tag, content, className) {
    var element = document.createElement(tag);
    element.textContent = content;
    if (className) element.className = className;
    return element;
  }

  // A pop-up's content, built as text nodes: names in a capture are never markup.
  function details(title, rows) {
    var box = document.createElement('div');
    box.className = 'its-popup';
    box.appendChild(text('div', title, 'its-popup-title'));
    var table = document.createElement('table');
    rows.forEach(function (row) {
      if (row[1] === undefined || row[1] === null) return;
      var tr = document.createElement('tr');
      tr.appendChild(text('th', row[0]));
      tr.appendChild(text('td', String(row[1])));
      table.appendChild(tr);
    });
    box.appendChild(table);
    return box;
  }

  // The graticule: about ten lines across the view, labelled at the west and north edges, in
  // the pane named. Returns the function that draws it for the current view.
  function graticuleOf(map, pane) {
    var graticule = L.layerGroup().addTo(map);
    var steps = [30, 15, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001,
                 0.00005, 0.00002, 0.00001];
    function gridStep(span) {
      var step = steps[0];
      steps.forEach(function (s) { if (span / s <= 10) step = s; });
      return step;
    }
    function gridLabel(value, step, positive, negative) {
      var decimals = Math.max(0, Math.ceil(-Math.log10(step) - 1e-9));
      return Math.abs(value).toFixed(decimals) + '\u00b0' + (value < 0 ? negative : value > 0 ? positive : '');
    }
    function gridMarker(at, label, className) {
      return L.marker(at, {pane: pane, interactive: false, keyboard: false,
                           icon: L.divIcon({className: 'its-grid-label ' + className, html: '', iconSize: null})})
        .on('add', function (e) { e.target.getElement().textContent = label; });
    }
    function drawGraticule() {
      graticule.clearLayers();
      var view = map.getBounds();
      var south = Math.max(view.getSouth(), -85), north = Math.min(view.getNorth(), 85);
      var west = Math.max(view.getWest(), -180), east = Math.min(view.getEast(), 180);
      if (!(north > south && east > west)) return;
      var style = {pane: pane, interactive: false, color: '#8a96a3', weight: 1, opacity: 0.7,
                   className: 'its-graticule'};
      var latStep = gridStep(north - south);
      for (var lat = Math.ceil(south / latStep) * latStep; lat <= north; lat += latStep) {
        graticule.addLayer(L.polyline([[lat, west], [lat, east]], style));
        graticule.addLayer(gridMarker([lat, west], gridLabel(lat, latStep, 'N', 'S'), 'its-grid-lat'));
      }
      var lonStep = gridStep(east - west);
      for (var lon = Math.ceil(west / lonStep) * lonStep; lon <= east; lon += lonStep) {
        graticule.addLayer(L.polyline([[south, lon], [north, lon]], style));
        graticule.addLayer(gridMarker([north, lon], gridLabel(lon, lonStep, 'E', 'W'), 'its-grid-lon'));
      }
    }
    return drawGraticule;
  }

  // The zoom buttons, the tiles when the viewer is online (a note, for the legend, once one
  // fails) and the graticule beneath them: {tileNote, drawGraticule}.
  function backdrop(map, settings) {
    L.control.zoom({position: 'bottomright'}).addTo(map);
    map.createPane('graticule');
    map.getPane('graticule').style.zIndex = 150;  // below the tiles, which cover it when loaded
    map.getPane('graticule').style.pointerEvents = 'none';
    var tileNote = text('div', '', 'its-legend-note');
    if (settings.tiles) {
      var tiles = L.tileLayer(settings.tiles, {maxZoom: 19, attribution: settings.attribution || ''});
      tiles.once('tileerror', function () {
        tileNote.textContent = 'Map tiles could not be loaded: graticule only.';
      });
      tiles.addTo(map);
    } else {
      tileNote.textContent = 'No map tiles set: graticule only.';
    }
    return {tileNote: tileNote, drawGraticule: graticuleOf(map, 'graticule')};
  }

  return {messageKinds: messageKinds, otherKind: otherKind, stationColour: stationColour, text: text,
          details: details, backdrop: backdrop};
})();
