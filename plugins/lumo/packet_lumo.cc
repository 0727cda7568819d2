// GeoNetworking: registration, hand-off, the packet entry and the basic header.
#include <charconv>

#include <epan/prefs.h>

#include "common/experts.h"
#include "common/host_compat.h"
#include "common/plugin_frame.h"
#include "common/table_keys.h"
#include "common/tree_items.h"
#include "anomalies.h"
#include "lumo.h"
#include "lumo/analysis/analysis.h"
#include "station_address.h"
#include "station_tables.h"
#include "exports/exports.h"
#include "lumo/security/signature_verification.h"
#include "packet_tap.h"

int proto_lumo = -1;

namespace {

// The host registers its own protocol called "GeoNetworking", so ours carries a name of
// its own; every text the user reads in a packet still says "GeoNetworking".
constexpr const char *kProtocolName = "GeoNetworking (LUMO)";
constexpr const char *kDisplayName = "GeoNetworking";
constexpr unsigned kDefaultEthertype = 0x8947;
constexpr unsigned kFixedEthertype = 0x0707;
constexpr unsigned kNextHeaderIpv6 = 3;
constexpr unsigned kBasicHeaderLength = 4;
// The host's own GeoNetworking dissector, which gets the versions this plug-in does not decode.
constexpr const char *kHostGeoNetworking = "gnw";

enum BasicNextHeader : unsigned { kAny = 0, kCommon = 1, kSecured = 2 };

const value_string basic_next_header_texts[] = {
    {0, "Any"}, {1, "Common"}, {2, "Secured"}, {0, nullptr},
};

// Lifetime base: its text and its factor in milliseconds.
const value_string lifetime_base_texts[] = {
    {0, "50 ms"}, {1, "1 s"}, {2, "10 s"}, {3, "100 s"}, {0, nullptr},
};
constexpr unsigned kLifetimeFactorMs[] = {50, 1000, 10000, 100000};

unsigned ethertype_pref = kDefaultEthertype;
dissector_handle_t host_geonetworking = nullptr;
dissector_handle_t data_handle = nullptr;

int hf_bh = -1;
int hf_version = -1;
int hf_bnh = -1;
int hf_reserved = -1;
int hf_lt = -1;
int hf_lt_multiplier = -1;
int hf_lt_base = -1;
int hf_hl = -1;

int ett_lumo = -1;
int ett_bh = -1;
int ett_lt = -1;

unsigned lifetime_ms(std::uint8_t lifetime) { return (lifetime >> 2) * kLifetimeFactorMs[lifetime & 3]; }

BasicHeaderFacts current_facts{};

// The expert infos of the basic header, beside its items or, without them, on the packet.
struct BasicHeaderItems {
  proto_item *next_header = nullptr, *reserved = nullptr, *lifetime = nullptr;
};

void note_basic_header(tvbuff_t *tvb, packet_info *pinfo, unsigned offset, const BasicHeaderItems &items) {
  const unsigned next_header = tvb_get_uint8(tvb, offset) & 0x0f;
  note_unknown_next_header(pinfo, items.next_header, next_header, try_val_to_str(next_header, basic_next_header_texts));
  note_reserved_not_zero(pinfo, items.reserved, tvb_get_uint8(tvb, offset + 1));
  note_lifetime_zero(pinfo, items.lifetime, tvb_get_uint8(tvb, offset + 2));
}

// The caller has made sure the header is captured, so items faked in an invisible tree cannot raise.
unsigned dissect_basic_header(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset) {
  if (!tree) {
    if (its::experts_wanted(tree)) note_basic_header(tvb, pinfo, offset, {});
    return offset + kBasicHeaderLength;
  }
  // Expert infos that are wanted go beside their items, where a filter on them finds them.
  if (its::drops_items_of(tree, proto_lumo) && !its::experts_wanted(tree)) {
    return offset + kBasicHeaderLength;
  }
  BasicHeaderItems items;
  proto_item *bh = proto_tree_add_item(tree, hf_bh, tvb, offset, kBasicHeaderLength, ENC_NA);
  proto_tree *sub = proto_item_add_subtree(bh, ett_bh);
  its::add_item(sub, hf_version, tvb, offset, 1, ENC_BIG_ENDIAN);
  items.next_header = its::add_item(sub, hf_bnh, tvb, offset, 1, ENC_BIG_ENDIAN);
  items.reserved = its::add_item(sub, hf_reserved, tvb, offset + 1, 1, ENC_BIG_ENDIAN);

  const std::uint8_t lifetime = tvb_get_uint8(tvb, offset + 2);
  proto_item *lt = proto_tree_add_item(sub, hf_lt, tvb, offset + 2, 1, ENC_NA);
  items.lifetime = lt;
  char milliseconds[16];
  *std::to_chars(milliseconds, milliseconds + sizeof milliseconds - 1, lifetime_ms(lifetime)).ptr = '\0';
  its::append_item_text(lt, {" ", milliseconds, " ms"});
  proto_tree *lt_tree = proto_item_add_subtree(lt, ett_lt);
  its::add_item(lt_tree, hf_lt_multiplier, tvb, offset + 2, 1, ENC_BIG_ENDIAN);
  its::add_item(lt_tree, hf_lt_base, tvb, offset + 2, 1, ENC_BIG_ENDIAN);

  its::add_item(sub, hf_hl, tvb, offset + 3, 1, ENC_BIG_ENDIAN);
  note_basic_header(tvb, pinfo, offset, items);
  return offset + kBasicHeaderLength;
}

// The host entered this protocol in the frame's list of layers before calling the entry; a
// frame handed on reads as if the host's dissector had been called in its place.
void leave_layer(packet_info *pinfo) {
  wmem_list_frame_t *last = wmem_list_tail(pinfo->layers);
  if (last != nullptr && GPOINTER_TO_INT(wmem_list_frame_data(last)) == proto_lumo) {
    wmem_list_remove_frame(pinfo->layers, last);
    pinfo->curr_layer_num--;
  }
}

// Taking the ethertype from the host's dissector must not lose the versions it decodes and
// this plug-in does not; without it, the frame is not GeoNetworking to us.
int hand_to_host(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *data) {
  if (host_geonetworking == nullptr) {
    return 0;
  }
  leave_layer(pinfo);
  return call_dissector_only(host_geonetworking, tvb, pinfo, tree, data);
}

// What follows a basic header that is decoded no further shows as raw bytes in our tree. The
// basic header counts as consumed: a 0 would make the host take the frame back, rewriting the
// columns and hiding our tree behind its own data item.
int undecoded_rest(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset) {
  if (tree != nullptr && tvb_captured_length_remaining(tvb, offset) > 0) {
    call_dissector(data_handle, tvb_new_subset_remaining(tvb, offset), pinfo, tree);
  }
  return static_cast<int>(offset);
}

int dissect_lumo(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *data) {
  if (tvb_captured_length(tvb) < kBasicHeaderLength) {
    return 0;
  }
  const std::uint8_t first = tvb_get_uint8(tvb, 0);
  if (first & 0xf0) {
    return hand_to_host(tvb, pinfo, tree, data);
  }
  col_set_str(pinfo->cinfo, COL_PROTOCOL, kDisplayName);
  col_clear(pinfo->cinfo, COL_INFO);

  const unsigned next_header = first & 0x0f;
  const char *next_header_text = its_value_text(pinfo->pool, next_header, basic_next_header_texts, "Unknown (0x%02x)");

  proto_tree *lumo_tree = nullptr;
  if (tree) {
    proto_item *top = proto_tree_add_item(tree, proto_lumo, tvb, 0, -1, ENC_NA);
    its::set_item_text(top, {kDisplayName, ": ", next_header_text});
    lumo_tree = proto_item_add_subtree(top, ett_lumo);
  }
  current_facts = {next_header, lifetime_ms(tvb_get_uint8(tvb, 2)), tvb_get_uint8(tvb, 3)};
  const unsigned offset = dissect_basic_header(tvb, pinfo, lumo_tree, 0);
  queue_packet_record(tvb, pinfo);

  if (next_header == kCommon) {
    const unsigned length = dissect_common_header(tvb, pinfo, lumo_tree, offset);
    return length == 0 ? undecoded_rest(tvb, pinfo, lumo_tree, offset) : static_cast<int>(length);
  }
  // A table text is kept by pointer; the text the host made for an unlisted value lives only
  // as long as the packet's memory, and the columns may be printed after it is freed.
  if (try_val_to_str(next_header, basic_next_header_texts) != nullptr) {
    col_set_str(pinfo->cinfo, COL_INFO, next_header_text);
  } else {
    col_add_str(pinfo->cinfo, COL_INFO, next_header_text);
  }
  if (next_header == kSecured) {
    return static_cast<int>(dissect_secured_packet(tvb, pinfo, lumo_tree, offset));
  }
  return undecoded_rest(tvb, pinfo, lumo_tree, offset);
}

// The ethertypes that stay bound to GeoNetworking whatever the preference says.
bool kept_ethertype(unsigned ethertype) {
  return ethertype == kDefaultEthertype || ethertype == kFixedEthertype;
}

// Runs again whenever the preference changes. An ethertype that an earlier run took for the
// preference goes back to what the host had bound there; the handle is made once because the
// host refuses two distinct handles of one protocol in the same table.
void proto_reg_handoff_lumo() {
  static dissector_handle_t handle = create_dissector_handle(dissect_lumo, proto_lumo);
  static unsigned bound_ethertype = kDefaultEthertype;  // the preference value the last run bound
  if (bound_ethertype != ethertype_pref && !kept_ethertype(bound_ethertype)) {
    its::give_back_uint_key("ethertype", bound_ethertype, handle);
  }
  if (ethertype_pref != bound_ethertype && !kept_ethertype(ethertype_pref)) {
    its::take_uint_key("ethertype", ethertype_pref, handle);
  }
  bound_ethertype = ethertype_pref;
  dissector_add_uint("ethertype", kDefaultEthertype, handle);
  dissector_add_uint("ethertype", kFixedEthertype, handle);
  // Radio forwarders and simulators carry GeoNetworking in UDP on ports of their own choice.
  dissector_add_for_decode_as("udp.port", handle);
  host_geonetworking = find_dissector(kHostGeoNetworking);
  data_handle = find_dissector("data");
  dissector_add_uint("lumo.nh", kNextHeaderIpv6, find_dissector("ipv6"));
  lookup_common_header_tables();
}

void proto_register_lumo() {
  static hf_register_info hf[] = {
      {&hf_bh, {"Basic Header", "lumo.bh", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_version, {"Version", "lumo.version", FT_UINT8, BASE_DEC, nullptr, 0xf0, nullptr, HFILL}},
      {&hf_bnh, {"Next Header", "lumo.bnh", FT_UINT8, BASE_DEC, VALS(basic_next_header_texts), 0x0f, nullptr, HFILL}},
      {&hf_reserved, {"Reserved", "lumo.reserved", FT_UINT8, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_lt, {"Lifetime", "lumo.lt", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_lt_multiplier, {"Multiplier", "lumo.lt.multiplier", FT_UINT8, BASE_DEC, nullptr, 0xfc, nullptr, HFILL}},
      {&hf_lt_base, {"Base", "lumo.lt.base", FT_UINT8, BASE_DEC, VALS(lifetime_base_texts), 0x03, nullptr, HFILL}},
      {&hf_hl, {"Router Hop Limit", "lumo.hl", FT_UINT8, BASE_DEC, nullptr, 0, nullptr, HFILL}},
  };
  static int *ett[] = {&ett_lumo, &ett_bh, &ett_lt};

  proto_lumo = proto_register_protocol(kProtocolName, "LUMO", "lumo");
  proto_register_field_array(proto_lumo, hf, array_length(hf));
  proto_register_subtree_array(ett, array_length(ett));
  register_common_header_fields();
  register_position_fields();
  register_security_fields();
  register_packet_tap();
  register_station_address();
  register_station_tables();
  register_anomaly_experts();
  lumo::analysis::register_packet_analysis();

  register_dissector_table("lumo.nh", "GeoNetworking payload ID", proto_lumo, FT_UINT8, BASE_DEC);
  module_t *module = prefs_register_protocol(proto_lumo, proto_reg_handoff_lumo);
  register_dissector("lumo", dissect_lumo, proto_lumo);
  prefs_register_uint_preference(module, "ethertype", "GeoNetworking Ethertype (in hex)",
                                 "GeoNetworking Ethertype (in hex)", 16, &ethertype_pref);
  its::exports::register_map_page_preferences(module);
  lumo::security::register_signature_verification(module);
}

}  // namespace

const BasicHeaderFacts &current_basic_header() { return current_facts; }

ITS_PLUGIN_FRAME_WITH_TAPS(ITS_PLUGIN_VERSION, proto_register_lumo, proto_reg_handoff_lumo, register_lumo_statistics)
