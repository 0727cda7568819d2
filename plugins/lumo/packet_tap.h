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
#include "station_address.h"

struct CommonHeaderSummary {
  unsigned next_header, type, subtype, header_length;
  const StationAddresses *stations;
};

void register_packet_tap();
void queue_packet_record(tvbuff_t *tvb, packet_info *pinfo);
void record_common_header(tvbuff_t *tvb, packet_info *pinfo, unsigned offset, const CommonHeaderSummary &ch);
// The record queued for the packet, for the decoders behind the common header to fill in
// (the secure trailer); nullptr when no statistic listens.
its_packet_record *queued_packet_record(packet_info *pinfo);
// Whether a statistic that reads the verification results of the record listens: then
// signed packets are verified also without a tree.
bool signature_results_wanted();

// Registered with the host as the plug-in's tap routine: the packets tree and the exports.
void register_lumo_statistics();
