// The graticule of a map page: about ten lines across the view, labelled at the west and north
// edges, in the pane named (beneath the tiles, so that it shows where none could be loaded).
// Returns the function that draws it for the current view.
function itsGraticule(map, pane) {
  'use strict';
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
