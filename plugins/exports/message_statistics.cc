// The messages statistic: every message of the capture by kind and protocol version.
#include <epan/stats_tree.h>

#include "exports/exports.h"
#include "common/host_internals.h"
#include "common/its_taps.h"

namespace its::exports {
namespace {

constexpr const char *kAbbreviation = "its.messages";
constexpr const char *kTitle = "ITS/Messages";
constexpr const char *kRoot = "Messages";
constexpr const char *kNoHeader = "No header";
constexpr const char *kDamaged = "Damaged";

void init_tree(stats_tree *st) { stats_tree_create_node(st, kRoot, 0, STAT_DT_INT, TRUE); }

tap_packet_status count_message(stats_tree *st, packet_info * /*pinfo*/, epan_dissect_t * /*edt*/, const void *data,
                                tap_flags_t /*flags*/) {
  const auto *record = static_cast<const its_message_record *>(data);
  const int root = tick_stat_node(st, kRoot, 0, TRUE);
  const int kind = tick_stat_node(st, record->kind, root, TRUE);
  char version[32];
  if (record->values.has_header) {
    g_snprintf(version, sizeof version, "Protocol version %u", record->values.protocol_version);
  } else {
    g_strlcpy(version, kNoHeader, sizeof version);
  }
  const int version_node = tick_stat_node(st, version, kind, TRUE);
  // A message counts from the moment its kind is known; one whose decode did not reach its
  // end is counted again under its version as damaged.
  if (!record->complete) {
    tick_stat_node(st, kDamaged, version_node, FALSE);
  }
  return TAP_PACKET_REDRAW;
}

}  // namespace

void register_message_statistics() {
  // Every message plug-in carries this routine; the statistic exists once.
  if (its::host::statistics_tree_registered(kAbbreviation)) {
    return;
  }
  stats_tree_register_plugin(ITS_MESSAGE_TAP, kAbbreviation, kTitle, 0, count_message, init_tree, nullptr);
}

}  // namespace its::exports
