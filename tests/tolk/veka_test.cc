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
#include "upper_tester_support.h"

using namespace its::test;
using namespace its::test::upper_tester;

namespace {

using Lines = std::vector<std::string>;

const std::string kVeka = VEKA_PLUGIN;
const std::string kTolk = TOLK_PLUGIN;
// Message plug-ins that could claim an embedded payload, loaded so that tests can show they do not
// receive it.
const Lines kStack = {"lumo", "kest", "cam", "sarv"};

Run veka_with_stack(std::vector<std::string> args = {}) { return with_build(kVeka, kStack, std::move(args)); }

// clang-format off
const std::vector<Case>& own_cases() {
  // Several cases have the top bit set to tell unsigned fields from signed ones: 0xfffe has to
  // read as 65534 and not -2, and 0x80 as 128 and not -128. For 0x3c the length follows the
  // command directly, so "3c 02 aabb" is complete while "3c 03 aabb" announces one byte more than
  // it carries. The short geotsb is whole at 3 bytes.
  static const std::vector<Case> cases = {
      {"0xa2 is not a legacy command", Bytes::hex("a2 0002 abcd"), Outcome::kRefused},
      {"0xa3 is not a legacy command", Bytes::hex("a3 0001 ab"), Outcome::kRefused},
      {"change position, deltas unsigned", Bytes::hex("02 ffffffff 80000000 80")},
      {"change speed, unsigned", Bytes::hex("31 8000")},
      {"change yaw rate", Bytes::hex("36 0064")},
      {"change yaw rate, unsigned", Bytes::hex("36 fffe")},
      {"pt activation without a type byte", Bytes::hex("3c 02 aabb")},
      {"pt activation of length 0", Bytes::hex("3c 00")},
      {"pt activation, length past the end", Bytes::hex("3c 03 aabb"), Outcome::kMalformed},
      {"sarv trigger, flags 0x03 show no bit", Bytes::hex("10 03 000000000000 000000 000000 00 00 00 00 00 0000 0000 00")},
      {"sarv trigger, every flag, a-la-carte of 1", Bytes::hex("10 ff 000000000100 000005 000006 07 01 02 03 01 000a 0014 01 ee")},
      {"geobroadcast, coordinates unsigned", Bytes::hex("51 01 0000 00 ffffff e2e0f510 fe9a13eb 0000 0000 0000")},
      {"geotsb of exactly 3 bytes ends after the traffic class", Bytes::hex("54 05 02")},
      {"geotsb with its tail at 3", Bytes::hex("54 05 02 0001 ee")},
  };
  return cases;
}
// clang-format on

}  // namespace

namespace its::test::upper_tester {

// The values are given by position, so they must follow the member order of Build. The text pairs
// hold the current build's wording first and the legacy wording second. The code list has to grow
// with the build's commands, because the random-tail check covers only the codes it is given.
Build legacy_build() {
  // The filter rows pin down how values are read. The result field spans command and result byte,
  // so "03 01" matches 0x0301 and a filter for 1 keeps nothing. The yaw rate is unsigned: 65534 is
  // kept by equality, while "< 255" keeps nothing, although a signed reading of -2 would match.
  return Build{
      "veka",
      VEKA_PLUGIN,
      // The protocol item and the expert info name the command.
      {{"protocol: Sarv Update", "protocol: Sarv Event"}, {"[-] Sarv Update", "[-] Sarv Event"}},
      own_cases(),
      {{Bytes::hex("10 ff 000000000100 000005 000006 07 01 02 03 01 000a 0014 01 ee"), {}},
       {Bytes::hex("3c 02 aabb"), {}},
       {Bytes::hex("54 05 02 0001 ee"), {3}}},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x17,
       0x21, 0x23, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x39, 0x3a, 0x3b, 0x3c,
       0x3d, 0x3e, 0x3f, 0x41, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0xa0, 0xa1},
      {
          {"13 01 00000001 0002", "Sarv Event Result: Succeed"},
          {"12 00 00000001 0002 000000000000 000000 00 00 00 08 04 0000 0000 02 abcd", "Sarv Event"},
          {"03 01", "Change Position Result: Succeed"},
      },
      {
          {"veka.change_position.result == 0x0301", "veka.change_position.result", {"1 0x0301"}},
          {"veka.change_position.result == 1", "veka.change_position.result", {}},
          {"veka.change_pseudonym.result == 0x0500", "veka.change_pseudonym.result", {"2 0x0500"}},
          {"veka.change_yawrate.yawrate == 65534", "veka.change_yawrate.yawrate", {"3 65534"}},
          {"veka.change_yawrate.yawrate < 255", "veka.change_yawrate.yawrate", {}},
      },
  };
}

}  // namespace its::test::upper_tester

namespace {

// Neither the real message plug-ins nor a probe on the transport port table get the payload.
TEST(Veka, IndicationsAreNotHandedOn) {
  const Bytes cam = samples::vehicle_cam();
  const Bytes sarv = samples::roadworks_sarv();
  // One command byte and two length bytes stand in front of the payload, which is why it is
  // expected at datagram offset 3 below.
  const Bytes cam_indication = Bytes{0x23}.u16(static_cast<uint16_t>(cam.size())).append(cam);
  const Bytes sarv_indication = Bytes{0x17}.u16(static_cast<uint16_t>(sarv.size())).append(sarv);
  // The first run loads the plug-ins that could decode the messages, the second a probe on the
  // port table. Each covers a way of handing on that the other would not reveal.
  for (const RunOptions& run : {veka_with_stack(), with_build(kVeka, {"kest"}, {}, {PORT_PROBE_PLUGIN})}) {
    const Decoded d =
        decode_named({{"cam indication", datagram(cam_indication)}, {"sarv indication", datagram(sarv_indication)}}, run);
    const struct {
      const char *frame, *payload, *message;
      size_t size;
      const char* info;
    } rows[] = {{"cam indication", "veka.cam_event_indication_payload", "cam", cam.size(), "Cam Event Indication"},
                {"sarv indication", "veka.sarv_event_indication_payload", "sarv", sarv.size(), "Sarv Event Indication"}};
    for (const auto& r : rows) {
      const Frame& f = d[r.frame];
      ITS_TRACE_FRAME(f);
      // The size is that of the whole sample, so a payload item that covers only part of the
      // message fails.
      EXPECT_FIELD_AT(f, r.payload, kDatagramOffset + 3, static_cast<int>(r.size));
      EXPECT_NO_FIELD(f, r.message);
      EXPECT_NO_FIELD(f, "portprobe");
      EXPECT_COLUMNS(f, "UpperTester Protocol", r.info);
    }
  }
}

TEST(Veka, ListensOnTheFixedPortOnly) {
  const Bytes initialise = Bytes::hex("00 0102030405060708");
  // The same bytes go to both ports, so only the port can explain a difference in the result.
  const Decoded d =
      decode_named({{"fixed port", datagram(initialise, kPort)}, {"port 50000", datagram(initialise, 50000)}},
                   with_build(kVeka));
  EXPECT_FIELD(d["fixed port"], "veka.initialize.hashedid8", "0x0102030405060708");
  EXPECT_NO_FIELD(d["port 50000"], "veka");
  bool preference = false;
  for (const auto& l : tshark_lines(with_build(kVeka), {"-G", "defaultprefs"})) {
    // The name is searched anywhere in the line, so it is found even when other characters precede
    // it.
    if (l.find("veka.") != std::string::npos) preference = true;
  }
  EXPECT_FALSE(preference) << "the legacy build has no preference";
}

// The legacy build's fields are the current build's, renamed, with the listed differences.
TEST(Veka, RegisteredFieldsAgainstTheCurrentBuild) {
  // Each build is probed in a run of its own, and both lists keep the order in which the probe
  // printed the fields.
  const Lines current = registered(with_build(kTolk, {}, {}, {FIELD_PROBE_PLUGIN}), "tolk");
  const Lines fields = registered(with_build(kVeka, {}, {}, {FIELD_PROBE_PLUGIN}), "veka");

  // The keys are legacy names, because the lookup happens after the current build's lines have
  // been renamed.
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
  const Lines current_names = renamed(current, "veka");
  // The last five entries are set apart, since the fields that only the legacy build has must be
  // inserted in front of them.
  const auto exchange_fields = current_names.end() - kExchangeFieldCount;
  Lines expected;
  for (auto at = current_names.begin(); at != exchange_fields; ++at) {
    const std::string& f = *at;
    auto c = split(f, '|');
    // Splitting at '|' leaves a space on either side of each column, so " veka.speed_variation "
    // has to lose its first and last character before the lookups.
    std::string abbrev = c[1].substr(1, c[1].size() - 2);
    if (std::find(dropped.begin(), dropped.end(), abbrev) != dropped.end()) continue;
    // Only the type column changes. The spaces are put back so that the rebuilt line has the same
    // form as the probe's output.
    if (auto t = retyped.find(abbrev); t != retyped.end()) c[2] = " " + t->second + " ";
    expected.push_back(c[0] + "|" + c[1] + "|" + c[2] + "|" + c[3] + "|" + c[4]);
  }
  // Two fields share one filter name here, a length and a payload. They replace the separate names
  // dropped above.
  expected.push_back("Length | veka.set_pt_activation | FT_UINT8 | BASE_DEC | 0x0");
  expected.push_back("Payload | veka.set_pt_activation | FT_BYTES | BASE_NONE | 0x0");
  expected.insert(expected.end(), exchange_fields, current_names.end());
  // Compared as one text, so the order of registration counts as well as the content.
  EXPECT_EQ(joined(fields), joined(expected));
  // The expected list is derived from the current build and would shrink along with it; the fixed
  // count of 133 + 5 catches fields lost from both builds.
  EXPECT_EQ(fields.size(), 133u + kExchangeFieldCount);
}

TEST(Veka, Registration) {
  bool veka = false, tolk = false;
  for (const auto& p : loaded_plugins(with_build(kVeka, kStack))) {
    // The flag is set only if the plug-in is listed and its version matches, so either fault fails
    // the check below.
    if (p.name == "veka.so") veka = p.version == "1.0.0";
    if (p.name == "tolk.so") tolk = true;
  }
  EXPECT_TRUE(veka);
  EXPECT_FALSE(tolk);
  bool table = false;
  for (const auto& l : tshark_lines(with_build(kVeka), {"-G", "dissector-tables"})) {
    // The tab ends the name, so a table whose name merely begins with "veka.command" is not picked
    // up. The whole line is then compared.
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
  // The current build travels as an extra file beside the legacy one, so the host finds both in
  // the same run.
  const Output o =
      tshark_raw(with_build(kVeka, {}, {}, {kTolk}), {"-r", "{pcap}", "-T", "fields", "-e", "frame.protocols"}, frames);
  // Fatal, because the output says nothing useful if the host did not finish properly.
  ASSERT_EQ(o.status, 0) << o.err;
  const Lines warnings = [&] {
    Lines out;
    for (const auto& l : split(o.err, '\n')) {
      if (!l.empty()) out.push_back(l);
    }
    return out;
  }();
  // Fatal, because the first warning is read next. Exactly one is allowed: a second line would
  // mean more noise than the single notice of the build that gave way.
  ASSERT_EQ(warnings.size(), 1u) << o.err;
  // The test does not rely on which build is registered first. The warning names the one that
  // stepped aside, so "veka not loaded" means that tolk is active.
  const bool tolk_first = warnings[0].find("veka not loaded: the tolk plug-in already registers") != std::string::npos;
  const bool veka_first = warnings[0].find("tolk not loaded: the veka plug-in already registers") != std::string::npos;
  EXPECT_TRUE(tolk_first || veka_first) << warnings[0];
  // The protocol in the frame must be the build that the warning names as already registered,
  // which ties the message to what really happened.
  EXPECT_EQ(o.out, tolk_first ? "eth:ethertype:ip:udp:tolk\n" : "eth:ethertype:ip:udp:veka\n");
}

}  // namespace
