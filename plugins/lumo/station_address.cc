/*
 * Makes an 8-byte station address a Wireshark address type and carries it from the packet bytes
 * into the packet's addresses and into hidden filter fields. register_station_address has to run
 * first, because it fills the type number and field ids that the rest relies on. station_addresses
 * then builds a pair, which set_packet_addresses and add_station_address_items take, both reading
 * AT_NONE as "no such station".
 */
#include "station_address.h"

#include <epan/addr_resolv.h>
#include <epan/address_types.h>

#include <cstring>
#include <string>
#include <unordered_set>

#include "common/host_compat.h"
#include "common/station_types.h"
#include "common/tree_items.h"
#include "lumo.h"
#include "render.h"

namespace {

constexpr int kAddressLength = 8;
constexpr int kNameLength = 96;  // station type text, a blank and the host's name of a MAC address

int lumo_address_type = -1;

int hf_src = -1;
int hf_dst = -1;
int hf_addr = -1;

int station_address_to_str(const address *addr, char *buf, int buf_len) {
  if (buf_len <= 0) return 0;
  // The host counts the terminating NUL in the length this callback returns, hence the + 1.
  return static_cast<int>(lumo::render_station_address(buf, static_cast<std::size_t>(buf_len),
                                                       static_cast<const std::uint8_t *>(addr->data))) + 1;
}

int station_address_str_len(const address *) { return static_cast<int>(lumo::kStationAddressTextSize); }

int station_address_len() { return kAddressLength; }

// The host builds a column's filter from this field name and the address, so the names must match
// fields registered below.
const char *station_address_column_filter(const address *, its_host_bool source) {
  return source ? "lumo.src" : "lumo.dst";
}

// The host keeps the text a name resolution hands back (the columns point at it), so each name
// is kept once, for the whole run.
const char *kept_name(const char *name) {
  // The set's nodes stay put when it rehashes, so a returned pointer holds for the whole run; a
  // repeated name gets the pointer already kept.
  static auto *names = new std::unordered_set<std::string>;
  return names->emplace(name).first->c_str();
}

// With network name resolution on: the station type's text and the host's name of the
// link-layer address ("Passenger Car 0a:0b:0c:0d:0e:0f", or with a vendor's name when MAC
// names are resolved as well).
const char *station_address_name(const address *addr) {
  if (!gbl_resolv_flags.network_name) return nullptr;
  const auto *bytes = static_cast<const std::uint8_t *>(addr->data);
  // Bits 2 to 6 of the first byte: 0x94 >> 2 is 0x25, and the mask drops the top bit, leaving 5.
  const unsigned station_type = (bytes[0] >> 2) & 0x1f;
  char name[kNameLength];
  // Skipping two of the eight bytes leaves exactly the six that get_ether_name reads.
  g_snprintf(name, sizeof name, "%s %s", its::station_type_text(station_type), get_ether_name(bytes + 2));
  return kept_name(name);
}

int station_address_name_len() { return kNameLength; }

// The address's text for a hidden item, put together only where the item is kept.
void add_address_item(proto_tree *tree, int hf, tvbuff_t *tvb, int offset, const address &station) {
  // A tree that shows no text may still need the item because a filter names the field, so both
  // tests must fail before it is skipped.
  if (!its::shows_text(tree) && !proto_field_is_referenced(tree, hf)) return;
  char text[lumo::kStationAddressTextSize];
  lumo::render_station_address(text, sizeof text, static_cast<const std::uint8_t *>(station.data));
  proto_item_set_hidden(proto_tree_add_string(tree, hf, tvb, offset, kAddressLength, text));
}

}  // namespace

void register_station_address() {
  static hf_register_info hf[] = {
      {&hf_src, {"Source", "lumo.src", FT_STRING, BASE_NONE, nullptr, 0, "The source station's LUMO address", HFILL}},
      {&hf_dst,
       {"Destination", "lumo.dst", FT_STRING, BASE_NONE, nullptr, 0, "The destination station's LUMO address",
        HFILL}},
      {&hf_addr,
       {"Source or Destination", "lumo.addr", FT_STRING, BASE_NONE, nullptr, 0,
        "The LUMO address of the source or the destination station", HFILL}},
  };
  proto_register_field_array(proto_lumo, hf, array_length(hf));
  // The host hands out the type's number at run time, so other code has to ask
  // station_address_type for it after this call.
  lumo_address_type = address_type_dissector_register(
      "AT_LUMO", "LUMO address", station_address_to_str, station_address_str_len, nullptr,
      station_address_column_filter, station_address_len, station_address_name, station_address_name_len);
}

int station_address_type() { return lumo_address_type; }

StationAddresses station_addresses(tvbuff_t *tvb, int source, int destination) {
  // Zeroed addresses have type AT_NONE, which is what remains for an offset of -1 or a cut-off
  // capture.
  StationAddresses stations{};
  // The host's tvb functions count a negative offset from the end of the buffer, so -1 must be
  // ruled out first.
  if (source >= 0 && tvb_bytes_exist(tvb, source, kAddressLength)) {
    // The address points at the tvb's bytes without copying them, so it must not outlive the tvb.
    set_address_tvb(&stations.source, lumo_address_type, kAddressLength, tvb, source);
  }
  if (destination >= 0 && tvb_bytes_exist(tvb, destination, kAddressLength)) {
    set_address_tvb(&stations.destination, lumo_address_type, kAddressLength, tvb, destination);
  }
  return stations;
}

void set_packet_addresses(packet_info *pinfo, const StationAddresses &stations) {
  if (stations.source.type != AT_NONE) {
    // Shallow copies share those same bytes, so the packet's addresses depend on the tvb too.
    copy_address_shallow(&pinfo->net_src, &stations.source);
    copy_address_shallow(&pinfo->src, &stations.source);
  }
  if (stations.destination.type != AT_NONE) {
    copy_address_shallow(&pinfo->net_dst, &stations.destination);
    copy_address_shallow(&pinfo->dst, &stations.destination);
  }
}

// The offsets must be the ones given to station_addresses: a type other than AT_NONE then proves
// that eight bytes exist there.
void add_station_address_items(proto_tree *tree, tvbuff_t *tvb, const StationAddresses &stations, int source,
                               int destination) {
  if (stations.source.type != AT_NONE) {
    add_address_item(tree, hf_src, tvb, source, stations.source);
    // lumo.addr is added once per station, so a filter on it matches a packet in which either end
    // has that address.
    add_address_item(tree, hf_addr, tvb, source, stations.source);
  }
  if (stations.destination.type != AT_NONE) {
    add_address_item(tree, hf_dst, tvb, destination, stations.destination);
    add_address_item(tree, hf_addr, tvb, destination, stations.destination);
  }
}
