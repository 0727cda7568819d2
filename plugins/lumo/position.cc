// LUMO addresses, long and short position vectors, the sequenced source and the
// geographic area, with the rendering of coordinates, speed, heading and distances.
#include "position.h"

#include "anomalies.h"
#include "common/tree_items.h"
#include "common/station_types.h"
#include "lumo.h"
#include "render.h"

namespace {

// The long vector is address 8, timestamp 4, latitude 4, longitude 4, speed word 2 and heading 2,
// in all 24 bytes; the short one ends after the longitude, at 20.
constexpr unsigned kAddressLength = 8;
constexpr unsigned kLongVectorLength = 24;
constexpr unsigned kShortVectorLength = 20;

// The host searches the table up to the entry with a null text, so that entry must stay last.
const value_string assignment_texts[] = {
    {0, "Automatic"},
    {1, "Manual"},
    {0, nullptr},
};

// The fields of one LUMO address; the source and destination vectors each have a set.
struct AddressFields {
  int addr = -1, m = -1, st = -1, ssc = -1, mid = -1;
};

// Separate sets give the source, destination and requested address their own filter names, while
// dissect_address decodes all three alike.
AddressFields hf_sopv_addr;
AddressFields hf_depv_addr;
AddressFields hf_ls_addr;

// These ids stay -1 until register_position_fields hands their addresses to the host, so no
// dissector here may run before it.
int hf_sn = -1;
int hf_reserved2 = -1;
int hf_sopv = -1;
int hf_sopv_tst = -1;
int hf_sopv_lat = -1;
int hf_sopv_long = -1;
int hf_sopv_pai = -1;
int hf_sopv_speed = -1;
int hf_sopv_heading = -1;
int hf_depv = -1;
int hf_depv_tst = -1;
int hf_depv_lat = -1;
int hf_depv_long = -1;
int hf_area_a = -1;
int hf_area_b = -1;
int hf_area_angle = -1;
int hf_area_reserved = -1;

int ett_sopv = -1;
int ett_sopv_addr = -1;
int ett_depv = -1;
int ett_depv_addr = -1;

// Texts are put together only for a shown tree; elsewhere the host keeps the value alone.
void add_coordinate(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset, char positive, char negative) {
  // Read as signed, because the sign picks the hemisphere letter: 486000000 becomes 48°36'0.00"N
  // (486000000), with the raw number kept as the field's value.
  const auto raw = static_cast<std::int32_t>(tvb_get_ntohl(tvb, offset));
  proto_item *item = its::add_int(tree, hf, tvb, offset, 4, raw);
  if (its::shows_text(tree)) {
    char text[lumo::kRenderTextSize];
    lumo::render_coordinate(text, sizeof text, raw, positive, negative);
    its::set_value_text(item, text);
  }
}

// The speed's field is signed: the host puts no bit pattern before its text despite the bit mask.
void add_speed(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset) {
  const std::uint16_t word = tvb_get_ntohs(tvb, offset);
  // The field gets the decoded number, while render_speed takes the whole word and decodes it
  // itself. Word 0x83e8 loses its top bit and gives 1000, shown as 10.00 m/s | 36.00 km/h (1000).
  proto_item *item = its::add_int(tree, hf, tvb, offset, 2, lumo::speed_value(word));
  if (its::shows_text(tree)) {
    char text[lumo::kRenderTextSize];
    lumo::render_speed(text, sizeof text, word);
    its::set_value_text(item, text);
  }
}

// A 16-bit field without a bit mask whose text `render` puts together.
void add_rendered_uint16(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset,
                         void (*render)(char *, std::size_t, std::uint16_t)) {
  const std::uint16_t raw = tvb_get_ntohs(tvb, offset);
  // The unscaled number is the field's value, so filters compare with the wire value and not with
  // the text.
  proto_item *item = its::add_uint(tree, hf, tvb, offset, 2, raw);
  if (its::shows_text(tree)) {
    char text[lumo::kRenderTextSize];
    render(text, sizeof text, raw);
    its::set_value_text(item, text);
  }
}

// Tenths of a degree, wrapped in the text alone: 3725 reads 12.5° (3725).
void add_heading(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset) {
  add_rendered_uint16(tree, hf, tvb, offset, lumo::render_heading);
}

void add_distance(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset) {
  add_rendered_uint16(tree, hf, tvb, offset, lumo::render_distance);
}

// Whole degrees, unlike the heading, and not wrapped: 400 reads 400° (400).
void add_angle(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset) {
  add_rendered_uint16(tree, hf, tvb, offset, lumo::render_angle);
}

// A 2-byte reserved word, with an expert info beside it when it is not zero.
void add_reserved_word(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset) {
  proto_item *item = its::add_item(tree, hf, tvb, offset, 2, ENC_BIG_ENDIAN);
  // The expert info hangs on the item, so without one the word is not read again.
  if (item != nullptr) note_reserved_not_zero(nullptr, item, tvb_get_ntohs(tvb, offset));
}

// Assignment, station type and country code are all added over the same first two bytes; the bit
// masks of their fields part them. 0x9506 gives assignment 1, station type 5 and country code 262.
// Returns the offset behind the address, not its size.
unsigned dissect_address(tvbuff_t *tvb, proto_tree *tree, unsigned offset, const AddressFields &hf, int ett) {
  proto_item *item = its::add_item(tree, hf.addr, tvb, offset, kAddressLength, ENC_BIG_ENDIAN);
  proto_tree *sub = proto_item_add_subtree(item, ett);
  its::add_item(sub, hf.m, tvb, offset, 2, ENC_BIG_ENDIAN);
  its::add_item(sub, hf.st, tvb, offset, 2, ENC_BIG_ENDIAN);
  its::add_item(sub, hf.ssc, tvb, offset, 2, ENC_BIG_ENDIAN);
  proto_tree_add_item(sub, hf.mid, tvb, offset + 2, 6, ENC_NA);
  return offset + kAddressLength;
}

// Address, timestamp and coordinates: the part both vectors have in common.
struct VectorFields {
  // The ids are copied but the address set is held by reference, so that set must outlive this
  // struct; the callers pass the namespace-level ones.
  int vector, tst, lat, lon;
  const AddressFields &addr;
  int ett_vector, ett_addr;
};

// Adds an item over the full length and decodes the first 20 bytes below it. The subtree is
// returned so that the long vector can append its speed word and heading to it.
proto_tree *dissect_vector_start(tvbuff_t *tvb, proto_tree *tree, unsigned offset, unsigned length,
                                 const VectorFields &hf) {
  proto_item *item = proto_tree_add_item(tree, hf.vector, tvb, offset, length, ENC_NA);
  proto_tree *sub = proto_item_add_subtree(item, hf.ett_vector);
  dissect_address(tvb, sub, offset, hf.addr, hf.ett_addr);
  its::add_item(sub, hf.tst, tvb, offset + 8, 4, ENC_BIG_ENDIAN);
  add_latitude(sub, hf.lat, tvb, offset + 12);
  add_longitude(sub, hf.lon, tvb, offset + 16);
  return sub;
}

}  // namespace

// Outside the unnamed namespace because position.h exports them. The elevation is registered with
// the area fields although dissect_geo_area adds none.
int hf_lumo_area_lat = -1;
int hf_lumo_area_long = -1;
int hf_lumo_area_elev = -1;

// Zero counts as positive and reads N; -10000000, one degree, reads 01°00'0.00"S (-10000000).
void add_latitude(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset) {
  add_coordinate(tree, hf, tvb, offset, 'N', 'S');
}

void add_longitude(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset) {
  add_coordinate(tree, hf, tvb, offset, 'E', 'W');
}

void add_elevation(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset) {
  add_rendered_uint16(tree, hf, tvb, offset, lumo::render_elevation);
}

// Returns the offset behind the vector, so calls can be chained.
unsigned dissect_long_position_vector(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  // Built on each call to pick up the registered ids; a table filled at load time would keep the
  // -1 values.
  const VectorFields hf{hf_sopv, hf_sopv_tst, hf_sopv_lat, hf_sopv_long, hf_sopv_addr, ett_sopv, ett_sopv_addr};
  proto_tree *sub = dissect_vector_start(tvb, tree, offset, kLongVectorLength, hf);
  // The PAI flag is the top bit of the speed word, so this item and the speed both cover the two
  // bytes at 20.
  its::add_item(sub, hf_sopv_pai, tvb, offset + 20, 2, ENC_BIG_ENDIAN);
  add_speed(sub, hf_sopv_speed, tvb, offset + 20);
  add_heading(sub, hf_sopv_heading, tvb, offset + 22);
  return offset + kLongVectorLength;
}

unsigned dissect_short_position_vector(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  const VectorFields hf{hf_depv, hf_depv_tst, hf_depv_lat, hf_depv_long, hf_depv_addr, ett_depv, ett_depv_addr};
  dissect_vector_start(tvb, tree, offset, kShortVectorLength, hf);
  return offset + kShortVectorLength;
}

// Sequence number and reserved word take 4 bytes before the 24 of the vector: from offset 12 it
// returns 40.
unsigned dissect_sequenced_source(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  its::add_item(tree, hf_sn, tvb, offset, 2, ENC_BIG_ENDIAN);
  add_reserved_word(tree, hf_reserved2, tvb, offset + 2);
  return dissect_long_position_vector(tvb, tree, offset + 4);
}

// Adds its 16 bytes straight to the caller's tree: two coordinates of 4 bytes, then four words of
// 2.
unsigned dissect_geo_area(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  add_latitude(tree, hf_lumo_area_lat, tvb, offset);
  add_longitude(tree, hf_lumo_area_long, tvb, offset + 4);
  add_distance(tree, hf_area_a, tvb, offset + 8);
  add_distance(tree, hf_area_b, tvb, offset + 10);
  add_angle(tree, hf_area_angle, tvb, offset + 12);
  add_reserved_word(tree, hf_area_reserved, tvb, offset + 14);
  return offset + 16;
}

// The caller supplies a registered subtree id, as this one is not among those registered below.
unsigned dissect_requested_address(tvbuff_t *tvb, proto_tree *tree, unsigned offset, int ett) {
  return dissect_address(tvb, tree, offset, hf_ls_addr, ett);
}

// label and prefix must be string literals: the compiler joins "lumo.ls.addr" and ".m" into one
// filter name. The host shifts a masked value down to its lowest mask bit, so 0x1400 under 0x7c00
// shows as 5.
#define ADDRESS_FIELDS(set, label, prefix)                                                                        \
  {&set.addr, {label, prefix, FT_UINT64, BASE_HEX, nullptr, 0, nullptr, HFILL}},                  \
      {&set.m, {"Assignement", prefix ".m", FT_UINT16, BASE_DEC, VALS(assignment_texts), 0x8000, nullptr, HFILL}}, \
      {&set.st, {"Station Type", prefix ".st", FT_UINT16, BASE_DEC, VALS(its::station_type_texts), 0x7c00, nullptr, HFILL}}, \
      {&set.ssc, {"Country Code", prefix ".ssc", FT_UINT16, BASE_DEC, nullptr, 0x03ff, nullptr, HFILL}},     \
      {&set.mid, {"Link-Layer Address", prefix ".mid", FT_ETHER, BASE_NONE, nullptr, 0, nullptr, HFILL}}

// Needs proto_lumo to be registered already. Both arrays are static because the host keeps
// pointers into them after the return.
void register_position_fields() {
  static hf_register_info hf[] = {
      {&hf_sn, {"Sequence Number", "lumo.sn", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_reserved2, {"Reserved", "lumo.reserved2", FT_UINT16, BASE_HEX, nullptr, 0, nullptr, HFILL}},
      {&hf_sopv, {"Source Position Vector", "lumo.sopv", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      ADDRESS_FIELDS(hf_sopv_addr, "LUMO Address", "lumo.sopv.addr"),
      {&hf_sopv_tst, {"Timestamp", "lumo.sopv.tst", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_sopv_lat, {"Latitude", "lumo.sopv.lat", FT_INT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_sopv_long, {"Longitude", "lumo.sopv.long", FT_INT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_sopv_pai, {"PAI", "lumo.sopv.pai", FT_UINT16, BASE_DEC, nullptr, 0x8000, nullptr, HFILL}},
      {&hf_sopv_speed, {"Speed", "lumo.sopv.speed", FT_INT16, BASE_DEC, nullptr, 0x7fff, nullptr, HFILL}},
      {&hf_sopv_heading, {"Heading", "lumo.sopv.heading", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_depv, {"Destination Position Vector", "lumo.depv", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      ADDRESS_FIELDS(hf_depv_addr, "LUMO Address", "lumo.depv.addr"),
      {&hf_depv_tst, {"Timestamp", "lumo.depv.tst", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_depv_lat, {"Latitude", "lumo.depv.lat", FT_INT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_depv_long, {"Longitude", "lumo.depv.long", FT_INT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_lumo_area_lat, {"Latitude", "lumo.area.lat", FT_INT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_lumo_area_long, {"Longitude", "lumo.area.long", FT_INT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_lumo_area_elev, {"Elevation", "lumo.area.elev", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_area_a, {"Distance A", "lumo.area.a", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_area_b, {"Distance B", "lumo.area.b", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_area_angle, {"Angle", "lumo.area.angle", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
      {&hf_area_reserved, {"Reserved", "lumo.area.reserved", FT_UINT16, BASE_HEX, nullptr, 0, nullptr, HFILL}},
      // The requested address of a location service request (registered with the packet-type headers).
      ADDRESS_FIELDS(hf_ls_addr, "Requested LUMO Address", "lumo.ls.addr"),
  };
  // A subtree id used in this file but left out here would still be -1 when an item is expanded.
  static int *ett[] = {&ett_sopv, &ett_sopv_addr, &ett_depv, &ett_depv_addr};
  proto_register_field_array(proto_lumo, hf, array_length(hf));
  proto_register_subtree_array(ett, array_length(ett));
}
