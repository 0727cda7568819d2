// BIT STRINGs with named bits. The bit string itself is decoded here as the host's PER routine
// decodes it (the same items, texts and data source), but without its format passes; the named
// bits are shown as the host's routines show them (a subtree under the bit-string item, one
// boolean item per named bit), yet on the message bytes that hold the bits: the host's own
// routine places them at offsets outside the message.
#include "per/named_bits.h"

#include <algorithm>
#include <cstring>

#include "per/per_internals.h"
#include "common/tree_items.h"

namespace its::per {
namespace {

constexpr int kBitsPerByte = 8;
// Bit strings read at once; longer ones go to the host's routine.
constexpr int kLongestBitString = 32;
constexpr int kMostBytes = kLongestBitString / kBitsPerByte;

// The value of a bit string as the host hands it on: its bits from the first byte's top bit
// on, the rest of the last byte zero.
struct BitValue {
  guint32 bits = 0;
  int length = 0;
  int byte_count = 0;
  guint8 bytes[kMostBytes] = {};
};

BitValue read_bit_value(tvbuff_t *tvb, guint32 offset, int length) {
  BitValue v;
  v.length = length;
  v.bits = static_cast<guint32>(its::per::read_bits(tvb, offset, static_cast<guint32>(length)));
  v.byte_count = (length + kBitsPerByte - 1) / kBitsPerByte;
  const guint32 aligned = v.bits << (v.byte_count * kBitsPerByte - length);
  for (int i = 0; i < v.byte_count; ++i) {
    v.bytes[i] = static_cast<guint8>(aligned >> ((v.byte_count - 1 - i) * kBitsPerByte));
  }
  return v;
}

// add_new_data_source(), here handed the list of data sources from the last node the message's
// decode added on (a message of many bit strings adds as many).
void add_data_source(packet_info *pinfo, tvbuff_t *source) {
  static const char kName[] = "Bitstring tvb";
  GSList *head = its_host_data_sources(pinfo);
  GSList *&last = its::per::message_bytes.last_data_source;
  // Outside a message's decode nothing is remembered.
  if (head == nullptr || its::per::message_bytes.tvb == nullptr || last == nullptr || last->next != nullptr) {
    add_new_data_source(pinfo, source, kName);
    if (its::per::message_bytes.tvb != nullptr) last = g_slist_last(its_host_data_sources(pinfo));
    return;
  }
  its_host_append_data_source_at(pinfo, last, source, kName);
  last = last->next;
}

// The bit string's own buffer, which the host shows as the data source "Bitstring tvb": on the
// message's bytes when the bits fill whole bytes there, else a copy of the value. (From 4.6 on
// the host shows only a copy as a data source of its own.)
tvbuff_t *bit_string_source(tvbuff_t *tvb, packet_info *pinfo, guint32 offset, const BitValue &v) {
  tvbuff_t *source;
  if (offset % kBitsPerByte == 0 && v.length % kBitsPerByte == 0) {
    source = tvb_new_subset_length(tvb, static_cast<gint>(offset / kBitsPerByte), v.byte_count);
    if (!ITS_HOST_PER_SUBSET_IS_DATA_SOURCE) return source;
  } else {
    auto *copy = static_cast<guint8 *>(g_malloc(static_cast<gsize>(v.byte_count)));
    std::memcpy(copy, v.bytes, static_cast<std::size_t>(v.byte_count));
    source = tvb_new_child_real_data(tvb, copy, static_cast<guint>(v.byte_count), v.byte_count);
    tvb_set_free_cb(source, g_free);
  }
  add_data_source(pinfo, source);
  return source;
}

// Appends the bits of `byte` under `mask` as the host draws them, "1010 1...": the bits in
// `mask` as 0 or 1, the others as '.', a space between the two halves.
char *draw_bits(char *out, guint8 byte, guint8 mask) {
  for (int bit = 0; bit < kBitsPerByte; ++bit) {
    if (bit == kBitsPerByte / 2) *out++ = ' ';
    const guint8 m = static_cast<guint8>(0x80u >> bit);
    *out++ = (mask & m) == 0 ? '.' : (byte & m) != 0 ? '1' : '0';
  }
  return out;
}

char *write_number(char *out, guint32 n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Every byte drawn whole as draw_bits() draws it, "1010 1010" (no NUL), made once.
struct DrawnBytes {
  char text[256][kBitsPerByte + 1];
};

const DrawnBytes &drawn_bytes() {
  static const DrawnBytes drawn = [] {
    DrawnBytes d{};
    for (int byte = 0; byte < 256; ++byte) {
      draw_bits(d.text[byte], static_cast<guint8>(byte), 0xff);
    }
    return d;
  }();
  return drawn;
}

// " [bit length N, M LSB pad bits, <bits> decimal value V]" at `out` (", M LSB pad bits" only
// when there are any), ended by NUL; returns its end. With at most 32 bits and three numbers it
// takes fewer than kLongestDetails characters.
constexpr std::size_t kLongestDetails = 120;
char *write_bit_string_details(char *out, const BitValue &v) {
  std::memcpy(out, " [bit length ", 13);
  out = write_number(out + 13, static_cast<guint32>(v.length));
  const int pad = v.byte_count * kBitsPerByte - v.length;
  if (pad != 0) {
    *out++ = ',';
    *out++ = ' ';
    out = write_number(out, static_cast<guint32>(pad));
    std::memcpy(out, " LSB pad bits", 13);
    out += 13;
  }
  *out++ = ',';
  *out++ = ' ';
  for (int i = 0; i < v.byte_count; ++i) {
    if (i != 0) {
      *out++ = ' ';
      *out++ = ' ';
    }
    const int left = v.length - i * kBitsPerByte;
    if (left >= kBitsPerByte) {
      std::memcpy(out, drawn_bytes().text[v.bytes[i]], kBitsPerByte + 1);
      out += kBitsPerByte + 1;
    } else {
      out = draw_bits(out, v.bytes[i], static_cast<guint8>(0xff00u >> left));
    }
  }
  std::memcpy(out, " decimal value ", 15);
  out = write_number(out + 15, v.bits);
  *out++ = ']';
  *out = '\0';
  return out;
}

// "<name>: <hex><details>", the text the host gives the bit-string item: its default text with
// the details appended. Written straight into the item's label when the whole text fits there
// whatever the value (names up to 110 characters); else appended as the host appends it, which
// cuts it where the label ends.
void set_bit_string_text(proto_item *item, const BitValue &v) {
  static const char kHex[] = "0123456789abcdef";
  constexpr std::size_t kLongestHex = 2 * kMostBytes;
  const char *name = its_host_item_field(item)->name;
  const std::size_t name_length = std::strlen(name);
  if (name_length + 2 + kLongestHex + kLongestDetails > ITEM_LABEL_LENGTH) {
    char details[kLongestDetails];
    write_bit_string_details(details, v);
    proto_item_append_text(item, "%s", details);
    return;
  }
  item_label_t *label = its_host_new_item_label(item);
  char *out = label->representation;
  std::memcpy(out, name, name_length);
  out += name_length;
  *out++ = ':';
  *out++ = ' ';
  for (int i = 0; i < v.byte_count; ++i) {
    *out++ = kHex[v.bytes[i] >> 4];
    *out++ = kHex[v.bytes[i] & 0xf];
  }
  write_bit_string_details(out, v);
  its_host_set_item_label(item, label);
}

// The fields of the named bits among bits [first, first + 8) of `named_bits`, in bit order and
// ended by NULL; unnamed bits have no field.
void byte_fields(int *const *named_bits, int count, int first, int *out[kBitsPerByte + 1]) {
  int n = 0;
  for (int bit = first; bit < std::min(count, first + kBitsPerByte); ++bit) {
    if (named_bits[bit] != nullptr) out[n++] = named_bits[bit];
  }
  out[n] = nullptr;
}

// The two texts a one-bit boolean of a byte can have, "<bits> = <name>: True|False": the other
// bits of the byte are always shown as '.'.
bool plain_one_bit_boolean(const header_field_info *hfi) {
  return hfi->type == FT_BOOLEAN && hfi->display == kBitsPerByte && hfi->strings == nullptr && hfi->bitmask != 0 &&
         hfi->bitmask <= 0xff && (hfi->bitmask & (hfi->bitmask - 1)) == 0 &&
         std::strlen(hfi->name) + sizeof("1... .... = : False") <= ITEM_LABEL_LENGTH;
}

its::per::TextPair make_named_bit_texts(const header_field_info *hfi) {
  its::per::TextPair t;
  if (!plain_one_bit_boolean(hfi)) return t;
  for (int set = 0; set < 2; ++set) {
    char text[ITEM_LABEL_LENGTH];
    char *out = draw_bits(text, set != 0 ? 0xff : 0, static_cast<guint8>(hfi->bitmask));
    *out = '\0';
    g_strlcat(text, " = ", sizeof(text));
    g_strlcat(text, hfi->name, sizeof(text));
    g_strlcat(text, set != 0 ? ": True" : ": False", sizeof(text));
    t.length[set] = std::strlen(text);
    t.text[set] = g_strdup(text);
  }
  return t;
}

// Sets the texts of the items just added to `subtree` for `fields` (starting at `first`) from
// the byte `byte`; others keep the text the host gives them.
void set_named_bit_texts(proto_tree *subtree, proto_node *first, int *const *fields, guint8 byte) {
  proto_node *node = first;
  for (int i = 0; fields[i] != nullptr && node != nullptr; ++i, node = its_host_item_after(subtree, node)) {
    if (!its_host_item_added(node) || its_host_item_field(node)->id != *fields[i]) return;
    const header_field_info *hfi = its_host_item_field(node);
    const its::per::TextPair &texts = its::per::text_pair(hfi->id, 0, [hfi] { return make_named_bit_texts(hfi); });
    const int set = (byte & hfi->bitmask) != 0 ? 1 : 0;
    if (texts.text[set] == nullptr || proto_item_is_hidden(node)) continue;
    its::per::set_shared_text(node, "", 0, texts, set, set);
  }
}

// The bit string's bits (`bytes`, `byte_count` of them) end on the wire at bit `end`. The bits
// of value byte n sit on the byte of the message where that value byte begins.
void add_named_bits(tvbuff_t *tvb, proto_item *item, gint ett_bits, const guint8 *bytes, int byte_count,
                    int bit_length, guint32 end, int *const *named_bits, int count) {
  proto_tree *subtree = proto_item_add_subtree(item, ett_bits);
  const bool shown = its::shows_text(subtree);
  const guint32 first_bit = end - static_cast<guint32>(bit_length);
  const guint32 last_byte = (end - 1) / kBitsPerByte;
  for (int byte = 0; byte * kBitsPerByte < count; ++byte) {
    int *fields[kBitsPerByte + 1];
    byte_fields(named_bits, count, byte * kBitsPerByte, fields);
    // Trailing zero bits may be left out of a bit string with named bits: missing ones read 0.
    const guint8 bits = byte < byte_count ? bytes[byte] : 0;
    const guint32 at = std::min((first_bit + static_cast<guint32>(byte) * kBitsPerByte) / kBitsPerByte, last_byte);
    proto_node *before = shown ? its_host_last_item(subtree) : nullptr;
    proto_tree_add_bitmask_list_value(subtree, tvb, static_cast<int>(at), 1, fields, bits);
    if (shown && fields[0] != nullptr) {
      set_named_bit_texts(subtree, its_host_item_after(subtree, before), fields, bits);
    }
  }
}

// An invisible tree that refers to none of the named bits fakes all of their items; they are
// left out when they lie on captured bytes, where none of them could raise.
bool named_bits_dropped(tvbuff_t *tvb, proto_tree *tree, guint32 end, int *const *named_bits, int count) {
  if (its::shows_text(tree) || (end + kBitsPerByte - 1) / kBitsPerByte > its::per::captured_bytes(tvb)) {
    return false;
  }
  for (int bit = 0; bit < count; ++bit) {
    if (named_bits[bit] != nullptr && proto_field_is_referenced(tree, *named_bits[bit])) return false;
  }
  return true;
}

int bit_string_length_field() {
  static const int field = proto_registrar_get_id_byname("per.bit_string_length");
  return field;
}

// Whether the bit string is decoded here: unaligned, no extension, at most 32 bits, its field
// shown as plain bytes.
bool decoded_here(asn1_ctx_t *actx, int hf_index, int min_len, int max_len, gboolean has_extension) {
  if (!its::per::routines_apply(actx) || has_extension || min_len < 1 || min_len > max_len ||
      max_len > kLongestBitString || hf_index <= 0 || bit_string_length_field() < 0) {
    return false;
  }
  const header_field_info *hfi = proto_registrar_get_nth(static_cast<guint>(hf_index));
  return hfi->type == FT_BYTES && hfi->display == BASE_NONE && hfi->strings == nullptr;
}

}  // namespace
}  // namespace its::per

extern "C" guint32 its_dissect_per_named_bit_string(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                                    proto_tree *tree, int hf_index, int min_len, int max_len,
                                                    gboolean has_extension, int *const *named_bits,
                                                    gint num_named_bits, gint ett_bits) {
  using namespace its::per;
  if (decoded_here(actx, hf_index, min_len, max_len, has_extension)) {
    const guint32 span = static_cast<guint32>(max_len - min_len);
    const guint32 length_bits = span == 0 ? 0 : its::per::whole_number_bits(span + 1);
    const guint32 raw = length_bits == 0 || !its::per::bits_captured(tvb, offset, length_bits)
                            ? 0
                            : static_cast<guint32>(its::per::read_bits(tvb, offset, length_bits));
    const int length = min_len + static_cast<int>(raw);
    // A length beyond the bound (the host's expert info) and bits the capture lacks (where the
    // host raises) stay with the host.
    if (its::per::bits_captured(tvb, offset, length_bits) && raw <= span &&
        its::per::bits_captured(tvb, offset + length_bits, static_cast<guint32>(length))) {
      if (length_bits != 0) {
        its::per::add_hidden_whole_number(tree, bit_string_length_field(), tvb, offset, length_bits,
                                static_cast<guint32>(length));
        offset += length_bits;
      }
      const BitValue value = read_bit_value(tvb, offset, length);
      tvbuff_t *source = bit_string_source(tvb, actx->pinfo, offset, value);
      offset += static_cast<guint32>(length);
      proto_item *item = nullptr;
      if (tree != nullptr) {
        item = proto_tree_add_item(tree, hf_index, source, 0, value.byte_count, ENC_NA);
        if (its::shows_text(tree) && its::detail::keeps_text(item)) set_bit_string_text(item, value);
      }
      actx->created_item = item;
      if (item != nullptr && !named_bits_dropped(tvb, tree, offset, named_bits, num_named_bits)) {
        add_named_bits(tvb, item, ett_bits, value.bytes, value.byte_count, length, offset, named_bits,
                       num_named_bits);
      }
      return offset;
    }
  }
  tvbuff_t *value = nullptr;
  int bit_length = 0;
  offset = dissect_per_bit_string(tvb, offset, actx, tree, hf_index, min_len, max_len, has_extension, nullptr, 0,
                                  &value, &bit_length);
  if (tree != nullptr && value != nullptr && bit_length > 0 && actx->created_item != nullptr &&
      !its::per::named_bits_dropped(tvb, tree, offset, named_bits, num_named_bits)) {
    const int count = static_cast<int>(tvb_captured_length(value));
    its::per::add_named_bits(tvb, actx->created_item, ett_bits, tvb_get_ptr(value, 0, count), count, bit_length,
                              offset, named_bits, num_named_bits);
  }
  return offset;
}
