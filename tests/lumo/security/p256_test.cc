/*
 * Checks importing P-256 public keys, verifying ECDSA signatures with them, and SHA-256 over split
 * input. A SigningKey makes real signatures and hands out its public point in the form asked for;
 * P256Key imports that point once and p256_verify then uses it with a digest, r and s. The results
 * keep three failures apart: a key that cannot be used, a key that is wrong, and a signature that
 * does not match.
 */
#include <gtest/gtest.h>

#include <utility>

#include "lumo/security/p256.h"
#include "signing_keys.h"

namespace {

using namespace lumo::security;
using namespace verify_test;

TEST(P256Key, ImportByPointForm) {
  const SigningKey key;
  EccPoint off_curve = key.public_point(4);
  // Changing one bit of y leaves the form and x intact, so the import has to notice that the point
  // is not on the curve.
  off_curve.y[31] ^= 1;
  EccPoint opaque = key.public_point(4);
  opaque.type = 1;
  struct Case {
    const char *name;
    EccPoint point;
    P256Check expected;
  };
  const Case cases[] = {
      {"compressed", key.public_point(2), P256Check::valid},
      {"uncompressed", key.public_point(4), P256Check::valid},
      {"x coordinate only", key.public_point(0), P256Check::key_not_usable},
      {"type without a layout", opaque, P256Check::key_not_usable},
      {"uncompressed, off the curve", off_curve, P256Check::key_invalid},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(P256Key(c.point).status(), c.expected);
  }
}

// One imported key verifies any number of signatures, and keeps doing so when moved, as it
// is when the store's records move.
TEST(P256Key, ImportedOnceVerifiesManyAndMoves) {
  const SigningKey signer;
  const Bytes first{1, 2, 3};
  const Bytes second{4, 5, 6};
  const EcdsaSignature first_signature = signer.sign(first);
  const EcdsaSignature second_signature = signer.sign(second);
  const Sha256Digest first_digest = sha256({first.data(), first.size()});
  const Sha256Digest second_digest = sha256({second.data(), second.size()});

  P256Key key(signer.public_point(2));
  EXPECT_EQ(p256_verify(key, first_digest, first_signature.r, first_signature.s), P256Check::valid);
  EXPECT_EQ(p256_verify(key, second_digest, second_signature.r, second_signature.s), P256Check::valid);
  // A good signature over the other message: the key is fine, so the answer is invalid and not one
  // of the key results.
  EXPECT_EQ(p256_verify(key, second_digest, first_signature.r, first_signature.s), P256Check::invalid);

  P256Key moved(std::move(key));
  EXPECT_EQ(p256_verify(moved, first_digest, first_signature.r, first_signature.s), P256Check::valid);
  // The key is used after the move on purpose: it must report that it holds nothing usable, not
  // that the signature is bad.
  EXPECT_EQ(p256_verify(key, first_digest, first_signature.r, first_signature.s), P256Check::key_not_usable);
  P256Key assigned;
  assigned = std::move(moved);
  EXPECT_EQ(p256_verify(assigned, first_digest, first_signature.r, first_signature.s), P256Check::valid);
}

// ECDSA needs r and s between 1 and the group order minus 1. Zero breaks the lower bound, and 32
// bytes of 0xFF, 2^256 - 1, the upper one.
TEST(P256Verify, ScalarsOutOfRangeAreInvalid) {
  const SigningKey signer;
  const Bytes message{7, 8, 9};
  const EcdsaSignature signature = signer.sign(message);
  const Sha256Digest digest = sha256({message.data(), message.size()});
  Coordinate zero{};
  Coordinate all_ones;
  all_ones.fill(0xFF);
  struct Case {
    const char *name;
    Coordinate r;
    Coordinate s;
  };
  const Case cases[] = {
      {"r zero", zero, signature.s},
      {"s zero", signature.r, zero},
      {"s above the group order", signature.r, all_ones},
  };
  const P256Key key(signer.public_point(4));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p256_verify(key, digest, c.r, c.s), P256Check::invalid);
  }
  // The untouched signature verifies, so the failures above come from the replaced scalars. Here
  // the key is passed as a point.
  EXPECT_EQ(p256_verify(signer.public_point(4), digest, signature.r, signature.s), P256Check::valid);
}

// The pieces are hashed as one range: "abc" in three pieces, one of them empty.
TEST(Sha256, ConcatenatedPiecesHashAsOneRange) {
  const Bytes abc{'a', 'b', 'c'};
  const Sha256Digest whole = sha256({abc.data(), abc.size()});
  // The pieces are "a", nothing and "bc".
  EXPECT_EQ(sha256_concatenated({{abc.data(), 1}, {abc.data() + 1, 0}, {abc.data() + 1, 2}}), whole);
}

}  // namespace
