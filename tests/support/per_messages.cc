/*
 * Turns C++ structures for CAM and SARV messages into the bits of their ASN.1 packed encoding.
 * Each encode() creates one BitWriter and hands it down by reference through the put() functions,
 * which append to it field by field. The encoding carries no tags, so the order of the calls is
 * the format: an extension bit where the type has one, then presence bits, then the fields.
 * Helpers at the top cover the extensible forms, while put_list() and the fixed-size bit strings
 * reject a wrong size with std::invalid_argument.
 */
#include "per_messages.h"

#include <stdexcept>

namespace its::test::per {

// ---------------------------------------------------------------- encoding rules

void extensible_integer(BitWriter& w, int64_t value, int64_t lb, int64_t ub) {
  // A value in lb..ub costs one 0 bit and its constrained form. One outside takes a 1 bit, a
  // length in octets and the number itself, no longer relative to lb.
  if (value >= lb && value <= ub) {
    w.boolean(false);
    w.constrained(value, lb, ub);
    return;
  }
  w.boolean(true);
  // Fewest two's-complement octets that hold the value.
  size_t octets = 1;
  while (octets < 8) {
    // Each round tests the signed range of that many octets. For 70000 the limits are 128, 32768
    // and 8388608, so it takes three octets. Eight octets hold any int64_t, so the loop ends
    // before it would need a shift by 63.
    const int64_t limit = int64_t{1} << (8 * octets - 1);
    if (value >= -limit && value < limit) break;
    ++octets;
  }
  w.length(octets);
  w.bits(static_cast<uint64_t>(value), static_cast<unsigned>(8 * octets));
}

// Root values are numbered first and extension values go on from there. With root 4, index 3 is
// written as 3 in 0..3, while index 5 becomes a 1 bit and the small number 1.
void extensible_enumerated(BitWriter& w, uint64_t index, uint64_t root) {
  if (index < root) {
    w.boolean(false);
    w.constrained(static_cast<int64_t>(index), 0, static_cast<int64_t>(root - 1));
    return;
  }
  w.boolean(true);
  w.small_number(index - root);
}

// Writes only the count; the caller writes the elements straight after it. For 1..3, a count of 2
// stays in the constrained form, while 5 becomes a 1 bit and a general length of 5, not reduced by
// lb.
void extensible_count(BitWriter& w, size_t count, size_t lb, size_t ub) {
  if (count >= lb && count <= ub) {
    w.boolean(false);
    w.constrained(static_cast<int64_t>(count), static_cast<int64_t>(lb), static_cast<int64_t>(ub));
    return;
  }
  w.boolean(true);
  w.length(count);
}

// The content is encoded on its own beforehand and its length in octets comes first, so a decoder
// that does not know the type can skip it.
void open_type(BitWriter& w, const Bytes& content) {
  w.length(content.size());
  w.octets(content);
}

void put_extensions(BitWriter& w, const std::vector<Bytes>& extensions) {
  // Nothing is written for an empty list, so the caller's extension bit must be 0 in just that
  // case.
  if (extensions.empty()) return;
  // The count goes out less one, then a presence bit for each addition, then the contents. Three
  // additions give the number 2, three 1 bits and three open types. An absent addition between two
  // present ones cannot be expressed.
  w.small_number(extensions.size() - 1);
  for (size_t i = 0; i < extensions.size(); ++i) w.boolean(true);
  for (auto& e : extensions) open_type(w, e);
}

namespace {

void put_value_confidence(BitWriter& w, const ValueConfidence& v, int64_t vlb, int64_t vub, int64_t clb,
                          int64_t cub) {
  w.constrained(v.value, vlb, vub);
  w.constrained(v.confidence, clb, cub);
}

void put_acceleration(BitWriter& w, const ValueConfidence& v) { put_value_confidence(w, v, -160, 161, 0, 102); }

void put_light_bar(BitWriter& w, const BitString& v) {
  // A fixed-size bit string goes out without a length, so a wrong count would shift what comes
  // after it and garble the rest of the message.
  if (v.count != 2) throw std::invalid_argument("LightBarSirenInUse has 2 bits");
  put(w, v);
}

// For lists whose size range has no extension: a size outside it throws before the count is
// written. The count is stored relative to lb, so three items in 1..7 are sent as 2 in three bits,
// followed by put() for each item.
template <typename T>
void put_list(BitWriter& w, const std::vector<T>& items, size_t lb, size_t ub) {
  if (items.size() < lb || items.size() > ub) throw std::invalid_argument("list size outside its constraint");
  w.constrained(static_cast<int64_t>(items.size()), static_cast<int64_t>(lb), static_cast<int64_t>(ub));
  for (auto& i : items) put(w, i);
}

}  // namespace

// ---------------------------------------------------------------- data dictionary

void put(BitWriter& w, const BitString& v) { w.bits(v.value, v.count); }

// The widths are 8, 8 and 32 bits, so the station ID ends with the sixth byte.
// expect_every_cut_marked() depends on this.
void put(BitWriter& w, const ItsPduHeader& v) {
  w.constrained(v.protocol_version, 0, 255);
  w.constrained(v.message_id, 0, 255);
  w.constrained(v.station_id, 0, 4294967295);
}

void put(BitWriter& w, const DeltaReferencePosition& v) {
  w.constrained(v.latitude, -131071, 131072);
  w.constrained(v.longitude, -131071, 131072);
  w.constrained(v.altitude, -12700, 12800);
}

void put(BitWriter& w, const PathPoint& v) {
  // The presence bit leads although the optional time comes last, as a decoder must know at the
  // start which fields follow.
  w.boolean(v.delta_time.has_value());
  put(w, v.position);
  if (v.delta_time) extensible_integer(w, *v.delta_time, 1, 65535);
}

void put(BitWriter& w, const PathHistory& v) { put_list(w, v, 0, 40); }

// No part is optional, so a position takes 123 bits: 31 + 32 for the coordinates, 36 for the
// ellipse, 20 + 4 for the altitude.
void put(BitWriter& w, const ReferencePosition& v) {
  w.constrained(v.latitude, -900000000, 900000001);
  w.constrained(v.longitude, -1800000000, 1800000001);
  w.constrained(v.ellipse.semi_major, 0, 4095);
  w.constrained(v.ellipse.semi_minor, 0, 4095);
  w.constrained(v.ellipse.orientation, 0, 3601);
  w.constrained(v.altitude.value, -100000, 800001);
  w.constrained(v.altitude.confidence, 0, 15);
}

void put(BitWriter& w, const CauseCode& v) {
  w.constrained(v.cause, 0, 255);
  w.constrained(v.sub_cause, 0, 255);
}

void put(BitWriter& w, const ClosedLanes& v) {
  w.boolean(!v.extensions.empty());
  w.boolean(v.hard_shoulder.has_value());
  if (v.hard_shoulder) w.constrained(*v.hard_shoulder, 0, 2);
  // The number of lanes varies, so the bit count precedes the bits, unlike the fixed-size strings
  // that go out bare.
  w.constrained(v.driving_lanes.count, 1, 14);
  put(w, v.driving_lanes);
  put_extensions(w, v.extensions);
}

void put(BitWriter& w, const ProtectedCommunicationZone& v) {
  w.boolean(v.expiry_time.has_value()).boolean(v.radius.has_value()).boolean(v.id.has_value());
  // There is one root value, so type 0 costs just the extension bit and type 1 is sent as
  // extension number 0.
  extensible_enumerated(w, v.type, 1);
  if (v.expiry_time) w.constrained(static_cast<int64_t>(*v.expiry_time), 0, 4398046511103);
  w.constrained(v.latitude, -900000000, 900000001);
  w.constrained(v.longitude, -1800000000, 1800000001);
  if (v.radius) extensible_integer(w, *v.radius, 1, 255);
  if (v.id) w.constrained(*v.id, 0, 134217727);
}

void put(BitWriter& w, const CenDsrcTollingZone& v) {
  w.boolean(v.id.has_value());
  w.constrained(v.latitude, -900000000, 900000001);
  w.constrained(v.longitude, -1800000000, 1800000001);
  if (v.id) w.constrained(*v.id, 0, 134217727);
}

void put(BitWriter& w, const PtActivation& v) {
  w.constrained(v.type, 0, 255);
  w.constrained(static_cast<int64_t>(v.data.size()), 1, 20);
  w.octets(v.data);
}

void put(BitWriter& w, const ActionID& v) {
  w.constrained(v.station, 0, 4294967295);
  w.constrained(v.sequence, 0, 65535);
}

void put(BitWriter& w, const EventPoint& v) {
  w.boolean(v.delta_time.has_value());
  put(w, v.position);
  if (v.delta_time) extensible_integer(w, *v.delta_time, 1, 65535);
  w.constrained(v.information_quality, 0, 7);
}

void put(BitWriter& w, const DangerousGoodsExtended& v) {
  w.boolean(v.emergency_action_code.has_value()).boolean(v.phone_number.has_value()).boolean(v.company_name.has_value());
  w.constrained(v.type, 0, 19);
  w.constrained(v.un_number, 0, 9999);
  // These three are values of their own, not presence bits, so they stay behind the number.
  w.boolean(v.elevated_temperature).boolean(v.tunnels_restricted).boolean(v.limited_quantity);
  if (v.emergency_action_code) w.ia5(*v.emergency_action_code, 1, 24);
  if (v.phone_number) w.ia5(*v.phone_number, 1, 24);
  if (v.company_name) {
    w.length(v.company_name->size());
    w.octets(*v.company_name);
  }
}

void put(BitWriter& w, const VehicleIdentification& v) {
  w.boolean(false);  // no extension additions
  w.boolean(v.wmi_number.has_value()).boolean(v.vds.has_value());
  if (v.wmi_number) w.ia5(*v.wmi_number, 1, 3);
  if (v.vds) w.ia5(*v.vds, 6, 6);
}

// ValueConfidence carries no ranges, so headings and speeds need functions of their own in place
// of a put() overload. A heading takes 12 + 7 bits, a speed 14 + 7.
void put_heading(BitWriter& w, const ValueConfidence& v) { put_value_confidence(w, v, 0, 3601, 1, 127); }
void put_speed(BitWriter& w, const ValueConfidence& v) { put_value_confidence(w, v, 0, 16383, 1, 127); }

// ---------------------------------------------------------------- CAM

void put(BitWriter& w, const BasicVehicleHighFrequency& v) {
  // Seven presence bits, in the order in which the optional fields are written at the end of this
  // function. Changing one order without the other makes a decoder read the wrong fields.
  w.boolean(v.acceleration_control.has_value()).boolean(v.lane_position.has_value());
  w.boolean(v.steering_wheel_angle.has_value()).boolean(v.lateral_acceleration.has_value());
  w.boolean(v.vertical_acceleration.has_value()).boolean(v.performance_class.has_value());
  w.boolean(v.toll_zone.has_value());
  put_heading(w, v.heading);
  put_speed(w, v.speed);
  w.constrained(v.drive_direction, 0, 2);
  put_value_confidence(w, v.vehicle_length, 1, 1023, 0, 4);
  w.constrained(v.vehicle_width, 1, 62);
  put_acceleration(w, v.longitudinal_acceleration);
  put_value_confidence(w, v.curvature, -30000, 30001, 0, 7);
  extensible_enumerated(w, v.curvature_mode, 3);
  put_value_confidence(w, v.yaw_rate, -32766, 32767, 0, 8);
  if (v.acceleration_control) {
    if (v.acceleration_control->count != 7) throw std::invalid_argument("AccelerationControl has 7 bits");
    put(w, *v.acceleration_control);
  }
  if (v.lane_position) w.constrained(*v.lane_position, -1, 14);
  if (v.steering_wheel_angle) put_value_confidence(w, *v.steering_wheel_angle, -511, 512, 1, 127);
  if (v.lateral_acceleration) put_acceleration(w, *v.lateral_acceleration);
  if (v.vertical_acceleration) put_acceleration(w, *v.vertical_acceleration);
  if (v.performance_class) w.constrained(*v.performance_class, 0, 7);
  if (v.toll_zone) put(w, *v.toll_zone);
}

void put(BitWriter& w, const RsuHighFrequency& v) {
  w.boolean(false);  // no extension additions
  w.boolean(v.zones.has_value());
  // A present but empty list throws, because the range starts at 1; to send no zones, leave the
  // optional unset.
  if (v.zones) put_list(w, *v.zones, 1, 16);
}

void put(BitWriter& w, const LowFrequency& v) {
  // With a single root alternative the choice needs no index, so the extension bit is all there
  // is.
  w.boolean(false);  // LowFrequencyContainer: root alternative 0 of 1
  w.constrained(v.vehicle_role, 0, 15);
  if (v.exterior_lights.count != 8) throw std::invalid_argument("ExteriorLights has 8 bits");
  put(w, v.exterior_lights);
  put(w, v.path_history);
}

namespace {

// std::visit calls the overload for the alternative held. The choice index is already written by
// put() for SpecialVehicle, so the overloads write only the alternative's own fields.
struct SpecialVehicleWriter {
  BitWriter& w;
  void operator()(const PublicTransport& v) {
    w.boolean(v.activation.has_value());
    w.boolean(v.embarkation);
    if (v.activation) put(w, *v.activation);
  }
  void operator()(const SpecialTransport& v) {
    if (v.type.count != 4) throw std::invalid_argument("SpecialTransportType has 4 bits");
    put(w, v.type);
    put_light_bar(w, v.light_bar_siren);
  }
  void operator()(const DangerousGoods& v) { w.constrained(v.basic, 0, 19); }
  void operator()(const RoadWorksBasic& v) {
    w.boolean(v.sub_cause.has_value()).boolean(v.closed_lanes.has_value());
    if (v.sub_cause) w.constrained(*v.sub_cause, 0, 255);
    put_light_bar(w, v.light_bar_siren);
    if (v.closed_lanes) put(w, *v.closed_lanes);
  }
  void operator()(const Rescue& v) { put_light_bar(w, v.light_bar_siren); }
  void operator()(const Emergency& v) {
    w.boolean(v.incident.has_value()).boolean(v.priority.has_value());
    put_light_bar(w, v.light_bar_siren);
    if (v.incident) put(w, *v.incident);
    if (v.priority) {
      if (v.priority->count != 2) throw std::invalid_argument("EmergencyPriority has 2 bits");
      put(w, *v.priority);
    }
  }
  void operator()(const SafetyCar& v) {
    w.boolean(v.incident.has_value()).boolean(v.traffic_rule.has_value()).boolean(v.speed_limit.has_value());
    put_light_bar(w, v.light_bar_siren);
    if (v.incident) put(w, *v.incident);
    if (v.traffic_rule) extensible_enumerated(w, *v.traffic_rule, 4);
    if (v.speed_limit) w.constrained(*v.speed_limit, 1, 255);
  }
};

// Writes the choice header as well as the content, because the header differs: root alternatives
// send a 0 bit and an index in 0..1, the unknown one a 1 bit, a small number and an open type.
struct HighFrequencyWriter {
  BitWriter& w;
  void operator()(const BasicVehicleHighFrequency& v) {
    w.boolean(false).constrained(0, 0, 1);
    put(w, v);
  }
  void operator()(const RsuHighFrequency& v) {
    w.boolean(false).constrained(1, 0, 1);
    put(w, v);
  }
  void operator()(const UnknownAlternative& v) {
    w.boolean(true).small_number(v.extension_index);
    open_type(w, v.content);
  }
};

}  // namespace

void put(BitWriter& w, const SpecialVehicle& v) {
  w.boolean(false);  // a root alternative
  // The variant's index is the choice index, so the alternatives must stay in schema order. The
  // fourth, index 3, is sent as 3 in three bits.
  w.constrained(static_cast<int64_t>(v.index()), 0, 6);
  std::visit(SpecialVehicleWriter{w}, v);
}

// The presence bits of the two optional containers go out before the basic container, well ahead
// of the containers themselves. The high-frequency part is mandatory and has no such bit.
Bytes encode(const Cam& cam) {
  BitWriter w;
  put(w, cam.header);
  w.constrained(cam.generation_delta_time, 0, 65535);
  // CamParameters
  w.boolean(false).boolean(cam.low_frequency.has_value()).boolean(cam.special_vehicle.has_value());
  // BasicContainer
  w.boolean(false);
  w.constrained(cam.station_type, 0, 255);
  put(w, cam.position);
  std::visit(HighFrequencyWriter{w}, cam.high_frequency);
  if (cam.low_frequency) put(w, *cam.low_frequency);
  if (cam.special_vehicle) put(w, *cam.special_vehicle);
  return w.bytes();
}

// ---------------------------------------------------------------- SARV

void put(BitWriter& w, const ManagementContainer& v) {
  // This bit must agree with put_extensions() at the end, which writes nothing when the list is
  // empty. The five bits after it mark optional fields that are scattered among the mandatory ones
  // below.
  w.boolean(!v.extensions.empty());
  w.boolean(v.termination.has_value()).boolean(v.relevance_distance.has_value());
  w.boolean(v.relevance_traffic_direction.has_value()).boolean(v.validity_duration.has_value());
  w.boolean(v.transmission_interval.has_value());
  put(w, v.action);
  w.constrained(static_cast<int64_t>(v.detection_time), 0, 4398046511103);
  w.constrained(static_cast<int64_t>(v.reference_time), 0, 4398046511103);
  if (v.termination) w.constrained(*v.termination, 0, 1);
  put(w, v.event_position);
  if (v.relevance_distance) w.constrained(*v.relevance_distance, 0, 7);
  if (v.relevance_traffic_direction) w.constrained(*v.relevance_traffic_direction, 0, 3);
  if (v.validity_duration) w.constrained(*v.validity_duration, 0, 86400);
  if (v.transmission_interval) w.constrained(*v.transmission_interval, 1, 10000);
  w.constrained(v.station_type, 0, 255);
  put_extensions(w, v.extensions);
}

void put(BitWriter& w, const SituationContainer& v) {
  w.boolean(false);
  w.boolean(v.linked_cause.has_value()).boolean(v.event_history.has_value());
  w.constrained(v.information_quality, 0, 7);
  put(w, v.event_type);
  if (v.linked_cause) put(w, *v.linked_cause);
  if (v.event_history) put_list(w, *v.event_history, 1, 23);
}

void put(BitWriter& w, const LocationContainer& v) {
  w.boolean(false);
  w.boolean(v.event_speed.has_value()).boolean(v.event_heading.has_value()).boolean(v.road_type.has_value());
  if (v.event_speed) put_speed(w, *v.event_speed);
  if (v.event_heading) put_heading(w, *v.event_heading);
  // Traces are mandatory, so they have no presence bit and an empty set throws. Each one is a
  // PathHistory with its own count and may itself be empty.
  put_list(w, v.traces, 1, 7);
  if (v.road_type) w.constrained(*v.road_type, 0, 3);
}

namespace {

void put_impact_reduction(BitWriter& w, const ImpactReductionContainer& v) {
  w.constrained(v.height_left, 1, 100);
  w.constrained(v.height_right, 1, 100);
  w.constrained(v.pos_left, 1, 127);
  w.constrained(v.pos_right, 1, 127);
  // More than three pillars can be encoded: the count then switches to its extended form, while
  // each pillar keeps the range 1..30.
  extensible_count(w, v.pillars.size(), 1, 3);
  for (int64_t p : v.pillars) w.constrained(p, 1, 30);
  w.constrained(v.centre_of_mass, 1, 63);
  w.constrained(v.wheel_base, 1, 127);
  w.constrained(v.turning_radius, 1, 255);
  w.constrained(v.front_axle, 1, 20);
  if (v.occupants.count != 20) throw std::invalid_argument("PositionOfOccupants has 20 bits");
  put(w, v.occupants);
  w.constrained(v.mass, 1, 1024);
  w.constrained(v.request_response, 0, 1);
}

void put_road_works(BitWriter& w, const RoadWorksExtended& v) {
  w.boolean(v.light_bar_siren.has_value()).boolean(v.closed_lanes.has_value()).boolean(v.restriction.has_value());
  w.boolean(v.speed_limit.has_value()).boolean(v.incident.has_value()).boolean(v.recommended_path.has_value());
  w.boolean(v.starting_point.has_value()).boolean(v.traffic_flow_rule.has_value()).boolean(v.reference_sarvs.has_value());
  if (v.light_bar_siren) put_light_bar(w, *v.light_bar_siren);
  if (v.closed_lanes) put(w, *v.closed_lanes);
  if (v.restriction) {
    extensible_count(w, v.restriction->size(), 1, 3);
    for (int64_t t : *v.restriction) w.constrained(t, 0, 255);
  }
  if (v.speed_limit) w.constrained(*v.speed_limit, 1, 255);
  if (v.incident) put(w, *v.incident);
  if (v.recommended_path) put_list(w, *v.recommended_path, 1, 40);
  if (v.starting_point) put(w, *v.starting_point);
  if (v.traffic_flow_rule) extensible_enumerated(w, *v.traffic_flow_rule, 4);
  if (v.reference_sarvs) {
    // Counts outside 1..8, zero included, take the extended form rather than throwing as
    // put_list() would.
    extensible_count(w, v.reference_sarvs->size(), 1, 8);
    for (auto& a : *v.reference_sarvs) put(w, a);
  }
}

void put_stationary_vehicle(BitWriter& w, const StationaryVehicleContainer& v) {
  w.boolean(v.since.has_value()).boolean(v.cause.has_value()).boolean(v.dangerous_goods.has_value());
  w.boolean(v.occupants.has_value()).boolean(v.identification.has_value()).boolean(v.energy_storage.has_value());
  if (v.since) w.constrained(*v.since, 0, 3);
  if (v.cause) put(w, *v.cause);
  if (v.dangerous_goods) put(w, *v.dangerous_goods);
  if (v.occupants) w.constrained(*v.occupants, 0, 127);
  if (v.identification) put(w, *v.identification);
  if (v.energy_storage) {
    if (v.energy_storage->count != 7) throw std::invalid_argument("EnergyStorageType has 7 bits");
    put(w, *v.energy_storage);
  }
}

}  // namespace

void put(BitWriter& w, const AlacarteContainer& v) {
  w.boolean(false);
  w.boolean(v.lane_position.has_value()).boolean(v.impact_reduction.has_value());
  w.boolean(v.external_temperature.has_value()).boolean(v.road_works.has_value());
  w.boolean(v.positioning_solution.has_value()).boolean(v.stationary_vehicle.has_value());
  if (v.lane_position) w.constrained(*v.lane_position, -1, 14);
  if (v.impact_reduction) put_impact_reduction(w, *v.impact_reduction);
  // The 128 steps from -60 to 67 fill seven bits exactly, with -60 sent as 0.
  if (v.external_temperature) w.constrained(*v.external_temperature, -60, 67);
  if (v.road_works) put_road_works(w, *v.road_works);
  if (v.positioning_solution) extensible_enumerated(w, *v.positioning_solution, 6);
  if (v.stationary_vehicle) put_stationary_vehicle(w, *v.stationary_vehicle);
}

Bytes encode(const Sarv& sarv) {
  BitWriter w;
  put(w, sarv.header);
  // The presence bits stand between the header and the management container, which is mandatory
  // and has no bit. A message with just a situation container sends 1, 0, 0 here.
  w.boolean(sarv.situation.has_value()).boolean(sarv.location.has_value()).boolean(sarv.alacarte.has_value());
  put(w, sarv.management);
  if (sarv.situation) put(w, *sarv.situation);
  if (sarv.location) put(w, *sarv.location);
  if (sarv.alacarte) put(w, *sarv.alacarte);
  return w.bytes();
}

}  // namespace its::test::per
