// Test-only plug-in: adds one item of each kind of field over a UDP payload (port 40406) with the
// host's proto_tree_add_item or, with the preference "itemprobe.ours" on, with the suite's (its::add_item),
// so that a test can check that both add the same items and raise the same exceptions. Behind
// every item added it shows the item's flags, which no print of the host shows otherwise.
#include <epan/packet.h>
#include <epan/prefs.h>

#include "common/plugin_frame.h"
#include "common/tree_items.h"

namespace {

// The ids here and in hf[] hold no valid value until register_probe has run; the host then writes
// each one through the pointer it was given.
int proto_probe = -1;
int hf_flags = -1;
int ett_probe = -1;
its_host_bool add_with_ours = FALSE;

// The pair with the null text ends the list, not the value 0, so "zero" can stand first. The
// values are matched after mask and shift: byte 0xf0 under mask 0xf0 gives 15, "fifteen", while
// 0x20 gives 2, which has no text here.
const value_string nibble_texts[] = {{0, "zero"}, {1, "one"}, {15, "fifteen"}, {0, nullptr}};

struct ItemCase {
  // An index into hf[], not the host's field id, since the ids are not yet known when this
  // constant table is built.
  int hf;
  int offset, length;
  unsigned encoding;
};

// The fields, each with the bytes its item takes.
enum Field { kU8Mask, kU8, kU16, kU16Mask, kU24, kU32, kU32OnTwo, kU64, kI16, kBoolean, kEther, kNone, kU16Little,
             kFields };
int hf[kFields];
// The order matters for cut captures: the first item that raises an exception ends the loop, so
// the items behind it are not added. Some items share bytes on purpose, such as kU32 and kU32OnTwo
// at offset 6. The last item ends at 28 + 2 = 30, the payload length the test sends.
const ItemCase kCases[] = {
    {kU8Mask, 0, 1, ENC_BIG_ENDIAN},  {kU8, 0, 1, ENC_BIG_ENDIAN},     {kU16, 1, 2, ENC_BIG_ENDIAN},
    {kU16Mask, 1, 2, ENC_BIG_ENDIAN}, {kU24, 3, 3, ENC_BIG_ENDIAN},    {kU32, 6, 4, ENC_BIG_ENDIAN},
    {kU32OnTwo, 6, 2, ENC_BIG_ENDIAN}, {kU64, 10, 8, ENC_BIG_ENDIAN},  {kI16, 18, 2, ENC_BIG_ENDIAN},
    {kBoolean, 20, 1, ENC_BIG_ENDIAN}, {kEther, 21, 6, ENC_NA},        {kNone, 27, 1, ENC_NA},
    {kU16Little, 28, 2, ENC_LITTLE_ENDIAN},
};

int dissect_probe(tvbuff_t *tvb, packet_info *, proto_tree *tree, void *) {
  proto_item *top = proto_tree_add_item(tree, proto_probe, tvb, 0, -1, ENC_NA);
  proto_tree *sub = proto_item_add_subtree(top, ett_probe);
  for (const ItemCase &c : kCases) {
    const int field = hf[c.hf];
    proto_item *item = add_with_ours ? its::add_item(sub, field, tvb, c.offset, c.length, c.encoding)
                                     : proto_tree_add_item(sub, field, tvb, c.offset, c.length, c.encoding);
    // An item the host does not build can come back as null or as the tree itself; reading its
    // flags would then crash or show those of the subtree.
    if (item != nullptr && item != sub && PITEM_FINFO(item) != nullptr) {
      // The length 0 keeps the flags from claiming bytes of the payload.
      proto_tree_add_uint(sub, hf_flags, tvb, c.offset, 0, PITEM_FINFO(item)->flags);
    }
  }
  return static_cast<int>(tvb_captured_length(tvb));
}

void register_probe() {
  // Static, because the host keeps pointers into the fields after this function returns.
  static hf_register_info fields[] = {
      {&hf[kU8Mask], {"u8 mask", "itemprobe.u8m", FT_UINT8, BASE_DEC, VALS(nibble_texts), 0xf0, nullptr, HFILL}},
      {&hf[kU8], {"u8", "itemprobe.u8", FT_UINT8, BASE_HEX, nullptr, 0, nullptr, HFILL}},
      {&hf[kU16], {"u16", "itemprobe.u16", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf[kU16Mask], {"u16 mask", "itemprobe.u16m", FT_UINT16, BASE_HEX, nullptr, 0x03ff, nullptr, HFILL}},
      {&hf[kU24], {"u24", "itemprobe.u24", FT_UINT24, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf[kU32], {"u32", "itemprobe.u32", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf[kU32OnTwo], {"u32 on two bytes", "itemprobe.u32two", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf[kU64], {"u64", "itemprobe.u64", FT_UINT64, BASE_HEX, nullptr, 0, nullptr, HFILL}},
      {&hf[kI16], {"i16", "itemprobe.i16", FT_INT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf[kBoolean], {"boolean", "itemprobe.boolean", FT_BOOLEAN, 8, nullptr, 0x80, nullptr, HFILL}},
      {&hf[kEther], {"ether", "itemprobe.ether", FT_ETHER, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf[kNone], {"none", "itemprobe.none", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf[kU16Little], {"u16 little", "itemprobe.u16le", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_flags, {"Flags", "itemprobe.flags", FT_UINT32, BASE_HEX, nullptr, 0, nullptr, HFILL}},
  };
  static int *ett[] = {&ett_probe};
  // Must come first: the fields and the preference are registered under the id it returns.
  proto_probe = proto_register_protocol("proto_tree_add_item probe", "itemprobe", "itemprobe");
  proto_register_field_array(proto_probe, fields, array_length(fields));
  proto_register_subtree_array(ett, array_length(ett));
  module_t *prefs = prefs_register_protocol(proto_probe, nullptr);
  prefs_register_bool_preference(prefs, "ours", "Add with the suite's proto_tree_add_item (its::add_item)", "", &add_with_ours);
}

void handoff_probe() { dissector_add_uint("udp.port", 40406, create_dissector_handle(dissect_probe, proto_probe)); }

}  // namespace

ITS_PLUGIN_FRAME("0.0.1", register_probe, handoff_probe)
