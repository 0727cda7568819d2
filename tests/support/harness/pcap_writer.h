// Captures written with libpcap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace its::test {

// Writes frames with libpcap (pcap_open_dead + pcap_dump_open). Throws on failure. A frame
// longer than `snaplen` (0: none) is captured cut to it and keeps its length on the wire.
// Frame i is captured at times_us[i] (microseconds since the epoch), or, without times, one
// second after the frame before it, the first at 1700000000 s.
void write_pcap(const std::string& path, const std::vector<Bytes>& frames, int linktype = 1 /*DLT_EN10MB*/,
                size_t snaplen = 0, const std::vector<int64_t>& times_us = {});

}  // namespace its::test
