// The GeoNetworking tap record, and the statistics trees over it: packets by header
// ("-z lumo.packets,tree") and by station ("-z lumo.stations,tree").
#include "stats.h"

#include <epan/proto_data.h>
#include <epan/stats_tree.h>
#include <epan/tap.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "common/host_compat.h"
#include "lumo.h"
#include "map_page.h"
#include "position.h"
#include "render.h"

namespace {

constexpr unsigned kRecordKey = 0;  // under proto_lumo in the packet's proto data
constexpr unsigned kLongVectorLength = 24;
constexpr unsigned kSequencedSourceHead = 4;  // sequence number and reserved word
constexpr unsigned kNextHeaderKestA = 1;
constexpr unsigned kNextHeaderKestB = 2;
constexpr unsigned kBasicNextHeaderSecured = 2;

int packet_tap = -1;

// Where the source position vector of a packet-type header starts, counted from its first
// byte; -1 for the header types that carry none.
int source_vector_offset(unsigned type, unsigned subtype) {
  switch (type) {
    case 1:  // Beacon
      return 0;
    case 2:  // GeoUnicast
    case 3:  // GeoAnycast
    case 4:  // GeoBroadcast
    case 6:  // LS
      return kSequencedSourceHead;
    case 5:  // TSB: single hop the vector, multi hop a sequenced source
      return subtype == 0 ? 0 : subtype == 1 ? static_cast<int>(kSequencedSourceHead) : -1;
    default:
      return -1;
  }
}

void record_source(tvbuff_t *tvb, unsigned start, its_packet_record *record) {
  if (!tvb_bytes_exist(tvb, start, kLongVectorLength)) {
    return;
  }
  record->has_source = TRUE;
  record->source_address = tvb_get_ntoh64(tvb, start);
  record->station_type = (tvb_get_ntohs(tvb, start) >> 10) & 0x1f;
  record->latitude = static_cast<gint32>(tvb_get_ntohl(tvb, start + 12));
  record->longitude = static_cast<gint32>(tvb_get_ntohl(tvb, start + 16));
  record->speed = lumo::speed_value(tvb_get_ntohs(tvb, start + 20));
}

}  // namespace

void register_packet_tap() { packet_tap = register_tap(ITS_GEONETWORKING_TAP); }

void queue_packet_record(tvbuff_t *tvb, packet_info *pinfo) {
  if (!have_tap_listener(packet_tap)) {
    return;
  }
  auto *record = wmem_new0(pinfo->pool, its_packet_record);
  const std::uint8_t first = tvb_get_uint8(tvb, 0);
  record->basic_next_header = first & 0x0f;
  record->secured = record->basic_next_header == kBasicNextHeaderSecured;
  record->hop_limit = tvb_get_uint8(tvb, 3);
  p_add_proto_data(pinfo->pool, pinfo, proto_lumo, kRecordKey, record);
  tap_queue_packet(packet_tap, pinfo, record);
}

void record_common_header(tvbuff_t *tvb, packet_info *pinfo, unsigned offset, const CommonHeaderSummary &ch) {
  if (!have_tap_listener(packet_tap)) {
    return;
  }
  auto *record = static_cast<its_packet_record *>(p_get_proto_data(pinfo->pool, pinfo, proto_lumo, kRecordKey));
  if (record == nullptr || record->has_common_header) {
    return;
  }
  record->has_common_header = TRUE;
  record->header_type = ch.type;
  record->header_subtype = ch.subtype;
  const unsigned packet_type_header = offset + 8;
  const int vector = source_vector_offset(ch.type, ch.subtype);
  if (vector >= 0) {
    record_source(tvb, packet_type_header + static_cast<unsigned>(vector), record);
  }
  const unsigned payload = offset + ch.header_length;
  if ((ch.next_header == kNextHeaderKestA || ch.next_header == kNextHeaderKestB) && tvb_bytes_exist(tvb, payload, 2)) {
    record->has_port = TRUE;
    record->port = tvb_get_ntohs(tvb, payload);
  }
}

namespace lumo::stats {

void station_name(char *out, std::size_t size, const its_packet_record &record) {
  g_snprintf(out, static_cast<gulong>(size), "0x%016" PRIx64 " (%s)", record.source_address,
             station_type_text(record.station_type));
}

const char *argument_filter(const char *argument, const char *name) {
  const std::size_t length = std::strlen(name);
  if (std::strncmp(argument, name, length) == 0 && argument[length] == ',') {
    return argument + length + 1;
  }
  return nullptr;
}

void refuse_listener(const char *name, GString *error) {
  std::fprintf(stderr, "tshark: Couldn't register %s tap: %s\n", name, error->str);
  g_string_free(error, TRUE);
  std::exit(1);
}

}  // namespace lumo::stats

namespace {

// ---------------------------------------------------------------- packets by header

constexpr const char *kPacketsRoot = "GeoNetworking Packets";
constexpr const char *kHeaderType = "Header Type";
constexpr const char *kSecurity = "Security";
constexpr const char *kTransportPort = "Transport Port";
constexpr const char *kNoCommonHeader = "No Common Header";
constexpr const char *kNone = "None";

void init_packets(stats_tree *st) {
  const int root = stats_tree_create_node(st, kPacketsRoot, 0, STAT_DT_INT, TRUE);
  stats_tree_create_node(st, kHeaderType, root, STAT_DT_INT, TRUE);
  stats_tree_create_node(st, kSecurity, root, STAT_DT_INT, TRUE);
  stats_tree_create_node(st, kTransportPort, root, STAT_DT_INT, TRUE);
}

tap_packet_status count_packet(stats_tree *st, packet_info * /*pinfo*/, epan_dissect_t * /*edt*/, const void *data,
                               tap_flags_t /*flags*/) {
  const auto *record = static_cast<const its_packet_record *>(data);
  const int root = tick_stat_node(st, kPacketsRoot, 0, TRUE);

  const int types = tick_stat_node(st, kHeaderType, root, TRUE);
  if (record->has_common_header) {
    char text[64];
    g_snprintf(text, sizeof text, "%s (%u)", header_type_text(record->header_type), record->header_type);
    const int type = tick_stat_node(st, text, types, TRUE);
    g_snprintf(text, sizeof text, "%s (%u)", header_subtype_text(record->header_type, record->header_subtype),
               record->header_subtype);
    tick_stat_node(st, text, type, FALSE);
  } else {
    tick_stat_node(st, kNoCommonHeader, types, FALSE);
  }

  const int security = tick_stat_node(st, kSecurity, root, TRUE);
  tick_stat_node(st, record->secured ? "Secured" : "Unsecured", security, FALSE);

  const int ports = tick_stat_node(st, kTransportPort, root, TRUE);
  if (record->has_port) {
    char port[16];
    g_snprintf(port, sizeof port, "%u", record->port);
    tick_stat_node(st, port, ports, FALSE);
  } else {
    tick_stat_node(st, kNone, ports, FALSE);
  }
  return TAP_PACKET_REDRAW;
}

// ---------------------------------------------------------------- stations
//
// A station is known by the source position vectors of its packets; its messages come on the
// message tap. For each frame the host hands this tree the GeoNetworking record first (it is
// queued before the payload is read) and the message record after it, so the tree keeps the
// station of the frame it counted last and counts the frame's message under that station. A
// frame that the tree's filter leaves out never becomes that frame, and its message is not
// counted either.

constexpr const char *kStationsRoot = "Stations";
constexpr const char *kMessages = "Messages";
constexpr const char *kSeen = "Seen (s)";
constexpr const char *kInterval = "Interval (s)";
constexpr const char *kRate = "Mean rate (packets/min)";

struct StationTimes {
  double first = 0, last = 0;
  unsigned packets = 0;
};

// Packets per minute over the time between the station's first and last packet.
double mean_rate(const StationTimes &times) {
  const double span = times.last - times.first;
  return span > 0 ? (times.packets - 1) * 60.0 / span : 0;
}

// A value derived from all of a station's packets so far, in an average node that holds
// that one value: Average, Min Val and Max Val show it, and the count is the packets it was
// derived from, so that the host's Percent and Rate columns read as on the other lines. The
// host's average nodes only add samples, so the node is set once the sample is in.
void show_derived_value(stats_tree *st, const char *name, int station, double value, unsigned packets) {
  const auto sample = static_cast<gfloat>(value);
  const int id = stats_tree_manip_node_float(MN_AVERAGE, st, name, station, TRUE, sample);
  its::host::set_average_node(st, id, static_cast<int>(packets), sample);
}

struct StationsTree {
  stats_tree *st = nullptr;
  guint32 frame = 0;  // the frame whose station was counted last, 0 for none
  int station_node = 0;
  guint32 last_frame = 0;  // the last frame handed to the tree: a smaller one starts a new pass
  std::unordered_map<guint64, StationTimes> times;
  // Whether the tree's message listener is still registered: the host removes every listener
  // when it shuts down, and from 4.6 on before it frees the trees.
  bool listening = false;
};

std::unordered_map<stats_tree *, StationsTree *> stations_trees;

double seconds(const nstime_t &t) { return static_cast<double>(t.secs) + t.nsecs / 1e9; }

tap_packet_status count_station_message(void *tapdata, packet_info *pinfo, epan_dissect_t * /*edt*/,
                                        const void *data, tap_flags_t /*flags*/) {
  auto *tree = static_cast<StationsTree *>(tapdata);
  if (tree->frame == 0 || tree->frame != pinfo->num) {
    return TAP_PACKET_DONT_REDRAW;
  }
  const auto *message = static_cast<const its_message_record *>(data);
  const int messages = tick_stat_node(tree->st, kMessages, tree->station_node, TRUE);
  tick_stat_node(tree->st, message->kind, messages, FALSE);
  return TAP_PACKET_REDRAW;
}

// The host calls it whenever it removes the message listener, on its own or when asked.
void stop_listening(void *tapdata) { static_cast<StationsTree *>(tapdata)->listening = false; }

void init_stations(stats_tree *st) {
  stats_tree_create_node(st, kStationsRoot, 0, STAT_DT_INT, TRUE);
  if (stations_trees.count(st) != 0) {
    return;  // the same tree set up again: its message listener stays
  }
  auto *tree = new StationsTree;
  tree->st = st;
  stations_trees[st] = tree;
  GString *error = register_tap_listener(ITS_MESSAGE_TAP, tree, nullptr, TL_REQUIRES_NOTHING, nullptr,
                                         count_station_message, nullptr, stop_listening);
  if (error != nullptr) {
    // Without the message plug-ins there is no message tap: the tree counts packets only.
    g_string_free(error, TRUE);
    return;
  }
  tree->listening = true;
}

void cleanup_stations(stats_tree *st) {
  auto found = stations_trees.find(st);
  if (found == stations_trees.end()) {
    return;
  }
  if (found->second->listening) {
    remove_tap_listener(found->second);
  }
  delete found->second;
  stations_trees.erase(found);
}

tap_packet_status count_station(stats_tree *st, packet_info *pinfo, epan_dissect_t * /*edt*/, const void *data,
                                tap_flags_t /*flags*/) {
  const auto *record = static_cast<const its_packet_record *>(data);
  const auto found = stations_trees.find(st);
  if (found == stations_trees.end()) {
    return TAP_PACKET_DONT_REDRAW;
  }
  StationsTree *tree = found->second;
  tree->frame = 0;
  if (pinfo->num < tree->last_frame) {
    // The host reads the capture again (a new filter, a reload): the times start afresh.
    tree->times.clear();
  }
  tree->last_frame = pinfo->num;
  if (!record->has_source) {
    return TAP_PACKET_DONT_REDRAW;
  }
  char name[64];
  lumo::stats::station_name(name, sizeof name, *record);
  const int root = tick_stat_node(st, kStationsRoot, 0, TRUE);
  const int station = tick_stat_node(st, name, root, TRUE);
  tree->frame = pinfo->num;
  tree->station_node = station;

  // Count, minimum and maximum of the seen node: packets, first and last time seen.
  const double now = seconds(pinfo->rel_ts);
  avg_stat_node_add_value_float(st, kSeen, station, FALSE, static_cast<gfloat>(now));
  StationTimes &times = tree->times[record->source_address];
  if (times.packets == 0) {
    times.first = now;
  } else {
    // Count, average, minimum and maximum of the gaps between the station's packets.
    avg_stat_node_add_value_float(st, kInterval, station, FALSE, static_cast<gfloat>(now - times.last));
  }
  times.last = now;
  times.packets++;
  show_derived_value(st, kRate, station, mean_rate(times), times.packets);
  return TAP_PACKET_REDRAW;
}

}  // namespace

void register_lumo_statistics() {
  stats_tree_register_plugin(ITS_GEONETWORKING_TAP, "lumo.packets", "GeoNetworking/Packets", 0, count_packet,
                             init_packets, nullptr);
  stats_tree_register_plugin(ITS_GEONETWORKING_TAP, "lumo.stations", "GeoNetworking/Stations", 0, count_station,
                             init_stations, cleanup_stations);
  lumo::stats::register_tracks();
  lumo::stats::register_rows();
  lumo::map_page::register_statistic();
}
