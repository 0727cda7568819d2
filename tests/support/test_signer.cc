/*
 * Turns seeds into P-256 key pairs and signs digests with them through libgcrypt. A seed is hashed
 * into a private scalar, and the scalar times the generator gives the public point. libgcrypt
 * returns a signature as the numbers r and s only, so sign_digest() has signature_point() rebuild
 * the whole point R, which lets Signature::encode() write it in any of the three forms. curve()
 * and sha256() initialise the library before they use it, and owning pointers release the
 * library's objects even when an exception is thrown.
 */
#include "test_signer.h"

#include <gcrypt.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "secured_frames.h"

namespace its::test::signer {
namespace {

constexpr const char* kCurve = "NIST P-256";

void check(gcry_error_t error, const char* what) {
  if (error != 0) throw std::runtime_error(std::string("libgcrypt: ") + what + ": " + gcry_strerror(error));
}

// libgcrypt must be initialised once per process before use; a host that links it may have
// done so already.
void initialise() {
  static const bool done = [] {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      // The version check also sets up the library's internals, so it has to come before the two
      // control calls below, and secure memory must be turned off before initialisation is
      // declared finished.
      if (gcry_check_version(GCRYPT_VERSION) == nullptr) throw std::runtime_error("libgcrypt: version mismatch");
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
  }();
  (void)done;
}

struct MpiRelease {
  void operator()(gcry_mpi_t m) const { gcry_mpi_release(m); }
};
struct PointRelease {
  void operator()(gcry_mpi_point_t p) const { gcry_mpi_point_release(p); }
};
struct SexpRelease {
  void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
struct ContextRelease {
  void operator()(gcry_ctx_t c) const { gcry_ctx_release(c); }
};
using Mpi = std::unique_ptr<gcry_mpi, MpiRelease>;
using EcPoint = std::unique_ptr<gcry_mpi_point, PointRelease>;
using Sexp = std::unique_ptr<gcry_sexp, SexpRelease>;
using Context = std::unique_ptr<gcry_context, ContextRelease>;

Mpi new_mpi() { return Mpi(gcry_mpi_new(0)); }

Mpi mpi_of(const uint8_t* bytes, size_t size) {
  gcry_mpi_t m = nullptr;
  check(gcry_mpi_scan(&m, GCRYMPI_FMT_USG, bytes, size, nullptr), "mpi_scan");
  return Mpi(m);
}
Mpi mpi_of(const Bytes32& bytes) { return mpi_of(bytes.data(), bytes.size()); }

// Big-endian, left-padded to 32 bytes.
Bytes32 bytes_of(gcry_mpi_t m) {
  Bytes32 out{};
  size_t written = 0;
  unsigned char buffer[32];
  // Printing drops leading zeros, so a 31-byte value is copied to out[1] and out[0] stays 0. A
  // value above 32 bytes does not fit the buffer and check() throws.
  check(gcry_mpi_print(GCRYMPI_FMT_USG, buffer, sizeof buffer, &written, m), "mpi_print");
  std::memcpy(out.data() + (out.size() - written), buffer, written);
  return out;
}

// The curve with its generator and order.
struct Curve {
  Context context;
  EcPoint generator;
  Mpi order;

  Curve() {
    gcry_ctx_t c = nullptr;
    check(gcry_mpi_ec_new(&c, nullptr, kCurve), "mpi_ec_new");
    context.reset(c);
    generator.reset(gcry_mpi_ec_get_point("g", c, 1));
    order.reset(gcry_mpi_ec_get_mpi("n", c, 1));
    if (!generator || !order) throw std::runtime_error("libgcrypt: curve parameters");
  }

  Point affine(gcry_mpi_point_t p) const {
    Mpi x = new_mpi(), y = new_mpi();
    if (gcry_mpi_ec_get_affine(x.get(), y.get(), p, context.get()) != 0)
      throw std::runtime_error("libgcrypt: point at infinity");
    return Point{bytes_of(x.get()), bytes_of(y.get())};
  }

  // u1 * G + u2 * Q
  Point combine(gcry_mpi_t u1, gcry_mpi_t u2, const Point& q) const {
    EcPoint a(gcry_mpi_point_new(0)), b(gcry_mpi_point_new(0)), sum(gcry_mpi_point_new(0));
    EcPoint qp(gcry_mpi_point_new(0));
    Mpi one(gcry_mpi_set_ui(nullptr, 1));
    gcry_mpi_point_set(qp.get(), mpi_of(q.x).get(), mpi_of(q.y).get(), one.get());
    gcry_mpi_ec_mul(a.get(), u1, generator.get(), context.get());
    gcry_mpi_ec_mul(b.get(), u2, qp.get(), context.get());
    gcry_mpi_ec_add(sum.get(), a.get(), b.get(), context.get());
    return affine(sum.get());
  }
};

const Curve& curve() {
  // Comes first because building the static Curve already calls libgcrypt.
  initialise();
  static const Curve c;
  return c;
}

Bytes32 scalar_from_seed(std::string_view seed) {
  const Digest h = sha256(Bytes{}.text(seed));
  const Curve& c = curve();
  Mpi d = mpi_of(h);
  Mpi n_minus_1 = new_mpi();
  gcry_mpi_sub_ui(n_minus_1.get(), c.order.get(), 1);
  // The remainder modulo n - 1, plus 1, gives a scalar from 1 to n - 1, never 0. With n = 7 a hash
  // of 6 would give 1 and a hash of 5 would give 6.
  gcry_mpi_mod(d.get(), d.get(), n_minus_1.get());
  gcry_mpi_add_ui(d.get(), d.get(), 1);
  return bytes_of(d.get());
}

Point public_point_of(const Bytes32& d) {
  const Curve& c = curve();
  EcPoint q(gcry_mpi_point_new(0));
  gcry_mpi_ec_mul(q.get(), mpi_of(d).get(), c.generator.get(), c.context.get());
  return c.affine(q.get());
}

Bytes32 token_value(gcry_sexp_t sexp, const char* name) {
  Sexp token(gcry_sexp_find_token(sexp, name, 0));
  if (!token) throw std::runtime_error(std::string("libgcrypt: no ") + name + " in the signature");
  Mpi value(gcry_sexp_nth_mpi(token.get(), 1, GCRYMPI_FMT_USG));
  return bytes_of(value.get());
}

// R = kG from the verification equation: R = (e / s) G + (r / s) Q, all modulo n.
Point signature_point(const Digest& digest, const Bytes32& r, const Bytes32& s, const Point& q) {
  // From s = (e + r d) / k follows k = (e + r d) / s, and multiplying by G turns d into Q, so R
  // comes out without knowing k.
  const Curve& c = curve();
  const gcry_mpi_t n = c.order.get();
  Mpi w = new_mpi(), u1 = new_mpi(), u2 = new_mpi();
  if (!gcry_mpi_invm(w.get(), mpi_of(s).get(), n)) throw std::runtime_error("libgcrypt: s not invertible");
  gcry_mpi_mulm(u1.get(), mpi_of(digest).get(), w.get(), n);
  gcry_mpi_mulm(u2.get(), mpi_of(r).get(), w.get(), n);
  Point point = c.combine(u1.get(), u2.get(), q);
  // r is x modulo n, and x can reach n or more because the field prime exceeds n, so it is reduced
  // before the comparison.
  Mpi x_mod_n = mpi_of(point.x);
  gcry_mpi_mod(x_mod_n.get(), x_mod_n.get(), n);
  if (gcry_mpi_cmp(x_mod_n.get(), mpi_of(r).get()) != 0) throw std::runtime_error("libgcrypt: R does not give r");
  return point;
}

}  // namespace

Digest sha256(const Bytes& bytes) {
  initialise();
  Digest out{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, out.data(), bytes.data(), bytes.size());
  return out;
}

Bytes to_bytes(const Bytes32& bytes) { return Bytes(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

const char* to_string(PointForm form) {
  switch (form) {
    case PointForm::x_only: return "x only";
    case PointForm::compressed: return "compressed";
    case PointForm::uncompressed: return "uncompressed";
  }
  return "?";
}

uint8_t Point::type(PointForm form) const {
  switch (form) {
    case PointForm::x_only: return 0;
    // The lowest bit of y, in its last byte, picks 2 for even and 3 for odd.
    case PointForm::compressed: return static_cast<uint8_t>(2 + (y[31] & 1));
    case PointForm::uncompressed: return 4;
  }
  throw std::invalid_argument("point form");
}

Bytes Point::encode(PointForm form) const {
  Bytes b = Bytes{}.u8(type(form)).append(to_bytes(x));
  if (form == PointForm::uncompressed) b.append(to_bytes(y));
  return b;
}

Bytes Signature::encode(PointForm r_form, uint8_t algorithm) const {
  const Bytes body = r.encode(r_form).append(to_bytes(s));
  if (algorithm == kEcdsaNistP256WithSha256) return Bytes{}.u8(algorithm).append(body);
  return Bytes{}.u8(algorithm).append(secured::opaque(body));
}

// For algorithm 0 only: 66 bytes, or 98 with an uncompressed R. It must agree with
// Signature::encode(), since sign_message() writes this size into the signed trailer length before
// the signature exists.
size_t signature_size(PointForm r_form) { return 1 + (r_form == PointForm::uncompressed ? 65 : 33) + 32; }

KeyPair::KeyPair(std::string_view seed) : KeyPair(std::string(seed), scalar_from_seed(seed)) {}

// Members are initialised in the order the class declares them, so d_ has to be declared ahead of
// q_, which is computed from it.
KeyPair::KeyPair(std::string seed, const Bytes32& d) : seed_(std::move(seed)), d_(d), q_(public_point_of(d_)) {}

KeyPair KeyPair::from_private_scalar(const Bytes32& d) { return KeyPair(std::string(), d); }

Bytes KeyPair::public_key(PointForm form) const { return Bytes{}.u8(kEcdsaNistP256WithSha256).append(q_.encode(form)); }

Signature KeyPair::sign_digest(const Digest& digest) const {
  initialise();
  const Bytes uncompressed_q = Bytes{}.u8(4).append(to_bytes(q_.x)).append(to_bytes(q_.y));
  gcry_sexp_t raw = nullptr;
  // %b reads an int length and then a pointer from the variable arguments, hence the cast.
  check(gcry_sexp_build(&raw, nullptr, "(private-key(ecc(curve %s)(q %b)(d %M)))", kCurve,
                        static_cast<int>(uncompressed_q.size()), uncompressed_q.data(), mpi_of(d_).get()),
        "private key");
  Sexp key(raw);
  // The rfc6979 flag derives the nonce from key and digest, so the same input gives the same
  // signature on every run. The digest is passed as it is and not hashed again.
  check(gcry_sexp_build(&raw, nullptr, "(data(flags rfc6979)(hash sha256 %b))", static_cast<int>(digest.size()),
                        digest.data()),
        "digest");
  Sexp data(raw);
  check(gcry_pk_sign(&raw, data.get(), key.get()), "pk_sign");
  Sexp result(raw);
  Signature signature;
  const Bytes32 r = token_value(result.get(), "r");
  signature.s = token_value(result.get(), "s");
  // r is not stored: the encoding writes R's x coordinate instead.
  signature.r = signature_point(digest, r, signature.s, q_);
  return signature;
}

}  // namespace its::test::signer
