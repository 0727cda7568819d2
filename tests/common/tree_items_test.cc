// The suite's proto_tree_add_item (its::add_item) against the host's, through a probe plug-in that
// adds the same items with one or the other: every pass must print the same, the items' flags and
// the exceptions of bytes the capture lacks included. The fields are those it adds with
// proto_tree_add_uint and proto_tree_add_uint64 on a value it read (unsigned ones of each size,
// with and without a bit mask, on fewer bytes than their size) and those it hands to the host's
// proto_tree_add_item (signed, boolean, link-layer address, no value, little-endian).
#include <random>
#include <string>
#include <vector>

#include "routine_comparison.h"

namespace its::test {
namespace {

constexpr uint16_t kProbePort = 40406;
constexpr size_t kPayloadLength = 30;
// Ethernet, IPv4 and UDP before the payload.
constexpr size_t kHeaders = 14 + 20 + 8;

std::vector<Bytes> frames() {
  std::vector<Bytes> all = {ipv4_udp(1234, kProbePort, Bytes(std::vector<uint8_t>(kPayloadLength, 0))),
                            ipv4_udp(1234, kProbePort, Bytes(std::vector<uint8_t>(kPayloadLength, 0xff)))};
  std::mt19937 random(20261226);
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> payload(kPayloadLength);
    for (auto &b : payload) b = static_cast<uint8_t>(random());
    all.push_back(ipv4_udp(1234, kProbePort, Bytes(payload)));
  }
  return all;
}

const std::vector<std::vector<std::string>> kPasses = passes_and({
    {"-r", "{pcap}", "-Y", "itemprobe.u16 > 100", "-T", "fields", "-e", "frame.number", "-e", "itemprobe.u16"},
    {"-r", "{pcap}", "-Y", "itemprobe.u8m == 1 || itemprobe.u64 > 0x8000000000000000", "-V"},
    {"-r", "{pcap}", "-Y", "itemprobe.u24 && _ws.malformed", "-T", "fields", "-e", "frame.number", "-e",
     "itemprobe.u24", "-e", "itemprobe.flags"},
});

class TreeItems : public ::testing::TestWithParam<size_t> {};

TEST_P(TreeItems, AddsWhatTheHostsProtoTreeAddItemAdds) {
  expect_prints_alike(TREE_ITEMS_PROBE_PLUGIN, "itemprobe.ours", GetParam(), kPasses, frames());
}

// Whole, without the payload, and cut within the items of each size and before the last ones the
// host adds.
INSTANTIATE_TEST_SUITE_P(WholeAndCut, TreeItems,
                         ::testing::Values(0, kHeaders, kHeaders + 2, kHeaders + 5, kHeaders + 9, kHeaders + 14,
                                           kHeaders + 20, kHeaders + 29));

}  // namespace
}  // namespace its::test
