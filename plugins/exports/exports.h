// The statistics and exports over the GeoNetworking and message taps: the stations tree, the
// message rows, the tracks as GeoJSON, the map page and the messages tree. The plug-in that
// registers them links this folder's library; what they read is only the tap records of
// common/its_taps.h.
#pragma once

#include <epan/prefs.h>

#include <cstddef>

#include "common/its_taps.h"

namespace its::exports {

// The exports that read both taps, registered by the GeoNetworking plug-in.
void register_geonetworking_exports();
// The messages tree ("-z its.messages,tree"), registered by every message plug-in.
void register_message_statistics();
// The preference of the map page's background tiles ("lumo.map_tiles"), in the registering
// plug-in's preferences.
void register_map_page_preferences(module_t *module);

// ---------------------------------------------------------------- shared by the exports

void register_stations_tree();
// The message rows ("-z lumo.rows[,filter]"), in rows.cc.
void register_rows();
// The GeoJSON statistic ("-z lumo.geojson[,filter]"), in tracks.cc.
void register_tracks();
// The map page ("-z lumo.map,FILE.html[,filter]"), in map_page.cc.
void register_map_page();
// The signatures tree ("-z lumo.security,tree"), in security.cc.
void register_security_tree();

// Whether a listener reads the verification results of the GeoNetworking record (the
// signatures tree, the rows): the dissector then verifies signed packets also without a
// tree. A listener says so when it starts and, if it ever stops, when it stops.
bool signature_results_listened();
void listen_to_signature_results();
void stop_listening_to_signature_results();

// A station as the statistics name it: its LUMO address with its station type.
void station_name(char *out, std::size_t size, const its_packet_record &record);
// The filter of a "-z <name>[,filter]" argument, nullptr for none.
const char *argument_filter(const char *argument, const char *name);
// Ends tshark as the host's own statistics do when their filter does not compile.
[[noreturn]] void refuse_listener(const char *name, GString *error);

}  // namespace its::exports
