// Common header and packet-type headers, and the hand-off of the payload through "lumo.nh".
#include <epan/expert.h>

#include <algorithm>
#include <cstring>

#include "anomalies.h"
#include "common/experts.h"
#include "common/host_compat.h"
#include "common/tree_items.h"
#include "lumo.h"
#include "lumo/analysis/analysis.h"
#include "position.h"
#include "packet_tap.h"
#include "station_address.h"

namespace {

// CommonHeader::header_length includes these bytes, so a span over the packet-type header alone
// subtracts them again.
constexpr unsigned kCommonHeaderLength = 8;
constexpr unsigned kBasicNextHeaderSecured = 2;
// Fallback for codes that the tables do not list: type 9 becomes "Unknown (0x09)".
constexpr const char *kUnknownFormat = "Unknown (0x%02x)";

// Values of the upper four bits of the common header's second byte. kGeoAnycast to kLs have to
// stay contiguous, because names_subtype tests them as a range.
enum HeaderType : unsigned {
  kAny = 0,
  kBeacon = 1,
  kGeoUnicast = 2,
  kGeoAnycast = 3,
  kGeoBroadcast = 4,
  kTsb = 5,
  kLs = 6,
};

const value_string next_header_texts[] = {
    {0, "Any"}, {1, "KEST-A"}, {2, "KEST-B"}, {3, "IPv6"}, {0, nullptr},
};

const value_string header_type_texts[] = {
    {0, "Any"}, {1, "Beacon"}, {2, "GeoUnicast"}, {3, "GeoAnycast"},
    {4, "GeoBroadcast"}, {5, "TSB"}, {6, "LS"}, {0, nullptr},
};

const value_string unspecified_subtype_texts[] = {{0, "Unspecified"}, {0, nullptr}};
const value_string area_shape_texts[] = {{0, "Circle"}, {1, "Rectangle"}, {2, "Ellipse"}, {0, nullptr}};
const value_string hop_scope_texts[] = {{0, "Single Hop"}, {1, "Multi Hop"}, {0, nullptr}};
const value_string location_service_texts[] = {{0, "Request"}, {1, "Reply"}, {0, nullptr}};
const value_string mobility_texts[] = {{0, "Stationary"}, {1, "Mobile"}, {0, nullptr}};

// Which registration of lumo.hst (and which texts) a header type uses.
enum SubtypeTable : unsigned { kUnspecified, kAreaShape, kHopScope, kLocationService, kSubtypeTables };

// Indexed by SubtypeTable, so the order has to be that of its enumerators; hf_hst uses the same
// index.
const value_string *const subtype_texts[kSubtypeTables] = {
    unspecified_subtype_texts, area_shape_texts, hop_scope_texts, location_service_texts,
};

// Types without subtypes of their own, unknown ones included, share the table that names subtype 0
// only, so the result is a valid index for any type.
SubtypeTable subtype_table(unsigned type) {
  switch (type) {
    case kGeoAnycast:
    case kGeoBroadcast:
      return kAreaShape;
    case kTsb:
      return kHopScope;
    case kLs:
      return kLocationService;
    default:
      return kUnspecified;
  }
}

// Types 3 to 6 show the subtype beside the type; a Beacon or GeoUnicast shows its type alone,
// whatever the subtype.
bool names_subtype(unsigned type) { return type >= kGeoAnycast && type <= kLs; }

// A subtype read from the packet has four bits and is at most 0x0f, so this value cannot collide
// with one.
constexpr unsigned kAnySubtype = 0x10;

// The bytes of each packet-type header behind the common header; a kAnySubtype row holds for
// every subtype of its type that no row before it names.
struct PacketTypeHeader {
  unsigned type, subtype, length;
};
// The search runs from the top, so the kAnySubtype row of kLs has to stay behind its two named
// rows: LS subtype 0 gives 36, subtype 1 gives 48, and subtype 5 falls through to 28, the
// sequenced source alone.
constexpr PacketTypeHeader kPacketTypeHeaders[] = {
    {kBeacon, kAnySubtype, 24},      {kGeoUnicast, kAnySubtype, 48}, {kGeoAnycast, kAnySubtype, 44},
    {kGeoBroadcast, kAnySubtype, 44}, {kTsb, 0, 28},                  {kTsb, 1, 28},
    {kLs, 0, 36},                     {kLs, 1, 48},                   {kLs, kAnySubtype, 28},
};

// Zero stands for no packet-type header, as for type 0, types above 6 and a TSB of subtype 2 or
// more; the payload then starts right behind the common header.
unsigned packet_type_header_length(unsigned type, unsigned subtype) {
  for (const PacketTypeHeader &header : kPacketTypeHeaders) {
    if (header.type == type && (header.subtype == subtype || header.subtype == kAnySubtype)) {
      return header.length;
    }
  }
  return 0;
}

// A GeoBroadcast gives 8 + 44 = 52, an unknown type 8.
unsigned header_length(unsigned type, unsigned subtype) {
  return kCommonHeaderLength + packet_type_header_length(type, subtype);
}

// This and the offsets below count from the start of the packet-type header. The 24-byte long
// position vector follows these 4 bytes, which makes the 28 of the next constant.
constexpr int kSequencedSourceHead = 4;        // sequence number and reserved word
constexpr int kBehindSequencedSource = 28;     // what follows the sequenced source
constexpr int kSingleHopReserved = 24;         // behind a TSB single hop's position vector
// 28 + 14 = 42, the last two bytes of the 44-byte anycast or broadcast header.
constexpr int kAreaReserved = kBehindSequencedSource + 14;
constexpr int kAddressLength = 8;

// The offset `block` of a packet-type header at `start`, -1 for none.
int at(unsigned start, int block) { return block < 0 ? -1 : static_cast<int>(start) + block; }

int hf_ch = -1;
int hf_nh = -1;
int hf_reserved0 = -1;
int hf_ht = -1;
// Four registrations share the filter name lumo.hst and differ in their texts, so one filter finds
// a subtype under every header type.
int hf_hst[kSubtypeTables] = {-1, -1, -1, -1};
int hf_flags = -1;
int hf_flags_mobile = -1;
int hf_flags_reserved0 = -1;
int hf_pl = -1;
int hf_tc = -1;
int hf_tc_scf = -1;
int hf_tc_chanoff = -1;
int hf_tc_tcid = -1;
int hf_mhl = -1;
int hf_reserved1 = -1;
int hf_guc = -1;
int hf_gac = -1;
int hf_gbc = -1;
int hf_tsb = -1;
int hf_tsb_reserved = -1;
int hf_ls = -1;

int ett_ch = -1;
int ett_tc = -1;
int ett_flags = -1;
int ett_guc = -1;
int ett_gac = -1;
int ett_gbc = -1;
int ett_tsb = -1;
int ett_ls = -1;
int ett_ls_addr = -1;

expert_field ei_payload_short = EI_INIT;

// Stays nullptr when the lookup finds no such table; hand_on_payload checks for that and falls
// back to the data dissector.
dissector_table_t next_header_table = nullptr;
dissector_handle_t data_handle = nullptr;

// Decoded once by dissect_common_header and read by the helpers. payload_length is what the packet
// declares, which can be more or less than what was captured.
struct CommonHeader {
  unsigned next_header, type, subtype, payload_length, header_length;
  const char *type_text, *subtype_text;
};

proto_tree *add_expandable(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset, unsigned length, int ett) {
  proto_item *item = proto_tree_add_item(tree, hf, tvb, offset, length, ENC_NA);
  return proto_item_add_subtree(item, ett);
}

// The Info text of a header type and subtype that both have a name ("TSB Single Hop", "Beacon"),
// put together the first time a packet has them and kept, so that the column can point at it
// rather than copy it together for every packet; nullptr for a code without a name.
const char *known_info_text(unsigned type, unsigned subtype) {
  constexpr std::size_t kCodes = 16, kLongest = 64;
  // Static storage starts as zeros, so an empty first character marks a text not made yet. The
  // Info column keeps a pointer into this array, so a finished text must not change.
  static char texts[kCodes][kCodes][kLongest];
  char *text = texts[type % kCodes][subtype % kCodes];
  if (text[0] == '\0') {
    const char *type_text = try_val_to_str(type, header_type_texts);
    const char *subtype_text = try_val_to_str(subtype, subtype_texts[subtype_table(type)]);
    // The subtype needs a name only where it is shown: a Beacon of subtype 3 is still "Beacon",
    // while a TSB of subtype 3 gives nullptr. The slot then stays empty.
    if (type_text == nullptr || (names_subtype(type) && subtype_text == nullptr)) {
      return nullptr;
    }
    char made[kLongest];
    const int length = names_subtype(type) ? g_snprintf(made, kLongest, "%s %s", type_text, subtype_text)
                                           : g_snprintf(made, kLongest, "%s", type_text);
    // g_snprintf returns the length the whole text needs, so 64 or more means it was cut; a cut
    // text is not kept.
    if (length <= 0 || static_cast<std::size_t>(length) >= kLongest) {
      return nullptr;
    }
    // The + 1 takes the ending zero along. Copying only a complete text keeps each slot either
    // empty or final.
    std::memcpy(text, made, static_cast<std::size_t>(length) + 1);
  }
  return text;
}

// Raised with and without a tree: the host's expert statistics count it either way.
void note_short_payload(tvbuff_t *tvb, packet_info *pinfo, proto_item *pl, unsigned offset, const CommonHeader &ch) {
  // Signed arithmetic with a floor of 0 covers a capture that ends inside the headers: 40 captured
  // bytes against headers up to byte 52 give 0 rather than a huge unsigned number.
  const int present =
      std::max(static_cast<int>(tvb_captured_length(tvb)) - static_cast<int>(offset + ch.header_length), 0);
  expert_add_info_format(pinfo, pl, &ei_payload_short, "Payload is shorter than expected (actual length: %d bytes)",
                         present);
}

// The common header's items that expert infos go beside (all nullptr where none are shown).
struct CommonHeaderItems {
  proto_item *next_header = nullptr, *reserved = nullptr, *type = nullptr, *subtype = nullptr;
  proto_item *flags_reserved = nullptr, *payload_length = nullptr, *max_hop_limit = nullptr, *reserved1 = nullptr;
};

CommonHeaderItems add_common_header_items(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset,
                                          const CommonHeader &ch, bool truncated) {
  CommonHeaderItems items;
  proto_tree *sub = add_expandable(tree, hf_ch, tvb, offset, kCommonHeaderLength, ett_ch);
  // Next header and reserved bits share the first byte, type and subtype the second; the mask in
  // each field's registration picks its half.
  items.next_header = its::add_item(sub, hf_nh, tvb, offset, 1, ENC_BIG_ENDIAN);
  items.reserved = its::add_item(sub, hf_reserved0, tvb, offset, 1, ENC_BIG_ENDIAN);
  items.type = its::add_item(sub, hf_ht, tvb, offset + 1, 1, ENC_BIG_ENDIAN);
  // The type chooses the registration, so subtype 1 reads "Rectangle" under a GeoBroadcast and
  // "Multi Hop" under a TSB.
  items.subtype = its::add_item(sub, hf_hst[subtype_table(ch.type)], tvb, offset + 1, 1, ENC_BIG_ENDIAN);

  proto_item *tc = its::add_item(sub, hf_tc, tvb, offset + 2, 1, ENC_BIG_ENDIAN);
  proto_tree *tc_tree = proto_item_add_subtree(tc, ett_tc);
  its::add_item(tc_tree, hf_tc_scf, tvb, offset + 2, 1, ENC_BIG_ENDIAN);
  its::add_item(tc_tree, hf_tc_chanoff, tvb, offset + 2, 1, ENC_BIG_ENDIAN);
  its::add_item(tc_tree, hf_tc_tcid, tvb, offset + 2, 1, ENC_BIG_ENDIAN);

  proto_item *flags = its::add_item(sub, hf_flags, tvb, offset + 3, 1, ENC_BIG_ENDIAN);
  proto_tree *flags_tree = proto_item_add_subtree(flags, ett_flags);
  its::add_item(flags_tree, hf_flags_mobile, tvb, offset + 3, 1, ENC_BIG_ENDIAN);
  items.flags_reserved = its::add_item(flags_tree, hf_flags_reserved0, tvb, offset + 3, 1, ENC_BIG_ENDIAN);

  proto_item *pl = its::add_item(sub, hf_pl, tvb, offset + 4, 2, ENC_BIG_ENDIAN);
  items.payload_length = pl;
  // Raised here so that the expert info stands beside the payload length; where no items are
  // built, dissect_common_header raises it instead.
  if (truncated) {
    proto_item_append_text(pl, " [Truncated]");
    note_short_payload(tvb, pinfo, pl, offset, ch);
  }
  items.max_hop_limit = its::add_item(sub, hf_mhl, tvb, offset + 6, 1, ENC_BIG_ENDIAN);
  items.reserved1 = its::add_item(sub, hf_reserved1, tvb, offset + 7, 1, ENC_BIG_ENDIAN);
  return items;
}

// What the common header says that a sender should not have sent. Only a secured packet's
// payload length is checked against the bytes behind it: there the envelope gives the inner
// packet's length, where behind an unsecured packet the link layer may have padded the frame.
void note_common_header(tvbuff_t *tvb, packet_info *pinfo, unsigned offset, const CommonHeader &ch,
                        const CommonHeaderItems &items) {
  // Hop limit and next header come from the basic header, which therefore has to be decoded before
  // this runs.
  const BasicHeaderFacts &basic = current_basic_header();
  note_unknown_next_header(pinfo, items.next_header, ch.next_header, try_val_to_str(ch.next_header, next_header_texts));
  // The upper half of this byte is the next header and must not count. In the same way 0x7f below
  // leaves out the mobile flag.
  note_reserved_not_zero(pinfo, items.reserved, tvb_get_uint8(tvb, offset) & 0x0f);
  note_unknown_header_type(pinfo, items.type, ch.type, try_val_to_str(ch.type, header_type_texts));
  note_unknown_header_subtype(pinfo, items.subtype, ch.subtype,
                              try_val_to_str(ch.subtype, subtype_texts[subtype_table(ch.type)]));
  note_reserved_not_zero(pinfo, items.flags_reserved, tvb_get_uint8(tvb, offset + 3) & 0x7f);
  note_hop_limit_above_maximum(pinfo, items.max_hop_limit, basic.hop_limit, tvb_get_uint8(tvb, offset + 6));
  note_reserved_not_zero(pinfo, items.reserved1, tvb_get_uint8(tvb, offset + 7));
  // Measured against the reported length, so that a capture cut short does not hide surplus bytes.
  // At offset 0, headers of 52 and a payload length of 20 end at 72; with 80 bytes reported, 28
  // are present where 20 were declared.
  const unsigned declared = offset + ch.header_length + ch.payload_length;
  if (basic.next_header == kBasicNextHeaderSecured && declared < tvb_reported_length(tvb)) {
    note_payload_long(pinfo, items.payload_length, static_cast<int>(tvb_reported_length(tvb) - offset - ch.header_length));
  }
}

// The reserved words of the packet-type header at `start`, for expert infos without items: read
// where they were captured, so that nothing raises where no tree is built.
void note_packet_type_reserved(tvbuff_t *tvb, packet_info *pinfo, unsigned start, const CommonHeader &ch,
                               const PacketLayout &layout) {
  // A negative offset means that this header has no such word.
  const auto note_word = [&](int word_offset, int length) {
    if (word_offset >= 0 && tvb_bytes_exist(tvb, word_offset, length)) {
      note_reserved_not_zero(pinfo, nullptr, length == 2 ? tvb_get_ntohs(tvb, word_offset) : tvb_get_ntohl(tvb, word_offset));
    }
  };
  // The reserved half of the first word follows the two bytes of the sequence number.
  if (layout.sequence_number >= 0) note_word(at(start, layout.sequence_number + 2), 2);
  if (ch.type == kTsb && ch.subtype == 0) note_word(at(start, kSingleHopReserved), 4);
  if (ch.type == kGeoAnycast || ch.type == kGeoBroadcast) note_word(at(start, kAreaReserved), 2);
}

void add_packet_type_header(tvbuff_t *tvb, proto_tree *tree, unsigned offset, const CommonHeader &ch) {
  switch (ch.type) {
    case kBeacon:
      // A beacon consists of one long position vector, which goes straight under the given tree
      // without an item around it.
      dissect_long_position_vector(tvb, tree, offset);
      break;
    case kGeoUnicast: {
      proto_tree *sub = add_expandable(tree, hf_guc, tvb, offset, ch.header_length - kCommonHeaderLength, ett_guc);
      // The inner call runs first and returns the offset behind the sequenced source, which is
      // where the destination's vector starts; the area below is chained in the same way.
      dissect_short_position_vector(tvb, sub, dissect_sequenced_source(tvb, sub, offset));
      break;
    }
    case kGeoAnycast:
    case kGeoBroadcast: {
      const bool anycast = ch.type == kGeoAnycast;
      proto_tree *sub = add_expandable(tree, anycast ? hf_gac : hf_gbc, tvb, offset, ch.header_length - kCommonHeaderLength,
                                       anycast ? ett_gac : ett_gbc);
      dissect_geo_area(tvb, sub, dissect_sequenced_source(tvb, sub, offset));
      break;
    }
    case kTsb: {
      // A TSB of another subtype has no header of its own but still shows the item, over the
      // bytes a single-hop header would have.
      proto_tree *sub = add_expandable(tree, hf_tsb, tvb, offset, packet_type_header_length(kTsb, 0), ett_tsb);
      if (ch.subtype == 0) {
        const unsigned reserved = dissect_long_position_vector(tvb, sub, offset);
        proto_item *item = proto_tree_add_item(sub, hf_tsb_reserved, tvb, reserved, 4, ENC_NA);
        note_reserved_not_zero(nullptr, item, tvb_get_ntohl(tvb, reserved));
      } else if (ch.subtype == 1) {
        dissect_sequenced_source(tvb, sub, offset);
      }
      break;
    }
    case kLs: {
      proto_tree *sub = add_expandable(tree, hf_ls, tvb, offset, ch.header_length - kCommonHeaderLength, ett_ls);
      // Every LS subtype starts with the sequenced source of 28 bytes. A request adds the 8-byte
      // address it asks for (36 in all), a reply a short position vector of 20 (48 in all); other
      // subtypes end here.
      const unsigned behind_source = dissect_sequenced_source(tvb, sub, offset);
      if (ch.subtype == 0) {
        dissect_requested_address(tvb, sub, behind_source, ett_ls_addr);
      } else if (ch.subtype == 1) {
        dissect_short_position_vector(tvb, sub, behind_source);
      }
      break;
    }
    default:
      break;
  }
}

void hand_on_payload(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset, const CommonHeader &ch) {
  // The payload buffer carries both lengths. With 100 bytes declared and 60 captured it is 60 of
  // 100, so a dissector that reads on gets the host's bounds exception; with 20 declared and 60
  // captured it is 20 of 20.
  const unsigned start = offset + ch.header_length;
  const auto reported = static_cast<gint>(ch.payload_length);
  // Bytes behind the payload (link-layer padding) are not part of it.
  const gint captured = std::min(tvb_captured_length_remaining(tvb, static_cast<gint>(start)), reported);
  tvbuff_t *payload = tvb_new_subset_length_caplen(tvb, start, captured, reported);
  // A dissector found by next header adds its items at the root, beside this protocol, whereas
  // undissected data stays under the given tree.
  proto_tree *root = tree ? proto_tree_get_root(tree) : nullptr;
  // dissector_try_uint returns 0 both when no dissector is bound to the value and when the bound
  // one rejects the payload; either way the bytes are shown as data.
  if (next_header_table && dissector_try_uint(next_header_table, ch.next_header, payload, pinfo, root)) {
    return;
  }
  call_dissector(data_handle, tvb_new_subset_length_caplen(tvb, start, captured, reported), pinfo, tree);
}

// What the analysis reads of the packet: the sequence number and the requested address, where
// the header has them and they were captured.
void learn_packet(tvbuff_t *tvb, packet_info *pinfo, unsigned start, const CommonHeader &ch,
                  const PacketLayout &layout, const StationAddresses &stations) {
  const BasicHeaderFacts &basic = current_basic_header();
  // The braces zero every field, so a value that was not captured stays 0 with its flag false.
  lumo::analysis::PacketFacts facts{};
  facts.stations = &stations;
  facts.header_type = ch.type;
  facts.header_subtype = ch.subtype;
  const int sequence = at(start, layout.sequence_number);
  // The check keeps the read from raising. A packet cut off before its sequence number is simply
  // left out of the search for copies.
  facts.sequenced = sequence >= 0 && tvb_bytes_exist(tvb, sequence, 2);
  if (facts.sequenced) facts.sequence = tvb_get_ntohs(tvb, sequence);
  const int requested = at(start, layout.requested);
  facts.has_requested = requested >= 0 && tvb_bytes_exist(tvb, requested, kAddressLength);
  // Network byte order, as the analysis folds station addresses, so that this number equals the
  // one made from the replying station's address.
  if (facts.has_requested) facts.requested = tvb_get_ntoh64(tvb, requested);
  facts.lifetime_ms = basic.lifetime_ms;
  facts.hop_limit = basic.hop_limit;
  lumo::analysis::learn_packet(pinfo, facts);
}

}  // namespace

// Decodes the common header and drives everything behind it. The order matters: addresses and the
// tap record come first, then the learning, the Info column and the items, and the payload last,
// since its dissector may raise. The result is the length that the headers declare, which can
// exceed what was captured.
unsigned dissect_common_header(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset) {
  if (tvb_captured_length(tvb) < kCommonHeaderLength) {
    return 0;
  }
  CommonHeader ch{};
  ch.next_header = tvb_get_uint8(tvb, offset) >> 4;
  ch.payload_length = tvb_get_ntohs(tvb, offset + 4);
  // A byte of 0x41 gives type 4 and subtype 1, a GeoBroadcast to a rectangle.
  const std::uint8_t type_byte = tvb_get_uint8(tvb, offset + 1);
  ch.type = type_byte >> 4;
  ch.subtype = type_byte & 0x0f;
  ch.header_length = header_length(ch.type, ch.subtype);
  ch.type_text = its_value_text(pinfo->pool, ch.type, header_type_texts, kUnknownFormat);
  ch.subtype_text = its_value_text(pinfo->pool, ch.subtype, subtype_texts[subtype_table(ch.type)], kUnknownFormat);

  const unsigned packet_type_header = offset + kCommonHeaderLength;
  const PacketLayout layout = packet_layout(ch.type, ch.subtype);
  // at() passes a missing block on as -1, so an absent address does not turn into an offset inside
  // the common header.
  const int source = at(packet_type_header, layout.source);
  const int destination = at(packet_type_header, layout.destination);
  const StationAddresses stations = station_addresses(tvb, source, destination);
  set_packet_addresses(pinfo, stations);
  record_common_header(tvb, pinfo, offset, {ch.next_header, ch.type, ch.subtype, ch.header_length, &stations});
  // Learnt before anything can raise, so that a damaged packet counts alike in every pass.
  learn_packet(tvb, pinfo, packet_type_header, ch, layout, stations);

  // A named combination only sets a pointer. The other branches build the text from the codes in
  // hexadecimal and have the column copy it.
  if (const char *known = known_info_text(ch.type, ch.subtype)) {
    col_set_str(pinfo->cinfo, COL_INFO, known);
  } else if (names_subtype(ch.type)) {
    col_add_lstr(pinfo->cinfo, COL_INFO, ch.type_text, " ", ch.subtype_text, COL_ADD_LSTR_TERMINATOR);
  } else {
    col_add_str(pinfo->cinfo, COL_INFO, ch.type_text);
  }
  // Compared with the captured bytes, so a capture cut short counts as truncated just like a
  // payload length that promises too much.
  const unsigned end = offset + ch.header_length + ch.payload_length;
  const bool truncated = end > tvb_captured_length(tvb);
  // Has to follow the calls above, which replace the Info text and would wipe the mark.
  if (truncated) {
    col_append_str(pinfo->cinfo, COL_INFO, "[Truncated]");
  }

  // An invisible tree that refers to nothing of ours fakes every header item; none of them can
  // raise either, since the packet is captured whole (a truncated one keeps its items, which
  // raise or carry the note).
  // Expert infos that are wanted go beside their items, where a filter on them finds them.
  const bool items_dropped = !truncated && its::drops_items_of(tree, proto_lumo);
  // Wanted expert infos outweigh the saving of dropped items, but without a tree there is nothing
  // to add items to.
  const bool items = tree && (!items_dropped || its::experts_wanted(tree));
  if (items) {
    // The type goes on the item that holds this tree, where it can be read while the tree is
    // collapsed.
    proto_item *top = proto_tree_get_parent(tree);
    if (names_subtype(ch.type)) {
      its::append_item_text(top, {" (", ch.type_text, " ", ch.subtype_text, ")"});
    } else {
      its::append_item_text(top, {" (", ch.type_text, ")"});
    }
    const CommonHeaderItems header_items = add_common_header_items(tvb, pinfo, tree, offset, ch, truncated);
    note_common_header(tvb, pinfo, offset, ch, header_items);
    add_packet_type_header(tvb, tree, packet_type_header, ch);
    add_station_address_items(tree, tvb, stations, source, destination);
  } else {
    // Reached with a truncated packet only when there is no tree, because truncation keeps
    // items_dropped false.
    if (truncated) note_short_payload(tvb, pinfo, nullptr, offset, ch);
    if (!tree && its::experts_wanted(tree)) {
      // The empty braces make every item nullptr, which puts the infos on the packet alone. The
      // reserved words of the packet-type header need the separate call, as add_packet_type_header
      // does not run here.
      note_common_header(tvb, pinfo, offset, ch, {});
      note_packet_type_reserved(tvb, pinfo, packet_type_header, ch, layout);
    }
  }
  // Comes before the payload, whose dissector may raise and end this function early.
  lumo::analysis::show_packet_analysis(tvb, pinfo, tree, items);
  hand_on_payload(tvb, pinfo, tree, offset, ch);
  return ch.header_length + ch.payload_length;
}

// Gives the place of each block from the start of the packet-type header; a GeoUnicast has its
// sequence number at 0, its source at 4 and its destination at 28. Blocks not set here keep the
// layout's default. The offsets have to agree with kPacketTypeHeaders and with the order in
// add_packet_type_header.
PacketLayout packet_layout(unsigned type, unsigned subtype) {
  PacketLayout layout;
  switch (type) {
    case kBeacon:
      layout.source = 0;
      break;
    case kGeoUnicast:
      layout.sequence_number = 0;
      layout.source = kSequencedSourceHead;
      layout.destination = kBehindSequencedSource;
      break;
    case kGeoAnycast:
    case kGeoBroadcast:
      layout.sequence_number = 0;
      layout.source = kSequencedSourceHead;
      break;
    case kTsb:
      // A single hop carries no sequence number, so its source starts at 0 and it is not searched
      // for copies; a multi hop has the number first and its source at 4.
      if (subtype == 0) {
        layout.source = 0;
      } else if (subtype == 1) {
        layout.sequence_number = 0;
        layout.source = kSequencedSourceHead;
      }
      break;
    case kLs:
      layout.sequence_number = 0;
      layout.source = kSequencedSourceHead;
      // The same offset, 28, holds the address asked for in a request and the destination in a
      // reply, so at most one of the two is set.
      if (subtype == 0) layout.requested = kBehindSequencedSource;
      if (subtype == 1) layout.destination = kBehindSequencedSource;
      break;
    default:
      break;
  }
  return layout;
}

const char *header_type_text(unsigned type) { return val_to_str_const(type, header_type_texts, "Unknown"); }

// The type decides what a subtype means: 2 is "Ellipse" for type 4 and "Unknown" for type 5.
const char *header_subtype_text(unsigned type, unsigned subtype) {
  return val_to_str_const(subtype, subtype_texts[subtype_table(type)], "Unknown");
}

// The arrays are static because the host keeps pointers into them. Fields that share a byte are
// told apart by their masks, which have to match the shifts and masks in dissect_common_header and
// note_common_header.
void register_common_header_fields() {
  static hf_register_info hf[] = {
      {&hf_ch, {"Common Header", "lumo.ch", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_nh, {"Next Header", "lumo.nh", FT_UINT8, BASE_DEC, VALS(next_header_texts), 0xf0, nullptr, HFILL}},
      {&hf_reserved0, {"Reserved", "lumo.reserved0", FT_UINT8, BASE_DEC, nullptr, 0x0f, nullptr, HFILL}},
      {&hf_ht, {"Header Type", "lumo.ht", FT_UINT8, BASE_DEC, VALS(header_type_texts), 0xf0, nullptr, HFILL}},
      {&hf_hst[kUnspecified],
       {"Header Subtype", "lumo.hst", FT_UINT8, BASE_DEC, VALS(unspecified_subtype_texts), 0x0f, nullptr, HFILL}},
      {&hf_hst[kAreaShape],
       {"Header Subtype", "lumo.hst", FT_UINT8, BASE_DEC, VALS(area_shape_texts), 0x0f, nullptr, HFILL}},
      {&hf_hst[kHopScope],
       {"Header Subtype", "lumo.hst", FT_UINT8, BASE_DEC, VALS(hop_scope_texts), 0x0f, nullptr, HFILL}},
      {&hf_hst[kLocationService],
       {"Header Subtype", "lumo.hst", FT_UINT8, BASE_DEC, VALS(location_service_texts), 0x0f, nullptr, HFILL}},
      {&hf_flags, {"Flags", "lumo.flags", FT_UINT8, BASE_HEX, nullptr, 0, nullptr, HFILL}},
      {&hf_flags_mobile, {"Mobile Flag", "lumo.flags.mobile", FT_UINT8, BASE_DEC, VALS(mobility_texts), 0x80, nullptr, HFILL}},
      {&hf_flags_reserved0, {"Reserved", "lumo.flags.reserved0", FT_UINT8, BASE_HEX, nullptr, 0x7f, nullptr, HFILL}},
      {&hf_pl, {"Payload Length", "lumo.pl", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_tc, {"Traffic Class", "lumo.tc", FT_UINT8, BASE_HEX, nullptr, 0, nullptr, HFILL}},
      {&hf_tc_scf, {"Store-Carry-Forward", "lumo.tc.scf", FT_UINT8, BASE_DEC, nullptr, 0x80, nullptr, HFILL}},
      {&hf_tc_chanoff, {"Channel Offload", "lumo.tc.chanoff", FT_UINT8, BASE_DEC, nullptr, 0x40, nullptr, HFILL}},
      {&hf_tc_tcid, {"TC ID (DCC Profile Id)", "lumo.tc.tcid", FT_UINT8, BASE_DEC, nullptr, 0x3f, nullptr, HFILL}},
      {&hf_mhl, {"Maximum Hop Limit", "lumo.mhl", FT_UINT8, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_reserved1, {"Reserved", "lumo.reserved1", FT_UINT8, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_guc, {"GeoUnicast", "lumo.guc", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_gac, {"GeoAnycast", "lumo.gac", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_gbc, {"GeoBroadcast", "lumo.gbc", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_tsb, {"Topology-Scoped Broadcast", "lumo.tsb", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_tsb_reserved, {"Reserved", "lumo.tsb.reserved", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_ls, {"Location Service", "lumo.ls", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
  };
  static int *ett[] = {&ett_ch, &ett_tc, &ett_flags, &ett_guc, &ett_gac, &ett_gbc, &ett_tsb, &ett_ls, &ett_ls_addr};
  static ei_register_info ei[] = {
      {&ei_payload_short,
       {"lumo.expert.payload_short", PI_MALFORMED, PI_WARN, "Payload is shorter than expected", EXPFILL}},
  };
  proto_register_field_array(proto_lumo, hf, array_length(hf));
  proto_register_subtree_array(ett, array_length(ett));
  expert_register_field_array(expert_register_protocol(proto_lumo), ei, array_length(ei));
}

// Has to run after "lumo.nh" is registered: an earlier lookup finds nothing, and every payload
// would go to the data dissector.
void lookup_common_header_tables() {
  next_header_table = find_dissector_table("lumo.nh");
  data_handle = find_dissector("data");
}
