// When expert infos are worth raising where no item of ours is shown.
#pragma once

#include <epan/proto.h>
#include <epan/tap.h>

namespace its {

// The expert infos of a packet are wanted also without a shown tree: by the expert tap
// (tshark -z expert, the Expert Information dialog) and by a filter on the host's expert
// fields (_ws.expert).
inline bool experts_wanted(proto_tree *tree) {
  static const int expert_tap = find_tap_id("expert");
  static const int expert_field_id = proto_registrar_get_id_byname("_ws.expert");
  if (expert_tap >= 0 && have_tap_listener(expert_tap)) return true;
  return tree != nullptr && expert_field_id >= 0 && proto_field_is_referenced(tree, expert_field_id);
}

}  // namespace its
