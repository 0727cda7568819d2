// Expert infos on what a sender should not have sent, each beside the item it concerns (or,
// where no item is shown, on the packet alone): a reserved field that is not zero, a remaining
// hop limit above the maximum, a lifetime of zero, a payload longer than its length says, and
// next headers, header types and subtypes without a meaning.
#pragma once

#include <epan/packet.h>

#include <cstdint>

void register_anomaly_experts();

void note_reserved_not_zero(packet_info *pinfo, proto_item *item, std::uint32_t value);
void note_lifetime_zero(packet_info *pinfo, proto_item *item, std::uint8_t lifetime);
void note_hop_limit_above_maximum(packet_info *pinfo, proto_item *item, unsigned hop_limit, unsigned maximum);
// `known` is the value's text in its table, nullptr for a value the table does not list.
void note_unknown_next_header(packet_info *pinfo, proto_item *item, unsigned value, const char *known);
void note_unknown_header_type(packet_info *pinfo, proto_item *item, unsigned value, const char *known);
void note_unknown_header_subtype(packet_info *pinfo, proto_item *item, unsigned value, const char *known);
// `present` bytes stand behind the header where the payload length declares fewer.
void note_payload_long(packet_info *pinfo, proto_item *item, int present);
