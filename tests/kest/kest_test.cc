// Basic Transport Protocol over GeoNetworking: both header kinds, dispatch by destination
// port, the "data" fallback and short buffers.
#include <gtest/gtest.h>

#include "gn_builder.h"
#include "harness.h"

namespace {

using namespace its::test;
using namespace its::test::gn;

// Builds five frames with a transport header behind a TSB single-hop packet, decodes them together
// and checks how the header is shown and who receives the bytes after it. frames() keeps the
// result in a static, so the tests pick frames by index and depend on the order of the list. A
// probe plug-in acts as the receiver and reports the key and lengths it was called with. The last
// two tests make their own runs, to check the registration and a start without GeoNetworking.
constexpr int kTransport = 14 + 4 + 36;  // Ethernet, basic header, TSB single-hop headers

its::test::Run with_port_probe() { return {{"lumo", "kest"}, {}, {PORT_PROBE_PLUGIN}}; }

// Both kinds are four bytes long and differ in the second half only: kind A puts the source port
// there, kind B the destination port info. The caller picks the kind through the next header given
// to frame().
Bytes transport(uint16_t dport, uint16_t second, const Bytes& payload = {}) {
  return Bytes().u16(dport).u16(second).append(payload);
}

const Decoded& frames() {
  static const Decoded d = decode_named(
      {
          {"kind a", frame(kKestA, kTsb, 0, transport(2001, 0, Bytes{1, 2, 3}))},  // to a bound port
          {"kind b", frame(kKestB, kTsb, 0, transport(2002, 0x1234, Bytes{9, 9}))},  // to a bound port
          {"4 bytes", frame(kKestB, kTsb, 0, transport(2001, 0))},
          {"3 bytes", frame(kKestA, kTsb, 0, Bytes{0x07, 0xd1, 0x00})},
          {"unbound port", frame(kKestA, kTsb, 0, transport(4711, 7, Bytes{5, 6, 7, 8}))},
      },
      with_port_probe());
  return d;
}

TEST(Kest, KindAShowsSourcePortAndDispatchesByDestination) {
  const Frame& f = frames()["kind a"];
  ITS_TRACE_FRAME(f);
  ASSERT_TRUE(has_field(f, "kest"));
  EXPECT_EQ(f.find("kest")->showname, "Basic Transport Protocol (Type A)");
  EXPECT_FIELD_AT(f, "kest", kTransport, 4);
  EXPECT_EQ(f.find("kest")->parent, &f.root) << "transport item beside the GeoNetworking item";
  EXPECT_SHOWNAME(f, "kest.dport", "Destination Port: 2001");
  EXPECT_FIELD_AT(f, "kest.dport", kTransport, 2);
  EXPECT_SHOWNAME(f, "kest.sport", "Source Port: 0");
  EXPECT_FIELD_AT(f, "kest.sport", kTransport + 2, 2);
  EXPECT_NO_FIELD(f, "kest.dportinfo");
  EXPECT_FIELD(f, "portprobe.key", "2001");
  EXPECT_FIELD(f, "portprobe.reported", "3");
  EXPECT_EQ(f.find("portprobe")->parent, &f.root) << "message item at the transport item's level";
  EXPECT_COLUMNS(f, "KEST", "Type A <portprobe 2001>");
}

TEST(Kest, KindBShowsDestinationPortInfo) {
  const Frame& f = frames()["kind b"];
  ITS_TRACE_FRAME(f);
  EXPECT_EQ(f.find("kest")->showname, "Basic Transport Protocol (Type B)");
  EXPECT_SHOWNAME(f, "kest.dport", "Destination Port: 2002");
  EXPECT_SHOWNAME(f, "kest.dportinfo", "Destination Port Info: 4660");
  EXPECT_NO_FIELD(f, "kest.sport");
  EXPECT_FIELD(f, "portprobe.key", "2002");
  EXPECT_COLUMNS(f, "KEST", "Type B <portprobe 2002>");
}

TEST(Kest, ExactlyFourBytesDispatchesAnEmptyPayload) {
  const Frame& f = frames()["4 bytes"];
  ITS_TRACE_FRAME(f);
  EXPECT_HAS_FIELD(f, "kest.dport");
  EXPECT_FIELD(f, "portprobe.captured", "0");
  EXPECT_FIELD(f, "portprobe.reported", "0");
  EXPECT_FALSE(f.malformed());
}

TEST(Kest, ThreeBytesAreLeftToGeoNetworkingsDataFallback) {
  const Frame& f = frames()["3 bytes"];
  ITS_TRACE_FRAME(f);
  EXPECT_NO_FIELD(f, "kest");
  EXPECT_HAS_FIELD(f, "data.data");
  EXPECT_COLUMNS(f, "GeoNetworking", "TSB Single Hop");
}

TEST(Kest, UnboundPortGoesToData) {
  const Frame& f = frames()["unbound port"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "kest.sport", "Source Port: 7");
  ASSERT_TRUE(has_field(f, "data.data"));
  EXPECT_FIELD_AT(f, "data.data", kTransport + 4, 4);
  EXPECT_NO_FIELD(f, "portprobe");
  EXPECT_COLUMNS(f, "KEST", "Type A");
}

TEST(Kest, Registration) {
  const auto all = registered_fields({{"lumo", "kest"}});
  const struct {
    const char *abbrev, *label;
  } rows[] = {
      {"kest.dport", "Destination Port"}, {"kest.dportinfo", "Destination Port Info"}, {"kest.sport", "Source Port"}};
  int ours = 0;
  for (const auto& r : all) {
    // Counts kest's own fields apart from the protocol entry. The lookups below would not notice a
    // fourth field; this count does.
    if (r.parent == "kest" && r.abbrev != "kest") ++ours;
  }
  EXPECT_EQ(ours, 3);
  for (const auto& row : rows) {
    const Registered* r = find_registered(all, row.abbrev);
    ASSERT_NE(r, nullptr) << row.abbrev;
    EXPECT_EQ(r->label, row.label);
    EXPECT_EQ(r->type, "FT_UINT16");
    EXPECT_EQ(r->display, "BASE_DEC");
    EXPECT_EQ(r->blurb, "");
  }
  bool plugin = false;
  for (const auto& l : tshark_lines({{"lumo", "kest"}}, {"-G", "plugins"})) {
    // rfind at position 0 is a prefix test. The version must stand between tabs, so 11.0.0 would
    // not pass.
    if (l.rfind("kest.so", 0) == 0) plugin = l.find("\t1.0.0\t") != std::string::npos;
  }
  EXPECT_TRUE(plugin);
}

TEST(Kest, LoadsSilentlyWithoutGeoNetworking) {
  // tshark fails the decode on any start-up complaint, so decoding is the check.
  const Decoded d = decode(ethernet(0x0800, Bytes().zeros(20)), {{"kest"}});
  EXPECT_EQ(d.size(), 1u);
}

}  // namespace
