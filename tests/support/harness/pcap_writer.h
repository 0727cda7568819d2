// Captures written with libpcap.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bytes.h"

namespace its::test {

// Writes frames with libpcap (pcap_open_dead + pcap_dump_open). Throws on failure. A frame
// longer than `snaplen` (0: none) is captured cut to it and keeps its length on the wire.
void write_pcap(const std::string& path, const std::vector<Bytes>& frames, int linktype = 1 /*DLT_EN10MB*/,
                size_t snaplen = 0);

}  // namespace its::test
