// CHOICEs, IA5Strings and constrained SEQUENCE OFs, as the host's dissect_per_choice,
// dissect_per_IA5String and dissect_per_constrained_sequence_of decode them.
#include "per/per_internals.h"

#include <charconv>
#include <cstring>

#include "common/tree_items.h"

using namespace its::per;

namespace {

struct ChoiceFacts {
  guint32 root_alternatives;
  // The alternatives of the extension root come first, so that the n-th is the table's n-th.
  bool root_first;
};

ChoiceFacts work_out_choice(const per_choice_t *choice) {
  ChoiceFacts facts = {0, true};
  for (const per_choice_t *c = choice; c->p_id != nullptr; ++c) {
    if (c->extension != ASN1_NOT_EXTENSION_ROOT) {
      facts.root_first = facts.root_first && facts.root_alternatives == static_cast<guint32>(c - choice);
      ++facts.root_alternatives;
    }
  }
  return facts;
}

// The `index`-th alternative of the extension root, or nullptr.
const per_choice_t *root_alternative(const per_choice_t *choice, const ChoiceFacts &facts, guint32 index) {
  if (index >= facts.root_alternatives) {
    return nullptr;
  }
  if (facts.root_first) {
    return &choice[index];
  }
  for (const per_choice_t *c = choice; c->p_id != nullptr; ++c) {
    if (c->extension != ASN1_NOT_EXTENSION_ROOT && index-- == 0) {
      return c;
    }
  }
  return nullptr;
}

}  // namespace

extern "C" guint32 its_dissect_per_choice(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                          int hf_index, gint ett_index, const per_choice_t *choice, gint *value) {
  const guint32 preamble = choice[0].extension != ASN1_NO_EXTENSIONS ? 1 : 0;
  const ChoiceFacts &facts = table_facts(choice, work_out_choice);
  const guint32 count = facts.root_alternatives;
  // A single alternative takes no index bits, and the host shows no index then.
  const guint32 bits = count >= 2 ? whole_number_bits(count) : 0;
  const header_field_info *hfi =
      routines_apply(actx) && hf_index > 0 ? registered_field(hf_index) : nullptr;
  if (hfi != nullptr && count != 0 && unsigned_field(hfi) && bits_captured(tvb, offset, preamble + bits) &&
      !(preamble != 0 && read_bits(tvb, offset, 1) != 0)) {
    const guint32 index = bits == 0 ? 0 : static_cast<guint32>(read_bits(tvb, offset + preamble, bits));
    const per_choice_t *alternative = root_alternative(choice, facts, index);
    if (alternative != nullptr && alternative->func != nullptr) {
      const PerFields &fields = per_fields();
      const guint32 start = offset;
      if (preamble != 0) {
        add_hidden_flag(tree, tvb, offset, fields.extension_bit, false, nullptr);
      }
      offset += preamble;
      if (bits != 0) {
        proto_item_set_hidden(add_whole_number(tree, fields.choice_index.id, fields.choice_index.info, tvb, offset,
                                               bits, index));
      }
      offset += bits;
      proto_item *item = add_uint_item(tree, hf_index, hfi, tvb, start, 0, static_cast<guint32>(alternative->value));
      proto_tree *subtree = proto_item_add_subtree(item, ett_index);
      offset = static_cast<guint32>(
          alternative->func(tvb, static_cast<int>(offset), actx, subtree, *alternative->p_id));
      proto_item_set_len(item, bytes_between(start, offset));
      if (value != nullptr) {
        *value = alternative->value;
      }
      actx->created_item = item;
      return offset;
    }
  }
  return dissect_per_choice(tvb, offset, actx, tree, hf_index, ett_index, choice, value);
}

namespace {

constexpr guint32 kIa5CharacterBits = 7;
// Strings longer than this (never in the messages) go to the host's routine.
constexpr int kLongestString = 255;

}  // namespace

extern "C" guint32 its_dissect_per_IA5String(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                             int hf_index, int min_len, int max_len,
                                             gboolean has_extension ITS_PER_IA5STRING_VALUE_PARAMETER) {
  if (routines_apply(actx) && !ITS_PER_IA5STRING_VALUE_WANTED && !has_extension && min_len >= 1 && min_len < max_len && max_len <= kLongestString &&
      hf_index > 0 && registered_field(hf_index)->type == FT_STRING) {
    const guint32 span = static_cast<guint32>(max_len - min_len);
    const guint32 length_bits = whole_number_bits(span + 1);
    if (bits_captured(tvb, offset, length_bits)) {
      const guint32 raw = static_cast<guint32>(read_bits(tvb, offset, length_bits));
      const guint32 length = static_cast<guint32>(min_len) + raw;
      if (raw <= span && bits_captured(tvb, offset + length_bits, length * kIa5CharacterBits)) {
        const PerFields &fields = per_fields();
        proto_item_set_hidden(add_whole_number(tree, fields.octet_string_length.id, fields.octet_string_length.info,
                                               tvb, offset, length_bits, length));
        offset += length_bits;
        char text[kLongestString + 1];
        for (guint32 i = 0; i < length; ++i) {
          text[i] = static_cast<char>(read_bits(tvb, offset + i * kIa5CharacterBits, kIa5CharacterBits));
        }
        text[length] = '\0';
        const guint32 start = offset;
        offset += length * kIa5CharacterBits;
        // On the bytes the characters lie on.
        const guint32 first = start / kBitsPerByte;
        actx->created_item =
            proto_tree_add_string(tree, hf_index, tvb, static_cast<gint>(first),
                                  static_cast<gint>((offset + kBitsPerByte - 1) / kBitsPerByte - first), text);
        return offset;
      }
    }
  }
  return dissect_per_IA5String(tvb, offset, actx, tree, hf_index, min_len, max_len, has_extension ITS_PER_IA5STRING_VALUE_ARGUMENT);
}

namespace {

// The subtree of the host's "Item <n>" items of a SEQUENCE OF, -1 until learnt: it is the host's
// own, so it is taken from the first shown SEQUENCE OF with an item that the host decodes.
gint item_subtree = -1;

void learn_item_subtree(proto_tree *parent_tree) {
  proto_node *sequence_of = its_host_last_item(parent_tree);
  proto_node *item = sequence_of != nullptr ? its_host_item_after(sequence_of, nullptr) : nullptr;
  if (item != nullptr && its_host_item_added(item) && std::strcmp(its_host_item_field(item)->abbrev, "text") == 0 &&
      its_host_item_subtree(item) >= 0) {
    item_subtree = its_host_item_subtree(item);
  }
}

// The item of element `index` of a SEQUENCE OF in `tree`, as the host adds it, with its subtree:
// in a shown tree through plain proto_tree_add_item on the host's field of text-only items, its text
// written once instead of through the host's format pass. An element that starts past the
// captured bytes (after an extension that claims more than is left) is added by the host's
// own call, which raises there or not as that host does (4.4 on: not).
proto_tree *add_element_item(proto_tree *tree, tvbuff_t *tvb, guint32 offset, bool shown, gint ett_index,
                             guint32 index, proto_item **element) {
  if (!shown || hf_text_only < 0 || offset / kBitsPerByte >= its::per::captured_bytes(tvb)) {
    return proto_tree_add_subtree_format(tree, tvb, static_cast<gint>(offset / kBitsPerByte), 0,
                                         shown ? item_subtree : ett_index, element, "Item %d",
                                         static_cast<int>(index));
  }
  *element = proto_tree_add_item(tree, hf_text_only, tvb, static_cast<gint>(offset / kBitsPerByte), 0, ENC_NA);
  if (its::detail::keeps_text(*element)) {
    static constexpr char kItem[] = "Item ";
    char text[24];
    std::memcpy(text, kItem, sizeof kItem - 1);
    char *end = std::to_chars(text + sizeof kItem - 1, text + sizeof text, static_cast<int>(index)).ptr;
    write_label(*element, text, static_cast<std::size_t>(end - text));
  }
  return proto_item_add_subtree(*element, item_subtree);
}

// "<name>: <count> item(s)", the text the host gives the SEQUENCE OF's item.
void set_count_text(proto_item *item, guint32 count) {
  const char *suffix = count == 1 ? " item" : " items";
  if (!its_host_item_added(item) || proto_item_is_hidden(item)) {
    return;
  }
  const header_field_info *hfi = its_host_item_field(item);
  if (hfi->display != BASE_DEC || hfi->strings != nullptr || hfi->bitmask != 0) {
    proto_item_append_text(item, "%s", suffix);
    return;
  }
  char number[16];
  const char *end = std::to_chars(number, number + sizeof number, count).ptr;
  LabelWriter text;
  text.add(hfi->name);
  text.add(": ");
  text.add(number, static_cast<std::size_t>(end - number));
  text.add(suffix);
  if (text.fits()) {
    text.write_to(item);
  } else {
    proto_item_append_text(item, "%s", suffix);
  }
}

}  // namespace

extern "C" guint32 its_dissect_per_constrained_sequence_of(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                                           proto_tree *parent_tree, int hf_index, gint ett_index,
                                                           const per_sequence_t *seq, int min_len, int max_len,
                                                           gboolean has_extension) {
  const bool shown = its::shows_text(parent_tree);
  const header_field_info *hfi =
      routines_apply(actx) && hf_index > 0 ? registered_field(hf_index) : nullptr;
  if (hfi != nullptr && !has_extension && min_len >= 0 && min_len < max_len && max_len < 65536 &&
      seq->func != nullptr && (!shown || item_subtree >= 0) && unsigned_field(hfi)) {
    const guint32 span = static_cast<guint32>(max_len - min_len);
    const guint32 length_bits = whole_number_bits(span + 1);
    const bool readable = bits_captured(tvb, offset, length_bits);
    const guint32 raw = readable ? static_cast<guint32>(read_bits(tvb, offset, length_bits)) : 0;
    if (readable && raw <= span) {
      const guint32 count = static_cast<guint32>(min_len) + raw;
      const PerFields &fields = per_fields();
      proto_item_set_hidden(add_whole_number(parent_tree, fields.sequence_of_length.id,
                                             fields.sequence_of_length.info, tvb, offset, length_bits, count));
      offset += length_bits;
      const guint32 start = offset;
      proto_item *item = add_uint_item(parent_tree, hf_index, hfi, tvb, start, 0, count);
      if (shown) {
        set_count_text(item, count);
      }
      proto_tree *tree = proto_item_add_subtree(item, ett_index);
      for (guint32 i = 0; i < count; ++i) {
        const guint32 element_start = offset;
        proto_item *element = nullptr;
        proto_tree *element_tree = add_element_item(tree, tvb, offset, shown, ett_index, i, &element);
        offset = static_cast<guint32>(seq->func(tvb, static_cast<int>(offset), actx, element_tree, *seq->p_id));
        proto_item_set_len(element, bytes_between(element_start, offset));
      }
      if (count != 0) {  // an empty one keeps no bytes
        proto_item_set_len(item, bytes_between(start, offset));
      }
      actx->created_item = item;
      return offset;
    }
  }
  const guint32 end = dissect_per_constrained_sequence_of(tvb, offset, actx, parent_tree, hf_index, ett_index, seq,
                                                           min_len, max_len, has_extension);
  if (shown && item_subtree < 0) {
    learn_item_subtree(parent_tree);
  }
  return end;
}
