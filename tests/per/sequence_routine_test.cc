// The suite's SEQUENCE, extension addition group and BOOLEAN routines against the host's, through
// a probe plug-in that runs one or the other on the same bits: every pass must print the same,
// hidden items, expert infos and exceptions included. The cases are the groups the message
// modules have (a sequence of no root components and one group), at every start within a byte,
// with the group present and absent, more additions than known, a large count, open types longer
// and shorter than their content or than the bytes, long lengths, flags in the root and in a
// group, whole and cut by the capture.
#include <random>
#include <string>
#include <vector>

#include "routine_comparison.h"

namespace its::test {
namespace {

enum Table : uint8_t {
  kOptionalGroup = 0,
  kMandatoryGroup = 1,
  kRootAndGroup = 2,
  kNestedGroup = 3,
  kFlagsAndGroup = 4,
  kFlagGroup = 5,
  kTables = 6
};

struct SequenceCase {
  int start;  // bit of the payload where the sequence begins
  Table table;
  Bytes bits;
};

constexpr uint16_t kProbePort = 40405;

Bytes frame_of(const SequenceCase &c) {
  Bytes payload;
  payload.u8(static_cast<uint8_t>(c.start)).u8(c.table).append(c.bits);
  return ipv4_udp(1234, kProbePort, payload);
}

// The bits of `value` (`count` of them, most significant first) from bit `start` of `bytes`.
void put_bits(std::vector<uint8_t> &bytes, int start, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    const int bit = start + i;
    if (static_cast<size_t>(bit / 8) >= bytes.size()) bytes.resize(bit / 8 + 1);
    if ((value >> (count - 1 - i)) & 1) bytes[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  }
}

// Extension bit set, a small count of `count` additions, their presence bits, then one open type
// of `length` octets whose content begins with `content` (`content_bits` bits).
SequenceCase extended(int start, Table table, int count, uint64_t presence, int length, uint64_t content,
                      int content_bits, int pad_bytes = 0) {
  std::vector<uint8_t> bytes;
  int bit = start;
  put_bits(bytes, bit, 1, 1), bit += 1;
  if (table == kRootAndGroup) put_bits(bytes, bit, 1, 1), bit += 1, put_bits(bytes, bit, 3, 3), bit += 3;
  if (table == kFlagsAndGroup) put_bits(bytes, bit, 0b11, 2), bit += 2;  // the root's flag, present and set
  put_bits(bytes, bit, 0, 1), bit += 1;
  put_bits(bytes, bit, static_cast<uint64_t>(count - 1), 6), bit += 6;
  put_bits(bytes, bit, presence, count), bit += count;
  if (presence != 0) {
    put_bits(bytes, bit, static_cast<uint64_t>(length), 8), bit += 8;
    put_bits(bytes, bit, content, content_bits), bit += content_bits;
  }
  bytes.resize(bytes.size() + static_cast<size_t>(pad_bytes));
  return {start, table, Bytes(bytes)};
}

std::vector<SequenceCase> cases() {
  std::vector<SequenceCase> all;
  for (int start = 0; start < 10; ++start) {
    all.push_back(extended(start, kOptionalGroup, 1, 1, 1, 0b1011, 4, 1));     // group with its component
    all.push_back(extended(start, kOptionalGroup, 1, 1, 1, 0b0, 1, 1));        // group without it
    all.push_back(extended(start, kOptionalGroup, 1, 0, 0, 0, 0, 1));          // group absent
    all.push_back(extended(start, kMandatoryGroup, 1, 1, 2, 0xabcd, 16, 1));   // on whole octets
    all.push_back(extended(start, kRootAndGroup, 1, 1, 1, 0b1001, 4, 1));      // after a root component
    all.push_back(extended(start, kOptionalGroup, 2, 0b11, 1, 0b1011, 4, 3));  // an unknown addition
    all.push_back(extended(start, kOptionalGroup, 2, 0b10, 1, 0b1011, 4, 3));  // an unknown one absent
    all.push_back(extended(start, kOptionalGroup, 1, 1, 3, 0b1011, 4, 4));     // open type longer
    all.push_back(extended(start, kOptionalGroup, 1, 1, 0, 0b1011, 4, 1));     // open type empty
    all.push_back(extended(start, kMandatoryGroup, 1, 1, 1, 0xabcd, 16, 1));   // open type shorter
    all.push_back(extended(start, kOptionalGroup, 1, 1, 200, 0b1011, 4, 2));   // length past the capture
    all.push_back(extended(start, kOptionalGroup, 1, 1, 0x81, 0x0180, 12, 200));  // a long length
    all.push_back(extended(start, kOptionalGroup, 1, 1, 1, 0b1011, 4));        // content ends the bytes
    all.push_back(extended(start, kOptionalGroup, 1, 1, 3, 0b1011, 4));        // open type past the bytes
    all.push_back(extended(start, kMandatoryGroup, 1, 1, 5, 0xabcd, 16, 1));  // and past them by more
    all.push_back(extended(start, kFlagGroup, 1, 1, 1, 0b11011, 5, 1));       // a flag and a component
    all.push_back(extended(start, kFlagGroup, 1, 1, 1, 0b00, 2, 1));          // a clear flag alone
    all.push_back(extended(start, kFlagGroup, 1, 1, 1, 0b1, 1));              // the flag ends the bytes
    all.push_back(extended(start, kFlagsAndGroup, 1, 1, 1, 0b01011, 5, 1));   // flags in root and group
  }
  // A large count of additions (small number bit set).
  all.push_back({0, kOptionalGroup, Bytes::hex("a0408000")});
  // A group holding a sequence of one known group, with one, two and a large count of additions.
  for (const char *content : {"80 81 c0 40 6c 00", "80 81 c0 e0 36 00", "80 81 60 40 00"}) {
    all.push_back({0, kNestedGroup, Bytes::hex(content)});
  }
  std::mt19937 random(20261226);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> bits(random() % 8);
    for (auto &b : bits) b = static_cast<uint8_t>(random());
    if (!bits.empty()) bits[0] |= 0x80;
    if (bits.size() > 1 && random() % 2 == 0) bits[0] &= 0xbf, bits[1] &= 0x01;  // small count of one
    all.push_back({0, static_cast<Table>(random() % kTables), Bytes(bits)});
  }
  return all;
}

const std::vector<std::vector<std::string>> kPasses = passes_and({
    {"-r", "{pcap}", "-Y", "seqprobe.small", "-T", "fields", "-e", "frame.number", "-e", "seqprobe.small"},
    {"-r", "{pcap}", "-Y", "per.open_type_length", "-T", "fields", "-e", "frame.number", "-e", "_ws.expert"},
    {"-r", "{pcap}", "-Y", "seqprobe.exception", "-T", "fields", "-e", "frame.number", "-e", "seqprobe.exception"},
    {"-r", "{pcap}", "-Y", "seqprobe.flag", "-T", "fields", "-e", "frame.number", "-e", "seqprobe.flag"},
    {"-r", "{pcap}", "-q", "-z", "expert"},
});

class SequenceRoutine : public ::testing::TestWithParam<size_t> {};

TEST_P(SequenceRoutine, PrintsWhatTheHostsRoutinePrints) {
  std::vector<Bytes> frames;
  for (const SequenceCase &c : cases()) frames.push_back(frame_of(c));
  // Eth + IPv4 + UDP + the probe's header, then the first bytes of the bits only.
  expect_prints_alike(SEQUENCE_PROBE_PLUGIN, "seqprobe.ours", GetParam(), kPasses, frames);
}

INSTANTIATE_TEST_SUITE_P(WholeAndCut, SequenceRoutine, ::testing::Values(0, 44, 45, 46, 47, 48));

}  // namespace
}  // namespace its::test
