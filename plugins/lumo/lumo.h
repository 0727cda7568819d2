// Pieces of the GeoNetworking plug-in that its layer modules share.
#pragma once

#include <epan/packet.h>

#include <cstdint>

extern int proto_lumo;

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
