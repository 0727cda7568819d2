// The stations tree ("-z lumo.stations,tree"): every station with its packets, the times it
// was seen and its messages by kind.
#include <epan/stats_tree.h>
#include <epan/tap.h>

#include <unordered_map>

#include "common/host_internals.h"
#include "common/its_taps.h"
#include "exports/exports.h"

namespace its::exports {
namespace {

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
  station_name(name, sizeof name, *record);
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

void register_stations_tree() {
  stats_tree_register_plugin(ITS_GEONETWORKING_TAP, "lumo.stations", "GeoNetworking/Stations", 0, count_station,
                             init_stations, cleanup_stations);
}

}  // namespace its::exports
