/*
 * Builds three fixed messages field by field and returns each as the bytes that encode gives. The
 * functions share no state and take no input, so repeated calls fill in the same values. Optional
 * containers are present only where a function assigns them.
 */
#include "sample_messages.h"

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
  // A bit string is a value and a width, with ASN.1 bit 0 leftmost: the 1 in 0b0000100 of width 7
  // is bit 4, and a smaller width would renumber it.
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
  // The second zone leaves out two optional values that the first one sets, so one message holds
  // both forms.
  cam.high_frequency = RsuHighFrequency{std::vector<ProtectedCommunicationZone>{
      {0, 600000000000, 488610000, 23510000, 20, 1001},
      {0, std::nullopt, 488620000, 23520000, std::nullopt, 1002},
  }};
  return encode(cam);
}

Bytes roadworks_sarv() {
  Sarv sarv;
  sarv.header = {2, 1, 4001};
  // Repeats the 4001 of the header, so change both together.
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
  // The second point's offsets are twice the first's: 120, -35 and then 240, -70.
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

}  // namespace its::test::samples
