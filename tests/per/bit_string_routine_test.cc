// The suite's BIT STRING routine against the host's, through a probe plug-in that runs one or
// the other on the same bits: every pass must print the same, hidden items, data sources
// ("Bitstring tvb") and exceptions included. The cases are the sizes the message modules use
// plus bounds, starts and contents around them, whole and cut by the capture.
#include <random>
#include <string>
#include <vector>

#include "routine_comparison.h"

namespace its::test {
namespace {

// The probe's fields: a short name, a long one that still leaves its label room for the longest
// value, and one that leaves too little room for any (the text cut).
enum class Name { kShort, kLong, kLongest };

struct BitStringCase {
  int start;  // bit of the payload where the bit string begins
  int min_len, max_len;
  bool extensible;
  Bytes bits;
  Name name = Name::kShort;
};

constexpr uint16_t kProbePort = 40404;

Bytes frame_of(const BitStringCase &c) {
  Bytes payload;
  payload.u8(static_cast<uint8_t>(c.start)).u8(static_cast<uint8_t>(c.min_len)).u8(static_cast<uint8_t>(c.max_len));
  const int name_flag = c.name == Name::kLongest ? 4 : c.name == Name::kLong ? 2 : 0;
  payload.u8(static_cast<uint8_t>((c.extensible ? 1 : 0) | name_flag)).append(c.bits);
  return ipv4_udp(1234, kProbePort, payload);
}

// Sizes of the message modules' bit strings, and bounds the routine must hand to the host.
const std::vector<std::pair<int, int>> kSizes = {{2, 2},   {4, 4},   {7, 7},   {8, 8},   {10, 10}, {12, 12},
                                                 {16, 16}, {20, 20}, {1, 14},  {1, 1},   {3, 5},   {24, 24},
                                                 {32, 32}, {1, 32},  {0, 8},   {33, 33}, {1, 40},  {64, 64}};

std::vector<BitStringCase> cases() {
  std::vector<BitStringCase> all = {
      {0, 2, 2, false, Bytes::hex("80")},          // the host's own example: "10.. ...."
      {7, 2, 2, false, Bytes::hex("01ff")},        // across a byte boundary
      {0, 16, 16, false, Bytes::hex("abcd")},      // whole bytes on whole bytes: on the message
      {8, 8, 8, false, Bytes::hex("00cd")},
      {9, 16, 16, false, Bytes::hex("abcdef")},    // whole bytes off the byte boundary: a copy
      {0, 1, 14, false, Bytes::hex("f0ff")},       // length beyond the upper bound
      {4, 1, 14, false, Bytes::hex("07abcd")},     // length leaves the bits on a byte boundary
      {6, 1, 14, false, Bytes::hex("03ffff")},     // length across a byte boundary
      {0, 20, 20, false, Bytes::hex("abcd")},      // bits missing
      {0, 1, 14, false, Bytes{}},                  // length missing
      {0, 10, 10, true, Bytes::hex("4000ff")},     // extensible: extension bit clear
      {0, 10, 10, true, Bytes::hex("c000ff")},     // extension bit set
      {0, 32, 32, false, Bytes::hex("fedcba98"), Name::kLong},  // the longest value: just fits
      {3, 1, 14, false, Bytes::hex("07abcd"), Name::kLong},
      {0, 2, 2, false, Bytes::hex("80"), Name::kLongest},       // cut
      {5, 24, 24, false, Bytes::hex("0123456789"), Name::kLongest},
  };
  std::mt19937 random(20261225);
  for (int i = 0; i < 400; ++i) {
    const auto &[min_len, max_len] = kSizes[random() % kSizes.size()];
    std::vector<uint8_t> bits(random() % 12);
    for (auto &b : bits) b = static_cast<uint8_t>(random());
    all.push_back({static_cast<int>(random() % 48), min_len, max_len, random() % 10 == 0, Bytes(bits)});
  }
  return all;
}

const std::vector<std::vector<std::string>> kPasses = passes_and({
    {"-r", "{pcap}", "-Y", "bitprobe.bits", "-T", "fields", "-e", "frame.number", "-e", "bitprobe.bits"},
    {"-r", "{pcap}", "-Y", "per.bit_string_length > 8", "-T", "fields", "-e", "frame.number", "-e", "_ws.expert"},
    {"-r", "{pcap}", "-Y", "bitprobe.exception", "-T", "fields", "-e", "frame.number", "-e", "bitprobe.exception"},
});

class BitStringRoutine : public ::testing::TestWithParam<size_t> {};

TEST_P(BitStringRoutine, PrintsWhatTheHostsRoutinePrints) {
  std::vector<Bytes> frames;
  for (const BitStringCase &c : cases()) frames.push_back(frame_of(c));
  // Eth + IPv4 + UDP + the probe's header, then the first bytes of the bits only.
  expect_prints_alike(BIT_STRING_PROBE_PLUGIN, "bitprobe.ours", GetParam(), kPasses, frames);
}

INSTANTIATE_TEST_SUITE_P(WholeAndCut, BitStringRoutine, ::testing::Values(0, 47, 48, 49));

}  // namespace
}  // namespace its::test
