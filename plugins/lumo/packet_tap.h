// The GeoNetworking tap and the packets-by-header tree on it.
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

// Registered with the host as the plug-in's tap routine: the packets tree and the exports.
void register_lumo_statistics();
