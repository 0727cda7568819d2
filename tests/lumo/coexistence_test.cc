// Living beside the host's own GeoNetworking dissector: the versions this suite does not
// decode read exactly as they do without it, and GeoNetworking carried in UDP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"
#include "sample_messages.h"

namespace {

using namespace its::test;
using namespace its::test::gn;

constexpr int kEth = 14;
constexpr uint16_t kCamPort = 2001;

// A TSB single-hop frame with a transport header of kind B and a CAM, under another version
// of the basic header. The host's version 1 lays out this packet-type header in the same way.
Bytes cam_frame(uint8_t version) {
  Bytes f = tsb_kest_b(kCamPort, samples::vehicle_cam());
  f[kEth] = static_cast<uint8_t>(version << 4 | (f[kEth] & 0x0f));
  return f;
}

const Run& suite() {
  static const Run run{};
  return run;
}

const Run& host_alone() {
  static const Run run{{}, {}, {}, true};
  return run;
}

std::vector<std::string> protocol_chain(const Frame& f) {
  std::vector<std::string> chain;
  for (const Field& node : f.root.children) {
    if (node.is_proto) chain.push_back(node.name);
  }
  return chain;
}

// ---------------------------------------------------------------- versions for the host

const NamedFrames& other_versions() {
  static const NamedFrames frames{
      {"version 1", cam_frame(1)},
      {"version 2", cam_frame(2)},
      {"version 15", cam_frame(15)},
      {"bare version-1 basic header", ethernet(kEthertype, Bytes{0x11, 0x00, 0x1a, 0x01})},
  };
  return frames;
}

TEST(HostVersions, ReadExactlyAsWithoutTheSuite) {
  const Decoded with = decode_named(other_versions(), suite());
  const Decoded without = decode_named(other_versions(), host_alone());
  ASSERT_EQ(with.size(), without.size());
  for (const auto& [name, frame] : other_versions()) {
    const Frame& ours = with[name];
    const Frame& host = without[name];
    SCOPED_TRACE(testing::Message() << name << "\nwith the suite:\n"
                                    << ours.dump() << "\nwithout:\n" << host.dump());
    EXPECT_NO_FIELD(ours, "lumo");
    EXPECT_EQ(protocol_chain(ours), protocol_chain(host));
    EXPECT_EQ(ours.show("frame.protocols"), host.show("frame.protocols"));
    EXPECT_EQ(ours.root.dump(), host.root.dump());
    EXPECT_EQ(ours.protocol, host.protocol);
    EXPECT_EQ(ours.info, host.info);
    EXPECT_EQ(ours.protocol_no_tree, host.protocol_no_tree);
    EXPECT_EQ(ours.info_no_tree, host.info_no_tree);
    EXPECT_EQ(ours.protocol_two_pass, host.protocol_two_pass);
    EXPECT_EQ(ours.info_two_pass, host.info_two_pass);
  }
}

TEST(HostVersions, VersionOneReachesTheHostsTransportAndMessage) {
  const Decoded d = decode(cam_frame(1), suite());
  const Frame& f = only_frame(d);
  ITS_TRACE_FRAME(f);
  EXPECT_HAS_FIELD(f, "gnw");
  EXPECT_HAS_FIELD(f, "btpb");
  EXPECT_NO_FIELD(f, "kest");
  EXPECT_EQ(f.show("frame.protocols"), "eth:ethertype:gnw:btpb:its");
}

TEST(HostVersions, VersionZeroStaysOurs) {
  const Decoded d = decode(cam_frame(0), suite());
  const Frame& f = only_frame(d);
  ITS_TRACE_FRAME(f);
  EXPECT_NO_FIELD(f, "gnw");
  EXPECT_FIELD_AT(f, "lumo.bh", kEth, 4);
  EXPECT_FIELD(f, "kest.dport", "2001");
  EXPECT_HAS_FIELD(f, "cam");
  EXPECT_EQ(f.show("frame.protocols"), "eth:ethertype:lumo:kest:cam");
  EXPECT_COLUMNS(f, "CAM", "CAM StationID: 3001");
  EXPECT_FALSE(f.malformed());
}

// Without the host's dissector there is nothing to hand over to: the frame is not ours.
TEST(HostVersions, WithoutTheHostsDissectorTheFrameIsNotGeoNetworking) {
  its::test::Run run = suite();
  run.args = {"--disable-protocol", "gnw"};
  const Decoded d = decode(cam_frame(1), run);
  const Frame& f = only_frame(d);
  ITS_TRACE_FRAME(f);
  EXPECT_NO_FIELD(f, "lumo");
  EXPECT_NO_FIELD(f, "gnw");
  EXPECT_EQ(f.show("frame.protocols"), "eth:ethertype:data");
  EXPECT_COLUMNS(f, "0x8947", "GeoNetworking");
}

// ---------------------------------------------------------------- other carriers

TEST(Carriers, GeoNetworkingInUdpDecodesDownToItsMessage) {
  constexpr uint16_t kPort = 4001;
  const std::vector<uint8_t> frame = cam_frame(0).vec();
  const Bytes geonetworking(std::vector<uint8_t>(frame.begin() + kEth, frame.end()));
  const Bytes datagram = ipv4_udp(4000, kPort, geonetworking);
  its::test::Run run = suite();
  run.args = {"-d", "udp.port==" + std::to_string(kPort) + ",lumo"};
  const Decoded d = decode(datagram, run);
  const Frame& f = only_frame(d);
  ITS_TRACE_FRAME(f);
  // "-d" is refused unless the table offers lumo.
  EXPECT_EQ(f.show("frame.protocols"), "eth:ethertype:ip:udp:lumo:kest:cam");
  EXPECT_FIELD_AT(f, "lumo.bh", 42, 4);
  EXPECT_FIELD(f, "kest.dport", "2001");
  EXPECT_HAS_FIELD(f, "cam.stationID");
  EXPECT_COLUMNS(f, "CAM", "CAM StationID: 3001");
  EXPECT_FALSE(f.malformed());
}

}  // namespace
