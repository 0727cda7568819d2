// The bundled sample capture: one frame of every GeoNetworking header type and, above
// them, one of every message kind the suite decodes; then Upper Tester datagrams over UDP.
#pragma once

#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"
#include "sample_messages.h"
#include "secured_frames.h"
#include "signed_frames.h"

namespace its::test::sample {

struct SampleFrame {
  const char* what;
  Bytes bytes;
  const char* info;  // Info column once every plug-in has decoded it
  const char* layer = "lumo";  // the suite's protocol that the frame is for
};

// An Upper Tester datagram from the test system to the station under test's port 12345.
inline Bytes upper_tester(const Bytes& message) { return ipv4_udp(40001, 12345, message); }

// The frame of an unsecured packet whose packet-type header begins with a sequence number,
// with that number: each packet of the sample's one station carries a number of its own, so
// that none reads as a copy of another.
inline Bytes with_sequence_number(Bytes frame, uint16_t sequence_number) {
  constexpr size_t kSequenceNumberAt = 14 + 4 + 8;  // behind Ethernet, basic and common header
  frame[kSequenceNumberAt] = static_cast<uint8_t>(sequence_number >> 8);
  frame[kSequenceNumberAt + 1] = static_cast<uint8_t>(sequence_number);
  return frame;
}

// A truly signed packet of the test hierarchy's ticket (by its certificate, or by the
// authority and the ticket), so that its signature verifies as "Valid".
inline Bytes truly_signed(const Bytes& inner, secured::SignerKind signer, uint32_t its_aid) {
  secured::MessageOptions options;
  options.signer = signer;
  options.its_aid = its_aid;
  return secured::sign_message(inner, {secured::test_authority(), secured::test_ticket()}, options).frame();
}

inline std::vector<SampleFrame> frames() {
  using namespace its::test::gn;
  const Bytes opaque = Bytes().text("ITS sample");
  const Bytes to_unbound_port = Bytes().u16(47111).u16(0).append(opaque);
  return {
      {"beacon", frame(kNhAny, kBeacon, 0, {}), "Beacon"},
      {"GeoUnicast", with_sequence_number(frame(kKestA, kGeoUnicast, 0, to_unbound_port), 7), "Type A"},
      {"GeoAnycast circle", with_sequence_number(frame(kNhAny, kGeoAnycast, 0, opaque), 8), "GeoAnycast Circle"},
      {"GeoBroadcast rectangle", with_sequence_number(frame(kKestB, kGeoBroadcast, 1, to_unbound_port), 9), "Type B"},
      {"TSB single hop", frame(kKestB, kTsb, 0, to_unbound_port), "Type B"},
      {"TSB multi hop", with_sequence_number(frame(kNhAny, kTsb, 1, opaque), 10), "TSB Multi Hop"},
      {"LS request", with_sequence_number(frame(kNhAny, kLs, 0, {}), 11), "LS Request"},
      {"LS reply", with_sequence_number(frame(kNhAny, kLs, 1, {}), 12), "LS Reply"},
      {"any", frame(kNhAny, kAny, 0, opaque), "Any"},
      // A message names its kind and its header's station ID; a secured packet appends its mark.
      {"vehicle CAM", tsb_kest_b(2001, samples::vehicle_cam()), "CAM StationID: 3001"},
      {"road-side unit CAM", tsb_kest_b(2001, samples::rsu_cam()), "CAM StationID: 9001"},
      {"road-works SARV", tsb_kest_b(2002, samples::roadworks_sarv()), "SARV StationID: 4001"},
      {"intersection MAP", tsb_kest_b(6002, samples::intersection_map()), "MAP StationID: 7001"},
      {"intersection SPAT", tsb_kest_b(6001, samples::intersection_spat()), "SPAT StationID: 7001"},
      {"signed CAM", truly_signed(packet(kKestB, kTsb, 0, kest_b(2001, samples::vehicle_cam())), secured::SignerKind::certificate,
                            secured::kAidCam),
       "CAM StationID: 3001[Secured]"},
      {"signed SARV with a certificate chain",
       truly_signed(packet(kKestB, kTsb, 0, kest_b(2002, samples::roadworks_sarv())), secured::SignerKind::chain,
              secured::kAidSarv),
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
