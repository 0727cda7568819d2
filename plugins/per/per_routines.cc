// A shown message tree holds a hidden item for every presence bit, extension bit, choice and
// enumeration index the host's routines read, each with a text of its own; the host formats
// those texts in several passes and reads the bits one routine call at a time. Here the bits
// are read at once and the texts written in one copy, only for a shown tree.
#include "per/per_routines.h"

#include <epan/exceptions.h>
#include <epan/expert.h>
#include <epan/prefs.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "common/tree_items.h"

namespace {

#ifdef ITS_HOST_PER
constexpr bool kHostRoutinesOnly = true;
#else
constexpr bool kHostRoutinesOnly = false;
#endif

using its::per::bits_captured;
using its::per::kBitsPerByte;
using its::per::read_bits;

// Presence bits of one sequence that fit the mask below; more go to the host's routine.
constexpr guint32 kMostOptionalComponents = 64;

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
const PerFields &per_fields() {
  static const PerFields fields = [] {
    const auto field = [](const char *name) {
      PerField f;
      f.id = proto_registrar_get_id_byname(name);
      f.info = f.id > 0 ? proto_registrar_get_nth(static_cast<guint>(f.id)) : nullptr;
      return f;
    };
    PerFields f;
    f.extension_bit = field("per.extension_bit");
    f.extension_present_bit = field("per.extension_present_bit");
    f.optional_field_bit = field("per.optional_field_bit");
    f.enum_index = field("per.enum_index");
    f.choice_index = field("per.choice_index");
    f.octet_string_length = field("per.octet_string_length");
    f.sequence_of_length = field("per.sequence_of_length");
    f.small_number_bit = field("per.small_number_bit");
    f.num_sequence_extensions = field("per.num_sequence_extensions");
    f.open_type_length = field("per.open_type_length");
    module_t *per = prefs_find_module("per");
    f.internal_fields = per != nullptr ? prefs_find_preference(per, "display_internal_per_fields") : nullptr;
    return f;
  }();
  return fields;
}

// Whether the routines here may decode for the host's: unaligned PER, internal items hidden
// (as found at the message's entry).
bool ours_apply(const asn1_ctx_t *actx) { return !kHostRoutinesOnly && !actx->aligned && its::per::message_bytes.ours; }

// The field `hf_index` (> 0) as proto_registrar_get_nth has it, kept in a small cache: the fields
// the generated decoders pass are the plug-in's own, which stay where they were registered.
const header_field_info *registered_field(int hf_index) {
  constexpr std::size_t kSlots = 2048;
  struct Slot {
    int id;
    const header_field_info *info;
  };
  static Slot slots[kSlots];
  Slot &slot = slots[static_cast<guint>(hf_index) % kSlots];
  if (slot.id != hf_index || slot.info == nullptr) {
    slot.info = proto_registrar_get_nth(static_cast<guint>(hf_index));
    slot.id = hf_index;
  }
  return slot.info;
}

// Whether the host adds a stand-in for `items` items of `field` to `tree` instead of the
// items themselves: in a reduced tree, for fields no filter refers to (up to 4.4 under an item
// only). Ours is `tree` itself, which the host's own is up to 4.4; from 4.6 on the host's is a
// node without a field, which no pass shows either. Counts them against the host's limit of
// items as it would; near the limit the host adds them, and raises where it does.
inline __attribute__((always_inline)) bool host_stands_in(proto_tree *tree, const header_field_info *field,
                                                          guint32 items) {
  tree_data_t *data = PTREE_DATA(tree);
  if (!its_host_stands_in_under(tree) || its_host_keeps_field(field) ||
      field->type == FT_PROTOCOL || items > prefs.gui_max_tree_items - std::min(data->count, prefs.gui_max_tree_items)) {
    return false;
  }
  data->count += items;
  return true;
}

// Hidden items of `field` the host adds to a reduced tree as stand-ins: counted, and the
// stand-in hidden as the host hides what it returns. Returns false where they are to be added.
bool hidden_items_stood_in(proto_tree *tree, const PerField &field, guint32 items) {
  if (field.info == nullptr || !host_stands_in(tree, field.info, items)) {
    return false;
  }
  if (items != 0 && ITS_HOST_STAND_IN_IS_THE_PARENT) {
    proto_item_set_hidden(tree);
  }
  return true;
}

// The length of an item from bit `start` to bit `end`, in the host's way: the bytes between
// their first bytes, at least one.
gint bytes_between(guint32 start, guint32 end) {
  const guint32 first = start / kBitsPerByte;
  const guint32 last = end / kBitsPerByte;
  return static_cast<gint>(last != first ? last - first : 1);
}

// The item's text as written, in one copy, when the host keeps texts of the tree's items. Hidden
// items keep theirs too (PDML shows them).
void write_label(proto_item *item, const char *text, std::size_t length) {
  field_info *fi = PITEM_FINFO(item);
  auto *label = wmem_new(PNODE_POOL(item), item_label_t);
  std::memcpy(label->representation, text, length);
  label->representation[length] = '\0';
  fi->rep = label;
}

constexpr std::size_t kBitPatternLength = 10;
struct BitPattern {
  char text[kBitPatternLength + 1];
};

// "<bits of the byte> " with the bit at `offset` shown as 0 or 1, e.g. ".1.. .... ".
BitPattern bit_pattern(guint32 offset, bool value) {
  BitPattern p = {{'.', '.', '.', '.', ' ', '.', '.', '.', '.', ' ', '\0'}};
  const guint32 bit = offset % kBitsPerByte;
  p.text[bit < 4 ? bit : bit + 1] = value ? '1' : '0';
  return p;
}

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

// The texts of a hidden flag after its bit pattern, "<name>: True|False", with " (<component> is
// present)" or " (<component> is NOT present)" behind for a component's presence.
its::per::TextPair make_flag_texts(const header_field_info *flag, const char *component) {
  its::per::TextPair t;
  for (int set = 0; set < 2; ++set) {
    LabelWriter text;
    text.add(flag->name);
    text.add(set != 0 ? ": True" : ": False");
    if (component != nullptr) {
      text.add(" (");
      text.add(component);
      text.add(set != 0 ? " is present)" : " is NOT present)");
    }
    if (text.length() + kBitPatternLength < ITEM_LABEL_LENGTH) {
      t.length[set] = text.length();
      t.text[set] = g_strndup(text.data(), text.length());
    }
  }
  return t;
}

// The generated decoders leave the field of an extension addition group unregistered; the
// host names such a component so in its presence bit's text.
constexpr char kGroupName[] = "extension addition group";
constexpr int kGroupKey = -1;

// The one-bit flag at `offset` of field `hfi` as the host's boolean routine adds it, with " (<name>
// is present)" or " (<name> is NOT present)" behind when `component_field` is given.
inline __attribute__((always_inline)) proto_item *add_flag(proto_tree *tree, tvbuff_t *tvb, guint32 offset,
                                                           int hf_index, const header_field_info *hfi, bool value,
                                                           const int *component_field = nullptr,
                                                           bool text_shared = false) {
  proto_item *item = proto_tree_add_boolean(tree, hf_index, tvb, static_cast<gint>(offset / kBitsPerByte), 1, value);
  if (its::shows_text(tree) && PITEM_FINFO(item) != nullptr) {
    // A component's field is its text's key; its name is looked up only to write the text.
    const bool named = component_field != nullptr && *component_field > 0;
    const int key = named ? *component_field : component_field != nullptr ? kGroupKey : 0;
    const auto name = [&]() -> const char * {
      return named ? registered_field(*component_field)->name : component_field != nullptr ? kGroupName : nullptr;
    };
    const its::per::TextPair &texts = its::per::text_pair(hfi->id, key, [&] { return make_flag_texts(hfi, name()); });
    const int set = value ? 1 : 0;
    const BitPattern pattern = bit_pattern(offset, value);
    if (texts.text[set] == nullptr) {
      // Too long for the label: cut where the host's two format passes cut.
      proto_item_set_text(item, "%s%s: %s", pattern.text, hfi->name, value ? "True" : "False");
      if (component_field != nullptr) {
        proto_item_append_text(item, " (%s%s", name(), value ? " is present)" : " is NOT present)");
      }
    } else if (text_shared) {
      const int variant = static_cast<int>(offset % kBitsPerByte) * 2 + set;
      its::per::set_shared_text(item, pattern.text, kBitPatternLength, texts, set, variant);
    } else {
      its::per::set_paired_text(item, pattern.text, kBitPatternLength, texts, set);
    }
  }
  return item;
}

// The host's internal flag `field` at `offset` as its routines add it: hidden, and a presence
// text behind when `component_field` is given.
void add_hidden_flag(proto_tree *tree, tvbuff_t *tvb, guint32 offset, const PerField &field, bool value,
                     const int *component_field) {
  if (tree == nullptr || hidden_items_stood_in(tree, field, 1)) {
    return;
  }
  proto_item_set_hidden(add_flag(tree, tvb, offset, field.id, field.info, value, component_field, true));
}

bool in_root(const per_sequence_t &component) { return component.extension != ASN1_NOT_EXTENSION_ROOT; }
bool has_presence_bit(const per_sequence_t &component) {
  return in_root(component) && component.optional == ASN1_OPTIONAL;
}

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
// host checks that its first byte was captured before it adds a stand-in.
proto_item *add_sequence_item(proto_tree *tree, int hf_index, tvbuff_t *tvb, guint32 offset) {
  const guint32 first = offset / kBitsPerByte;
  // (Only a reduced tree has stand-ins, under an item.)
  if (tree != nullptr && its_host_stands_in_under(tree) && hf_index > 0 &&
      first < its::per::captured_bytes(tvb)) {
    const header_field_info *hfi = registered_field(hf_index);
    if (hfi->type == FT_NONE && host_stands_in(tree, hfi, 1)) {
      return tree;
    }
  }
  return proto_tree_add_item(tree, hf_index, tvb, static_cast<gint>(first), 0, ENC_BIG_ENDIAN);
}

}  // namespace

namespace its::per {

MessageBytes message_bytes;

MessageBytes enter_message(tvbuff_t *tvb) {
  const MessageBytes previous = message_bytes;
  const PerFields &fields = per_fields();
  message_bytes.tvb = tvb;
  message_bytes.last_data_source = nullptr;
  message_bytes.length = tvb_captured_length(tvb);
  message_bytes.data = message_bytes.length != 0 ? tvb_get_ptr(tvb, 0, static_cast<gint>(message_bytes.length)) : nullptr;
  message_bytes.ours =
      fields.internal_fields != nullptr && !its::host::preference_bool(fields.internal_fields);
  return previous;
}

}  // namespace its::per

namespace {

proto_item *add_uint_item(proto_tree *tree, int hf_index, const header_field_info *hfi, tvbuff_t *tvb, guint32 start,
                          gint length, guint32 value);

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
  if (tree != nullptr && !hidden_items_stood_in(tree, fields.extension_present_bit, additions.count)) {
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
  if (tree != nullptr && !hidden_items_stood_in(tree, fields.optional_field_bit, optional_count)) {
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
  const bool applies = ours_apply(actx) && facts.decodable && optional_count <= kMostOptionalComponents &&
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

namespace {

// The number of bits of a constrained whole number of `range` values (0: all 2^32).
guint32 whole_number_bits(guint32 range) { return range == 0 ? 32 : 32 - static_cast<guint32>(__builtin_clz(range - 1)); }

// The constrained whole number of `bits` bits at `offset` as the host's integer routine adds it:
// min + the bits, on the bytes from the first one, as many as the bits fill.
proto_item *add_whole_number(proto_tree *tree, int hf_index, const header_field_info *hfi, tvbuff_t *tvb,
                             guint32 offset, guint32 bits, guint32 value) {
  if (tree == nullptr) {
    return nullptr;
  }
  if (hfi != nullptr && host_stands_in(tree, hfi, 1)) {
    return tree;
  }
  const gint start = static_cast<gint>(offset / kBitsPerByte);
  const gint length = static_cast<gint>((bits + kBitsPerByte - 1) / kBitsPerByte);
  if (ITS_FT_IS_INT32(hfi->type)) {
    return proto_tree_add_int(tree, hf_index, tvb, start, length, static_cast<gint32>(value));
  }
  return proto_tree_add_uint(tree, hf_index, tvb, start, length, value);
}

// The unsigned item of `hfi` on `length` bytes from the one of bit `start`, as proto_tree_add_uint adds it.
proto_item *add_uint_item(proto_tree *tree, int hf_index, const header_field_info *hfi, tvbuff_t *tvb, guint32 start,
                          gint length, guint32 value) {
  if (tree == nullptr) {
    return nullptr;
  }
  if (host_stands_in(tree, hfi, 1)) {
    return tree;
  }
  return proto_tree_add_uint(tree, hf_index, tvb, static_cast<gint>(start / kBitsPerByte), length, value);
}

bool unsigned_field(const header_field_info *hfi) {
  return hfi->type == FT_UINT8 || hfi->type == FT_UINT16 || hfi->type == FT_UINT24 || hfi->type == FT_UINT32;
}
bool plain_32_bit_field(const header_field_info *hfi) {
  return unsigned_field(hfi) || hfi->type == FT_INT8 || hfi->type == FT_INT16 || hfi->type == FT_INT24 ||
         hfi->type == FT_INT32;
}

}  // namespace

extern "C" guint32 its_dissect_per_constrained_integer(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                                       proto_tree *tree, int hf_index, guint32 min, guint32 max,
                                                       guint32 *value, gboolean has_extension) {
  const guint32 range = max - min + 1;
  // An extensible one starts with its extension bit: a value in the root has it clear.
  const guint32 preamble = has_extension ? 1 : 0;
  if (ours_apply(actx) && range != 1 && hf_index > 0) {
    const header_field_info *hfi = registered_field(hf_index);
    const guint32 bits = whole_number_bits(range);
    const bool readable = plain_32_bit_field(hfi) && bits_captured(tvb, offset, preamble + bits) &&
                          !(has_extension && read_bits(tvb, offset, 1) != 0);
    const guint32 raw = readable ? static_cast<guint32>(read_bits(tvb, offset + preamble, bits)) : 0;
    // A value beyond the upper bound gets the host's expert info.
    if (readable && raw <= max - min) {
      if (has_extension) {
        add_hidden_flag(tree, tvb, offset, per_fields().extension_present_bit, false, nullptr);
      }
      offset += preamble;
      const guint32 read = min + raw;
      actx->created_item = add_whole_number(tree, hf_index, hfi, tvb, offset, bits, read);
      if (value != nullptr) {
        *value = read;
      }
      return offset + bits;
    }
  }
  return dissect_per_constrained_integer(tvb, offset, actx, tree, hf_index, min, max, value, has_extension);
}

extern "C" guint32 its_dissect_per_enumerated(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                              int hf_index, guint32 root_num, guint32 *value, gboolean has_extension,
                                              guint32 ext_num, guint32 *value_map) {
  const guint32 preamble = has_extension ? 1 : 0;
  // A single value takes no bits; the host still shows its index, on no bytes.
  const guint32 bits = root_num >= 2 ? whole_number_bits(root_num) : 0;
  const header_field_info *hfi =
      ours_apply(actx) && hf_index > 0 ? registered_field(hf_index) : nullptr;
  if (hfi != nullptr && root_num != 0 && unsigned_field(hfi) && bits_captured(tvb, offset, preamble + bits) &&
      !(has_extension && read_bits(tvb, offset, 1) != 0)) {
    const guint32 index = bits == 0 ? 0 : static_cast<guint32>(read_bits(tvb, offset + preamble, bits));
    if (index < root_num) {
      const PerFields &fields = per_fields();
      const guint32 start = offset;
      if (has_extension) {
        add_hidden_flag(tree, tvb, offset, fields.extension_present_bit, false, nullptr);
      }
      offset += preamble;
      proto_item_set_hidden(add_whole_number(tree, fields.enum_index.id, fields.enum_index.info, tvb, offset, bits,
                                             index));
      offset += bits;
      const guint32 read = value_map != nullptr ? value_map[index] : index;
      actx->created_item = add_uint_item(tree, hf_index, hfi, tvb, start, bytes_between(start, offset), read);
      if (value != nullptr) {
        *value = read;
      }
      return offset;
    }
  }
  return dissect_per_enumerated(tvb, offset, actx, tree, hf_index, root_num, value, has_extension, ext_num, value_map);
}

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
      ours_apply(actx) && hf_index > 0 ? registered_field(hf_index) : nullptr;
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
  if (ours_apply(actx) && !ITS_PER_IA5STRING_VALUE_WANTED && !has_extension && min_len >= 1 && min_len < max_len && max_len <= kLongestString &&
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
  const proto_node *sequence_of = parent_tree->last_child;
  const proto_node *item = sequence_of != nullptr ? sequence_of->first_child : nullptr;
  const field_info *fi = item != nullptr ? item->finfo : nullptr;
  if (fi != nullptr && std::strcmp(fi->hfinfo->abbrev, "text") == 0 && fi->tree_type >= 0) {
    item_subtree = fi->tree_type;
  }
}

// The item of element `index` of a SEQUENCE OF in `tree`, as the host adds it, with its subtree:
// in a shown tree through the plain item call on the host's field of text-only items, its text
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
  const field_info *fi = PITEM_FINFO(item);
  if (fi == nullptr || proto_item_is_hidden(item)) {
    return;
  }
  const header_field_info *hfi = fi->hfinfo;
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
      ours_apply(actx) && hf_index > 0 ? registered_field(hf_index) : nullptr;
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

namespace its::per {

bool routines_apply(const asn1_ctx_t *actx) { return ours_apply(actx); }

guint32 constrained_bits(guint32 range) { return whole_number_bits(range); }

void add_hidden_whole_number(proto_tree *tree, int field, tvbuff_t *tvb, guint32 offset, guint32 bits,
                             guint32 value) {
  if (tree != nullptr) {
    proto_item_set_hidden(add_whole_number(tree, field, proto_registrar_get_nth(static_cast<guint>(field)), tvb,
                                           offset, bits, value));
  }
}

namespace {
void write_paired_label(item_label_t *label, const char *prefix, std::size_t prefix_length, const TextPair &texts,
                        int set) {
  std::memcpy(label->representation, prefix, prefix_length);
  std::memcpy(label->representation + prefix_length, texts.text[set], texts.length[set] + 1);
}
}  // namespace

void set_paired_text(proto_item *item, const char *prefix, std::size_t prefix_length, const TextPair &texts,
                     int set) {
  auto *label = wmem_new(PNODE_POOL(item), item_label_t);
  write_paired_label(label, prefix, prefix_length, texts, set);
  PITEM_FINFO(item)->rep = label;
}

void set_shared_text(proto_item *item, const char *prefix, std::size_t prefix_length, const TextPair &texts,
                     int set, int variant) {
  item_label_t *&label = texts.shared[variant];
  if (label == nullptr) {
    label = g_new0(item_label_t, 1);
    write_paired_label(label, prefix, prefix_length, texts, set);
  }
  PITEM_FINFO(item)->rep = label;
}

}  // namespace its::per

extern "C" guint32 its_dissect_per_sequence_eag(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                              const per_sequence_t *sequence) {
  // An extension addition group: its components' presence bits and the components, in the tree
  // of the sequence that holds it.
  const SequenceFacts &facts = table_facts(sequence, work_out_sequence);
  if (ours_apply(actx) && !facts.extensible && facts.decodable && facts.presence_bits <= kMostOptionalComponents &&
      bits_captured(tvb, offset, facts.presence_bits)) {
    return decode_root_components(tvb, offset, actx, tree, sequence, facts.presence_bits);
  }
  return dissect_per_sequence_eag(tvb, offset, actx, tree, sequence);
}

extern "C" guint32 its_dissect_per_boolean(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                         int hf_index, its_host_bool *bool_val) {
  const header_field_info *hfi = hf_index > 0 ? registered_field(hf_index) : nullptr;
  if (ours_apply(actx) && hfi != nullptr && hfi->type == FT_BOOLEAN && hfi->bitmask == 0 &&
      bits_captured(tvb, offset, 1)) {
    const bool value = read_bits(tvb, offset, 1) != 0;
    actx->created_item = add_flag(tree, tvb, offset, hf_index, hfi, value);
    if (bool_val != nullptr) {
      *bool_val = value;
    }
    return offset + 1;
  }
  return dissect_per_boolean(tvb, offset, actx, tree, hf_index, bool_val);
}
