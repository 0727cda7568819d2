// Keys, signatures and envelope encodings for the verification tests, made with libgcrypt:
// another library than the product's, so that the two check each other.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumo/security/certificate_view.h"
#include "lumo/security/p256.h"

namespace verify_test {

using Bytes = std::vector<std::uint8_t>;
using lumo::security::Coordinate;
using lumo::security::EccPoint;
using lumo::security::HashedId8;

struct EcdsaSignature {
  Coordinate r{};
  Coordinate s{};
};

// A fresh P-256 key pair.
class SigningKey {
 public:
  SigningKey();
  // The public key in the given point form: 0 x only, 2 or 3 compressed (either gives the
  // point's own y parity), 4 uncompressed.
  EccPoint public_point(std::uint8_t form) const;
  // ECDSA over SHA-256 of `message`.
  EcdsaSignature sign(const Bytes &message) const;

 private:
  std::shared_ptr<void> key_;
  Coordinate x_{};
  Coordinate y_{};
};

Bytes var_length(std::uint32_t value);
Bytes encode_point(const EccPoint &point);
void append(Bytes &out, const Bytes &more);
Bytes be(std::uint64_t value, unsigned size);

// A signature field: algorithm 0, R as a point of the given form with x = r, then s.
Bytes encode_signature(const EcdsaSignature &signature, std::uint8_t r_form);

// Validity restrictions, each with its type byte.
Bytes time_start_and_end(std::uint32_t start, std::uint32_t end);
Bytes time_end(std::uint32_t end);
Bytes time_start_and_duration(std::uint32_t start, std::uint16_t duration);
Bytes circle_region(std::int32_t latitude, std::int32_t longitude, std::uint16_t radius);
Bytes rectangle_region(std::int32_t north, std::int32_t west, std::int32_t south, std::int32_t east);
Bytes polygon_region();

struct CertificateRecipe {
  std::uint8_t signer_kind = 1;  // 0 self, 1 digest, 2 nested certificate
  HashedId8 issuer{};            // kind 1
  Bytes nested;                  // kind 2
  std::uint8_t subject_type = 1;
  Bytes name = Bytes(4, 't');
  std::uint8_t key_algorithm = 0;
  std::uint8_t key_form = 4;
  Bytes restrictions = time_start_and_end(100, 1000000000);
  std::uint8_t r_form = 0;
};

// A certificate for `subject`'s key, signed by `issuer` (the subject itself for "self").
Bytes make_certificate(const CertificateRecipe &recipe, const SigningKey &subject, const SigningKey &issuer);
HashedId8 id_of(const Bytes &certificate);

}  // namespace verify_test
