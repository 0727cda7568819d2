// Values of the CAM and SARV messages and of the data dictionary types they use, and their
// unaligned-PER encoding with the harness's BitWriter (written from X.691, independently of
// the decoders under test). Defaults make a small valid message; tests change what they need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harness.h"

namespace its::test::per {

// ---------------------------------------------------------------- encoding rules

// INTEGER (lb..ub, ...): root values after a 0 bit, others after a 1 bit as an unconstrained
// whole number (length, then the two's-complement octets).
void extensible_integer(BitWriter& w, int64_t value, int64_t lb, int64_t ub);
// ENUMERATED with `root` values and an extension marker: an index >= root is an extension value.
void extensible_enumerated(BitWriter& w, uint64_t index, uint64_t root);
// Element count of SEQUENCE (SIZE(lb..ub, ...)) OF: a count above ub uses the extension.
void extensible_count(BitWriter& w, size_t count, size_t lb, size_t ub);
// An open type (extension addition or extension alternative): length, then the octets.
void open_type(BitWriter& w, const Bytes& content);
// The extension additions of an extensible SEQUENCE, after its root components: each present
// addition (all of them here) as an open type.
void put_extensions(BitWriter& w, const std::vector<Bytes>& extensions);

struct BitString {
  uint64_t value = 0;  // the bits, first bit on the wire is the most significant of `count`
  unsigned count = 0;
};

// ---------------------------------------------------------------- data dictionary

struct ItsPduHeader {
  int64_t protocol_version = 2;
  int64_t message_id = 2;
  int64_t station_id = 1234567;
};

struct DeltaReferencePosition {
  int64_t latitude = 0, longitude = 0, altitude = 0;
};

struct PathPoint {
  DeltaReferencePosition position;
  std::optional<int64_t> delta_time;
};
using PathHistory = std::vector<PathPoint>;

struct PosConfidenceEllipse {
  int64_t semi_major = 100, semi_minor = 50, orientation = 900;
};

struct Altitude {
  int64_t value = 12345, confidence = 3;
};

struct ReferencePosition {
  int64_t latitude = 488566000, longitude = 23522000;
  PosConfidenceEllipse ellipse;
  Altitude altitude;
};

struct CauseCode {
  int64_t cause = 3, sub_cause = 1;
};

struct ClosedLanes {
  std::optional<int64_t> hard_shoulder;
  BitString driving_lanes{0b0110, 4};  // SIZE(1..14)
  std::vector<Bytes> extensions;       // unknown extension additions
};

struct ValueConfidence {  // the many {value, confidence} pairs
  int64_t value = 0, confidence = 0;
};

struct ProtectedCommunicationZone {
  uint64_t type = 0;  // ProtectedZoneType index (extensible)
  std::optional<uint64_t> expiry_time;
  int64_t latitude = 488000000, longitude = 23000000;
  std::optional<int64_t> radius;  // 1..255, ...
  std::optional<int64_t> id;
};

struct CenDsrcTollingZone {
  int64_t latitude = 480000000, longitude = 20000000;
  std::optional<int64_t> id;
};

struct PtActivation {
  int64_t type = 1;
  Bytes data{0x01, 0x02};  // SIZE(1..20)
};

struct ActionID {
  int64_t station = 1234567, sequence = 1;
};

struct EventPoint {
  DeltaReferencePosition position;
  std::optional<int64_t> delta_time;
  int64_t information_quality = 1;
};

struct DangerousGoodsExtended {
  int64_t type = 2;
  int64_t un_number = 1203;
  bool elevated_temperature = false, tunnels_restricted = true, limited_quantity = false;
  std::optional<std::string> emergency_action_code, phone_number;
  std::optional<Bytes> company_name;  // OCTET STRING of any length
};

struct VehicleIdentification {
  std::optional<std::string> wmi_number;  // SIZE(1..3)
  std::optional<std::string> vds;         // SIZE(6)
};

void put(BitWriter& w, const ItsPduHeader& v);
void put(BitWriter& w, const DeltaReferencePosition& v);
void put(BitWriter& w, const PathPoint& v);
void put(BitWriter& w, const PathHistory& v);
void put(BitWriter& w, const ReferencePosition& v);
void put(BitWriter& w, const CauseCode& v);
void put(BitWriter& w, const ClosedLanes& v);
void put(BitWriter& w, const ProtectedCommunicationZone& v);
void put(BitWriter& w, const CenDsrcTollingZone& v);
void put(BitWriter& w, const PtActivation& v);
void put(BitWriter& w, const ActionID& v);
void put(BitWriter& w, const EventPoint& v);
void put(BitWriter& w, const DangerousGoodsExtended& v);
void put(BitWriter& w, const VehicleIdentification& v);
void put(BitWriter& w, const BitString& v);  // fixed-size bit string: the bits only
void put_heading(BitWriter& w, const ValueConfidence& v);
void put_speed(BitWriter& w, const ValueConfidence& v);

// ---------------------------------------------------------------- CAM

struct BasicVehicleHighFrequency {
  ValueConfidence heading{900, 10};
  ValueConfidence speed{1500, 100};
  int64_t drive_direction = 0;
  ValueConfidence vehicle_length{45, 0};
  int64_t vehicle_width = 18;
  ValueConfidence longitudinal_acceleration{5, 10};
  ValueConfidence curvature{0, 7};
  uint64_t curvature_mode = 0;  // extensible enumeration index
  ValueConfidence yaw_rate{0, 8};
  std::optional<BitString> acceleration_control;  // SIZE(7)
  std::optional<int64_t> lane_position;
  std::optional<ValueConfidence> steering_wheel_angle;
  std::optional<ValueConfidence> lateral_acceleration;
  std::optional<ValueConfidence> vertical_acceleration;
  std::optional<int64_t> performance_class;
  std::optional<CenDsrcTollingZone> toll_zone;
};

struct RsuHighFrequency {
  std::optional<std::vector<ProtectedCommunicationZone>> zones;
};

// An alternative of an extensible CHOICE that the decoder does not know.
struct UnknownAlternative {
  uint64_t extension_index = 0;
  Bytes content{0x00};
};

using HighFrequency = std::variant<BasicVehicleHighFrequency, RsuHighFrequency, UnknownAlternative>;

struct LowFrequency {
  int64_t vehicle_role = 0;
  BitString exterior_lights{0, 8};
  PathHistory path_history;
};

struct PublicTransport {
  bool embarkation = true;
  std::optional<PtActivation> activation;
};
struct SpecialTransport {
  BitString type{0, 4};
  BitString light_bar_siren{0, 2};
};
struct DangerousGoods {
  int64_t basic = 0;
};
struct RoadWorksBasic {
  std::optional<int64_t> sub_cause;
  BitString light_bar_siren{0, 2};
  std::optional<ClosedLanes> closed_lanes;
};
struct Rescue {
  BitString light_bar_siren{0, 2};
};
struct Emergency {
  BitString light_bar_siren{0, 2};
  std::optional<CauseCode> incident;
  std::optional<BitString> priority;  // SIZE(2)
};
struct SafetyCar {
  BitString light_bar_siren{0, 2};
  std::optional<CauseCode> incident;
  std::optional<uint64_t> traffic_rule;  // extensible enumeration index
  std::optional<int64_t> speed_limit;
};

using SpecialVehicle =
    std::variant<PublicTransport, SpecialTransport, DangerousGoods, RoadWorksBasic, Rescue, Emergency, SafetyCar>;

struct Cam {
  ItsPduHeader header;
  int64_t generation_delta_time = 1000;
  int64_t station_type = 5;
  ReferencePosition position;
  HighFrequency high_frequency = BasicVehicleHighFrequency{};
  std::optional<LowFrequency> low_frequency;
  std::optional<SpecialVehicle> special_vehicle;
};

void put(BitWriter& w, const BasicVehicleHighFrequency& v);
void put(BitWriter& w, const RsuHighFrequency& v);
void put(BitWriter& w, const LowFrequency& v);
void put(BitWriter& w, const SpecialVehicle& v);
Bytes encode(const Cam& cam);

// ---------------------------------------------------------------- SARV

struct ManagementContainer {
  ActionID action;
  uint64_t detection_time = 600000000000;
  uint64_t reference_time = 600000000100;
  std::optional<int64_t> termination;
  ReferencePosition event_position;
  std::optional<int64_t> relevance_distance;
  std::optional<int64_t> relevance_traffic_direction;
  std::optional<int64_t> validity_duration;
  std::optional<int64_t> transmission_interval;
  int64_t station_type = 5;
  std::vector<Bytes> extensions;  // unknown extension additions
};

struct SituationContainer {
  int64_t information_quality = 3;
  CauseCode event_type{97, 0};
  std::optional<CauseCode> linked_cause;
  std::optional<std::vector<EventPoint>> event_history;
};

struct LocationContainer {
  std::optional<ValueConfidence> event_speed;
  std::optional<ValueConfidence> event_heading;
  std::vector<PathHistory> traces{PathHistory{}};
  std::optional<int64_t> road_type;
};

struct ImpactReductionContainer {
  int64_t height_left = 50, height_right = 51, pos_left = 60, pos_right = 61;
  std::vector<int64_t> pillars{10, 20};  // SIZE(1..3, ...)
  int64_t centre_of_mass = 30, wheel_base = 40, turning_radius = 50, front_axle = 10;
  BitString occupants{0, 20};
  int64_t mass = 20;
  int64_t request_response = 0;
};

struct RoadWorksExtended {
  std::optional<BitString> light_bar_siren;
  std::optional<ClosedLanes> closed_lanes;
  std::optional<std::vector<int64_t>> restriction;  // SIZE(1..3, ...)
  std::optional<int64_t> speed_limit;
  std::optional<CauseCode> incident;
  std::optional<std::vector<ReferencePosition>> recommended_path;
  std::optional<DeltaReferencePosition> starting_point;
  std::optional<uint64_t> traffic_flow_rule;  // extensible enumeration index
  std::optional<std::vector<ActionID>> reference_sarvs;  // SIZE(1..8, ...)
};

struct StationaryVehicleContainer {
  std::optional<int64_t> since;
  std::optional<CauseCode> cause;
  std::optional<DangerousGoodsExtended> dangerous_goods;
  std::optional<int64_t> occupants;
  std::optional<VehicleIdentification> identification;
  std::optional<BitString> energy_storage;  // SIZE(7)
};

struct AlacarteContainer {
  std::optional<int64_t> lane_position;
  std::optional<ImpactReductionContainer> impact_reduction;
  std::optional<int64_t> external_temperature;
  std::optional<RoadWorksExtended> road_works;
  std::optional<uint64_t> positioning_solution;  // extensible enumeration index
  std::optional<StationaryVehicleContainer> stationary_vehicle;
};

struct Sarv {
  ItsPduHeader header{2, 1, 7654321};
  ManagementContainer management;
  std::optional<SituationContainer> situation;
  std::optional<LocationContainer> location;
  std::optional<AlacarteContainer> alacarte;
};

void put(BitWriter& w, const ManagementContainer& v);
void put(BitWriter& w, const SituationContainer& v);
void put(BitWriter& w, const LocationContainer& v);
void put(BitWriter& w, const AlacarteContainer& v);
Bytes encode(const Sarv& sarv);

}  // namespace its::test::per
