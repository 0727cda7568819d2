// The conversation and endpoint tables of GeoNetworking stations (Statistics > Conversations
// and Endpoints, tshark -z conv,lumo and -z endpoints,lumo), read from the packet tap.
#pragma once

void register_station_tables();
