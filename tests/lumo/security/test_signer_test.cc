// The test signer checked from the outside: what it signs (on libgcrypt) is verified here
// with OpenSSL's libcrypto, over byte ranges found in the encodings themselves rather than
// in the builders' offsets; and tshark decodes its frames of every signer kind cleanly.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sample_messages.h"
#include "signed_frames.h"

namespace {

using namespace its::test;
using namespace its::test::secured;
using signer::Bytes32;

// ---------------------------------------------------------------- OpenSSL

template <auto release>
struct Releaser {
  // The release function is a template argument, so the deleter holds no state. unique_ptr does
  // not call it for a null pointer.
  template <typename T>
  void operator()(T* p) const { release(p); }
};
using Bn = std::unique_ptr<BIGNUM, Releaser<BN_free>>;
using BnCtx = std::unique_ptr<BN_CTX, Releaser<BN_CTX_free>>;
using Group = std::unique_ptr<EC_GROUP, Releaser<EC_GROUP_free>>;
using EcPoint = std::unique_ptr<EC_POINT, Releaser<EC_POINT_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Releaser<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Releaser<EVP_PKEY_CTX_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Releaser<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Releaser<OSSL_PARAM_free>>;
using EcdsaSig = std::unique_ptr<ECDSA_SIG, Releaser<ECDSA_SIG_free>>;

// OPENSSL_free is a macro: the buffer i2d_ECDSA_SIG allocates is released through this.
void free_der(unsigned char* p) { OPENSSL_free(p); }
using Der = std::unique_ptr<unsigned char, Releaser<free_der>>;

// The bytes are read as an unsigned big-endian number.
Bn bn(const uint8_t* bytes, size_t size) { return Bn(BN_bin2bn(bytes, static_cast<int>(size), nullptr)); }
Bn bn(const Bytes& bytes) { return bn(bytes.data(), bytes.size()); }

// Pads with leading zeros to 32 bytes, so that a small number still compares equal to the signer's
// fixed-size encoding.
Bytes bytes_of(const BIGNUM* n) {
  std::vector<uint8_t> out(32);
  BN_bn2binpad(n, out.data(), static_cast<int>(out.size()));
  return Bytes(out);
}

// Takes the half-open range [from, to). Nothing is checked here: the caller must keep from <= to
// <= size.
Bytes slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(std::vector<uint8_t>(b.vec().begin() + static_cast<long>(from), b.vec().begin() + static_cast<long>(to)));
}

Bytes openssl_sha256(const Bytes& b) {
  std::vector<uint8_t> out(32);
  unsigned size = 0;
  EVP_Digest(b.data(), b.size(), out.data(), &size, EVP_sha256(), nullptr);
  return Bytes(out);
}

class P256 {
 public:
  // The context is scratch space that the const methods share, so one object must not be used from
  // several threads at once.
  P256() : group_(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)), ctx_(BN_CTX_new()) {}

  // The pointer belongs to the group and must not be freed.
  const BIGNUM* order() const { return EC_GROUP_get0_order(group_.get()); }

  // The private scalar the seed stands for: SHA-256 of it brought into [1, n - 1].
  Bn scalar_from_seed(const std::string& seed) const {
    // The digest is taken modulo n - 1 and then raised by 1: a remainder of 0 gives 1 and the
    // largest, n - 2, gives n - 1. Zero, which is no valid key, cannot come out.
    Bn d = bn(openssl_sha256(Bytes{}.text(seed)));
    Bn n_minus_1(BN_dup(order()));
    BN_sub_word(n_minus_1.get(), 1);
    BN_mod(d.get(), d.get(), n_minus_1.get(), ctx_.get());
    BN_add_word(d.get(), 1);
    return d;
  }

  EcPoint multiply_generator(const BIGNUM* d) const {
    EcPoint q(EC_POINT_new(group_.get()));
    // The first scalar goes with the generator; the null point and scalar leave the second term
    // out.
    EC_POINT_mul(group_.get(), q.get(), d, nullptr, nullptr, ctx_.get());
    return q;
  }

  // A point in the form 2, 3 or 4; null when it is no point of the curve.
  EcPoint decode(const Bytes& encoded) const {
    EcPoint p(EC_POINT_new(group_.get()));
    // OpenSSL recovers y from the parity for types 2 and 3 and checks that an uncompressed point
    // lies on the curve.
    if (EC_POINT_oct2point(group_.get(), p.get(), encoded.data(), encoded.size(), ctx_.get()) != 1) return nullptr;
    return p;
  }

  Bytes encode(const EC_POINT* p, point_conversion_form_t form) const {
    // 65 bytes hold the longest form; a compressed point is cut to the 33 bytes written.
    std::vector<uint8_t> out(65);
    const size_t size = EC_POINT_point2oct(group_.get(), p, form, out.data(), out.size(), ctx_.get());
    out.resize(size);
    return Bytes(out);
  }

  // EC_POINT_cmp gives 0 for equal, 1 for different and -1 on error, so an error counts as not
  // equal.
  bool equal(const EC_POINT* a, const EC_POINT* b) const { return EC_POINT_cmp(group_.get(), a, b, ctx_.get()) == 0; }

  // ECDSA verification of (r, s) over the digest, through EVP.
  bool verify(const EC_POINT* q, const Bytes& digest, const BIGNUM* r, const BIGNUM* s) const {
    // The builder keeps a pointer to these bytes until OSSL_PARAM_BLD_to_param copies them, so
    // they need a name and must outlive that call.
    const Bytes public_key = encode(q, POINT_CONVERSION_UNCOMPRESSED);
    ParamBld bld(OSSL_PARAM_BLD_new());
    OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, public_key.data(), public_key.size());
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtx from(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_fromdata_init(from.get()) != 1 ||
        EVP_PKEY_fromdata(from.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
      return false;
    Pkey key(raw);
    EcdsaSig sig(ECDSA_SIG_new());
    // ECDSA_SIG_set0 takes ownership of what it is given. The copies leave the caller's r and s to
    // the caller; passing those directly would free them twice.
    ECDSA_SIG_set0(sig.get(), BN_dup(r), BN_dup(s));
    unsigned char* der = nullptr;
    // With `der` null, the call allocates the buffer itself, and der_owner then frees it on
    // return.
    const int der_size = i2d_ECDSA_SIG(sig.get(), &der);
    const Der der_owner(der);
    PkeyCtx verify(EVP_PKEY_CTX_new(key.get(), nullptr));
    // EVP_PKEY_verify takes the digest and does no hashing of its own. It returns 1 for a match, 0
    // for a mismatch and a negative value on error, so just 1 may count as success.
    return EVP_PKEY_verify_init(verify.get()) == 1 &&
           EVP_PKEY_verify(verify.get(), der, static_cast<size_t>(der_size), digest.data(), digest.size()) == 1;
  }

  // R = (e / s) G + (r / s) Q.
  EcPoint signature_point(const EC_POINT* q, const Bytes& digest, const BIGNUM* r, const BIGNUM* s) const {
    // As s = (e + r d) / k, dividing e and r by s gives e/s + (r/s) d = k, and so the sum of the
    // two products is kG. s must have an inverse modulo n; signature_holds calls this only after
    // verify has accepted the signature.
    Bn w(BN_mod_inverse(nullptr, s, order(), ctx_.get()));
    Bn u1(BN_new()), u2(BN_new());
    BN_mod_mul(u1.get(), bn(digest).get(), w.get(), order(), ctx_.get());
    BN_mod_mul(u2.get(), r, w.get(), order(), ctx_.get());
    EcPoint out(EC_POINT_new(group_.get()));
    EC_POINT_mul(group_.get(), out.get(), u1.get(), q, u2.get(), ctx_.get());
    return out;
  }

  // A coordinate runs up to the field prime, which is a little larger than the order n, so an x of
  // n + 5 becomes 5. ECDSA's r is this reduced value.
  Bn reduced(const Bytes& x) const {
    Bn r = bn(x);
    BN_nnmod(r.get(), r.get(), order(), ctx_.get());
    return r;
  }

 private:
  Group group_;
  BnCtx ctx_;
};

const P256& p256() {
  // Built on first use and shared by the tests after that.
  static const P256 curve;
  return curve;
}

// ---------------------------------------------------------------- reading what the signer wrote

size_t point_size(uint8_t type) { return type == 4 ? 65 : 33; }

// A signature of algorithm 0 at `at`, checked against the key and the digest: r is R's x
// modulo n, and R itself is the point the verification equation gives.
::testing::AssertionResult signature_holds(const Bytes& encoding, size_t at, const EC_POINT* key, const Bytes& digest) {
  // Only algorithm 0 has the fixed layout that the slices below rely on.
  if (encoding[at] != 0) return ::testing::AssertionFailure() << "algorithm " << int(encoding[at]);
  const uint8_t type = encoding[at + 1];
  // point_size takes any type but 4 for 33 bytes, so unknown types have to be refused before the
  // sizes are used.
  if (type != 0 && type != 2 && type != 3 && type != 4) return ::testing::AssertionFailure() << "R type " << int(type);
  // For an x-only R at 0 the point is bytes 1 to 33 and s is 34 to 65; an uncompressed R moves s
  // to 66 to 97.
  const Bytes r_point = slice(encoding, at + 1, at + 1 + point_size(type));
  const Bytes r_x = slice(r_point, 1, 33);
  const Bytes s = slice(encoding, at + 1 + point_size(type), at + 1 + point_size(type) + 32);
  const Bn r = p256().reduced(r_x);
  // This check sees r and s alone. It says nothing about the y or the parity written with R, which
  // is why R is worked out again below.
  if (!p256().verify(key, digest, r.get(), bn(s).get())) return ::testing::AssertionFailure() << "OpenSSL rejects it";
  const EcPoint expected_r = p256().signature_point(key, digest, r.get(), bn(s).get());
  const Bytes expected = p256().encode(expected_r.get(), POINT_CONVERSION_UNCOMPRESSED);
  // Compared before any reduction: the encoding has to carry R's full x, not r modulo n.
  if (slice(expected, 1, 33) != r_x) return ::testing::AssertionFailure() << "R's x is not that of kG";
  // An x-only R has no y to compare. For types 2 and 3 decoding brings in the parity, for type 4
  // the whole y.
  if (type != 0) {
    const EcPoint written = p256().decode(r_point);
    if (!written) return ::testing::AssertionFailure() << "R is no point of the curve";
    if (!p256().equal(written.get(), expected_r.get())) return ::testing::AssertionFailure() << "R is not kG";
  }
  return ::testing::AssertionSuccess();
}

// The public key the seed stands for, derived here.
EcPoint key_of(const std::string& seed) { return p256().multiply_generator(p256().scalar_from_seed(seed).get()); }

// Algorithm, R, s: 66 bytes, or 98 with an uncompressed R.
size_t written_signature_size(PointForm r_form) { return r_form == PointForm::uncompressed ? 98 : 66; }

// The certificate's signature is the last thing in it.
size_t certificate_signature_at(const Bytes& encoding, PointForm r_form) {
  // Counting from the end needs no parsing of the fields before it: a 200-byte certificate with an
  // x-only R has its signature at 134.
  return encoding.size() - written_signature_size(r_form);
}

Bytes hashed_id8_of(const Bytes& encoding, PointForm r_form) {
  const size_t at = certificate_signature_at(encoding, r_form);
  // Keeps everything through the algorithm byte, replaces R's type by 0 and copies R's x, the 32
  // bytes from at + 2. The next line goes on at s, which leaves out a written y.
  Bytes canonical = slice(encoding, 0, at + 1).u8(0).append(slice(encoding, at + 2, at + 34));
  canonical.append(slice(encoding, at + 1 + point_size(encoding[at + 1]), encoding.size()));
  const Bytes digest = openssl_sha256(canonical);
  // The id is the last 8 of the digest's 32 bytes.
  return slice(digest, 24, 32);
}

Bytes big_endian(uint64_t v) { return Bytes{}.u64(v); }

// ---------------------------------------------------------------- keys

TEST(TestSigner, KeysComeFromTheSeedAsOpenSslDerivesThem) {
  for (const char* seed : {"root", "authority", "ticket", ""}) {
    SCOPED_TRACE(seed);
    const signer::KeyPair key(seed);
    // The scalar is compared before the point, so a failure tells whether the derivation from the
    // seed or the curve arithmetic differs.
    EXPECT_EQ(signer::to_bytes(key.private_scalar()), bytes_of(p256().scalar_from_seed(seed).get()));
    const EcPoint q = key_of(seed);
    const Bytes uncompressed = p256().encode(q.get(), POINT_CONVERSION_UNCOMPRESSED);
    EXPECT_EQ(key.public_point().encode(PointForm::uncompressed), uncompressed);
    // OpenSSL's compressed form is the envelope's type 2 or 3 with the same x.
    EXPECT_EQ(key.public_point().encode(PointForm::compressed), p256().encode(q.get(), POINT_CONVERSION_COMPRESSED));
    // The x-only form is type 0 and the same 32 bytes of x; the public key puts an algorithm byte
    // of 0 in front of the point.
    EXPECT_EQ(key.public_point().encode(PointForm::x_only), Bytes{0x00}.append(slice(uncompressed, 1, 33)));
    EXPECT_EQ(key.public_key(PointForm::compressed), Bytes{0x00}.append(key.public_point().encode(PointForm::compressed)));
  }
  EXPECT_FALSE(signer::KeyPair("a").public_point() == signer::KeyPair("b").public_point());
}

TEST(TestSigner, SignaturesAreDeterministicAndVerifyWithOpenSsl) {
  const signer::KeyPair key("ticket");
  const EcPoint q = key_of("ticket");
  const Bytes message = Bytes{}.text("a message");
  const Bytes digest = openssl_sha256(message);
  EXPECT_EQ(signer::to_bytes(signer::sha256(message)), digest);
  const signer::Signature a = key.sign(message);
  const signer::Signature b = key.sign(message);
  // Compared with an uncompressed R, so that y counts too.
  EXPECT_EQ(a.encode(PointForm::uncompressed), b.encode(PointForm::uncompressed));
  EXPECT_NE(key.sign(Bytes{}.text("another message")).encode(PointForm::x_only), a.encode(PointForm::x_only));
  for (PointForm form : signer::kPointForms) {
    SCOPED_TRACE(signer::to_string(form));
    const Bytes encoded = a.encode(form);
    EXPECT_EQ(encoded.size(), signer::signature_size(form));
    EXPECT_TRUE(signature_holds(encoded, 0, q.get(), digest));
    // A digest of a text one letter off and a key of another seed must both fail, which shows that
    // signature_holds can say no.
    EXPECT_FALSE(signature_holds(encoded, 0, q.get(), openssl_sha256(Bytes{}.text("a messagf"))));
    EXPECT_FALSE(signature_holds(encoded, 0, key_of("authority").get(), digest));
  }
}

// The nonce is that of RFC 6979 (so that signatures do not change with the library's
// version): its example for P-256 and SHA-256, message "sample".
TEST(TestSigner, NonceIsTheRfc6979One) {
  // Expects 64 hex digits: the copy into the 32-byte array has no bound of its own.
  const auto scalar = [](const char* hex) {
    Bytes32 out{};
    const Bytes b = Bytes::hex(hex);
    std::copy(b.vec().begin(), b.vec().end(), out.begin());
    return out;
  };
  const signer::KeyPair key =
      signer::KeyPair::from_private_scalar(scalar("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721"));
  // The public key is checked first, so a misread scalar shows up here and not as a wrong nonce.
  EXPECT_EQ(signer::to_bytes(key.public_point().x),
            Bytes::hex("60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"));
  EXPECT_EQ(signer::to_bytes(key.public_point().y),
            Bytes::hex("7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299"));
  const signer::Signature sig = key.sign(Bytes{}.text("sample"));
  // The nonce k decides R = kG, so an equal x of R, and an equal s with the same key and message,
  // pin the nonce.
  EXPECT_EQ(signer::to_bytes(sig.r.x), Bytes::hex("EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"));
  EXPECT_EQ(signer::to_bytes(sig.s), Bytes::hex("F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8"));
}

// ---------------------------------------------------------------- certificates

struct CertificateCase {
  const char* name;
  Certificate certificate;
  // The form of R in the certificate's own signature. It gives the signature's size and with it
  // the place where it starts, so it must match how the certificate was built.
  PointForm signature_form;
  std::string issuer_seed;  // empty: self-signed
  // The id expected in the certificate; 0 for a self-signed one, where it is not compared.
  uint64_t named_issuer;
};

// The plain test certificates, then variants that each change the form of a point or the validity.
// The seeds "t2" to "t5" and "r2" give the variants keys of their own.
std::vector<CertificateCase> certificate_cases() {
  Subject compressed_r = ticket_subject();
  compressed_r.signature_form = PointForm::compressed;
  Subject uncompressed_r = ticket_subject();
  uncompressed_r.signature_form = PointForm::uncompressed;
  uncompressed_r.key_form = PointForm::uncompressed;
  Subject duration = ticket_subject();
  // The start lies a day back. The end stays 0 because the duration takes its place in this form,
  // and the empty last member sets no region.
  duration.validity = {Validity::Form::start_and_duration, kNow - kDay, 0, 0x2007, {}};
  Subject end_only = root_subject();
  end_only.validity = {Validity::Form::end, 0, kNow + kDay, 0, {}};
  Subject expired = ticket_subject();
  expired.validity = expired_validity();
  const Certificate& authority = test_authority();
  return {
      {"root", test_root(), PointForm::x_only, "", 0},
      {"authority", test_authority(), PointForm::x_only, "root", test_root().hashed_id8},
      {"ticket", test_ticket(), PointForm::x_only, "authority", authority.hashed_id8},
      {"ticket, R compressed", issued_by(authority, compressed_r, signer::KeyPair("t2")), PointForm::compressed,
       "authority", authority.hashed_id8},
      {"ticket, R and key uncompressed", issued_by(authority, uncompressed_r, signer::KeyPair("t3")),
       PointForm::uncompressed, "authority", authority.hashed_id8},
      {"ticket, start and duration", issued_by(authority, duration, signer::KeyPair("t4")), PointForm::x_only,
       "authority", authority.hashed_id8},
      {"root, end only", self_signed(end_only, signer::KeyPair("r2")), PointForm::x_only, "", 0},
      {"expired ticket", issued_by(authority, expired, signer::KeyPair("t5")), PointForm::x_only, "authority",
       authority.hashed_id8},
  };
}

TEST(SignedCertificates, SignatureHoldsForTheIssuerKeyOverVersionUpToTheSignature) {
  for (const CertificateCase& c : certificate_cases()) {
    SCOPED_TRACE(c.name);
    const Bytes& e = c.certificate.encoding;
    EXPECT_EQ(e[0], 2);  // version
    const size_t at = certificate_signature_at(e, c.signature_form);
    // Two separate ways to the same place: counted back from the end here, recorded by the builder
    // there.
    EXPECT_EQ(at, c.certificate.signature_at);
    // A self-signed certificate is checked with the key of its own seed.
    const std::string issuer_seed = c.issuer_seed.empty() ? c.certificate.key.seed() : c.issuer_seed;
    if (c.issuer_seed.empty()) {
      EXPECT_EQ(e[1], 0);  // self
    } else {
      EXPECT_EQ(e[1], 1);  // digest of the issuer
      EXPECT_EQ(slice(e, 2, 10), big_endian(c.named_issuer));
    }
    // The signed part stops right before the signature's algorithm byte. Messages differ: theirs
    // takes in the trailer type byte.
    const Bytes digest = openssl_sha256(slice(e, 0, at));
    EXPECT_TRUE(signature_holds(e, at, key_of(issuer_seed).get(), digest));
    // The "?" makes a seed that no certificate here uses, so its key must not fit.
    EXPECT_FALSE(signature_holds(e, at, key_of(c.certificate.key.seed() + "?").get(), digest));
  }
}

TEST(SignedCertificates, HashedId8IsTheLastBytesOfSha256WithRWrittenXOnly) {
  for (const CertificateCase& c : certificate_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(big_endian(c.certificate.hashed_id8), hashed_id8_of(c.certificate.encoding, c.signature_form));
  }
  // With an x-only R the digest is over the encoding as it stands.
  const Bytes& root = test_root().encoding;
  EXPECT_EQ(big_endian(test_root().hashed_id8), slice(openssl_sha256(root), 24, 32));
}

// The verification key attribute carries the subject's public key as OpenSSL derives it from
// the seed, in the subject's key form.
TEST(SignedCertificates, VerificationKeyIsTheSubjectsPublicKey) {
  for (const CertificateCase& c : certificate_cases()) {
    SCOPED_TRACE(c.name);
    const EcPoint q = key_of(c.certificate.key.seed());
    const Bytes& e = c.certificate.encoding;
    bool found = false;
    // The cases do not record their key form, so either encoding counts as a match.
    for (auto form : {POINT_CONVERSION_COMPRESSED, POINT_CONVERSION_UNCOMPRESSED}) {
      // The attribute is looked for as a run of bytes: its type 0, algorithm 0, then the point.
      // With 33 or 65 bytes of point behind them, a chance match is out of the question.
      const Bytes attribute = Bytes{0x00, 0x00}.append(p256().encode(q.get(), form));
      const auto& v = e.vec();
      found = found || std::search(v.begin(), v.end(), attribute.vec().begin(), attribute.vec().end()) != v.end();
    }
    EXPECT_TRUE(found);
  }
}

TEST(SignedCertificates, WrongIssuerNamesOneKeyAndIsSignedWithAnother) {
  const Certificate& authority = test_authority();
  const Certificate wrong = issued_by(authority.hashed_id8, signer::KeyPair("impostor"), ticket_subject(),
                                      signer::KeyPair("ticket"));
  const Bytes& e = wrong.encoding;
  // The issuer's id follows the version and the signer type, so it fills bytes 2 to 9.
  EXPECT_EQ(slice(e, 2, 10), big_endian(authority.hashed_id8));
  const Bytes digest = openssl_sha256(slice(e, 0, certificate_signature_at(e, PointForm::x_only)));
  // The named authority's key must fail and the impostor's must hold: the signature is sound in
  // itself, just not by the issuer it names.
  EXPECT_FALSE(signature_holds(e, wrong.signature_at, key_of("authority").get(), digest));
  EXPECT_TRUE(signature_holds(e, wrong.signature_at, key_of("impostor").get(), digest));
}

// ---------------------------------------------------------------- messages

constexpr size_t kSecuredAt = 14 + 4;  // behind the Ethernet and basic headers

Bytes cam_inner_packet() { return tsb_single_hop(2, Bytes{0x07, 0xd1, 0x00, 0x00}.append(samples::rsu_cam())); }

// Issuer first, signer last: the messages verify with the ticket's key. The root is not part of
// it.
std::vector<Certificate> chain() { return {test_authority(), test_ticket()}; }

// The signed bytes and the signature, read from the frame's end: the signature closes the
// frame unless `after` bytes of trailer fields follow it.
::testing::AssertionResult message_signature_holds(const Bytes& frame, PointForm r_form, const EC_POINT* key,
                                                   size_t after = 0) {
  // In a 300-byte frame with 5 bytes after an x-only signature, it starts at 300 - 5 - 66 = 229,
  // and byte 228 must be the trailer field type.
  const size_t at = frame.size() - after - written_signature_size(r_form);
  if (frame[at - 1] != 1) return ::testing::AssertionFailure() << "no signature trailer field before the signature";
  // The Ethernet and basic headers are outside the signature, and the field type at at - 1 is
  // inside.
  return signature_holds(frame, at, key, openssl_sha256(slice(frame, kSecuredAt, at)));
}

TEST(SignedMessages, SignatureHoldsOverVersionUpToTheSignatureFieldType) {
  const EcPoint ticket_key = key_of("ticket");
  for (SignerKind kind : {SignerKind::digest, SignerKind::certificate, SignerKind::chain}) {
    for (PointForm form : signer::kPointForms) {
      SCOPED_TRACE(testing::Message() << to_string(kind) << ", R " << signer::to_string(form));
      MessageOptions options;
      options.signer = kind;
      options.r_form = form;
      const SignedMessage m = sign_message(cam_inner_packet(), chain(), options);
      const Bytes frame = m.frame();
      EXPECT_EQ(frame[kSecuredAt], 2);
      EXPECT_TRUE(message_signature_holds(frame, form, ticket_key.get()));
      // The authority's key serves as the counterexample, so the check above cannot pass for just
      // any key.
      EXPECT_FALSE(message_signature_holds(frame, form, key_of("authority").get()));
      // The builder's own idea of the signed range must agree with the one found from the end of
      // the frame.
      EXPECT_EQ(m.signed_bytes(), slice(frame, kSecuredAt, kSecuredAt + m.trailer_type_at + 1));
      EXPECT_EQ(signer::to_bytes(m.digest), openssl_sha256(m.signed_bytes()));
    }
  }
}

// Trailer fields ahead of the signature are signed, those behind it are not.
TEST(SignedMessages, TrailerFieldsBeforeTheSignatureAreSignedAndThoseAfterAreNot) {
  const Bytes field = Bytes{0x02, 0x03, 0xaa, 0xbb, 0xcc};  // recipient info: length 3, three bytes
  MessageOptions options;
  options.trailer_fields_before = field;
  options.trailer_fields_after = field;
  const SignedMessage m = sign_message(cam_inner_packet(), chain(), options);
  const Bytes frame = m.frame();
  const EcPoint key = key_of("ticket");
  EXPECT_TRUE(message_signature_holds(frame, PointForm::x_only, key.get(), field.size()));
  // The first field ends right where the signature's type byte stands.
  EXPECT_EQ(slice(frame, kSecuredAt + m.trailer_type_at - field.size(), kSecuredAt + m.trailer_type_at), field);
  // The trailer length counts all three fields.
  EXPECT_EQ(frame[kSecuredAt + m.trailer_at], field.size() + 1 + 66 + field.size());

  Bytes changed_after = frame;
  // This flips the frame's last byte, which belongs to the field behind the signature, so the
  // signature must still hold.
  changed_after[frame.size() - 1] ^= 1;
  EXPECT_TRUE(message_signature_holds(changed_after, PointForm::x_only, key.get(), field.size()));
  Bytes changed_before = frame;
  // The byte before the signature's type is the last content byte of the first field. Its lengths
  // stay intact, so the signature is found in the same place and fails through the digest.
  changed_before[kSecuredAt + m.trailer_type_at - 1] ^= 1;
  EXPECT_FALSE(message_signature_holds(changed_before, PointForm::x_only, key.get(), field.size()));
}

TEST(SignedMessages, EveryFlippedBitBreaksTheSignature) {
  const EcPoint key = key_of("ticket");
  for (PointForm form : signer::kPointForms) {
    MessageOptions options;
    options.r_form = form;
    const SignedMessage m = sign_message(cam_inner_packet(), chain(), options);
    for (Place place : {Place::generation_time, Place::payload, Place::trailer_length, Place::trailer_type,
                        Place::signature_r, Place::signature_s}) {
      SCOPED_TRACE(testing::Message() << to_string(place) << ", R " << signer::to_string(form));
      const Bytes frame = frame_with_bit_flipped(m, place);
      const Bytes intact = m.frame();
      size_t differing = 0;
      for (size_t i = 0; i < frame.size(); ++i) differing += frame[i] != intact[i];
      // Exactly one byte may differ, so that the failure below comes from the flip at this place
      // and from nothing else.
      EXPECT_EQ(differing, 1u);
      // The trailer type no longer says "signature": read the signature where it was.
      Bytes with_type_restored = frame;
      with_type_restored[kSecuredAt + m.trailer_type_at] = 1;
      // The digest is over the flipped frame, not the restored copy, so a flip in the trailer type
      // still changes it. Flips in R and s leave the digest alone and change the signature read.
      const Bytes digest = openssl_sha256(slice(frame, kSecuredAt, kSecuredAt + m.signature_at));
      EXPECT_FALSE(signature_holds(with_type_restored, kSecuredAt + m.signature_at, key.get(), digest));
    }
  }
}

TEST(SignedMessages, FlippedPlacesLieWhereTheyAreNamed) {
  const SignedMessage m = sign_message(cam_inner_packet(), chain());
  const Bytes& s = m.secured;
  // Generation time: the header field of type 0 whose 8 bytes hold kGenerationTime.
  EXPECT_EQ(s[m.generation_time_at - 1], 0);
  EXPECT_EQ(slice(s, m.generation_time_at, m.generation_time_at + 8), Bytes{}.u64(kGenerationTime));
  EXPECT_EQ(slice(s, m.payload_at, m.payload_at + m.payload_size), cam_inner_packet());
  // Both places are the last byte of their number. With the default x-only R, s fills the final 32
  // bytes, so R's x ends at size - 33.
  EXPECT_EQ(offset_of(m, Place::signature_s), s.size() - 1);
  EXPECT_EQ(offset_of(m, Place::signature_r), s.size() - 1 - 32);
}

// Algorithms without a layout: the signature is still made with the key, but written as a
// length and bytes.
TEST(SignedMessages, UnsupportedAlgorithmIsWrittenAsLengthAndBytes) {
  for (uint8_t algorithm : {uint8_t{1}, uint8_t{240}}) {
    SCOPED_TRACE(int(algorithm));
    MessageOptions options;
    options.signature_algorithm = algorithm;
    const SignedMessage m = sign_message(cam_inner_packet(), chain(), options);
    const Bytes& s = m.secured;
    EXPECT_EQ(s[m.signature_at], algorithm);
    // The length counts the point and s, 33 + 32 = 65, without the algorithm byte or itself.
    EXPECT_EQ(s[m.signature_at + 1], 33 + 32);  // R x only, s
    EXPECT_EQ(m.signature_at + 2 + 33 + 32, s.size());
    // Puts algorithm 0 in place of the algorithm and length bytes, which gives the layout that
    // signature_holds reads; the signature still starts at the same offset.
    Bytes as_algorithm_0 = slice(s, 0, m.signature_at).u8(0).append(slice(s, m.signature_at + 2, s.size()));
    // The digest comes from the packet as written. The algorithm byte lies behind the signed
    // bytes, so changing it does not affect the signature.
    EXPECT_TRUE(signature_holds(as_algorithm_0, m.signature_at, key_of("ticket").get(),
                                openssl_sha256(slice(s, 0, m.trailer_type_at + 1))));
  }
}

// The two packets come from separate calls, so a random nonce or the current time anywhere in the
// signing would make them differ.
TEST(SignedMessages, SameInputsGiveTheSameBytes) {
  MessageOptions options;
  options.signer = SignerKind::chain;
  options.r_form = PointForm::compressed;
  EXPECT_EQ(sign_message(cam_inner_packet(), chain(), options).secured,
            sign_message(cam_inner_packet(), chain(), options).secured);
}

// ---------------------------------------------------------------- as tshark decodes them

NamedFrames decoded_frames() {
  NamedFrames frames;
  for (SignerKind kind : {SignerKind::digest, SignerKind::certificate, SignerKind::chain}) {
    for (PointForm form : signer::kPointForms) {
      MessageOptions options;
      options.signer = kind;
      options.r_form = form;
      // The tests below look frames up by this text, for instance "digest, R x only", so the
      // wording here and there must stay the same.
      frames.push_back({std::string(to_string(kind)) + ", R " + signer::to_string(form),
                        sign_message(cam_inner_packet(), chain(), options).frame()});
    }
  }
  for (uint8_t algorithm : {uint8_t{1}, uint8_t{240}}) {
    MessageOptions options;
    options.signature_algorithm = algorithm;
    frames.push_back({"algorithm " + std::to_string(algorithm), sign_message(cam_inner_packet(), chain(), options).frame()});
  }
  // Certificates whose key or signature has an algorithm without a layout of its own.
  for (uint8_t algorithm : {uint8_t{1}, uint8_t{240}}) {
    Subject s = ticket_subject();
    // Key and signature both get the algorithm, so the decoder has to get past two parts it has no
    // layout for within one certificate.
    s.key_algorithm = algorithm;
    s.signature_algorithm = algorithm;
    MessageOptions options;
    options.signer = SignerKind::certificate;
    frames.push_back({"certificate of algorithm " + std::to_string(algorithm),
                      sign_message(cam_inner_packet(), {issued_by(test_authority(), s, signer::KeyPair("t6"))}, options)
                          .frame()});
  }
  Subject s = ticket_subject();
  s.validity = {Validity::Form::start_and_duration, kNow - kDay, 0, 0x2007, circular_region(488566000, 23522000, 5000)};
  s.signature_form = PointForm::uncompressed;
  MessageOptions options;
  options.signer = SignerKind::certificate;
  frames.push_back({"certificate with start and duration",
                    sign_message(cam_inner_packet(), {issued_by(test_authority(), s, signer::KeyPair("t4"))}, options)
                        .frame()});
  return frames;
}

std::string hex_id(uint64_t id) {
  // Holds "0x", 16 digits padded with zeros, and the closing null: 2 + 16 + 1 = 19.
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(id));
  return text;
}

const Decoded& decoded() {
  // The frames are decoded once, at the first call, and the tests share the result.
  static const Decoded d = decode_named(decoded_frames(), {{"lumo", "kest", "cam"}});
  return d;
}

TEST(SignedFramesDecode, EverySignerKindDecodesDownToTheCamWithNoMalformedMark) {
  // The frames are built again just for their names; what is checked comes from the shared
  // decoding.
  for (const auto& named : decoded_frames()) {
    const Frame& f = decoded()[named.name];
    SCOPED_TRACE(testing::Message() << named.name << "\n" << f.dump());
    EXPECT_FALSE(f.malformed());
    EXPECT_FIELD(f, "cam.stationID", "9001");
    EXPECT_COLUMNS(f, "CAM", "CAM StationID: 9001[Secured]");
    EXPECT_HAS_FIELD(f, "lumo.st");
  }
}

TEST(SignedFramesDecode, SignerInfoAndSignatureShowWhatWasSigned) {
  const struct {
    const char* frame;
    const char* signer;
    // A compressed R is type 2 or 3 depending on the parity of its y, so the type is given as a
    // range; the other two forms allow one value.
    uint8_t r_type_min, r_type_max;
  } cases[] = {
      {"digest, R x only", "1", 0, 0},
      {"certificate, R compressed", "2", 2, 3},
      {"chain, R uncompressed", "3", 4, 4},
  };
  for (const auto& c : cases) {
    const Frame& f = decoded()[c.frame];
    SCOPED_TRACE(f.dump());
    const auto kinds = f.find_all("lumo.sh.signinfotype");
    ASSERT_FALSE(kinds.empty());
    // Certificates inside the message have signer types of their own, so only the first one found
    // belongs to the message.
    EXPECT_EQ(kinds.front()->show, c.signer);
    const Field* trailer = f.find("lumo.st");
    ASSERT_TRUE(trailer);
    // Searched within the trailer, because the certificates' keys and signatures carry point types
    // as well.
    const Field* type = trailer->find("lumo.st.eccpointtype");
    ASSERT_TRUE(type);
    EXPECT_GE(std::stoi(type->show), c.r_type_min);
    EXPECT_LE(std::stoi(type->show), c.r_type_max);
  }
  // The digest signer names the ticket.
  EXPECT_SHOWNAME(decoded()["digest, R x only"], "lumo.sh.hashedid8", "HashedId8: " + hex_id(test_ticket().hashed_id8));
  // A chain shows the authority and then the ticket, each naming its issuer.
  const auto issuers = decoded()["chain, R x only"].find_all("lumo.sh.hashedid8");
  // Stops the test on a different count, as both entries are indexed next.
  ASSERT_EQ(issuers.size(), 2u);
  EXPECT_EQ(issuers[0]->showname, "HashedId8: " + hex_id(test_root().hashed_id8));
  EXPECT_EQ(issuers[1]->showname, "HashedId8: " + hex_id(test_authority().hashed_id8));
}

}  // namespace
