// Tests of the harness itself, against the host's own dissectors and the harness probe plug-in.
#include "harness.h"

#include <pcap/pcap.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace its::test {
namespace {

// ---------------------------------------------------------------- Bytes

TEST(Bytes, AppendersAreBigEndian) {
  Bytes b;
  // Each appender returns the buffer, so calls chain. Negative numbers come out in two's
  // complement: i16(-2) gives fffe and i32(-3) gives fffffffd.
  b.u8(0x01).u16(0x0203).u24(0x040506).u32(0x0708090a).u64(0x0b0c0d0e0f101112).i16(-2).i32(-3);
  EXPECT_EQ(b.to_hex(), "0102030405060708090a0b0c0d0e0f101112fffefffffffd");
  // fill takes the count before the byte value, so fill(1, 0x7e) adds a single 7e. text adds the
  // characters with no terminator: "A" ends the dump as 41.
  b.append({0xaa}).append(Bytes{0xbb, 0xcc}).zeros(2).fill(1, 0x7e).text("A");
  EXPECT_EQ(b.to_hex(), "0102030405060708090a0b0c0d0e0f101112fffefffffffdaabbcc00007e41");
}

TEST(Bytes, HexIgnoresBlanksAndRejectsBadInput) {
  EXPECT_EQ(Bytes::hex("0a 0b0c\n0D"), (Bytes{0x0a, 0x0b, 0x0c, 0x0d}));
  EXPECT_EQ(Bytes::hex(""), Bytes{});
  // "0" and "0a0" have an odd number of digits. "zz" and "0x12" have an even number but hold
  // characters that are not hex digits, so a length check alone would let them pass.
  for (const char* bad : {"0", "0a0", "zz", "0x12"}) EXPECT_THROW(Bytes::hex(bad), std::invalid_argument) << bad;
}

TEST(Bytes, PrefixClampsAndIndexChecks) {
  const Bytes b{1, 2, 3};
  EXPECT_EQ(b.prefix(2), (Bytes{1, 2}));
  EXPECT_EQ(b.prefix(0).size(), 0u);
  // Asking for more than there is returns the whole buffer instead of throwing, unlike the index
  // operator below.
  EXPECT_EQ(b.prefix(9), b);
  Bytes c = b;
  c[1] = 9;
  EXPECT_EQ(c, (Bytes{1, 9, 3}));
  // Index 3 is one past the last of three bytes, the smallest index that has to be refused.
  EXPECT_THROW(c[3], std::out_of_range);
}

TEST(Bytes, EthernetAndIpv4UdpLayout) {
  // The Ethernet header is 14 bytes: destination address, source address, then the type. The later
  // offsets build on it: IPv4 starts at 14, UDP at 34 and the UDP payload at 42.
  const Bytes e = ethernet(0x8947, Bytes{0xde, 0xad});
  EXPECT_EQ(e.to_hex(), "020000000002020000000001" "8947" "dead");
  const Bytes u = ipv4_udp(1000, 2000, Bytes{0x55});
  ASSERT_EQ(u.size(), 14u + 20 + 8 + 1);
  // total length 29, UDP length 9, checksum over the header folds to 0xffff
  EXPECT_EQ(u.prefix(14 + 4).to_hex().substr(28), "4500001d");
  // The ten 16-bit words of the IPv4 header are added with the checksum field included. Folding
  // the carries back in must then give 0xffff, which is how a receiver verifies the header.
  uint32_t sum = 0;
  for (size_t i = 14; i < 34; i += 2) sum += static_cast<uint32_t>(u[i] << 8 | u[i + 1]);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  EXPECT_EQ(sum, 0xffffu);
  // From byte 34 on: ports 03e8 (1000) and 07d0 (2000), length 0009 (8 + 1) and checksum 0000,
  // which in UDP over IPv4 means that none was computed.
  EXPECT_EQ(Bytes(std::vector<uint8_t>(u.vec().begin() + 34, u.vec().end())).to_hex(), "03e807d000090000" "55");
}

// ---------------------------------------------------------------- BitWriter (hand-computed X.691 unaligned)

struct PerCase {
  // Printed when a case fails, since the loop below would otherwise not tell which row it was.
  const char* what;
  BitWriter writer;
  // Length before padding. It is kept apart from the hex text because bytes() fills the last byte
  // with zero bits, which hides a wrong bit count.
  size_t bits;
  const char* hex;
};

TEST(BitWriter, UnalignedEncodings) {
  // Worked rows: 256 in 0..256 has 257 possible values and so needs 9 bits, 100000000, padded to
  // 8000. -1 in -5..10 is sent as its offset from the lower bound, 4, in 4 bits, 0100, padded to
  // 40. Small number 64 is a 1 bit, the length octet 01 and the octet 40, which shifted by one bit
  // read 80a000.
  const PerCase cases[] = {
      {"bits 101", BitWriter().bits(5, 3), 3, "a0"},
      {"boolean true, false", BitWriter().boolean(true).boolean(false), 2, "80"},
      {"constrained 5 in 0..7: 3 bits", BitWriter().constrained(5, 0, 7), 3, "a0"},
      {"constrained, single value: 0 bits", BitWriter().constrained(7, 7, 7), 0, ""},
      {"constrained 255 in 0..255: 8 bits", BitWriter().constrained(255, 0, 255), 8, "ff"},
      {"constrained 256 in 0..256: 9 bits", BitWriter().constrained(256, 0, 256), 9, "8000"},
      {"constrained -1 in -5..10: offset 4 in 4 bits", BitWriter().constrained(-1, -5, 10), 4, "40"},
      {"constrained lat 900000001 in -900000000..900000001: 31 bits",
       BitWriter().constrained(900000001, -900000000, 900000001), 31, "d693a402"},
      {"constrained full int64 range", BitWriter().constrained(INT64_MIN, INT64_MIN, INT64_MAX), 64, "0000000000000000"},
      {"length 5", BitWriter().length(5), 8, "05"},
      {"length 127", BitWriter().length(127), 8, "7f"},
      {"length 128: '10' + 14 bits", BitWriter().length(128), 16, "8080"},
      {"length 16383", BitWriter().length(16383), 16, "bfff"},
      {"octets", BitWriter().bits(1, 1).octets(Bytes{0xff, 0x00}), 17, "ff8000"},
      {"ia5 \"AB\" SIZE(1..4): 2-bit length + 7 bits a char", BitWriter().ia5("AB", 1, 4), 16, "60c2"},
      {"ia5 \"AB\" SIZE(2): no length", BitWriter().ia5("AB", 2, 2), 14, "8308"},
      {"ia5 \"\" SIZE(0..255): 8-bit length", BitWriter().ia5("", 0, 255), 8, "00"},
      {"ia5 \"A\" SIZE(0..65536): general length", BitWriter().ia5("A", 0, 65536), 15, "0182"},
      {"small number 5", BitWriter().small_number(5), 7, "0a"},
      {"small number 64: '1' + length 1 + one octet", BitWriter().small_number(64), 17, "80a000"},
      {"mixed: optional bitmap, enum, length", BitWriter().bits(2, 2).constrained(3, 0, 3).length(1), 12, "b010"},
  };
  for (const auto& c : cases) {
    // Three bits 101 and the eight bits 10100000 both print as a0, so the hex comparison needs
    // this count beside it.
    EXPECT_EQ(c.writer.bit_count(), c.bits) << c.what;
    EXPECT_EQ(c.writer.bytes().to_hex(), c.hex) << c.what;
  }
}

TEST(BitWriter, RejectsValuesOutsideTheConstraint) {
  EXPECT_THROW(BitWriter().constrained(8, 0, 7), std::invalid_argument);
  // -6 lies one below the lower bound; an unchecked offset would be -1 and wrap to a huge unsigned
  // number.
  EXPECT_THROW(BitWriter().constrained(-6, -5, 10), std::invalid_argument);
  // The lower bound is above the upper one, so no value can fit, whatever is passed.
  EXPECT_THROW(BitWriter().constrained(0, 1, 0), std::invalid_argument);
  // 16383 is the largest length that the two-octet form with its 14 bits can carry. From 16384 on,
  // PER splits the content into fragments, which the writer refuses to encode.
  EXPECT_THROW(BitWriter().length(16384), std::invalid_argument);
  EXPECT_THROW(BitWriter().ia5("ABCDE", 1, 4), std::invalid_argument);
  // These are the two UTF-8 bytes of the degree sign. Their count fits SIZE(0..8), so the refusal
  // comes from the characters: both have the top bit set and do not fit into 7 bits.
  EXPECT_THROW(BitWriter().ia5("\xc2\xb0", 0, 8), std::invalid_argument);
  EXPECT_THROW(BitWriter().bits(0, 65), std::invalid_argument);
}

// ---------------------------------------------------------------- captures

TEST(WritePcap, RoundTripThroughLibpcap) {
  // The process id keeps test processes that run at the same time from writing to the same file.
  const std::string path = ::testing::TempDir() + "harness_roundtrip_" + std::to_string(getpid()) + ".pcap";
  // The sizes cover an ordinary short frame, an empty one, which must come back as a record of
  // length 0, and one of 1542 bytes (42 of headers and 1500 of payload).
  const std::vector<Bytes> frames = {ethernet(0x0800, Bytes{1, 2, 3}), Bytes{}, ipv4_udp(1, 2, Bytes{}.fill(1500, 7))};
  write_pcap(path, frames);
  char err[PCAP_ERRBUF_SIZE];
  pcap_t* p = pcap_open_offline(path.c_str(), err);
  ASSERT_NE(p, nullptr) << err;
  // Link type 1 is Ethernet, which write_pcap uses when the caller names no type.
  EXPECT_EQ(pcap_datalink(p), 1);
  std::vector<Bytes> read;
  pcap_pkthdr* h = nullptr;
  const u_char* data = nullptr;
  // pcap_next_ex returns 1 for each packet and a negative value at the end of the file or on an
  // error. Either one ends the loop; the comparison with the frames written shows whether records
  // were lost.
  while (pcap_next_ex(p, &h, &data) == 1) {
    EXPECT_EQ(h->caplen, h->len);
    // libpcap may reuse the packet buffer on the next call, so the bytes are copied out here.
    read.emplace_back(std::vector<uint8_t>(data, data + h->caplen));
  }
  pcap_close(p);
  std::filesystem::remove(path);
  EXPECT_EQ(read, frames);
}

TEST(WritePcap, SnapshotLengthCutsLongerFramesOnly) {
  const std::string path = ::testing::TempDir() + "harness_snaplen_" + std::to_string(getpid()) + ".pcap";
  // The last two arguments are the link type and the snapshot length. With a limit of 10 the three
  // frames are longer, shorter and exactly as long: the first is stored as 10 of 20 bytes, the
  // others whole.
  write_pcap(path, {Bytes{}.fill(20, 1), Bytes{}.fill(8, 2), Bytes{}.fill(10, 3)}, 1, 10);
  char err[PCAP_ERRBUF_SIZE];
  pcap_t* p = pcap_open_offline(path.c_str(), err);
  ASSERT_NE(p, nullptr) << err;
  std::vector<std::pair<bpf_u_int32, bpf_u_int32>> lengths;  // captured, on the wire
  pcap_pkthdr* h = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(p, &h, &data) == 1) lengths.emplace_back(h->caplen, h->len);
  pcap_close(p);
  std::filesystem::remove(path);
  EXPECT_EQ(lengths, (std::vector<std::pair<bpf_u_int32, bpf_u_int32>>{{10, 20}, {8, 8}, {10, 10}}));
}

TEST(WritePcap, FramesAtTheGivenTimes) {
  const std::string path = ::testing::TempDir() + "harness_times_" + std::to_string(getpid()) + ".pcap";
  // Microseconds since the epoch. The first two differ by a single microsecond and the last has
  // the largest possible fraction, so rounding or a wrong split into seconds and microseconds
  // would show.
  const std::vector<int64_t> times = {1700000000250000, 1700000000250001, 1700000100999999};
  write_pcap(path, {Bytes{1}, Bytes{2}, Bytes{3}}, 1, 0, times);
  char err[PCAP_ERRBUF_SIZE];
  pcap_t* p = pcap_open_offline(path.c_str(), err);
  ASSERT_NE(p, nullptr) << err;
  std::vector<int64_t> read;
  pcap_pkthdr* h = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(p, &h, &data) == 1) read.push_back(int64_t{h->ts.tv_sec} * 1000000 + h->ts.tv_usec);
  pcap_close(p);
  std::filesystem::remove(path);
  EXPECT_EQ(read, times);
  // Three times for one frame: the two lists must have the same length once times are given.
  EXPECT_THROW(write_pcap(path, {Bytes{1}}, 1, 0, times), std::invalid_argument);
}

TEST(WritePcap, OtherLinkTypeThroughTshark) {
  // DLT_RAW (12): the capture starts at the IPv4 header
  const Bytes eth = ipv4_udp(7, 9, Bytes{});
  // Drops the 14-byte Ethernet header, because a raw IP capture has no link layer.
  const Bytes ip(std::vector<uint8_t>(eth.vec().begin() + 14, eth.vec().end()));
  const std::string path = ::testing::TempDir() + "harness_raw_" + std::to_string(getpid()) + ".pcap";
  write_pcap(path, {ip, ip}, 12);
  // tshark_raw hands back exit status, stdout and stderr instead of throwing, so the test checks
  // each of them itself.
  const Output o = tshark_raw(RunOptions{{}, {}, {}, true},
                              {"-r", path, "-T", "fields", "-e", "frame.len", "-e", "ip.dst", "-e", "udp.dstport"});
  std::filesystem::remove(path);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // One line per frame with tabs between the fields. The frame length 28 is 20 bytes of IPv4
  // header plus 8 of UDP with no payload.
  EXPECT_EQ(o.out, "28\t127.0.0.2\t9\n28\t127.0.0.2\t9\n");
}

TEST(WritePcap, EmptyCaptureDecodesToNoFrames) {
  EXPECT_EQ(decode(std::vector<Bytes>{}, RunOptions{{}, {}, {}, true}).size(), 0u);
}

// ---------------------------------------------------------------- decoding with the host's dissectors

RunOptions host_only() {
  // exact is set while no plug-in is listed, so the host's dissectors work alone.
  // RegisteredFieldsColumns relies on this to see the probe's field disappear.
  RunOptions r;
  r.exact = true;
  return r;
}

const Decoded& host_group() {
  // Decoded on the first call and then shared, as each decode costs several tshark runs. If
  // decoding throws, the static stays uninitialised and the next test tries again. The order of
  // the frames matters, since tests check their numbers 1 and 3.
  static const Decoded d = decode_named(
      {
          {"udp", ipv4_udp(12345, 12346, Bytes{0x61, 0x62, 0x63, 0x64})},
          {"cut_ipv4", ethernet(0x0800, Bytes{0x45, 0x00, 0x00, 0x40})},  // IPv4 header cut after 4 bytes
          {"empty_udp", ipv4_udp(5, 6, Bytes{})},
      },
      RunOptions{{}, {"-o", "ip.check_checksum:TRUE"}, {}, true});
  return d;
}

TEST(Decode, FieldsOfAnIpv4UdpFrame) {
  const Frame& f = host_group()["udp"];
  ITS_TRACE_FRAME(f);
  EXPECT_EQ(f.number, 1);
  EXPECT_FIELD(f, "eth.type", "0x0800");
  EXPECT_FIELD(f, "ip.src", "127.0.0.1");
  EXPECT_FIELD(f, "ip.dst", "127.0.0.2");
  // Depends on the ip.check_checksum preference set in host_group(); without verification tshark
  // has no "Good" to report.
  EXPECT_SHOWNAME(f, "ip.checksum.status", "Header checksum status: Good");
  EXPECT_FIELD(f, "udp.srcport", "12345");
  EXPECT_FIELD_AT(f, "udp.srcport", 34, 2);
  EXPECT_FIELD_AT(f, "udp.dstport", 36, 2);
  // The value is the raw bytes in hex, not the displayed number: 000c is 12, the 8-byte UDP header
  // plus 4 bytes of payload.
  EXPECT_TRUE(field_value(f, "udp.length", "000c"));
  EXPECT_NO_FIELD(f, "tcp.srcport");
  EXPECT_FALSE(f.malformed());
  EXPECT_TRUE(f.experts().empty());
  EXPECT_EQ(f.find_all("udp.port").size(), 2u);  // hidden fields are kept
  EXPECT_TRUE(f.find("udp.port")->hidden);
  EXPECT_EQ(f.show("udp.dstport"), "12346");
  // A missing field gives an empty string rather than an error, so an empty result does not prove
  // that the field is there.
  EXPECT_EQ(f.show("no.such.field"), "");
}

TEST(Decode, TreeStructureAndParents) {
  const Frame& f = host_group()["udp"];
  const Field* udp = f.find("udp");
  ASSERT_NE(udp, nullptr);
  EXPECT_TRUE(udp->is_proto);
  EXPECT_EQ(udp->pos, 34);
  // The UDP node covers its 8-byte header, not the payload after it.
  EXPECT_EQ(udp->size, 8);
  const Field* port = udp->child("udp.srcport");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->parent, udp);
  // Protocols hang directly below the root of their frame; the root is a member of Frame, so its
  // address changes whenever a frame is copied or moved.
  EXPECT_EQ(udp->parent, &f.root);
  EXPECT_EQ(udp->find("ip.src"), nullptr);  // find looks below the node only
  const Field* dscp = f.find("ip.dsfield.dscp");
  ASSERT_NE(dscp, nullptr);
  EXPECT_EQ(dscp->parent->name, "ip.dsfield");
  EXPECT_EQ(dscp->parent->parent->name, "ip");
}

TEST(Decode, CopiesKeepTheirOwnParentLinks) {
  // Parent links are plain pointers into the tree. A copy that took them over unchanged would
  // point into the shared group, so they have to be set anew for the copy.
  Decoded copy = host_group();
  const Field* port = copy["udp"].find("udp.srcport");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->parent, copy["udp"].find("udp"));
  EXPECT_NE(port->parent, host_group()["udp"].find("udp"));
  // Moving is the harder case: child nodes may keep their addresses, but the root does not, so
  // links to the old root would dangle.
  Frame moved = std::move(copy.frames[0]);
  const Field* moved_port = moved.find("udp.srcport");
  ASSERT_NE(moved_port, nullptr);
  EXPECT_EQ(moved_port->parent, moved.find("udp"));
  EXPECT_EQ(moved.find("udp")->parent, &moved.root);
}

TEST(Decode, ColumnsInAllThreeRuns) {
  const Frame& f = host_group()["udp"];
  EXPECT_COLUMNS(f, "UDP", "12345 \xe2\x86\x92 12346 Len=4");  // the host writes U+2192 between the ports
  EXPECT_COLUMNS(host_group()["empty_udp"], "UDP", "5 \xe2\x86\x92 6 Len=0");
  EXPECT_EQ(host_group()["empty_udp"].number, 3);
}

TEST(Decode, TruncatedIpv4IsMalformed) {
  const Frame& f = host_group()["cut_ipv4"];
  ITS_TRACE_FRAME(f);
  EXPECT_TRUE(f.malformed());
  EXPECT_COLUMNS(f, "IPv4", "[Malformed Packet]");
  const auto experts = f.experts();
  // Fatal on purpose, because the lines below index both entries. The length error comes first:
  // the header claims 0x0040, or 64 bytes, while 4 are present.
  ASSERT_EQ(experts.size(), 2u);
  EXPECT_EQ(experts[0].name, "ip.bogus_ip_length");
  EXPECT_EQ(experts[0].severity, "Error");
  EXPECT_EQ(experts[0].group, "Protocol");
  EXPECT_EQ(experts[1].name, "_ws.malformed.expert");
  EXPECT_EQ(experts[1].message, "Malformed Packet (Exception occurred)");
  EXPECT_EQ(experts[1].group, "Malformed");
  EXPECT_TRUE(has_expert(f, "total length exceeds"));
}

TEST(Decode, DumpShowsTreeWithFilterNamesAndOffsets) {
  const std::string dump = host_group()["udp"].dump();
  EXPECT_NE(dump.find("Frame 1\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[UDP] [12345 \xe2\x86\x92 12346 Len=4]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("User Datagram Protocol, Src Port: 12345, Dst Port: 12346  {udp} [34+8]"), std::string::npos)
      << dump;
  EXPECT_EQ(dump.find("{udp.srcport}"), std::string::npos) << "carrier layers are shown as one line\n" << dump;
  // the full tree is there for Field::dump
  const std::string full = host_group()["udp"].root.dump();
  EXPECT_NE(full.find("    Source Port: 12345  {udp.srcport} [34+2]"), std::string::npos) << full;
  // Offset 36 is that of the destination port; udp.port occurs once for each of the two ports.
  EXPECT_NE(full.find("{udp.port} [36+2] (hidden)"), std::string::npos) << full;
}

TEST(Decode, AssertionsFailWithTheDump) {
  const Frame& f = host_group()["udp"];
  // The helpers return an AssertionResult instead of failing the test, so their failures can be
  // collected here and their messages examined.
  const struct {
    ::testing::AssertionResult result;
    const char* message_part;
  } failures[] = {
      {field_shows(f, "udp.srcport", "1"), "shows \"12345\", wanted \"1\""},
      {field_shows(f, "lumo.pl", "1"), "field lumo.pl missing"},
      {field_showname(f, "udp.srcport", "Source Port: 1"), "has showname \"Source Port: 12345\""},
      {field_value(f, "udp.srcport", "0001"), "has value \"3039\""},
      {field_at(f, "udp.srcport", 34, 4), "at [34+2], wanted [34+4]"},
      {has_field(f, "lumo"), "field lumo missing"},
      {no_field(f, "udp.srcport"), "present (show \"12345\")"},
      {has_expert(f, "anything"), "no expert item"},
      {columns_are(f, "UDP", "other"), "columns differ"},
  };
  for (const auto& x : failures) {
    EXPECT_FALSE(x.result) << x.message_part;
    const std::string msg = x.result.message();
    EXPECT_NE(msg.find(x.message_part), std::string::npos) << msg;
    // Each failure message must also carry the dump of the frame, recognised here by its UDP line,
    // so that a failed test can be understood from its log.
    EXPECT_NE(msg.find("{udp} [34+8]"), std::string::npos) << "dump missing in: " << msg;
  }
}

TEST(Decode, UnknownFrameNameThrowsWithTheNamesThereAre) {
  // The first name has a trailing blank, which the quotes in the message make visible. The second
  // case has frames but an empty list of names, and must say so instead of printing an empty list.
  const struct {
    Decoded decoded;
    std::string name, message;
  } cases[] = {
      {host_group(), "udp ", "no frame named \"udp \"; the frames are udp, cut_ipv4, empty_udp"},
      {Decoded{host_group().frames, {}, {}}, "udp", "no frame named \"udp\"; the frames have no names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      // The lookup itself should throw; the line after it runs only if it did not.
      c.decoded[c.name];
      FAIL() << "found a frame named \"" << c.name << "\"";
    } catch (const std::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Decode, OnlyFrameWantsExactlyOne) {
  EXPECT_THROW(only_frame(host_group()), std::out_of_range);
  EXPECT_THROW(only_frame(Decoded{}), std::out_of_range);
  // The number stays 3 although the frame is now alone: it is the position in the capture it came
  // from, not an index into the list.
  const Decoded one{{host_group()["empty_udp"]}, {}, {}};
  EXPECT_EQ(only_frame(one).number, 3);
}

TEST(Decode, TwoFramesOfOneNameThrow) {
  // A repeated name would make the lookup by name ambiguous, so it is refused with
  // invalid_argument, whereas an unknown name gives out_of_range.
  EXPECT_THROW(decode_named({{"udp", ipv4_udp(1, 2, Bytes{})}, {"udp", ipv4_udp(3, 4, Bytes{})}}, host_only()),
               std::invalid_argument);
}

TEST(Decode, TsharkComplaintsThrowWithCommandAndStderr) {
  try {
    decode({ipv4_udp(1, 2, Bytes{})}, RunOptions{{}, {"-o", "no_such_module.pref:1"}, {}, true});
    FAIL() << "decode() accepted an unknown preference";
  } catch (const std::runtime_error& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("no_such_module.pref"), std::string::npos) << msg;
    EXPECT_NE(msg.find("command: "), std::string::npos) << msg;
    EXPECT_NE(msg.find("tshark"), std::string::npos) << msg;
  }
}

TEST(Decode, UnknownPluginNameThrows) {
  EXPECT_THROW(decode({ipv4_udp(1, 2, Bytes{})}, RunOptions{{"no_such_plugin"}}), std::runtime_error);
}

// ---------------------------------------------------------------- the probe plug-in

RunOptions with_probe() {
  // The probe is given by path in plugin_files, and exact keeps the plug-ins of the build out of
  // the run.
  RunOptions r;
  r.exact = true;
  r.plugin_files = {probe_plugin_path()};
  return r;
}

const Decoded& probe_group() {
  // The destination port selects what the probe does: 40000 dissects normally and 40002 reads past
  // the end. Port 40001 is left out because it aborts tshark, which would lose the whole group.
  static const Decoded d = decode_named(
      {
          {"angle_and_text", ipv4_udp(1, 40000, Bytes{0x00, 0x7d}.text("Gr\xc3\xbc\xc3\x9f" "e \xc2\xb0"))},  // 12.5 degrees, "Grüße °"
          {"past_the_end", ipv4_udp(1, 40002, Bytes{0x01})},
      },
      with_probe());
  return d;
}

TEST(Probe, PlainRunsDissectWithoutTreeAndTwoPassesRevisit) {
  const Frame& f = probe_group()["angle_and_text"];
  ITS_TRACE_FRAME(f);
  EXPECT_EQ(f.protocol, "PRB");
  // The probe writes into the info column how it was called, so the three texts prove that the
  // runs differ: with a tree, without one, and on a second pass over a frame already visited.
  EXPECT_EQ(f.info, "tree");
  EXPECT_EQ(f.protocol_no_tree, "PRB");
  EXPECT_EQ(f.info_no_tree, "no tree");
  EXPECT_EQ(f.protocol_two_pass, "PRB");
  EXPECT_EQ(f.info_two_pass, "no tree visited");
}

TEST(Probe, Utf8SurvivesAndExpertIsParsed) {
  const Frame& f = probe_group()["angle_and_text"];
  EXPECT_SHOWNAME(f, "itsprobe.angle", "Angle: 12.5\xc2\xb0");
  // The bytes 00 7d are 125 tenths of a degree. The show attribute keeps that number, while the
  // showname above holds the formatted 12.5.
  EXPECT_FIELD(f, "itsprobe.angle", "125");
  EXPECT_FIELD(f, "itsprobe.text", "Gr\xc3\xbc\xc3\x9f" "e \xc2\xb0");
  // Offset 44 is 42 bytes of headers plus the 2-byte angle. The size counts bytes, not characters:
  // seven characters, three of them two bytes long in UTF-8, make 10.
  EXPECT_FIELD_AT(f, "itsprobe.text", 44, 10);
  const auto experts = f.experts();
  ASSERT_EQ(experts.size(), 1u) << f.dump();
  EXPECT_EQ(experts[0].name, "itsprobe.note");
  EXPECT_EQ(experts[0].message, "Probe was here");
  EXPECT_EQ(experts[0].severity, "Warning");
  EXPECT_EQ(experts[0].group, "Protocol");
  EXPECT_FALSE(f.malformed());
}

TEST(Probe, BoundsErrorKeepsItemsAndMarksMalformed) {
  const Frame& f = probe_group()["past_the_end"];
  ITS_TRACE_FRAME(f);
  EXPECT_TRUE(f.malformed());
  // What was added to the tree before the bounds error has to remain in it.
  EXPECT_HAS_FIELD(f, "itsprobe");
  EXPECT_EQ(f.protocol_no_tree, "PRB");
  // Searched for as a part, since the column may hold text that was set before the error.
  EXPECT_NE(f.info_no_tree.find("[Malformed Packet]"), std::string::npos);
}

TEST(Probe, DissectorBugAbortsAndFailsDecode) {
  try {
    // With the variable checked below, a failed dissector assertion makes tshark abort instead of
    // noting the bug in the tree and going on. That end by a signal is what decode() turns into an
    // exception.
    decode({ipv4_udp(1, 40001, Bytes{0})}, with_probe());
    FAIL() << "a failed dissector assertion went unnoticed";
  } catch (const std::runtime_error& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("killed by a signal"), std::string::npos) << msg;
    EXPECT_NE(msg.find("WIRESHARK_ABORT_ON_DISSECTOR_BUG=1"), std::string::npos) << msg;
  }
}

TEST(Probe, RegisteredFieldsColumns) {
  const auto fields = registered_fields(with_probe());
  const Registered* angle = find_registered(fields, "itsprobe.angle");
  ASSERT_NE(angle, nullptr);
  EXPECT_EQ(angle->label, "Angle");
  EXPECT_EQ(angle->type, "FT_UINT16");
  EXPECT_EQ(angle->parent, "itsprobe");
  EXPECT_EQ(angle->display, "BASE_DEC");
  EXPECT_EQ(angle->mask, "0x0");
  EXPECT_EQ(angle->blurb, "Tenths of a degree");
  const Registered* text = find_registered(fields, "itsprobe.text");
  ASSERT_NE(text, nullptr);
  // An empty description must come back as an empty string without disturbing the other columns.
  EXPECT_EQ(text->blurb, "");
  // Cross-check: without the probe the field is unknown, so the matches above come from the
  // plug-in and not from the host.
  EXPECT_EQ(find_registered(registered_fields(host_only()), "itsprobe.angle"), nullptr);
}

TEST(Probe, InstalledAsPersonalPlugin) {
  const auto plugins = loaded_plugins(with_probe());
  const LoadedPlugin* probe = nullptr;
  // Taken by reference, so that the pointer kept below refers to the element in the list, which
  // outlives the loop, and not to a copy.
  for (auto& p : plugins) {
    if (p.name == "itsprobe.so") probe = &p;
  }
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->version, "0.0.1");
  EXPECT_EQ(probe->type, "dissector");
  // rfind with position 0 tests for a prefix. It shows that the plug-in was loaded from the
  // temporary directory of the run, not from a copy installed on the host.
  EXPECT_EQ(probe->path.rfind("/tmp/its-test-", 0), 0u) << probe->path;
  const auto protocols = registered_protocols(with_probe());
  EXPECT_NE(std::find(protocols.begin(), protocols.end(), "Harness Probe\tPROBE\titsprobe"), protocols.end());
}

TEST(Probe, ConflictingRegistrationIsVisibleInRawRun) {
  // The same plug-in twice under two names registers its protocol twice.
  const std::string copy = ::testing::TempDir() + "itsprobe_twice_" + std::to_string(getpid()) + ".so";
  std::filesystem::copy_file(probe_plugin_path(), copy, std::filesystem::copy_options::overwrite_existing);
  RunOptions r = with_probe();
  r.plugin_files.push_back(copy);
  const Output o = tshark_raw(r, {"-G", "protocols"});
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("Duplicate protocol name \"Harness Probe\""), std::string::npos) << o.err;
  // The same run through tshark_lines must throw, where tshark_raw leaves the judgement to its
  // caller.
  EXPECT_THROW(tshark_lines(r, {"-G", "protocols"}), std::runtime_error);
  // Removed last, because both runs above need the file in place to install it.
  std::filesystem::remove(copy);
}

// ---------------------------------------------------------------- the build's own plug-ins

TEST(Plugins, DefaultSetIsEveryBuiltPluginButTheLegacyBuild) {
  const auto loaded = loaded_plugins();
  for (auto& name : built_plugins()) {
    bool found = false;
    for (auto& p : loaded) found = found || p.name == name + ".so";
    // Checks both directions at once: each built plug-in must be loaded, except "veka", which must
    // not be.
    EXPECT_EQ(found, name != "veka") << name;
  }
}

}  // namespace
}  // namespace its::test
