// SHA-256 and ECDSA verification over NIST P-256: the only place that names the crypto
// library, so that another library replaces this file and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct evp_pkey_st;  // the library's key object, kept opaque here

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
// SHA-256 of the pieces one after another, as if they were one range.
Sha256Digest sha256_concatenated(std::initializer_list<ByteSpan> pieces);

enum class P256Check : std::uint8_t {
  valid,
  invalid,         // the signature does not match, or r or s is out of range
  key_not_usable,  // the point gives no key: x only, or a type without a layout
  key_invalid,     // the coordinates are no point of the curve
};

// A public key imported into the library once, to verify any number of signatures. It owns
// the library's key object, so it moves but is not copied; it is not trivially destructible
// and so never lives among host calls that may throw.
class P256Key {
 public:
  P256Key() = default;  // no key: key_not_usable
  explicit P256Key(const EccPoint &point);
  P256Key(P256Key &&other) noexcept;
  P256Key &operator=(P256Key &&other) noexcept;
  P256Key(const P256Key &) = delete;
  P256Key &operator=(const P256Key &) = delete;
  ~P256Key();

  // valid when the point gave a key, otherwise why it did not.
  P256Check status() const { return status_; }

 private:
  friend P256Check p256_verify(const P256Key &key, const Sha256Digest &digest, const Coordinate &r,
                               const Coordinate &s);
  evp_pkey_st *key_ = nullptr;
  P256Check status_ = P256Check::key_not_usable;
};

// Verifies the signature (r, s) of `digest` with the public key `key`. `r` is taken as the
// x coordinate of the signature's point R and reduced modulo the group order here, so any
// form of R serves. A key that was not imported gives its status.
P256Check p256_verify(const P256Key &key, const Sha256Digest &digest, const Coordinate &r, const Coordinate &s);
// The same for a key used once: it is imported for this call.
P256Check p256_verify(const EccPoint &key, const Sha256Digest &digest, const Coordinate &r, const Coordinate &s);

}  // namespace lumo::security
