// Constrained whole numbers, ENUMERATED and BOOLEAN values, as the host's
// dissect_per_constrained_integer, dissect_per_enumerated and dissect_per_boolean decode them.
#include "per/per_internals.h"

using namespace its::per;

namespace {

// Limits the fast path to field types that add_whole_number can add through proto_tree_add_int or
// proto_tree_add_uint; other types stay with the host's routine.
bool plain_32_bit_field(const header_field_info *hfi) {
  return unsigned_field(hfi) || hfi->type == FT_INT8 || hfi->type == FT_INT16 || hfi->type == FT_INT24 ||
         hfi->type == FT_INT32;
}

}  // namespace

extern "C" guint32 its_dissect_per_constrained_integer(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                                       proto_tree *tree, int hf_index, guint32 min, guint32 max,
                                                       guint32 *value, gboolean has_extension) {
  // Unsigned arithmetic wraps on purpose: bounds 0 and 0xFFFFFFFF give 0, which whole_number_bits
  // takes as the full 32 bits.
  const guint32 range = max - min + 1;
  // An extensible one starts with its extension bit: a value in the root has it clear.
  const guint32 preamble = has_extension ? 1 : 0;
  // A range of 1 must not reach whole_number_bits, where __builtin_clz(0) is undefined.
  if (routines_apply(actx) && range != 1 && hf_index > 0) {
    const header_field_info *hfi = registered_field(hf_index);
    const guint32 bits = whole_number_bits(range);
    // The order matters: the capture check covers the extension bit and the number before either
    // is read.
    const bool readable = plain_32_bit_field(hfi) && bits_captured(tvb, offset, preamble + bits) &&
                          !(has_extension && read_bits(tvb, offset, 1) != 0);
    const guint32 raw = readable ? static_cast<guint32>(read_bits(tvb, offset + preamble, bits)) : 0;
    // A value beyond the upper bound gets the host's expert info.
    if (readable && raw <= max - min) {
      if (has_extension) {
        add_hidden_flag(tree, tvb, offset, per_fields().extension_present_bit, false, nullptr);
      }
      offset += preamble;
      // Negative bounds work by wrapping: min -1 (0xFFFFFFFF) and max 1 give range 3 and 2 bits,
      // and raw 2 becomes 1.
      const guint32 read = min + raw;
      actx->created_item = add_whole_number(tree, hf_index, hfi, tvb, offset, bits, read);
      if (value != nullptr) {
        *value = read;
      }
      return offset + bits;
    }
  }
  // Nothing has been added to the tree and offset has not moved when this is reached, so the host
  // decodes from the first bit.
  return dissect_per_constrained_integer(tvb, offset, actx, tree, hf_index, min, max, value, has_extension);
}

extern "C" guint32 its_dissect_per_enumerated(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                              int hf_index, guint32 root_num, guint32 *value, gboolean has_extension,
                                              guint32 ext_num, guint32 *value_map) {
  const guint32 preamble = has_extension ? 1 : 0;
  // A single value takes no bits; the host still shows its index, on no bytes.
  const guint32 bits = root_num >= 2 ? whole_number_bits(root_num) : 0;
  // A null hfi sends the call to the host's routine.
  const header_field_info *hfi =
      routines_apply(actx) && hf_index > 0 ? registered_field(hf_index) : nullptr;
  if (hfi != nullptr && root_num != 0 && unsigned_field(hfi) && bits_captured(tvb, offset, preamble + bits) &&
      !(has_extension && read_bits(tvb, offset, 1) != 0)) {
    const guint32 index = bits == 0 ? 0 : static_cast<guint32>(read_bits(tvb, offset + preamble, bits));
    // Also bounds the lookup in value_map, which must hold at least root_num entries.
    if (index < root_num) {
      const PerFields &fields = per_fields();
      const guint32 start = offset;
      if (has_extension) {
        add_hidden_flag(tree, tvb, offset, fields.extension_present_bit, false, nullptr);
      }
      offset += preamble;
      // The hidden item shows the index as read, before value_map is applied.
      proto_item_set_hidden(add_whole_number(tree, fields.enum_index.id, fields.enum_index.info, tvb, offset, bits,
                                             index));
      offset += bits;
      const guint32 read = value_map != nullptr ? value_map[index] : index;
      // Measured from the extension bit: with start 6 and three index bits, offset ends at 10 and
      // the item covers one byte, 10 / 8 - 6 / 8.
      actx->created_item = add_uint_item(tree, hf_index, hfi, tvb, start, bytes_between(start, offset), read);
      if (value != nullptr) {
        *value = read;
      }
      return offset;
    }
  }
  return dissect_per_enumerated(tvb, offset, actx, tree, hf_index, root_num, value, has_extension, ext_num, value_map);
}

extern "C" guint32 its_dissect_per_boolean(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                         int hf_index, its_host_bool *bool_val) {
  const header_field_info *hfi = hf_index > 0 ? registered_field(hf_index) : nullptr;
  if (routines_apply(actx) && hfi != nullptr && hfi->type == FT_BOOLEAN && hfi->bitmask == 0 &&
      bits_captured(tvb, offset, 1)) {
    const bool value = read_bits(tvb, offset, 1) != 0;
    // Without a component field the text is only the bit pattern, name and True or False, in a
    // label of the item's own.
    actx->created_item = add_flag(tree, tvb, offset, hf_index, hfi, value);
    if (bool_val != nullptr) {
      *bool_val = value;
    }
    return offset + 1;
  }
  return dissect_per_boolean(tvb, offset, actx, tree, hf_index, bool_val);
}
