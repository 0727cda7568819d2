// A P-256 signer for tests: key pairs made from a seed text, deterministic ECDSA signatures
// over a SHA-256 digest, and their points and signatures encoded as the security envelope
// carries them. The same seed and digest always give the same bytes, so captures made from
// them are reproducible. Built on libgcrypt; it shares no code with the plug-ins.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bytes.h"

namespace its::test::signer {

using Bytes32 = std::array<uint8_t, 32>;
using Digest = Bytes32;

Digest sha256(const Bytes& bytes);
Bytes to_bytes(const Bytes32& bytes);

// How an ECC point is written: type 0 (x coordinate only), 2 or 3 (compressed; the type
// carries the lowest bit of y) or 4 (uncompressed, x then y).
enum class PointForm { x_only, compressed, uncompressed };
inline constexpr PointForm kPointForms[] = {PointForm::x_only, PointForm::compressed, PointForm::uncompressed};
const char* to_string(PointForm form);

struct Point {
  Bytes32 x{};
  Bytes32 y{};

  uint8_t type(PointForm form) const;  // 0, 2, 3 or 4
  Bytes encode(PointForm form) const;  // type byte, x, and y for the uncompressed form: 33 or 65 bytes
  friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
};

constexpr uint8_t kEcdsaNistP256WithSha256 = 0;

// An ECDSA signature: the point R = kG, whose x coordinate taken modulo the group order is the
// r of the signature, and the scalar s.
struct Signature {
  Point r;
  Bytes32 s{};

  // Algorithm 0, R in the given form, s: 66 bytes (98 with an uncompressed R). Any other
  // algorithm byte is followed, as the envelope has it for algorithms without a layout of their
  // own, by a length and the bytes that algorithm 0 would carry.
  Bytes encode(PointForm r_form, uint8_t algorithm = kEcdsaNistP256WithSha256) const;
};

// Size of Signature::encode() for algorithm 0.
size_t signature_size(PointForm r_form);

class KeyPair {
 public:
  // The private scalar is SHA-256 of the seed, brought into [1, n - 1] (n the group order).
  explicit KeyPair(std::string_view seed);
  // A key pair of a given private scalar (in [1, n - 1]), for published examples.
  static KeyPair from_private_scalar(const Bytes32& d);

  const std::string& seed() const { return seed_; }
  const Bytes32& private_scalar() const { return d_; }
  const Point& public_point() const { return q_; }

  // Algorithm 0 (ecdsa nistp256 with sha256), then the public point: 34 or 66 bytes.
  Bytes public_key(PointForm form) const;

  // Deterministic ECDSA (RFC 6979 nonce) over the given digest, used as it is.
  Signature sign_digest(const Digest& digest) const;
  Signature sign(const Bytes& message) const { return sign_digest(sha256(message)); }

 private:
  KeyPair(std::string seed, const Bytes32& d);

  std::string seed_;
  Bytes32 d_{};
  Point q_;
};

}  // namespace its::test::signer
