// Station tracks as GeoJSON ("-z lumo.geojson[,filter]"): one FeatureCollection on standard
// output once the capture is read; the map page embeds the same collection. Each station (by LUMO address) is a LineString through
// the source positions of its packets in capture order, a Point when they are all one position;
// each message that carries a reference position is a Point. Coordinates in degrees, longitude
// first.
#include <epan/packet.h>
#include <epan/stat_tap_ui.h>
#include <epan/tap.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>


#include "common/host_compat.h"
#include "common/station_types.h"
#include "exports/exports.h"
#include "exports/tracks.h"

namespace its::exports {
namespace {

// Collects stations and message positions from two taps while the capture is read and turns them
// into one GeoJSON FeatureCollection. listen_for_tracks creates a Tracks and registers a listener
// on each tap; take_packet extends the track of the frame's source station, and take_message adds
// a point that borrows that station's address when both records belong to the same frame. When the
// host draws, draw_tracks hands the collection to the reader given at registration, which for the
// command line is write_geojson on standard output. A reset empties the collection for another
// pass.
constexpr const char *kArgument = "lumo.geojson";
constexpr gint32 kLargestLatitude = 900000000;    // 1/10 micro-degree
constexpr gint32 kLargestLongitude = 1800000000;

struct Coordinates {
  gint32 latitude, longitude;
};

// packets counts every packet of the station, while positions takes only those within range, so
// positions can be shorter and even empty.
struct Track {
  its_packet_record station;  // the record that named the station first
  unsigned packets = 0;
  nstime_t first{}, last{};
  std::vector<Coordinates> positions;
};

struct MessagePoint {
  const char *kind;
  guint32 frame;
  nstime_t time;
  bool has_station_id;
  guint32 station_id;
  bool has_source;
  guint64 source_address;
  Coordinates position;
  bool has_intersection_name;
  char intersection_name[sizeof its_message_values::intersection_name];
};

}  // namespace

// One collection shared by both listeners. index maps a source address to a slot in tracks rather
// than to a pointer, because the vector moves its elements as it grows. message_listener points
// back at its own object, so a Tracks must not be copied or moved.
struct Tracks {
  std::vector<Track> tracks;  // in the order the stations first appear
  std::unordered_map<guint64, std::size_t> index;
  std::vector<MessagePoint> points;
  // The frame whose GeoNetworking record was taken last and the station it named.
  guint32 frame = 0;
  bool frame_has_source = false;
  guint64 frame_source = 0;
  // The message listener's data, distinct from the collection itself: the host tells listeners
  // apart by their data.
  struct MessageListener {
    Tracks *tracks;
  } message_listener{this};
  TracksRead read = nullptr;
  void *context = nullptr;
};

namespace {

bool operator==(const Coordinates &a, const Coordinates &b) {
  return a.latitude == b.latitude && a.longitude == b.longitude;
}

// Both limits are inclusive: a latitude of 900000000 is the pole and stays, 900000001 is dropped.
bool on_earth(const Coordinates &c) {
  return c.latitude >= -kLargestLatitude && c.latitude <= kLargestLatitude && c.longitude >= -kLargestLongitude &&
         c.longitude <= kLargestLongitude;
}

// Degrees from 1/10 micro-degree, exactly: seven decimals.
void print_degrees(std::FILE *out, gint32 value) {
  const long long v = value;
  // The sign is printed apart from the digits because integer division loses it for small values:
  // -5 gives 0 and 5, written "-0.0000005". Likewise 515000001 becomes "51.5000001".
  const long long magnitude = v < 0 ? -v : v;
  std::fprintf(out, "%s%lld.%07lld", v < 0 ? "-" : "", magnitude / 10000000, magnitude % 10000000);
}

void print_position(std::FILE *out, const Coordinates &c) {
  std::fputc('[', out);
  print_degrees(out, c.longitude);
  std::fputc(',', out);
  print_degrees(out, c.latitude);
  std::fputc(']', out);
}

// Writes one property without a comma, so the caller places the separators. The name goes out
// unescaped and must be plain text. Milliseconds are cut, not rounded: 987654321 ns gives ".987Z".
void print_time(std::FILE *out, const char *name, const nstime_t &t) {
  char text[64];
  const std::time_t secs = t.secs;
  std::tm utc{};
  // gmtime_r: the thread-safe form of std::gmtime.
  gmtime_r(&secs, &utc);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::fprintf(out, "\"%s\":\"%s.%03dZ\"", name, text, static_cast<int>(t.nsecs / 1000000));
}

// Needs at least one position, since front() is read; write_geojson skips tracks that have none.
void print_track(std::FILE *out, const Track &track) {
  std::fprintf(out, "{\"type\":\"Feature\",\"geometry\":");
  // Also true for a single position, so a LineString gets at least the two positions GeoJSON
  // demands. Positions A, A, A give a Point; A, B, A give a line of three.
  if (std::all_of(track.positions.begin(), track.positions.end(),
                  [&](const Coordinates &c) { return c == track.positions.front(); })) {
    // A station that never moved is a place, not a line.
    std::fprintf(out, "{\"type\":\"Point\",\"coordinates\":");
    print_position(out, track.positions.front());
  } else {
    std::fprintf(out, "{\"type\":\"LineString\",\"coordinates\":[");
    for (std::size_t i = 0; i < track.positions.size(); ++i) {
      std::fprintf(out, i == 0 ? "" : ",");
      print_position(out, track.positions[i]);
    }
    std::fputc(']', out);
  }
  // The address is a string because many JSON readers hold numbers as doubles, which are exact
  // only up to 2^53.
  std::fprintf(out, "},\"properties\":{\"feature\":\"station\",\"address\":\"0x%016" PRIx64 "\",",
               track.station.source_address);
  std::fprintf(out, "\"station_type\":\"%s\",\"station_type_id\":%u,\"packets\":%u,",
              its::station_type_text(track.station.station_type), track.station.station_type, track.packets);
  print_time(out, "first_seen", track.first);
  std::fputc(',', out);
  print_time(out, "last_seen", track.last);
  std::fprintf(out, "}}");
}

void print_point(std::FILE *out, const MessagePoint &point) {
  std::fprintf(out, "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":");
  print_position(out, point.position);
  std::fprintf(out, "},\"properties\":{\"feature\":\"message\",\"message\":\"%s\",\"frame\":%u,", point.kind,
               point.frame);
  print_time(out, "time", point.time);
  // The optional properties each bring their own leading comma, which works because the time
  // before them is written unconditionally.
  if (point.has_station_id) {
    std::fprintf(out, ",\"station_id\":%u", point.station_id);
  }
  if (point.has_source) {
    std::fprintf(out, ",\"address\":\"0x%016" PRIx64 "\"", point.source_address);
  }
  if (point.has_intersection_name) {
    std::fprintf(out, ",\"intersection_name\":");
    write_json_string(out, point.intersection_name);
  }
  std::fprintf(out, "}}");
}

void reset_tracks(void *tapdata) {
  auto *tracks = static_cast<Tracks *>(tapdata);
  tracks->tracks.clear();
  tracks->index.clear();
  tracks->points.clear();
  // Frame numbers start at 1, so 0 matches no message until the next packet record arrives.
  tracks->frame = 0;
}

tap_packet_status take_packet(void *tapdata, packet_info *pinfo, epan_dissect_t * /*edt*/, const void *data,
                              tap_flags_t /*flags*/) {
  auto *tracks = static_cast<Tracks *>(tapdata);
  const auto *record = static_cast<const its_packet_record *>(data);
  // Set even for a packet without a source, so that a message in this frame does not take the
  // address of an earlier station.
  tracks->frame = pinfo->num;
  tracks->frame_has_source = record->has_source;
  tracks->frame_source = record->source_address;
  if (!record->has_source) {
    return TAP_PACKET_DONT_REDRAW;
  }
  auto found = tracks->index.find(record->source_address);
  if (found == tracks->index.end()) {
    // The size is read before the new track is appended, so it is exactly the slot that track will
    // get.
    found = tracks->index.emplace(record->source_address, tracks->tracks.size()).first;
    tracks->tracks.emplace_back();
    tracks->tracks.back().station = *record;
    tracks->tracks.back().first = pinfo->abs_ts;
  }
  // Taken only after a possible emplace_back, which could have invalidated an earlier reference.
  Track &track = tracks->tracks[found->second];
  track.packets++;
  track.last = pinfo->abs_ts;
  const Coordinates position{record->latitude, record->longitude};
  if (on_earth(position)) {
    track.positions.push_back(position);
  }
  return TAP_PACKET_REDRAW;
}

tap_packet_status take_message(void *tapdata, packet_info *pinfo, epan_dissect_t * /*edt*/, const void *data,
                               tap_flags_t /*flags*/) {
  auto *tracks = static_cast<Tracks::MessageListener *>(tapdata)->tracks;
  const auto *message = static_cast<const its_message_record *>(data);
  const Coordinates position{message->values.latitude, message->values.longitude};
  if (!message->values.has_position || !on_earth(position)) {
    return TAP_PACKET_DONT_REDRAW;
  }
  // Relies on the frame's GeoNetworking record arriving before its message record. Otherwise the
  // point is kept, only without an address.
  const bool same_frame = tracks->frame == pinfo->num;
  MessagePoint point{message->kind,
                     pinfo->num,
                     pinfo->abs_ts,
                     message->values.has_header != FALSE,
                     message->values.station_id,
                     same_frame && tracks->frame_has_source,
                     tracks->frame_source,
                     position,
                     message->values.has_intersection_name != FALSE,
                     {}};
  std::memcpy(point.intersection_name, message->values.intersection_name, sizeof point.intersection_name);
  // print_point reads the name up to its terminator, so one is forced into the last byte.
  point.intersection_name[sizeof point.intersection_name - 1] = '\0';
  tracks->points.push_back(point);
  return TAP_PACKET_REDRAW;
}

// Only the GeoNetworking listener has a draw and a reset callback, so one draw hands over the
// shared collection once, not once per listener.
void draw_tracks(void *tapdata) {
  const auto *tracks = static_cast<const Tracks *>(tapdata);
  tracks->read(*tracks, tracks->context);
}

void print_collection(const Tracks &tracks, void * /*context*/) {
  write_geojson(stdout, tracks);
}

// "-z lumo.geojson" or "-z lumo.geojson,<filter>".
void init_tracks(const char *argument, void * /*userdata*/) {
  listen_for_tracks(kArgument, argument_filter(argument, kArgument), print_collection, nullptr);
}

}  // namespace

void listen_for_tracks(const char *statistic, const char *filter, TracksRead read, void *context) {
  auto *tracks = new Tracks;  // lives as long as the program
  tracks->read = read;
  tracks->context = context;
  GString *error = register_tap_listener(ITS_GEONETWORKING_TAP, tracks, filter, TL_REQUIRES_NOTHING, reset_tracks,
                                         take_packet, draw_tracks, nullptr);
  if (error != nullptr) {
    refuse_listener(statistic, error);
  }
  // The message points follow the same filter; without the message plug-ins there are none.
  error = register_tap_listener(ITS_MESSAGE_TAP, &tracks->message_listener, filter, TL_REQUIRES_NOTHING, nullptr,
                                take_message, nullptr, nullptr);
  if (error != nullptr) {
    // The error string belongs to the caller, so it is freed here; the tracks are still collected.
    g_string_free(error, TRUE);
  }
}

void write_geojson(std::FILE *out, const Tracks &tracks) {
  std::fprintf(out, "{\"type\":\"FeatureCollection\",\"features\":[");
  // Shared by both loops, so the comma is right even when tracks are skipped or there are none. An
  // empty collection ends as "[]}".
  bool first = true;
  for (const Track &track : tracks.tracks) {
    if (track.positions.empty()) {
      continue;
    }
    std::fprintf(out, first ? "\n" : ",\n");
    first = false;
    print_track(out, track);
  }
  for (const MessagePoint &point : tracks.points) {
    std::fprintf(out, first ? "\n" : ",\n");
    first = false;
    print_point(out, point);
  }
  std::fprintf(out, first ? "]}\n" : "\n]}\n");
}

// Applies the same rule as write_geojson: stations without a usable position do not count.
bool has_features(const Tracks &tracks) {
  return !tracks.points.empty() ||
         std::any_of(tracks.tracks.begin(), tracks.tracks.end(), [](const Track &t) { return !t.positions.empty(); });
}

void write_json_string(std::FILE *out, const char *text) {
  std::fputc('"', out);
  for (const char *c = text; *c != '\0'; ++c) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and fall under the control
    // characters; they pass through unchanged, which keeps UTF-8 intact.
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\') {
      std::fprintf(out, "\\%c", byte);
    } else if (byte < 0x20 || byte == 0x7f || byte == '<' || byte == '>' || byte == '&') {
      std::fprintf(out, "\\u%04x", byte);
    } else {
      std::fputc(byte, out);
    }
  }
  std::fputc('"', out);
}

void register_tracks() {
  // Static because ui keeps a pointer to this table beyond the call.
  static tap_param parameters[] = {{PARAM_FILTER, "filter", "Filter", nullptr, TRUE}};
  static stat_tap_ui ui = {REGISTER_PACKET_STAT_GROUP_UNSORTED, "GeoNetworking station tracks (GeoJSON)", kArgument,
                           its::host::stat_tap_init<init_tracks>, array_length(parameters), parameters};
  register_stat_tap_ui(&ui, nullptr);
}

}  // namespace its::exports
