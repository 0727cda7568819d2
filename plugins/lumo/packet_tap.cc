// The GeoNetworking tap record, and the packets by header ("-z lumo.packets,tree"); the
// exports and the stations tree that read it live in plugins/exports.
#include "packet_tap.h"

#include <epan/proto_data.h>
#include <epan/stats_tree.h>
#include <epan/tap.h>

#include <cstdint>

#include "common/host_compat.h"
#include "exports/exports.h"
#include "lumo.h"
#include "render.h"

namespace {

// Shared by the writer and both lookups, so all of them must use this key to reach the same
// record.
constexpr unsigned kRecordKey = 0;  // under proto_lumo in the packet's proto data
constexpr unsigned kLongVectorLength = 24;
constexpr unsigned kNextHeaderKestA = 1;
constexpr unsigned kNextHeaderKestB = 2;
constexpr unsigned kBasicNextHeaderSecured = 2;

int packet_tap = -1;

// Copies address, station type, position and speed from the long position vector at start. When
// its 24 bytes are not all there it returns before any read, since a read past the data would
// throw and end the dissection of the packet for the sake of a statistic; has_source then stays
// FALSE.
void record_source(tvbuff_t *tvb, unsigned start, its_packet_record *record) {
  if (!tvb_bytes_exist(tvb, start, kLongVectorLength)) {
    return;
  }
  record->has_source = TRUE;
  record->source_address = tvb_get_ntoh64(tvb, start);
  // The type is the five bits below the top bit: 0x9400 shifted by 10 gives 0x25, and the mask
  // drops the assignment bit, leaving 5.
  record->station_type = (tvb_get_ntohs(tvb, start) >> 10) & 0x1f;
  record->latitude = static_cast<gint32>(tvb_get_ntohl(tvb, start + 12));
  record->longitude = static_cast<gint32>(tvb_get_ntohl(tvb, start + 16));
  record->speed = lumo::speed_value(tvb_get_ntohs(tvb, start + 20));
}

}  // namespace

void register_packet_tap() { packet_tap = register_tap(ITS_GEONETWORKING_TAP); }

// Has to run before record_common_header, which looks up the record stored here. The record starts
// zeroed, so the has_ flags are FALSE until a decoder sets them. If byte 0 or 3 is absent, the
// read throws and nothing is queued.
void queue_packet_record(tvbuff_t *tvb, packet_info *pinfo) {
  if (!have_tap_listener(packet_tap)) {
    return;
  }
  auto *record = wmem_new0(pinfo->pool, its_packet_record);
  const std::uint8_t first = tvb_get_uint8(tvb, 0);
  // The low four bits hold the next header: a first byte of 0x12 gives 2, which marks the packet
  // as secured.
  record->basic_next_header = first & 0x0f;
  record->secured = record->basic_next_header == kBasicNextHeaderSecured;
  record->hop_limit = tvb_get_uint8(tvb, 3);
  p_add_proto_data(pinfo->pool, pinfo, proto_lumo, kRecordKey, record);
  // The host queues the pointer and makes no copy, so what later decoders write into this record
  // reaches the listeners.
  tap_queue_packet(packet_tap, pinfo, record);
}

its_packet_record *queued_packet_record(packet_info *pinfo) {
  if (!have_tap_listener(packet_tap)) {
    return nullptr;
  }
  return static_cast<its_packet_record *>(p_get_proto_data(pinfo->pool, pinfo, proto_lumo, kRecordKey));
}

// Both tests are needed: without a listener on this tap there is no record to take the results.
bool signature_results_wanted() {
  return its::exports::signature_results_listened() && have_tap_listener(packet_tap);
}

void record_common_header(tvbuff_t *tvb, packet_info *pinfo, unsigned offset, const CommonHeaderSummary &ch) {
  if (!have_tap_listener(packet_tap)) {
    return;
  }
  auto *record = static_cast<its_packet_record *>(p_get_proto_data(pinfo->pool, pinfo, proto_lumo, kRecordKey));
  // The first common header wins; a further call for the same packet leaves the record as it is.
  if (record == nullptr || record->has_common_header) {
    return;
  }
  record->has_common_header = TRUE;
  record->header_type = ch.type;
  record->header_subtype = ch.subtype;
  record->source_station = ch.stations->source;
  record->destination_station = ch.stations->destination;
  // The layout counts from behind the 8-byte common header: with offset 4 and a source of 4, the
  // vector starts at 16. A negative source means there is no vector to read.
  const unsigned packet_type_header = offset + 8;
  const int vector = packet_layout(ch.type, ch.subtype).source;
  if (vector >= 0) {
    record_source(tvb, packet_type_header + static_cast<unsigned>(vector), record);
  }
  const unsigned payload = offset + ch.header_length;
  // A payload cut before its second byte leaves has_port FALSE, and count_packet files the packet
  // under None.
  if ((ch.next_header == kNextHeaderKestA || ch.next_header == kNextHeaderKestB) && tvb_bytes_exist(tvb, payload, 2)) {
    record->has_port = TRUE;
    record->port = tvb_get_ntohs(tvb, payload);
  }
}


namespace {

// ---------------------------------------------------------------- packets by header

constexpr const char *kPacketsRoot = "GeoNetworking Packets";
constexpr const char *kHeaderType = "Header Type";
constexpr const char *kSecurity = "Security";
constexpr const char *kTransportPort = "Transport Port";
constexpr const char *kNoCommonHeader = "No Common Header";
constexpr const char *kNone = "None";

// Creates the three groups up front, so they show even at zero. count_packet finds them by name
// and parent, hence the shared constants.
void init_packets(stats_tree *st) {
  const int root = stats_tree_create_node(st, kPacketsRoot, 0, STAT_DT_INT, TRUE);
  stats_tree_create_node(st, kHeaderType, root, STAT_DT_INT, TRUE);
  stats_tree_create_node(st, kSecurity, root, STAT_DT_INT, TRUE);
  stats_tree_create_node(st, kTransportPort, root, STAT_DT_INT, TRUE);
}

// Ticks the root and all three groups once per packet and one child in each, so the children of a
// group add up to its count.
tap_packet_status count_packet(stats_tree *st, packet_info * /*pinfo*/, epan_dissect_t * /*edt*/, const void *data,
                               tap_flags_t /*flags*/) {
  const auto *record = static_cast<const its_packet_record *>(data);
  const int root = tick_stat_node(st, kPacketsRoot, 0, TRUE);

  const int types = tick_stat_node(st, kHeaderType, root, TRUE);
  if (record->has_common_header) {
    char text[64];
    g_snprintf(text, sizeof text, "%s (%u)", header_type_text(record->header_type), record->header_type);
    const int type = tick_stat_node(st, text, types, TRUE);
    // The buffer can be reused because the parent's id is already held in type.
    g_snprintf(text, sizeof text, "%s (%u)", header_subtype_text(record->header_type, record->header_subtype),
               record->header_subtype);
    tick_stat_node(st, text, type, FALSE);
  } else {
    tick_stat_node(st, kNoCommonHeader, types, FALSE);
  }

  const int security = tick_stat_node(st, kSecurity, root, TRUE);
  tick_stat_node(st, record->secured ? "Secured" : "Unsecured", security, FALSE);

  const int ports = tick_stat_node(st, kTransportPort, root, TRUE);
  if (record->has_port) {
    char port[16];
    g_snprintf(port, sizeof port, "%u", record->port);
    tick_stat_node(st, port, ports, FALSE);
  } else {
    tick_stat_node(st, kNone, ports, FALSE);
  }
  return TAP_PACKET_REDRAW;
}

}  // namespace

void register_lumo_statistics() {
  stats_tree_register_plugin(ITS_GEONETWORKING_TAP, "lumo.packets", "GeoNetworking/Packets", 0, count_packet,
                             init_packets, nullptr);
  its::exports::register_geonetworking_exports();
}
