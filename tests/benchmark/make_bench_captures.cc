// Writes the benchmark's captures: make_bench_captures <folder> <frames>
//
// Each capture is traffic of one kind from a few dozen stations driving about, so that every
// frame differs in its positions, times and sequence numbers the way a drive capture does.
// CAM and SARV carry protocol version 1, which the host's own ITS stack decodes as CAM v1 and
// DENM v1 value for value with ours. The signed CAMs are truly signed, each station with a
// ticket of its own under one authority (of no trusted root), so that verifying them costs
// what it costs in a drive capture. The files are <folder>/<kind>-<frames>.pcap.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"
#include "intersection_messages.h"
#include "per_messages.h"
#include "sample_messages.h"
#include "secured_frames.h"
#include "signed_frames.h"

namespace {

using namespace its::test;

constexpr int kStations = 40;

// Where station `s` is at frame `n`: a slow drift around a town centre.
gn::Position station_position(int s, int n) {
  gn::Position p;
  p.addr.station_type = s % 10 == 0 ? 6 : 5;
  p.addr.mac[5] = static_cast<uint8_t>(s);
  p.timestamp = static_cast<uint32_t>(1000000 + n * 100);
  p.latitude = 488566000 + s * 1500 + n * 3;
  p.longitude = 23522000 - s * 2100 + n * 5;
  p.speed_word = static_cast<uint16_t>(0x8000 | (800 + (s * 37 + n) % 1200));
  p.heading = static_cast<uint16_t>((s * 91 + n) % 3600);
  return p;
}

// The header and position every CAM of station `s` carries at frame `n`.
per::Cam basic_cam(int s, int n, const gn::Position& p) {
  per::Cam cam;
  cam.header = {1, 2, 100000 + s};
  cam.generation_delta_time = (n * 100) % 65536;
  cam.station_type = p.addr.station_type;
  cam.position = {p.latitude, p.longitude, {250, 180, 900}, {3500 + s, 4}};
  return cam;
}

// The mandatory parts of a vehicle's high-frequency container.
per::BasicVehicleHighFrequency basic_high_frequency(int s, const gn::Position& p) {
  per::BasicVehicleHighFrequency hf;
  hf.heading = {p.heading, 10};
  hf.speed = {p.speed_word & 0x7fff, 50};
  hf.acceleration_control = per::BitString{0b0000100, 7};
  hf.lane_position = s % 3;
  return hf;
}

Bytes vehicle_cam(int s, int n, const gn::Position& p) {
  per::Cam cam = basic_cam(s, n, p);
  cam.high_frequency = basic_high_frequency(s, p);
  // Every fifth CAM of a station carries its low-frequency container.
  if (n % 5 == 0) {
    cam.low_frequency = per::LowFrequency{0, {0b10001000, 8},
                                          {{{-120, 35, 0}, 10}, {{-250, 70, 2}, 20}, {{-380, 105, 1}, std::nullopt}}};
  }
  return per::encode(cam);
}

// The management container of a road-works warning of station `s` at frame `n`.
per::ManagementContainer roadworks_management(int s, int n, const gn::Position& p) {
  per::ManagementContainer management;
  management.action = {200000 + s, n % 65536};
  management.detection_time = 630000000000 + n;
  management.reference_time = 630000000500 + n;
  management.event_position = {p.latitude, p.longitude, {100, 100, 1800}, {3600, 5}};
  management.relevance_distance = 2;
  management.relevance_traffic_direction = 1;
  management.validity_duration = 600;
  management.transmission_interval = 1000;
  management.station_type = 15;
  return management;
}

Bytes roadworks_sarv(int s, int n, const gn::Position& p) {
  per::Sarv sarv;
  sarv.header = {1, 1, 200000 + s};
  sarv.management = roadworks_management(s, n, p);
  sarv.situation = per::SituationContainer{5, {3, 4}, std::nullopt, std::nullopt};
  per::LocationContainer location;
  location.event_speed = per::ValueConfidence{0, 1};
  location.event_heading = per::ValueConfidence{1800, 10};
  location.traces = {per::PathHistory{per::PathPoint{{120, -35, 0}, 100}, per::PathPoint{{240, -70, 0}, 200}}};
  location.road_type = 2;
  sarv.location = location;
  return per::encode(sarv);
}

// A CAM with every optional part of its high-frequency container, its low-frequency container
// and a special-vehicle container (emergency vehicles and safety cars in turn).
Bytes equipped_cam(int s, int n, const gn::Position& p) {
  per::Cam cam = basic_cam(s, n, p);
  per::BasicVehicleHighFrequency hf = basic_high_frequency(s, p);
  hf.steering_wheel_angle = per::ValueConfidence{(s * 7 + n) % 400 - 200, 2};
  hf.lateral_acceleration = per::ValueConfidence{(s + n) % 100 - 50, 5};
  hf.vertical_acceleration = per::ValueConfidence{(s + 2 * n) % 100 - 50, 5};
  hf.performance_class = 1 + s % 2;
  hf.toll_zone = per::CenDsrcTollingZone{p.latitude + 500, p.longitude - 500, 1000 + s};
  cam.high_frequency = hf;
  cam.low_frequency = per::LowFrequency{0, {0b10001000, 8},
                                        {{{-120, 35, 0}, 10}, {{-250, 70, 2}, 20}, {{-380, 105, 1}, 30},
                                         {{-510, 140, 1}, 40}, {{-640, 175, 0}, std::nullopt}}};
  if (s % 2 == 0) {
    cam.special_vehicle = per::Emergency{{0b11, 2}, per::CauseCode{95, 1}, per::BitString{0b10, 2}};
  } else {
    cam.special_vehicle = per::SafetyCar{{0b01, 2}, per::CauseCode{99, 2}, 1, 50};
  }
  return per::encode(cam);
}

// A SARV with its situation (linked cause, event history), location (two traces) and a-la-carte
// (road works with closed lanes and limits, stationary vehicle) containers.
Bytes detailed_sarv(int s, int n, const gn::Position& p) {
  per::Sarv sarv;
  sarv.header = {1, 1, 200000 + s};
  sarv.management = roadworks_management(s, n, p);
  sarv.management.termination = 0;
  sarv.situation = per::SituationContainer{
      5, {3, 4}, per::CauseCode{97, 1},
      std::vector<per::EventPoint>{{{100, -20, 0}, 1, 4}, {{200, -40, 0}, 2, 4}, {{300, -60, 0}, std::nullopt, 3}}};
  per::LocationContainer location;
  location.event_speed = per::ValueConfidence{0, 1};
  location.event_heading = per::ValueConfidence{1800, 10};
  location.traces = {per::PathHistory{per::PathPoint{{120, -35, 0}, 100}, per::PathPoint{{240, -70, 0}, 200}},
                     per::PathHistory{per::PathPoint{{-120, 35, 0}, 100}, per::PathPoint{{-240, 70, 0}, 200},
                                      per::PathPoint{{-360, 105, 0}, std::nullopt}}};
  location.road_type = 2;
  sarv.location = location;
  per::AlacarteContainer alacarte;
  alacarte.lane_position = s % 4;
  alacarte.external_temperature = 12 + s % 10;
  per::RoadWorksExtended works;
  works.light_bar_siren = per::BitString{0b10, 2};
  works.closed_lanes = per::ClosedLanes{1, {0b0110, 4}, {}};
  works.restriction = std::vector<int64_t>{5, 6};
  works.speed_limit = 30;
  works.incident = per::CauseCode{3, 2};
  works.starting_point = per::DeltaReferencePosition{-500, 250, 0};
  alacarte.road_works = works;
  per::StationaryVehicleContainer stationary;
  stationary.since = 1;
  stationary.cause = per::CauseCode{94, 1};
  stationary.occupants = 2;
  stationary.energy_storage = per::BitString{0b0100000, 7};
  alacarte.stationary_vehicle = stationary;
  sarv.alacarte = alacarte;
  return per::encode(sarv);
}

// A MAP of a junction of three intersections, each of eight lanes of six nodes with their
// connections.
Bytes junction_map(int s) {
  namespace ix = its::test::per;
  ix::MapData map;
  map.header = {2, 5, 7000 + s};
  map.revision = 12;
  map.layer_type = 3;  // intersectionData
  for (int i = 0; i < 3; ++i) {
    ix::IntersectionGeometry intersection;
    intersection.name = "Junction " + std::to_string(i + 1);
    intersection.id = {7, 1001 + i};
    intersection.revision = 3;
    intersection.ref_point = {488566000 + i * 900, 23522000 + i * 1300, 350, std::nullopt, false};
    intersection.lane_width = 350;
    intersection.speed_limits = {ix::SpeedLimit{5, 694}};
    intersection.lanes.clear();
    for (int l = 0; l < 8; ++l) {
      ix::GenericLane lane;
      lane.lane_id = l + 1;
      lane.ingress_approach = l / 2 + 1;
      lane.attributes = {{l % 2 == 0 ? 0b10u : 0b01u, 2}, {0b0001000000, 10}, {0, 0}, std::nullopt};
      lane.maneuvers = per::BitString{0b110000000000, 12};
      std::vector<ix::Node> nodes;
      for (int n = 0; n < 6; ++n) nodes.push_back(ix::Node{ix::NodeXY{1, -150 * (n + 1) + l * 40, 20 * n - l * 30}});
      lane.nodes = nodes;
      lane.connects_to = {ix::Connection{(l + 3) % 8 + 1, per::BitString{0b100000000000, 12}, std::nullopt, l + 1,
                                         std::nullopt, l + 1}};
      intersection.lanes.push_back(lane);
    }
    map.intersections.push_back(intersection);
  }
  return ix::encode(map);
}

// A SPAT of one intersection with twelve signal groups, each of two timed events.
Bytes busy_spat(int s, int n) {
  namespace ix = its::test::per;
  ix::IntersectionState state;
  state.id = {7, 1001};
  state.revision = 3;
  state.status = {0b0000010000000000, 16};
  state.moy = 515000 + n;
  state.time_stamp = (n * 100) % 60000;
  state.states.clear();
  for (int g = 0; g < 12; ++g) {
    ix::MovementEvent stop;
    stop.event_state = 3;
    stop.timing = ix::TimeChangeDetails{12000 + g, 12300 + g, 12600, 12350, 10, std::nullopt};
    ix::MovementEvent go;
    go.event_state = 6;
    go.timing = ix::TimeChangeDetails{std::nullopt, 12900 + g, std::nullopt, std::nullopt, std::nullopt, 13500};
    ix::MovementState movement;
    movement.signal_group = g + 1;
    movement.events = {stop, go};
    state.states.push_back(movement);
  }
  ix::Spat spat;
  spat.header = {2, 4, 7000 + s};
  spat.intersections = {state};
  return ix::encode(spat);
}

// Common header and TSB single-hop header of one station, then the payload.
Bytes single_hop(const gn::Position& p, const Bytes& payload) {
  return gn::common_header(gn::kKestB, gn::kTsb, 0, static_cast<uint16_t>(payload.size()))
      .append(gn::long_position_vector(p))
      .zeros(4)
      .append(payload);
}

// Common header and GeoBroadcast (circle) header of one station, then the payload.
Bytes geo_broadcast(int n, const gn::Position& p, const Bytes& payload) {
  gn::Area area;
  area.latitude = p.latitude;
  area.longitude = p.longitude;
  area.a = 1000;
  area.b = 0;
  area.angle = 0;
  return gn::common_header(gn::kKestB, gn::kGeoBroadcast, 0, static_cast<uint16_t>(payload.size()), 0, 0x80, 10)
      .append(gn::sequenced_source(static_cast<uint16_t>(n), p))
      .append(gn::geo_area(area))
      .append(payload);
}

Bytes unsecured(const Bytes& packet) { return ethernet(gn::kEthertype, gn::basic_header(1).append(packet)); }

// Station `s`'s authorization ticket, issued by the test authority for a key of its own.
const secured::Certificate& station_ticket(int s) {
  static const std::vector<secured::Certificate> tickets = [] {
    std::vector<secured::Certificate> made;
    for (int station = 0; station < kStations; ++station) {
      made.push_back(secured::issued_by(secured::test_authority(), secured::ticket_subject(),
                                        signer::KeyPair("station " + std::to_string(station))));
    }
    return made;
  }();
  return tickets[static_cast<size_t>(s)];
}

// The inner packet truly signed by station `s`'s ticket at frame `n`, its signer info the
// ticket itself or its digest.
Bytes signed_frame(int s, int n, secured::SignerKind signer, const Bytes& inner) {
  secured::MessageOptions options;
  options.signer = signer;
  options.generation_time = secured::kGenerationTime + static_cast<uint64_t>(n) * 100000;
  return secured::sign_message(inner, {station_ticket(s)}, options).frame();
}

struct Kind {
  const char* name;
  Bytes (*frame)(int station, int n);
};

const Kind kKinds[] = {
    {"cam",
     [](int s, int n) {
       const gn::Position p = station_position(s, n);
       return unsecured(single_hop(p, gn::kest_b(2001, vehicle_cam(s, n, p))));
     }},
    {"sarv",
     [](int s, int n) {
       const gn::Position p = station_position(s, n);
       return unsecured(geo_broadcast(n, p, gn::kest_b(2002, roadworks_sarv(s, n, p))));
     }},
    {"signed-cam-digest",
     [](int s, int n) {
       const gn::Position p = station_position(s, n);
       const Bytes inner = single_hop(p, gn::kest_b(2001, vehicle_cam(s, n, p)));
       // A station's first frame carries its ticket, so that its digests verify.
       return signed_frame(s, n, n == 0 ? secured::SignerKind::certificate : secured::SignerKind::digest, inner);
     }},
    {"signed-cam-certificate",
     [](int s, int n) {
       const gn::Position p = station_position(s, n);
       const Bytes inner = single_hop(p, gn::kest_b(2001, vehicle_cam(s, n, p)));
       return signed_frame(s, n, secured::SignerKind::certificate, inner);
     }},
    {"cam-equipped",
     [](int s, int n) {
       const gn::Position p = station_position(s, n);
       return unsecured(single_hop(p, gn::kest_b(2001, equipped_cam(s, n, p))));
     }},
    {"sarv-detailed",
     [](int s, int n) {
       const gn::Position p = station_position(s, n);
       return unsecured(geo_broadcast(n, p, gn::kest_b(2002, detailed_sarv(s, n, p))));
     }},
    {"map-junction",
     [](int s, int n) { return unsecured(single_hop(station_position(s, n), gn::kest_b(6002, junction_map(s)))); }},
    {"spat-busy",
     [](int s, int n) { return unsecured(single_hop(station_position(s, n), gn::kest_b(6001, busy_spat(s, n)))); }},
    {"map",
     [](int s, int n) {
       return unsecured(single_hop(station_position(s, n), gn::kest_b(6002, samples::intersection_map())));
     }},
    {"spat",
     [](int s, int n) {
       return unsecured(single_hop(station_position(s, n), gn::kest_b(6001, samples::intersection_spat())));
     }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: %s <folder> <frames>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::atoi(argv[2]);
  for (const Kind& kind : kKinds) {
    // Frames repeat after a few hundred; a capture of a million holds that many copies.
    constexpr int kDistinct = 400;
    std::vector<Bytes> distinct;
    for (int i = 0; i < std::min(count, kDistinct); ++i) distinct.push_back(kind.frame(i % kStations, i / kStations));
    std::vector<Bytes> frames;
    frames.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) frames.push_back(distinct[static_cast<size_t>(i % kDistinct)]);
    write_pcap(folder + "/" + kind.name + "-" + std::to_string(count) + ".pcap", frames);
  }
  return 0;
}
