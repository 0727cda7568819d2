// The legacy Upper Tester build: the messages it shares with the current build under its own
// names, its differences one by one, and its registration against the current build's.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "sample_messages.h"
#include "upper_tester_test.h"

namespace {

using namespace its::test;
using namespace its::test::upper_tester;

using Lines = std::vector<std::string>;

const std::string kVeka = VEKA_PLUGIN;
const std::string kTolk = TOLK_PLUGIN;
const Lines kStack = {"lumo", "kest", "cam", "sarv"};

Run veka_with_stack(std::vector<std::string> args = {}) { return with_build(kVeka, kStack, std::move(args)); }

// The current build's expected lines in the legacy build's names and texts.
Lines legacy(const Lines& lines) {
  Lines out;
  for (std::string l : renamed(lines, "veka")) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"protocol: Sarv Update", "protocol: Sarv Event"}}) {
      const size_t at = l.find(from);
      if (at != std::string::npos) l.replace(at, from.size(), to);
    }
    out.push_back(l);
  }
  return out;
}

TEST(Veka, SharedMessagesUnderTheLegacyNames) {
  const auto& cases = shared_cases();
  std::vector<Bytes> frames;
  for (const auto& c : cases) frames.push_back(datagram(c.message));
  const Decoded d = decode(frames, veka_with_stack());
  ASSERT_EQ(d.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) expect_case(d[i], cases[i], "veka", legacy(cases[i].lines));
}

// clang-format off
const std::vector<Case>& own_cases() {
  static const std::vector<Case> cases = {
      {"0xa2 is not a legacy command", Bytes::hex("a2 0002 abcd"), {
           "veka [0+5] ETSI ITS Upper Tester protocol: Unknown (0xa2)"}, false, false},
      {"0xa3 is not a legacy command", Bytes::hex("a3 0001 ab"), {
           "veka [0+4] ETSI ITS Upper Tester protocol: Unknown (0xa3)"}, false, false},
      {"change position, deltas unsigned", Bytes::hex("02 ffffffff 80000000 80"), {
           "veka [0+10] ETSI ITS Upper Tester protocol: Change Position",
           "  veka.change_position [0+10] VekaChangePosition",
           "    veka [0+1] Command: 0x02",
           "    veka.change_position.delta_latitude [1+4] Delta Latitude: 4294967295",
           "    veka.change_position.delta_longitude [5+4] Delta Longitude: 2147483648",
           "    veka.change_position.delta_elevation [9+1] Delta Elevation: 128"}},
      {"change speed, unsigned", Bytes::hex("31 8000"), {
           "veka [0+3] ETSI ITS Upper Tester protocol: Change Speed",
           "  veka.change_speed [0+3] VekaChangeSpeed",
           "    veka [0+1] Command: 0x31",
           "    veka.speed_variation [1+2] SpeedVariation: 32768"}},
      {"change yaw rate", Bytes::hex("36 0064"), {
           "veka [0+3] ETSI ITS Upper Tester protocol: Change YawRate",
           "  veka.change_yawrate [0+3] ChangeYawRate",
           "    veka [0+1] Command: 0x36",
           "    veka.change_yawrate.yawrate [1+2] Yawrate: 100"}},
      {"change yaw rate, unsigned", Bytes::hex("36 fffe"), {
           "veka [0+3] ETSI ITS Upper Tester protocol: Change YawRate",
           "  veka.change_yawrate [0+3] ChangeYawRate",
           "    veka [0+1] Command: 0x36",
           "    veka.change_yawrate.yawrate [1+2] Yawrate: 65534"}},
      {"pt activation without a type byte", Bytes::hex("3c 02 aabb"), {
           "veka [0+4] ETSI ITS Upper Tester protocol: Set Pt Activation",
           "  veka.set_pt_activation [0+4] SetPtActivation",
           "    veka [0+1] Command: 0x3c",
           "    veka.set_pt_activation [1+1] Length: 2",
           "    veka.set_pt_activation [2+2] Payload: aabb"}},
      {"pt activation of length 0", Bytes::hex("3c 00"), {
           "veka [0+2] ETSI ITS Upper Tester protocol: Set Pt Activation",
           "  veka.set_pt_activation [0+2] SetPtActivation",
           "    veka [0+1] Command: 0x3c",
           "    veka.set_pt_activation [1+1] Length: 0"}},
      {"pt activation, length past the end", Bytes::hex("3c 03 aabb"), {
           "veka [0+4] ETSI ITS Upper Tester protocol: Set Pt Activation",
           "  veka.set_pt_activation [0+4] SetPtActivation",
           "    veka [0+1] Command: 0x3c",
           "    veka.set_pt_activation [1+1] Length: 3"}, true},
      {"sarv trigger, flags 0x03 show no bit", Bytes::hex("10 03 000000000000 000000 000000 00 00 00 00 00 0000 0000 00"), {
           "veka [0+24] ETSI ITS Upper Tester protocol: Sarv Trigger",
           "  veka.sarv_trigger [0+24] VekaSarvTrigger",
           "    veka [0+1] Command: 0x10",
           "    veka.sarv_trigger.flags [1+1] Flags: 0x03",
           "    veka.sarv.detection_time [2+6] DetctionTime: 0",
           "    veka.sarv.validity_duration [8+3] ValidityDuration: 0",
           "    veka.sarv.flags.repetition_duration [11+3] RepetitionDuration: 0",
           "    veka.sarv.flags.info_quality [14+1] InfoQuality: 0x00",
           "    veka.sarv.flags.cause [15+1] Cause: 0",
           "    veka.sarv.flags.subcause [16+1] SubCause: 0",
           "    veka.sarv.flags.relevance_distance [17+1] RelevanceDistance: less than 50 m (0)",
           "    veka.sarv.flags.relevance_traffic_direction [18+1] RelevanceTrafficDirection: all traffic directions (0)",
           "    veka.sarv.flags.transmission_interval [19+2] TransmissionInterval: 0",
           "    veka.sarv.flags.repetition_interval [21+2] RepetitionInterval: 0",
           "    veka.sarv.flags.alacarte_length [23+1] alacarteLength: 0"}},
      {"sarv trigger, every flag, a-la-carte of 1", Bytes::hex("10 ff 000000000100 000005 000006 07 01 02 03 01 000a 0014 01 ee"), {
           "veka [0+25] ETSI ITS Upper Tester protocol: Sarv Trigger",
           "  veka.sarv_trigger [0+25] VekaSarvTrigger",
           "    veka [0+1] Command: 0x10",
           "    veka.sarv_trigger.flags [1+1] Flags: 0xff",
           "      veka.sarv_trigger.flags.vbit [1+1] 1... .... = V bit: 0x1",
           "      veka.sarv_trigger.flags.rbit [1+1] .1.. .... = R bit: 0x1",
           "      veka.sarv_trigger.flags.kbit [1+1] .... .1.. = K bit: 0x1",
           "    veka.sarv.detection_time [2+6] DetctionTime: 256",
           "    veka.sarv.validity_duration [8+3] ValidityDuration: 5",
           "    veka.sarv.flags.repetition_duration [11+3] RepetitionDuration: 6",
           "    veka.sarv.flags.info_quality [14+1] InfoQuality: 0x07",
           "    veka.sarv.flags.cause [15+1] Cause: 1",
           "    veka.sarv.flags.subcause [16+1] SubCause: 2",
           "    veka.sarv.flags.relevance_distance [17+1] RelevanceDistance: less than 500 m (3)",
           "    veka.sarv.flags.relevance_traffic_direction [18+1] RelevanceTrafficDirection: upstream traffic (1)",
           "    veka.sarv.flags.transmission_interval [19+2] TransmissionInterval: 10",
           "    veka.sarv.flags.repetition_interval [21+2] RepetitionInterval: 20",
           "    veka.sarv.flags.alacarte_length [23+1] alacarteLength: 1",
           "    veka.sarv.flags.alacarte [24+1] alacarte: ee"}},
      {"geobroadcast, coordinates unsigned", Bytes::hex("51 01 0000 00 ffffff e2e0f510 fe9a13eb 0000 0000 0000"), {
           "veka [0+22] ETSI ITS Upper Tester protocol: GeoBroadcast Trigger",
           "  veka.lumo.geobroadcast [0+22] GenerateGeoBroadcast",
           "    veka [0+1] Command: 0x51",
           "    veka.lumo.geoxxxcast.shape [1+1] Shape: Rectangle (1)",
           "    veka.lumo.geoxxxcast.lifetime [2+2] Lifetime: 0",
           "    veka.lumo.geoxxxcast.trafficclass [4+1] TrafficClass: 0",
           "    veka.lumo.geoxxxcast.reservedgeobroadcast [5+3] Reserved: 16777215",
           "    veka.lumo.geoxxxcast.latitude [8+4] Latitude: 3806393616",
           "    veka.lumo.geoxxxcast.longitude [12+4] Longitude: 4271510507",
           "    veka.lumo.geoxxxcast.distanceA [16+2] DistanceA: 0",
           "    veka.lumo.geoxxxcast.distanceB [18+2] DistanceB: 0",
           "    veka.lumo.geoxxxcast.angle [20+2] Angle: 0"}},
      {"geotsb of exactly 3 bytes ends after the traffic class", Bytes::hex("54 05 02"), {
           "veka [0+3] ETSI ITS Upper Tester protocol: GeoTSB Trigger",
           "  veka.lumo.geotsb [0+3] GenerateGeoTsb",
           "    veka [0+1] Command: 0x54",
           "    veka.lumo.geotsb.nbhops [1+1] NbHops: 5",
           "    veka.lumo.geoxxxcast.trafficclass [2+1] TrafficClass: 2"}},
      {"geotsb with its tail at 3", Bytes::hex("54 05 02 0001 ee"), {
           "veka [0+6] ETSI ITS Upper Tester protocol: GeoTSB Trigger",
           "  veka.lumo.geotsb [0+6] GenerateGeoTsb",
           "    veka [0+1] Command: 0x54",
           "    veka.lumo.geotsb.nbhops [1+1] NbHops: 5",
           "    veka.lumo.geoxxxcast.trafficclass [2+1] TrafficClass: 2",
           "    veka.lumo.geoxxxcast.payloadlength [3+2] PayloadLength: 1",
           "    veka.lumo.geoxxxcast.payload [5+1] Payload: ee"}},
  };
  return cases;
}
// clang-format on

TEST(Veka, OwnMessages) {
  const auto& cases = own_cases();
  std::vector<Bytes> frames;
  for (const auto& c : cases) frames.push_back(datagram(c.message));
  const Decoded d = decode(frames, veka_with_stack());
  ASSERT_EQ(d.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) expect_case(d[i], cases[i], "veka", cases[i].lines);
}

// Neither the real message plug-ins nor a probe on the transport port table get the payload.
TEST(Veka, IndicationsAreNotHandedOn) {
  const Bytes cam = samples::vehicle_cam();
  const Bytes sarv = samples::roadworks_sarv();
  const Bytes cam_indication = Bytes{0x23}.u16(static_cast<uint16_t>(cam.size())).append(cam);
  const Bytes sarv_indication = Bytes{0x17}.u16(static_cast<uint16_t>(sarv.size())).append(sarv);
  for (const RunOptions& run : {veka_with_stack(), with_build(kVeka, {"kest"}, {}, {PORT_PROBE_PLUGIN})}) {
    const Decoded d = decode({datagram(cam_indication), datagram(sarv_indication)}, run);
    const struct {
      const char *payload, *message;
      size_t size;
      const char* info;
    } rows[] = {{"veka.cam_event_indication_payload", "cam", cam.size(), "Cam Event Indication"},
                {"veka.sarv_event_indication_payload", "sarv", sarv.size(), "Sarv Event Indication"}};
    for (size_t i = 0; i < 2; ++i) {
      ITS_TRACE_FRAME(d[i]);
      EXPECT_FIELD_AT(d[i], rows[i].payload, kDatagramOffset + 3, static_cast<int>(rows[i].size));
      EXPECT_NO_FIELD(d[i], rows[i].message);
      EXPECT_NO_FIELD(d[i], "portprobe");
      EXPECT_COLUMNS(d[i], "UpperTester Protocol", rows[i].info);
    }
  }
}

TEST(Veka, ListensOnTheFixedPortOnly) {
  const Bytes initialise = Bytes::hex("00 0102030405060708");
  const Decoded d = decode({datagram(initialise, kPort), datagram(initialise, 50000)}, with_build(kVeka));
  EXPECT_FIELD(d[0], "veka.initialize.hashedid8", "0x0102030405060708");
  EXPECT_NO_FIELD(d[1], "veka");
  bool preference = false;
  for (const auto& l : tshark_lines(with_build(kVeka), {"-G", "defaultprefs"})) {
    if (l.find("veka.") != std::string::npos) preference = true;
  }
  EXPECT_FALSE(preference) << "the legacy build has no preference";
}

TEST(Veka, DamagedInputEndsWithTheHostsMark) {
  std::vector<Cut> cuts = shared_cuts();
  cuts.push_back({Bytes::hex("10 ff 000000000100 000005 000006 07 01 02 03 01 000a 0014 01 ee"), {}});
  cuts.push_back({Bytes::hex("3c 02 aabb"), {}});
  cuts.push_back({Bytes::hex("54 05 02 0001 ee"), {3}});
  expect_cuts_marked(veka_with_stack(), "veka", cuts);
}

TEST(Veka, RandomBytesAfterEveryCode) {
  std::vector<uint8_t> codes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x17,
                                0x21, 0x23, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x39, 0x3a, 0x3b, 0x3c,
                                0x3d, 0x3e, 0x3f, 0x41, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0xa0, 0xa1};
  expect_random_tails_survive(veka_with_stack(), "veka", codes);
}

// The legacy build's fields are the current build's, renamed, with the listed differences.
TEST(Veka, RegisteredFieldsAgainstTheCurrentBuild) {
  const Lines current = registered(with_build(kTolk, {}, {}, {FIELD_PROBE_PLUGIN}), "tolk");
  const Lines fields = registered(with_build(kVeka, {}, {}, {FIELD_PROBE_PLUGIN}), "veka");

  const std::map<std::string, std::string> retyped = {
      {"veka.change_position.delta_latitude", "FT_UINT32"}, {"veka.change_position.delta_longitude", "FT_UINT32"},
      {"veka.change_position.delta_elevation", "FT_UINT8"}, {"veka.speed_variation", "FT_UINT16"},
      {"veka.change_yawrate.yawrate", "FT_UINT16"},         {"veka.sarv.detection_time", "FT_INT64"},
      {"veka.lumo.geoxxxcast.latitude", "FT_UINT32"},       {"veka.lumo.geoxxxcast.longitude", "FT_UINT32"},
  };
  const Lines dropped = {
      "veka.set_pt_activation_type",      "veka.set_pt_activation_length",   "veka.set_pt_activation_payload",
      "veka.sarv_trigger.flags.ibit",     "veka.map_event_indication",       "veka.map_event_indication_length",
      "veka.map_event_indication_payload", "veka.spat_event_indication",     "veka.spat_event_indication_length",
      "veka.spat_event_indication_payload",
  };
  Lines expected;
  for (const auto& f : renamed(current, "veka")) {
    auto c = split(f, '|');
    std::string abbrev = c[1].substr(1, c[1].size() - 2);
    if (std::find(dropped.begin(), dropped.end(), abbrev) != dropped.end()) continue;
    if (auto t = retyped.find(abbrev); t != retyped.end()) c[2] = " " + t->second + " ";
    expected.push_back(c[0] + "|" + c[1] + "|" + c[2] + "|" + c[3] + "|" + c[4]);
  }
  expected.push_back("Length | veka.set_pt_activation | FT_UINT8 | BASE_DEC | 0x0");
  expected.push_back("Payload | veka.set_pt_activation | FT_BYTES | BASE_NONE | 0x0");
  EXPECT_EQ(joined(fields), joined(expected));
  EXPECT_EQ(fields.size(), 133u);
}

TEST(Veka, Registration) {
  bool veka = false, tolk = false;
  for (const auto& p : loaded_plugins(with_build(kVeka, kStack))) {
    if (p.name == "veka.so") veka = p.version == "1.0.0";
    if (p.name == "tolk.so") tolk = true;
  }
  EXPECT_TRUE(veka);
  EXPECT_FALSE(tolk);
  bool table = false;
  for (const auto& l : tshark_lines(with_build(kVeka), {"-G", "dissector-tables"})) {
    if (l.rfind("veka.command\t", 0) == 0) table = l == "veka.command\tVEKA command\tFT_UINT8\tBASE_DEC\tVEKA\tDecode As not supported";
  }
  EXPECT_TRUE(table);
  bool short_name = false;
  for (const auto& l : registered_protocols(with_build(kVeka))) {
    if (l == "ETSI ITS Upper Tester protocol\tVEKA\tveka") short_name = true;
  }
  EXPECT_TRUE(short_name);
}

// Both builds found in one plug-in folder: the one registered second steps aside with one
// warning line, and the host starts and decodes with the first.
TEST(Veka, BesideTheCurrentBuildOneStepsAside) {
  const std::vector<Bytes> frames = {datagram(Bytes::hex("00 0102030405060708"))};
  const Output o =
      tshark_raw(with_build(kVeka, {}, {}, {kTolk}), {"-r", "{pcap}", "-T", "fields", "-e", "frame.protocols"}, frames);
  ASSERT_EQ(o.status, 0) << o.err;
  const Lines warnings = [&] {
    Lines out;
    for (const auto& l : split(o.err, '\n')) {
      if (!l.empty()) out.push_back(l);
    }
    return out;
  }();
  ASSERT_EQ(warnings.size(), 1u) << o.err;
  const bool tolk_first = warnings[0].find("veka not loaded: the tolk plug-in already registers") != std::string::npos;
  const bool veka_first = warnings[0].find("tolk not loaded: the veka plug-in already registers") != std::string::npos;
  EXPECT_TRUE(tolk_first || veka_first) << warnings[0];
  EXPECT_EQ(o.out, tolk_first ? "eth:ethertype:ip:udp:tolk\n" : "eth:ethertype:ip:udp:veka\n");
}

TEST(Veka, InfoColumn) {
  const struct {
    const char* message;
    const char* info;
  } rows[] = {
      {"13 01 00000001 0002", "Sarv Event Result: Succeed"},
      {"12 00 00000001 0002 000000000000 000000 00 00 00 08 04 0000 0000 02 abcd", "Sarv Event"},
      {"03 01", "Change Position Result: Succeed"},
  };
  std::vector<Bytes> frames;
  for (const auto& r : rows) frames.push_back(datagram(Bytes::hex(r.message)));
  const Decoded d = decode(frames, with_build(kVeka));
  for (size_t i = 0; i < std::size(rows); ++i) {
    ITS_TRACE_FRAME(d[i]);
    EXPECT_COLUMNS(d[i], "UpperTester Protocol", rows[i].info);
  }
}

TEST(Veka, WholeValuesInFilters) {
  const std::vector<Bytes> frames = {datagram(Bytes::hex("03 01")), datagram(Bytes::hex("05 00")),
                                     datagram(Bytes::hex("36 fffe"))};
  const struct {
    const char *filter, *field;
    Lines kept;
  } rows[] = {
      {"veka.change_position.result == 0x0301", "veka.change_position.result", {"1 0x0301"}},
      {"veka.change_position.result == 1", "veka.change_position.result", {}},
      {"veka.change_pseudonym.result == 0x0500", "veka.change_pseudonym.result", {"2 0x0500"}},
      {"veka.change_yawrate.yawrate == 65534", "veka.change_yawrate.yawrate", {"3 65534"}},
      {"veka.change_yawrate.yawrate < 255", "veka.change_yawrate.yawrate", {}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(joined(kept_with_field(with_build(kVeka), frames, r.filter, r.field)), joined(r.kept)) << r.filter;
  }
}

}  // namespace
