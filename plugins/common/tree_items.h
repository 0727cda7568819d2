// What the host does with the items a dissector adds, so that work whose only result the host
// would throw away can be left out.
//
// The host keeps an item's text only in a tree that is shown (the detail view, tshark -V and
// -T fields); a filter or packet-list pass gets a reduced tree that holds just the fields its
// filter refers to and returns the parent for every other item.
#pragma once

#include <epan/proto.h>
#include <epan/tvbuff.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace its {

// Whether the texts of items added to `tree` are kept (and so worth formatting).
inline bool shows_text(proto_tree *tree) { return tree != nullptr && PTREE_DATA(tree)->visible; }

// Whether every item of protocol `proto` that is added to `tree` is dropped by the host: the
// tree is reduced, `tree` is itself an item (items at the root are always kept) and no filter,
// column or tap refers to the protocol or any of its fields.
inline bool drops_items_of(proto_tree *tree, int proto) {
  return tree != nullptr && !PTREE_DATA(tree)->visible && PTREE_FINFO(tree) != nullptr &&
         !proto_field_is_referenced(tree, proto);
}

// The host's item call. Without a tree the host adds nothing and only makes sure the item's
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
  return proto_tree_add_item(tree, hf, tvb, offset, length, encoding);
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

// The byte at `offset`, shown with `hf`: without a tree the read alone checks the byte.
inline std::uint8_t add_uint8_item(proto_tree *tree, int hf, tvbuff_t *tvb, int offset) {
  const std::uint8_t value = tvb_get_guint8(tvb, offset);
  if (tree != nullptr) proto_tree_add_item(tree, hf, tvb, offset, 1, ENC_BIG_ENDIAN);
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

// Items the host sets a text on: real (not returned in place of a dropped one) and not hidden.
inline bool keeps_text(proto_item *item) {
  return item != nullptr && PITEM_FINFO(item) != nullptr && !proto_item_is_hidden(item);
}
}  // namespace detail

// The item's whole text, as proto_item_set_text(item, "%s%s...", parts...) sets it.
inline void set_item_text(proto_item *item, std::initializer_list<const char *> parts) {
  if (!detail::keeps_text(item)) return;
  char text[detail::kPartsLength];
  const std::size_t length = detail::join_parts(text, parts);
  if (length >= ITEM_LABEL_LENGTH) {
    proto_item_set_text(item, "%s", text);
    return;
  }
  auto *label = wmem_new(PNODE_POOL(item), item_label_t);
  std::memcpy(label->representation, text, length + 1);
  PITEM_FINFO(item)->rep = label;
}

// "<field name>: <value>", the text proto_tree_add_*_format_value(..., "%s", value) gives an
// item whose field has no bit mask.
inline void set_value_text(proto_item *item, const char *value) {
  if (!detail::keeps_text(item)) return;
  set_item_text(item, {PITEM_FINFO(item)->hfinfo->name, ": ", value});
}

// The parts behind the item's text, as proto_item_append_text(item, "%s%s...", parts...) adds them.
inline void append_item_text(proto_item *item, std::initializer_list<const char *> parts) {
  if (!detail::keeps_text(item)) return;
  char text[detail::kPartsLength];
  const std::size_t length = detail::join_parts(text, parts);
  field_info *fi = PITEM_FINFO(item);
  // Without a text of its own the item first gets its default one: the name of a protocol or
  // of a field without value, or what only the host knows for other fields.
  if (fi->rep == nullptr && (fi->hfinfo->type == FT_PROTOCOL || fi->hfinfo->type == FT_NONE) &&
      std::strlen(fi->hfinfo->name) + length < ITEM_LABEL_LENGTH) {
    set_item_text(item, {fi->hfinfo->name, text});
    return;
  }
  const std::size_t used = fi->rep != nullptr ? std::strlen(fi->rep->representation) : ITEM_LABEL_LENGTH;
  if (used + length >= ITEM_LABEL_LENGTH) {
    proto_item_append_text(item, "%s", text);
    return;
  }
  std::memcpy(fi->rep->representation + used, text, length + 1);
}

}  // namespace its
