// The GeoNetworking tap and the statistics on it: the packets by header, the stations, and
// their tracks as GeoJSON.
//
// While a statistic listens, the entry queues one its_packet_record per packet right behind
// the basic header, before anything further is read, so that a frame damaged further on is
// still counted; the common-header decoder then fills in the header it reads (for a secured
// packet, the inner one). The record is read only once the whole frame is dissected. With
// no listener neither step does anything but ask the host.
#pragma once

#include <epan/packet.h>

#include "common/its_taps.h"

struct CommonHeaderSummary {
  unsigned next_header, type, subtype, header_length;
};

void register_packet_tap();
void queue_packet_record(tvbuff_t *tvb, packet_info *pinfo);
void record_common_header(tvbuff_t *tvb, packet_info *pinfo, unsigned offset, const CommonHeaderSummary &ch);

// Registered with the host as the plug-in's tap routine.
void register_lumo_statistics();

namespace lumo::stats {

// A station as the statistics name it: its LUMO address with its station type.
void station_name(char *out, std::size_t size, const its_packet_record &record);
// The GeoJSON statistic ("-z lumo.geojson[,filter]"), in tracks.cc.
void register_tracks();
// The message rows ("-z lumo.rows[,filter]"), in rows.cc.
void register_rows();

// The filter of a "-z <name>[,filter]" argument, nullptr for none.
const char *argument_filter(const char *argument, const char *name);
// Ends tshark as the host's own statistics do when their filter does not compile.
[[noreturn]] void refuse_listener(const char *name, GString *error);

}  // namespace lumo::stats
