// The named bits of a BIT STRING, shown as the host's PER routines show them (a subtree under
// the bit-string item, one boolean item per named bit), but on the message bytes that hold
// the bits: the host's own routine places them at offsets outside the message.
#include "asn1/named_bits.h"

#include <algorithm>

#include "common/tree_items.h"

namespace its::asn1 {
namespace {

constexpr int kBitsPerByte = 8;

// The fields of the named bits among bits [first, first + 8) of `named_bits`, in bit order and
// ended by NULL; unnamed bits have no field.
void byte_fields(int *const *named_bits, int count, int first, int *out[kBitsPerByte + 1]) {
  int n = 0;
  for (int bit = first; bit < std::min(count, first + kBitsPerByte); ++bit) {
    if (named_bits[bit] != nullptr) out[n++] = named_bits[bit];
  }
  out[n] = nullptr;
}

// `value` holds the bit string's `bit_length` bits, which end on the wire at bit `end`. The
// bits of value byte n sit on the byte of the message where that value byte begins.
void add_named_bits(tvbuff_t *tvb, proto_item *item, gint ett_bits, tvbuff_t *value, int bit_length, guint32 end,
                    int *const *named_bits, int count) {
  proto_tree *subtree = proto_item_add_subtree(item, ett_bits);
  const guint32 first_bit = end - static_cast<guint32>(bit_length);
  const guint32 last_byte = (end - 1) / kBitsPerByte;
  const int value_bytes = static_cast<int>(tvb_captured_length(value));
  for (int byte = 0; byte * kBitsPerByte < count; ++byte) {
    int *fields[kBitsPerByte + 1];
    byte_fields(named_bits, count, byte * kBitsPerByte, fields);
    // Trailing zero bits may be left out of a bit string with named bits: missing ones read 0.
    const guint64 bits = byte < value_bytes ? tvb_get_guint8(value, byte) : 0;
    const guint32 at = std::min((first_bit + static_cast<guint32>(byte) * kBitsPerByte) / kBitsPerByte, last_byte);
    proto_tree_add_bitmask_list_value(subtree, tvb, at, 1, fields, bits);
  }
}

// A reduced tree that refers to none of the named bits drops all of their items; they are
// left out when they lie on captured bytes, where none of them could raise.
bool named_bits_dropped(tvbuff_t *tvb, proto_tree *tree, guint32 end, int *const *named_bits, int count) {
  if (its::shows_text(tree) || (end + kBitsPerByte - 1) / kBitsPerByte > tvb_captured_length(tvb)) {
    return false;
  }
  for (int bit = 0; bit < count; ++bit) {
    if (named_bits[bit] != nullptr && proto_field_is_referenced(tree, *named_bits[bit])) return false;
  }
  return true;
}

}  // namespace
}  // namespace its::asn1

extern "C" guint32 its_dissect_per_named_bit_string(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                                    proto_tree *tree, int hf_index, int min_len, int max_len,
                                                    gboolean has_extension, int *const *named_bits,
                                                    gint num_named_bits, gint ett_bits) {
  tvbuff_t *value = nullptr;
  int bit_length = 0;
  offset = dissect_per_bit_string(tvb, offset, actx, tree, hf_index, min_len, max_len, has_extension, nullptr, 0,
                                  &value, &bit_length);
  if (tree != nullptr && value != nullptr && bit_length > 0 && actx->created_item != nullptr &&
      !its::asn1::named_bits_dropped(tvb, tree, offset, named_bits, num_named_bits)) {
    its::asn1::add_named_bits(tvb, actx->created_item, ett_bits, value, bit_length, offset, named_bits, num_named_bits);
  }
  return offset;
}
