// The current Upper Tester build: every command over UDP, the hand-off of the messages that
// indications carry, the port preference and the registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "sample_messages.h"
#include "upper_tester_test.h"

namespace {

using namespace its::test;
using namespace its::test::upper_tester;

using Lines = std::vector<std::string>;

// Plug-in under test. Every run in this file is built from this path, either directly through
// with_build() or through tolk_with_stack().
const std::string kTolk = TOLK_PLUGIN;
// Plug-ins loaded beside tolk for the full runs. The tests below show which one the hand-off rests
// on: kest alone lets the probes receive payloads, while cam without kest leaves the payload as
// bytes. Dropping kest here would break the test that expects decoded CAM and SARV messages.
const Lines kStack = {"lumo", "kest", "cam", "sarv"};

// Extra arguments are taken by value and moved on to with_build(), so a caller can pass a
// temporary list without a further copy here. With no argument the run uses only the plug-in and
// its stack.
Run tolk_with_stack(std::vector<std::string> args = {}) { return with_build(kTolk, kStack, std::move(args)); }

TEST(Tolk, SharedMessages) {
  const auto& cases = shared_cases();
  std::vector<Bytes> frames;
  // Frames are built in case order and decoded in one run. That order is the only link between a
  // result and its case, so nothing may be skipped or sorted here.
  for (const auto& c : cases) frames.push_back(datagram(c.message));
  const Decoded d = decode(frames, tolk_with_stack());
  // A fatal check, because the loop below indexes d by case number and would read past its end if
  // frames were lost.
  ASSERT_EQ(d.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) expect_case(d[i], cases[i], "tolk", cases[i].lines);
}

// Layouts and types of this build that the legacy build does not share.
// clang-format off
const std::vector<Case>& own_cases() {
  // Each case holds a name, the message bytes and the expected tree, indented two spaces per
  // level. The brackets give offset+length counted from the command byte, not from the start of
  // the frame. Change position is 1+4+4+1 = 10 bytes, hence [0+10], with the last field at [9+1].
  // In the two sarv trigger cases the flags add lines for set bits only and do not move or remove
  // the later fields: both have alacarteLength at offset 23, so the totals are 24 and 24+5 = 29.
  // Being static, the list is built once and the returned reference stays valid.
  static const std::vector<Case> cases = {
      {"change position, extremes", Bytes::hex("02 ffffffff 80000000 80"), {
           "tolk [0+10] ETSI ITS Upper Tester protocol: Change Position",
           "  tolk.change_position [0+10] VekaChangePosition",
           "    tolk [0+1] Command: 0x02",
           "    tolk.change_position.delta_latitude [1+4] Delta Latitude: -1",
           "    tolk.change_position.delta_longitude [5+4] Delta Longitude: -2147483648",
           "    tolk.change_position.delta_elevation [9+1] Delta Elevation: -128"}},
      {"change speed, negative", Bytes::hex("31 8000"), {
           "tolk [0+3] ETSI ITS Upper Tester protocol: Change Speed",
           "  tolk.change_speed [0+3] VekaChangeSpeed",
           "    tolk [0+1] Command: 0x31",
           "    tolk.speed_variation [1+2] SpeedVariation: -32768"}},
      {"change yaw rate, negative", Bytes::hex("36 ff9c"), {
           "tolk [0+3] ETSI ITS Upper Tester protocol: Change YawRate",
           "  tolk.change_yawrate [0+3] ChangeYawRate",
           "    tolk [0+1] Command: 0x36",
           "    tolk.change_yawrate.yawrate [1+2] Yawrate: -100"}},
      {"pt activation, length 0", Bytes::hex("3c 01 00"), {
           "tolk [0+3] ETSI ITS Upper Tester protocol: Set Pt Activation",
           "  tolk.set_pt_activation [0+3] SetPtActivation",
           "    tolk [0+1] Command: 0x3c",
           "    tolk.set_pt_activation_type [1+1] Type: 1",
           "    tolk.set_pt_activation_length [2+1] Length: 0"}},
      {"pt activation, length 4", Bytes::hex("3c 02 04 deadbeef"), {
           "tolk [0+7] ETSI ITS Upper Tester protocol: Set Pt Activation",
           "  tolk.set_pt_activation [0+7] SetPtActivation",
           "    tolk [0+1] Command: 0x3c",
           "    tolk.set_pt_activation_type [1+1] Type: 2",
           "    tolk.set_pt_activation_length [2+1] Length: 4",
           "    tolk.set_pt_activation_payload [3+4] Payload: deadbeef"}},
      {"sarv trigger, flags 0x86, no a-la-carte", Bytes::hex("10 86 000000000100 000005 000006 07 01 02 03 01 000a 0014 00"), {
           "tolk [0+24] ETSI ITS Upper Tester protocol: Sarv Trigger",
           "  tolk.sarv_trigger [0+24] VekaSarvTrigger",
           "    tolk [0+1] Command: 0x10",
           "    tolk.sarv_trigger.flags [1+1] Flags: 0x86",
           "      tolk.sarv_trigger.flags.vbit [1+1] 1... .... = V bit: 0x1",
           "      tolk.sarv_trigger.flags.kbit [1+1] .... .1.. = K bit: 0x1",
           "      tolk.sarv_trigger.flags.ibit [1+1] .... ..1. = K bit: 0x1",
           "    tolk.sarv.detection_time [2+6] DetctionTime: 256",
           "    tolk.sarv.validity_duration [8+3] ValidityDuration: 5",
           "    tolk.sarv.flags.repetition_duration [11+3] RepetitionDuration: 6",
           "    tolk.sarv.flags.info_quality [14+1] InfoQuality: 0x07",
           "    tolk.sarv.flags.cause [15+1] Cause: 1",
           "    tolk.sarv.flags.subcause [16+1] SubCause: 2",
           "    tolk.sarv.flags.relevance_distance [17+1] RelevanceDistance: less than 500 m (3)",
           "    tolk.sarv.flags.relevance_traffic_direction [18+1] RelevanceTrafficDirection: upstream traffic (1)",
           "    tolk.sarv.flags.transmission_interval [19+2] TransmissionInterval: 10",
           "    tolk.sarv.flags.repetition_interval [21+2] RepetitionInterval: 20",
           "    tolk.sarv.flags.alacarte_length [23+1] alacarteLength: 0"}},
      // Bit 0x01 is shown with the Sarv Update's field; the undefined bits 0x38 never are.
      {"sarv trigger, flags 0x79, a-la-carte of 5", Bytes::hex("10 79 000000000000 000000 000000 00 00 00 00 00 0000 0000 05 0102030405"), {
           "tolk [0+29] ETSI ITS Upper Tester protocol: Sarv Trigger",
           "  tolk.sarv_trigger [0+29] VekaSarvTrigger",
           "    tolk [0+1] Command: 0x10",
           "    tolk.sarv_trigger.flags [1+1] Flags: 0x79",
           "      tolk.sarv_trigger.flags.rbit [1+1] .1.. .... = R bit: 0x1",
           "      tolk.sarv_event.flags.xbit [1+1] .... ...1 = K bit: 0x1",
           "    tolk.sarv.detection_time [2+6] DetctionTime: 0",
           "    tolk.sarv.validity_duration [8+3] ValidityDuration: 0",
           "    tolk.sarv.flags.repetition_duration [11+3] RepetitionDuration: 0",
           "    tolk.sarv.flags.info_quality [14+1] InfoQuality: 0x00",
           "    tolk.sarv.flags.cause [15+1] Cause: 0",
           "    tolk.sarv.flags.subcause [16+1] SubCause: 0",
           "    tolk.sarv.flags.relevance_distance [17+1] RelevanceDistance: less than 50 m (0)",
           "    tolk.sarv.flags.relevance_traffic_direction [18+1] RelevanceTrafficDirection: all traffic directions (0)",
           "    tolk.sarv.flags.transmission_interval [19+2] TransmissionInterval: 0",
           "    tolk.sarv.flags.repetition_interval [21+2] RepetitionInterval: 0",
           "    tolk.sarv.flags.alacarte_length [23+1] alacarteLength: 5",
           "    tolk.sarv.flags.alacarte [24+5] alacarte: 0102030405"}},
      {"geobroadcast, negative coordinates", Bytes::hex("51 01 0000 00 ffffff e2e0f510 fe9a13eb 0000 0000 0000"), {
           "tolk [0+22] ETSI ITS Upper Tester protocol: GeoBroadcast Trigger",
           "  tolk.lumo.geobroadcast [0+22] GenerateGeoBroadcast",
           "    tolk [0+1] Command: 0x51",
           "    tolk.lumo.geoxxxcast.shape [1+1] Shape: Rectangle (1)",
           "    tolk.lumo.geoxxxcast.lifetime [2+2] Lifetime: 0",
           "    tolk.lumo.geoxxxcast.trafficclass [4+1] TrafficClass: 0",
           "    tolk.lumo.geoxxxcast.reservedgeobroadcast [5+3] Reserved: 16777215",
           "    tolk.lumo.geoxxxcast.latitude [8+4] Latitude: -488573680",
           "    tolk.lumo.geoxxxcast.longitude [12+4] Longitude: -23456789",
           "    tolk.lumo.geoxxxcast.distanceA [16+2] DistanceA: 0",
           "    tolk.lumo.geoxxxcast.distanceB [18+2] DistanceB: 0",
           "    tolk.lumo.geoxxxcast.angle [20+2] Angle: 0"}},
      {"geotsb of exactly 5 bytes", Bytes::hex("54 05 003c 02"), {
           "tolk [0+5] ETSI ITS Upper Tester protocol: GeoTSB Trigger",
           "  tolk.lumo.geotsb [0+5] GenerateGeoTsb",
           "    tolk [0+1] Command: 0x54",
           "    tolk.lumo.geotsb.nbhops [1+1] NbHops: 5",
           "    tolk.lumo.geoxxxcast.lifetime [2+2] Lifetime: 60",
           "    tolk.lumo.geoxxxcast.trafficclass [4+1] TrafficClass: 2"}},
      {"geotsb with payload", Bytes::hex("54 05 003c 02 0001 ee"), {
           "tolk [0+8] ETSI ITS Upper Tester protocol: GeoTSB Trigger",
           "  tolk.lumo.geotsb [0+8] GenerateGeoTsb",
           "    tolk [0+1] Command: 0x54",
           "    tolk.lumo.geotsb.nbhops [1+1] NbHops: 5",
           "    tolk.lumo.geoxxxcast.lifetime [2+2] Lifetime: 60",
           "    tolk.lumo.geoxxxcast.trafficclass [4+1] TrafficClass: 2",
           "    tolk.lumo.geoxxxcast.payloadlength [5+2] PayloadLength: 1",
           "    tolk.lumo.geoxxxcast.payload [7+1] Payload: ee"}},
      // No MAP or SPAT plug-in listens on 2003 or 2004: the payload shows as bytes only.
      {"map indication", Bytes::hex("a2 0002 abcd"), {
           "tolk [0+5] ETSI ITS Upper Tester protocol: MAP Event Indication",
           "  tolk.map_event_indication [0+5] MAPEventIndication",
           "    tolk [0+1] Command: 0xa2",
           "    tolk.map_event_indication_length [1+2] Length: 2",
           "    tolk.map_event_indication_payload [3+2] Payload: abcd"}},
      {"spat indication", Bytes::hex("a3 0001 ab"), {
           "tolk [0+4] ETSI ITS Upper Tester protocol: SPaT Event Indication",
           "  tolk.spat_event_indication [0+4] SPaTEventIndication",
           "    tolk [0+1] Command: 0xa3",
           "    tolk.spat_event_indication_length [1+2] Length: 1",
           "    tolk.spat_event_indication_payload [3+1] Payload: ab"}},
      {"pt activation, length past the end", Bytes::hex("3c 01 03 aabb"), {
           "tolk [0+5] ETSI ITS Upper Tester protocol: Set Pt Activation",
           "  tolk.set_pt_activation [0+5] SetPtActivation",
           "    tolk [0+1] Command: 0x3c",
           "    tolk.set_pt_activation_type [1+1] Type: 1",
           "    tolk.set_pt_activation_length [2+1] Length: 3"}, true},
  };
  // The last case is the only one that sets the fourth member. Its message declares 3 payload
  // bytes but carries 2 (aabb), so the expected tree stops after the Length line and has no
  // Payload line, while the root still spans the 5 bytes present.
  return cases;
}
// clang-format on

TEST(Tolk, OwnMessages) {
  const auto& cases = own_cases();
  std::vector<Bytes> frames;
  for (const auto& c : cases) frames.push_back(datagram(c.message));
  // Uses the full stack although these cases are mostly plain commands. The MAP and SPaT
  // indications among them must still show bytes only with those plug-ins loaded.
  const Decoded d = decode(frames, tolk_with_stack());
  ASSERT_EQ(d.size(), cases.size());
  // Pairs results with cases by index, which relies on the frames having been pushed in the order
  // of own_cases().
  for (size_t i = 0; i < cases.size(); ++i) expect_case(d[i], cases[i], "tolk", cases[i].lines);
}

// Builds the layout the indications share: one command byte, a two-byte length, then the payload,
// so the payload starts at offset 3. For example, code 0x17 with the single byte 1 gives 17 0001
// 01. The length is cast to 16 bits, so a payload above 65535 bytes would get a wrapped length.
// Bytes appended to the result are not counted in the length, which the hand-off test uses to add
// trailing data.
Bytes indication(uint8_t code, const Bytes& payload) {
  return Bytes{code}.u16(static_cast<uint16_t>(payload.size())).append(payload);
}

// The embedded message decodes under the indication's message subtree.
TEST(Tolk, IndicationsShowTheirMessageDecoded) {
  const Bytes cam = samples::vehicle_cam();
  const Bytes sarv = samples::roadworks_sarv();
  const Decoded d = decode({datagram(indication(0x23, cam)), datagram(indication(0x17, sarv))}, tolk_with_stack());
  // The bytes member is a reference to the local cam or sarv above, so both must outlive this
  // table. Row order has to match the order of the two datagrams.
  const struct {
    const char *container, *payload, *message, *column, *info;
    const Bytes& bytes;
  } rows[] = {
      {"tolk.cam_event_indication", "tolk.cam_event_indication_payload", "cam", "CAM", "CAM StationID: 3001", cam},
      {"tolk.sarv_event_indication", "tolk.sarv_event_indication_payload", "sarv", "SARV", "SARV StationID: 4001",
       sarv},
  };
  for (size_t i = 0; i < 2; ++i) {
    const Frame& f = d[i];
    ITS_TRACE_FRAME(f);
    // Both lookups use fatal checks because the pointers are dereferenced right after. The message
    // is searched for from the container rather than from the frame, so one placed elsewhere in
    // the tree would not satisfy the test.
    const Field* container = f.find(rows[i].container);
    ASSERT_NE(container, nullptr);
    const Field* message = container->find(rows[i].message);
    ASSERT_NE(message, nullptr) << "the message hangs under the indication";
    // Finding the message under the container could also succeed at a deeper level. This check
    // requires it to be a direct child.
    EXPECT_EQ(message->parent, container);
    // Positions here count from the start of the frame, unlike those in own_cases(). The 3 is the
    // command byte plus the two length bytes.
    EXPECT_EQ(message->pos, kDatagramOffset + 3);
    EXPECT_EQ(message->size, static_cast<int>(rows[i].bytes.size()));
    // The raw payload field has to remain beside the decoded message and cover the same bytes.
    // Decoding adds to the tree and does not replace this field.
    EXPECT_FIELD_AT(f, rows[i].payload, kDatagramOffset + 3, static_cast<int>(rows[i].bytes.size()));
    EXPECT_FALSE(f.malformed());
    // Once the embedded message is decoded, the columns are expected to show its protocol and
    // station, not the Upper Tester's own text.
    EXPECT_COLUMNS(f, rows[i].column, rows[i].info);
  }
}

// The hand-off gives the message plug-in exactly the payload, even when bytes follow it, and
// uses the fixed keys.
TEST(Tolk, IndicationHandsOnThePayloadUnderItsKey) {
  // The cam and sarv plug-ins are left out so that the probes answer for the keys. A probe reports
  // the key it was called under and the lengths it was given, which makes the hand-off itself
  // visible.
  const RunOptions run = with_build(kTolk, {"kest"}, {}, {PORT_PROBE_PLUGIN, INTERSECTION_PROBE_PLUGIN});
  // Frames 0 to 3 must reach a probe. Frame 0 is 23 0003 010203 0909, with two bytes beyond the
  // declared payload. Frames 4 to 6 must reach none: code 0x55 has no hand-off, the next has an
  // empty payload, and the last declares 5 bytes but holds 2.
  const Decoded d = decode(
      {
          datagram(indication(0x23, Bytes{1, 2, 3}).append({9, 9})),
          datagram(indication(0x17, Bytes{1})),
          datagram(indication(0xa2, Bytes{1, 2})),
          datagram(indication(0xa3, Bytes{1, 2, 3, 4})),
          datagram(indication(0x55, Bytes{1, 2})),
          datagram(indication(0x23, {})),
          datagram(Bytes::hex("23 0005 0102")),
      },
      run);
  // Row i describes frame i. Code 0x23 goes to key 2001, 0x17 to 2002, 0xa2 to 2003 and 0xa3 to
  // 2004. The numbers are strings because they are compared with field text and joined into the
  // expected column.
  const struct {
    const char* probe;
    const char* key;
    const char* length;
  } rows[] = {
      {"portprobe", "2001", "3"}, {"portprobe", "2002", "1"}, {"intersectionprobe", "2003", "2"},
      {"intersectionprobe", "2004", "4"},
  };
  for (size_t i = 0; i < 4; ++i) {
    const Frame& f = d[i];
    ITS_TRACE_FRAME(f);
    EXPECT_FIELD(f, std::string(rows[i].probe) + ".key", rows[i].key);
    // Checking both lengths proves the payload is bounded in each respect. For frame 0 both must
    // be 3. A 5 in either would mean that the trailing 09 09 was visible to the message plug-in.
    EXPECT_FIELD(f, std::string(rows[i].probe) + ".captured", rows[i].length);
    EXPECT_FIELD(f, std::string(rows[i].probe) + ".reported", rows[i].length);
    // The protocol column keeps the Upper Tester name and the info column holds only the probe's
    // mark, leading space included. Other text, or a second mark, would fail here.
    EXPECT_COLUMNS(f, "UpperTester Protocol", std::string(" <") + rows[i].probe + " " + rows[i].key + ">");
  }
  // Starts after the four frames covered by rows and runs to the end, so a datagram appended to
  // the list above is taken as one that must not be handed on.
  for (size_t i = 4; i < d.size(); ++i) {
    ITS_TRACE_FRAME(d[i]);
    EXPECT_NO_FIELD(d[i], "portprobe");
    EXPECT_NO_FIELD(d[i], "intersectionprobe");
  }
  EXPECT_TRUE(d[6].malformed()) << "a length past the datagram hands nothing on";
}

TEST(Tolk, WithoutTheTransportPluginOnlyTheBytes) {
  const Bytes cam = samples::vehicle_cam();
  // Loads cam but not kest. A plug-in able to decode the message is therefore present, yet the
  // payload is not passed to it.
  const Decoded d = decode(datagram(indication(0x23, cam)), with_build(kTolk, {"cam"}));
  const Frame& f = d[0];
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD_AT(f, "tolk.cam_event_indication_payload", kDatagramOffset + 3, static_cast<int>(cam.size()));
  EXPECT_NO_FIELD(f, "cam");
  // A missing transport plug-in is a matter of setup, not of bad input, so the frame must not be
  // marked malformed and the columns stay the Upper Tester's own.
  EXPECT_FALSE(f.malformed());
  EXPECT_COLUMNS(f, "UpperTester Protocol", "");
}

// A datagram the entry decodes is claimed in every pass, so no other UDP dissector takes it
// when no tree is built: here the host's Dropbox discovery dissector would, for its source port.
TEST(Tolk, ColumnsAreTheSameWithAndWithoutATree) {
  constexpr uint16_t kOtherProtocolsPort = 17500;
  // Each datagram goes to kPort with 17500 as its source, so two dissectors could claim it. The
  // three are a complete GeoBroadcast trigger, an indication whose payload has no plug-in to go to
  // in this run, and a two-byte message. They cover different paths through the entry, and each
  // must claim the datagram.
  const Decoded d = decode(
      {
          datagram(Bytes::hex("51 00 003c 02 000000 1d1f0af0 0165ec15 0064 0032 002d"), kPort, kOtherProtocolsPort),
          datagram(Bytes::hex("23 0002 abcd"), kPort, kOtherProtocolsPort),
          datagram(Bytes::hex("04 00"), kPort, kOtherProtocolsPort),
      },
      with_build(kTolk));
  for (const auto& f : d.frames) {
    ITS_TRACE_FRAME(f);
    EXPECT_COLUMNS(f, "UpperTester Protocol", "");
  }
}

TEST(Tolk, PortPreference) {
  // A complete message of 9 bytes: command 0x00 and an eight-byte value, which the tree shows as
  // 0x0102030405060708.
  const Bytes initialise = Bytes::hex("00 0102030405060708");
  // The preference adds port 50000 and does not replace kPort, so frames 0 and 1 both decode. Port
  // 50001 is neither, and shows that the plug-in does not take arbitrary UDP traffic.
  const Decoded changed = decode({datagram(initialise, kPort), datagram(initialise, 50000), datagram(initialise, 50001)},
                                 with_build(kTolk, {}, {"-o", "tolk.port:50000"}));
  for (size_t i = 0; i < 2; ++i) {
    ITS_TRACE_FRAME(changed[i]);
    EXPECT_FIELD(changed[i], "tolk.initialize.hashedid8", "0x0102030405060708");
    EXPECT_COLUMNS(changed[i], "UpperTester Protocol", "");
  }
  EXPECT_NO_FIELD(changed[2], "tolk");
  // The control run: without the option, port 50000 is not decoded, so the result above is due to
  // the preference alone.
  const Decoded unchanged = decode({datagram(initialise, 50000)}, with_build(kTolk));
  EXPECT_NO_FIELD(unchanged[0], "tolk");
}

TEST(Tolk, DamagedInputEndsWithTheHostsMark) {
  // Starts from a copy of the shared list, then adds messages whose layout belongs to this build.
  // Most of them also appear whole in own_cases().
  std::vector<Cut> cuts = shared_cuts();
  cuts.push_back({Bytes::hex("10 79 000000000000 000000 000000 00 00 00 00 00 0000 0000 05 0102030405"), {}});
  cuts.push_back({Bytes::hex("3c 02 04 deadbeef"), {}});
  // The 5 names a shorter length at which this message is still complete: 54 05 003c 02 is the
  // GeoTSB case without payload in own_cases(). Cutting at 6 splits the length field, and cutting
  // at 7 leaves a length of 1 with no payload byte, so those remain damaged. The other entries
  // added here list no such length.
  cuts.push_back({Bytes::hex("54 05 003c 02 0001 ee"), {5}});
  cuts.push_back({Bytes::hex("a2 0002 abcd"), {}});
  cuts.push_back({Bytes::hex("a3 0001 ab"), {}});
  expect_cuts_marked(tolk_with_stack(), "tolk", cuts);
}

TEST(Tolk, RandomBytesAfterEveryCode) {
  // This list is kept by hand. A code missing from it gets no random input from this test, so it
  // has to follow the commands the plug-in handles.
  std::vector<uint8_t> codes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x17, 0x21,
                                0x23, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e,
                                0x3f, 0x41, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0xa0, 0xa1, 0xa2, 0xa3};
  expect_random_tails_survive(tolk_with_stack(), "tolk", codes);
}

TEST(Tolk, Registration) {
  const RunOptions run = with_build(kTolk, {}, {}, {FIELD_PROBE_PLUGIN});
  const Lines fields = registered(run, "tolk");
  // An exact count, so adding or removing a registered field means changing this number as well.
  EXPECT_EQ(fields.size(), 141u);
  std::set<std::string> names;
  for (const auto& f : fields) {
    // Splitting at the bar keeps the blanks around each part, which is why the strings compared
    // next have them. The first record yields " tolk " and the others must start with " tolk.", so
    // a name such as tolkx would fail.
    const std::string abbrev = split(f, '|')[1];
    EXPECT_TRUE(abbrev == " tolk " || abbrev.rfind(" tolk.", 0) == 0) << f;
    // insert() returns false in second when the name is already in the set, which turns the set
    // into the check for duplicates.
    EXPECT_TRUE(names.insert(abbrev).second) << "registered twice: " << f;
  }
  // The first record and the records whose type or display stand out.
  EXPECT_EQ(fields.front(), "Command | tolk | FT_UINT8 | BASE_HEX | 0x0");
  // These rows are compared as whole strings, so label spelling and spacing count, including the
  // two blanks after VekaMapSpatTrigger. The last column is the bit mask: 0x2 for ibit agrees with
  // flags 0x86 showing that bit in own_cases().
  for (const char* row : {
           "VekaChangePositionResult | tolk.change_position.result | FT_UINT8 | BASE_HEX | 0x0",
           "VekaChangePseudonymResult | tolk.change_pseudonym.result | FT_UINT8 | BASE_HEX | 0x0",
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

  // Begins as false so that a plug-in absent from the listing fails the test just as a wrong
  // version does.
  bool plugin = false;
  for (const auto& l : tshark_lines(with_build(kTolk), {"-G", "plugins"})) {
    // The tabs on both sides tie the match to the whole version column, so 11.4.0 or 1.4.01 would
    // not pass.
    if (l.rfind("tolk.so", 0) == 0) plugin = l.find("\t1.4.0\t") != std::string::npos;
  }
  EXPECT_TRUE(plugin);
  bool table = false;
  for (const auto& l : tshark_lines(with_build(kTolk), {"-G", "dissector-tables"})) {
    // The tab in the prefix keeps tables with longer names from matching and overwriting the
    // result. The rest of the line is then compared in full, covering the title, key type and
    // base.
    if (l.rfind("tolk.command\t", 0) == 0) table = l == "tolk.command\tITS VEKA command\tFT_UINT8\tBASE_DEC\tTOLK\tDecode As not supported";
  }
  EXPECT_TRUE(table);
  bool preference = false;
  for (const auto& l : tshark_lines(with_build(kTolk), {"-G", "defaultprefs"})) {
    // tshark writes preferences that still have their default value as commented lines, hence the
    // leading #. The match therefore confirms both that the preference exists and that its default
    // is 12345.
    if (l == "#tolk.port: 12345") preference = true;
  }
  EXPECT_TRUE(preference);
}

}  // namespace
