// Test-only plug-in: decodes a BIT STRING at a chosen bit of a UDP payload (port 40404), with
// the host's PER routine or, with the preference "bitprobe.ours" on, with the suite's own, so
// that a test can check that both add the same items, texts, data sources and exceptions.
// Payload: start bit, lower and upper size bound, flags, then the bits. Flags: 1 extensible; 2
// the bits shown with a field of a long name (the whole text still fits its label), 4 with one of
// a name too long for the whole text (cut).
#include <epan/packet.h>

#include "per/named_bits.h"
#include "per/per_routines.h"
#include "common/plugin_frame.h"
#include "routine_probe.h"

namespace {

int proto_probe = -1;
int hf_bits = -1;
int hf_long_name_bits = -1;
int hf_longest_name_bits = -1;
int hf_end = -1;
int hf_exception = -1;
int ett_probe = -1;
int ett_bits = -1;
its_host_bool decode_with_ours = FALSE;

constexpr int kHeaderLength = 4;
constexpr guint16 kPort = 40404;

int dissect_probe(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *) {
  if (tvb_captured_length(tvb) < kHeaderLength) return 0;
  const guint32 start = tvb_get_uint8(tvb, 0);
  const int min_len = tvb_get_uint8(tvb, 1);
  const int max_len = tvb_get_uint8(tvb, 2);
  const guint8 flags = tvb_get_uint8(tvb, 3);
  const gboolean extensible = (flags & 1) != 0;
  const int hf = (flags & 4) != 0 ? hf_longest_name_bits : (flags & 2) != 0 ? hf_long_name_bits : hf_bits;
  proto_item *item = proto_tree_add_item(tree, proto_probe, tvb, 0, -1, ENC_NA);
  proto_tree *probe_tree = proto_item_add_subtree(item, ett_probe);
  tvbuff_t *bits = tvb_new_subset_remaining(tvb, kHeaderLength);
  asn1_ctx_t actx;
  asn1_ctx_init(&actx, ASN1_ENC_PER, FALSE, pinfo);
  // The host's routine is given no named bits (the suite adds them on its own); ours neither.
  static int *const no_named_bits[] = {nullptr};
  its::test::add_decode_outcome(bits, probe_tree, hf_end, hf_exception, [&] {
    return decode_with_ours ? its_dissect_per_named_bit_string(bits, start, &actx, probe_tree, hf, min_len,
                                                               max_len, extensible, no_named_bits, 0, ett_bits)
                            : dissect_per_bit_string(bits, start, &actx, probe_tree, hf, min_len, max_len,
                                                     extensible, nullptr, 0, nullptr, nullptr);
  });
  return static_cast<int>(tvb_captured_length(tvb));
}

void register_probe() {
  static hf_register_info hf[] = {
      {&hf_bits, {"bits", "bitprobe.bits", FT_BYTES, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_long_name_bits,
       {"bits of a name as long as the label can take with room for the longest value still left behind it, "
        "just",
        "bitprobe.long_name_bits", FT_BYTES, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_longest_name_bits,
       {"bits of a name so long that the label cannot hold the whole of the value behind it, not even the "
        "shortest one, so that the host cuts the text where its label ends",
        "bitprobe.longest_name_bits", FT_BYTES, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_end, {"End", "bitprobe.end", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_exception, {"Exception", "bitprobe.exception", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
  };
  static int *ett[] = {&ett_probe, &ett_bits};
  proto_probe = its::test::register_probe("Bit string probe", "bitprobe", hf, array_length(hf), ett, array_length(ett),
                                         &decode_with_ours);
}

void handoff_probe() { dissector_add_uint("udp.port", kPort, create_dissector_handle(dissect_probe, proto_probe)); }

}  // namespace

ITS_PLUGIN_FRAME("0.0.1", register_probe, handoff_probe)
