// Writes a capture of many stations for measuring what the GeoNetworking analysis keeps per
// frame: make_station_capture <file> <frames> <stations>
//
// The stations take turns, one frame a second (the capture writer's clock). Of every twenty
// frames ten are single-hop CAMs (no sequence number: nothing to remember), six GeoBroadcasts
// with a sequence number of their own, two copies of the GeoBroadcast before them (one passed
// on after a hop, one duplicate) and two a location service request and its reply: four of
// twenty frames carry a mark and so a record of their own.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"

namespace {

using namespace its::test;

gn::Address station_address(int s) {
  gn::Address a;
  a.station_type = s % 10 == 0 ? 6 : 5;
  a.mac[3] = static_cast<uint8_t>(s >> 16);
  a.mac[4] = static_cast<uint8_t>(s >> 8);
  a.mac[5] = static_cast<uint8_t>(s);
  return a;
}

gn::Position station_position(int s, int n) {
  gn::Position p = gn::at(station_address(s), 488566000 + s * 150 + n * 3, 23522000 - s * 210 + n * 5);
  p.timestamp = static_cast<uint32_t>(1000000 + n * 100);
  return p;
}

Bytes header(uint8_t next_header, uint8_t type, uint8_t subtype, const Bytes& payload) {
  return gn::common_header(next_header, type, subtype, static_cast<uint16_t>(payload.size()), 0, 0x80, 10);
}

Bytes cam(int s, int n) {
  const Bytes payload = gn::kest_b(2001, Bytes{}.zeros(40));
  return gn::frame_with_hops(header(gn::kKestB, gn::kTsb, 0, payload)
                                 .append(gn::long_position_vector(station_position(s, n)))
                                 .zeros(4)
                                 .append(payload));
}

Bytes geo_broadcast(int s, int n, uint16_t sequence, uint8_t hop_limit) {
  const Bytes payload = gn::kest_b(2002, Bytes{}.zeros(40));
  return gn::frame_with_hops(header(gn::kKestB, gn::kGeoBroadcast, 0, payload)
                                 .append(gn::sequenced_source(sequence, station_position(s, n)))
                                 .append(gn::geo_area())
                                 .append(payload),
                             0x1a, hop_limit);
}

Bytes ls_request(int s, int n, uint16_t sequence, int requested) {
  return gn::frame_with_hops(header(gn::kNhAny, gn::kLs, 0, {})
                                 .append(gn::sequenced_source(sequence, station_position(s, n)))
                                 .append(gn::address(station_address(requested))),
                             0x1a, 5);
}

Bytes ls_reply(int s, int n, uint16_t sequence, int destination) {
  return gn::frame_with_hops(header(gn::kNhAny, gn::kLs, 1, {})
                                 .append(gn::sequenced_source(sequence, station_position(s, n)))
                                 .append(gn::short_position_vector(station_position(destination, n))),
                             0x1a, 5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::atoi(argv[2]) <= 0 || std::atoi(argv[3]) <= 1) {
    std::fprintf(stderr, "usage: %s <file> <frames> <stations>\n", argv[0]);
    return 2;
  }
  const int count = std::atoi(argv[2]);
  const int stations = std::atoi(argv[3]);
  std::vector<Bytes> frames;
  frames.reserve(static_cast<size_t>(count));
  int last_broadcaster = 0, last_round = 0;
  uint16_t last_sequence = 0;
  for (int i = 0; i < count; ++i) {
    const int s = i % stations;
    const int n = i / stations;
    const auto sequence = static_cast<uint16_t>(n * 20 + i % 20);
    const int kind = i % 20;
    if (kind == 10) {  // the GeoBroadcast before, passed on after a hop
      frames.push_back(geo_broadcast(last_broadcaster, last_round, last_sequence, 9));
    } else if (kind == 11) {  // and the same copy again
      frames.push_back(geo_broadcast(last_broadcaster, last_round, last_sequence, 10));
    } else if (kind == 18) {  // a request for the next station, which replies in the next frame
      frames.push_back(ls_request(s, n, sequence, (s + 1) % stations));
    } else if (kind == 19) {
      frames.push_back(ls_reply(s, n, sequence, (s + stations - 1) % stations));
    } else if (kind >= 4 && kind < 10) {
      frames.push_back(geo_broadcast(s, n, sequence, 10));
      last_broadcaster = s;
      last_round = n;
      last_sequence = sequence;
    } else {
      frames.push_back(cam(s, n));
    }
  }
  write_pcap(argv[1], frames);
  return 0;
}
