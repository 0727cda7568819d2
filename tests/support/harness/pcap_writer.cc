/*
 * Writes frames into a capture file through two libpcap objects: a dead handle, which stands for
 * no device and supplies link type and snapshot length, and a dumper opened on it. Each exit after
 * opening closes the dumper before the handle.
 */
#include "pcap_writer.h"

#include <pcap/pcap.h>

#include <ctime>
#include <stdexcept>
#include <string>

namespace its::test {

void write_pcap(const std::string& path, const std::vector<Bytes>& frames, int linktype, size_t snaplen,
                const std::vector<int64_t>& times_us) {
  if (!times_us.empty() && times_us.size() != frames.size()) {
    throw std::invalid_argument("write_pcap: " + std::to_string(times_us.size()) + " times for " +
                                std::to_string(frames.size()) + " frames");
  }
  // Largest frame accepted: a longer one makes the loop throw, leaving the frames before it in the
  // file.
  constexpr int kLongestFrame = 262144;
  pcap_t* dead = pcap_open_dead(linktype, kLongestFrame);
  if (!dead) throw std::runtime_error("pcap_open_dead failed");
  pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
  if (!dumper) {
    // The error text lives inside the handle, so it is copied before pcap_close() frees it.
    std::string err = pcap_geterr(dead);
    pcap_close(dead);
    throw std::runtime_error("pcap_dump_open(" + path + "): " + err);
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].size() > static_cast<size_t>(kLongestFrame)) {
      pcap_dump_close(dumper);
      pcap_close(dead);
      throw std::invalid_argument("write_pcap: frame longer than the snapshot length");
    }
    pcap_pkthdr header{};
    if (times_us.empty()) {
      header.ts.tv_sec = static_cast<time_t>(1700000000 + i);  // fixed times keep the output reproducible
      header.ts.tv_usec = 0;
    } else {
      header.ts.tv_sec = static_cast<time_t>(times_us[i] / 1000000);
      header.ts.tv_usec = static_cast<suseconds_t>(times_us[i] % 1000000);
    }
    header.len = static_cast<bpf_u_int32>(frames[i].size());
    // With snaplen 60, a 100-byte frame gets caplen 60 and len 100; a 40-byte frame gets 40 for
    // both.
    header.caplen = snaplen > 0 && snaplen < frames[i].size() ? static_cast<bpf_u_int32>(snaplen) : header.len;
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frames[i].data());
  }
  // pcap_dump() returns nothing, so a failed write shows up here.
  const bool flushed = pcap_dump_flush(dumper) == 0;
  pcap_dump_close(dumper);
  pcap_close(dead);
  if (!flushed) throw std::runtime_error("write_pcap: could not write " + path);
}

}  // namespace its::test
