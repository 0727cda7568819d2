// The statistics over small captures: counts per header type, station and message kind, the
// filter argument, secured packets, damaged frames, signature verification results, and the
// station tracks as GeoJSON.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "gn_builder.h"
#include "harness.h"
#include "intersection_messages.h"
#include "message_test_support.h"
#include "per_messages.h"
#include "sample_frames.h"
#include "sample_messages.h"
#include "secured_frames.h"
#include "signed_frames.h"

namespace its::test {
namespace {

using messages::kCamPort;
using messages::kMapPort;
using messages::kSarvPort;
using messages::kSpatPort;

// ---------------------------------------------------------------- running a statistic

// stdout of `tshark -q -z <statistic>` over the frames with the plug-ins (by default those of
// the GeoNetworking stack); the two-pass run must print the same.
std::string statistic(const std::vector<Bytes>& frames, const std::string& z, const Run& run = messages::full_stack()) {
  std::string outputs[2];
  const std::vector<std::string> passes[2] = {{}, {"-2"}};
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> args = {"-q", "-r", "{pcap}", "-z", z};
    args.insert(args.end(), passes[i].begin(), passes[i].end());
    const Output out = tshark_raw(run, args, frames);
    if (out.status != 0 || !out.err.empty()) {
      throw std::runtime_error("tshark failed (" + std::to_string(out.status) + "): " + out.command + "\n" + out.err);
    }
    outputs[i] = out.out;
  }
  EXPECT_EQ(outputs[0], outputs[1]) << "one and two passes differ for -z " << z;
  return outputs[0];
}

// One line of a statistics tree: the columns behind the topic (count, then average, minimum,
// maximum where the node has values, rate, percent ...).
using Columns = std::vector<std::string>;

// The nodes of a printed statistics tree by their path ("Stations/0x... (Bus)/Messages/CAM").
std::map<std::string, Columns> tree_nodes(const std::string& output) {
  std::map<std::string, Columns> nodes;
  std::vector<std::string> path;
  int rules = 0;
  for (const std::string& line : split(output, '\n')) {
    if (line.rfind("-----", 0) == 0) {
      ++rules;
      continue;
    }
    if (rules != 1 || line.empty()) continue;
    const std::size_t depth = line.find_first_not_of(' ');
    const std::size_t end = line.find("  ", depth);
    const std::string topic = line.substr(depth, end - depth);
    path.resize(depth);
    path.push_back(topic);
    std::string key;
    for (const std::string& part : path) key += (key.empty() ? "" : "/") + part;
    std::istringstream rest(line.substr(end));
    Columns columns;
    for (std::string column; rest >> column;) columns.push_back(column);
    nodes[key] = columns;
  }
  return nodes;
}

// The count of each node in `expected`, and no node that is not expected.
void expect_counts(const std::map<std::string, Columns>& nodes, const std::map<std::string, int>& expected) {
  std::map<std::string, int> actual;
  for (const auto& [path, columns] : nodes) actual[path] = std::stoi(columns.at(0));
  EXPECT_EQ(actual, expected);
}

// ---------------------------------------------------------------- frames

const gn::Address kCar{false, 5, 0, {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}};
const gn::Address kRoadSide{false, 15, 0, {0x02, 0x00, 0x00, 0x00, 0x00, 0x07}};
const gn::Address kCyclist{false, 2, 0, {0x02, 0x00, 0x00, 0x00, 0x00, 0x09}};
constexpr const char* kCarName = "0x14000a0b0c0d0e0f (Passenger Car)";
constexpr const char* kRoadSideName = "0x3c00020000000007 (Road Side Unit)";
constexpr const char* kCyclistName = "0x0800020000000009 (Cyclist)";

// TSB single hop from the station at `p`, a transport header of kind B and a message.
Bytes tsb(const gn::Position& p, uint16_t port, const Bytes& message) {
  const Bytes payload = gn::kest_b(port, message);
  return ethernet(gn::kEthertype,
                  gn::basic_header(1)
                      .append(gn::common_header(gn::kKestB, gn::kTsb, 0, static_cast<uint16_t>(payload.size())))
                      .append(gn::long_position_vector(p).zeros(4))
                      .append(payload));
}

Bytes cam(int64_t station_id, int32_t latitude, int32_t longitude, int64_t protocol_version = 2) {
  per::Cam c;
  c.header = {protocol_version, 2, station_id};
  c.position.latitude = latitude;
  c.position.longitude = longitude;
  return per::encode(c);
}

Bytes sarv(int64_t station_id, int32_t latitude, int32_t longitude) {
  per::Sarv s;
  s.header.station_id = station_id;
  s.management.event_position.latitude = latitude;
  s.management.event_position.longitude = longitude;
  return per::encode(s);
}

Bytes map_with_intersection(int64_t station_id, int32_t latitude, int32_t longitude) {
  per::MapData m;
  m.header.station_id = station_id;
  per::IntersectionGeometry intersection;
  intersection.ref_point.lat = latitude;
  intersection.ref_point.lon = longitude;
  m.intersections = {intersection};
  return per::encode(m);
}

Bytes spat(int64_t station_id) {
  per::Spat s;
  s.header.station_id = station_id;
  return per::encode(s);
}

// ---------------------------------------------------------------- packets by header

// One frame of every header type (two GeoBroadcast shapes), three CAMs (one signed), a SARV
// over multi-hop TSB, and a basic header with nothing behind it.
std::vector<Bytes> header_frames() {
  const Bytes a_cam = per::encode(per::Cam{});
  return {
      gn::frame(gn::kNhAny, gn::kBeacon, 0, {}),
      gn::frame(gn::kNhAny, gn::kGeoUnicast, 0, {}),
      gn::frame(gn::kNhAny, gn::kGeoAnycast, 0, {}),
      gn::frame(gn::kNhAny, gn::kGeoBroadcast, 1, {}),
      gn::frame(gn::kNhAny, gn::kGeoBroadcast, 2, {}),
      gn::tsb_kest_b(kCamPort, a_cam),
      gn::tsb_kest_b(kCamPort, a_cam),
      gn::frame(gn::kKestB, gn::kTsb, 1, gn::kest_b(kSarvPort, per::encode(per::Sarv{}))),
      gn::frame(gn::kNhAny, gn::kLs, 0, {}),
      gn::frame(gn::kNhAny, gn::kLs, 1, {}),
      secured::signed_cam_frame(secured::tsb_single_hop(gn::kKestB, gn::kest_b(kCamPort, a_cam))),
      ethernet(gn::kEthertype, gn::basic_header(0).zeros(8)),
  };
}

TEST(PacketStatistics, CountsEveryHeaderTypeSecurityAndPort) {
  expect_counts(tree_nodes(statistic(header_frames(), "lumo.packets,tree")),
                {
                    {"GeoNetworking Packets", 12},
                    {"GeoNetworking Packets/Header Type", 12},
                    {"GeoNetworking Packets/Header Type/Beacon (1)", 1},
                    {"GeoNetworking Packets/Header Type/Beacon (1)/Unspecified (0)", 1},
                    {"GeoNetworking Packets/Header Type/GeoUnicast (2)", 1},
                    {"GeoNetworking Packets/Header Type/GeoUnicast (2)/Unspecified (0)", 1},
                    {"GeoNetworking Packets/Header Type/GeoAnycast (3)", 1},
                    {"GeoNetworking Packets/Header Type/GeoAnycast (3)/Circle (0)", 1},
                    {"GeoNetworking Packets/Header Type/GeoBroadcast (4)", 2},
                    {"GeoNetworking Packets/Header Type/GeoBroadcast (4)/Rectangle (1)", 1},
                    {"GeoNetworking Packets/Header Type/GeoBroadcast (4)/Ellipse (2)", 1},
                    // The signed CAM counts by its inner header.
                    {"GeoNetworking Packets/Header Type/TSB (5)", 4},
                    {"GeoNetworking Packets/Header Type/TSB (5)/Single Hop (0)", 3},
                    {"GeoNetworking Packets/Header Type/TSB (5)/Multi Hop (1)", 1},
                    {"GeoNetworking Packets/Header Type/LS (6)", 2},
                    {"GeoNetworking Packets/Header Type/LS (6)/Request (0)", 1},
                    {"GeoNetworking Packets/Header Type/LS (6)/Reply (1)", 1},
                    {"GeoNetworking Packets/Header Type/No Common Header", 1},
                    {"GeoNetworking Packets/Security", 12},
                    {"GeoNetworking Packets/Security/Secured", 1},
                    {"GeoNetworking Packets/Security/Unsecured", 11},
                    {"GeoNetworking Packets/Transport Port", 12},
                    {"GeoNetworking Packets/Transport Port/2001", 3},
                    {"GeoNetworking Packets/Transport Port/2002", 1},
                    {"GeoNetworking Packets/Transport Port/None", 8},
                });
}

TEST(PacketStatistics, FilterArgumentNarrowsTheCounts) {
  expect_counts(tree_nodes(statistic(header_frames(), "lumo.packets,tree,kest.dport == 2001")),
                {
                    {"GeoNetworking Packets", 3},
                    {"GeoNetworking Packets/Header Type", 3},
                    {"GeoNetworking Packets/Header Type/TSB (5)", 3},
                    {"GeoNetworking Packets/Header Type/TSB (5)/Single Hop (0)", 3},
                    {"GeoNetworking Packets/Security", 3},
                    {"GeoNetworking Packets/Security/Secured", 1},
                    {"GeoNetworking Packets/Security/Unsecured", 2},
                    {"GeoNetworking Packets/Transport Port", 3},
                    {"GeoNetworking Packets/Transport Port/2001", 3},
                });
}

// ---------------------------------------------------------------- stations and messages

// Frame times are 0, 1, 2 ... seconds. The car sends four packets (0, 2, 3, 6 s), the road-side
// unit three (1, 4, 7 s) south and west of the meridian and the equator, the cyclist one beacon;
// one frame is not GeoNetworking at all.
constexpr int32_t kCarLat[] = {488566000, 488567000, 488568000, 488569000};
constexpr int32_t kCarLon[] = {23522000, 23523000, 23524000, 23525000};
constexpr int32_t kRsuLat = -334489000, kRsuLon = -706693000;
constexpr int32_t kCamLat = -123456789, kCamLon = -98765432;  // the road-side unit's CAM

std::vector<Bytes> station_frames() {
  const gn::Position rsu = gn::at(kRoadSide, kRsuLat, kRsuLon);
  return {
      gn::beacon(gn::at(kCar, kCarLat[0], kCarLon[0])),
      tsb(rsu, kCamPort, cam(9001, kCamLat, kCamLon)),
      tsb(gn::at(kCar, kCarLat[1], kCarLon[1]), kCamPort, cam(3001, 488566100, 23522100)),
      tsb(gn::at(kCar, kCarLat[2], kCarLon[2]), kSarvPort, sarv(3001, 488570000, 23530000)),
      tsb(rsu, kSpatPort, spat(9001)),
      ipv4_udp(1000, 2000, Bytes{1, 2, 3}),
      // An unavailable latitude gives the CAM no position.
      tsb(gn::at(kCar, kCarLat[3], kCarLon[3]), kCamPort, cam(3001, 900000001, 23522100, 1)),
      tsb(rsu, kMapPort, map_with_intersection(9001, -334490000, -706690000)),
      gn::beacon(gn::at(kCyclist, 100000000, 10000000)),
  };
}

TEST(StationStatistics, PacketsMessagesAndTimesPerStation) {
  const auto nodes = tree_nodes(statistic(station_frames(), "lumo.stations,tree"));
  const std::string car = std::string("Stations/") + kCarName;
  const std::string rsu = std::string("Stations/") + kRoadSideName;
  const std::string cyclist = std::string("Stations/") + kCyclistName;
  expect_counts(nodes, {
                           {"Stations", 8},
                           {car, 4},
                           {car + "/Messages", 3},
                           {car + "/Messages/CAM", 2},
                           {car + "/Messages/SARV", 1},
                           {car + "/Seen (s)", 4},
                           {car + "/Interval (s)", 3},
                           {car + "/Mean rate (packets/min)", 4},
                           {rsu, 3},
                           {rsu + "/Messages", 3},
                           {rsu + "/Messages/CAM", 1},
                           {rsu + "/Messages/SPAT", 1},
                           {rsu + "/Messages/MAP", 1},
                           {rsu + "/Seen (s)", 3},
                           {rsu + "/Interval (s)", 2},
                           {rsu + "/Mean rate (packets/min)", 3},
                           {cyclist, 1},
                           {cyclist + "/Seen (s)", 1},
                           {cyclist + "/Mean rate (packets/min)", 1},
                       });
  // Count, average, minimum, maximum: first and last seen are the minimum and maximum.
  const struct {
    std::string node, min, max;
  } seen[] = {
      {car + "/Seen (s)", "0.000000", "6.000000"},
      {rsu + "/Seen (s)", "1.000000", "7.000000"},
      {car + "/Interval (s)", "1.000000", "3.000000"},
  };
  for (const auto& s : seen) {
    const Columns& columns = nodes.at(s.node);
    ASSERT_GE(columns.size(), 4u) << s.node;
    EXPECT_EQ(columns[2], s.min) << s.node;
    EXPECT_EQ(columns[3], s.max) << s.node;
  }
  // Values are shown as values, counted over the packets they come from: the rate is the
  // average, minimum and maximum of its line, and its percent that of the station's packets.
  const struct {
    std::string node, average, min_max, percent;
  } values[] = {
      {car + "/Mean rate (packets/min)", "30.00", "30.000000", "100.00%"},  // 3 gaps in 6 s
      {rsu + "/Mean rate (packets/min)", "20.00", "20.000000", "100.00%"},
      {cyclist + "/Mean rate (packets/min)", "0.00", "0.000000", "100.00%"},  // seen once
      {car + "/Interval (s)", "2.00", "1.000000", "75.00%"},                  // 3 gaps of 4 packets
  };
  for (const auto& v : values) {
    const Columns& columns = nodes.at(v.node);
    ASSERT_GE(columns.size(), 6u) << v.node;
    EXPECT_EQ(columns[1], v.average) << v.node;
    EXPECT_EQ(columns[2], v.min_max) << v.node;
    if (v.node.find("Mean rate") != std::string::npos) {
      EXPECT_EQ(columns[3], v.min_max) << v.node;
    }
    EXPECT_EQ(columns[5], v.percent) << v.node;
  }
}

TEST(StationStatistics, FilterLeavesOutTheMessagesOfFramesItDrops) {
  expect_counts(tree_nodes(statistic(station_frames(), "lumo.stations,tree,frame.number <= 3")),
                {
                    {"Stations", 3},
                    {std::string("Stations/") + kCarName, 2},
                    {std::string("Stations/") + kCarName + "/Messages", 1},
                    {std::string("Stations/") + kCarName + "/Messages/CAM", 1},
                    {std::string("Stations/") + kCarName + "/Seen (s)", 2},
                    {std::string("Stations/") + kCarName + "/Interval (s)", 1},
                    {std::string("Stations/") + kCarName + "/Mean rate (packets/min)", 2},
                    {std::string("Stations/") + kRoadSideName, 1},
                    {std::string("Stations/") + kRoadSideName + "/Messages", 1},
                    {std::string("Stations/") + kRoadSideName + "/Messages/CAM", 1},
                    {std::string("Stations/") + kRoadSideName + "/Seen (s)", 1},
                    {std::string("Stations/") + kRoadSideName + "/Mean rate (packets/min)", 1},
                });
}

TEST(MessageStatistics, CountsByKindAndProtocolVersion) {
  expect_counts(tree_nodes(statistic(station_frames(), "its.messages,tree")),
                {
                    {"Messages", 6},
                    {"Messages/CAM", 3},
                    {"Messages/CAM/Protocol version 1", 1},
                    {"Messages/CAM/Protocol version 2", 2},
                    {"Messages/SARV", 1},
                    {"Messages/SARV/Protocol version 2", 1},
                    {"Messages/SPAT", 1},
                    {"Messages/SPAT/Protocol version 2", 1},
                    {"Messages/MAP", 1},
                    {"Messages/MAP/Protocol version 2", 1},
                });
}

// ---------------------------------------------------------------- damaged frames

TEST(DamagedFrames, EveryStatisticCompletesAndCountsWhatWasRead) {
  const Bytes good = tsb(gn::at(kCar, kCarLat[0], kCarLon[0]), kCamPort, cam(3001, 488566100, 23522100));
  const Bytes signed_cam =
      secured::signed_cam_frame(secured::tsb_single_hop(gn::kKestB, gn::kest_b(kCamPort, per::encode(per::Cam{}))));
  const std::vector<Bytes> frames = {
      good,
      good.prefix(14 + 4 + 8 + 10),  // cut inside the source position vector
      good.prefix(good.size() - 6),  // cut inside the CAM
      signed_cam.prefix(40),         // cut inside the security header
      ethernet(gn::kEthertype, Bytes{0x01, 0x00}),  // shorter than a basic header
      good,
  };
  expect_counts(tree_nodes(statistic(frames, "lumo.packets,tree")),
                {
                    {"GeoNetworking Packets", 5},
                    {"GeoNetworking Packets/Header Type", 5},
                    {"GeoNetworking Packets/Header Type/TSB (5)", 4},
                    {"GeoNetworking Packets/Header Type/TSB (5)/Single Hop (0)", 4},
                    {"GeoNetworking Packets/Header Type/No Common Header", 1},
                    {"GeoNetworking Packets/Security", 5},
                    {"GeoNetworking Packets/Security/Secured", 1},
                    {"GeoNetworking Packets/Security/Unsecured", 4},
                    {"GeoNetworking Packets/Transport Port", 5},
                    {"GeoNetworking Packets/Transport Port/2001", 3},
                    {"GeoNetworking Packets/Transport Port/None", 2},
                });
  // The CAM cut short counts as a message, and as a damaged one; its reference position came
  // before the cut and is drawn.
  const auto stations = tree_nodes(statistic(frames, "lumo.stations,tree"));
  EXPECT_EQ(stations.at(std::string("Stations/") + kCarName).at(0), "3");
  EXPECT_EQ(stations.at(std::string("Stations/") + kCarName + "/Messages/CAM").at(0), "3");
  expect_counts(tree_nodes(statistic(frames, "its.messages,tree")),
                {
                    {"Messages", 3},
                    {"Messages/CAM", 3},
                    {"Messages/CAM/Protocol version 2", 3},
                    {"Messages/CAM/Protocol version 2/Damaged", 1},
                });
  EXPECT_EQ(nlohmann::json::parse(statistic(frames, "lumo.geojson"))["features"].size(), 4u);
}

// Every cut of an intersection message counts under its kind, the header's version once its
// six bytes are there, and as damaged.
TEST(DamagedFrames, MessagesCutAfterEveryByteCountAsDamaged) {
  const Bytes map = samples::intersection_map();
  const Bytes spat = samples::intersection_spat();
  std::vector<Bytes> frames = {messages::over_geonetworking(kMapPort, map), messages::over_geonetworking(kSpatPort, spat)};
  for (const Bytes& cut : messages::truncations(map)) frames.push_back(messages::over_geonetworking(kMapPort, cut));
  for (const Bytes& cut : messages::truncations(spat)) frames.push_back(messages::over_geonetworking(kSpatPort, cut));
  constexpr int kHeaderBytes = 6;
  const int map_cuts = static_cast<int>(map.size());
  const int spat_cuts = static_cast<int>(spat.size());
  expect_counts(tree_nodes(statistic(frames, "its.messages,tree")),
                {
                    {"Messages", map_cuts + spat_cuts + 2},
                    {"Messages/MAP", map_cuts + 1},
                    {"Messages/MAP/No header", kHeaderBytes},
                    {"Messages/MAP/No header/Damaged", kHeaderBytes},
                    {"Messages/MAP/Protocol version 2", map_cuts - kHeaderBytes + 1},
                    {"Messages/MAP/Protocol version 2/Damaged", map_cuts - kHeaderBytes},
                    {"Messages/SPAT", spat_cuts + 1},
                    {"Messages/SPAT/No header", kHeaderBytes},
                    {"Messages/SPAT/No header/Damaged", kHeaderBytes},
                    {"Messages/SPAT/Protocol version 2", spat_cuts - kHeaderBytes + 1},
                    {"Messages/SPAT/Protocol version 2/Damaged", spat_cuts - kHeaderBytes},
                });
}

// ---------------------------------------------------------------- signatures

// A signed CAM of the station 3001 by the test ticket, signed by its certificate or its digest.
secured::SignedMessage signed_cam(secured::SignerKind signer, const secured::Certificate& ticket = secured::test_ticket(),
                                  uint8_t algorithm = 0) {
  secured::MessageOptions options;
  options.signer = signer;
  options.signature_algorithm = algorithm;
  return secured::sign_message(secured::tsb_single_hop(gn::kKestB, gn::kest_b(kCamPort, cam(3001, 488566000, 23522000))),
                               {secured::test_authority(), ticket}, options);
}

// A ticket whose certificate never comes in the capture.
const secured::Certificate& stranger_ticket() {
  static const secured::Certificate ticket =
      secured::issued_by(secured::test_authority(), secured::ticket_subject(), its::test::signer::KeyPair("stranger"));
  return ticket;
}

// Frame 1 carries the ticket; a frame signed by it with its digest, one with a flipped bit,
// one by a ticket never seen, one with an algorithm that cannot be verified, an unsigned
// CAM, and a secured CAM whose trailer holds no signature field.
std::vector<Bytes> signed_frames() {
  using secured::SignerKind;
  return {
      signed_cam(SignerKind::certificate).frame(),
      signed_cam(SignerKind::digest).frame(),
      secured::frame_with_bit_flipped(signed_cam(SignerKind::digest), secured::Place::signature_s),
      signed_cam(SignerKind::digest, stranger_ticket()).frame(),
      signed_cam(SignerKind::certificate, secured::test_ticket(), 240).frame(),
      tsb(gn::at(kCar, kCarLat[0], kCarLon[0]), kCamPort, cam(3001, 488566000, 23522000)),
      secured::frame_with_bit_flipped(signed_cam(SignerKind::digest), secured::Place::trailer_type),
  };
}

std::string hashed_id8_text(uint64_t id) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

// The test ticket as the tree names it: no subject name, valid from a day before the
// generation time (2015-03-12) to seven days after it.
std::string ticket_node() {
  return "Signer Certificates/" + hashed_id8_text(secured::test_ticket().hashed_id8) +
         " (no name), 2015-03-11 00:00:00 to 2015-03-19 00:00:00";
}

TEST(SecurityStatistics, SignedPacketsByResultSignerAndUnknownSigner) {
  const auto nodes = tree_nodes(statistic(signed_frames(), "lumo.security,tree"));
  const std::string ticket = ticket_node();
  const std::string stranger = "Unknown Signers/" + hashed_id8_text(stranger_ticket().hashed_id8);
  expect_counts(nodes, {
                           {"Signature Verification", 7},
                           {"Signature Verification/Valid", 2},
                           {"Signature Verification/Invalid", 1},
                           {"Signature Verification/Signer unknown", 1},
                           {"Signature Verification/Not verifiable", 1},
                           {"Signature Verification/Unsigned", 2},
                           {"Signer Certificates", 4},
                           {ticket, 4},
                           {ticket + "/Frames", 4},
                           {ticket + "/Signature Verification: Valid", 2},
                           {ticket + "/Signature Verification: Invalid", 1},
                           {ticket + "/Signature Verification: Not verifiable", 1},
                           {ticket + "/Certificate Chain: No trusted root", 4},
                           {"Unknown Signers", 1},
                           {stranger, 1},
                           {stranger + "/Frames", 1},
                       });
  // Count, average, minimum, maximum: the first and the last frame signed.
  const struct {
    std::string node, first, last;
  } frames[] = {{ticket + "/Frames", "1", "5"}, {stranger + "/Frames", "4", "4"}};
  for (const auto& f : frames) {
    const Columns& columns = nodes.at(f.node);
    ASSERT_GE(columns.size(), 4u) << f.node;
    EXPECT_EQ(columns[2], f.first) << f.node;
    EXPECT_EQ(columns[3], f.last) << f.node;
  }
}

// A subject name is shown whole, however long, with a quote and a backslash escaped.
TEST(SecurityStatistics, SignerNamedInFull) {
  secured::Subject subject = secured::ticket_subject();
  subject.name = "a ticket named at length, \"quoted\" and \\ more";
  const secured::Certificate ticket =
      secured::issued_by(secured::test_authority(), subject, its::test::signer::KeyPair("named"));
  const auto nodes =
      tree_nodes(statistic({signed_cam(secured::SignerKind::certificate, ticket).frame()}, "lumo.security,tree"));
  const std::string node = "Signer Certificates/" + hashed_id8_text(ticket.hashed_id8) +
                           " \"a ticket named at length, \\\"quoted\\\" and \\\\ more\", 2015-03-11 00:00:00 to "
                           "2015-03-19 00:00:00";
  EXPECT_EQ(nodes.count(node), 1u) << ::testing::PrintToString(nodes);
}

TEST(SecurityStatistics, WithVerificationOffSignedPacketsAreNotVerified) {
  expect_counts(tree_nodes(statistic(signed_frames(), "lumo.security,tree",
                                     messages::full_stack({"-o", "lumo.verify_signatures:FALSE"}))),
                {
                    {"Signature Verification", 7},
                    {"Signature Verification/Valid", 0},
                    {"Signature Verification/Invalid", 0},
                    {"Signature Verification/Signer unknown", 0},
                    {"Signature Verification/Not verifiable", 0},
                    {"Signature Verification/Not verified", 5},
                    {"Signature Verification/Unsigned", 2},
                    {"Signer Certificates", 0},
                    {"Unknown Signers", 0},
                });
}

// The cells of one column of "-z lumo.rows", row by row.
std::vector<std::string> row_column(const std::string& rows, const std::string& name) {
  const std::vector<std::string> lines = split(rows, '\n');
  const std::vector<std::string> header = split(lines.at(1), '\t');
  const auto at = std::find(header.begin(), header.end(), name);
  if (at == header.end()) throw std::runtime_error("no column " + name + " in " + lines.at(1));
  std::vector<std::string> cells;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::vector<std::string> row = split(lines[i], '\t');
    const auto column = static_cast<std::size_t>(at - header.begin());
    cells.push_back(column < row.size() ? row[column] : "");
  }
  return cells;
}

TEST(Rows, SignatureColumnHoldsTheVerificationResult) {
  const struct {
    const char* what;
    its::test::Run run;
    std::vector<std::string> cells;
  } cases[] = {
      {"verification on",
       messages::full_stack(),
       {"valid", "valid", "invalid", "unknown", "not verifiable", "unsigned", "unsigned"}},
      {"verification off",
       messages::full_stack({"-o", "lumo.verify_signatures:FALSE"}),
       {"", "", "", "", "", "unsigned", "unsigned"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rows = statistic(signed_frames(), "lumo.rows", c.run);
    const std::string header = split(rows, '\n').at(1);
    EXPECT_EQ(header.substr(header.rfind("\tdamaged")), "\tdamaged\tsignature") << "signature comes last";
    EXPECT_EQ(row_column(rows, "signature"), c.cells);
  }
}

// A SARV whose management container goes on after the event position, and a situation after it.
Bytes sarv_with_situation(int64_t station_id, int32_t latitude, int32_t longitude) {
  per::Sarv s;
  s.header.station_id = station_id;
  s.management.event_position.latitude = latitude;
  s.management.event_position.longitude = longitude;
  s.management.relevance_distance = 2;
  s.management.validity_duration = 600;
  s.management.transmission_interval = 1000;
  s.situation = per::SituationContainer{};
  return per::encode(s);
}

// A message cut after its reference position has decoded keeps it in the rows and the
// GeoJSON, still marked damaged, whatever kind it is and however much of it is lost; one cut
// inside that position has none.
TEST(DamagedFrames, ReferencePositionReadInFullIsKept) {
  const struct {
    const char* kind;
    uint16_t port;
    Bytes message;
    const char* position_item;
    int32_t latitude, longitude;
  } cases[] = {
      {"CAM", kCamPort, cam(3001, 488566100, 23522100), "cam.referencePosition_element", 488566100, 23522100},
      {"SARV", kSarvPort, sarv_with_situation(3001, 488570000, 23530000), "sarv.eventPosition_element", 488570000,
       23530000},
      {"MAP", kMapPort, map_with_intersection(9001, -334490000, -706690000), "map.refPoint_element", -334490000,
       -706690000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::size_t end = messages::item_end(c.port, c.message, c.position_item);
    ASSERT_LT(end + 1, c.message.size()) << "the message goes on after its position";
    const gn::Position sender = gn::at(kRoadSide, kRsuLat, kRsuLon);
    const std::vector<Bytes> frames = {
        tsb(sender, c.port, c.message.prefix(end + 1)),  // cut just after the position
        tsb(sender, c.port, c.message.prefix(end - 2)),  // cut inside it
    };
    const std::string rows = statistic(frames, "lumo.rows");
    EXPECT_EQ(row_column(rows, "message"), (std::vector<std::string>{c.kind, c.kind}));
    EXPECT_EQ(row_column(rows, "latitude"), (std::vector<std::string>{std::to_string(c.latitude), ""}));
    EXPECT_EQ(row_column(rows, "longitude"), (std::vector<std::string>{std::to_string(c.longitude), ""}));
    EXPECT_EQ(row_column(rows, "damaged"), (std::vector<std::string>{"1", "1"}));

    const nlohmann::json collection = nlohmann::json::parse(statistic(frames, "lumo.geojson"));
    std::vector<nlohmann::json> points;
    for (const auto& feature : collection["features"]) {
      if (feature["properties"]["feature"] != "station") points.push_back(feature);
    }
    ASSERT_EQ(points.size(), 1u) << collection.dump();
    EXPECT_EQ(points[0]["properties"]["message"], c.kind);
    EXPECT_EQ(points[0]["properties"]["frame"], 1);
    const nlohmann::json& at = points[0]["geometry"]["coordinates"];
    EXPECT_NEAR(at[0].get<double>(), c.longitude / 1e7, 1e-9);
    EXPECT_NEAR(at[1].get<double>(), c.latitude / 1e7, 1e-9);
  }
}

// ---------------------------------------------------------------- GeoJSON

using nlohmann::json;

// Positions compare as numbers: the GeoJSON prints seven decimals.
void expect_position(const json& actual, int32_t latitude, int32_t longitude, const std::string& what) {
  ASSERT_TRUE(actual.is_array() && actual.size() == 2) << what << ": " << actual.dump();
  EXPECT_NEAR(actual[0].get<double>(), longitude / 1e7, 1e-9) << what << " longitude";
  EXPECT_NEAR(actual[1].get<double>(), latitude / 1e7, 1e-9) << what << " latitude";
}

TEST(Tracks, OneFeaturePerStationAndAPointPerPositionedMessage) {
  const json collection = json::parse(statistic(station_frames(), "lumo.geojson"));
  ASSERT_EQ(collection["type"], "FeatureCollection");
  std::map<std::string, json> stations;
  std::vector<json> messages;
  for (const json& feature : collection["features"]) {
    ASSERT_EQ(feature["type"], "Feature");
    if (feature["properties"]["feature"] == "station") {
      stations[feature["properties"]["address"]] = feature;
    } else {
      messages.push_back(feature);
    }
  }
  ASSERT_EQ(stations.size(), 3u);

  const json& car = stations.at("0x14000a0b0c0d0e0f");
  EXPECT_EQ(car["geometry"]["type"], "LineString");
  ASSERT_EQ(car["geometry"]["coordinates"].size(), 4u);
  for (int i = 0; i < 4; ++i) {
    expect_position(car["geometry"]["coordinates"][i], kCarLat[i], kCarLon[i], "car position " + std::to_string(i));
  }
  EXPECT_EQ(car["properties"]["station_type"], "Passenger Car");
  EXPECT_EQ(car["properties"]["packets"], 4);
  EXPECT_EQ(car["properties"]["first_seen"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(car["properties"]["last_seen"], "2023-11-14T22:13:26.000Z");

  // South and west: both negative, longitude first. Three packets from one place: a Point.
  const json& rsu = stations.at("0x3c00020000000007");
  EXPECT_EQ(rsu["geometry"]["type"], "Point");
  expect_position(rsu["geometry"]["coordinates"], kRsuLat, kRsuLon, "road-side unit");
  EXPECT_EQ(rsu["properties"]["station_type"], "Road Side Unit");
  EXPECT_EQ(rsu["properties"]["packets"], 3);

  // A single position makes no line.
  const json& cyclist = stations.at("0x0800020000000009");
  EXPECT_EQ(cyclist["geometry"]["type"], "Point");
  expect_position(cyclist["geometry"]["coordinates"], 100000000, 10000000, "cyclist");

  // CAM reference positions, the SARV event position, the MAP's intersection reference point;
  // the SPAT has none, the CAM with an unavailable latitude neither.
  const struct {
    std::string kind;
    int frame;
    int station_id;
    std::string address;
    int32_t latitude, longitude;
  } expected[] = {
      {"CAM", 2, 9001, "0x3c00020000000007", kCamLat, kCamLon},
      {"CAM", 3, 3001, "0x14000a0b0c0d0e0f", 488566100, 23522100},
      {"SARV", 4, 3001, "0x14000a0b0c0d0e0f", 488570000, 23530000},
      {"MAP", 8, 9001, "0x3c00020000000007", -334490000, -706690000},
  };
  ASSERT_EQ(messages.size(), std::size(expected));
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const json& m = messages[i];
    SCOPED_TRACE(m.dump());
    EXPECT_EQ(m["geometry"]["type"], "Point");
    EXPECT_EQ(m["properties"]["message"], expected[i].kind);
    EXPECT_EQ(m["properties"]["frame"], expected[i].frame);
    EXPECT_EQ(m["properties"]["station_id"], expected[i].station_id);
    EXPECT_EQ(m["properties"]["address"], expected[i].address);
    EXPECT_EQ(m["properties"]["time"], "2023-11-14T22:13:2" + std::to_string(expected[i].frame - 1) + ".000Z");
    EXPECT_FALSE(m["properties"].contains("intersection_name"));
    expect_position(m["geometry"]["coordinates"], expected[i].latitude, expected[i].longitude, expected[i].kind);
  }
}

TEST(Tracks, FilterArgumentNarrowsTracksAndPoints) {
  const json collection = json::parse(statistic(station_frames(), "lumo.geojson,lumo.sopv.addr.st == 15"));
  ASSERT_EQ(collection["features"].size(), 3u);  // the road-side unit's track, its CAM and its MAP
  EXPECT_EQ(collection["features"][0]["properties"]["address"], "0x3c00020000000007");
  EXPECT_EQ(collection["features"][0]["properties"]["packets"], 3);
}

TEST(Tracks, PositionsOffTheGlobeAddNoPoint) {
  const std::vector<Bytes> frames = {
      gn::beacon(gn::at(kCar, 488566000, 23522000)),
      gn::beacon(gn::at(kCar, 950000000, 23522000)),    // latitude beyond 90 degrees
      gn::beacon(gn::at(kCar, 488566000, -1850000000)),  // longitude beyond 180 degrees
      gn::beacon(gn::at(kCyclist, -900000000, 1800000000)),  // the south pole on the date line is on it
  };
  const json collection = json::parse(statistic(frames, "lumo.geojson"));
  ASSERT_EQ(collection["features"].size(), 2u);
  const json& car = collection["features"][0];
  EXPECT_EQ(car["properties"]["packets"], 3);
  EXPECT_EQ(car["geometry"]["type"], "Point");
  expect_position(car["geometry"]["coordinates"], 488566000, 23522000, "car");
  expect_position(collection["features"][1]["geometry"]["coordinates"], -900000000, 1800000000, "cyclist");
}

TEST(Tracks, StationThatNeverMovedIsAPoint) {
  const gn::Position here = gn::at(kCar, 488566000, 23522000);
  const gn::Position there = gn::at(kCar, 488570000, 23530000);
  const struct {
    const char* what;
    std::vector<gn::Position> seen;
    const char* geometry;
    std::size_t positions;  // of a LineString
  } cases[] = {
      {"seen once", {here}, "Point", 0},
      {"seen three times at one position", {here, here, here}, "Point", 0},
      {"moved and came back", {here, there, here}, "LineString", 3},
      {"stood, then moved", {here, here, there}, "LineString", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> frames;
    for (const gn::Position& p : c.seen) frames.push_back(beacon(p));
    const json collection = json::parse(statistic(frames, "lumo.geojson"));
    ASSERT_EQ(collection["features"].size(), 1u);
    const json& track = collection["features"][0];
    EXPECT_EQ(track["geometry"]["type"], c.geometry);
    EXPECT_EQ(track["properties"]["packets"], c.seen.size());
    if (std::string(c.geometry) == "Point") {
      expect_position(track["geometry"]["coordinates"], here.latitude, here.longitude, "point");
    } else {
      EXPECT_EQ(track["geometry"]["coordinates"].size(), c.positions);
    }
  }
}

// An intersection of a MAP, named or not, whose reference point lies at `latitude`.
per::IntersectionGeometry intersection(std::optional<std::string> name, int32_t latitude) {
  per::IntersectionGeometry i;
  i.name = std::move(name);
  i.ref_point.lat = latitude;
  i.ref_point.lon = 23522000;
  return i;
}

// A MAP's point names the intersection whose reference point it is; no other name counts.
TEST(Tracks, MapPointCarriesItsIntersectionName) {
  per::IntersectionGeometry lane_named = intersection(std::nullopt, 488566000);
  lane_named.lanes[0].name = "Lane 1";
  const struct {
    const char* what;
    std::vector<per::IntersectionGeometry> intersections;
    std::optional<std::string> name;
  } cases[] = {
      {"named", {intersection("Rivoli / Louvre", 488566000)}, "Rivoli / Louvre"},
      {"markup and quotes", {intersection("<b>&\"x\"\\</script>'", 488566000)}, "<b>&\"x\"\\</script>'"},
      {"longest name", {intersection(std::string(63, 'z'), 488566000)}, std::string(63, 'z')},
      {"one letter", {intersection("A", 488566000)}, "A"},
      {"unnamed", {intersection(std::nullopt, 488566000)}, std::nullopt},
      {"only its lane named", {lane_named}, std::nullopt},
      {"the first of two", {intersection("First", 488566000), intersection("Second", 488570000)}, "First"},
      // A length field of 63 says 64 characters, one more than the type allows.
      {"a name one too long, kept to the longest",
       {intersection(std::string(64, 'y'), 488566000)},
       std::string(63, 'y')},
      {"the second's name one too long", {intersection("A", 488566000), intersection(std::string(64, 'y'), 488570000)},
       "A"},
      // The position and the name come from the second: the first's latitude is unavailable.
      {"the first unplaced", {intersection("First", 900000001), intersection("Second", 488570000)}, "Second"},
      {"the first unplaced, the second unnamed", {intersection("First", 900000001), intersection(std::nullopt, 488570000)},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    per::MapData m;
    m.intersections = c.intersections;
    const json collection = json::parse(statistic({tsb(gn::at(kRoadSide, kRsuLat, kRsuLon), kMapPort, per::encode(m))},
                                                  "lumo.geojson"));
    ASSERT_EQ(collection["features"].size(), 2u);
    const json& properties = collection["features"][1]["properties"];
    EXPECT_EQ(properties["message"], "MAP");
    EXPECT_EQ(properties["time"], "2023-11-14T22:13:20.000Z");
    if (c.name) {
      EXPECT_EQ(properties.value("intersection_name", "(none)"), *c.name);
    } else {
      EXPECT_FALSE(properties.contains("intersection_name")) << properties.dump();
    }
  }
}

// The regression input of the intersection name one character too long: the frame the
// encoders build, and decoded with it the first intersection keeps its name.
TEST(Regressions, MapNameOneTooLongKeepsTheFirstIntersectionsName) {
  per::MapData m;
  m.intersections = {intersection("A", 488566000), intersection(std::string(64, 'y'), 488570000)};
  const Bytes frame = tsb(gn::at(kRoadSide, kRsuLat, kRsuLon), kMapPort, per::encode(m));
  std::ifstream in(std::string(REGRESSIONS_DIR) + "/eth/map-second-intersection-name-64-characters",
                   std::ios::binary);
  ASSERT_TRUE(in) << "regression input missing";
  const Bytes committed{std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
  EXPECT_EQ(committed, frame);
  const json collection = json::parse(statistic({committed}, "lumo.geojson"));
  ASSERT_EQ(collection["features"].size(), 2u);
  EXPECT_EQ(collection["features"][1]["properties"].value("intersection_name", "(none)"), "A");
}

TEST(Tracks, InvalidFilterIsRefused) {
  const Output out = tshark_raw(messages::full_stack(), {"-q", "-r", "{pcap}", "-z", "lumo.geojson,lumo.nosuchfield == 1"},
                                {gn::beacon(gn::at(kCar, 488566000, 23522000))});
  EXPECT_NE(out.status, 0);
  EXPECT_NE(out.err.find("Couldn't register lumo.geojson tap"), std::string::npos) << out.err;
  EXPECT_EQ(out.out, "");
}

TEST(Tracks, CaptureWithoutGeoNetworkingGivesAnEmptyCollection) {
  // As the README shows it, letter for letter.
  EXPECT_EQ(statistic({ipv4_udp(1000, 2000, Bytes{1, 2, 3})}, "lumo.geojson"),
            "{\"type\":\"FeatureCollection\",\"features\":[]}\n");
}

TEST(Statistics, ListedByTshark) {
  // tshark lists them on standard error.
  const Output out = tshark_raw(messages::full_stack(), {"-z", "help"});
  for (const char* name : {"lumo.packets,tree", "lumo.stations,tree", "lumo.security,tree", "its.messages,tree",
                           "lumo.geojson"}) {
    EXPECT_NE(out.err.find(std::string("     ") + name + "\n"), std::string::npos) << name << "\n" << out.err;
  }
}

// ---------------------------------------------------------------- README

std::string readme_text() {
  std::ifstream file(README_FILE);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The block the README shows below `tshark -q -r samples/its-sample.pcap -z <argument>`.
std::string documented_output(const std::string& argument) {
  const std::string readme = readme_text();
  const std::string command = "    tshark -q -r samples/its-sample.pcap -z " + argument;
  const std::size_t at = readme.find(command + "\n");
  if (at == std::string::npos) return "(README shows no " + command + ")";
  const std::size_t start = readme.find("```\n", at) + 4;
  return readme.substr(start, readme.find("```\n", start) - start);
}

// Trailing blanks and blank lines at either end are not part of what the README shows.
std::string trimmed(const std::string& output) {
  std::string kept;
  for (const std::string& line : split(output, '\n')) {
    kept += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  const std::size_t first = kept.find_first_not_of('\n');
  const std::size_t last = kept.find_last_not_of('\n');
  return first == std::string::npos ? "" : kept.substr(first, last - first + 1) + "\n";
}

// The sample capture read with the plug-ins the quick start installs: every plug-in built
// (the Upper Tester one too, whose indications carry messages of their own).
std::string sample_statistic(const std::string& argument) {
  std::vector<Bytes> sample;
  for (const auto& frame : sample::frames()) sample.push_back(frame.bytes);
  return statistic(sample, argument, RunOptions{});
}

TEST(Readme, ShowsWhatEachStatisticPrintsForTheSampleCapture) {
  for (const char* argument : {"lumo.packets,tree", "lumo.stations,tree", "its.messages,tree", "lumo.geojson,cam"}) {
    EXPECT_EQ(trimmed(documented_output(argument)), trimmed(sample_statistic(argument))) << argument;
  }
}

// "... its N packets give one position, so its track is a `Point`, beside M message points":
// N and M as the whole GeoJSON of the sample has them.
TEST(Readme, CountsThePointsOfTheSampleTracks) {
  const json collection = json::parse(sample_statistic("lumo.geojson"));
  std::size_t packets = 0;
  std::size_t messages = 0;
  for (const json& feature : collection["features"]) {
    if (feature["properties"]["feature"] == "station") {
      EXPECT_EQ(feature["geometry"]["type"], "Point");
      packets += feature["properties"]["packets"].get<std::size_t>();
    }
    if (feature["properties"]["feature"] == "message") ++messages;
  }
  const std::string figures = "its " + std::to_string(packets) +
                              " packets give one position, so its track is a `Point`, beside " +
                              std::to_string(messages) + " message points";
  const std::string readme = readme_text();
  std::string flowed;  // the README's line breaks read as blanks
  for (const char c : readme) flowed += c == '\n' ? ' ' : c;
  EXPECT_NE(flowed.find(figures), std::string::npos) << "the README should say: " << figures;
}

// The package counts of the quick start and of the tests are the ones scripts/package-counts
// measured on a fresh Debian 12 and recorded beside itself (measuring takes a fresh root and
// the archive: too slow for a test).
TEST(Readme, PackageCountsAreTheMeasuredOnes) {
  const std::string readme_file = README_FILE;
  std::ifstream in(readme_file.substr(0, readme_file.rfind('/')) + "/scripts/package-counts.measured");
  ASSERT_TRUE(in) << "scripts/package-counts.measured missing";
  std::map<std::string, std::string> measured;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    measured[line.substr(0, blank)] = line.substr(blank + 1);
  }
  ASSERT_EQ(measured.size(), 2u);
  std::string flowed;  // the README's line breaks read as blanks
  for (const char c : readme_text()) flowed += c == '\n' ? ' ' : c;
  for (const std::string& figure : {measured.at("quick-start") + " Debian packages on a fresh Debian 12",
                                    measured.at("tests") + " packages more"}) {
    EXPECT_NE(flowed.find(figure), std::string::npos) << "the README should say: " << figure;
  }
}

}  // namespace
}  // namespace its::test
