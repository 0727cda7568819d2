// The map page ("-z lumo.map,FILE.html[,filter]"): one self-contained HTML page that draws
// the tracks and message positions of "-z lumo.geojson" on a map, with the map library
// (Debian's libjs-leaflet) read and inlined when the page is written.
#pragma once

#include <epan/prefs.h>

namespace lumo::map_page {

// The preference of the background tiles ("lumo.map_tiles").
void register_preferences(module_t *module);
void register_statistic();

}  // namespace lumo::map_page
