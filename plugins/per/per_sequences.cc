// SEQUENCEs and their extension addition groups, with the open types of their extension
// additions, as the host's dissect_per_sequence and dissect_per_sequence_eag decode them.
#include "per/per_internals.h"

#include <epan/exceptions.h>
#include <epan/expert.h>

#include <algorithm>
#include <cstring>

using namespace its::per;

namespace {

// Presence bits of one sequence that fit the mask below; more go to the host's routine.
constexpr guint32 kMostOptionalComponents = 64;

bool in_root(const per_sequence_t &component) { return component.extension != ASN1_NOT_EXTENSION_ROOT; }
bool has_presence_bit(const per_sequence_t &component) {
  return in_root(component) && component.optional == ASN1_OPTIONAL;
}

struct SequenceFacts {
  bool extensible;
  // Every component of the extension root has a decoder.
  bool decodable;
  guint32 presence_bits;
  guint32 root_components;
  guint32 additions;
  // Every extension addition is a group with a decoder (as the generated decoders make them).
  bool groups_decodable;
};

SequenceFacts work_out_sequence(const per_sequence_t *sequence) {
  SequenceFacts facts = {sequence[0].extension != ASN1_NO_EXTENSIONS, true, 0, 0, 0, true};
  for (const per_sequence_t *c = sequence; c->p_id != nullptr; ++c) {
    facts.presence_bits += has_presence_bit(*c) ? 1 : 0;
    facts.decodable = facts.decodable && (c->func != nullptr || !in_root(*c));
    if (in_root(*c)) {
      ++facts.root_components;
    } else {
      ++facts.additions;
      facts.groups_decodable = facts.groups_decodable && *c->p_id <= 0 && c->func != nullptr;
    }
  }
  return facts;
}

// Bits of the count of extension additions in its small form (less than 65 of them), after the
// small number bit.
constexpr guint32 kSmallCountBits = 6;
// Bits of an open type's length in its short form (less than 128 octets), its first bit clear.
constexpr guint32 kShortLengthBits = 8;

// The extension additions of a sequence whose extension bit (at `offset` - 1) is set, as far as
// ours decode them: a small count of no more additions than the table knows, groups only, at
// most one of them present, its open type with a short length, all on captured bits.
struct ExtensionAdditions {
  bool ours;
  guint32 count;
  // The bits of their presence, the first addition's most significant.
  guint32 presence;
  // The present one's place among the additions, and its open type's length in octets.
  guint32 present_index;
  guint32 length;
};

ExtensionAdditions read_extension_additions(tvbuff_t *tvb, guint32 offset, const SequenceFacts &facts) {
  ExtensionAdditions a = {false, 0, 0, 0, 0};
  if (!facts.groups_decodable || facts.additions == 0 || !bits_captured(tvb, offset, 1 + kSmallCountBits) ||
      read_bits(tvb, offset, 1) != 0) {
    return a;
  }
  a.count = static_cast<guint32>(read_bits(tvb, offset + 1, kSmallCountBits)) + 1;
  const guint32 presence_offset = offset + 1 + kSmallCountBits;
  if (a.count > facts.additions || !bits_captured(tvb, presence_offset, a.count)) {
    return a;
  }
  a.presence = static_cast<guint32>(read_bits(tvb, presence_offset, a.count));
  if ((a.presence & (a.presence - 1)) != 0) {
    return a;
  }
  a.ours = true;
  if (a.presence != 0) {
    a.present_index = a.count - 1 - static_cast<guint32>(__builtin_ctz(a.presence));
    const guint32 length_offset = presence_offset + a.count;
    a.ours = bits_captured(tvb, length_offset, kShortLengthBits) && read_bits(tvb, length_offset, 1) == 0;
    a.length = a.ours ? static_cast<guint32>(read_bits(tvb, length_offset, kShortLengthBits)) : 0;
  }
  return a;
}

// The `index`-th extension addition of the table.
const per_sequence_t &extension_addition(const per_sequence_t *sequence, guint32 index) {
  const per_sequence_t *c = sequence;
  for (;; ++c) {
    if (!in_root(*c) && index-- == 0) {
      return *c;
    }
  }
}

// The host's expert info for a content that does not fill its open type, found by its summary
// among the registered ones (the host does not export it). Its field tells it is registered,
// so the search ends on it.
expert_field *encoding_error_expert() {
  static expert_field found = [] {
    expert_field e = {-1, -1};
    const int field = proto_registrar_get_id_byname("per.encoding_error");
    if (field <= 0) {
      return e;
    }
    const char *summary = proto_registrar_get_nth(static_cast<guint>(field))->name;
    for (e.ei = 1;; ++e.ei) {
      const gchar *text = expert_get_summary(&e);
      if (text != nullptr && std::strcmp(text, summary) == 0) {
        e.hf = field;
        return e;
      }
    }
  }();
  return found.hf > 0 ? &found : nullptr;
}

// The sequence's item, on no bytes until its end is known, as proto_tree_add_item adds it. The
// host checks that its first byte was captured before it fakes the item.
proto_item *add_sequence_item(proto_tree *tree, int hf_index, tvbuff_t *tvb, guint32 offset) {
  const guint32 first = offset / kBitsPerByte;
  // (Only an invisible tree has faked items, under an item.)
  if (tree != nullptr && its_host_fakes_items_under(tree) && hf_index > 0 &&
      first < its::per::captured_bytes(tvb)) {
    const header_field_info *hfi = registered_field(hf_index);
    if (hfi->type == FT_NONE && host_fakes_items(tree, hfi, 1)) {
      return tree;
    }
  }
  return proto_tree_add_item(tree, hf_index, tvb, static_cast<gint>(first), 0, ENC_BIG_ENDIAN);
}

// An open type's content that ended at `end` (from `content`, `length` octets long) as the host's
// routine checks it: a note where it leaves whole octets of the open type or runs past it, and
// then an exception for the latter, or where the octets it leaves were not captured. Returns
// where the sequence goes on: after the open type.
guint32 check_open_type_content(tvbuff_t *tvb, asn1_ctx_t *actx, proto_tree *tree, guint32 content, guint32 length,
                                guint32 end) {
  const guint32 open_type_end = content + length * kBitsPerByte;
  const guint32 decoded = (end - content + kBitsPerByte - 1) / kBitsPerByte;
  if (decoded != length) {
    // From the content's last byte: the whole octets left of the open type, or what remains after
    // a content that ran past it; never more than was captured.
    const gint start = static_cast<gint>(end / kBitsPerByte);
    const gint left = (static_cast<gint>(open_type_end) - static_cast<gint>(end)) >> 3;
    const gint remaining = tvb_captured_length_remaining(tvb, start);
    const gint bytes = left < 0 ? remaining : std::min(left, remaining);
    proto_tree_add_expert_format(
        tree, actx->pinfo, encoding_error_expert(), tvb, start, bytes,
        decoded < length ? "Possible encoding error full length not decoded. Open type length %u, decoded %u"
                         : "Possible encoding error open type length less than dissected bits. Open type length %u, "
                           "decoded %u",
        length, decoded);
    if (decoded > length) {
      THROW(ReportedBoundsError);
    }
    // Octets of the open type the capture lacks: noted first, then raised on.
    if (left > remaining) {
      tvb_ensure_bytes_exist(tvb, start, left);
    }
  }
  return open_type_end;
}

// The count and presence bits read by read_extension_additions, as the host's routine adds them,
// and the present addition decoded from its open type's first bit; returns where the sequence
// goes on.
guint32 decode_extension_additions(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                   const per_sequence_t *sequence, const ExtensionAdditions &additions) {
  const PerFields &fields = per_fields();
  add_hidden_flag(tree, tvb, offset, fields.small_number_bit, false, nullptr);
  ++offset;
  if (tree != nullptr) {
    // On the bytes from the count's first bit to the one after its last.
    const gint length = static_cast<gint>((offset + kSmallCountBits) / kBitsPerByte - offset / kBitsPerByte + 1);
    proto_item_set_hidden(add_uint_item(tree, fields.num_sequence_extensions.id, fields.num_sequence_extensions.info,
                                        tvb, offset, length, additions.count - 1));
  }
  offset += kSmallCountBits;
  if (tree != nullptr && !hidden_items_faked(tree, fields.extension_present_bit, additions.count)) {
    for (guint32 i = 0; i < additions.count; ++i) {
      const bool is_present = ((additions.presence >> (additions.count - 1 - i)) & 1) != 0;
      add_hidden_flag(tree, tvb, offset + i, fields.extension_present_bit, is_present,
                      extension_addition(sequence, i).p_id);
    }
  }
  offset += additions.count;
  if (additions.presence == 0) {
    return offset;
  }
  if (tree != nullptr) {
    proto_item_set_hidden(add_uint_item(tree, fields.open_type_length.id, fields.open_type_length.info, tvb, offset, 1,
                                        additions.length));
  }
  offset += kShortLengthBits;
  const per_sequence_t &group = extension_addition(sequence, additions.present_index);
  const auto end = static_cast<guint32>(group.func(tvb, static_cast<int>(offset), actx, tree, *group.p_id));
  return check_open_type_content(tvb, actx, tree, offset, additions.length, end);
}

// The presence bits of a sequence's root components at `offset` (`optional_count` of them, all
// captured) as the host's routine adds them, hidden, and the components present; returns where
// they end.
inline __attribute__((always_inline)) guint32 decode_root_components(tvbuff_t *tvb, guint32 offset,
                                                                     asn1_ctx_t *actx, proto_tree *tree,
                                                                     const per_sequence_t *sequence,
                                                                     guint32 optional_count) {
  const PerFields &fields = per_fields();
  guint64 present = optional_count == 0 ? 0 : read_bits(tvb, offset, optional_count) << (64 - optional_count);
  if (tree != nullptr && !hidden_items_faked(tree, fields.optional_field_bit, optional_count)) {
    guint32 bit = offset;
    for (const per_sequence_t *c = sequence; c->p_id != nullptr; ++c) {
      if (has_presence_bit(*c)) {
        const bool is_present = ((present << (bit - offset)) >> 63) != 0;
        add_hidden_flag(tree, tvb, bit, fields.optional_field_bit, is_present, c->p_id);
        ++bit;
      }
    }
  }
  offset += optional_count;
  for (const per_sequence_t *c = sequence; c->p_id != nullptr; ++c) {
    if (!in_root(*c)) {
      continue;
    }
    if (c->optional == ASN1_OPTIONAL) {
      const bool is_present = (present >> 63) != 0;
      present <<= 1;
      if (!is_present) {
        continue;
      }
    }
    offset = static_cast<guint32>(c->func(tvb, static_cast<int>(offset), actx, tree, *c->p_id));
  }
  return offset;
}

}  // namespace

extern "C" guint32 its_dissect_per_sequence(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                            proto_tree *parent_tree, int hf_index, gint ett_index,
                                            const per_sequence_t *sequence) {
  const SequenceFacts &facts = table_facts(sequence, work_out_sequence);
  const bool extensible = facts.extensible;
  const guint32 optional_count = facts.presence_bits;
  const guint32 preamble = (extensible ? 1 : 0) + optional_count;
  // Bits the capture lacks (where the host raises) stay with the host, and so do extension
  // additions but the forms read_extension_additions takes, after no root components.
  const bool applies = routines_apply(actx) && facts.decodable && optional_count <= kMostOptionalComponents &&
                       bits_captured(tvb, offset, preamble);
  const bool extended = applies && extensible && read_bits(tvb, offset, 1) != 0;
  const ExtensionAdditions additions = extended && facts.root_components == 0 && encoding_error_expert() != nullptr
                                           ? read_extension_additions(tvb, offset + 1, facts)
                                           : ExtensionAdditions{};
  if (applies && (!extended || additions.ours)) {
    const guint32 start = offset;
    proto_item *item = add_sequence_item(parent_tree, hf_index, tvb, offset);
    proto_tree *tree = proto_item_add_subtree(item, ett_index);
    const PerFields &fields = per_fields();
    if (extensible) {
      add_hidden_flag(tree, tvb, offset, fields.extension_bit, extended, nullptr);
      ++offset;
    }
    offset = decode_root_components(tvb, offset, actx, tree, sequence, optional_count);
    if (extended) {
      offset = decode_extension_additions(tvb, offset, actx, tree, sequence, additions);
    }
    proto_item_set_len(item, bytes_between(start, offset));
    actx->created_item = item;
    return offset;
  }
  return dissect_per_sequence(tvb, offset, actx, parent_tree, hf_index, ett_index, sequence);
}

extern "C" guint32 its_dissect_per_sequence_eag(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                              const per_sequence_t *sequence) {
  // An extension addition group: its components' presence bits and the components, in the tree
  // of the sequence that holds it.
  const SequenceFacts &facts = table_facts(sequence, work_out_sequence);
  if (routines_apply(actx) && !facts.extensible && facts.decodable && facts.presence_bits <= kMostOptionalComponents &&
      bits_captured(tvb, offset, facts.presence_bits)) {
    return decode_root_components(tvb, offset, actx, tree, sequence, facts.presence_bits);
  }
  return dissect_per_sequence_eag(tvb, offset, actx, tree, sequence);
}
