// Basic Transport Protocol: the 4-byte header of kind A or B and the dispatch by destination port.
#include <epan/packet.h>

#include <cstdint>

#include "common/plugin_frame.h"
#include "common/tree_items.h"

namespace {

constexpr unsigned kHeaderLength = 4;
constexpr unsigned kKindA = 1;
constexpr unsigned kKindB = 2;

// The kind is the GeoNetworking next header under which the payload was handed over.
const value_string kind_texts[] = {
    {kKindA, "Type A"}, {kKindB, "Type B"}, {0, nullptr},
};

int proto_kest = -1;
int hf_dport = -1;
int hf_dportinfo = -1;
int hf_sport = -1;
int ett_kest = -1;

dissector_table_t port_table = nullptr;
dissector_handle_t data_handle = nullptr;

void add_header_items(tvbuff_t *tvb, proto_tree *tree, unsigned kind, const char *kind_text) {
  proto_item *item = proto_tree_add_item(tree, proto_kest, tvb, 0, kHeaderLength, ENC_NA);
  proto_tree *sub = proto_item_add_subtree(item, ett_kest);
  its::append_item_text(item, {" (", kind_text, ")"});
  // The header is captured whole (the entry checked), so items faked in an invisible tree cannot raise.
  if (its::drops_items_of(sub, proto_kest)) {
    return;
  }
  its::add_item(sub, hf_dport, tvb, 0, 2, ENC_BIG_ENDIAN);
  if (kind == kKindA) {
    its::add_item(sub, hf_sport, tvb, 2, 2, ENC_BIG_ENDIAN);
  } else if (kind == kKindB) {
    its::add_item(sub, hf_dportinfo, tvb, 2, 2, ENC_BIG_ENDIAN);
  }
}

int dissect_kest(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void * /*data*/) {
  if (tvb_captured_length(tvb) < kHeaderLength) {
    return 0;
  }
  col_set_str(pinfo->cinfo, COL_PROTOCOL, "KEST");
  // The kind's text replaces what the Info column held; it is a constant, so the column
  // keeps a pointer to it instead of a copy.
  const unsigned kind = pinfo->match_uint;
  const char *kind_text = val_to_str_const(kind, kind_texts, "Unknown");
  col_set_str(pinfo->cinfo, COL_INFO, kind_text);

  const std::uint16_t dport = tvb_get_ntohs(tvb, 0);
  if (tree) {
    add_header_items(tvb, tree, kind, kind_text);
  }
  tvbuff_t *payload = tvb_new_subset_remaining(tvb, kHeaderLength);
  if (!dissector_try_uint(port_table, dport, payload, pinfo, tree)) {
    call_dissector(data_handle, payload, pinfo, tree);
  }
  return kHeaderLength;
}

void proto_register_kest() {
  static hf_register_info hf[] = {
      {&hf_dport, {"Destination Port", "kest.dport", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_dportinfo, {"Destination Port Info", "kest.dportinfo", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_sport, {"Source Port", "kest.sport", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
  };
  static int *ett[] = {&ett_kest};

  proto_kest = proto_register_protocol("Basic Transport Protocol", "KEST", "kest");
  register_dissector("kest", dissect_kest, proto_kest);
  proto_register_field_array(proto_kest, hf, array_length(hf));
  proto_register_subtree_array(ett, array_length(ett));
  port_table = register_dissector_table("kest.dport", "KEST port", proto_kest, FT_UINT16, BASE_DEC);
  // Lets the message plug-ins offer themselves for ports of the user's choosing.
  dissector_table_allow_decode_as(port_table);
}

void proto_reg_handoff_kest() {
  data_handle = find_dissector("data");
  // Installed without the GeoNetworking plug-in there is nothing to bind into.
  if (!find_dissector_table("lumo.nh")) {
    return;
  }
  dissector_handle_t handle = create_dissector_handle(dissect_kest, proto_kest);
  dissector_add_uint("lumo.nh", kKindA, handle);
  dissector_add_uint("lumo.nh", kKindB, handle);
}

}  // namespace

ITS_PLUGIN_FRAME(ITS_PLUGIN_VERSION, proto_register_kest, proto_reg_handoff_kest)
