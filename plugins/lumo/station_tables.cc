/*
 * Feeds the host's conversation and endpoint tables from tap records. Each counting callback takes
 * the station addresses out of an its_packet_record and adds the packet to the host's hash, along
 * with an info struct. Through that struct the host later calls back for the field name to use
 * when a filter is made from a table row.
 */
#include "station_tables.h"

#include <epan/packet.h>
#include <epan/conversation_table.h>

#include "common/its_taps.h"
#include "lumo.h"
#include "station_address.h"

namespace {

// These must equal the field names registered with the station address type, or the filters made
// from a row would name unknown fields.
constexpr const char *kSourceField = "lumo.src";
constexpr const char *kDestinationField = "lumo.dst";
constexpr const char *kEitherField = "lumo.addr";

const char *address_filter(const address &station, conv_filter_type_e filter) {
  // The fields hold only station addresses, so an address of another type gets no filter.
  if (station.type != station_address_type()) return CONV_FILTER_INVALID;
  switch (filter) {
    case CONV_FT_SRC_ADDRESS:
      return kSourceField;
    case CONV_FT_DST_ADDRESS:
      return kDestinationField;
    case CONV_FT_ANY_ADDRESS:
      return kEitherField;
    default:
      return CONV_FILTER_INVALID;
  }
}

// The source's type alone is tested here, whichever side the filter is for.
const char *conversation_filter(conv_item_t *item, conv_filter_type_e filter) {
  return address_filter(item->src_address, filter);
}

const char *endpoint_filter(endpoint_item_t *item, conv_filter_type_e filter) {
  return address_filter(item->myaddress, filter);
}

// Table entries keep a pointer to these structs, so they need static storage.
ct_dissector_info_t conversation_info = {&conversation_filter};
et_dissector_info_t endpoint_info = {&endpoint_filter};

// A conversation is between the two stations a packet names: its source and its destination
// (GeoUnicast, LS Reply). Packets to an area or to all neighbours name no destination station.
tap_packet_status count_conversation(void *table, packet_info *pinfo, epan_dissect_t *, const void *data,
                                     tap_flags_t flags) {
  auto *hash = static_cast<conv_hash_t *>(table);
  hash->flags = flags;
  const auto *record = static_cast<const its_packet_record *>(data);
  if (record->source_station.type == AT_NONE || record->destination_station.type == AT_NONE) {
    return TAP_PACKET_DONT_REDRAW;
  }
  // Stations have no ports, so both are 0. Each call adds one packet with its length on the wire:
  // a 200-byte frame captured only to 96 bytes counts as 200.
  add_conversation_table_data(hash, &record->source_station, &record->destination_station, 0, 0, 1,
                              static_cast<int>(pinfo->fd->pkt_len), &pinfo->rel_ts, &pinfo->abs_ts,
                              &conversation_info, CONVERSATION_NONE);
  return TAP_PACKET_REDRAW;
}

// Every station a packet names: its source as the sender, its destination as the receiver.
tap_packet_status count_endpoints(void *table, packet_info *pinfo, epan_dissect_t *, const void *data,
                                  tap_flags_t flags) {
  auto *hash = static_cast<conv_hash_t *>(table);
  hash->flags = flags;
  const auto *record = static_cast<const its_packet_record *>(data);
  // A record without a source adds nothing, even when it names a destination.
  if (record->source_station.type == AT_NONE) return TAP_PACKET_DONT_REDRAW;
  const int bytes = static_cast<int>(pinfo->fd->pkt_len);
  // TRUE marks the sender and FALSE the receiver: 120 bytes from A to B add one packet and 120
  // bytes to A's sent and to B's received counts.
  add_endpoint_table_data(hash, &record->source_station, 0, TRUE, 1, bytes, &endpoint_info, ENDPOINT_NONE);
  if (record->destination_station.type != AT_NONE) {
    add_endpoint_table_data(hash, &record->destination_station, 0, FALSE, 1, bytes, &endpoint_info, ENDPOINT_NONE);
  }
  return TAP_PACKET_REDRAW;
}

}  // namespace

// TRUE tells the host to hide the port columns, in keeping with the zero ports passed above.
void register_station_tables() { register_conversation_table(proto_lumo, TRUE, count_conversation, count_endpoints); }
