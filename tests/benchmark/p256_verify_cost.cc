// Times P-256 ECDSA verification with OpenSSL's libcrypto and with libgcrypt, the way a
// dissector verifies a signed frame: p256_verify_cost [verifications per round] [rounds]
//
// Each library makes a key pair and signs a SHA-256 digest. Every verification then starts from
// the bytes a frame carries: the public key as an ECC point (uncompressed 0x04||x||y or
// compressed 0x02/0x03||x; an x coordinate alone is no key), r and s as 32-byte big-endian
// integers. The "imported key" cases import the key once and take only the signature from
// bytes, which is what keeping an imported key per certificate would save. Prints microseconds
// per verification, the median of the rounds. Not a test: never run by ctest.
#define OPENSSL_SUPPRESS_DEPRECATED  // the EC_KEY cases measure OpenSSL's pre-3.0 interface too

#include <gcrypt.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes32 = std::array<std::uint8_t, 32>;

// What a signed frame gives the verifier.
struct SignedDigest {
  std::array<std::uint8_t, 65> uncompressed{};  // 0x04 || x || y
  std::array<std::uint8_t, 33> compressed{};    // 0x02 or 0x03 (y odd) || x
  // The hash itself, which the verifiers take as it is and don't hash again.
  Bytes32 digest{};
  // Both integers keep their leading zeros, so they fill 32 bytes whatever their value.
  Bytes32 r{};
  Bytes32 s{};
};

// Ends the process with status 1, so callers neither release what they hold nor handle a return.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "p256_verify_cost: %s\n", what);
  std::exit(1);
}

// Needs the uncompressed point filled in first. Byte 64 is the last byte of y, and its low bit is
// the parity that the prefix carries: a y ending in 0x37 gives 0x03, one ending in 0x36 gives
// 0x02.
void compress(SignedDigest& sd) {
  sd.compressed[0] = static_cast<std::uint8_t>(0x02 | (sd.uncompressed[64] & 1));
  std::memcpy(&sd.compressed[1], &sd.uncompressed[1], 32);
}

Bytes32 sha256_of(const char* text) {
  Bytes32 digest{};
  // Hashes the characters without the terminating zero. This is libgcrypt's hash, so gcrypt_init
  // has to run before it.
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), text, std::strlen(text));
  return digest;
}

// ---- libgcrypt ----

void gcrypt_init() {
  // This call also initialises libgcrypt, so it comes before any other use of the library. It
  // returns null when the library loaded is older than the header compiled against.
  if (!gcry_check_version(GCRYPT_VERSION)) fail("libgcrypt version mismatch");
  // Has to come before initialisation is declared finished. The only private key libgcrypt handles
  // here is made for this run and dropped after one signature.
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

// Returns a key that the caller releases, or null if the expression can't be built. The %b format
// reads an int length and then a pointer, hence the cast below.
gcry_sexp_t gcrypt_public_key(const std::uint8_t* point, std::size_t length) {
  gcry_sexp_t key = nullptr;
  if (gcry_sexp_build(&key, nullptr, "(public-key (ecc (curve \"NIST P-256\") (q %b)))",
                      static_cast<int>(length), point) != 0)
    return nullptr;
  return key;
}

// Borrows the key and builds the signature and data expressions anew on each call, so the
// "imported key" case still pays for parsing r and s.
bool gcrypt_verify_with_key(gcry_sexp_t key, const SignedDigest& sd) {
  gcry_sexp_t signature = nullptr;
  gcry_sexp_t data = nullptr;
  bool valid = false;
  // The raw flag marks the value as an already computed digest. If either build fails, valid stays
  // false and the releases below get null for whatever was not built, which libgcrypt ignores.
  if (gcry_sexp_build(&signature, nullptr, "(sig-val (ecdsa (r %b) (s %b)))", 32, sd.r.data(), 32,
                      sd.s.data()) == 0 &&
      gcry_sexp_build(&data, nullptr, "(data (flags raw) (value %b))", 32, sd.digest.data()) == 0)
    valid = gcry_pk_verify(signature, data, key) == 0;
  gcry_sexp_release(data);
  gcry_sexp_release(signature);
  return valid;
}

bool gcrypt_verify_from_bytes(const std::uint8_t* point, std::size_t length,
                              const SignedDigest& sd) {
  // Built and released within the call, so the cost of importing the key is part of every
  // verification timed through here.
  gcry_sexp_t key = gcrypt_public_key(point, length);
  bool valid = key && gcrypt_verify_with_key(key, sd);
  gcry_sexp_release(key);
  return valid;
}

// The integer of token `name` in `sexp`, as 32 bytes big-endian.
Bytes32 gcrypt_integer(gcry_sexp_t sexp, const char* name) {
  gcry_sexp_t token = gcry_sexp_find_token(sexp, name, 0);
  // Element 0 of the token is its name and element 1 the number. The unsigned format keeps a value
  // whose top bit is set from being read as negative.
  gcry_mpi_t value = token ? gcry_sexp_nth_mpi(token, 1, GCRYMPI_FMT_USG) : nullptr;
  if (!value) fail("libgcrypt: no integer in the signature");
  Bytes32 out{};
  std::uint8_t buffer[32];
  std::size_t written = 0;
  // Writes the shortest form, without leading zero bytes, and fails if the integer needs more than
  // 32.
  if (gcry_mpi_print(GCRYMPI_FMT_USG, buffer, sizeof buffer, &written, value) != 0)
    fail("libgcrypt: integer too long");
  // Aligns the number to the right: 31 bytes written go to offset 1, and out[0] keeps its zero.
  std::memcpy(out.data() + 32 - written, buffer, written);
  gcry_mpi_release(value);
  gcry_sexp_release(token);
  return out;
}

// Makes a fresh key pair for each call and keeps only the public key and signature; the private
// key is released before returning.
SignedDigest gcrypt_sign(const Bytes32& digest) {
  SignedDigest sd;
  sd.digest = digest;
  gcry_sexp_t parameters = nullptr;
  gcry_sexp_t pair = nullptr;
  if (gcry_sexp_build(&parameters, nullptr, "(genkey (ecc (curve \"NIST P-256\")))") != 0 ||
      gcry_pk_genkey(&pair, parameters) != 0)
    fail("libgcrypt: key generation");
  gcry_sexp_t q = gcry_sexp_find_token(pair, "q", 0);
  std::size_t length = 0;
  // The pointer leads into q's own memory, so q can't be released until the point has been copied.
  const char* point = q ? gcry_sexp_nth_data(q, 1, &length) : nullptr;
  // A length of 65 is the prefix byte and two coordinates of 32 bytes; a compressed point would
  // have 33 and stop here.
  if (!point || length != sd.uncompressed.size()) fail("libgcrypt: public key not uncompressed");
  std::memcpy(sd.uncompressed.data(), point, length);
  compress(sd);

  gcry_sexp_t private_key = gcry_sexp_find_token(pair, "private-key", 0);
  gcry_sexp_t data = nullptr;
  gcry_sexp_t signature = nullptr;
  if (gcry_sexp_build(&data, nullptr, "(data (flags raw) (value %b))", 32, digest.data()) != 0 ||
      gcry_pk_sign(&signature, data, private_key) != 0)
    fail("libgcrypt: signing");
  sd.r = gcrypt_integer(signature, "r");
  sd.s = gcrypt_integer(signature, "s");
  // The tokens found in the pair are expressions of their own, so each needs its own release.
  for (gcry_sexp_t sexp : {parameters, pair, q, private_key, data, signature})
    gcry_sexp_release(sexp);
  return sd;
}

// ---- OpenSSL, EVP (the 3.0 interface) ----

// r and s as the DER the EVP interface takes; the length written, 0 on failure.
int der_signature(const SignedDigest& sd, std::uint8_t (&der)[80]) {
  // The largest result is 72 bytes: two INTEGERs of 2 header bytes and up to 33 content bytes,
  // inside a SEQUENCE with 2 header bytes. The 33rd content byte is the zero that DER puts before
  // a number whose top bit is set.
  ECDSA_SIG* signature = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(sd.r.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(sd.s.data(), 32, nullptr);
  int length = 0;
  // On success the signature owns r and s and frees them with itself. Otherwise they still belong
  // to this function, so only the else branch frees them.
  if (signature && r && s && ECDSA_SIG_set0(signature, r, s) == 1) {
    // i2d_ECDSA_SIG moves the pointer it is given past the bytes written, so it gets a copy.
    std::uint8_t* out = der;
    length = i2d_ECDSA_SIG(signature, &out);
  } else {
    BN_free(r);
    BN_free(s);
  }
  ECDSA_SIG_free(signature);
  return length > 0 ? length : 0;
}

bool evp_verify_with_key(EVP_PKEY* key, const SignedDigest& sd) {
  std::uint8_t der[80];
  // The DER encoding is made on every call, so its cost counts in each EVP case, the imported key
  // included.
  int der_length = der_signature(sd, der);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  // EVP_PKEY_verify gives 1 for a valid signature, 0 for a wrong one and a negative value for an
  // error, so comparing with 1 matters: a plain truth test would accept errors.
  bool valid = der_length > 0 && context && EVP_PKEY_verify_init(context) == 1 &&
               EVP_PKEY_verify(context, der, static_cast<std::size_t>(der_length), sd.digest.data(),
                               sd.digest.size()) == 1;
  EVP_PKEY_CTX_free(context);
  return valid;
}

// Keeps what importing needs that does not depend on the key: the EC key-import context.
class EvpImporter {
 public:
  EvpImporter() : context_(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr)) {
    // Initialised once here, so that each import only has to supply its parameters.
    if (!context_ || EVP_PKEY_fromdata_init(context_) != 1) fail("OpenSSL: EC import context");
  }
  ~EvpImporter() { EVP_PKEY_CTX_free(context_); }
  // A copy would hold the same context, and both destructors would free it.
  EvpImporter(const EvpImporter&) = delete;
  EvpImporter& operator=(const EvpImporter&) = delete;

  // Returns a new key that the caller frees, or null if OpenSSL refuses the point. The point may
  // be in either form, as its first byte tells them apart.
  EVP_PKEY* import(const std::uint8_t* point, std::size_t length) const {
    // The parameter constructor takes a non-const char pointer, so the curve name is copied into
    // an array. The length 0 passed with it means that OpenSSL measures the string itself.
    char group[] = SN_X9_62_prime256v1;
    OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(point),
                                          length),
        OSSL_PARAM_construct_end()};
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(context_, &key, EVP_PKEY_PUBLIC_KEY, parameters) != 1) return nullptr;
    return key;
  }

 private:
  EVP_PKEY_CTX* context_;
};

bool evp_verify_from_bytes(const EvpImporter& importer, const std::uint8_t* point,
                           std::size_t length, const SignedDigest& sd) {
  EVP_PKEY* key = importer.import(point, length);
  // A point that can't be imported counts as an invalid signature, and freeing the null key then
  // does nothing.
  bool valid = key && evp_verify_with_key(key, sd);
  EVP_PKEY_free(key);
  return valid;
}

// The counterpart of gcrypt_sign: it fills the same fields from a key pair made by OpenSSL, so
// either result can go to any of the verifiers.
SignedDigest evp_sign(const Bytes32& digest) {
  SignedDigest sd;
  sd.digest = digest;
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  std::size_t length = 0;
  if (!key ||
      EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, sd.uncompressed.data(),
                                      sd.uncompressed.size(), &length) != 1 ||
      length != sd.uncompressed.size() || sd.uncompressed[0] != 0x04)
    fail("OpenSSL: key generation");
  compress(sd);

  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  std::uint8_t der[80];
  // Goes in as the room in the buffer and comes back as the length of the signature, which is what
  // the decoding below needs.
  std::size_t der_length = sizeof der;
  if (!context || EVP_PKEY_sign_init(context) != 1 ||
      EVP_PKEY_sign(context, der, &der_length, digest.data(), digest.size()) != 1)
    fail("OpenSSL: signing");
  const std::uint8_t* in = der;
  ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(der_length));
  // Pads on the left to exactly 32 bytes and returns 32, or -1 if the number doesn't fit. The
  // numbers read here still belong to the signature, which is therefore freed afterwards.
  if (!signature || BN_bn2binpad(ECDSA_SIG_get0_r(signature), sd.r.data(), 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(signature), sd.s.data(), 32) != 32)
    fail("OpenSSL: signature");
  ECDSA_SIG_free(signature);
  EVP_PKEY_CTX_free(context);
  EVP_PKEY_free(key);
  return sd;
}

// ---- OpenSSL, EC_KEY and ECDSA_do_verify (deprecated since 3.0) ----

bool ec_verify_with_key(const EC_KEY* key, const SignedDigest& sd) {
  // Sets r and s directly, with the same ownership rule as der_signature but no DER step, so this
  // path does less conversion than the EVP one.
  ECDSA_SIG* signature = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(sd.r.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(sd.s.data(), 32, nullptr);
  bool valid = false;
  if (signature && r && s && ECDSA_SIG_set0(signature, r, s) == 1) {
    // Here too only 1 means valid, as -1 reports an error. The cast is needed because the function
    // takes a non-const key.
    valid = ECDSA_do_verify(sd.digest.data(), static_cast<int>(sd.digest.size()), signature,
                            const_cast<EC_KEY*>(key)) == 1;
  } else {
    BN_free(r);
    BN_free(s);
  }
  ECDSA_SIG_free(signature);
  return valid;
}

EC_KEY* ec_import(const EC_GROUP* group, const std::uint8_t* point, std::size_t length) {
  EC_KEY* key = EC_KEY_new();
  // A null group gives a null point, and the test below then stops before using it. This lets main
  // check its group after calling ec_import.
  EC_POINT* q = EC_POINT_new(group);
  bool imported = key && q && EC_KEY_set_group(key, group) == 1 &&
                  EC_POINT_oct2point(group, q, point, length, nullptr) == 1 &&
                  EC_KEY_set_public_key(key, q) == 1;
  // The key holds copies of the group and the point, so q is freed on success as well as on
  // failure.
  EC_POINT_free(q);
  if (!imported) {
    EC_KEY_free(key);
    return nullptr;
  }
  return key;
}

bool ec_verify_from_bytes(const EC_GROUP* group, const std::uint8_t* point, std::size_t length,
                          const SignedDigest& sd) {
  EC_KEY* key = ec_import(group, point, length);
  bool valid = key && ec_verify_with_key(key, sd);
  EC_KEY_free(key);
  return valid;
}

// ---- timing ----

struct Case {
  std::string library;
  std::string what;
  // Every case is called through the same kind of wrapper, which puts the same small overhead on
  // each. The functions refer to main's locals and so must run while those exist.
  std::function<bool()> verify;
};

// Each value is a round's average per verification, so the minimum and maximum are the fastest and
// slowest rounds, not single calls.
struct Timing {
  double median_us;
  double min_us;
  double max_us;
};

Timing time_case(const Case& c, int verifications, int rounds) {
  // An untimed warm-up of a tenth of a round and one more: 2001 calls for 20000 verifications, and
  // still one call for 5.
  for (int i = 0; i < verifications / 10 + 1; ++i)
    if (!c.verify()) fail(("a valid signature failed: " + c.library + ", " + c.what).c_str());
  std::vector<double> per_round;
  for (int round = 0; round < rounds; ++round) {
    int failed = 0;
    auto start = std::chrono::steady_clock::now();
    // Failures are only counted while the clock runs and reported after it stops, so a round that
    // didn't verify everything never yields a time.
    for (int i = 0; i < verifications; ++i) failed += c.verify() ? 0 : 1;
    std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    if (failed) fail(("a valid signature failed: " + c.library + ", " + c.what).c_str());
    per_round.push_back(elapsed.count() / verifications);
  }
  std::sort(per_round.begin(), per_round.end());
  // With an even number of rounds this takes the upper of the two middle values: index 2 of 4. At
  // least one round is needed, which main ensures.
  return {per_round[per_round.size() / 2], per_round.front(), per_round.back()};
}

}  // namespace

int main(int argc, char** argv) {
  // atoi turns text that isn't a number into 0, which the check below rejects along with zero and
  // negative counts.
  int verifications = argc > 1 ? std::atoi(argv[1]) : 20000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (verifications <= 0 || rounds <= 0) fail("usage: p256_verify_cost [verifications] [rounds]");

  // Comes first because both the digest and the signing below use libgcrypt.
  gcrypt_init();
  const Bytes32 digest = sha256_of("signed bytes of a frame");
  // Both libraries sign the same digest, but each with a key pair of its own.
  const SignedDigest by_gcrypt = gcrypt_sign(digest);
  const SignedDigest by_openssl = evp_sign(digest);

  const EvpImporter importer;
  EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
  gcry_sexp_t gcrypt_key =
      gcrypt_public_key(by_gcrypt.uncompressed.data(), by_gcrypt.uncompressed.size());
  EVP_PKEY* evp_key =
      importer.import(by_openssl.uncompressed.data(), by_openssl.uncompressed.size());
  EC_KEY* ec_key = ec_import(group, by_openssl.uncompressed.data(), by_openssl.uncompressed.size());
  // One check covers all four results, before any of them is used for verifying.
  if (!group || !gcrypt_key || !evp_key || !ec_key) fail("importing the public keys");

  using Point = std::pair<const std::uint8_t*, std::size_t>;
  // The result points into the argument, which must outlive it; the callers pass variables that
  // do.
  auto uncompressed = [](const SignedDigest& sd) {
    return Point{sd.uncompressed.data(), sd.uncompressed.size()};
  };
  auto compressed = [](const SignedDigest& sd) {
    return Point{sd.compressed.data(), sd.compressed.size()};
  };
  using Verifier = std::function<bool(Point, const SignedDigest&)>;
  const Verifier gcrypt_from_bytes = [](Point p, const SignedDigest& sd) {
    return gcrypt_verify_from_bytes(p.first, p.second, sd);
  };
  const Verifier evp_from_bytes = [&](Point p, const SignedDigest& sd) {
    return evp_verify_from_bytes(importer, p.first, p.second, sd);
  };
  const Verifier ec_from_bytes = [&](Point p, const SignedDigest& sd) {
    return ec_verify_from_bytes(group, p.first, p.second, sd);
  };

  // Each library accepts both libraries' signatures in both key forms, and rejects a changed
  // digest.
  for (const Verifier* verify : {&gcrypt_from_bytes, &evp_from_bytes, &ec_from_bytes}) {
    for (const SignedDigest* sd : {&by_gcrypt, &by_openssl}) {
      // The copy keeps the key, r and s and differs in one bit of the digest. The unchanged digest
      // is accepted first, which shows that the key imports, so the later rejection comes from the
      // digest and not from an unusable key.
      SignedDigest changed = *sd;
      changed.digest[31] ^= 1;
      if (!(*verify)(uncompressed(*sd), *sd) || !(*verify)(compressed(*sd), *sd) ||
          (*verify)(uncompressed(changed), changed) || (*verify)(compressed(changed), changed))
        fail("cross-check of the two libraries failed");
    }
  }

  // With null the call checks nothing and returns the version of the library loaded at run time,
  // so the table names what was really measured.
  const std::string gcrypt_name = std::string("libgcrypt ") + gcry_check_version(nullptr);
  const std::string evp_name =
      std::string("OpenSSL ") + OpenSSL_version(OPENSSL_VERSION_STRING) + ", EVP";
  const std::string ec_name =
      std::string("OpenSSL ") + OpenSSL_version(OPENSSL_VERSION_STRING) + ", EC_KEY (deprecated)";
  // Each library is timed on the signature it made itself. The last case of each group uses the
  // key imported above, so its difference from the uncompressed case is the cost of importing.
  const std::vector<Case> cases = {
      {gcrypt_name, "from bytes, uncompressed key",
       [&] { return gcrypt_from_bytes(uncompressed(by_gcrypt), by_gcrypt); }},
      {gcrypt_name, "from bytes, compressed key",
       [&] { return gcrypt_from_bytes(compressed(by_gcrypt), by_gcrypt); }},
      {gcrypt_name, "imported key", [&] { return gcrypt_verify_with_key(gcrypt_key, by_gcrypt); }},
      {evp_name, "from bytes, uncompressed key",
       [&] { return evp_from_bytes(uncompressed(by_openssl), by_openssl); }},
      {evp_name, "from bytes, compressed key",
       [&] { return evp_from_bytes(compressed(by_openssl), by_openssl); }},
      {evp_name, "imported key", [&] { return evp_verify_with_key(evp_key, by_openssl); }},
      {ec_name, "from bytes, uncompressed key",
       [&] { return ec_from_bytes(uncompressed(by_openssl), by_openssl); }},
      {ec_name, "from bytes, compressed key",
       [&] { return ec_from_bytes(compressed(by_openssl), by_openssl); }},
      {ec_name, "imported key", [&] { return ec_verify_with_key(ec_key, by_openssl); }},
  };

  std::printf("%d verifications per round, median of %d rounds\n\n", verifications, rounds);
  std::printf("| library | case | µs per verification | fastest round | slowest round |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const Case& c : cases) {
    Timing t = time_case(c, verifications, rounds);
    std::printf("| %s | %s | %.1f | %.1f | %.1f |\n", c.library.c_str(), c.what.c_str(),
                t.median_us, t.min_us, t.max_us);
    // Shows each row as soon as its case is done, even when the output goes to a pipe or file.
    std::fflush(stdout);
  }

  // Comes after the last case has run, since the cases use these keys and the group by reference.
  EC_KEY_free(ec_key);
  EVP_PKEY_free(evp_key);
  gcry_sexp_release(gcrypt_key);
  EC_GROUP_free(group);
  return 0;
}
