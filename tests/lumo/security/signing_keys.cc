/*
 * Makes P-256 keys and ECDSA signatures with libgcrypt and builds certificate encodings from them
 * byte by byte. A SigningKey holds the private key as a libgcrypt expression and the public point
 * as plain coordinates. The small encoders return byte strings that make_certificate joins in
 * order, and it signs what has been written so far before appending the signature. Library errors
 * passed through check, and unreadable certificates, end in std::runtime_error.
 */
#include "signing_keys.h"

#include <gcrypt.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace verify_test {
namespace {

void check(gcry_error_t error, const char *what) {
  if (error != 0) throw std::runtime_error(std::string(what) + ": " + gcry_strerror(error));
}

// The MPI of `token` in `sexp` as 32 big-endian bytes.
Coordinate mpi_bytes(gcry_sexp_t sexp, const char *token) {
  // The token's list holds its name at index 0 and the value at index 1.
  gcry_sexp_t found = gcry_sexp_find_token(sexp, token, 0);
  gcry_mpi_t mpi = gcry_sexp_nth_mpi(found, 1, GCRYMPI_FMT_USG);
  unsigned char buffer[64];
  size_t size = 0;
  check(gcry_mpi_print(GCRYMPI_FMT_USG, buffer, sizeof buffer, &size, mpi), "mpi_print");
  Coordinate out{};
  // Unsigned printing drops leading zero bytes, so the number is aligned to the right: a 31-byte
  // value leaves out[0] at 0. The value must fit 32 bytes, as r and s of P-256 do.
  std::copy(buffer, buffer + size, out.end() - static_cast<std::ptrdiff_t>(size));
  gcry_mpi_release(mpi);
  gcry_sexp_release(found);
  return out;
}

void ensure_library_ready() {
  // Initialization happens once per process, and other code in it may use libgcrypt too. The
  // version check has to come first, as it sets up the library's internals.
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
  gcry_check_version(nullptr);
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

}  // namespace

SigningKey::SigningKey() {
  ensure_library_ready();
  gcry_sexp_t parameters = nullptr;
  gcry_sexp_t pair = nullptr;
  check(gcry_sexp_build(&parameters, nullptr, "(genkey (ecc (curve \"NIST P-256\")))"), "genkey parameters");
  check(gcry_pk_genkey(&pair, parameters), "genkey");
  gcry_sexp_release(parameters);
  gcry_sexp_t q = gcry_sexp_find_token(pair, "q", 0);
  size_t size = 0;
  const char *point = gcry_sexp_nth_data(q, 1, &size);
  if (point == nullptr || size != 65) throw std::runtime_error("unexpected public key");
  // The point is 0x04, then 32 bytes of x and 32 of y. `point` refers to memory inside `q`, so
  // both are copied before `q` is released.
  std::copy(point + 1, point + 33, x_.begin());
  std::copy(point + 33, point + 65, y_.begin());
  gcry_sexp_release(q);
  // The found expression is a new one with its own lifetime, so `pair` can be released. Copies of
  // a SigningKey share it, and the last one frees it through the deleter.
  key_ = std::shared_ptr<void>(gcry_sexp_find_token(pair, "private-key", 0),
                               [](void *p) { gcry_sexp_release(static_cast<gcry_sexp_t>(p)); });
  gcry_sexp_release(pair);
}

EccPoint SigningKey::public_point(std::uint8_t form) const {
  EccPoint point;
  point.x = x_;
  point.type = form;
  // The parity comes from the lowest bit of y's last byte: odd gives 3, even gives 2, whichever of
  // the two was asked for.
  if (form == 2 || form == 3) point.type = static_cast<std::uint8_t>(2 | (y_[31] & 1));
  if (form == 4) point.y = y_;
  return point;
}

EcdsaSignature SigningKey::sign(const Bytes &message) const {
  std::array<std::uint8_t, 32> digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), message.data(), message.size());
  gcry_sexp_t data = nullptr;
  gcry_sexp_t signature = nullptr;
  // The raw flag makes libgcrypt sign the digest as given. No deterministic nonce is asked for, so
  // signing one message twice gives different signatures.
  check(gcry_sexp_build(&data, nullptr, "(data (flags raw) (value %b))", static_cast<int>(digest.size()),
                        digest.data()),
        "data");
  check(gcry_pk_sign(&signature, data, static_cast<gcry_sexp_t>(key_.get())), "sign");
  EcdsaSignature out{mpi_bytes(signature, "r"), mpi_bytes(signature, "s")};
  gcry_sexp_release(data);
  gcry_sexp_release(signature);
  return out;
}

// The top bits of the first byte carry the size: 300 becomes 0x81 0x2C, and 0x4000 becomes 0xC0
// 0x40 0x00. Values must stay below 0x200000, beyond which they would run into those marker bits.
Bytes var_length(std::uint32_t value) {
  if (value < 0x80) return {static_cast<std::uint8_t>(value)};
  if (value < 0x4000) return {static_cast<std::uint8_t>(0x80 | value >> 8), static_cast<std::uint8_t>(value)};
  return {static_cast<std::uint8_t>(0xC0 | value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

void append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

// Writes the low `size` bytes, highest first; be(0x010203, 2) gives 0x02 0x03. `size` may be 8 at
// most.
Bytes be(std::uint64_t value, unsigned size) {
  Bytes out;
  for (unsigned i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

Bytes encode_point(const EccPoint &point) {
  Bytes out{point.type};
  out.insert(out.end(), point.x.begin(), point.x.end());
  if (point.type == 4) out.insert(out.end(), point.y.begin(), point.y.end());
  return out;
}

Bytes encode_signature(const EcdsaSignature &signature, std::uint8_t r_form) {
  EccPoint r;
  // The form is written as given, so a 2 or 3 here says nothing about the parity of the real R.
  r.type = r_form;
  r.x = signature.r;
  r.y.fill(0x5A);  // the verifier takes x only
  Bytes out{0};
  append(out, encode_point(r));
  out.insert(out.end(), signature.s.begin(), signature.s.end());
  return out;
}

Bytes time_start_and_end(std::uint32_t start, std::uint32_t end) {
  Bytes out{1};
  append(out, be(start, 4));
  append(out, be(end, 4));
  return out;
}

Bytes time_end(std::uint32_t end) {
  Bytes out{0};
  append(out, be(end, 4));
  return out;
}

Bytes time_start_and_duration(std::uint32_t start, std::uint16_t duration) {
  Bytes out{2};
  append(out, be(start, 4));
  append(out, be(duration, 2));
  return out;
}

Bytes circle_region(std::int32_t latitude, std::int32_t longitude, std::uint16_t radius) {
  Bytes out{3, 1};
  // The cast keeps the two's complement bits, so -1 is written as four bytes of 0xFF.
  append(out, be(static_cast<std::uint32_t>(latitude), 4));
  append(out, be(static_cast<std::uint32_t>(longitude), 4));
  append(out, be(radius, 2));
  return out;
}

Bytes rectangle_region(std::int32_t north, std::int32_t west, std::int32_t south, std::int32_t east) {
  // The last byte is the length of what follows: one rectangle of four 4-byte values.
  Bytes out{3, 2, 16};
  for (const std::int32_t v : {north, west, south, east}) append(out, be(static_cast<std::uint32_t>(v), 4));
  return out;
}

Bytes polygon_region() {
  Bytes out{3, 3, 24};
  append(out, Bytes(24, 0x01));
  return out;
}

Bytes make_certificate(const CertificateRecipe &recipe, const SigningKey &subject, const SigningKey &issuer) {
  Bytes out{2, recipe.signer_kind};
  if (recipe.signer_kind == 1) out.insert(out.end(), recipe.issuer.begin(), recipe.issuer.end());
  if (recipe.signer_kind == 2) append(out, recipe.nested);
  out.push_back(recipe.subject_type);
  append(out, var_length(static_cast<std::uint32_t>(recipe.name.size())));
  append(out, recipe.name);
  // Attributes are collected apart because their total length has to be written in front of them.
  Bytes attributes{0, recipe.key_algorithm};  // verification key
  if (recipe.key_algorithm == 1) attributes.push_back(0);  // aes 128 ccm
  append(attributes, encode_point(subject.public_point(recipe.key_form)));
  append(attributes, {2, 0xE3});  // assurance level
  append(attributes, {32, 2, 0x24, 0x25});  // its aid list
  append(out, var_length(static_cast<std::uint32_t>(attributes.size())));
  append(out, attributes);
  append(out, var_length(static_cast<std::uint32_t>(recipe.restrictions.size())));
  append(out, recipe.restrictions);
  // The argument is evaluated before append changes `out`, so the signature covers the version
  // through the restrictions and not itself.
  append(out, encode_signature(issuer.sign(out), recipe.r_form));
  return out;
}

HashedId8 id_of(const Bytes &certificate) {
  const auto view = lumo::security::read_certificate({certificate.data(), certificate.size()});
  if (!view) throw std::runtime_error("unreadable certificate");
  return lumo::security::hashed_id8({certificate.data(), certificate.size()}, *view);
}

}  // namespace verify_test
