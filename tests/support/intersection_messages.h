// Values of the intersection messages MAP and SPAT and their unaligned-PER encoding with the
// harness's BitWriter (written from X.691 and the module's types, independently of the
// decoders under test). Defaults make a small valid message; tests change what they need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "per_messages.h"

namespace its::test::per {

inline constexpr int64_t kMapDataId = 18;
inline constexpr int64_t kSpatId = 19;

// ---------------------------------------------------------------- shared types

struct IntersectionReferenceID {
  std::optional<int64_t> region;
  int64_t id = 1001;
};

// NodeOffsetPoint: the x/y pairs by their size (alternatives 0..5: 20, 22, 24, 26, 28, 32 bits),
// an absolute position (alternative 6, longitude first) or the empty regional form (7).
struct NodeXY {
  unsigned size = 0;  // alternative 0..5
  int64_t x = 0, y = 0;
};
struct NodeLatLon {
  int64_t lon = 23522000, lat = 488566000;
};
struct NodeRegional {
  std::vector<Bytes> extensions;
};
using NodeOffsetPoint = std::variant<NodeXY, NodeLatLon, NodeRegional>;

// An extensible SEQUENCE with no root components (the many Regional... types).
struct EmptyRegional {
  std::vector<Bytes> extensions;
};

void put(BitWriter& w, const IntersectionReferenceID& v);
void put(BitWriter& w, const NodeOffsetPoint& v);
void put(BitWriter& w, const EmptyRegional& v);

// ---------------------------------------------------------------- MAP

struct Position3D {
  int64_t lat = 488566000, lon = 23522000;
  std::optional<int64_t> elevation;
  std::optional<Altitude> regional_altitude;  // RegionalPosition3D's group
  bool regional_without_group = false;        // a RegionalPosition3D with its extension bit clear
};

struct SpeedLimit {
  uint64_t type = 5;  // vehicleMaxSpeed
  int64_t speed = 694;
};

// LaneTypeAttributes: alternative 0..7, each a 16-bit attribute string; 8 and above are unknown
// alternatives beyond the extension marker (the bits as their two-octet content).
struct LaneType {
  unsigned alternative = 0;
  uint64_t bits = 0;
};

struct LaneAttributes {
  BitString directional_use{0b10, 2};
  BitString shared_with{0, 10};
  LaneType lane_type;
  std::optional<EmptyRegional> regional;
};

// LaneDataAttribute: alternative 0..4 an angle, 5 speed limits.
struct LaneDataAttribute {
  unsigned alternative = 0;
  int64_t angle = 0;
  std::vector<SpeedLimit> speed_limits;
};

struct NodeAttributeSet {
  std::vector<uint64_t> local_node, disabled, enabled;
  std::vector<LaneDataAttribute> data;
  std::optional<int64_t> d_width, d_elevation;
};

struct Node {
  NodeOffsetPoint delta;
  std::optional<NodeAttributeSet> attributes = std::nullopt;
};

// OffsetXaxis / OffsetYaxis: small (alternative 0) or large (1).
struct DrivenLineOffset {
  bool large = false;
  int64_t value = 0;
};

struct ComputedLane {
  int64_t reference_lane = 1;
  DrivenLineOffset x_offset, y_offset;
  std::optional<int64_t> rotate_xy, scale_x, scale_y;
};

using NodeList = std::variant<std::vector<Node>, ComputedLane>;

struct Connection {
  int64_t lane = 1;
  std::optional<BitString> maneuver;  // 12 bits
  std::optional<IntersectionReferenceID> remote_intersection;
  std::optional<int64_t> signal_group, user_class, connection_id;
};

struct GenericLane {
  int64_t lane_id = 1;
  std::optional<std::string> name;
  std::optional<int64_t> ingress_approach, egress_approach;
  LaneAttributes attributes;
  std::optional<BitString> maneuvers;  // 12 bits
  NodeList nodes = std::vector<Node>{Node{NodeXY{0, 100, 0}}, Node{NodeXY{0, 200, 0}}};
  std::vector<Connection> connects_to;  // empty = absent
  std::vector<int64_t> overlays;        // empty = absent
};

struct IntersectionGeometry {
  std::optional<std::string> name;
  IntersectionReferenceID id;
  int64_t revision = 1;
  Position3D ref_point;
  std::optional<int64_t> lane_width;
  std::vector<SpeedLimit> speed_limits;  // empty = absent
  std::vector<GenericLane> lanes{GenericLane{}};
};

// A road segment has the intersection's components but its preemption list (and its reference
// identifier the same shape).
using RoadSegment = IntersectionGeometry;

struct DataParameters {
  std::optional<std::string> process_method, process_agency, last_checked_date, geoid_used;
};

// RestrictionUserType: a basic type (alternative 0) or the regional form (1) with its group's
// optional emission type.
struct RestrictionUserType {
  bool regional = false;
  uint64_t basic_type = 0;
  std::optional<uint64_t> emission = std::nullopt;
  bool regional_group = true;  // the regional form carries its group (else only the extension bit, clear)
};

struct RestrictionClass {
  int64_t id = 1;
  std::vector<RestrictionUserType> users{RestrictionUserType{}};
};

struct SignalHeadLocation {
  NodeOffsetPoint node = NodeXY{0, 10, 10};
  int64_t elevation = 0;
  int64_t signal_group = 1;
};

struct MapData {
  ItsPduHeader header{2, 5, 7001};
  int64_t msg_id = kMapDataId;
  std::optional<int64_t> msg_sub_id;
  int64_t revision = 1;
  std::optional<uint64_t> layer_type;
  std::optional<int64_t> layer_id;
  std::vector<IntersectionGeometry> intersections;  // empty = absent
  std::vector<RoadSegment> road_segments;            // empty = absent
  std::optional<DataParameters> data_parameters;
  std::vector<RestrictionClass> restrictions;  // empty = absent
  std::optional<std::vector<SignalHeadLocation>> regional;  // RegionalMapData's group
  std::optional<Bytes> crc;
};

Bytes encode(const MapData& map);

// ---------------------------------------------------------------- SPAT

struct TimeChangeDetails {
  std::optional<int64_t> start_time;
  int64_t min_end_time = 100;
  std::optional<int64_t> max_end_time, likely_time, confidence, next_time;
};

struct AdvisorySpeed {
  uint64_t type = 1;  // greenwave
  std::optional<int64_t> speed, confidence, distance, restriction_class;
};

struct MovementEvent {
  uint64_t event_state = 3;  // stop-And-Remain
  std::optional<TimeChangeDetails> timing;
  std::vector<AdvisorySpeed> speeds;  // empty = absent
};

struct VehicleToLanePosition {
  int64_t station_id = 1;
  int64_t lane_id = 1;
};

struct ConnectionManeuverAssist {
  int64_t connection_id = 1;
  std::optional<int64_t> queue_length, available_storage_length;
  std::optional<bool> wait_on_stop, ped_bicycle_detect;
  // RegionalConnectionManeuverAssist's group: the positions and an optional anchor.
  std::vector<VehicleToLanePosition> vehicle_to_lane;  // empty = no regional part
  std::optional<NodeOffsetPoint> rsu_distance_from_anchor;
};

struct MovementState {
  std::optional<std::string> name;
  int64_t signal_group = 1;
  std::vector<MovementEvent> events{MovementEvent{}};
  std::vector<ConnectionManeuverAssist> maneuver_assist;  // empty = absent
};

struct PrioritizationResponse {
  int64_t station_id = 1;
  uint64_t state = 4;  // granted
  int64_t signal_group = 1;
};

struct IntersectionState {
  std::optional<std::string> name;
  IntersectionReferenceID id;
  int64_t revision = 1;
  BitString status{0, 16};
  std::optional<int64_t> moy, time_stamp;
  std::vector<int64_t> enabled_lanes;  // empty = absent
  std::vector<MovementState> states{MovementState{}};
  std::vector<ConnectionManeuverAssist> maneuver_assist;  // empty = absent
  std::optional<Bytes> priority, preempt;                 // one octet each
  // RegionalIntersectionState's group: the active prioritizations.
  std::optional<std::vector<PrioritizationResponse>> regional;
};

struct Spat {
  ItsPduHeader header{2, 4, 7002};
  int64_t msg_id = kSpatId;
  std::optional<int64_t> msg_sub_id;
  std::optional<std::string> name;
  std::vector<IntersectionState> intersections{IntersectionState{}};
};

Bytes encode(const Spat& spat);

}  // namespace its::test::per
