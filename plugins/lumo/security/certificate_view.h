// What verification needs of one certificate, read straight from its bytes: no host, no
// tree. The reader checks every length against the bytes it is given and gives nothing for
// a certificate that is cut short or does not add up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lumo/security/p256.h"
#include "lumo/security/wire_format.h"

namespace lumo::security {

using HashedId8 = std::array<std::uint8_t, kHashedId8Size>;

// Certificates inside certificates (signer kind "certificate") are read this deep.
constexpr unsigned kMaxNestedCertificates = 8;

// A range within the bytes the view was read from.
struct Extent {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// Time32 counts: seconds since 2004-01-01 00:00:00 TAI. The end may pass 32 bits when it
// is a start plus a duration.
struct ValidityTime {
  std::optional<std::uint32_t> start;
  std::optional<std::uint64_t> end;
};

// 1/10 micro-degree, as the envelope carries them.
struct Location2d {
  std::int32_t latitude = 0;
  std::int32_t longitude = 0;
};

struct Circle {
  Location2d centre;
  std::uint16_t radius = 0;  // metres
};

struct Rectangle {
  Location2d northwest;
  Location2d southeast;
};

enum class RegionKind : std::uint8_t {
  unrestricted,  // no region restriction, or region type "none"
  circle,
  rectangles,
  not_checked,  // polygon, id or a region type without a layout
};

struct Region {
  RegionKind kind = RegionKind::unrestricted;
  Circle circle;
  std::vector<Rectangle> rectangles;  // their union
};

struct VerificationKey {
  std::uint8_t algorithm = 0;
  EccPoint point;
  bool point_has_layout = false;  // types 0, 2, 3, 4; other types carry opaque bytes
};

struct SignatureView {
  std::uint8_t algorithm = 0;
  std::size_t r_type_offset = 0;  // the type byte of the point R, for the HashedId8
  std::uint8_t r_type = 0;
  Coordinate r_x{};
  Coordinate s{};
};

struct CertificateView {
  std::size_t size = 0;         // the whole certificate
  std::size_t signed_size = 0;  // version up to the start of the signature
  std::uint8_t version = 0;
  std::uint8_t signer_kind = 0;  // SignerKind, raw
  HashedId8 issuer{};            // kind "certificate digest with SHA256"
  Extent issuer_certificate;     // kind "certificate": the certificate nested here
  std::uint8_t subject_type = 0;
  Extent subject_name;
  std::optional<VerificationKey> verification_key;
  ValidityTime time;
  Region region;
  SignatureView signature;
};

// Reads the certificate at the start of `bytes`, which may go on past its end.
std::optional<CertificateView> read_certificate(ByteSpan bytes);

// The last 8 bytes of SHA-256 over the certificate with its signature's R written as an x
// coordinate alone: type byte 0, and an uncompressed R's y left out.
// `certificate` holds exactly the certificate's bytes.
HashedId8 hashed_id8(ByteSpan certificate, const CertificateView &view);

}  // namespace lumo::security
