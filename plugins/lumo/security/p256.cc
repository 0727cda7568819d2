#include "lumo/security/p256.h"

#include <gcrypt.h>

namespace lumo::security {
namespace {

constexpr const char *kCurve = "NIST P-256";
constexpr std::uint8_t kUncompressedPrefix = 0x04;

// The host initialises the library at start-up; a program without it (the unit tests) gets
// the same here.
void ensure_library_ready() {
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
  gcry_check_version(nullptr);
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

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

gcry_mpi_t group_order() {
  gcry_ctx_t curve = nullptr;
  if (gcry_mpi_ec_new(&curve, nullptr, kCurve) != 0) return nullptr;
  gcry_mpi_t order = gcry_mpi_ec_get_mpi("n", curve, 1);
  gcry_ctx_release(curve);
  return order;
}

// Owns the library objects of one verification.
struct Objects {
  gcry_sexp_t key = nullptr;
  gcry_sexp_t data = nullptr;
  gcry_sexp_t signature = nullptr;
  gcry_mpi_t r = nullptr;
  gcry_mpi_t s = nullptr;
  ~Objects() {
    gcry_sexp_release(key);
    gcry_sexp_release(data);
    gcry_sexp_release(signature);
    gcry_mpi_release(r);
    gcry_mpi_release(s);
  }
};

}  // namespace

Sha256Digest sha256(ByteSpan bytes) {
  ensure_library_ready();
  Sha256Digest digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data, bytes.size);
  return digest;
}

Sha256Digest sha256_with_byte(ByteSpan bytes, std::size_t offset, std::uint8_t value) {
  if (offset >= bytes.size) return sha256(bytes);
  ensure_library_ready();
  Sha256Digest digest{};
  gcry_md_hd_t md = nullptr;
  if (gcry_md_open(&md, GCRY_MD_SHA256, 0) != 0) return digest;
  gcry_md_write(md, bytes.data, offset);
  gcry_md_write(md, &value, 1);
  gcry_md_write(md, bytes.data + offset + 1, bytes.size - offset - 1);
  const unsigned char *result = gcry_md_read(md, GCRY_MD_SHA256);
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = result[i];
  gcry_md_close(md);
  return digest;
}

P256Check p256_verify(const EccPoint &key, const Sha256Digest &digest, const Coordinate &r, const Coordinate &s) {
  ensure_library_ready();
  std::uint8_t point[1 + 2 * kCoordinateBytes];
  const std::size_t point_size = sec1_encoding(key, point);
  if (point_size == 0) return P256Check::key_not_usable;

  // Made once, kept for the process.
  static const gcry_mpi_t order = group_order();
  if (order == nullptr) return P256Check::invalid;
  Objects o;
  if (gcry_mpi_scan(&o.r, GCRYMPI_FMT_USG, r.data(), r.size(), nullptr) != 0 ||
      gcry_mpi_scan(&o.s, GCRYMPI_FMT_USG, s.data(), s.size(), nullptr) != 0) {
    return P256Check::invalid;
  }
  gcry_mpi_mod(o.r, o.r, order);
  if (gcry_sexp_build(&o.key, nullptr, "(public-key (ecc (curve %s) (q %b)))", kCurve, static_cast<int>(point_size),
                      point) != 0 ||
      gcry_sexp_build(&o.data, nullptr, "(data (flags raw) (value %b))", static_cast<int>(digest.size()),
                      digest.data()) != 0 ||
      gcry_sexp_build(&o.signature, nullptr, "(sig-val (ecdsa (r %M) (s %M)))", o.r, o.s) != 0) {
    return P256Check::invalid;
  }
  const gcry_error_t error = gcry_pk_verify(o.signature, o.data, o.key);
  if (error == 0) return P256Check::valid;
  return gcry_err_code(error) == GPG_ERR_BAD_SIGNATURE ? P256Check::invalid : P256Check::key_invalid;
}

}  // namespace lumo::security
