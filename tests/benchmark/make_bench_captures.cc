// Writes the benchmark's captures: make_bench_captures <folder> <frames>
//
// Each capture is traffic of one kind from a few dozen stations driving about, so that every
// frame differs in its positions, times and sequence numbers the way a drive capture does.
// CAM and SARV carry protocol version 1, which the host's own ITS stack decodes as CAM v1 and
// DENM v1 value for value with ours. The files are <folder>/<kind>-<frames>.pcap.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"
#include "per_messages.h"
#include "sample_messages.h"
#include "secured_frames.h"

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

Bytes vehicle_cam(int s, int n, const gn::Position& p) {
  per::Cam cam;
  cam.header = {1, 2, 100000 + s};
  cam.generation_delta_time = (n * 100) % 65536;
  cam.station_type = p.addr.station_type;
  cam.position = {p.latitude, p.longitude, {250, 180, 900}, {3500 + s, 4}};
  per::BasicVehicleHighFrequency hf;
  hf.heading = {p.heading, 10};
  hf.speed = {p.speed_word & 0x7fff, 50};
  hf.acceleration_control = per::BitString{0b0000100, 7};
  hf.lane_position = s % 3;
  cam.high_frequency = hf;
  // Every fifth CAM of a station carries its low-frequency container.
  if (n % 5 == 0) {
    cam.low_frequency = per::LowFrequency{0, {0b10001000, 8},
                                          {{{-120, 35, 0}, 10}, {{-250, 70, 2}, 20}, {{-380, 105, 1}, std::nullopt}}};
  }
  return per::encode(cam);
}

Bytes roadworks_sarv(int s, int n, const gn::Position& p) {
  per::Sarv sarv;
  sarv.header = {1, 1, 200000 + s};
  sarv.management.action = {200000 + s, n % 65536};
  sarv.management.detection_time = 630000000000 + n;
  sarv.management.reference_time = 630000000500 + n;
  sarv.management.event_position = {p.latitude, p.longitude, {100, 100, 1800}, {3600, 5}};
  sarv.management.relevance_distance = 2;
  sarv.management.relevance_traffic_direction = 1;
  sarv.management.validity_duration = 600;
  sarv.management.transmission_interval = 1000;
  sarv.management.station_type = 15;
  sarv.situation = per::SituationContainer{5, {3, 4}, std::nullopt, std::nullopt};
  per::LocationContainer location;
  location.event_speed = per::ValueConfidence{0, 1};
  location.event_heading = per::ValueConfidence{1800, 10};
  location.traces = {per::PathHistory{per::PathPoint{{120, -35, 0}, 100}, per::PathPoint{{240, -70, 0}, 200}}};
  location.road_type = 2;
  sarv.location = location;
  return per::encode(sarv);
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

Bytes signed_frame(const Bytes& signer, uint64_t generated, const Bytes& inner) {
  using namespace its::test::secured;
  const Bytes fields =
      Bytes{}.append(signer_info(signer)).append(generation_time(generated)).append(its_aid(kAidCam));
  return secured_frame(secured_packet(fields, inner, signature_trailer(ecdsa_signature(0x51))));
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
       return signed_frame(secured::signer_digest(secured::kSignerDigest + static_cast<uint64_t>(s)),
                           secured::kGenerationTime + static_cast<uint64_t>(n) * 100000, inner);
     }},
    {"signed-cam-certificate",
     [](int s, int n) {
       const gn::Position p = station_position(s, n);
       const Bytes inner = single_hop(p, gn::kest_b(2001, vehicle_cam(s, n, p)));
       const Bytes ticket = secured::authorization_ticket(secured::kSignerDigest + static_cast<uint64_t>(s));
       return signed_frame(secured::signer_certificate(ticket),
                           secured::kGenerationTime + static_cast<uint64_t>(n) * 100000, inner);
     }},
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
