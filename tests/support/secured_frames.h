// Builders of secured GeoNetworking packets: header fields, certificates, signatures,
// trailers, and whole signed frames around a given inner packet.
//
// The inner packet is what a signed envelope carries: common header, packet-type header,
// transport header and message. signed_cam_frame() and signed_sarv_frame() wrap one into
// an Ethernet frame of ethertype 0x8947 (basic header with next header 2, security header,
// inner packet, trailer with an ECDSA signature); the sample generator uses them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "gn_builder.h"
#include "harness.h"

namespace its::test::secured {

constexpr uint8_t kSecurityVersion = 2;
constexpr uint8_t kCertificateVersion = 2;
constexpr uint32_t kAidCam = 36;
constexpr uint32_t kAidSarv = 37;

// ---------------------------------------------------------------- variable-length integers

// In exactly `size` bytes (1 to 4); 0 gives the one-byte form 0xF0 that stands for 0 and is
// not consumed.
inline Bytes var_length(uint32_t value, unsigned size) {
  switch (size) {
    case 0: return Bytes{0xF0};
    case 1: return Bytes{}.u8(static_cast<uint8_t>(value & 0x7F));
    case 2: return Bytes{}.u16(static_cast<uint16_t>(0x8000 | (value & 0x3FFF)));
    case 3: return Bytes{}.u24(0xC00000 | (value & 0x1FFFFF));
    case 4: return Bytes{}.u32(0xE0000000 | (value & 0x0FFFFFFF));
  }
  throw std::invalid_argument("var_length size");
}

// In the fewest bytes.
inline Bytes var_length(uint32_t value) {
  if (value < 0x80) return var_length(value, 1);
  if (value < 0x4000) return var_length(value, 2);
  if (value < 0x200000) return var_length(value, 3);
  return var_length(value, 4);
}

// A length in the fewest bytes, then the bytes.
inline Bytes opaque(const Bytes& bytes) {
  return var_length(static_cast<uint32_t>(bytes.size())).append(bytes);
}

// ---------------------------------------------------------------- keys, signatures, locations

inline Bytes location_2d(int32_t latitude, int32_t longitude) { return Bytes{}.i32(latitude).i32(longitude); }

// ECC point of type 0 (x-coordinate only), 2 or 3 (compressed): 33 bytes.
inline Bytes ecc_point(uint8_t type, uint8_t fill) { return Bytes{}.u8(type).fill(32, fill); }
inline Bytes ecc_point_uncompressed(uint8_t fill) {
  return Bytes{}.u8(4).fill(32, fill).fill(32, static_cast<uint8_t>(fill + 1));
}

// Algorithm 0 (ecdsa nistp256 with sha256), point R x-only, scalar s: 66 bytes.
inline Bytes ecdsa_signature(uint8_t fill) {
  return Bytes{}.u8(0).append(ecc_point(0, fill)).fill(32, static_cast<uint8_t>(fill + 1));
}

// Algorithm 0 with a compressed point: 34 bytes.
inline Bytes ecdsa_public_key(uint8_t fill) { return Bytes{}.u8(0).append(ecc_point(2, fill)); }

// ---------------------------------------------------------------- certificates

// Signer content of a certificate or signer info: kind byte and what the kind carries.
inline Bytes signer_self() { return Bytes{0x00}; }
inline Bytes signer_digest(uint64_t hashed_id8) { return Bytes{}.u8(1).u64(hashed_id8); }
inline Bytes signer_certificate(const Bytes& certificate) { return Bytes{}.u8(2).append(certificate); }
inline Bytes signer_chain(const std::vector<Bytes>& certificates) {
  Bytes all;
  for (const auto& c : certificates) all.append(c);
  return Bytes{}.u8(3).append(opaque(all));
}

// Subject attributes (type byte included).
inline Bytes verification_key(uint8_t fill) { return Bytes{}.u8(0).append(ecdsa_public_key(fill)); }
inline Bytes assurance_level(uint8_t level) { return Bytes{}.u8(2).u8(level); }
inline Bytes its_aid_list(const std::vector<uint32_t>& aids) {
  Bytes entries;
  for (uint32_t aid : aids) entries.append(var_length(aid));
  return Bytes{}.u8(32).append(opaque(entries));
}

// Validity restrictions (type byte included).
inline Bytes time_end(uint32_t end) { return Bytes{}.u8(0).u32(end); }
inline Bytes time_start_and_end(uint32_t start, uint32_t end) { return Bytes{}.u8(1).u32(start).u32(end); }
// The start, then the two bytes of the duration as given.
inline Bytes time_start_and_duration(uint32_t start, uint16_t duration) { return Bytes{}.u8(2).u32(start).u16(duration); }
inline Bytes circular_region(int32_t latitude, int32_t longitude, uint16_t radius) {
  return Bytes{}.u8(3).u8(1).append(location_2d(latitude, longitude)).u16(radius);
}

inline Bytes certificate(const Bytes& signer, uint8_t subject_type, const Bytes& name, const Bytes& attributes,
                         const Bytes& restrictions, const Bytes& signature) {
  return Bytes{}
      .u8(kCertificateVersion)
      .append(signer)
      .u8(subject_type)
      .append(opaque(name))
      .append(opaque(attributes))
      .append(opaque(restrictions))
      .append(signature);
}

// An authorization ticket (subject type 1) signed by the certificate with the given digest:
// verification key, assurance level, its aid list; start and end, circular region. 142 bytes.
inline Bytes authorization_ticket(uint64_t issuer_digest, const std::vector<uint32_t>& aids = {kAidCam, kAidSarv}) {
  return certificate(signer_digest(issuer_digest), 1, Bytes{},
                     Bytes{}.append(verification_key(0x11)).append(assurance_level(0x60)).append(its_aid_list(aids)),
                     Bytes{}
                         .append(time_start_and_end(353203200, 353203200 + 7 * 86400))
                         .append(circular_region(488566000, 23522000, 5000)),
                     ecdsa_signature(0x21));
}

// A self-signed root (subject type 4) named "root" with a verification key and an end time.
inline Bytes root_certificate() {
  return certificate(signer_self(), 4, Bytes{}.text("root"), verification_key(0x31), time_end(4000000000u),
                     ecdsa_signature(0x41));
}

// ---------------------------------------------------------------- header fields and packet

inline Bytes generation_time(uint64_t microseconds) { return Bytes{}.u8(0).u64(microseconds); }
inline Bytes generation_location(int32_t latitude, int32_t longitude, uint16_t elevation) {
  return Bytes{}.u8(3).append(location_2d(latitude, longitude)).u16(elevation);
}
inline Bytes its_aid(uint32_t aid) { return Bytes{}.u8(5).append(var_length(aid)); }
inline Bytes signer_info(const Bytes& signer) { return Bytes{}.u8(128).append(signer); }

inline Bytes signature_trailer(const Bytes& signature) {
  return var_length(static_cast<uint32_t>(1 + signature.size())).u8(1).append(signature);
}

// Security header (version, header length, fields, payload type, payload data length), the
// inner packet, the trailer.
inline Bytes secured_packet(const Bytes& header_fields, const Bytes& inner, const Bytes& trailer,
                            uint8_t payload_type = 1) {
  return Bytes{}
      .u8(kSecurityVersion)
      .append(var_length(static_cast<uint32_t>(header_fields.size())))
      .append(header_fields)
      .u8(payload_type)
      .append(var_length(static_cast<uint32_t>(inner.size())))
      .append(inner)
      .append(trailer);
}

// Basic header with next header 2 (lifetime 60 s, hop limit 1), then the secured packet.
inline Bytes secured_frame(const Bytes& secured) {
  return ethernet(gn::kEthertype, gn::basic_header(2).append(secured));
}

constexpr uint64_t kGenerationTime = 353203200123456;  // 2015-03-12 00:00:00.123456
constexpr uint64_t kSignerDigest = 0x0102030405060708;

// A CAM as vehicles sign it: signer info with a certificate digest, generation time, its aid.
inline Bytes signed_cam_frame(const Bytes& inner) {
  const Bytes fields =
      Bytes{}.append(signer_info(signer_digest(kSignerDigest))).append(generation_time(kGenerationTime)).append(its_aid(kAidCam));
  return secured_frame(secured_packet(fields, inner, signature_trailer(ecdsa_signature(0x51))));
}

// A SARV signed with a chain of two certificates (authorization ticket, root), generation
// time and location, its aid.
inline Bytes signed_sarv_frame(const Bytes& inner) {
  const Bytes fields = Bytes{}
                           .append(signer_info(signer_chain({authorization_ticket(kSignerDigest), root_certificate()})))
                           .append(generation_time(kGenerationTime))
                           .append(generation_location(488566000, 23522000, 35))
                           .append(its_aid(kAidSarv));
  return secured_frame(secured_packet(fields, inner, signature_trailer(ecdsa_signature(0x61))));
}

// ---------------------------------------------------------------- inner packets

// Common header (next header, TSB single hop, payload length) and TSB header, then payload.
inline Bytes tsb_single_hop(uint8_t next_header, const Bytes& payload) {
  return Bytes{}
      .u8(static_cast<uint8_t>(next_header << 4))
      .u8(0x50)  // TSB, single hop
      .u8(0x00)
      .u8(0x80)  // mobile
      .u16(static_cast<uint16_t>(payload.size()))
      .u8(1)
      .u8(0)
      // long position vector: address, timestamp, latitude, longitude, speed, heading
      .u16(0x1400)
      .append({0x02, 0x00, 0x00, 0x00, 0x00, 0x01})
      .u32(123456)
      .i32(488566000)
      .i32(23522000)
      .u16(0x056d)
      .u16(900)
      .zeros(4)
      .append(payload);
}

}  // namespace its::test::secured
