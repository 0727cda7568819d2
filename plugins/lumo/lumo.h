// Pieces of the GeoNetworking plug-in that its layer modules share.
#pragma once

#include <epan/packet.h>

#include <cstdint>

extern int proto_lumo;

// The basic header of the packet being decoded, which the common header behind it reads too:
// for a secured packet that header lies outside the buffer the common header is decoded from.
// Set by the entry before it decodes anything behind the basic header.
struct BasicHeaderFacts {
  unsigned next_header;
  unsigned lifetime_ms;
  unsigned hop_limit;  // the remaining hop limit
};
const BasicHeaderFacts &current_basic_header();

// Where the blocks of a packet-type header lie, counted from its first byte; -1 for a block
// the header does not have.
struct PacketLayout {
  int sequence_number = -1;
  int source = -1;       // the source long position vector
  int destination = -1;  // the destination short position vector
  int requested = -1;    // the requested LUMO address of a location service request
};
PacketLayout packet_layout(unsigned type, unsigned subtype);

// Common header and packet-type header at `offset`, payload handed on through "lumo.nh".
// Returns header length + payload length, or 0 when the buffer holds fewer than 8 bytes.
unsigned dissect_common_header(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset);

// Secured packet behind the basic header; returns the offset reached.
unsigned dissect_secured_packet(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset);

// Texts of a header type and subtype, for the statistics ("Unknown" for values without one).
const char *header_type_text(unsigned type);
const char *header_subtype_text(unsigned type, unsigned subtype);

// Each layer module registers its own fields, subtrees and expert items under proto_lumo.
void register_common_header_fields();
void register_position_fields();
void register_security_fields();

// Finds the tables and dissectors the common-header decoder hands payloads to (at hand-off).
void lookup_common_header_tables();
