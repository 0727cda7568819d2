// Position vectors, sequenced source and geographic area, and the rendered values
// (coordinates, elevation) that the security envelope reuses.
#pragma once

#include <epan/packet.h>

// Fields of the geographic area that the security envelope's locations reuse.
extern int hf_lumo_area_lat;
extern int hf_lumo_area_long;
extern int hf_lumo_area_elev;

unsigned dissect_long_position_vector(tvbuff_t *tvb, proto_tree *tree, unsigned offset);
unsigned dissect_short_position_vector(tvbuff_t *tvb, proto_tree *tree, unsigned offset);
unsigned dissect_sequenced_source(tvbuff_t *tvb, proto_tree *tree, unsigned offset);
unsigned dissect_geo_area(tvbuff_t *tvb, proto_tree *tree, unsigned offset);
// Requested LUMO address of a location service request, expandable with subtree `ett`.
unsigned dissect_requested_address(tvbuff_t *tvb, proto_tree *tree, unsigned offset, int ett);

// Signed 32-bit coordinate in 1/10 micro-degree at `offset`, shown by the coordinate rule.
void add_latitude(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset);
void add_longitude(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset);
// Unsigned 16-bit elevation in metres at `offset`: "%d meter(s)".
void add_elevation(proto_tree *tree, int hf, tvbuff_t *tvb, unsigned offset);
