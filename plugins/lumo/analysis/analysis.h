// Wireshark's kind of analysis for GeoNetworking: location service requests paired with their
// replies, and copies of a packet marked as duplicates or as forwarded copies.
//
// Learnt in the first pass over the capture only, for every frame with and without a tree, and
// kept in the frame's data, so that every later visit (the second pass of tshark -2, the GUI
// going back to a frame) shows the same. What a later frame brings (the reply of a request) is
// known from the first pass on: a request shows its reply, or "No response seen", only on a
// later visit, as the host's own request and response analysis does.
#pragma once

#include <epan/packet.h>

#include <cstdint>

#include "lumo/station_address.h"

namespace lumo::analysis {

// What the analysis reads of one packet, from the basic header and the headers behind it.
struct PacketFacts {
  const StationAddresses *stations;
  unsigned header_type, header_subtype;
  bool sequenced;            // the packet-type header carries a sequence number
  std::uint16_t sequence;
  bool has_requested;        // a location service request whose requested address was captured
  std::uint64_t requested;
  unsigned lifetime_ms;      // of the basic header
  unsigned hop_limit;        // the basic header's remaining hop limit
};

void register_packet_analysis();

// The packet against what came before it, in the first pass over the capture only.
void learn_packet(packet_info *pinfo, const PacketFacts &facts);

// What is kept for the frame: generated items under `tree` when `items` (the tree is shown, or
// filtered on), expert infos also without them when they are wanted.
void show_packet_analysis(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, bool items);

}  // namespace lumo::analysis
