// What our PER routines share in C++ (per_items.cc and the routines of per_sequences.cc,
// per_numbers.cc, per_choices_strings.cc; the named bits and the message frame use a part of it):
// the bytes of the message being decoded and the bit reader on them, the host's own fields of
// the items its routines add, and the items and texts the routines add as the host's do.
#pragma once

#include <epan/packet.h>

#include <cstdint>
#include <cstring>

#include "common/host_internals.h"
#include "per/per_routines.h"

namespace its::per {

constexpr guint32 kBitsPerByte = 8;

// The captured bytes of the message being decoded, read through a pointer instead of the
// host's calls; set at the message's entry and put back at its exit (also when a read past
// the data ends its decode). Any other buffer is read through the host's calls.
struct MessageBytes {
  tvbuff_t *tvb = nullptr;
  const guint8 *data = nullptr;
  guint32 length = 0;
  // Whether our routines decode for the host's (its preference for internal items is off).
  bool ours = false;
  // The last of the packet's data sources that the message's decode added, if any.
  GSList *last_data_source = nullptr;
};
extern MessageBytes message_bytes;

// Makes `tvb` the message being decoded; returns the state to put back at its exit.
MessageBytes enter_message(tvbuff_t *tvb);
inline void leave_message(const MessageBytes &previous) { message_bytes = previous; }

inline guint32 captured_bytes(tvbuff_t *tvb) {
  return tvb == message_bytes.tvb ? message_bytes.length : tvb_captured_length(tvb);
}

// Whether the bits [offset, offset + count) lie on captured bytes.
inline bool bits_captured(tvbuff_t *tvb, guint32 offset, guint32 count) {
  return count == 0 || (offset + count - 1) / kBitsPerByte < captured_bytes(tvb);
}

// The `count` bits (1 to 64) at `offset`, most significant first, as tvb_get_bits64 reads
// them; bits the capture lacks go to it too, which raises there.
inline guint64 read_bits(tvbuff_t *tvb, guint32 offset, guint32 count) {
  const guint32 first = offset / kBitsPerByte;
  const guint32 last = (offset + count - 1) / kBitsPerByte;
  if (tvb != message_bytes.tvb || last >= message_bytes.length) {
    return tvb_get_bits64(tvb, offset, static_cast<gint>(count), ENC_BIG_ENDIAN);
  }
  const guint8 *bytes = message_bytes.data + first;
  guint64 word = 0;
  if (first + 8 <= message_bytes.length) {
    std::memcpy(&word, bytes, sizeof word);
    word = GUINT64_FROM_BE(word);
  } else {
    for (guint32 i = 0; first + i < message_bytes.length; ++i) {
      word |= static_cast<guint64>(bytes[i]) << (56 - 8 * i);
    }
  }
  const guint32 shift = offset % kBitsPerByte;
  word <<= shift;
  if (shift + count > 64) {  // the last bits lie on a ninth byte
    word |= bytes[8] >> (kBitsPerByte - shift);
  }
  return word >> (64 - count);
}


// Labels shared by the items of one kind: one for each of the 8 bit positions of a byte a text
// can be drawn at, clear and set.
constexpr int kSharedLabels = 2 * 8;

// The two texts an item of a kind can have, [0] for a clear bit and [1] for a set one; nullptr
// where the host is left to write the text (one too long for its label).
struct TextPair {
  const char *text[2] = {nullptr, nullptr};
  std::size_t length[2] = {0, 0};
  // The whole labels of the items that share them, made at first use.
  mutable item_label_t *shared[kSharedLabels] = {};
};

// The pair of `field` (with `other`, 0 for none), made by `make` when first asked for and kept
// for the program's life: items of a few hundred fields get a text this way, many times a
// packet. One table for each place that asks.
template <typename Make>
__attribute__((always_inline)) inline const TextPair &text_pair(int field, int other, Make make) {
  struct Slot {
    int field = 0;
    int other = 0;
    TextPair texts;
  };
  constexpr std::size_t kSlots = 2048;
  static Slot slots[kSlots];
  static const TextPair none;
  std::size_t at = (static_cast<std::size_t>(field) * 31 + static_cast<std::size_t>(other)) * 2654435761u % kSlots;
  for (std::size_t probe = 0; probe < kSlots; ++probe, at = (at + 1) % kSlots) {
    if (slots[at].field == field && slots[at].other == other) return slots[at].texts;
    if (slots[at].field == 0) {
      slots[at] = {field, other, make()};
      return slots[at].texts;
    }
  }
  return none;
}

// The item's text: the first `prefix_length` characters of `prefix`, then text `set` of the
// pair (which is not nullptr).
void set_paired_text(proto_item *item, const char *prefix, std::size_t prefix_length, const TextPair &texts,
                     int set);

// The same text for an item whose text nothing changes once set, neither our code nor the
// host's (a hidden flag, a named bit: the generated decoders never see them): the item points
// at label `variant` of the pair, kept for the program's life, instead of a copy of its own.
// The host only reads an item's label, and frees it with the packet's memory, never on its own.
void set_shared_text(proto_item *item, const char *prefix, std::size_t prefix_length, const TextPair &texts,
                     int set, int variant);

// Whether our routines decode in place of the host's for this context: unaligned PER, the
// host's internal items hidden (as found at the message's entry).
bool routines_apply(const asn1_ctx_t *actx);

// The number of bits of a constrained whole number of `range` values (0: all 2^32).
inline guint32 whole_number_bits(guint32 range) {
  return range == 0 ? 32 : 32 - static_cast<guint32>(__builtin_clz(range - 1));
}

// The length of an item from bit `start` to bit `end`, in the host's way: the bytes between
// their first bytes, at least one.
inline gint bytes_between(guint32 start, guint32 end) {
  const guint32 first = start / kBitsPerByte;
  const guint32 last = end / kBitsPerByte;
  return static_cast<gint>(last != first ? last - first : 1);
}

inline bool unsigned_field(const header_field_info *hfi) {
  return hfi->type == FT_UINT8 || hfi->type == FT_UINT16 || hfi->type == FT_UINT24 || hfi->type == FT_UINT32;
}

// The field `hf_index` (> 0) as proto_registrar_get_nth has it, kept in a small cache: the fields
// the generated decoders pass are the plug-in's own, which stay where they were registered.
const header_field_info *registered_field(int hf_index);

struct PerField {
  int id = -1;
  const header_field_info *info = nullptr;
};

struct PerFields {
  PerField extension_bit;
  PerField extension_present_bit;
  PerField optional_field_bit;
  PerField enum_index;
  PerField choice_index;
  PerField octet_string_length;
  PerField sequence_of_length;
  PerField small_number_bit;
  PerField num_sequence_extensions;
  PerField open_type_length;
  // The host's preference that shows its internal items; with it on, all goes to the host.
  pref_t *internal_fields = nullptr;
};

// The host's own fields for the items its routines add.
const PerFields &per_fields();

// Whether the host fakes `items` items of `field` added to `tree` instead of adding the
// items themselves: in an invisible tree, for fields no filter refers to (up to 4.4 under an item
// only). Ours is `tree` itself, which the host's own is up to 4.4; from 4.6 on the host's is a
// node without a field, which no pass shows either. Counts them against the host's limit of
// items as it would; near the limit the host adds them, and raises where it does.
inline __attribute__((always_inline)) bool host_fakes_items(proto_tree *tree, const header_field_info *field,
                                                          guint32 items) {
  return its_host_fakes_items_under(tree) && !its_host_keeps_field(field) && field->type != FT_PROTOCOL &&
         its_host_count_items_below_limit(tree, items);
}

// Hidden items of `field` the host fakes in an invisible tree: counted, and the faked item
// hidden as the host hides what it returns. Returns false where they are to be added.
bool hidden_items_faked(proto_tree *tree, const PerField &field, guint32 items);

// The item's text as written, in one copy, when the host keeps texts of the tree's items. Hidden
// items keep theirs too (PDML shows them).
void write_label(proto_item *item, const char *text, std::size_t length);

// A text put together from parts, cut at twice the host's label length.
class LabelWriter {
 public:
  void add(const char *part) { add(part, std::strlen(part)); }
  void add(const char *part, std::size_t n) {
    if (used_ + n >= sizeof(text_)) {
      n = sizeof(text_) - 1 - used_;
    }
    std::memcpy(text_ + used_, part, n);
    used_ += n;
  }
  // Whether the text fits the host's label uncut.
  bool fits() const { return used_ < ITEM_LABEL_LENGTH; }
  const char *data() const { return text_; }
  std::size_t length() const { return used_; }
  void write_to(proto_item *item) const { write_label(item, text_, used_); }

 private:
  char text_[2 * ITEM_LABEL_LENGTH];
  std::size_t used_ = 0;
};

// The one-bit flag at `offset` of field `hfi` as the host's boolean routine adds it, with " (<name>
// is present)" or " (<name> is NOT present)" behind when `component_field` is given.
proto_item *add_flag(proto_tree *tree, tvbuff_t *tvb, guint32 offset, int hf_index, const header_field_info *hfi,
                     bool value, const int *component_field = nullptr, bool text_shared = false);

// The host's internal flag `field` at `offset` as its routines add it: hidden, and a presence
// text behind when `component_field` is given.
void add_hidden_flag(proto_tree *tree, tvbuff_t *tvb, guint32 offset, const PerField &field, bool value,
                     const int *component_field);

// The constrained whole number of `bits` bits at `offset` as the host's integer routine adds it:
// min + the bits, on the bytes from the first one, as many as the bits fill.
proto_item *add_whole_number(proto_tree *tree, int hf_index, const header_field_info *hfi, tvbuff_t *tvb,
                             guint32 offset, guint32 bits, guint32 value);

// The hidden item of an internal whole number of `bits` bits at `offset` (a length, an index)
// with the host's field `field`, as the host's routines add it; nothing without a tree.
void add_hidden_whole_number(proto_tree *tree, int field, tvbuff_t *tvb, guint32 offset, guint32 bits,
                             guint32 value);

// The unsigned item of `hfi` on `length` bytes from the one of bit `start`, as proto_tree_add_uint adds it.
proto_item *add_uint_item(proto_tree *tree, int hf_index, const header_field_info *hfi, tvbuff_t *tvb, guint32 start,
                          gint length, guint32 value);

// Facts of a constant table of the generated decoders, worked out at its first use and kept
// in a small cache keyed by the table's address (a table that meets another one's slot is
// worked out again).
template <typename Table, typename Facts>
const Facts &table_facts(const Table *table, Facts (*work_out)(const Table *)) {
  constexpr std::size_t kSlots = 512;
  struct Slot {
    const Table *table;
    Facts facts;
  };
  static Slot slots[kSlots];
  Slot &slot = slots[(reinterpret_cast<std::uintptr_t>(table) / sizeof(Table)) % kSlots];
  if (slot.table != table) {
    slot.facts = work_out(table);
    slot.table = table;
  }
  return slot.facts;
}

}  // namespace its::per
