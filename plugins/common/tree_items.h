// What the host does with the items a dissector adds, so that work whose only result the host
// would throw away can be left out.
//
// The host keeps an item's text only in a tree that is shown (the detail view, tshark -V and
// -T fields); a filter or packet-list pass gets an invisible tree (PTREE_DATA(tree)->visible
// false) that holds just the fields its filter refers to and fakes every other item.
#pragma once

#include <epan/proto.h>
#include <epan/tvbuff.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "common/host_internals.h"

namespace its {

// Whether the texts of items added to `tree` are kept (and so worth formatting).
inline bool shows_text(proto_tree *tree) { return tree != nullptr && its_host_keeps_texts(tree); }

// Whether every item of protocol `proto` that is added to `tree` is dropped by the host: the
// tree is invisible, the host fakes items there (up to 4.4 not at the root) and no filter,
// column or tap refers to the protocol or any of its fields.
inline bool drops_items_of(proto_tree *tree, int proto) {
  return tree != nullptr && its_host_fakes_items_under(tree) && !proto_field_is_referenced(tree, proto);
}

namespace detail {
// The bytes `length` (1 to 4) at `offset` as one big-endian number; raises as the host's check
// of an item's bytes does.
inline std::uint32_t read_big_endian(tvbuff_t *tvb, int offset, int length) {
  switch (length) {
    case 1:
      return tvb_get_uint8(tvb, offset);
    case 2:
      return tvb_get_ntohs(tvb, offset);
    case 3:
      return tvb_get_ntoh24(tvb, offset);
    default:
      return tvb_get_ntohl(tvb, offset);
  }
}

// Whether proto_tree_add_item(..., ENC_BIG_ENDIAN) reads a field of `hfi` on `length` bytes as
// an unsigned number of at most 32 bits.
inline bool reads_unsigned(const header_field_info *hfi, int length) {
  return (hfi->type == FT_UINT8 || hfi->type == FT_UINT16 || hfi->type == FT_UINT24 || hfi->type == FT_UINT32) &&
         length >= 1 && length <= 4;
}

// proto_tree_add_item marks the byte order of what it read; an item faked in an invisible tree is
// `tree` itself and is left alone.
inline proto_item *marked_big_endian(proto_tree *tree, proto_item *item) {
  if (item != tree) its_host_mark_big_endian(item);
  return item;
}

// proto_tree_add_item on a tree. Unsigned fields read big-endian (up to 64 bits) get the same
// item from proto_tree_add_uint on a value read here, which raises where proto_tree_add_item's
// check of the bytes would: proto_tree_add_item spends about half as much again on finding the
// value.
inline proto_item *add_tree_item(proto_tree *tree, int hf, tvbuff_t *tvb, int offset, int length, unsigned encoding) {
  if (encoding == ENC_BIG_ENDIAN) {
    const header_field_info *hfi = proto_registrar_get_nth(static_cast<guint>(hf));
    if (reads_unsigned(hfi, length)) {
      const std::uint32_t value = read_big_endian(tvb, offset, length);
      return marked_big_endian(tree, proto_tree_add_uint(tree, hf, tvb, offset, length, value));
    }
    if (hfi->type == FT_UINT64 && length == 8) {
      const std::uint64_t value = tvb_get_ntoh64(tvb, offset);
      return marked_big_endian(tree, proto_tree_add_uint64(tree, hf, tvb, offset, length, value));
    }
  }
  return proto_tree_add_item(tree, hf, tvb, offset, length, encoding);
}
}  // namespace detail

// proto_tree_add_item. Without a tree the host adds nothing and only makes sure the item's
// bytes were captured, raising as it would with a tree; that check alone costs a fraction of
// the call, which matters to walks that run in the pass without a tree only to find their end.
inline proto_item *add_item(proto_tree *tree, int hf, tvbuff_t *tvb, int offset, int length, unsigned encoding) {
  if (tree == nullptr) {
    if (length == -1) {
      tvb_ensure_captured_length_remaining(tvb, offset);
    } else {
      tvb_ensure_bytes_exist(tvb, offset, length);
    }
    return nullptr;
  }
  return detail::add_tree_item(tree, hf, tvb, offset, length, encoding);
}

// The host's calls that add a given value check nothing without a tree: the call is left out.
inline proto_item *add_uint(proto_tree *tree, int hf, tvbuff_t *tvb, int offset, int length, std::uint32_t value) {
  return tree != nullptr ? proto_tree_add_uint(tree, hf, tvb, offset, length, value) : nullptr;
}
inline proto_item *add_uint64(proto_tree *tree, int hf, tvbuff_t *tvb, int offset, int length, std::uint64_t value) {
  return tree != nullptr ? proto_tree_add_uint64(tree, hf, tvb, offset, length, value) : nullptr;
}
inline proto_item *add_int(proto_tree *tree, int hf, tvbuff_t *tvb, int offset, int length, std::int32_t value) {
  return tree != nullptr ? proto_tree_add_int(tree, hf, tvb, offset, length, value) : nullptr;
}

// The byte at `offset` of the unsigned 8-bit field `hf`, shown as proto_tree_add_item shows it: without
// a tree the read alone checks the byte.
inline std::uint8_t add_uint8_item(proto_tree *tree, int hf, tvbuff_t *tvb, int offset) {
  const std::uint8_t value = tvb_get_uint8(tvb, offset);
  if (tree != nullptr) detail::marked_big_endian(tree, proto_tree_add_uint(tree, hf, tvb, offset, 1, value));
  return value;
}

// Texts for items of a shown tree, put together from parts in one copy: the host's format
// passes cost more than rendering most values does. A text too long for the host's label is
// handed to the host, which marks it as cut.

namespace detail {
constexpr std::size_t kPartsLength = 2 * ITEM_LABEL_LENGTH;

// The parts one after another in `out` (cut at kPartsLength - 1); returns the length.
inline std::size_t join_parts(char (&out)[kPartsLength], std::initializer_list<const char *> parts) {
  std::size_t used = 0;
  for (const char *part : parts) {
    const std::size_t n = std::min(std::strlen(part), kPartsLength - 1 - used);
    std::memcpy(out + used, part, n);
    used += n;
  }
  out[used] = '\0';
  return used;
}

// The parts' whole length.
inline std::size_t parts_length(std::initializer_list<const char *> parts) {
  std::size_t length = 0;
  for (const char *part : parts) length += std::strlen(part);
  return length;
}

// The parts one after another from `out` on, which has room for them and the closing NUL.
inline void write_parts(char *out, std::initializer_list<const char *> parts) {
  for (const char *part : parts) {
    const std::size_t n = std::strlen(part);
    std::memcpy(out, part, n);
    out += n;
  }
  *out = '\0';
}

// A new label of the item, written from `head` (`head_length` characters) and the parts behind;
// they fit it.
inline void write_new_label(proto_item *item, const char *head, std::size_t head_length,
                            std::initializer_list<const char *> parts) {
  item_label_t *label = its_host_new_item_label(item);
  std::memcpy(label->representation, head, head_length);
  write_parts(label->representation + head_length, parts);
  its_host_set_item_label(item, label);
}

// Items the host sets a text on: real (not returned in place of a dropped one) and not hidden.
inline bool keeps_text(proto_item *item) {
  return item != nullptr && its_host_item_added(item) && !proto_item_is_hidden(item);
}
}  // namespace detail

// The item's whole text, as proto_item_set_text(item, "%s%s...", parts...) sets it.
inline void set_item_text(proto_item *item, std::initializer_list<const char *> parts) {
  if (!detail::keeps_text(item)) return;
  if (detail::parts_length(parts) >= ITEM_LABEL_LENGTH) {
    char text[detail::kPartsLength];
    detail::join_parts(text, parts);
    proto_item_set_text(item, "%s", text);
    return;
  }
  detail::write_new_label(item, "", 0, parts);
}

// "<field name>: <value>", the text proto_tree_add_*_format_value(..., "%s", value) gives an
// item whose field has no bit mask.
inline void set_value_text(proto_item *item, const char *value) {
  if (!detail::keeps_text(item)) return;
  set_item_text(item, {its_host_item_field(item)->name, ": ", value});
}

// The parts behind the item's text, as proto_item_append_text(item, "%s%s...", parts...) adds them.
inline void append_item_text(proto_item *item, std::initializer_list<const char *> parts) {
  if (!detail::keeps_text(item)) return;
  const std::size_t length = detail::parts_length(parts);
  const header_field_info *hfi = its_host_item_field(item);
  item_label_t *label = its_host_item_label(item);
  // Without a text of its own the item first gets its default one: the name of a protocol or
  // of a field without value, or what only the host knows for other fields.
  if (label == nullptr && (hfi->type == FT_PROTOCOL || hfi->type == FT_NONE)) {
    const std::size_t name_length = std::strlen(hfi->name);
    if (name_length + length < ITEM_LABEL_LENGTH) {
      detail::write_new_label(item, hfi->name, name_length, parts);
      return;
    }
  }
  const std::size_t used = label != nullptr ? std::strlen(label->representation) : ITEM_LABEL_LENGTH;
  if (used + length >= ITEM_LABEL_LENGTH) {
    char text[detail::kPartsLength];
    detail::join_parts(text, parts);
    proto_item_append_text(item, "%s", text);
    return;
  }
  detail::write_parts(label->representation + used, parts);
}

}  // namespace its
