// The items and labels our PER routines share, and the bytes of the message being decoded.
//
// A shown message tree holds a hidden item for every presence bit, extension bit, choice and
// enumeration index the host's routines read, each with a text of its own; the host formats
// those texts in several passes and reads the bits one routine call at a time. Here the bits
// are read at once and the texts written in one copy, only for a shown tree.
#include "per/per_internals.h"

#include <epan/prefs.h>

#include <cstring>

#include "common/tree_items.h"

namespace its::per {
namespace {

#ifdef ITS_HOST_PER
constexpr bool kHostRoutinesOnly = true;
#else
constexpr bool kHostRoutinesOnly = false;
#endif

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

// The texts of a hidden flag after its bit pattern, "<name>: True|False", with " (<component> is
// present)" or " (<component> is NOT present)" behind for a component's presence.
TextPair make_flag_texts(const header_field_info *flag, const char *component) {
  TextPair t;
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

void write_paired_label(item_label_t *label, const char *prefix, std::size_t prefix_length, const TextPair &texts,
                        int set) {
  std::memcpy(label->representation, prefix, prefix_length);
  std::memcpy(label->representation + prefix_length, texts.text[set], texts.length[set] + 1);
}

}  // namespace

MessageBytes message_bytes;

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

bool routines_apply(const asn1_ctx_t *actx) { return !kHostRoutinesOnly && !actx->aligned && message_bytes.ours; }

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

// Hidden items of `field` the host fakes in an invisible tree: counted, and the faked item
// hidden as the host hides what it returns. Returns false where they are to be added.
bool hidden_items_faked(proto_tree *tree, const PerField &field, guint32 items) {
  if (field.info == nullptr || !host_fakes_items(tree, field.info, items)) {
    return false;
  }
  if (items != 0 && ITS_HOST_FAKED_ITEM_IS_THE_PARENT) {
    proto_item_set_hidden(tree);
  }
  return true;
}

void write_label(proto_item *item, const char *text, std::size_t length) {
  item_label_t *label = its_host_new_item_label(item);
  std::memcpy(label->representation, text, length);
  label->representation[length] = '\0';
  its_host_set_item_label(item, label);
}

proto_item *add_flag(proto_tree *tree, tvbuff_t *tvb, guint32 offset, int hf_index, const header_field_info *hfi,
                     bool value, const int *component_field, bool text_shared) {
  proto_item *item = proto_tree_add_boolean(tree, hf_index, tvb, static_cast<gint>(offset / kBitsPerByte), 1, value);
  if (its::shows_text(tree) && its_host_item_added(item)) {
    // A component's field is its text's key; its name is looked up only to write the text.
    const bool named = component_field != nullptr && *component_field > 0;
    const int key = named ? *component_field : component_field != nullptr ? kGroupKey : 0;
    const auto name = [&]() -> const char * {
      return named ? registered_field(*component_field)->name : component_field != nullptr ? kGroupName : nullptr;
    };
    const TextPair &texts = text_pair(hfi->id, key, [&] { return make_flag_texts(hfi, name()); });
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
      set_shared_text(item, pattern.text, kBitPatternLength, texts, set, variant);
    } else {
      set_paired_text(item, pattern.text, kBitPatternLength, texts, set);
    }
  }
  return item;
}

void add_hidden_flag(proto_tree *tree, tvbuff_t *tvb, guint32 offset, const PerField &field, bool value,
                     const int *component_field) {
  if (tree == nullptr || hidden_items_faked(tree, field, 1)) {
    return;
  }
  proto_item_set_hidden(add_flag(tree, tvb, offset, field.id, field.info, value, component_field, true));
}

proto_item *add_whole_number(proto_tree *tree, int hf_index, const header_field_info *hfi, tvbuff_t *tvb,
                             guint32 offset, guint32 bits, guint32 value) {
  if (tree == nullptr) {
    return nullptr;
  }
  if (hfi != nullptr && host_fakes_items(tree, hfi, 1)) {
    return tree;
  }
  const gint start = static_cast<gint>(offset / kBitsPerByte);
  const gint length = static_cast<gint>((bits + kBitsPerByte - 1) / kBitsPerByte);
  if (ITS_FT_IS_INT32(hfi->type)) {
    return proto_tree_add_int(tree, hf_index, tvb, start, length, static_cast<gint32>(value));
  }
  return proto_tree_add_uint(tree, hf_index, tvb, start, length, value);
}

void add_hidden_whole_number(proto_tree *tree, int field, tvbuff_t *tvb, guint32 offset, guint32 bits,
                             guint32 value) {
  if (tree != nullptr) {
    proto_item_set_hidden(add_whole_number(tree, field, proto_registrar_get_nth(static_cast<guint>(field)), tvb,
                                           offset, bits, value));
  }
}

proto_item *add_uint_item(proto_tree *tree, int hf_index, const header_field_info *hfi, tvbuff_t *tvb, guint32 start,
                          gint length, guint32 value) {
  if (tree == nullptr) {
    return nullptr;
  }
  if (host_fakes_items(tree, hfi, 1)) {
    return tree;
  }
  return proto_tree_add_uint(tree, hf_index, tvb, static_cast<gint>(start / kBitsPerByte), length, value);
}

void set_paired_text(proto_item *item, const char *prefix, std::size_t prefix_length, const TextPair &texts,
                     int set) {
  item_label_t *label = its_host_new_item_label(item);
  write_paired_label(label, prefix, prefix_length, texts, set);
  its_host_set_item_label(item, label);
}

void set_shared_text(proto_item *item, const char *prefix, std::size_t prefix_length, const TextPair &texts,
                     int set, int variant) {
  item_label_t *&label = texts.shared[variant];
  if (label == nullptr) {
    label = g_new0(item_label_t, 1);
    write_paired_label(label, prefix, prefix_length, texts, set);
  }
  its_host_set_item_label(item, label);
}

}  // namespace its::per
