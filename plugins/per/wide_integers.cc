// A constrained INTEGER of up to 64 bits (the ITS timestamps take 42) costs the host's routine
// one boolean read per bit; where the value is plainly the next n bits it is read in one go.
#include "per/wide_integers.h"

namespace {

constexpr guint32 kBitsPerByte = 8;

// The number of bits of a value in [0, span], when span + 1 is a power of two; 0 otherwise.
int whole_range_bits(guint64 span) {
  if (span == 0 || (span & (span + 1)) != 0) {
    return 0;
  }
  return 64 - __builtin_clzll(span);
}

}  // namespace

extern "C" guint32 its_dissect_per_constrained_integer_64b(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                                           proto_tree *tree, int hf_index, guint64 min, guint64 max,
                                                           guint64 *value, gboolean has_extension) {
  const int bits = max >= min ? whole_range_bits(max - min) : 0;
  // The item covers the bytes its bits lie on, as the host's routine has it.
  const guint32 first = offset / kBitsPerByte;
  const guint32 length = (offset + static_cast<guint32>(bits) - 1) / kBitsPerByte - first + 1;
  // Bits the capture lacks raise in the host's routine exactly where it reads them.
  if (bits == 0 || bits > 63 || actx->aligned || has_extension || hf_index < 0 ||
      proto_registrar_get_ftype(hf_index) != FT_UINT64 ||
      !tvb_bytes_exist(tvb, static_cast<gint>(first), static_cast<gint>(length))) {
    return dissect_per_constrained_integer_64b(tvb, offset, actx, tree, hf_index, min, max, value, has_extension);
  }
  const guint64 read = min + tvb_get_bits64(tvb, offset, bits, ENC_BIG_ENDIAN);
  actx->created_item = proto_tree_add_uint64(tree, hf_index, tvb, static_cast<gint>(first),
                                             static_cast<gint>(length), read);
  if (value != nullptr) {
    *value = read;
  }
  return offset + static_cast<guint32>(bits);
}
