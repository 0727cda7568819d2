// The current Upper Tester build: every command over UDP, the hand-off of the messages that
// indications carry, the port preference and the registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "message_test_support.h"
#include "pref_steps.h"
#include "sample_messages.h"
#include "upper_tester_support.h"

using namespace its::test;
using namespace its::test::upper_tester;

namespace {

// The frames of the filter rows, named after what they hold.
const NamedFrames& named_filter_frames() {
  // Keep these in order: the filter rows in current_build() expect frame numbers counted from 1 in
  // this list, so "1 0x0301" is the position result, "2 0x0500" the pseudonym result and "3 -2"
  // the yaw rate. A frame inserted in front would shift those numbers.
  static const NamedFrames frames = {{"change position result", datagram(Bytes::hex("03 01"))},
                                     {"change pseudonym result", datagram(Bytes::hex("05 00"))},
                                     {"change yaw rate", datagram(Bytes::hex("36 fffe"))}};
  return frames;
}

}  // namespace

namespace its::test::upper_tester {

// Drops the names and keeps the order, so that the position of a frame here is the frame number a
// filter row cites. WholeValuesInFilters runs both builds over these same frames, while
// ResultShowsBothBytes looks them up by name.
std::vector<Bytes> filter_frames() {
  std::vector<Bytes> frames;
  for (const auto& [name, frame] : named_filter_frames()) frames.push_back(frame);
  return frames;
}

}  // namespace its::test::upper_tester

namespace {

using Lines = std::vector<std::string>;

const std::string kTolk = TOLK_PLUGIN;

// Layouts and types of this build that the legacy build does not share.
// clang-format off
const std::vector<Case>& own_cases() {
  // OwnMessages decodes this list and compares the trees with the baseline
  // "tolk/tolk-own-messages", so a case added or changed here has to go into that baseline too.
  // The text also serves as the lookup key of the decoded frame and must be unique. The negative
  // values are two's complement: ff9c is 65436 - 65536 = -100. In the malformed case the length
  // byte says 3, but two bytes follow.
  static const std::vector<Case> cases = {
      {"change position, extremes", Bytes::hex("02 ffffffff 80000000 80")},
      {"change speed, negative", Bytes::hex("31 8000")},
      {"change yaw rate, negative", Bytes::hex("36 ff9c")},
      {"pt activation, length 0", Bytes::hex("3c 01 00")},
      {"pt activation, length 4", Bytes::hex("3c 02 04 deadbeef")},
      {"sarv trigger, flags 0x86, no a-la-carte", Bytes::hex("10 86 000000000100 000005 000006 07 01 02 03 01 000a 0014 00")},
      // Bit 0x01 is shown with the Sarv Update's field; the undefined bits 0x38 never are.
      {"sarv trigger, flags 0x79, a-la-carte of 5", Bytes::hex("10 79 000000000000 000000 000000 00 00 00 00 00 0000 0000 05 0102030405")},
      {"geobroadcast, negative coordinates", Bytes::hex("51 01 0000 00 ffffff e2e0f510 fe9a13eb 0000 0000 0000")},
      {"geotsb of exactly 5 bytes", Bytes::hex("54 05 003c 02")},
      {"geotsb with payload", Bytes::hex("54 05 003c 02 0001 ee")},
      // No MAP or SPAT plug-in listens on 2003 or 2004: the payload shows as bytes only.
      {"map indication", Bytes::hex("a2 0002 abcd")},
      {"spat indication", Bytes::hex("a3 0001 ab")},
      {"pt activation, length past the end", Bytes::hex("3c 01 03 aabb"), Outcome::kMalformed},
  };
  return cases;
}
// clang-format on

}  // namespace

namespace its::test::upper_tester {

// Everything the suites shared by both builds need to know about this one. The name does more than
// label the test: it is the prefix of the field names, part of the name of the own baseline, and
// the value by which SharedMessages decides to compare with the stored baseline directly.
Build current_build() {
  // The values are positional. The empty list after the plug-in holds the text replacements for
  // the shared baseline, and there are none because that baseline is already in this build's
  // words. Then come the own cases, the messages to cut short, the codes for random tails, the
  // Info rows and the filter rows. The 5 beside the geotsb message is the length of the own case
  // "geotsb of exactly 5 bytes", which is not malformed.
  return Build{
      "tolk",
      TOLK_PLUGIN,
      {},
      own_cases(),
      {{Bytes::hex("10 79 000000000000 000000 000000 00 00 00 00 00 0000 0000 05 0102030405"), {}},
       {Bytes::hex("3c 02 04 deadbeef"), {}},
       {Bytes::hex("54 05 003c 02 0001 ee"), {5}},
       {Bytes::hex("a2 0002 abcd"), {}},
       {Bytes::hex("a3 0001 ab"), {}}},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x17, 0x21,
       0x23, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e,
       0x3f, 0x41, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0xa0, 0xa1, 0xa2, 0xa3},
      {
          {"00 0102030405060708", "Initialise"},
          {"01 01", "Initialize Result: Succeed"},
          {"03 00", "Change Position Result: Failed"},
          {"05 07", "Change Pseudonym Result: Unknown (0x07)"},
          {"11 01 00000001 0002", "Sarv Trigger Result: Succeed"},
          {"13 00 00000001 0002", "Sarv Update Result: Failed"},
          {"15 01", "Sarv Terminate Event Result: Succeed"},
          {"21 01", "Cam Trigger Result: Succeed"},
          {"41 00", "Geonetworking Trigger Result: Failed"},
          {"a1 01 05", "MAP/SPaT Trigger Result: Succeed"},
          {"a0 01", "MAP/SPaT Event Trigger"},
          {"55 0002 abcd", "Geonetworking Event Indication"},
          {"a2 0000", "MAP Event Indication"},
          {"99 00", "Unknown (0x99)"},
      },
      {
          {"tolk.change_position.result == 0x0301", "tolk.change_position.result", {"1 0x0301"}},
          {"tolk.change_position.result == 1", "tolk.change_position.result", {}},
          {"tolk.change_pseudonym.result == 0x0500", "tolk.change_pseudonym.result", {"2 0x0500"}},
          {"tolk.change_pseudonym.result < 0x0100", "tolk.change_pseudonym.result", {}},
          {"tolk.change_yawrate.yawrate == -2", "tolk.change_yawrate.yawrate", {"3 -2"}},
      },
  };
}

}  // namespace its::test::upper_tester

namespace {

// Puts a three-byte header before the payload: the code, then the payload's size in 16 bits. Code
// 0x23 with the bytes 1, 2, 3 becomes 23 0003 010203. The payload therefore starts at
// kDatagramOffset + 3, the offset that the tests below check. The size is cast, so a payload above
// 65535 bytes would get a wrong length.
Bytes indication(uint8_t code, const Bytes& payload) {
  return Bytes{code}.u16(static_cast<uint16_t>(payload.size())).append(payload);
}

// The embedded message decodes under the indication's message subtree, MAP and SPaT too while
// their plug-ins keep their own transport ports, and its columns read as on the radio.
TEST(Tolk, IndicationsShowTheirMessageDecoded) {
  // The rows below hold references to these four messages, so they must stay alive as named locals
  // until the last loop is done.
  const Bytes cam = samples::vehicle_cam();
  const Bytes sarv = samples::roadworks_sarv();
  const Bytes map = samples::intersection_map();
  const Bytes spat = samples::intersection_spat();
  // The port is used for the radio frame alone. For MAP and SPaT it is 6002 and 6001, whereas the
  // indication hands its payload on under the keys 2003 and 2004, which
  // IndicationHandsOnThePayloadUnderItsKey checks. Decoding both ways in one run shows that the
  // two do not get in each other's way.
  const struct {
    uint8_t code;
    const char *container, *payload, *message;
    const Bytes& bytes;
    uint16_t port;  // the message plug-in's default transport port
  } rows[] = {
      {0x23, "tolk.cam_event_indication", "tolk.cam_event_indication_payload", "cam", cam, 2001},
      {0x17, "tolk.sarv_event_indication", "tolk.sarv_event_indication_payload", "sarv", sarv, 2002},
      {0xa2, "tolk.map_event_indication", "tolk.map_event_indication_payload", "map", map, 6002},
      {0xa3, "tolk.spat_event_indication", "tolk.spat_event_indication_payload", "spat", spat, 6001},
  };
  // Each message goes in twice, once inside an indication and once over GeoNetworking. The second
  // frame is the reference for the columns of the first, so no column text has to be written out
  // here.
  NamedFrames frames;
  for (const auto& r : rows) {
    frames.push_back({std::string(r.message) + " indication", datagram(indication(r.code, r.bytes))});
    frames.push_back({std::string(r.message) + " on the radio", messages::over_geonetworking(r.port, r.bytes)});
  }
  const Decoded d = decode_named(frames, with_build(kTolk, {"lumo", "kest", "cam", "sarv", "map", "spat"}));
  for (const auto& r : rows) {
    const Frame& f = d[std::string(r.message) + " indication"];
    const Frame& on_the_radio = d[std::string(r.message) + " on the radio"];
    ITS_TRACE_FRAME(f);
    // The search for the message starts at the indication's subtree and not at the frame, and the
    // parent check then rules out a deeper nesting. Both lookups are asserted because the lines
    // after them dereference the result.
    const Field* container = f.find(r.container);
    ASSERT_NE(container, nullptr);
    const Field* message = container->find(r.message);
    ASSERT_NE(message, nullptr) << "the message hangs under the indication";
    EXPECT_EQ(message->parent, container);
    // The position is relative to the whole frame, so the embedded message must point at its real
    // bytes, directly after the three-byte header, and cover the payload exactly.
    EXPECT_EQ(message->pos, kDatagramOffset + 3);
    EXPECT_EQ(message->size, static_cast<int>(r.bytes.size()));
    EXPECT_FIELD_AT(f, r.payload, kDatagramOffset + 3, static_cast<int>(r.bytes.size()));
    EXPECT_FALSE(f.malformed());
    // Without this check a radio frame that failed to decode would lend its columns to the
    // comparison, and the test would compare with the wrong text.
    ASSERT_TRUE(on_the_radio.has(r.message)) << on_the_radio.dump();
    EXPECT_COLUMNS(f, on_the_radio.protocol, on_the_radio.info);
  }
}

// The hand-off gives the message plug-in exactly the payload, even when bytes follow it, and
// uses the fixed keys.
TEST(Tolk, IndicationHandsOnThePayloadUnderItsKey) {
  // The cam, sarv, map and spat plug-ins are left out and two probes take their place. They report
  // the key they were called under and the lengths they were given, so the hand-off can be checked
  // apart from any message decoding.
  const RunOptions run = with_build(kTolk, {"kest"}, {}, {PORT_PROBE_PLUGIN, INTERSECTION_PROBE_PLUGIN});
  const Decoded d = decode_named(
      {
          {"cam with bytes behind", datagram(indication(0x23, Bytes{1, 2, 3}).append({9, 9}))},
          {"sarv", datagram(indication(0x17, Bytes{1}))},
          {"map", datagram(indication(0xa2, Bytes{1, 2}))},
          {"spat", datagram(indication(0xa3, Bytes{1, 2, 3, 4}))},
          {"geonetworking event", datagram(indication(0x55, Bytes{1, 2}))},
          {"empty cam", datagram(indication(0x23, {}))},
          {"cam, length past the datagram", datagram(Bytes::hex("23 0005 0102"))},
      },
      run);
  // In the first row five bytes follow the header but its length says 3, so the probe must see 3
  // and not 5.
  const struct {
    const char* frame;
    const char* probe;
    const char* key;
    const char* length;
    const char* info;
  } rows[] = {
      {"cam with bytes behind", "portprobe", "2001", "3", "Cam Event Indication"},
      {"sarv", "portprobe", "2002", "1", "Sarv Event Indication"},
      {"map", "intersectionprobe", "2003", "2", "MAP Event Indication"},
      {"spat", "intersectionprobe", "2004", "4", "SPaT Event Indication"},
  };
  for (const auto& r : rows) {
    const Frame& f = d[r.frame];
    ITS_TRACE_FRAME(f);
    EXPECT_FIELD(f, std::string(r.probe) + ".key", r.key);
    EXPECT_FIELD(f, std::string(r.probe) + ".captured", r.length);
    // Captured and reported length are checked separately, because a buffer can be cut to the
    // right size in one and still carry the longer value in the other.
    EXPECT_FIELD(f, std::string(r.probe) + ".reported", r.length);
    // The probe adds its mark behind the text that is already there, so the first row reads "Cam
    // Event Indication <portprobe 2001>".
    EXPECT_COLUMNS(f, "UpperTester Protocol", std::string(r.info) + " <" + r.probe + " " + r.key + ">");
  }
  // Three different reasons for no hand-off: code 0x55 keeps its payload as bytes, a length of 0
  // leaves nothing to give, and a length of 5 with two bytes present runs past the end. The last
  // one must also be marked malformed.
  for (const char* nothing_handed_on : {"geonetworking event", "empty cam", "cam, length past the datagram"}) {
    const Frame& f = d[nothing_handed_on];
    ITS_TRACE_FRAME(f);
    EXPECT_NO_FIELD(f, "portprobe");
    EXPECT_NO_FIELD(f, "intersectionprobe");
  }
  EXPECT_TRUE(d["cam, length past the datagram"].malformed()) << "a length past the datagram hands nothing on";
}

TEST(Tolk, WithoutTheTransportPluginOnlyTheBytes) {
  const Bytes cam = samples::vehicle_cam();
  // The cam plug-in is loaded but kest is not. The payload then stays a plain bytes field with no
  // error, and the Info column keeps the indication's own text.
  const Decoded d = decode(datagram(indication(0x23, cam)), with_build(kTolk, {"cam"}));
  const Frame& f = only_frame(d);
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD_AT(f, "tolk.cam_event_indication_payload", kDatagramOffset + 3, static_cast<int>(cam.size()));
  EXPECT_NO_FIELD(f, "cam");
  EXPECT_FALSE(f.malformed());
  EXPECT_COLUMNS(f, "UpperTester Protocol", "Cam Event Indication");
}

// A datagram the entry decodes is claimed in every pass, so no other UDP dissector takes it
// when no tree is built: here the host's Dropbox discovery dissector would, for its source port.
TEST(Tolk, ColumnsAreTheSameWithAndWithoutATree) {
  constexpr uint16_t kOtherProtocolsPort = 17500;
  const struct {
    const char* message;
    const char* info;
  } rows[] = {
      {"51 00 003c 02 000000 1d1f0af0 0165ec15 0064 0032 002d", "GeoBroadcast Trigger"},
      {"23 0002 abcd", "Cam Event Indication"},
      {"04 00", "Change Pseudonym"},
  };
  NamedFrames frames;
  for (const auto& r : rows) frames.push_back({r.message, datagram(Bytes::hex(r.message), kPort, kOtherProtocolsPort)});
  // No other plug-in is loaded, so the Cam indication has nobody to hand its payload to and its
  // own Info text is the one expected.
  const Decoded d = decode_named(frames, with_build(kTolk));
  for (const auto& r : rows) {
    const Frame& f = d[r.message];
    ITS_TRACE_FRAME(f);
    EXPECT_COLUMNS(f, "UpperTester Protocol", r.info);
  }
}

const Bytes& initialise() {
  static const Bytes message = Bytes::hex("00 0102030405060708");
  return message;
}

// An Initialise to the default port and to two others.
NamedFrames initialise_on_three_ports() {
  // The frames differ in nothing but the destination port, so whether "tolk" appears in one
  // depends on the port settings alone. The names are the keys by which the port tests look them
  // up.
  return {{"default port", datagram(initialise(), kPort)},
          {"port 50000", datagram(initialise(), 50000)},
          {"port 50001", datagram(initialise(), 50001)}};
}

TEST(Tolk, PortPreference) {
  // Here the preference is set on the command line before any frame is read; the step-by-step test
  // below covers changes made later. The port moves and is not added: the default port must stop
  // decoding.
  const Decoded changed = decode_named(initialise_on_three_ports(), with_build(kTolk, {}, {"-o", "tolk.port:50000"}));
  const Frame& on_50000 = changed["port 50000"];
  ITS_TRACE_FRAME(on_50000);
  EXPECT_NO_FIELD(changed["default port"], "tolk");
  EXPECT_FIELD(on_50000, "tolk.initialize.hashedid8", "0x0102030405060708");
  EXPECT_COLUMNS(on_50000, "UpperTester Protocol", "Initialise");
  EXPECT_NO_FIELD(changed["port 50001"], "tolk");
  // The counterpart: without the option port 50000 does not decode, so the result above is due to
  // the preference.
  const Decoded unchanged = decode(datagram(initialise(), 50000), with_build(kTolk));
  EXPECT_NO_FIELD(only_frame(unchanged), "tolk");
}

// The results span both bytes of their message: the tree shows the value as filters see it.
TEST(Tolk, ResultShowsBothBytes) {
  const Decoded d = decode_named(named_filter_frames(), with_build(kTolk));
  // The code byte 03 and the result byte 01 are read as one 16-bit number, 0x0301 or 769. That is
  // why the filter row "== 1" in current_build() keeps no frame.
  EXPECT_SHOWNAME(d["change position result"], "tolk.change_position.result", "VekaChangePositionResult: 0x0301");
}

// Each applied change gives the port left back; Decode As still reaches the protocol anywhere.
TEST(Tolk, PortPreferenceStepByStep) {
  // Steps are separated by semicolons and applied in turn, and the flags tell which ports decode
  // after the last one. Port 0 means no port at all. Setting 50000 twice must not lose it, and
  // going back to 12345 must restore the default. In the last row the Decode As entry adds 50001
  // beside the preference, while the default port stays released.
  const struct {
    const char* steps;
    std::vector<std::string> args;
    bool on_default, on_50000, on_50001;
  } rows[] = {
      {"tolk.port:50000", {}, false, true, false},
      {"tolk.port:50000;tolk.port:12345", {}, true, false, false},
      {"tolk.port:50000;tolk.port:50001", {}, false, false, true},
      {"tolk.port:0", {}, false, false, false},
      {"tolk.port:0;tolk.port:50000", {}, false, true, false},
      {"tolk.port:50000;tolk.port:50000", {}, false, true, false},
      {"tolk.port:50000", {"-d", "udp.port==50001,tolk"}, false, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.steps);
    // The extra arguments go into the run itself and are no step, so the Decode As entry is given
    // apart from the preference changes.
    const Decoded d = decode_after_pref_steps(initialise_on_three_ports(), with_build(kTolk, {}, r.args), r.steps);
    EXPECT_EQ(d["default port"].has("tolk"), r.on_default) << d["default port"].dump();
    EXPECT_EQ(d["port 50000"].has("tolk"), r.on_50000) << d["port 50000"].dump();
    EXPECT_EQ(d["port 50001"].has("tolk"), r.on_50001) << d["port 50001"].dump();
  }
}

// A port the host's own dissector owns is borrowed while the preference names it.
TEST(Tolk, PortLeftGoesBackToTheHostsDissector) {
  constexpr uint16_t kDnsPort = 53;
  // The payload is still an Initialise and is no valid DNS message. That does not matter, since
  // the test asks merely which protocol appears in the frame.
  const std::vector<Bytes> frames = {datagram(Bytes::hex("00 0102030405060708"), kDnsPort)};
  const struct {
    // After "tolk.port:53" alone the frame is ours. Moving on to 12345 or to 0 must hand port 53
    // back, and a plug-in that just removed its own entry would leave the frame without "dns".
    const char *steps, *protocol;
  } rows[] = {{"tolk.port:53", "tolk"}, {"tolk.port:53;tolk.port:12345", "dns"}, {"tolk.port:53;tolk.port:0", "dns"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.steps);
    const Decoded d = decode_after_pref_steps(frames, with_build(kTolk), r.steps);
    const Frame& f = only_frame(d);
    EXPECT_HAS_FIELD(f, r.protocol);
  }
}

TEST(Tolk, Registration) {
  const RunOptions run = with_build(kTolk, {}, {}, {FIELD_PROBE_PLUGIN});
  const Lines fields = registered(run, "tolk");
  // The 141 leaves out the fields for pairing commands with results, which are counted by
  // kExchangeFieldCount and checked in detail by the Registered test. A new field of this build's
  // messages raises the 141.
  EXPECT_EQ(fields.size(), 141u + kExchangeFieldCount);
  std::set<std::string> names;
  for (const auto& f : fields) {
    // Splitting at the bar keeps the spaces around the cell, so "Command | tolk | FT_UINT8" gives
    // " tolk ". The closing space or the dot in the two comparisons keeps out a name that merely
    // starts with the same letters.
    const std::string abbrev = split(f, '|')[1];
    EXPECT_TRUE(abbrev == " tolk " || abbrev.rfind(" tolk.", 0) == 0) << f;
    EXPECT_TRUE(names.insert(abbrev).second) << "registered twice: " << f;
  }
  // The first record and the records whose type or display stand out.
  EXPECT_EQ(fields.front(), "Command | tolk | FT_UINT8 | BASE_HEX | 0x0");
  // The rows are compared as whole strings, spaces included: the name "VekaMapSpatTrigger " ends
  // in a space, hence the two before the bar.
  for (const char* row : {
           "VekaChangePositionResult | tolk.change_position.result | FT_UINT16 | BASE_HEX | 0x0",
           "VekaChangePseudonymResult | tolk.change_pseudonym.result | FT_UINT16 | BASE_HEX | 0x0",
           "Flags | tolk.set_acceleration_control_status.flags | FT_NONE | BASE_NONE | 0x0",
           "Flags | tolk.sarv_trigger.flags | FT_UINT8 | BASE_HEX | 0x0",
           "K bit | tolk.sarv_trigger.flags.ibit | FT_UINT8 | BASE_HEX | 0x2",
           "DetctionTime | tolk.sarv.detection_time | FT_UINT64 | BASE_DEC | 0x0",
           "DstLumoAddr | tolk.lumo.geounicast.dstlumoaddr | FT_UINT64 | BASE_DEC | 0x0",
           "VekaMapSpatTrigger  | tolk.mapspat.trigger | FT_NONE | BASE_NONE | 0x0",
           "Length | tolk.lumo_event_indication.length | FT_UINT16 | BASE_DEC | 0x0",
           "Payload | tolk.lumo_event_indication.payload | FT_BYTES | BASE_NONE | 0x0",
       }) {
    EXPECT_NE(std::find(fields.begin(), fields.end(), row), fields.end()) << row;
  }

  // This flag and the two below start as false, so a line missing from the listing fails the test
  // just as a wrong one does.
  bool plugin = false;
  for (const auto& l : tshark_lines(with_build(kTolk), {"-G", "plugins"})) {
    // The tabs around the version make it match as a whole column and not as part of a longer
    // number.
    if (l.rfind("tolk.so", 0) == 0) plugin = l.find("\t1.4.0\t") != std::string::npos;
  }
  EXPECT_TRUE(plugin);
  bool table = false;
  for (const auto& l : tshark_lines(with_build(kTolk), {"-G", "dissector-tables"})) {
    // The prefix ends in a tab to select the table of exactly this name; its title, type, base,
    // protocol and Decode As note must then all agree.
    if (l.rfind("tolk.command\t", 0) == 0) table = l == "tolk.command\tITS VEKA command\tFT_UINT8\tBASE_DEC\tTOLK\tDecode As not supported";
  }
  EXPECT_TRUE(table);
  bool preference = false;
  for (const auto& l : tshark_lines(with_build(kTolk), {"-G", "defaultprefs"})) {
    // The host lists default preferences commented out, hence the leading "#". The value is the
    // port to which the step-by-step test returns.
    if (l == "#tolk.port: 12345") preference = true;
  }
  EXPECT_TRUE(preference);
}

}  // namespace
