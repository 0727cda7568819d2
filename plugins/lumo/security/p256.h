// SHA-256 and ECDSA verification over NIST P-256: the only place that names the crypto
// library, so that another library replaces this file and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumo::security {

constexpr std::size_t kCoordinateBytes = 32;
using Coordinate = std::array<std::uint8_t, kCoordinateBytes>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// An ECC point as the envelope encodes it: its type byte (0 x coordinate only, 2 and 3
// compressed with the low bit of y, 4 uncompressed), x, and y for type 4 only.
struct EccPoint {
  std::uint8_t type = 0;
  Coordinate x{};
  Coordinate y{};
};

// A byte range that lives elsewhere.
struct ByteSpan {
  const std::uint8_t *data = nullptr;
  std::size_t size = 0;
};

Sha256Digest sha256(ByteSpan bytes);
// SHA-256 of `bytes` as if the byte at `offset` held `value` (the bytes are not changed).
Sha256Digest sha256_with_byte(ByteSpan bytes, std::size_t offset, std::uint8_t value);

enum class P256Check : std::uint8_t {
  valid,
  invalid,         // the signature does not match, or r or s is out of range
  key_not_usable,  // the point gives no key: x only, or a type without a layout
  key_invalid,     // the coordinates are no point of the curve
};

// Verifies the signature (r, s) of `digest` with the public key `key`. `r` is taken as the
// x coordinate of the signature's point R and reduced modulo the group order here, so any
// form of R serves.
P256Check p256_verify(const EccPoint &key, const Sha256Digest &digest, const Coordinate &r, const Coordinate &s);

}  // namespace lumo::security
