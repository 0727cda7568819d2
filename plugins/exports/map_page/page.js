// Draws the embedded GeoJSON collection (its-tracks) with the settings (its-settings): the
// stations' tracks, the messages' positions, a legend, a scale and a graticule that stays
// visible where no map tiles could be loaded.
(function () {
  'use strict';

  var collection = JSON.parse(document.getElementById('its-tracks').textContent);
  var settings = JSON.parse(document.getElementById('its-settings').textContent);

  var messageKinds = itsMapPage.messageKinds, otherKind = itsMapPage.otherKind;
  var stationColour = itsMapPage.stationColour, text = itsMapPage.text, details = itsMapPage.details;

  function position(coordinates) {
    return coordinates[1].toFixed(7) + ', ' + coordinates[0].toFixed(7);
  }

  function latLng(coordinates) {
    return [coordinates[1], coordinates[0]];
  }

  var map = L.map('map', {zoomSnap: 0.25, zoomControl: false});
  var backdrop = itsMapPage.backdrop(map, settings);
  var tileNote = backdrop.tileNote, drawGraticule = backdrop.drawGraticule;

  var stations = [];
  var kindCounts = {};
  var bounds = L.latLngBounds([]);
  var stationLayer = L.featureGroup().addTo(map);
  var messageLayer = L.featureGroup().addTo(map);

  // The larger markers first, beneath the smaller ones; else in capture order.
  function kindOf(p) {
    return messageKinds.hasOwnProperty(p.message) ? messageKinds[p.message] : otherKind;
  }
  function radiusOf(feature) {
    var p = feature.properties || {};
    return p.feature === 'message' ? kindOf(p).radius : Infinity;
  }
  var features = collection.features.map(function (feature, index) { return {feature: feature, index: index}; });
  features.sort(function (a, b) { return radiusOf(b.feature) - radiusOf(a.feature) || a.index - b.index; });

  features.forEach(function (entry) {
    var feature = entry.feature;
    var p = feature.properties || {};
    var g = feature.geometry;
    if (p.feature === 'station') {
      var colour = stationColour(stations.length);
      // A capture's track is a station's; a campaign's, a station's in one of its files.
      var label = p.label !== undefined ? p.label : p.address + ' (' + p.station_type + ')';
      stations.push({label: label, colour: colour});
      var popup = details(label, [['Station ID', p.station_id], ['File', p.file],
                                  ['Station type', p.station_type === undefined ? undefined :
                                                   p.station_type + ' (' + p.station_type_id + ')'],
                                  ['Packets', p.packets], ['Positions', p.points], ['First seen', p.first_seen],
                                  ['Last seen', p.last_seen]]);
      var layer;
      if (g.type === 'LineString') {
        var line = g.coordinates.map(latLng);
        layer = L.polyline(line, {color: colour, weight: 4, opacity: 0.85, className: 'its-track'});
        line.forEach(function (point) { bounds.extend(point); });
      } else {
        // A station that never moved: a ring at its one position.
        layer = L.circleMarker(latLng(g.coordinates), {radius: 11, color: colour, weight: 4, fill: false,
                                                       className: 'its-track its-track-point'});
        bounds.extend(latLng(g.coordinates));
      }
      layer.bindPopup(popup).addTo(stationLayer);
    } else if (p.feature === 'message') {
      var kind = kindOf(p);
      kindCounts[kind.label] = (kindCounts[kind.label] || 0) + 1;
      var rows = [['Station ID', p.station_id], ['Time', p.time], ['Position', position(g.coordinates)]];
      if (p.intersection_name !== undefined) rows.push(['Intersection', p.intersection_name]);
      rows.push(['Frame', p.frame], ['File', p.file], ['Address', p.address]);
      L.circleMarker(latLng(g.coordinates), {radius: kind.radius, color: '#ffffff', weight: 2, fillColor: kind.colour,
                                             fillOpacity: 0.95,
                                             className: 'its-message its-message-' + kind.label.toLowerCase()})
        .bindPopup(details(String(p.message), rows)).addTo(messageLayer);
      bounds.extend(latLng(g.coordinates));
    }
  });
  stationLayer.bringToBack();

  map.on('moveend', drawGraticule);

  // The legend.
  var legend = L.control({position: 'topright'});
  legend.onAdd = function () {
    var box = L.DomUtil.create('div', 'its-legend');
    L.DomEvent.disableClickPropagation(box);
    L.DomEvent.disableScrollPropagation(box);
    if (stations.length === 0 && Object.keys(kindCounts).length === 0) {
      box.appendChild(text('div', 'Nothing to draw: no station or message with a position in this capture.',
                           'its-nothing'));
    }
    if (stations.length > 0) {
      box.appendChild(text('div', 'Stations', 'its-legend-title'));
      stations.forEach(function (station) {
        var row = text('div', station.label, 'its-legend-station');
        var swatch = text('span', '', 'its-swatch');
        swatch.style.background = station.colour;
        row.insertBefore(swatch, row.firstChild);
        box.appendChild(row);
      });
    }
    if (Object.keys(kindCounts).length > 0) {
      box.appendChild(text('div', 'Messages', 'its-legend-title'));
      [messageKinds.CAM, messageKinds.SARV, messageKinds.MAP, otherKind].forEach(function (kind) {
        if (!kindCounts[kind.label]) return;
        var row = text('div', kind.label + ' (' + kindCounts[kind.label] + ')', 'its-legend-message');
        var dot = text('span', '', 'its-dot');
        dot.style.background = kind.colour;
        row.insertBefore(dot, row.firstChild);
        box.appendChild(row);
      });
    }
    box.appendChild(tileNote);
    return box;
  };
  legend.addTo(map);
  L.control.scale({imperial: false, maxWidth: 160}).addTo(map);

  // Zoom to everything drawn; the whole world when there is nothing.
  if (bounds.isValid()) {
    map.fitBounds(bounds, {padding: [40, 40], maxZoom: 17});
  } else {
    map.setView([20, 0], 2);
  }
  drawGraticule();
  document.body.setAttribute('data-its-ready', 'true');
})();
