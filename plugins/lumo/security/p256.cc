#include "lumo/security/p256.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>

#include <memory>
#include <utility>

namespace lumo::security {
namespace {

constexpr std::uint8_t kUncompressedPrefix = 0x04;
// The DER of an ECDSA signature with r and s below 2^256: a sequence of two integers of at
// most 33 bytes each.
constexpr std::size_t kMaxDerSignature = 2 + 2 * (2 + kCoordinateBytes + 1);

struct ContextFree {
  void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
};
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;

struct DigestContextFree {
  void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

// The point's octet string as the library reads it (SEC 1: 02/03 x, or 04 x y); 0 when the
// point gives no key.
std::size_t sec1_encoding(const EccPoint &key, std::uint8_t (&out)[1 + 2 * kCoordinateBytes]) {
  switch (key.type) {
    case 2:
    case 3:
    case kUncompressedPrefix:
      break;
    default:
      return 0;
  }
  out[0] = key.type;
  for (std::size_t i = 0; i < kCoordinateBytes; ++i) out[1 + i] = key.x[i];
  if (key.type != kUncompressedPrefix) return 1 + kCoordinateBytes;
  for (std::size_t i = 0; i < kCoordinateBytes; ++i) out[1 + kCoordinateBytes + i] = key.y[i];
  return 1 + 2 * kCoordinateBytes;
}

// Fetched once, kept for the process.
const EVP_MD *sha256_method() {
  static EVP_MD *const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return method;
}

// The group order n, made once, kept for the process.
const BIGNUM *group_order() {
  static EC_GROUP *const group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
  return group == nullptr ? nullptr : EC_GROUP_get0_order(group);
}

// r modulo the group order (r < 2^256 < 2n, so one subtraction at most) and s, as the DER
// the library verifies; the size written, 0 on failure.
std::size_t der_signature(const Coordinate &r, const Coordinate &s, std::uint8_t (&der)[kMaxDerSignature]) {
  const BIGNUM *order = group_order();
  BIGNUM *r_value = BN_bin2bn(r.data(), static_cast<int>(r.size()), nullptr);
  BIGNUM *s_value = BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr);
  ECDSA_SIG *signature = ECDSA_SIG_new();
  int size = 0;
  if (order != nullptr && r_value != nullptr && s_value != nullptr && signature != nullptr &&
      (BN_cmp(r_value, order) < 0 || BN_usub(r_value, r_value, order) == 1) &&
      ECDSA_SIG_set0(signature, r_value, s_value) == 1) {
    r_value = s_value = nullptr;  // the signature owns them now
    std::uint8_t *out = der;
    size = i2d_ECDSA_SIG(signature, &out);
  }
  BN_free(r_value);
  BN_free(s_value);
  ECDSA_SIG_free(signature);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

}  // namespace

Sha256Digest sha256(ByteSpan bytes) { return sha256_concatenated({bytes}); }

Sha256Digest sha256_concatenated(std::initializer_list<ByteSpan> pieces) {
  Sha256Digest digest{};
  const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), sha256_method(), nullptr) != 1) return digest;
  for (const ByteSpan &piece : pieces) {
    if (piece.size != 0 && EVP_DigestUpdate(context.get(), piece.data, piece.size) != 1) return Sha256Digest{};
  }
  if (EVP_DigestFinal_ex(context.get(), digest.data(), nullptr) != 1) return Sha256Digest{};
  return digest;
}

P256Key::P256Key(const EccPoint &point) {
  std::uint8_t encoded[1 + 2 * kCoordinateBytes];
  const std::size_t size = sec1_encoding(point, encoded);
  if (size == 0) return;
  status_ = P256Check::key_invalid;
  const PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  char group[] = SN_X9_62_prime256v1;
  OSSL_PARAM parameters[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, encoded, size),
      OSSL_PARAM_construct_end(),
  };
  // The import rejects coordinates that are no point of the curve.
  if (context && EVP_PKEY_fromdata_init(context.get()) == 1 &&
      EVP_PKEY_fromdata(context.get(), &key_, EVP_PKEY_PUBLIC_KEY, parameters) == 1) {
    status_ = P256Check::valid;
  }
}

P256Key::P256Key(P256Key &&other) noexcept
    : key_(std::exchange(other.key_, nullptr)), status_(std::exchange(other.status_, P256Check::key_not_usable)) {}

P256Key &P256Key::operator=(P256Key &&other) noexcept {
  std::swap(key_, other.key_);
  std::swap(status_, other.status_);
  return *this;
}

P256Key::~P256Key() { EVP_PKEY_free(key_); }

P256Check p256_verify(const P256Key &key, const Sha256Digest &digest, const Coordinate &r, const Coordinate &s) {
  if (key.status_ != P256Check::valid) return key.status_;
  std::uint8_t der[kMaxDerSignature];
  const std::size_t der_size = der_signature(r, s, der);
  if (der_size == 0) return P256Check::invalid;
  const PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.key_, nullptr));
  if (!context || EVP_PKEY_verify_init(context.get()) != 1) return P256Check::invalid;
  return EVP_PKEY_verify(context.get(), der, der_size, digest.data(), digest.size()) == 1 ? P256Check::valid
                                                                                          : P256Check::invalid;
}

P256Check p256_verify(const EccPoint &key, const Sha256Digest &digest, const Coordinate &r, const Coordinate &s) {
  return p256_verify(P256Key(key), digest, r, s);
}

}  // namespace lumo::security
