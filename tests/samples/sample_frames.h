// The bundled sample capture: one frame of every GeoNetworking header type and, above
// them, one of every message kind the suite decodes; then Upper Tester datagrams over UDP.
#pragma once

#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"
#include "sample_messages.h"
#include "secured_frames.h"

namespace its::test::sample {

struct SampleFrame {
  const char* what;
  Bytes bytes;
  const char* info;  // Info column once every plug-in has decoded it
  const char* layer = "lumo";  // the suite's protocol that the frame is for
};

// An Upper Tester datagram from the test system to the station under test's port 12345.
inline Bytes upper_tester(const Bytes& message) { return ipv4_udp(40001, 12345, message); }

inline std::vector<SampleFrame> frames() {
  using namespace its::test::gn;
  const Bytes opaque = Bytes().text("ITS sample");
  const Bytes to_unbound_port = Bytes().u16(47111).u16(0).append(opaque);
  return {
      {"beacon", frame(kNhAny, kBeacon, 0, {}), "Beacon"},
      {"GeoUnicast", frame(kKestA, kGeoUnicast, 0, to_unbound_port), "Type A"},
      {"GeoAnycast circle", frame(kNhAny, kGeoAnycast, 0, opaque), "GeoAnycast Circle"},
      {"GeoBroadcast rectangle", frame(kKestB, kGeoBroadcast, 1, to_unbound_port), "Type B"},
      {"TSB single hop", frame(kKestB, kTsb, 0, to_unbound_port), "Type B"},
      {"TSB multi hop", frame(kNhAny, kTsb, 1, opaque), "TSB Multi Hop"},
      {"LS request", frame(kNhAny, kLs, 0, {}), "LS Request"},
      {"LS reply", frame(kNhAny, kLs, 1, {}), "LS Reply"},
      {"any", frame(kNhAny, kAny, 0, opaque), "Any"},
      // A message names its kind and its header's station ID; a secured packet appends its mark.
      {"vehicle CAM", tsb_kest_b(2001, samples::vehicle_cam()), "CAM StationID: 3001"},
      {"road-side unit CAM", tsb_kest_b(2001, samples::rsu_cam()), "CAM StationID: 9001"},
      {"road-works SARV", tsb_kest_b(2002, samples::roadworks_sarv()), "SARV StationID: 4001"},
      {"intersection MAP", tsb_kest_b(6002, samples::intersection_map()), "MAP StationID: 7001"},
      {"intersection SPAT", tsb_kest_b(6001, samples::intersection_spat()), "SPAT StationID: 7001"},
      {"signed CAM", secured::signed_cam_frame(packet(kKestB, kTsb, 0, kest_b(2001, samples::vehicle_cam()))),
       "CAM StationID: 3001[Secured]"},
      {"signed SARV with a certificate chain",
       secured::signed_sarv_frame(packet(kKestB, kTsb, 0, kest_b(2002, samples::roadworks_sarv()))),
       "SARV StationID: 4001[Secured]"},
      {"Upper Tester initialise", upper_tester(Bytes::hex("00 0102030405060708")), "Initialise", "tolk"},
      {"Upper Tester exterior lights", upper_tester(Bytes::hex("33 a5")), "Set Exterior Lights Status", "tolk"},
      {"Upper Tester GeoBroadcast trigger with payload",
       upper_tester(Bytes::hex("51 00 003c 02 000000 1d1f0af0 0165ec15 0064 0032 002d").u16(10).text("ITS sample")),
       "GeoBroadcast Trigger", "tolk"},
      {"Upper Tester CAM indication",
       upper_tester(Bytes{0x23}.u16(static_cast<uint16_t>(samples::vehicle_cam().size())).append(samples::vehicle_cam())),
       "CAM StationID: 3001", "tolk"},
  };
}

}  // namespace its::test::sample
