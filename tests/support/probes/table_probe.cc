// Test-only plug-in bound into one dissector table of the suite under two keys: it shows
// what the hand-off gave it (key, captured and reported length), so the tests can check
// dispatch without the real upper layer. Built once per table, see CMakeLists.txt:
// PROBE_FILTER names the protocol, PROBE_TABLE the table, PROBE_KEY1/PROBE_KEY2 the keys.
#include <epan/packet.h>

#include "common/plugin_frame.h"

namespace {

int proto_probe = -1;
int hf_key = -1;
int hf_captured = -1;
int hf_reported = -1;
int ett_probe = -1;

int dissect_probe(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *) {
  proto_item *item = proto_tree_add_item(tree, proto_probe, tvb, 0, -1, ENC_NA);
  proto_tree *sub = proto_item_add_subtree(item, ett_probe);
  proto_tree_add_uint(sub, hf_key, tvb, 0, 0, pinfo->match_uint);
  proto_tree_add_uint(sub, hf_captured, tvb, 0, 0, tvb_captured_length(tvb));
  proto_tree_add_uint(sub, hf_reported, tvb, 0, 0, tvb_reported_length(tvb));
  col_append_fstr(pinfo->cinfo, COL_INFO, " <" PROBE_FILTER " %u>", pinfo->match_uint);
  return static_cast<int>(tvb_captured_length(tvb));
}

void register_probe() {
  static hf_register_info hf[] = {
      {&hf_key, {"Key", PROBE_FILTER ".key", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_captured, {"Captured", PROBE_FILTER ".captured", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_reported, {"Reported", PROBE_FILTER ".reported", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
  };
  static int *ett[] = {&ett_probe};
  proto_probe = proto_register_protocol("Probe " PROBE_FILTER, PROBE_FILTER, PROBE_FILTER);
  proto_register_field_array(proto_probe, hf, array_length(hf));
  proto_register_subtree_array(ett, array_length(ett));
}

void handoff_probe() {
  if (!find_dissector_table(PROBE_TABLE)) {
    return;
  }
  dissector_handle_t handle = create_dissector_handle(dissect_probe, proto_probe);
  dissector_add_uint(PROBE_TABLE, PROBE_KEY1, handle);
  dissector_add_uint(PROBE_TABLE, PROBE_KEY2, handle);
}

}  // namespace

ITS_PLUGIN_FRAME("0.0.1", register_probe, handoff_probe)
