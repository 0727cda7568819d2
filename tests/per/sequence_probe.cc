// Test-only plug-in: decodes an extensible SEQUENCE at a chosen bit of a UDP payload (port
// 40405), with the host's PER routine or, with the preference "seqprobe.ours" on, with the
// suite's own, so that a test can check that both add the same items, texts and exceptions.
// Payload: start bit, table (0..5, below), then the bits.
#include <epan/packet.h>

#include "per/per_routines.h"
#include "common/plugin_frame.h"
#include "routine_probe.h"

namespace {

// Reads a two-byte header from the datagram, picks one of six SEQUENCE descriptions and runs it
// over the remaining bytes, recording the end bit or the exception as a field. The descriptions
// nest: a table entry names a decode function, which may run a group table of its own, down to
// integers and flags. The preference is read at each sequence, group and boolean call, while the
// integers and the nested sequence take the suite's routine in both settings. Registration has to
// come before the first decode, because it fills the field indices the tables point to.
int proto_probe = -1;
// The tables below hold the addresses of these indices, not their values, since the values are
// still -1 when the tables are built.
int hf_sequence = -1;
int hf_small = -1;
int hf_wide = -1;
int hf_root = -1;
int hf_nested = -1;
int hf_flag = -1;
int hf_end = -1;
int hf_exception = -1;
int ett_probe = -1;
int ett_sequence = -1;
int unregistered_group_field = -1;  // as the generated decoders name a group: never registered
// The preference registration gets this variable's address, so a changed setting takes effect
// without registering again.
its_host_bool decode_with_ours = FALSE;

constexpr int kHeaderLength = 2;
constexpr guint16 kPort = 40405;

// Six values need 3 bits: 011 reads as 3. The field comes from the table entry, so the same
// function serves hf_small and hf_root.
int decode_small(tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index) {
  return static_cast<int>(its_dissect_per_constrained_integer(tvb, static_cast<guint32>(offset), actx, tree, hf_index,
                                                              0, 5, nullptr, FALSE));
}
// The range fills exactly 16 bits, so a group holding just this component fills an open type of 2
// octets, and 0xabcd shows as 43981.
int decode_wide(tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index) {
  return static_cast<int>(its_dissect_per_constrained_integer(tvb, static_cast<guint32>(offset), actx, tree, hf_index,
                                                              0, 65535, nullptr, FALSE));
}

// The group and boolean routines, the host's or ours, as the preference says.
guint32 decode_group(tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, const per_sequence_t *group) {
  const auto start = static_cast<guint32>(offset);
  return decode_with_ours ? its_dissect_per_sequence_eag(tvb, start, actx, tree, group)
                          : dissect_per_sequence_eag(tvb, start, actx, tree, group);
}
int decode_flag(tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index) {
  const auto start = static_cast<guint32>(offset);
  return static_cast<int>(decode_with_ours ? its_dissect_per_boolean(tvb, start, actx, tree, hf_index, nullptr)
                                           : dissect_per_boolean(tvb, start, actx, tree, hf_index, nullptr));
}

// A group of one optional component (as RegionalRestrictionUserType's) and of a mandatory one
// (as RegionalPosition3D's).
const per_sequence_t optional_group[] = {{&hf_small, ASN1_NO_EXTENSIONS, ASN1_OPTIONAL, decode_small},
                                         {nullptr, 0, 0, nullptr}};
const per_sequence_t mandatory_group[] = {{&hf_wide, ASN1_NO_EXTENSIONS, ASN1_NOT_OPTIONAL, decode_wide},
                                          {nullptr, 0, 0, nullptr}};
// The field index is dropped because a group has no item of its own: its components go straight
// into the tree passed in.
int decode_optional_group(tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, int) {
  return static_cast<int>(decode_group(tvb, offset, actx, tree, optional_group));
}
int decode_mandatory_group(tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, int) {
  return static_cast<int>(decode_group(tvb, offset, actx, tree, mandatory_group));
}

// An entry outside the extension root makes the routine read an extension bit first. Bytes 80 80
// d8 00 from bit 0: extension bit 1, seven bits of small count 0 (meaning one addition), presence
// bit 1, eight bits of length 1, then at bit 17 the group: 1 for its component present and 011 for
// the value 3.
const per_sequence_t no_root_optional_group[] = {
    {&unregistered_group_field, ASN1_NOT_EXTENSION_ROOT, ASN1_NOT_OPTIONAL, decode_optional_group},
    {nullptr, 0, 0, nullptr}};
const per_sequence_t no_root_mandatory_group[] = {
    {&unregistered_group_field, ASN1_NOT_EXTENSION_ROOT, ASN1_NOT_OPTIONAL, decode_mandatory_group},
    {nullptr, 0, 0, nullptr}};
// The optional root component puts a presence bit right after the extension bit, and its 3 bits
// come before the count of additions.
const per_sequence_t root_and_group[] = {
    {&hf_root, ASN1_EXTENSION_ROOT, ASN1_OPTIONAL, decode_small},
    {&unregistered_group_field, ASN1_NOT_EXTENSION_ROOT, ASN1_NOT_OPTIONAL, decode_optional_group},
    {nullptr, 0, 0, nullptr}};
// A group whose content is a sequence of the first kind (the host's routine writes a column text
// where that one has more additions than known).
int decode_nested(tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index) {
  return static_cast<int>(its_dissect_per_sequence(tvb, static_cast<guint32>(offset), actx, tree, hf_index,
                                                   ett_sequence, no_root_optional_group));
}
const per_sequence_t nested_group[] = {{&hf_nested, ASN1_NO_EXTENSIONS, ASN1_NOT_OPTIONAL, decode_nested},
                                       {nullptr, 0, 0, nullptr}};
int decode_nested_group(tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, int) {
  return static_cast<int>(decode_group(tvb, offset, actx, tree, nested_group));
}
// Open types nest here. In 80 81 c0 40 6c 00 the outer length is 3 octets, and the inner sequence
// starts at bit 17 with its own extension bit, count, presence bit and length 1; its group starts
// at bit 34 and gives small = 3.
const per_sequence_t no_root_nested_group[] = {
    {&unregistered_group_field, ASN1_NOT_EXTENSION_ROOT, ASN1_NOT_OPTIONAL, decode_nested_group},
    {nullptr, 0, 0, nullptr}};

// A group of a boolean and an optional component, after an optional boolean in the root.
const per_sequence_t flag_group[] = {{&hf_flag, ASN1_NO_EXTENSIONS, ASN1_NOT_OPTIONAL, decode_flag},
                                     {&hf_small, ASN1_NO_EXTENSIONS, ASN1_OPTIONAL, decode_small},
                                     {nullptr, 0, 0, nullptr}};
int decode_flag_group(tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, int) {
  return static_cast<int>(decode_group(tvb, offset, actx, tree, flag_group));
}
// The root and the group share hf_flag, so one frame can hold two flag items.
const per_sequence_t flags_and_group[] = {
    {&hf_flag, ASN1_EXTENSION_ROOT, ASN1_OPTIONAL, decode_flag},
    {&unregistered_group_field, ASN1_NOT_EXTENSION_ROOT, ASN1_NOT_OPTIONAL, decode_flag_group},
    {nullptr, 0, 0, nullptr}};
const per_sequence_t no_root_flag_group[] = {
    {&unregistered_group_field, ASN1_NOT_EXTENSION_ROOT, ASN1_NOT_OPTIONAL, decode_flag_group},
    {nullptr, 0, 0, nullptr}};

const per_sequence_t *const tables[] = {no_root_optional_group, no_root_mandatory_group, root_and_group,
                                        no_root_nested_group, flags_and_group, no_root_flag_group};

int dissect_probe(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *) {
  // Returning 0 tells the host that the datagram was not taken; without both header bytes there is
  // no start bit or table to use.
  if (tvb_captured_length(tvb) < kHeaderLength) return 0;
  const guint32 start = tvb_get_uint8(tvb, 0);
  // The remainder keeps any byte value inside the array: 7 picks table 1.
  const per_sequence_t *table = tables[tvb_get_uint8(tvb, 1) % G_N_ELEMENTS(tables)];
  proto_item *item = proto_tree_add_item(tree, proto_probe, tvb, 0, -1, ENC_NA);
  proto_tree *probe_tree = proto_item_add_subtree(item, ett_probe);
  // The start bit counts from here, not from the payload's first byte, so start 9 is the second
  // bit of the fourth payload byte.
  tvbuff_t *bits = tvb_new_subset_remaining(tvb, kHeaderLength);
  asn1_ctx_t actx;
  // FALSE selects unaligned PER, where fields follow each other without padding, so a sequence can
  // begin at any bit.
  asn1_ctx_init(&actx, ASN1_ENC_PER, FALSE, pinfo);
  its::test::add_decode_outcome(bits, probe_tree, hf_end, hf_exception, [&] {
    return decode_with_ours ? its_dissect_per_sequence(bits, start, &actx, probe_tree, hf_sequence, ett_sequence, table)
                            : dissect_per_sequence(bits, start, &actx, probe_tree, hf_sequence, ett_sequence, table);
  });
  // Claims the datagram whole, also after a caught exception, wherever the decode ended.
  return static_cast<int>(tvb_captured_length(tvb));
}

void register_probe() {
  // Static because the host keeps pointers into this array after the function returns.
  static hf_register_info hf[] = {
      {&hf_sequence, {"sequence", "seqprobe.sequence_element", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_small, {"small", "seqprobe.small", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_wide, {"wide", "seqprobe.wide", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_root, {"root", "seqprobe.root", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_nested, {"nested", "seqprobe.nested_element", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_flag, {"flag", "seqprobe.flag", FT_BOOLEAN, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_end, {"End", "seqprobe.end", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_exception, {"Exception", "seqprobe.exception", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
  };
  static int *ett[] = {&ett_probe, &ett_sequence};
  proto_probe = its::test::register_probe("Sequence probe", "seqprobe", hf, array_length(hf), ett, array_length(ett),
                                         &decode_with_ours);
}

// The handle needs the protocol number that register_probe stored, so this has to run after it.
void handoff_probe() { dissector_add_uint("udp.port", kPort, create_dissector_handle(dissect_probe, proto_probe)); }

}  // namespace

ITS_PLUGIN_FRAME("0.0.1", register_probe, handoff_probe)
