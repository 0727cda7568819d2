// MAP messages encoded here in unaligned PER, carried over GeoNetworking and the transport to
// port 6002, and decoded by the real host with the MAP build of the intersection plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "intersection_messages.h"
#include "message_test_support.h"
#include "sample_messages.h"

namespace {

using namespace its::test;
using namespace its::test::messages;
using namespace its::test::per;

using Lines = std::vector<std::string>;

MapData with_lane(const GenericLane& lane) {
  IntersectionGeometry intersection;
  intersection.lanes = {lane};
  MapData map;
  map.intersections = {intersection};
  return map;
}

GenericLane lane_with_nodes(std::vector<Node> nodes) {
  GenericLane lane;
  lane.nodes = std::move(nodes);
  return lane;
}

// ---------------------------------------------------------------- the sample intersection

const Decoded& sample() {
  static const Decoded d = decode(over_geonetworking(kMapPort, samples::intersection_map()), full_stack());
  return d;
}

TEST(Map, SampleIntersectionToItsLastField) {
  const Frame& f = only_frame(sample());
  EXPECT_COLUMNS(f, "MAP", "MAP StationID: 7001");
  EXPECT_FALSE(f.malformed());
  EXPECT_FIELD(f, "kest.dport", "6002");
  EXPECT_MATCHES_BASELINE(item_lines(f, "map", "map"), "intersection/sample-intersection");
}

// ---------------------------------------------------------------- node lists

struct NodeCase {
  const char* what;
  NodeOffsetPoint delta;
  Lines lines;  // the items of the node's offset, from map.delta on
};

const std::vector<NodeCase>& node_cases() {
  static const std::vector<NodeCase> cases = {
      {"20-bit x/y", NodeXY{0, -512, 511},
       {"map.delta = delta: node-XY1 (0)", "  map.node_XY1_element = node-XY1", "    map.x = x: -512",
        "    map.y = y: 511"}},
      {"22-bit x/y", NodeXY{1, -1024, 1023},
       {"map.delta = delta: node-XY2 (1)", "  map.node_XY2_element = node-XY2", "    map.x = x: -1024",
        "    map.y = y: 1023"}},
      {"24-bit x/y", NodeXY{2, 2047, -2048},
       {"map.delta = delta: node-XY3 (2)", "  map.node_XY3_element = node-XY3", "    map.x = x: 2047",
        "    map.y = y: -2048"}},
      {"26-bit x/y", NodeXY{3, -4096, 4095},
       {"map.delta = delta: node-XY4 (3)", "  map.node_XY4_element = node-XY4", "    map.x = x: -4096",
        "    map.y = y: 4095"}},
      {"28-bit x/y", NodeXY{4, 8191, -8192},
       {"map.delta = delta: node-XY5 (4)", "  map.node_XY5_element = node-XY5", "    map.x = x: 8191",
        "    map.y = y: -8192"}},
      {"32-bit x/y", NodeXY{5, -32768, 32767},
       {"map.delta = delta: node-XY6 (5)", "  map.node_XY6_element = node-XY6", "    map.x = x: -32768",
        "    map.y = y: 32767"}},
      {"absolute, longitude first", NodeLatLon{-1800000000, 900000001},
       {"map.delta = delta: node-LatLon (6)", "  map.node_LatLon_element = node-LatLon",
        "    map.lon = lon: -1800000000", "    map.lat = lat: unavailable (900000001)"}},
      {"regional", NodeRegional{},
       {"map.delta = delta: node-Regional (7)", "  map.node_Regional_element = node-Regional"}},
  };
  return cases;
}

// Each alternative as the first node of a two-node path, the second a plain 20-bit offset.
const Decoded& node_frames() {
  static const Decoded d = [] {
    NamedFrames frames;
    for (auto& c : node_cases()) {
      frames.push_back({c.what, over_geonetworking(kMapPort, encode(with_lane(lane_with_nodes(
                                                               {Node{c.delta}, Node{NodeXY{0, 1, 2}}}))))});
    }
    return decode_named(frames, full_stack());
  }();
  return d;
}

TEST(Map, EveryNodeOffsetAlternative) {
  for (const NodeCase& c : node_cases()) {
    SCOPED_TRACE(c.what);
    const Frame& f = node_frames()[c.what];
    EXPECT_FALSE(f.malformed());
    EXPECT_FIELD(f, "map.nodes", "2");
    const Field* first_node = f.find("map.Node_element");
    ASSERT_NE(first_node, nullptr);
    EXPECT_LINES(item_lines(*first_node, "map"), c.lines);
  }
}

TEST(Map, PathsOfTheLeastAndTheMostNodes) {
  std::vector<Node> most;
  for (int i = 0; i < 63; ++i) most.push_back(Node{NodeXY{0, i, -i}});
  const Decoded d = decode_named(
      {{"least", over_geonetworking(kMapPort, encode(with_lane(lane_with_nodes(
                                                  {Node{NodeXY{0, 5, 5}}, Node{NodeXY{0, 6, 6}}}))))},
       {"most", over_geonetworking(kMapPort, encode(with_lane(lane_with_nodes(most))))}},
      full_stack());
  EXPECT_FALSE(d["least"].malformed());
  EXPECT_FIELD(d["least"], "map.nodes", "2");
  EXPECT_EQ(d["least"].find_all("map.Node_element").size(), 2u);
  EXPECT_FALSE(d["most"].malformed());
  EXPECT_FIELD(d["most"], "map.nodes", "63");
  const auto nodes = d["most"].find_all("map.Node_element");
  ASSERT_EQ(nodes.size(), 63u);
  EXPECT_LINES(item_lines(*nodes.back(), "map"),
               (Lines{"map.delta = delta: node-XY1 (0)", "  map.node_XY1_element = node-XY1", "    map.x = x: 62",
                      "    map.y = y: -62"}));
}

// ---------------------------------------------------------------- lane kinds

struct LaneKindCase {
  unsigned alternative;
  const char* name;
};

const LaneKindCase kLaneKinds[] = {{0, "vehicle"},  {1, "crosswalk"}, {2, "bikeLane"},       {3, "sidewalk"},
                                   {4, "median"},   {5, "striping"},  {6, "trackedVehicle"}, {7, "parking"}};

TEST(Map, EveryLaneAttributeAlternative) {
  NamedFrames frames;
  for (auto& k : kLaneKinds) {
    GenericLane lane;
    lane.attributes.lane_type = {k.alternative, 0x8001};
    frames.push_back({k.name, over_geonetworking(kMapPort, encode(with_lane(lane)))});
  }
  const Decoded d = decode_named(frames, full_stack());
  for (const LaneKindCase& k : kLaneKinds) {
    SCOPED_TRACE(k.name);
    const Frame& f = d[k.name];
    EXPECT_FALSE(f.malformed());
    EXPECT_SHOWNAME(f, "map.laneType", "laneType: " + std::string(k.name) + " (" + std::to_string(k.alternative) + ")");
    const Field* attributes = f.find(std::string("map.") + k.name);
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->size, 2);
    EXPECT_EQ(attributes->value, "8001");
  }
}

// The lane attributes of every kind, lane directions and sharing: ten bit-string types.
TEST(Map, EachBitStringOpensTheSubtreeOfItsOwnType) {
  std::vector<Bytes> frames = {over_geonetworking(kMapPort, samples::intersection_map())};
  for (auto& k : kLaneKinds) {
    GenericLane lane;
    lane.attributes.lane_type = {k.alternative, 0x8001};
    frames.push_back(over_geonetworking(kMapPort, encode(with_lane(lane))));
  }
  expect_own_bit_string_subtrees(frames, "map.", 10);
}

// ---------------------------------------------------------------- regional parts and groups

TEST(Map, RegionalPositionCarriesItsGroupsAltitude) {
  MapData map = with_lane(GenericLane{});
  map.intersections[0].ref_point.regional_altitude = Altitude{-100000, 14};
  const Decoded d = decode(over_geonetworking(kMapPort, encode(map)), full_stack());
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed());
  const Field* ref_point = f.find("map.refPoint_element");
  ASSERT_NE(ref_point, nullptr);
  EXPECT_LINES(item_lines(*ref_point, "map"),
               (Lines{"map.lat = lat: 488566000", "map.long = long: 23522000", "map.regional_element = regional",
                      "  map.altitude_element = altitude", "    map.altitudeValue = altitudeValue: -100000",
                      "    map.altitudeConfidence = altitudeConfidence: outOfRange (14)"}));
}

TEST(Map, RestrictionUserTypeWithAndWithoutTheGroupsEmission) {
  MapData map;
  map.restrictions = {RestrictionClass{
      4, {RestrictionUserType{true, 0, std::nullopt}, RestrictionUserType{true, 0, 2},
          RestrictionUserType{true, 0, std::nullopt, false}, RestrictionUserType{false, 13}}}};
  const Decoded d = decode(over_geonetworking(kMapPort, encode(map)), full_stack());
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed());
  const Field* restrictions = f.find("map.restrictionList");
  ASSERT_NE(restrictions, nullptr);
  EXPECT_LINES(item_lines(*restrictions, "map"),
               (Lines{"map.RestrictionClassAssignment_element = RestrictionClassAssignment",
                      "  map.id = id: 4",
                      "  map.users = users: 4 items",
                      "    map.RestrictionUserType = RestrictionUserType: regional (1)",
                      "      map.regional_element = regional",
                      "    map.RestrictionUserType = RestrictionUserType: regional (1)",
                      "      map.regional_element = regional",
                      "        map.emission = emission: typeC (2)",
                      "    map.RestrictionUserType = RestrictionUserType: regional (1)",
                      "      map.regional_element = regional",
                      "    map.RestrictionUserType = RestrictionUserType: basicType (0)",
                      "      map.basicType = basicType: otherUnknownDisabilities (13)"}));
}

TEST(Map, NothingOptionalDecodesToItsIdentifierAndRevision) {
  MapData map;
  map.revision = 127;
  const Decoded d = decode(over_geonetworking(kMapPort, encode(map)), full_stack());
  const Frame& f = only_frame(d);
  EXPECT_COLUMNS(f, "MAP", "MAP StationID: 7001");
  EXPECT_FALSE(f.malformed());
  EXPECT_LINES(item_lines(f, "map", "map"),
               (Lines{"map = MAP", "  map.MAP_PDU_element = MAP-PDU", "    map.header_element = header",
                      "      map.protocolVersion = protocolVersion: 2", "      map.messageID = messageID: map (5)",
                      "      map.stationID = stationID: 7001", "    map.mapData_element = mapData",
                      "      map.msgID = msgID: mapData-P (18)", "      map.msgIssueRevision = msgIssueRevision: 127"}));
}

TEST(Map, RoadSegmentsAndDataParameters) {
  RoadSegment segment;
  segment.name = "A1 southbound";
  segment.id = {std::nullopt, 65535};
  segment.revision = 0;
  segment.ref_point = {-900000000, -1800000000, -4096, std::nullopt, false};
  segment.lanes = {GenericLane{}, GenericLane{}};
  segment.lanes[1].lane_id = 255;
  MapData map;
  map.road_segments = {segment};
  map.data_parameters = DataParameters{"survey", std::nullopt, "2026-12-01", "WGS-84"};
  const Decoded d = decode(over_geonetworking(kMapPort, encode(map)), full_stack());
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed());
  const Field* segments = f.find("map.roadSegments");
  ASSERT_NE(segments, nullptr);
  EXPECT_EQ(segments->show, "1");
  EXPECT_FIELD(f, "map.RoadSegment_element", "");
  EXPECT_SHOWNAME(f, "map.name", "name: A1 southbound");
  EXPECT_LINES(item_lines(f, "map.id_element", "map"), (Lines{"map.id_element = id", "  map.id = id: 65535"}));
  EXPECT_SHOWNAME(f, "map.elevation", "elevation: -4096");
  EXPECT_SHOWNAME(f, "map.roadLaneSet", "roadLaneSet: 2 items");
  EXPECT_EQ(f.find_all("map.GenericLane_element").size(), 2u);
  const Field* parameters = f.find("map.dataParameters_element");
  ASSERT_NE(parameters, nullptr);
  EXPECT_LINES(item_lines(*parameters, "map"),
               (Lines{"map.processMethod = processMethod: survey", "map.lastCheckedDate = lastCheckedDate: 2026-12-01",
                      "map.geoidUsed = geoidUsed: WGS-84"}));
}

// Extension bits set where the types are extensible, and a lane kind beyond the extension
// marker: the unknown additions and the unknown alternative are skipped and the rest of the
// message still decodes.
TEST(Map, UnknownExtensionAdditionsAreSkipped) {
  GenericLane lane = lane_with_nodes({Node{NodeRegional{{Bytes{0x01, 0x02}}}}, Node{NodeXY{0, 3, 4}}});
  lane.attributes.regional = EmptyRegional{{Bytes{0xaa}, Bytes{0xbb, 0xcc}}};
  lane.attributes.lane_type = {9, 0x1234};
  lane.lane_id = 200;
  const Decoded d = decode(over_geonetworking(kMapPort, encode(with_lane(lane))), full_stack());
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed());
  EXPECT_FIELD(f, "map.laneID", "200");
  EXPECT_HAS_FIELD(f, "map.node_Regional_element");
  EXPECT_TRUE(has_expert(f, "Choice no. 1 in extension"));
  const auto nodes = f.find_all("map.Node_element");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_LINES(item_lines(*nodes[1], "map"),
               (Lines{"map.delta = delta: node-XY1 (0)", "  map.node_XY1_element = node-XY1", "    map.x = x: 3",
                      "    map.y = y: 4"}));
}

// ---------------------------------------------------------------- ports and builds

TEST(Map, SpatOnTheMapPortReadsAsMapPdu) {
  Spat spat;
  const Decoded d = decode(over_geonetworking(6001, encode(spat)), full_stack({"-o", "map.kest.dport:6001"}));
  const Frame& f = only_frame(d);
  EXPECT_EQ(f.protocol, "MAP");
  EXPECT_HAS_FIELD(f, "map.MAP_PDU_element");
  EXPECT_FIELD(f, "map.stationID", "7002");
  EXPECT_HAS_FIELD(f, "map.mapData_element");
  EXPECT_NO_FIELD(f, "spat");
}

TEST(Map, FilterOnTheOtherBuildsPduComponentMatchesNothing) {
  Spat spat;
  const Output out = tshark_raw(full_stack(), {"-r", "{pcap}", "-Y", "spat.mapData_element || map.spatData_element"},
                                {over_geonetworking(kMapPort, samples::intersection_map()),
                                 over_geonetworking(kSpatPort, encode(spat))});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out, "");
}

// Both builds load beside any subset of the suite without a word from the host.
TEST(Map, BuildsLoadSilentlyBesideAnySubset) {
  const std::vector<std::vector<std::string>> subsets = {
      {"map"}, {"spat"}, {"map", "spat"}, {"kest", "map"}, {"cam", "spat"}, {"lumo", "kest", "cam", "sarv", "map", "spat"}};
  for (auto& plugins : subsets) {
    its::test::Run run{plugins, {}, {}};
    run.exact = true;
    std::vector<std::string> versions;
    for (auto& p : loaded_plugins(run)) {
      if (p.name == "map.so" || p.name == "spat.so") versions.push_back(p.name + " " + p.version);
    }
    std::vector<std::string> expected;
    for (auto& p : plugins) {
      if (p == "map" || p == "spat") expected.push_back(p + ".so 2.0.0");
    }
    EXPECT_EQ(versions, expected);
  }
}

// ---------------------------------------------------------------- damaged messages

const DamageCase kMapDamage{kMapPort, "map", "MAP", "map.stationID", "7001"};

TEST(Map, TruncatedAtEveryByte) { expect_every_cut_marked(samples::intersection_map(), kMapDamage); }

TEST(Map, RandomBitFlipsNeverBreakTheHost) {
  expect_bit_flips_survive({samples::intersection_map(), encode(with_lane(GenericLane{}))}, 150, 6002, kMapDamage);
}

// The host reads a two-octet string cut short as zero bits rather than raising: the message
// still has to be marked, here with its CRC's last octet missing.
TEST(Map, CrcCutShortIsMarked) {
  MapData map;
  map.crc = Bytes{0x5a, 0xc3};
  const Bytes whole = encode(map);
  const Bytes cut = whole.prefix(whole.size() - 1);
  const Decoded d = decode(over_geonetworking(kMapPort, cut), full_stack());
  const Frame& f = only_frame(d);
  EXPECT_TRUE(f.malformed());
  EXPECT_FIELD(f, "map.msgIssueRevision", "1");
}

// A restriction class list of 255 entries, one past its maximum: the host marks it.
TEST(Map, ListPastItsMaximumIsMarked) {
  BitWriter w;
  put(w, ItsPduHeader{2, 5, 7001});
  w.boolean(false).bits(0b000000100, 9);  // only restrictionList present
  w.constrained(kMapDataId, 0, 255).constrained(1, 0, 127);
  w.bits(254, 8);  // count 1 + 254
  const Decoded d = decode(over_geonetworking(kMapPort, w.bytes()), full_stack());
  const Frame& f = only_frame(d);
  EXPECT_EQ(f.protocol, "MAP");
  EXPECT_TRUE(f.malformed() || !f.experts().empty()) << f.dump();
  EXPECT_FIELD(f, "map.stationID", "7001");
}

}  // namespace
