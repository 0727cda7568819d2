/*
 * Writes MAP and SPAT values as unaligned PER, bit by bit. The two encode functions each open a
 * BitWriter, write the header and the message's own fields, and descend through the put overloads,
 * which nest as the types do; put_list writes a count and runs an encoder over the elements. In a
 * SEQUENCE the extension bit, where it has one, and the presence bits come before the values, so
 * adding an optional field means changing both places. Regional groups are encoded in a separate
 * writer first and then embedded as an extension addition.
 */
#include "intersection_messages.h"

#include <stdexcept>

namespace its::test::per {

namespace {

template <typename T>
bool present(const std::optional<T>& v) {
  return v.has_value();
}
template <typename T>
bool present(const std::vector<T>& v) {
  return !v.empty();
}

// SEQUENCE (SIZE(lb..ub)) OF: the count, then each element as `put_one` writes it.
template <typename T, typename Put>
void put_list(BitWriter& w, const std::vector<T>& items, size_t lb, size_t ub, Put put_one) {
  // Checked before the count is written. A mandatory list such as the lanes, 1..255, throws here
  // when it is empty.
  if (items.size() < lb || items.size() > ub) throw std::invalid_argument("list size outside its constraint");
  // The count goes out as its distance from lb: three items in 1..8 are written as 2 in 3 bits.
  w.constrained(static_cast<int64_t>(items.size()), static_cast<int64_t>(lb), static_cast<int64_t>(ub));
  for (auto& i : items) put_one(w, i);
}

template <typename T>
void put_list(BitWriter& w, const std::vector<T>& items, size_t lb, size_t ub) {
  put_list(w, items, lb, ub, [](BitWriter& out, const T& i) { put(out, i); });
}

// Plain integers have no namespace in which a put could be found, so the value range comes in as
// vlb..vub beside the size range lb..ub.
void put_integers(BitWriter& w, const std::vector<int64_t>& items, size_t lb, size_t ub, int64_t vlb, int64_t vub) {
  put_list(w, items, lb, ub, [&](BitWriter& out, int64_t i) { out.constrained(i, vlb, vub); });
}

void put_enumerations(BitWriter& w, const std::vector<uint64_t>& items, uint64_t root) {
  put_list(w, items, 1, 8, [&](BitWriter& out, uint64_t i) { extensible_enumerated(out, i, root); });
}

// DescriptiveName, SIZE(1..63). A name of 64 characters is written as a faulty sender writes
// it: the 6-bit length field at its last value, 63, one above the type's bound.
void put_name(BitWriter& w, const std::string& name) {
  constexpr size_t kOneTooLong = 64;
  if (name.size() != kOneTooLong) {
    w.ia5(name, 1, 63);
    return;
  }
  // A length is sent as its distance from 1, hence 64 - 1 = 63. All 64 characters still follow, 64
  // * 7 = 448 bits.
  w.bits(kOneTooLong - 1, 6);
  for (char c : name) w.bits(static_cast<uint8_t>(c), 7);
}

// A fixed size puts no length on the wire, so octets of another size would shift all later fields
// unnoticed; hence the exception.
void put_fixed_octets(BitWriter& w, const Bytes& octets, size_t size) {
  if (octets.size() != size) throw std::invalid_argument("fixed-size octet string of another size");
  w.octets(octets);
}

void put_bits(BitWriter& w, const BitString& v, unsigned size) {
  if (v.count != size) throw std::invalid_argument("fixed-size bit string of another size");
  put(w, v);
}

// An extensible SEQUENCE whose only content is one extension addition group: its extension
// bit, then the group as the one extension addition (an open type holding the group's encoding).
void put_group_only(BitWriter& w, const std::optional<Bytes>& group) {
  w.boolean(group.has_value());
  if (group) put_extensions(w, {*group});
}

// An open type is preceded by its length, so its content must be complete before it can be
// written; hence a writer of its own.
template <typename Fill>
Bytes encoded(Fill fill) {
  BitWriter g;
  fill(g);
  return g.bytes();
}

}  // namespace

// The encoders of the types below are found by argument-dependent lookup from the list
// helpers above, so they live in this namespace rather than an unnamed one.

void put(BitWriter& w, const Altitude& v) {
  // Values are sent as their distance from the lower bound: 0 becomes 100000, in 20 bits for the
  // 900002 possible values.
  w.constrained(v.value, -100000, 800001);
  w.constrained(v.confidence, 0, 15);
}

// ---------------------------------------------------------------- MAP

void put(BitWriter& w, const Position3D& v) {
  // Three cases: neither member set leaves the presence bit clear; the flag alone sets it and adds
  // one clear extension bit; an altitude, with or without the flag, sets it and adds the group.
  const bool regional = v.regional_altitude || v.regional_without_group;
  w.boolean(false).boolean(v.elevation.has_value()).boolean(regional);
  w.constrained(v.lat, -900000000, 900000001);
  w.constrained(v.lon, -1800000000, 1800000001);
  if (v.elevation) w.constrained(*v.elevation, -4096, 61439);
  if (regional) {
    std::optional<Bytes> group;
    if (v.regional_altitude) group = encoded([&](BitWriter& g) { put(g, *v.regional_altitude); });
    put_group_only(w, group);
  }
}

void put(BitWriter& w, const SpeedLimit& v) {
  extensible_enumerated(w, v.type, 13);
  w.constrained(v.speed, 0, 8191);
}

void put(BitWriter& w, const LaneAttributes& v) {
  w.boolean(v.regional.has_value());
  put_bits(w, v.directional_use, 2);
  put_bits(w, v.shared_with, 10);
  // Alternatives 0..7 take a clear bit, a 3-bit index and the 16 attribute bits. Alternative 9
  // takes a set bit, the small number 9 - 8 = 1 and two octets as an open type, whose length lets
  // a decoder skip it.
  if (v.lane_type.alternative < 8) {
    w.boolean(false);
    w.constrained(v.lane_type.alternative, 0, 7);
    w.bits(v.lane_type.bits, 16);
  } else {  // an alternative beyond the extension marker, carried as an open type
    w.boolean(true);
    w.small_number(v.lane_type.alternative - 8);
    open_type(w, Bytes().u16(static_cast<uint16_t>(v.lane_type.bits)));
  }
  if (v.regional) put(w, *v.regional);
}

void put(BitWriter& w, const LaneDataAttribute& v) {
  // Indexed by alternative, for the angles. The range sets the width: -150..150 has 301 values and
  // takes 9 bits, -128..127 takes 8.
  static const int64_t bounds[5][2] = {{-150, 150}, {-128, 127}, {-128, 127}, {-128, 127}, {-180, 180}};
  w.boolean(false);
  w.constrained(v.alternative, 0, 6);
  if (v.alternative < 5) {
    w.constrained(v.angle, bounds[v.alternative][0], bounds[v.alternative][1]);
  } else if (v.alternative == 5) {
    // angle is ignored here, and an empty speed_limits throws.
    put_list(w, v.speed_limits, 1, 9);
  } else {
    put(w, EmptyRegional{});
  }
}

void put(BitWriter& w, const NodeAttributeSet& v) {
  w.boolean(false);
  w.boolean(present(v.local_node)).boolean(present(v.disabled)).boolean(present(v.enabled));
  w.boolean(present(v.data)).boolean(false).boolean(present(v.d_width)).boolean(present(v.d_elevation));
  if (present(v.local_node)) put_enumerations(w, v.local_node, 12);
  if (present(v.disabled)) put_enumerations(w, v.disabled, 38);
  if (present(v.enabled)) put_enumerations(w, v.enabled, 38);
  if (present(v.data)) put_list(w, v.data, 1, 8);
  if (v.d_width) w.constrained(*v.d_width, -512, 511);
  if (v.d_elevation) w.constrained(*v.d_elevation, -512, 511);
}

void put(BitWriter& w, const Node& v) {
  w.boolean(false).boolean(v.attributes.has_value());
  put(w, v.delta);
  if (v.attributes) put(w, *v.attributes);
}

// The caller picks the form; value is not looked at to choose it. Small has 4095 values in 12
// bits, large 65535 in 16, so a 0 is written as 2047 or 32767.
void put(BitWriter& w, const DrivenLineOffset& v) {
  w.constrained(v.large ? 1 : 0, 0, 1);
  if (v.large) {
    w.constrained(v.value, -32767, 32767);
  } else {
    w.constrained(v.value, -2047, 2047);
  }
}

void put(BitWriter& w, const ComputedLane& v) {
  w.boolean(false);
  w.boolean(v.rotate_xy.has_value()).boolean(v.scale_x.has_value()).boolean(v.scale_y.has_value()).boolean(false);
  w.constrained(v.reference_lane, 0, 255);
  put(w, v.x_offset);
  put(w, v.y_offset);
  if (v.rotate_xy) w.constrained(*v.rotate_xy, 0, 28800);
  if (v.scale_x) w.constrained(*v.scale_x, -2048, 2047);
  if (v.scale_y) w.constrained(*v.scale_y, -2048, 2047);
}

// Two nested SEQUENCEs, neither with an extension bit: the connection's four presence bits, then
// the whole ConnectingLane with its own presence bit, lane and maneuver, and after that the
// connection's optional values.
void put(BitWriter& w, const Connection& v) {
  w.boolean(v.remote_intersection.has_value()).boolean(v.signal_group.has_value());
  w.boolean(v.user_class.has_value()).boolean(v.connection_id.has_value());
  w.boolean(v.maneuver.has_value());  // ConnectingLane
  w.constrained(v.lane, 0, 255);
  if (v.maneuver) put_bits(w, *v.maneuver, 12);
  if (v.remote_intersection) put(w, *v.remote_intersection);
  if (v.signal_group) w.constrained(*v.signal_group, 0, 255);
  if (v.user_class) w.constrained(*v.user_class, 0, 255);
  if (v.connection_id) w.constrained(*v.connection_id, 0, 255);
}

// Writes the 1-bit index, then the form held in the variant. std::visit needs a match for each
// form, so a new alternative in NodeList that neither overload accepts does not compile.
struct NodeListWriter {
  BitWriter& w;
  void operator()(const std::vector<Node>& nodes) const {
    w.constrained(0, 0, 1);
    // Two nodes are counted as 0 in 6 bits; a single node throws.
    put_list(w, nodes, 2, 63);
  }
  void operator()(const ComputedLane& lane) const {
    w.constrained(1, 0, 1);
    put(w, lane);
  }
};

void put(BitWriter& w, const GenericLane& v) {
  w.boolean(false);
  w.boolean(v.name.has_value()).boolean(v.ingress_approach.has_value()).boolean(v.egress_approach.has_value());
  w.boolean(v.maneuvers.has_value()).boolean(present(v.connects_to)).boolean(present(v.overlays)).boolean(false);
  w.constrained(v.lane_id, 0, 255);
  if (v.name) put_name(w, *v.name);
  if (v.ingress_approach) w.constrained(*v.ingress_approach, 0, 15);
  if (v.egress_approach) w.constrained(*v.egress_approach, 0, 15);
  put(w, v.attributes);
  if (v.maneuvers) put_bits(w, *v.maneuvers, 12);
  w.boolean(false);  // NodeList2: a root alternative
  std::visit(NodeListWriter{w}, v.nodes);
  if (present(v.connects_to)) put_list(w, v.connects_to, 1, 16);
  if (present(v.overlays)) put_integers(w, v.overlays, 1, 5, 0, 255);
}

// An IntersectionGeometry, or with `road_segment` a RoadSegment (no preemption list).
void put_geometry(BitWriter& w, const IntersectionGeometry& v, bool road_segment) {
  // RoadSegment is an alias of IntersectionGeometry, so the type cannot tell the two apart and the
  // flag must. An intersection starts with 6 bits here, a road segment with 5; one bit too many
  // would shift everything after it.
  w.boolean(false);
  w.boolean(v.name.has_value()).boolean(v.lane_width.has_value()).boolean(present(v.speed_limits));
  if (!road_segment) w.boolean(false);  // preemptPriorityData
  w.boolean(false);                     // regional
  if (v.name) put_name(w, *v.name);
  put(w, v.id);
  w.constrained(v.revision, 0, 127);
  put(w, v.ref_point);
  if (v.lane_width) w.constrained(*v.lane_width, 0, 32767);
  if (present(v.speed_limits)) put_list(w, v.speed_limits, 1, 9);
  put_list(w, v.lanes, 1, 255);
}

void put(BitWriter& w, const IntersectionGeometry& v) { put_geometry(w, v, false); }

void put(BitWriter& w, const DataParameters& v) {
  // One array drives both loops, so presence bits and strings keep the same order; it is the order
  // on the wire and must not be rearranged.
  const std::optional<std::string>* texts[] = {&v.process_method, &v.process_agency, &v.last_checked_date,
                                               &v.geoid_used};
  w.boolean(false);
  for (auto* t : texts) w.boolean(t->has_value());
  for (auto* t : texts) {
    if (*t) w.ia5(**t, 1, 255);
  }
}

void put(BitWriter& w, const RestrictionUserType& v) {
  w.constrained(v.regional ? 1 : 0, 0, 1);
  if (!v.regional) {
    extensible_enumerated(w, v.basic_type, 14);
    return;
  }
  std::optional<Bytes> group;
  // emission counts only when regional and regional_group are both set. With a group but no
  // emission the group is still sent, holding its one clear presence bit; with no group,
  // put_group_only writes just the clear extension bit.
  if (v.regional_group) {
    group = encoded([&](BitWriter& g) {
      g.boolean(v.emission.has_value());
      if (v.emission) extensible_enumerated(g, *v.emission, 5);
    });
  }
  put_group_only(w, group);
}

void put(BitWriter& w, const RestrictionClass& v) {
  w.constrained(v.id, 0, 255);
  put_list(w, v.users, 1, 16);
}

void put(BitWriter& w, const SignalHeadLocation& v) {
  w.boolean(false);
  put(w, v.node);
  w.constrained(v.elevation, -1024, 1023);
  w.constrained(v.signal_group, 0, 255);
}

// ---------------------------------------------------------------- SPAT

void put(BitWriter& w, const TimeChangeDetails& v) {
  // min_end_time is mandatory, so five presence bits cover six fields, yet it is written between
  // start_time and max_end_time. Times in 0..36002 take 16 bits.
  w.boolean(v.start_time.has_value()).boolean(v.max_end_time.has_value()).boolean(v.likely_time.has_value());
  w.boolean(v.confidence.has_value()).boolean(v.next_time.has_value());
  if (v.start_time) w.constrained(*v.start_time, 0, 36002);
  w.constrained(v.min_end_time, 0, 36002);
  if (v.max_end_time) w.constrained(*v.max_end_time, 0, 36002);
  if (v.likely_time) w.constrained(*v.likely_time, 0, 36002);
  if (v.confidence) w.constrained(*v.confidence, 0, 15);
  if (v.next_time) w.constrained(*v.next_time, 0, 36002);
}

void put(BitWriter& w, const AdvisorySpeed& v) {
  w.boolean(false);
  w.boolean(v.speed.has_value()).boolean(v.confidence.has_value()).boolean(v.distance.has_value());
  w.boolean(v.restriction_class.has_value()).boolean(false);
  extensible_enumerated(w, v.type, 4);
  if (v.speed) w.constrained(*v.speed, 0, 500);
  if (v.confidence) w.constrained(*v.confidence, 1, 127);
  if (v.distance) w.constrained(*v.distance, 0, 10000);
  if (v.restriction_class) w.constrained(*v.restriction_class, 0, 255);
}

void put(BitWriter& w, const MovementEvent& v) {
  w.boolean(false).boolean(v.timing.has_value()).boolean(present(v.speeds)).boolean(false);
  // Written without an extension bit, unlike the values that go through extensible_enumerated: 4
  // bits for 0..9, so the default 3 gives 0011.
  w.constrained(static_cast<int64_t>(v.event_state), 0, 9);
  if (v.timing) put(w, *v.timing);
  if (present(v.speeds)) put_list(w, v.speeds, 1, 16);
}

void put(BitWriter& w, const VehicleToLanePosition& v) {
  w.boolean(false);
  w.constrained(v.station_id, 0, 4294967295);
  w.constrained(v.lane_id, 0, 255);
}

void put(BitWriter& w, const ConnectionManeuverAssist& v) {
  // vehicle_to_lane alone decides on the regional part; an anchor set beside an empty list is not
  // written.
  const bool regional = present(v.vehicle_to_lane);
  w.boolean(false);
  w.boolean(v.queue_length.has_value()).boolean(v.available_storage_length.has_value());
  w.boolean(v.wait_on_stop.has_value()).boolean(v.ped_bicycle_detect.has_value()).boolean(regional);
  w.constrained(v.connection_id, 0, 255);
  if (v.queue_length) w.constrained(*v.queue_length, 0, 10000);
  if (v.available_storage_length) w.constrained(*v.available_storage_length, 0, 10000);
  // An optional boolean takes two bits in two places, the presence bit above and the value here,
  // so false differs from absent.
  if (v.wait_on_stop) w.boolean(*v.wait_on_stop);
  if (v.ped_bicycle_detect) w.boolean(*v.ped_bicycle_detect);
  if (regional) {
    put_group_only(w, encoded([&](BitWriter& g) {
                     g.boolean(v.rsu_distance_from_anchor.has_value());
                     put_list(g, v.vehicle_to_lane, 1, 5);
                     if (v.rsu_distance_from_anchor) put(g, *v.rsu_distance_from_anchor);
                   }));
  }
}

void put(BitWriter& w, const MovementState& v) {
  w.boolean(false).boolean(v.name.has_value()).boolean(present(v.maneuver_assist)).boolean(false);
  if (v.name) put_name(w, *v.name);
  w.constrained(v.signal_group, 0, 255);
  put_list(w, v.events, 1, 16);
  if (present(v.maneuver_assist)) put_list(w, v.maneuver_assist, 1, 16);
}

void put(BitWriter& w, const PrioritizationResponse& v) {
  w.boolean(false);
  w.constrained(v.station_id, 0, 4294967295);
  w.constrained(static_cast<int64_t>(v.state), 0, 6);
  w.constrained(v.signal_group, 0, 255);
}

void put(BitWriter& w, const IntersectionState& v) {
  w.boolean(false);
  w.boolean(v.name.has_value()).boolean(v.moy.has_value()).boolean(v.time_stamp.has_value());
  w.boolean(present(v.enabled_lanes)).boolean(present(v.maneuver_assist)).boolean(v.priority.has_value());
  w.boolean(v.preempt.has_value()).boolean(v.regional.has_value());
  if (v.name) put_name(w, *v.name);
  put(w, v.id);
  w.constrained(v.revision, 0, 127);
  put_bits(w, v.status, 16);
  if (v.moy) w.constrained(*v.moy, 0, 527040);
  if (v.time_stamp) w.constrained(*v.time_stamp, 0, 65535);
  if (present(v.enabled_lanes)) put_integers(w, v.enabled_lanes, 1, 16, 0, 255);
  put_list(w, v.states, 1, 255);
  if (present(v.maneuver_assist)) put_list(w, v.maneuver_assist, 1, 16);
  if (v.priority) put_fixed_octets(w, *v.priority, 1);
  if (v.preempt) put_fixed_octets(w, *v.preempt, 1);
  // A regional that is set but empty still sends a group, holding just its clear list bit; an
  // unset one adds nothing beyond the presence bit above.
  if (v.regional) {
    put_group_only(w, encoded([&](BitWriter& g) {
                     g.boolean(!v.regional->empty());
                     if (!v.regional->empty()) put_list(g, *v.regional, 1, 10);
                   }));
  }
}

// ---------------------------------------------------------------- shared types

void put(BitWriter& w, const IntersectionReferenceID& v) {
  w.boolean(v.region.has_value());
  // A reference takes 17 bits without a region and 33 with one.
  if (v.region) w.constrained(*v.region, 0, 65535);
  w.constrained(v.id, 0, 65535);
}

struct NodeOffsetWriter {
  BitWriter& w;
  void operator()(const NodeXY& v) const {
    // Half-ranges by size: 0 spans -512..511, 10 bits per coordinate and 20 per pair; 5 spans
    // -32768..32767, 32 bits per pair. In size 0 an x of 100 is written as 612.
    static const int64_t bounds[6] = {512, 1024, 2048, 4096, 8192, 32768};
    // Must precede the lookup in bounds, which has six entries; 6 and 7 are the indexes the other
    // two overloads write.
    if (v.size > 5) throw std::invalid_argument("x/y node alternatives are 0..5");
    w.constrained(v.size, 0, 7);
    w.constrained(v.x, -bounds[v.size], bounds[v.size] - 1);
    w.constrained(v.y, -bounds[v.size], bounds[v.size] - 1);
  }
  void operator()(const NodeLatLon& v) const {
    w.constrained(6, 0, 7);
    w.constrained(v.lon, -1800000000, 1800000001);
    w.constrained(v.lat, -900000000, 900000001);
  }
  void operator()(const NodeRegional& v) const {
    w.constrained(7, 0, 7);
    put(w, EmptyRegional{v.extensions});
  }
};

void put(BitWriter& w, const NodeOffsetPoint& v) { std::visit(NodeOffsetWriter{w}, v); }

void put(BitWriter& w, const EmptyRegional& v) {
  w.boolean(!v.extensions.empty());
  put_extensions(w, v.extensions);
}

// ---------------------------------------------------------------- the messages

Bytes encode(const MapData& map) {
  BitWriter w;
  put(w, map.header);
  w.boolean(false);
  // Nine presence bits, in the order in which the optional fields are written below; the mandatory
  // msg_id and revision have none.
  w.boolean(map.msg_sub_id.has_value()).boolean(map.layer_type.has_value()).boolean(map.layer_id.has_value());
  w.boolean(present(map.intersections)).boolean(present(map.road_segments)).boolean(map.data_parameters.has_value());
  w.boolean(present(map.restrictions)).boolean(map.regional.has_value()).boolean(map.crc.has_value());
  w.constrained(map.msg_id, 0, 255);
  if (map.msg_sub_id) w.constrained(*map.msg_sub_id, 0, 255);
  w.constrained(map.revision, 0, 127);
  if (map.layer_type) extensible_enumerated(w, *map.layer_type, 8);
  if (map.layer_id) w.constrained(*map.layer_id, 0, 100);
  if (present(map.intersections)) put_list(w, map.intersections, 1, 32);
  if (present(map.road_segments)) {
    // The lambda is needed: the plain put_list would choose the intersection encoder for this
    // alias and add its extra presence bit.
    put_list(w, map.road_segments, 1, 32, [](BitWriter& out, const RoadSegment& r) { put_geometry(out, r, true); });
  }
  if (map.data_parameters) put(w, *map.data_parameters);
  if (present(map.restrictions)) put_list(w, map.restrictions, 1, 254);
  if (map.regional) {
    put_group_only(w, encoded([&](BitWriter& g) {
                     g.boolean(!map.regional->empty());
                     if (!map.regional->empty()) put_list(g, *map.regional, 1, 20);
                   }));
  }
  if (map.crc) put_fixed_octets(w, *map.crc, 2);
  return w.bytes();
}

Bytes encode(const Spat& spat) {
  BitWriter w;
  put(w, spat.header);
  w.boolean(false);
  w.boolean(spat.msg_sub_id.has_value()).boolean(spat.name.has_value()).boolean(false);
  w.constrained(spat.msg_id, 0, 255);
  if (spat.msg_sub_id) w.constrained(*spat.msg_sub_id, 0, 255);
  if (spat.name) put_name(w, *spat.name);
  // Mandatory in SPAT, with no presence bit: an empty list throws, while the MAP encoder leaves
  // empty intersections out.
  put_list(w, spat.intersections, 1, 32);
  return w.bytes();
}

}  // namespace its::test::per
