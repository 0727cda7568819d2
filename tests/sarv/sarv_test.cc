// SARV messages encoded here in unaligned PER, carried over GeoNetworking and the transport to
// port 2002, and decoded by the real host with the SARV plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "message_test_support.h"
#include "per_messages.h"
#include "sample_messages.h"

namespace {

using namespace its::test;
using namespace its::test::messages;
using namespace its::test::per;

using Lines = std::vector<std::string>;

// Encodes each message, wraps it for the SARV port and decodes them all in one run. The names
// travel with the frames, so that a test can pick its result with d["name"] instead of by
// position.
Decoded decode_sarvs(const std::vector<Named<Sarv>>& sarvs) {
  NamedFrames frames;
  for (auto& [name, s] : sarvs) frames.push_back({name, over_geonetworking(kSarvPort, encode(s))});
  return decode_named(frames, full_stack());
}

Decoded decode_sarv(const Sarv& sarv) { return decode(over_geonetworking(kSarvPort, encode(sarv)), full_stack()); }

// ---------------------------------------------------------------- a SARV with everything

Sarv everything_sarv() {
  // Several tests below share this message. Its station ID, its 20 occupant bits and its baseline
  // listing are checked there, so a changed value here has to be followed in those tests.
  Sarv sarv;
  sarv.header = {2, 1, 7654321};
  ManagementContainer& m = sarv.management;
  // The largest values of 32 and 16 bits, 2^32 - 1 and 2^16 - 1.
  m.action = {4294967295, 65535};
  m.detection_time = 4398046511103;  // the largest 42-bit time stamp
  m.reference_time = 4294967296;     // 2^32
  m.termination = 1;
  m.event_position = {900000001, -1800000000, {0, 4095, 0}, {800001, 0}};
  m.relevance_distance = 7;
  m.relevance_traffic_direction = 3;
  m.validity_duration = 86400;
  m.transmission_interval = 10000;
  m.station_type = 15;

  // The first event point has a delta time and the second has none, so both states of that
  // optional member occur within one list.
  sarv.situation = SituationContainer{
      7, {99, 0}, CauseCode{1, 3}, std::vector<EventPoint>{{{1, 2, 3}, 1, 0}, {{-131071, 0, 0}, {}, 1}}};

  LocationContainer location;
  location.event_speed = ValueConfidence{0, 100};
  location.event_heading = ValueConfidence{0, 1};
  // An empty history comes before one with a single point, so the decoder has to step over a list
  // of no items and still find the next. The point has no delta time.
  location.traces = {PathHistory{}, PathHistory{PathPoint{{5, 6, 7}, {}}}};
  location.road_type = 3;
  sarv.location = location;

  AlacarteContainer alacarte;
  alacarte.lane_position = 14;
  // The occupant bit string has 20 bits with only the first and the last set.
  // NamedBitsFollowTheValueBytesOverTheMessage reads bit 19 back as True.
  alacarte.impact_reduction =
      ImpactReductionContainer{1, 100, 1, 127, {1, 30, 15}, 63, 127, 1, 20, {0b10000000000000000001, 20}, 1024, 1};
  alacarte.external_temperature = -60;
  RoadWorksExtended works;
  // A BitString is given as value and length: 0b11 in 2 bits sets both of them.
  works.light_bar_siren = BitString{0b11, 2};
  works.closed_lanes = ClosedLanes{1, {0b1, 1}, {}};
  works.restriction = std::vector<int64_t>{0, 1, 15};
  works.speed_limit = 255;
  works.incident = CauseCode{2, 0};
  works.recommended_path = std::vector<ReferencePosition>{{10, -10, {1, 2, 3}, {0, 1}}};
  works.starting_point = DeltaReferencePosition{-1, 1, 0};
  works.traffic_flow_rule = 2;
  works.reference_sarvs = std::vector<ActionID>{{1, 2}, {3, 4}};
  alacarte.road_works = works;
  alacarte.positioning_solution = 5;
  StationaryVehicleContainer stationary;
  stationary.since = 3;
  stationary.cause = CauseCode{94, 2};
  stationary.dangerous_goods =
      DangerousGoodsExtended{17, 9999, true, false, true, std::string("EAC 3"), std::string("+49 123"), Bytes().text("ACME")};
  stationary.occupants = 127;
  stationary.identification = VehicleIdentification{std::string("WMI"), std::string("ABCDEF")};
  // Seven bits with the leftmost counted as bit 0, so 0100001 sets bits 1 and 6.
  stationary.energy_storage = BitString{0b0100001, 7};
  alacarte.stationary_vehicle = stationary;
  sarv.alacarte = alacarte;
  return sarv;
}

// Ethernet, GeoNetworking, transport, then the SARV down to its last field.
TEST(Sarv, AllFourContainersEndToEnd) {
  const Decoded d = decode_sarv(everything_sarv());
  const Frame& f = only_frame(d);
  EXPECT_COLUMNS(f, "SARV", "SARV StationID: 7654321");
  EXPECT_FALSE(f.malformed());
  EXPECT_FIELD(f, "kest.dport", "2002");
  // The whole SARV subtree is compared with the stored listing, so a changed value, name or order
  // of items shows up here.
  EXPECT_MATCHES_BASELINE(item_lines(f, "sarv", "sarv"), "sarv/all-four-containers");
}

// ---------------------------------------------------------------- management only

TEST(Sarv, TerminationMessagesWithoutOptionalContainers) {
  // Termination 0 is a value of its own and must not read like an absent one, so the plain message
  // has to show no such field at all.
  Sarv cancellation, negation, plain;
  cancellation.management.termination = 0;
  negation.management.termination = 1;
  const Decoded d = decode_sarvs({{"cancellation", cancellation}, {"negation", negation}, {"plain", plain}});
  EXPECT_SHOWNAME(d["cancellation"], "sarv.termination", "termination: isCancellation (0)");
  EXPECT_SHOWNAME(d["negation"], "sarv.termination", "termination: isNegation (1)");
  EXPECT_NO_FIELD(d["plain"], "sarv.termination");
  for (const Frame& f : d.frames) {
    ITS_TRACE_FRAME(f);
    EXPECT_FALSE(f.malformed());
    const Field* message = f.find("sarv.sarv_element");
    ASSERT_NE(message, nullptr);
    std::vector<std::string> containers;
    for (auto& line : item_lines(*message, "sarv")) {
      // Nested items are indented by two spaces. rfind with position 0 tests only the start of the
      // line, so what is kept are the outermost items, one for each container.
      if (line.rfind("  ", 0) != 0) containers.push_back(line);
    }
    // Comparing the full list also proves the absence of the others: a situation, location or
    // alacarte container would add a line.
    EXPECT_LINES(containers, (Lines{"sarv.management_element = management"}));
    // Neither value is set in this test. They are the defaults of Sarv, and reading them back in
    // all three frames shows that the optional termination does not shift what surrounds it.
    EXPECT_SHOWNAME(f, "sarv.stationType", "stationType: passengerCar (5)");
    EXPECT_SHOWNAME(f, "sarv.detectionTime", "detectionTime: 600000000000");
  }
}

// A capture cut short by its snapshot length inside either 42-bit time stamp: the message is
// not malformed but its capture limited, also when the frame itself ends inside the same time
// stamp further on; the time stamps decoded before the cut stay. (GeoNetworking notes its
// payload as shorter than its length either way.)
TEST(Sarv, TimeStampsCutByTheSnapshotLength) {
  // A first decode of the uncut frame tells where the two time stamps lie, so no offsets have to
  // be written down here.
  const Bytes frame = over_geonetworking(kSarvPort, encode(Sarv{}));
  const Decoded whole = decode(frame, full_stack());
  const Field* detection = only_frame(whole).find("sarv.detectionTime");
  const Field* reference = only_frame(whole).find("sarv.referenceTime");
  ASSERT_NE(detection, nullptr);
  ASSERT_NE(reference, nullptr);
  // The offset of the first byte behind the time stamp. As the fields are not byte aligned, 42
  // bits touch six or seven bytes, and the neighbouring fields may share the outer ones.
  const auto detection_end = static_cast<size_t>(detection->pos + detection->size);
  const auto reference_end = static_cast<size_t>(reference->pos + reference->size);
  // The frame has to go on behind the reference time, or the largest cut below would not be
  // certain to leave bytes uncaptured.
  ASSERT_GT(frame.size(), reference_end);
  struct Case {
    size_t on_wire, captured;
  };
  std::vector<Case> cases;
  // Whole frame on the wire, captured up to each byte from one byte into the detection time to the
  // last one before the reference time is complete. If detection started at 100 and reference
  // ended at 112, the cuts would be 101 to 111.
  for (auto cut = static_cast<size_t>(detection->pos) + 1; cut < reference_end; ++cut) {
    cases.push_back({frame.size(), cut});
  }
  // Here the frame itself also ends inside the detection time, while only its first byte is
  // captured. Starting at two bytes keeps the wire length above the captured length, so the
  // capture limit is what the decoder meets first.
  for (size_t end = static_cast<size_t>(detection->pos) + 2; end < detection_end; ++end) {
    cases.push_back({end, static_cast<size_t>(detection->pos) + 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.on_wire) + " bytes on the wire, " + std::to_string(c.captured) + " captured");
    RunOptions run = full_stack();
    run.snaplen = c.captured;
    // The prefix sets the length on the wire and snaplen the length captured; the difference
    // between the two is what separates a limited capture from a damaged message.
    const Decoded d = decode(frame.prefix(c.on_wire), run);
    const Frame& cut = only_frame(d);
    // Marks of the layers below are tolerated, but none may name the SARV.
    for (const Field* mark : cut.find_all("_ws.malformed")) {
      EXPECT_EQ(mark->showname.find("SARV"), std::string::npos) << cut.dump();
    }
    const Field* limited = cut.find("_ws.short");
    ASSERT_NE(limited, nullptr) << cut.dump();
    EXPECT_EQ(limited->showname, "[Packet size limited during capture: SARV truncated]");
    // The detection time is shown exactly when all of its bytes were captured. The reference time
    // never is, because every case ends before its last byte.
    EXPECT_EQ(cut.find("sarv.detectionTime") != nullptr, c.captured >= detection_end);
    EXPECT_EQ(cut.find("sarv.referenceTime"), nullptr);
  }
}

// ---------------------------------------------------------------- lists at their limits

Sarv with_location(std::vector<PathHistory> traces) {
  Sarv s;
  s.location = LocationContainer{};
  s.location->traces = std::move(traces);
  // The road type is checked after decoding, so a list that took too many or too few bits is
  // noticed even if its items look right.
  s.location->road_type = 0;  // something after the list
  return s;
}

// Each point differs from its neighbours, and every third one, starting with the first, carries a
// delta time of k + 1. Presence thus changes within the list, and the last item can be told from
// the others.
PathHistory points(size_t n) {
  PathHistory out;
  for (size_t i = 0; i < n; ++i) {
    const auto k = static_cast<int64_t>(i);
    out.push_back(PathPoint{{k, -k, 0}, i % 3 == 0 ? std::optional<int64_t>(k + 1) : std::nullopt});
  }
  return out;
}

TEST(Sarv, TracesOfSevenEmptyAndOfOneFullPathHistory) {
  const Decoded d = decode_sarvs({{"seven_empty_histories", with_location(std::vector<PathHistory>(7))},
                                  {"one_full_history", with_location({points(40)})}});
  EXPECT_SHOWNAME(d["seven_empty_histories"], "sarv.traces", "traces: 7 items");
  const auto histories = d["seven_empty_histories"].find_all("sarv.PathHistory");
  ASSERT_EQ(histories.size(), 7u);
  for (auto* h : histories) EXPECT_EQ(h->showname, "PathHistory: 0 items");

  const Frame& full = d["one_full_history"];
  EXPECT_SHOWNAME(full, "sarv.traces", "traces: 1 item");
  EXPECT_SHOWNAME(full, "sarv.PathHistory", "PathHistory: 40 items");
  EXPECT_EQ(full.find_all("sarv.PathPoint_element").size(), 40u);
  // Of the indexes 0 to 39, those divisible by three are 0, 3, up to 39, which makes 14 delta
  // times. The last is 39 + 1 = 40, and the last longitude is -39.
  EXPECT_EQ(full.find_all("sarv.pathDeltaTime").size(), 14u);
  EXPECT_EQ(full.find_all("sarv.deltaLongitude").back()->show, "-39");
  EXPECT_EQ(full.find_all("sarv.pathDeltaTime").back()->show, "40");
  for (const Frame& f : d.frames) {
    EXPECT_FALSE(f.malformed()) << f.dump();
    EXPECT_SHOWNAME(f, "sarv.roadType", "roadType: urban-NoStructuralSeparationToOppositeLanes (0)");
  }
}

// The temperature is left out of the message unless the caller gives one. The positioning solution
// behind the road works serves as a check that they were read to their exact end.
Sarv with_road_works(const RoadWorksExtended& works, std::optional<int64_t> temperature = {}) {
  Sarv s;
  s.alacarte = AlacarteContainer{};
  s.alacarte->road_works = works;
  s.alacarte->external_temperature = temperature;
  s.alacarte->positioning_solution = 1;  // something after the road works
  return s;
}

// Station IDs count up from 1000, so the last ID shown tells how far the list was read: 1007 for
// eight entries, 1008 for nine.
std::vector<ActionID> actions(size_t n) {
  std::vector<ActionID> out;
  for (size_t i = 0; i < n; ++i) out.push_back({static_cast<int64_t>(1000 + i), static_cast<int64_t>(i)});
  return out;
}

// 8 reference SARVs fill the root size range; 9 and 4 restrictions need the SIZE extension.
TEST(Sarv, ListSizesAtAndBeyondTheirRootRange) {
  RoadWorksExtended eight, nine;
  eight.reference_sarvs = actions(8);
  nine.reference_sarvs = actions(9);
  nine.restriction = std::vector<int64_t>{1, 2, 3, 4};
  Sarv pillars;
  pillars.alacarte = AlacarteContainer{};
  pillars.alacarte->impact_reduction = ImpactReductionContainer{};
  pillars.alacarte->impact_reduction->pillars = {1, 2, 3, 4};
  Sarv history;
  // Only the last of the 23 events is given quality 6, and the situation itself has 2, so finding
  // 6 at the end shows that the list was read through.
  std::vector<EventPoint> events(23);
  events.back().information_quality = 6;
  history.situation = SituationContainer{2, {1, 1}, {}, events};
  const Decoded d = decode_sarvs(
      {{"eight", with_road_works(eight)}, {"nine", with_road_works(nine)}, {"pillars", pillars}, {"history", history}});

  EXPECT_SHOWNAME(d["eight"], "sarv.referenceSarvs", "referenceSarvs: 8 items");
  // The management container has an action ID of its own, but it comes earlier in the message, so
  // the last station ID found belongs to the list.
  EXPECT_EQ(d["eight"].find_all("sarv.originatingStationID").back()->show, "1007");
  EXPECT_SHOWNAME(d["nine"], "sarv.referenceSarvs", "referenceSarvs: 9 items");
  EXPECT_EQ(d["nine"].find_all("sarv.originatingStationID").back()->show, "1008");
  EXPECT_SHOWNAME(d["nine"], "sarv.restriction", "restriction: 4 items");
  EXPECT_EQ(d["nine"].find_all("sarv.StationType").back()->showname, "StationType: motorcycle (4)");
  // The positioning solution follows the road works, so its value is right only if the lists,
  // extended sizes included, took up exactly their own bits.
  for (const char* works : {"eight", "nine"}) {
    EXPECT_SHOWNAME(d[works], "sarv.positioningSolution", "positioningSolution: sGNSS (1)");
  }
  EXPECT_SHOWNAME(d["pillars"], "sarv.positionOfPillars", "positionOfPillars: 4 items");
  // This indication is the last member of the impact reduction container, behind the pillars, and
  // so shows that the list of four ended in the right place.
  EXPECT_SHOWNAME(d["pillars"], "sarv.requestResponseIndication", "requestResponseIndication: request (0)");
  EXPECT_SHOWNAME(d["history"], "sarv.eventHistory", "eventHistory: 23 items");
  EXPECT_EQ(d["history"].find_all("sarv.informationQuality").back()->show, "6");
  for (const Frame& f : d.frames) EXPECT_FALSE(f.malformed()) << f.dump();
}

// ---------------------------------------------------------------- values

TEST(Sarv, TemperatureLimitsAndLanePosition) {
  // The two ends of the temperature range, each with a name of its own. The negative ones also
  // show that the lower bound is added back to the encoded offset.
  Sarv coldest = with_road_works({}, -60);
  Sarv warmest = with_road_works({}, 67);
  warmest.alacarte->lane_position = -1;
  const Decoded d = decode_sarvs({{"coldest", coldest}, {"warmest", warmest}});
  EXPECT_SHOWNAME(d["coldest"], "sarv.externalTemperature", "externalTemperature: equalOrSmallerThanMinus60Deg (-60)");
  EXPECT_SHOWNAME(d["warmest"], "sarv.externalTemperature", "externalTemperature: equalOrGreaterThan67Deg (67)");
  EXPECT_SHOWNAME(d["warmest"], "sarv.lanePosition", "lanePosition: offTheRoad (-1)");
}

// Text fields at their shortest and longest, and a company name long enough for a two-octet
// length determinant.
TEST(Sarv, TextFields) {
  // Builds a message around the given texts. The energy storage bits come behind them, so a text
  // read with a wrong length or character width would spoil those seven ones.
  auto with_goods = [](DangerousGoodsExtended goods, VehicleIdentification id) {
    Sarv s;
    s.alacarte = AlacarteContainer{};
    s.alacarte->stationary_vehicle = StationaryVehicleContainer{};
    s.alacarte->stationary_vehicle->dangerous_goods = goods;
    s.alacarte->stationary_vehicle->identification = id;
    s.alacarte->stationary_vehicle->energy_storage = BitString{0b1111111, 7};
    return s;
  };
  const std::string longest(24, 'Z');
  // In unaligned PER a length up to 127 takes one octet. 200 needs two, 80 c8, where the leading
  // bits 10 mark the longer form.
  const std::string company(200, 'c');
  DangerousGoodsExtended shortest;
  shortest.emergency_action_code = "1";
  shortest.phone_number = "2";
  // An empty name is present with length 0, which is not the same as an absent one: the field has
  // to appear with an empty value.
  shortest.company_name = Bytes{};
  DangerousGoodsExtended widest;
  widest.emergency_action_code = longest;
  widest.phone_number = longest;
  widest.company_name = Bytes().text(company);
  const Decoded d = decode_sarvs({{"shortest", with_goods(shortest, {std::string("W"), {}})},
                                  {"widest", with_goods(widest, {std::string("WMI"), std::string("VDS123")})}});
  EXPECT_FIELD(d["shortest"], "sarv.emergencyActionCode", "1");
  EXPECT_FIELD(d["shortest"], "sarv.phoneNumber", "2");
  EXPECT_FIELD(d["shortest"], "sarv.companyName", "");
  EXPECT_FIELD(d["shortest"], "sarv.wMInumber", "W");
  // The shortest identification leaves this member out, so unlike the empty company name it must
  // have no item.
  EXPECT_NO_FIELD(d["shortest"], "sarv.vDS");
  EXPECT_FIELD(d["widest"], "sarv.emergencyActionCode", longest);
  EXPECT_FIELD(d["widest"], "sarv.phoneNumber", longest);
  EXPECT_FIELD(d["widest"], "sarv.companyName", company);
  EXPECT_FIELD(d["widest"], "sarv.vDS", "VDS123");
  for (const Frame& f : d.frames) {
    EXPECT_FALSE(f.malformed()) << f.dump();
    // Seven ones are shown left-aligned in a byte: 1111111 and one pad bit 0 give fe, while the
    // value without the pad is 127.
    EXPECT_SHOWNAME(f, "sarv.energyStorageType",
                    "energyStorageType: fe [bit length 7, 1 LSB pad bits, 1111 111. decimal value 127]");
  }
}

// ---------------------------------------------------------------- named bits

// DrivingLaneStatus names bits 1 and 2 only, and is 1 to 14 bits long: an unnamed bit gets no
// item, a named bit missing from a shorter value reads 0, and bits past the first byte sit on
// the next message byte.
Sarv with_driving_lanes(uint64_t bits, unsigned count) {
  RoadWorksExtended works;
  // The leftmost digit is bit 0, so 0b0100 with length 4 sets bit 1. The length matters as well as
  // the value: 0b1 with length 1 sets bit 0. The members on either side stay absent.
  works.closed_lanes = ClosedLanes{{}, {bits, count}, {}};
  return with_road_works(works);
}

const Decoded& lane_sarvs() {
  // Decoded on first use and kept for the rest of the run, so repeated lookups do not start the
  // host again.
  static const Decoded d = decode_sarvs({{"four_bits", with_driving_lanes(0b0100, 4)},
                                         {"one_bit", with_driving_lanes(0b1, 1)},
                                         {"fourteen_bits", with_driving_lanes(0b01100000000001, 14)},
                                         {"no_road_works", Sarv{}}});
  return d;
}

TEST(Sarv, NamedBitsOfAShortOrLongBitString) {
  // In four_bits, 0100 sets only bit 1. In one_bit, only the unnamed bit 0 is set, and both named
  // bits lie beyond the value and read False. In fourteen_bits, 01100000000001 sets bits 1, 2 and
  // 13, the last of which has no name.
  const struct {
    const char* frame;
    const char* outermost;
    const char* second;
  } cases[] = {
      {"four_bits", ".1.. .... = outermostLaneClosed: True", "..0. .... = secondLaneFromOutsideClosed: False"},
      {"one_bit", ".0.. .... = outermostLaneClosed: False", "..0. .... = secondLaneFromOutsideClosed: False"},
      {"fourteen_bits", ".1.. .... = outermostLaneClosed: True", "..1. .... = secondLaneFromOutsideClosed: True"},
  };
  for (const auto& c : cases) {
    const Frame& f = lane_sarvs()[c.frame];
    ITS_TRACE_FRAME(f);
    const Field* lanes = f.find("sarv.drivingLaneStatus");
    ASSERT_NE(lanes, nullptr);
    ASSERT_EQ(lanes->children.size(), 2u) << "no item for the unnamed bit 0";
    EXPECT_EQ(lanes->children[0].showname, c.outermost);
    EXPECT_EQ(lanes->children[1].showname, c.second);
    EXPECT_FALSE(f.malformed());
  }
  // A bit missing from a short value reads False, but without the bit string there is no item at
  // all.
  EXPECT_NO_FIELD(lane_sarvs()["no_road_works"], "sarv.outermostLaneClosed");
}

TEST(Sarv, NamedBitsFollowTheValueBytesOverTheMessage) {
  const Decoded d = decode_sarv(everything_sarv());
  const Frame& f = only_frame(d);
  const Field* positions = f.find("sarv.positionOfOccupants");
  ASSERT_NE(positions, nullptr) << f.dump();
  ASSERT_EQ(positions->children.size(), 20u);
  // Bits 0-7, 8-15 and 16-19 come from three value bytes, on three consecutive message bytes.
  const int first = positions->children[0].pos;
  for (size_t bit = 0; bit < positions->children.size(); ++bit) {
    // Whole division by 8 gives the byte of a bit: 7 stays on the first, 8 moves to the second and
    // 19 lands on the third.
    EXPECT_EQ(positions->children[bit].pos, first + static_cast<int>(bit / 8)) << "bit " << bit;
  }
  // Bit 19 is bit 3 of the third value byte, hence the fourth digit from the left. It is the last
  // bit set in everything_sarv.
  EXPECT_EQ(positions->children[19].showname, "...1 .... = row4NotPresent: True");
}

TEST(Sarv, NamedBitFiltersSelectTheFramesWhoseBitsSaySo) {
  // Frame numbers start at 1 and follow the order in which the messages are built below. Frame 4
  // has no road works and is in none of the lists: an absent bit string matches neither 1 nor 0.
  // Frame 2 does match 0, although its one-bit value ends before the named bits.
  const struct {
    const char* filter;
    std::vector<int> frames;
  } cases[] = {
      {"sarv.outermostLaneClosed == 1", {1, 3}},
      {"sarv.outermostLaneClosed == 0", {2}},
      {"sarv.secondLaneFromOutsideClosed == 1", {3}},
      {"sarv.secondLaneFromOutsideClosed == 0", {1, 2}},
  };
  std::vector<Bytes> frames;
  for (const Sarv& s : {with_driving_lanes(0b0100, 4), with_driving_lanes(0b1, 1),
                        with_driving_lanes(0b01100000000001, 14), Sarv{}}) {
    frames.push_back(over_geonetworking(kSarvPort, encode(s)));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(frames_kept(frames, c.filter), c.frames);
  }
}

// ---------------------------------------------------------------- extensions

// An extension addition that this module does not know is skipped by its length, and the next
// container is read from the right place.
TEST(Sarv, UnknownManagementExtensionIsSkipped) {
  Sarv s;
  // Two additions of different length, three bytes and one, so each has to be skipped by its own
  // length.
  s.management.extensions = {Bytes{0xab, 0xcd, 0xef}, Bytes{0x01}};
  // The situation follows the management container directly. Quality 4 and cause 26 come out right
  // only if both additions were skipped exactly.
  s.situation = SituationContainer{4, {26, 1}, {}, {}};
  const Decoded d = decode_sarv(s);
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed()) << f.dump();
  EXPECT_SHOWNAME(f, "sarv.stationType", "stationType: passengerCar (5)");
  EXPECT_SHOWNAME(f, "sarv.informationQuality", "informationQuality: 4");
  EXPECT_SHOWNAME(f, "sarv.causeCode", "causeCode: slowVehicle (26)");
}

TEST(Sarv, ExtendedEnumerationAndIntegerValues) {
  Sarv s = with_road_works({});
  s.alacarte->positioning_solution = 6;  // the first extension value
  // Like the positioning solution above, a value that has no name here. It has to be shown as
  // Unknown with its number and must not make the message malformed.
  s.alacarte->road_works->traffic_flow_rule = 5;
  // A delta time of 100000 does not fit in 16 bits, so it has to be read at its full size. The
  // quality behind it is encoded after that longer value.
  s.situation = SituationContainer{1, {1, 1}, {}, std::vector<EventPoint>{{{0, 0, 0}, 100000, 2}}};
  const Decoded d = decode_sarv(s);
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed()) << f.dump();
  EXPECT_SHOWNAME(f, "sarv.positioningSolution", "positioningSolution: Unknown (6)");
  EXPECT_SHOWNAME(f, "sarv.trafficFlowRule", "trafficFlowRule: Unknown (5)");
  EXPECT_FIELD(f, "sarv.eventDeltaTime", "100000");
  EXPECT_SHOWNAME(f, "sarv.informationQuality", "informationQuality: lowest (1)");
}

// ---------------------------------------------------------------- damaged messages

const DamageCase kSarvDamage{kSarvPort, "sarv", "SARV", "sarv.stationID", "7654321"};

// The full message is used so that the cuts fall into all four containers. kSarvDamage expects the
// station ID set in everything_sarv, so the two have to change together.
TEST(Sarv, TruncatedAtEveryByte) { expect_every_cut_marked(encode(everything_sarv()), kSarvDamage); }

TEST(Sarv, RandomBitFlipsNeverBreakTheHost) {
  // Two starting messages, the one with everything and the road-works sample, so that flips hit
  // both a message made of limit values and the one in the bundled capture.
  expect_bit_flips_survive({encode(everything_sarv()), samples::roadworks_sarv()}, 150, 2002, kSarvDamage);
}

}  // namespace
