// The PER message frame as the CAM and SARV plug-ins share it: port binding and its
// preference, loading without the transport, columns, and the entry's handling of a buffer.
#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "message_test_support.h"
#include "pref_steps.h"
#include "sample_messages.h"

namespace {

using namespace its::test;
using namespace its::test::messages;

using PortPlugins = std::vector<std::pair<uint16_t, std::string>>;  // port, the plug-in that takes it

// A port may be listed twice (67537 is 2001 on the wire): the frames are named after the entry too.
std::string on_port(const std::string& message, size_t entry, uint16_t port) {
  return message + " on " + std::to_string(port) + " (entry " + std::to_string(entry + 1) + ")";
}

// One CAM and one SARV on each port of interest.
NamedFrames frames_on(const PortPlugins& ports) {
  NamedFrames frames;
  for (size_t entry = 0; entry < ports.size(); ++entry) {
    const uint16_t port = ports[entry].first;
    frames.push_back({on_port("cam", entry, port), over_geonetworking(port, samples::vehicle_cam())});
    frames.push_back({on_port("sarv", entry, port), over_geonetworking(port, samples::roadworks_sarv())});
  }
  return frames;
}

// Which message plug-in decoded a frame: "cam", "sarv", "map", "spat" or "data".
std::string decoded_by(const Frame& f) {
  for (const char* message : {"cam", "sarv", "map", "spat"}) {
    if (f.has(message)) return message;
  }
  if (f.has("data")) return "data";
  return "nothing";
}

struct PortCase {
  std::string name;
  std::vector<std::string> args;
  // Per port, which plug-in takes a message there (the same for the CAM and the SARV frame).
  std::vector<std::pair<uint16_t, std::string>> expected;
};

class PortBinding : public ::testing::TestWithParam<PortCase> {};

// Two frames a port (see frames_on), each decoded by the plug-in expected on its port.
void expect_decoded_by(const Decoded& d, const PortPlugins& expected) {
  for (size_t entry = 0; entry < expected.size(); ++entry) {
    const auto& [port, plugin] = expected[entry];
    for (const char* message : {"cam", "sarv"}) {
      const Frame& f = d[on_port(message, entry, port)];
      EXPECT_EQ(decoded_by(f), plugin) << on_port(message, entry, port) << ", frame " << f.number << "\n" << f.dump();
    }
  }
}

TEST_P(PortBinding, MessagesReachThePlugInBoundToTheirPort) {
  const PortCase& c = GetParam();
  const Decoded d = decode_named(frames_on(c.expected), full_stack(c.args));
  expect_decoded_by(d, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, PortBinding,
    ::testing::Values(
        PortCase{"Defaults",
                 {},
                 {{2001, "cam"}, {2002, "sarv"}, {6001, "spat"}, {6002, "map"}, {2003, "data"}, {3000, "data"}}},
        PortCase{"MapOnTheSpatPort", {"-o", "map.kest.dport:6001"}, {{6001, "map"}, {6002, "data"}}},
        PortCase{"CamMoved", {"-o", "cam.kest.dport:3000"}, {{3000, "cam"}, {2001, "data"}, {2002, "sarv"}}},
        PortCase{"SarvMoved", {"-o", "sarv.kest.dport:6000"}, {{6000, "sarv"}, {2002, "data"}, {2001, "cam"}}},
        PortCase{"CamUnbound", {"-o", "cam.kest.dport:0"}, {{2001, "data"}, {0, "data"}, {2002, "sarv"}}},
        PortCase{"SetToItsDefault", {"-o", "cam.kest.dport:2001"}, {{2001, "cam"}, {2002, "sarv"}}},
        // Each plug-in takes the other's port: neither hand-off may drop the other's new binding.
        PortCase{"Swapped",
                 {"-o", "cam.kest.dport:2002", "-o", "sarv.kest.dport:2001"},
                 {{2002, "cam"}, {2001, "sarv"}}},
        // Offered for Decode As: a port of the user's choosing, also while unbound by preference.
        PortCase{"DecodeAs", {"-d", "kest.dport==3000,cam"}, {{3000, "cam"}, {2001, "cam"}, {2002, "sarv"}}},
        PortCase{"UnboundButDecodeAs",
                 {"-o", "cam.kest.dport:0", "-d", "kest.dport==2005,cam"},
                 {{2005, "cam"}, {2001, "data"}}},
        // Beyond 16 bits there is no such transport port: nothing is bound, not even the low 16 bits.
        PortCase{"NotAPort", {"-o", "cam.kest.dport:67537"}, {{2001, "data"}, {67537 & 0xffff, "data"}}}),
    [](const auto& info) { return info.param.name; });

// Changes applied one at a time, as the preference dialog applies them: each runs the
// hand-off of the plug-in concerned once.
struct StepCase {
  std::string name;
  std::string steps;
  std::vector<std::pair<uint16_t, std::string>> expected;
};

class PortSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(PortSteps, APortLeftGoesBackToWhatWasBoundThereBefore) {
  const StepCase& c = GetParam();
  const Decoded d = decode_after_pref_steps(frames_on(c.expected), full_stack(), c.steps);
  expect_decoded_by(d, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, PortSteps,
    ::testing::Values(
        StepCase{"BorrowedAndGivenBack", "cam.kest.dport:2002;cam.kest.dport:2001",
                 {{2001, "cam"}, {2002, "sarv"}}},
        StepCase{"BorrowedAndUnbound", "cam.kest.dport:2002;cam.kest.dport:0", {{2002, "sarv"}, {2001, "data"}}},
        StepCase{"MovedTwice", "cam.kest.dport:3000;cam.kest.dport:3001",
                 {{3000, "data"}, {3001, "cam"}, {2001, "data"}, {2002, "sarv"}}},
        StepCase{"SwappedAndBack",
                 "cam.kest.dport:2002;sarv.kest.dport:2001;cam.kest.dport:2001;sarv.kest.dport:2002",
                 {{2001, "cam"}, {2002, "sarv"}}},
        // SARV took the port over while CAM held it: CAM leaving must not drop SARV's binding.
        StepCase{"TakenOverMeanwhile", "cam.kest.dport:3000;sarv.kest.dport:3000;cam.kest.dport:2001",
                 {{3000, "sarv"}, {2001, "cam"}, {2002, "data"}}}),
    [](const auto& info) { return info.param.name; });

TEST(Loading, WithoutTheTransportPlugInTheMessagePlugInsLoadSilently) {
  // tshark_lines fails on any complaint on stderr (an "OOPS" about a missing table included).
  for (const auto& plugins : {std::vector<std::string>{"cam", "sarv"}, std::vector<std::string>{"lumo", "cam"}}) {
    its::test::Run run{plugins, {}, {}};
    run.exact = true;
    std::vector<std::string> names;
    for (auto& line : tshark_lines(run, {"-G", "plugins"})) {
      for (const char* p : {"cam.so", "sarv.so"}) {
        if (line.rfind(p, 0) == 0) names.push_back(p);
      }
    }
    EXPECT_EQ(names.size(), plugins.size() - (plugins[0] == "lumo" ? 1 : 0));
  }
}

TEST(Loading, VersionsAsExported) {
  its::test::Run run{{"cam", "sarv"}, {}, {}};
  run.exact = true;
  std::vector<std::string> lines = tshark_lines(run, {"-G", "plugins"});
  auto version_of = [&](const std::string& so) {
    for (auto& line : lines) {
      if (line.rfind(so, 0) != 0) continue;
      const size_t tab = line.find('\t');
      return line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    }
    return std::string("missing");
  };
  EXPECT_EQ(version_of("cam.so"), "1.0.0");
  EXPECT_EQ(version_of("sarv.so"), "1.1.0");
}

TEST(Registration, ProtocolsAndPreferences) {
  its::test::Run run{{"cam", "sarv"}, {}, {}};
  run.exact = true;
  std::vector<std::string> protocols = registered_protocols(run);
  EXPECT_NE(std::find(protocols.begin(), protocols.end(), "CAM\tCAM\tcam"), protocols.end());
  EXPECT_NE(std::find(protocols.begin(), protocols.end(), "SARV\tSARV\tsarv"), protocols.end());

  std::vector<std::string> prefs = tshark_lines(run, {"-G", "defaultprefs"});
  for (const char* expected : {"#cam.kest.dport: 2001", "#sarv.kest.dport: 2002"}) {
    auto at = std::find(prefs.begin(), prefs.end(), expected);
    ASSERT_NE(at, prefs.end()) << expected;
    // The title, then the kind of value, precede the value.
    ASSERT_GE(at - prefs.begin(), 2);
    EXPECT_EQ(*(at - 2), "# KEST destination port");
    EXPECT_EQ(*(at - 1), "# A decimal number");
  }
}

// Columns are the same with a tree, without one and in two passes: the short name, and in
// place of what the transport wrote, the kind and the header's station ID, read from its
// fixed bits (bytes 2 to 5) whatever follows them. A header too short for the station ID
// leaves the kind alone.
TEST(Entry, ColumnsWithAndWithoutTree) {
  const struct {
    const char* what;
    uint16_t port;
    Bytes message;
    const char *protocol, *info;
    bool malformed;
  } cases[] = {
      {"CAM", kCamPort, samples::rsu_cam(), "CAM", "CAM StationID: 9001", false},
      {"SARV", kSarvPort, samples::roadworks_sarv(), "SARV", "SARV StationID: 4001", false},
      {"MAP", kMapPort, samples::intersection_map(), "MAP", "MAP StationID: 7001", false},
      {"SPAT", kSpatPort, samples::intersection_spat(), "SPAT", "SPAT StationID: 7001", false},
      {"highest station ID, header only", kCamPort, Bytes::hex("02 02 ffffffff"), "CAM", "CAM StationID: 4294967295",
       true},
      {"lowest station ID, header only", kSarvPort, Bytes::hex("02 01 00000000"), "SARV", "SARV StationID: 0", true},
      {"station ID one byte short", kCamPort, Bytes::hex("02 02 ffffff"), "CAM", "CAM", true},
      {"nothing but the protocol version", kMapPort, Bytes::hex("02"), "MAP", "MAP", true},
      {"empty", kSpatPort, Bytes{}, "SPAT", "SPAT", true},
  };
  NamedFrames frames;
  for (const auto& c : cases) frames.push_back({c.what, over_geonetworking(c.port, c.message)});
  const Decoded d = decode_named(frames, full_stack());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Frame& f = d[c.what];
    ITS_TRACE_FRAME(f);
    EXPECT_MESSAGE_COLUMNS(f, c.protocol, c.info);
    EXPECT_EQ(f.malformed(), c.malformed);
  }
}

TEST(Entry, TheProtocolItemCoversTheWholeMessage) {
  const Bytes cam = samples::vehicle_cam();
  const Decoded d = decode(over_geonetworking(kCamPort, cam), full_stack());
  const Frame& f = only_frame(d);
  const int message_start = 14 + 4 + 8 + 28 + 4;
  EXPECT_FIELD_AT(f, "cam", message_start, static_cast<int>(cam.size()));
  EXPECT_FIELD_AT(f, "cam.CAM_element", message_start, static_cast<int>(cam.size()) - 1);
}

// A transport header with nothing behind it: the empty message goes to the PER decoder like
// any other and ends at the host's bounds check.
TEST(Entry, EmptyMessageIsMalformed) {
  const Decoded d = decode_named(
      {{"empty cam", over_geonetworking(kCamPort, Bytes{})}, {"empty sarv", over_geonetworking(kSarvPort, Bytes{})}},
      full_stack());
  for (const Frame& f : d.frames) {
    ITS_TRACE_FRAME(f);
    EXPECT_TRUE(f.malformed());
    EXPECT_EQ(f.protocol, f.number == 1 ? "CAM" : "SARV");
    EXPECT_EQ(f.protocol_no_tree, f.protocol);
  }
  EXPECT_TRUE(d["empty cam"].has("cam"));
  EXPECT_TRUE(d["empty sarv"].has("sarv"));
}

}  // namespace
