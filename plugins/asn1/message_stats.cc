// The messages statistic: every message of the capture by kind and protocol version.
#include <epan/stats_tree.h>
#include <epan/stats_tree_priv.h>

#include "asn1/message_frame.h"
#include "common/its_taps.h"

namespace its::asn1 {
namespace {

constexpr const char *kAbbreviation = "its.messages";
constexpr const char *kTitle = "ITS/Messages";
constexpr const char *kRoot = "Messages";
constexpr const char *kNoHeader = "No header";

void init_tree(stats_tree *st) { stats_tree_create_node(st, kRoot, 0, STAT_DT_INT, TRUE); }

tap_packet_status count_message(stats_tree *st, packet_info * /*pinfo*/, epan_dissect_t * /*edt*/, const void *data,
                                tap_flags_t /*flags*/) {
  const auto *record = static_cast<const its_message_record *>(data);
  if (record->damaged) {
    return TAP_PACKET_DONT_REDRAW;  // counted only once decoded completely
  }
  const int root = tick_stat_node(st, kRoot, 0, TRUE);
  const int kind = tick_stat_node(st, record->kind, root, TRUE);
  char version[32];
  if (record->values.has_header) {
    g_snprintf(version, sizeof version, "Protocol version %u", record->values.protocol_version);
  } else {
    g_strlcpy(version, kNoHeader, sizeof version);
  }
  tick_stat_node(st, version, kind, FALSE);
  return TAP_PACKET_REDRAW;
}

}  // namespace

void register_message_statistics() {
  // Every message plug-in carries this routine; the statistic exists once.
  if (stats_tree_get_cfg_by_abbr(kAbbreviation) != nullptr) {
    return;
  }
  stats_tree_register_plugin(ITS_MESSAGE_TAP, kAbbreviation, kTitle, 0, count_message, init_tree, nullptr);
}

}  // namespace its::asn1
