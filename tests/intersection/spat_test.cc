// SPAT messages encoded here in unaligned PER, carried over GeoNetworking and the transport to
// port 6001, and decoded by the real host with the SPAT build of the intersection plug-in.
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

Spat with_state(const IntersectionState& state) {
  Spat spat;
  spat.intersections = {state};
  return spat;
}

Decoded decode_spat(const Spat& spat) { return decode(over_geonetworking(kSpatPort, encode(spat)), full_stack()); }

TEST(Spat, SampleSignalStateToItsLastField) {
  const Decoded d = decode(over_geonetworking(kSpatPort, samples::intersection_spat()), full_stack());
  const Frame& f = only_frame(d);
  EXPECT_COLUMNS(f, "SPAT", "SPAT StationID: 7001");
  EXPECT_FALSE(f.malformed());
  EXPECT_FIELD(f, "kest.dport", "6001");
  EXPECT_MATCHES_BASELINE(item_lines(f, "spat", "spat"), "intersection/sample-signal-state");
}

TEST(Spat, MovementEventWithOnlyItsPhase) {
  const Decoded d = decode_spat(Spat{});
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed());
  const Field* event = f.find("spat.MovementEvent_element");
  ASSERT_NE(event, nullptr);
  EXPECT_LINES(item_lines(*event, "spat"), (Lines{"spat.eventState = eventState: stop-And-Remain (3)"}));
}

TEST(Spat, StatusIsAlwaysTwoOctets) {
  IntersectionState state;
  state.status = {0b0010000000000100, 16};  // failureFlash, noValidSPATisAvailableAtThisTime
  const Decoded d = decode_spat(with_state(state));
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed());
  const Field* status = f.find("spat.status");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->size, 2);
  EXPECT_EQ(status->value, "2004");
}

TEST(Spat, ManeuverAssistGroupWithFivePositionsAndAnAnchor) {
  ConnectionManeuverAssist assist;
  assist.connection_id = 9;
  for (int64_t i = 1; i <= 5; ++i) assist.vehicle_to_lane.push_back({4294967290 + i, i});
  assist.rsu_distance_from_anchor = NodeXY{0, -1, 1};
  IntersectionState state;
  state.maneuver_assist = {assist};
  const Decoded d = decode_spat(with_state(state));
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed());
  const Field* regional = f.find("spat.ConnectionManeuverAssist_element");
  ASSERT_NE(regional, nullptr);
  const auto positions = regional->find_all("spat.VehicleToLanePosition_element");
  ASSERT_EQ(positions.size(), 5u);
  EXPECT_LINES(item_lines(*positions.back(), "spat"),
               (Lines{"spat.stationID = stationID: 4294967295", "spat.laneID = laneID: 5"}));
  const Field* anchor = regional->find("spat.rsuDistanceFromAnchor");
  ASSERT_NE(anchor, nullptr);
  EXPECT_LINES(item_lines(*anchor, "spat"),
               (Lines{"spat.node_XY1_element = node-XY1", "  spat.x = x: -1", "  spat.y = y: 1"}));
}

TEST(Spat, IntersectionStateGroupWithTheMostPrioritizations) {
  IntersectionState state;
  state.regional = std::vector<PrioritizationResponse>{};
  for (uint64_t i = 0; i < 10; ++i) state.regional->push_back({static_cast<int64_t>(i), i % 7, 1});
  const Decoded d = decode_spat(with_state(state));
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed());
  EXPECT_FIELD(f, "spat.activePrioritizations", "10");
  const auto responses = f.find_all("spat.PrioritizationResponse_element");
  ASSERT_EQ(responses.size(), 10u);
  EXPECT_LINES(item_lines(*responses[6], "spat"),
               (Lines{"spat.stationID = stationID: 6",
                      "spat.priorState = priorState: maxPresence (6)", "spat.signalGroup = signalGroup: 1"}));
}

TEST(Spat, NamedPhasesAndAdvisorySpeeds) {
  MovementEvent event;
  event.event_state = 9;
  event.speeds = {AdvisorySpeed{3, 500, 127, 10000, 255}};
  IntersectionState state;
  state.states = {MovementState{"all", 255, {event}, {}}};
  const Decoded d = decode_spat(with_state(state));
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed());
  EXPECT_SHOWNAME(f, "spat.eventState", "eventState: caution-Conflicting-Traffic (9)");
  const Field* speed = f.find("spat.AdvisorySpeed_element");
  ASSERT_NE(speed, nullptr);
  EXPECT_LINES(item_lines(*speed, "spat"),
               (Lines{"spat.type = type: transit (3)",
                      "spat.speed = speed: 500", "spat.confidence = confidence: unavailable (127)",
                      "spat.distance = distance: 10000", "spat.class = class: 255"}));
}

const DamageCase kSpatDamage{kSpatPort, "spat", "SPAT", "spat.stationID", "7001"};

TEST(Spat, TruncatedAtEveryByte) { expect_every_cut_marked(samples::intersection_spat(), kSpatDamage); }

TEST(Spat, RandomBitFlipsNeverBreakTheHost) {
  expect_bit_flips_survive({samples::intersection_spat()}, 150, 6001, kSpatDamage);
}

}  // namespace
