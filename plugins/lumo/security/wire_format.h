// The security envelope's codes and sizes as its bytes carry them, shared by the decoder and
// by verification.
#pragma once

#include <cstdint>

namespace lumo::security {

constexpr unsigned kHashedId8Size = 8;
constexpr unsigned kLocation2dSize = 8;

enum class SignerKind : std::uint8_t {
  self = 0,
  certificate_digest_with_sha256 = 1,
  certificate = 2,
  certificate_chain = 3,
  certificate_digest_with_other_alg = 4,
};

enum class SubjectType : std::uint8_t {
  enrollment_credential = 0,
  authorization_ticket = 1,
  authorization_authority = 2,
  enrollment_authority = 3,
  root_ca = 4,
  crl_signer = 5,
};

enum class SubjectAttributeType : std::uint8_t {
  verification_key = 0,
  encryption_key = 1,
  assurance_level = 2,
  reconstruction_value = 3,
  its_aid_list = 32,
  its_aid_ssp_list = 33,
  priority_its_aid_list = 34,
  priority_ssp_list = 35,
};

enum class ValidityRestrictionType : std::uint8_t {
  time_end = 0,
  time_start_and_end = 1,
  time_start_and_duration = 2,
  region = 3,
};

enum class RegionType : std::uint8_t {
  none = 0,
  circle = 1,
  rectangle = 2,
  polygon = 3,
  id = 4,
};

enum class EccPointType : std::uint8_t {
  x_coordinate_only = 0,
  compressed_lsb_y_0 = 2,
  compressed_lsb_y_1 = 3,
  uncompressed = 4,
};

// The point types whose coordinates have a layout: x coordinate only, compressed, uncompressed.
constexpr bool has_layout(std::uint8_t point_type) {
  switch (static_cast<EccPointType>(point_type)) {
    case EccPointType::x_coordinate_only:
    case EccPointType::compressed_lsb_y_0:
    case EccPointType::compressed_lsb_y_1:
    case EccPointType::uncompressed:
      return true;
  }
  return false;
}

enum class PublicKeyAlgorithm : std::uint8_t {
  ecdsa_nistp256_with_sha256 = 0,
  ecdsa_nistp256 = 1,  // a key for encryption: a symmetric algorithm, then the point
};

// The one algorithm of keys and signatures that verification supports, as a raw byte.
constexpr std::uint8_t kEcdsaNistP256WithSha256 =
    static_cast<std::uint8_t>(PublicKeyAlgorithm::ecdsa_nistp256_with_sha256);

enum class TrailerType : std::uint8_t {
  signer_info = 0,
  signature = 1,
};

}  // namespace lumo::security
