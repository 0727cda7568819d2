#include "sample_messages.h"

#include "intersection_messages.h"
#include "per_messages.h"

namespace its::test::samples {

using namespace its::test::per;

Bytes vehicle_cam() {
  Cam cam;
  cam.header = {2, 2, 3001};
  cam.generation_delta_time = 41234;
  cam.station_type = 5;
  cam.position = {488566000, 23522000, {250, 180, 900}, {3500, 4}};
  BasicVehicleHighFrequency hf;
  hf.heading = {905, 10};
  hf.speed = {1389, 50};
  hf.acceleration_control = BitString{0b0000100, 7};  // accEngaged
  hf.lane_position = 1;
  cam.high_frequency = hf;
  cam.low_frequency = LowFrequency{6, {0b10001000, 8},  // lowBeamHeadlightsOn, daytimeRunningLightsOn
                                   {{{-120, 35, 0}, 10}, {{-250, 70, 2}, 20}, {{-380, 105, 1}, std::nullopt}}};
  cam.special_vehicle = Emergency{{0b11, 2}, CauseCode{95, 1}, BitString{0b10, 2}};
  return encode(cam);
}

Bytes rsu_cam() {
  Cam cam;
  cam.header = {2, 2, 9001};
  cam.generation_delta_time = 1500;
  cam.station_type = 15;
  cam.position = {488600000, 23500000, {50, 50, 0}, {4000, 2}};
  cam.high_frequency = RsuHighFrequency{std::vector<ProtectedCommunicationZone>{
      {0, 600000000000, 488610000, 23510000, 20, 1001},
      {0, std::nullopt, 488620000, 23520000, std::nullopt, 1002},
  }};
  return encode(cam);
}

Bytes roadworks_sarv() {
  Sarv sarv;
  sarv.header = {2, 1, 4001};
  sarv.management.action = {4001, 17};
  sarv.management.detection_time = 630000000000;
  sarv.management.reference_time = 630000000500;
  sarv.management.event_position = {488570000, 23530000, {100, 100, 1800}, {3600, 5}};
  sarv.management.relevance_distance = 2;
  sarv.management.relevance_traffic_direction = 1;
  sarv.management.validity_duration = 600;
  sarv.management.transmission_interval = 1000;
  sarv.management.station_type = 15;
  sarv.situation = SituationContainer{5, {3, 4}, std::nullopt, std::nullopt};
  LocationContainer location;
  location.event_speed = ValueConfidence{0, 1};
  location.event_heading = ValueConfidence{1800, 10};
  location.traces = {PathHistory{PathPoint{{120, -35, 0}, 100}, PathPoint{{240, -70, 0}, 200}}};
  location.road_type = 2;
  sarv.location = location;
  RoadWorksExtended works;
  works.light_bar_siren = BitString{0b10, 2};
  works.closed_lanes = ClosedLanes{0, {0b0100, 4}, {}};
  works.speed_limit = 60;
  sarv.alacarte = AlacarteContainer{1, std::nullopt, 12, works, std::nullopt, std::nullopt};
  return encode(sarv);
}

Bytes intersection_map() {
  GenericLane vehicle;
  vehicle.lane_id = 1;
  vehicle.name = "Rue de Rivoli westbound";
  vehicle.ingress_approach = 1;
  vehicle.attributes = {{0b10, 2}, {0b0001000000, 10}, {0, 0}, std::nullopt};  // ingress, motor vehicles
  vehicle.maneuvers = BitString{0b110000000000, 12};                           // straight, left
  vehicle.nodes = std::vector<Node>{
      Node{NodeXY{0, -150, 20}, NodeAttributeSet{{1}, {}, {}, {}, std::nullopt, std::nullopt}},  // stopLine
      Node{NodeXY{2, -1800, 40}},
      Node{NodeXY{5, -20000, 150}},
      Node{NodeLatLon{23500000, 488560000}},
  };
  vehicle.connects_to = {Connection{5, BitString{0b100000000000, 12}, std::nullopt, 2, std::nullopt, 1},
                         Connection{7, BitString{0b010000000000, 12}, IntersectionReferenceID{7, 1002}, 3,
                                    std::nullopt, 2}};

  GenericLane crosswalk;
  crosswalk.lane_id = 10;
  crosswalk.attributes = {{0b11, 2}, {0b0000001000, 10}, {1, 0b0000010000000000}, std::nullopt};  // push button
  crosswalk.nodes = std::vector<Node>{Node{NodeXY{1, 500, -500}}, Node{NodeXY{1, 500, 600}}};

  GenericLane bike;
  bike.lane_id = 2;
  bike.attributes = {{0b10, 2}, {0b0000000100, 10}, {2, 0b0010000000000000}, std::nullopt};  // fly-over
  bike.nodes = ComputedLane{1, {false, 180}, {false, 0}, std::nullopt, std::nullopt, std::nullopt};
  bike.overlays = {1};

  IntersectionGeometry intersection;
  intersection.name = "Rivoli / Louvre";
  intersection.id = {7, 1001};
  intersection.revision = 3;
  intersection.ref_point = {488566000, 23522000, 350, Altitude{3500, 4}, false};
  intersection.lane_width = 350;
  intersection.speed_limits = {SpeedLimit{5, 694}};  // vehicleMaxSpeed, 50 km/h in 0.02 m/s
  intersection.lanes = {vehicle, crosswalk, bike};

  MapData map;
  map.header = {2, 5, 7001};
  map.revision = 12;
  map.layer_type = 3;  // intersectionData
  map.intersections = {intersection};
  map.restrictions = {RestrictionClass{1, {RestrictionUserType{false, 1}, RestrictionUserType{true, 0, 2}}}};
  map.regional = std::vector<SignalHeadLocation>{{NodeXY{0, -160, 30}, 50, 2}, {NodeXY{0, 480, -490}, 40, 3}};
  map.crc = Bytes{0x5a, 0xc3};
  return encode(map);
}

Bytes intersection_spat() {
  MovementEvent stop;
  stop.event_state = 3;  // stop-And-Remain
  stop.timing = TimeChangeDetails{12000, 12300, 12600, 12350, 10, std::nullopt};
  MovementEvent go;
  go.event_state = 6;  // protected-Movement-Allowed
  go.timing = TimeChangeDetails{std::nullopt, 12900, std::nullopt, std::nullopt, std::nullopt, 13500};
  go.speeds = {AdvisorySpeed{1, 139, 100, 300, std::nullopt}};  // greenwave

  ConnectionManeuverAssist assist;
  assist.connection_id = 1;
  assist.queue_length = 40;
  assist.wait_on_stop = true;
  assist.vehicle_to_lane = {{3001, 1}, {3002, 1}};
  assist.rsu_distance_from_anchor = NodeXY{0, -20, 5};

  MovementState vehicles;
  vehicles.name = "westbound";
  vehicles.signal_group = 2;
  vehicles.events = {stop, go};
  vehicles.maneuver_assist = {assist};
  MovementState pedestrians;
  pedestrians.signal_group = 3;
  pedestrians.events = {MovementEvent{5, std::nullopt, {}}};  // permissive-Movement-Allowed

  IntersectionState state;
  state.id = {7, 1001};
  state.revision = 3;
  state.status = {0b0000010000000000, 16};  // fixedTimeOperation
  state.moy = 515000;
  state.time_stamp = 30500;
  state.enabled_lanes = {1, 10};
  state.states = {vehicles, pedestrians};
  state.regional = std::vector<PrioritizationResponse>{{9001, 4, 2}};  // granted

  Spat spat;
  spat.header = {2, 4, 7001};
  spat.name = "Rivoli / Louvre";
  spat.intersections = {state};
  return encode(spat);
}

}  // namespace its::test::samples
