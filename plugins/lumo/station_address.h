// Stations as addresses: the LUMO address as an address type of the host, the packet's network
// source and destination, and the fields the Source and Destination columns filter on.
#pragma once

#include <epan/packet.h>

// The address type "LUMO address" and the fields lumo.src, lumo.dst and lumo.addr.
void register_station_address();

// The host's number of the address type (-1 before registration).
int station_address_type();

// Where a packet names its stations: the LUMO addresses of its source and its destination,
// each AT_NONE when the header has none or the capture ends before it.
struct StationAddresses {
  address source, destination;
};

// The addresses of the 8 bytes at `source` and at `destination` (-1 for none) that were captured.
StationAddresses station_addresses(tvbuff_t *tvb, int source, int destination);

// Makes them the packet's network and current source and destination, as the network layers
// of the host do: the Source and Destination columns show them, and the link-layer addresses
// stay in the hardware columns. A missing one leaves what the link layer set.
void set_packet_addresses(packet_info *pinfo, const StationAddresses &stations);

// The hidden items that the columns' filters and the conversation and endpoint filters name,
// over the address bytes at `source` and `destination`.
void add_station_address_items(proto_tree *tree, tvbuff_t *tvb, const StationAddresses &stations, int source,
                               int destination);
