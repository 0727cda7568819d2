// Writes the regression inputs that the test encoders make, each into the folder of its fuzz
// target: make_regression_inputs tests/regressions. With --check it writes nothing and fails
// when a committed input is not what the encoders make.
//
// An input is the smallest that showed its fault, as its fuzz target reads it (fuzz/its_fuzz.cc):
// "eth" an Ethernet frame, "lumo" GeoNetworking from the basic header on, "cam", "map", ... a
// message, "tolk" a datagram's payload. Its expectation (<name>.expect) is written by hand.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"
#include "intersection_messages.h"
#include "sample_messages.h"
#include "secured_frames.h"

namespace {

using namespace its::test;
namespace fs = std::filesystem;

struct Input {
  const char* target;
  const char* name;
  Bytes (*make)();
};

// The bytes behind the basic header of an unsecured packet: common header, the type's own
// header with default contents, payload.
Bytes unsecured(uint8_t next_header, uint8_t type, uint8_t subtype, const Bytes& payload, int payload_length = -1) {
  return gn::basic_header(1).append(gn::packet(next_header, type, subtype, payload, payload_length));
}

Bytes signed_packet(const Bytes& header_fields, const Bytes& inner) {
  return gn::basic_header(2).append(
      secured::secured_packet(header_fields, inner, secured::signature_trailer(secured::ecdsa_signature(0x51))));
}

Bytes signed_by_digest(const Bytes& extra_fields, const Bytes& inner) {
  return signed_packet(Bytes{}
                           .append(secured::signer_info(secured::signer_digest(secured::kSignerDigest)))
                           .append(secured::generation_time(secured::kGenerationTime))
                           .append(extra_fields),
                       inner);
}

Bytes inner_cam() { return secured::tsb_single_hop(gn::kKestB, gn::kest_b(2001, samples::vehicle_cam())); }

// -------------------------------------------------------------------- the inputs

// The text the host makes for an unlisted next header lives as long as the packet's memory.
Bytes basic_next_header_unlisted() { return gn::basic_header(5).append(Bytes{0x11, 0x22, 0x33, 0x44}); }

// A basic header followed by less than a common header.
Bytes common_header_cut_short() { return gn::basic_header(1).append(Bytes{0x10, 0x50, 0x00, 0x80}); }

// The reserved word after the sequence number is 16 bits wide.
Bytes reserved_word_both_bytes() {
  Bytes b = unsecured(gn::kNhAny, gn::kGeoUnicast, 0, {});
  constexpr size_t kReserved = 4 + 8 + 2;  // basic header, common header, sequence number
  b[kReserved] = 0x12;
  b[kReserved + 1] = 0x34;
  return b;
}

// 59.9999999° and -0.9999999°: seconds that round up to 60 carry into the minutes and degrees.
Bytes coordinates_round_up_to_whole_degrees() {
  gn::Position p;
  p.latitude = 599999999;
  p.longitude = -9999999;
  return gn::basic_header(1).append(gn::common_header(gn::kNhAny, gn::kBeacon, 0, 0)).append(gn::long_position_vector(p));
}

// The payload length says 10 bytes, two follow.
Bytes payload_shorter_than_its_length() { return unsecured(gn::kNhAny, gn::kTsb, 0, Bytes{0xaa, 0xbb}, 10); }

// Two bytes of payload in a frame the link layer pads to its 60-byte minimum.
Bytes payload_followed_by_link_layer_padding() {
  Bytes frame = ethernet(gn::kEthertype, unsecured(gn::kNhAny, gn::kBeacon, 0, Bytes{0xaa, 0xbb}));
  return frame.zeros(60 - frame.size());
}

// An AID beyond 16 bits in the header field of a signed packet.
Bytes its_aid_beyond_16_bits() { return signed_by_digest(secured::its_aid(1048576), inner_cam()); }

// A signer info certificate nested past the limit of 8, the CAM behind it.
Bytes signer_certificates_nested_9_deep() {
  Bytes certificate = secured::root_certificate();
  for (int depth = 1; depth < 9; ++depth) {
    certificate = secured::certificate(secured::signer_certificate(certificate), 1, Bytes{},
                                       secured::verification_key(0x11), secured::time_end(4000000000u),
                                       secured::ecdsa_signature(0x21));
  }
  return signed_packet(Bytes{}
                           .append(secured::signer_info(secured::signer_certificate(certificate)))
                           .append(secured::generation_time(secured::kGenerationTime))
                           .append(secured::its_aid(secured::kAidCam)),
                       inner_cam());
}

// An AID list whose second entry is the one-byte zero form, which takes no byte.
Bytes its_aid_list_entry_consuming_nothing() {
  const Bytes entries = Bytes{}.append(secured::var_length(36)).append(secured::var_length(0, 0)).append(secured::var_length(37));
  const Bytes ticket = secured::certificate(
      secured::signer_digest(secured::kSignerDigest), 1, Bytes{},
      Bytes{}.append(secured::verification_key(0x11)).u8(32).append(secured::opaque(entries)),
      secured::time_end(4000000000u), secured::ecdsa_signature(0x21));
  return signed_packet(Bytes{}
                           .append(secured::signer_info(secured::signer_certificate(ticket)))
                           .append(secured::generation_time(secured::kGenerationTime))
                           .append(secured::its_aid(secured::kAidCam)),
                       inner_cam());
}

// A certificate that ends at the last second a 32-bit count holds (2140).
Bytes certificate_end_time_last_32_bit_second() {
  const Bytes ticket = secured::certificate(secured::signer_digest(secured::kSignerDigest), 1, Bytes{},
                                            secured::verification_key(0x11), secured::time_end(4294967295u),
                                            secured::ecdsa_signature(0x21));
  return signed_packet(Bytes{}
                           .append(secured::signer_info(secured::signer_certificate(ticket)))
                           .append(secured::generation_time(secured::kGenerationTime))
                           .append(secured::its_aid(secured::kAidCam)),
                       inner_cam());
}

// A trailer field of type 0 with no bytes of its own.
Bytes empty_opaque_trailer() {
  const Bytes fields = Bytes{}
                           .append(secured::signer_info(secured::signer_digest(secured::kSignerDigest)))
                           .append(secured::generation_time(secured::kGenerationTime))
                           .append(secured::its_aid(secured::kAidCam));
  return gn::basic_header(2).append(secured::secured_packet(fields, inner_cam(), Bytes{0x01, 0x00}));
}

// A signed CAM cut inside its inner packet's message.
Bytes signed_cam_cut_in_the_message() {
  const Bytes whole = signed_by_digest(secured::its_aid(secured::kAidCam), inner_cam());
  const size_t trailer = secured::signature_trailer(secured::ecdsa_signature(0x51)).size();
  return whole.prefix(whole.size() - trailer - 10);  // without the trailer and the message's last 10 bytes
}

// A CAM whose last half is missing.
Bytes cam_cut_in_half() {
  const Bytes cam = samples::vehicle_cam();
  return cam.prefix(cam.size() / 2);
}

// The sample vehicle CAM: a latitude the INTEGER's named numbers do not name, exterior lights.
Bytes vehicle_cam() { return samples::vehicle_cam(); }

// The sample road-works SARV, whole: its expectation captures it cut inside the message.
Bytes roadworks_sarv() { return samples::roadworks_sarv(); }

// A MAP whose two-octet CRC lost its last octet.
Bytes map_crc_cut_short() {
  per::MapData map;
  map.crc = Bytes{0x5a, 0xc3};
  const Bytes whole = per::encode(map);
  return whole.prefix(whole.size() - 1);
}

// Upper Tester: a CAM indication whose datagram has bytes past the declared payload.
Bytes cam_indication_with_trailing_bytes() {
  const Bytes cam = samples::vehicle_cam();
  return Bytes{0x23}.u16(static_cast<uint16_t>(cam.size())).append(cam).append({0xde, 0xad, 0xbe, 0xef});
}

// Upper Tester: MAP and SPaT indications, handed to their plug-ins on the default ports.
Bytes map_indication() {
  const Bytes map = samples::intersection_map();
  return Bytes{0xa2}.u16(static_cast<uint16_t>(map.size())).append(map);
}

// Upper Tester: a Change Position result, a 16-bit value.
Bytes change_position_result() { return Bytes{0x03, 0x01}; }

const Input kInputs[] = {
    {"lumo", "basic-next-header-unlisted-info-text", basic_next_header_unlisted},
    {"lumo", "common-header-cut-short-keeps-columns", common_header_cut_short},
    {"lumo", "reserved-word-both-bytes", reserved_word_both_bytes},
    {"lumo", "coordinates-round-up-to-whole-degrees", coordinates_round_up_to_whole_degrees},
    {"lumo", "payload-shorter-than-its-length", payload_shorter_than_its_length},
    {"eth", "payload-followed-by-link-layer-padding", payload_followed_by_link_layer_padding},
    {"lumo", "its-aid-beyond-16-bits", its_aid_beyond_16_bits},
    {"lumo", "signer-certificates-nested-9-deep", signer_certificates_nested_9_deep},
    {"lumo", "its-aid-list-entry-consuming-nothing", its_aid_list_entry_consuming_nothing},
    {"lumo", "certificate-end-time-last-32-bit-second", certificate_end_time_last_32_bit_second},
    {"lumo", "empty-opaque-trailer", empty_opaque_trailer},
    {"lumo", "signed-cam-cut-in-the-message", signed_cam_cut_in_the_message},
    {"cam", "cut-in-half-counts-as-damaged", cam_cut_in_half},
    {"cam", "latitude-without-a-named-number", vehicle_cam},
    {"sarv", "cut-by-the-capture-limited-in-every-pass", roadworks_sarv},
    {"map", "crc-last-octet-cut", map_crc_cut_short},
    {"tolk", "cam-indication-with-trailing-bytes", cam_indication_with_trailing_bytes},
    {"tolk", "map-indication-on-the-default-port", map_indication},
    {"tolk", "change-position-result-both-bytes", change_position_result},
};

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s [--check] REGRESSIONS_DIR\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[argc - 1];
  int differing = 0;
  for (const Input& input : kInputs) {
    const fs::path path = root / input.target / input.name;
    const Bytes bytes = input.make();
    if (check) {
      if (read_file(path) != bytes) {
        std::fprintf(stderr, "%s is not what the encoders make\n", path.c_str());
        ++differing;
      }
      continue;
    }
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return differing == 0 ? 0 : 1;
}
