// The stations' tracks and the messages' positions, gathered from the GeoNetworking and
// message taps, and written as one GeoJSON FeatureCollection: the "-z lumo.geojson" statistic
// prints it, the map page ("-z lumo.map") embeds it.
#pragma once

#include <cstdio>

namespace its::exports {

struct Tracks;

// Called once the capture is read, with the context given to listen_for_tracks.
using TracksRead = void (*)(const Tracks &tracks, void *context);

// Attaches the listeners of a track statistic named `statistic` with `filter` (nullptr: every
// frame). A filter that does not compile ends the program as the host's own statistics do.
void listen_for_tracks(const char *statistic, const char *filter, TracksRead read, void *context);

// The collection, from "{" to the closing "}" and a line end.
void write_geojson(std::FILE *out, const Tracks &tracks);

// Whether a track or message point was taken at all.
bool has_features(const Tracks &tracks);

// Writes a JSON string literal, quotes included. Besides what JSON requires, "<", ">" and "&"
// are escaped, so that the text can stand inside an HTML script element as it is.
void write_json_string(std::FILE *out, const char *text);

}  // namespace its::exports
