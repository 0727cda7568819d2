/* Unaligned PER routines for the generated decoders (C) and the message frame (C++), in place of
 * the host's routines of the same name without "its_": each adds the same items with the same
 * texts, hidden ones included, and raises the same exceptions, at a fraction of the cost. What
 * a routine does not cover it hands to the host's routine. A build with ITS_HOST_PER hands
 * every call over, as the reference the plug-ins are compared against. */
#pragma once

#include <epan/packet.h>

#include "common/host_compat.h"

#ifdef __cplusplus
extern "C" {
#endif

#include <epan/asn1.h>
#include <epan/dissectors/packet-per.h>

guint32 its_dissect_per_sequence(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *parent_tree,
                                 int hf_index, gint ett_index, const per_sequence_t *sequence);
guint32 its_dissect_per_sequence_eag(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                     const per_sequence_t *sequence);
guint32 its_dissect_per_boolean(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                                its_host_bool *bool_val);
guint32 its_dissect_per_constrained_integer(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                            int hf_index, guint32 min, guint32 max, guint32 *value,
                                            gboolean has_extension);

guint32 its_dissect_per_enumerated(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                                   guint32 root_num, guint32 *value, gboolean has_extension, guint32 ext_num,
                                   guint32 *value_map);
guint32 its_dissect_per_choice(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                               gint ett_index, const per_choice_t *choice, gint *value);
guint32 its_dissect_per_IA5String(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                                  int min_len, int max_len, gboolean has_extension ITS_PER_IA5STRING_VALUE_PARAMETER);
guint32 its_dissect_per_constrained_sequence_of(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                                proto_tree *parent_tree, int hf_index, gint ett_index,
                                                const per_sequence_t *seq, int min_len, int max_len,
                                                gboolean has_extension);

#ifdef __cplusplus
}

#include <cstring>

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

// Whether the routines here decode in place of the host's for this context.
bool routines_apply(const asn1_ctx_t *actx);
// The number of bits of a constrained whole number of `range` values (0: all 2^32).
guint32 constrained_bits(guint32 range);
// The hidden item of an internal whole number of `bits` bits at `offset` (a length, an index)
// with the host's field `field`, as the host's routines add it; nothing without a tree.
void add_hidden_whole_number(proto_tree *tree, int field, tvbuff_t *tvb, guint32 offset, guint32 bits,
                             guint32 value);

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

}  // namespace its::per
#endif

#ifdef __cplusplus
#endif
