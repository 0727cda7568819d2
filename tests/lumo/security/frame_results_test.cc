/*
 * Keeps verification results under frame numbers and reads them back, together with a certificate
 * store. The signature, signer and chain parts must return exactly as kept, whereas the frame that
 * carried the signer certificate is worked out from the store at lookup. Frames without a kept
 * result, and any frame after clear(), must not be found.
 */
#include <gtest/gtest.h>

#include "lumo/security/frame_results.h"
#include "signing_keys.h"

namespace {

using namespace lumo::security;
using namespace verify_test;

// Compares member by member, so a failure names the part that was lost; a new member of
// Verification has to be added here to be covered.
void expect_same(const Verification &got, const Verification &want) {
  EXPECT_EQ(got.signature, want.signature);
  EXPECT_EQ(got.has_signer, want.has_signer);
  EXPECT_EQ(got.signer, want.signer);
  EXPECT_EQ(got.has_chain, want.has_chain);
  EXPECT_EQ(got.chain, want.chain);
  EXPECT_EQ(got.certificate_in, want.certificate_in);
  EXPECT_EQ(got.region_not_checked, want.region_not_checked);
}

TEST(FrameResults, EveryResultReadsBackAsKept) {
  const HashedId8 digest{1, 2, 3, 4, 5, 6, 7, 8};
  // Stays empty, which is why every case expects 0 for certificate_in.
  CertificateStore store;
  Verification unsigned_frame;  // no signer info: not verifiable, nothing else
  Verification unknown;
  unknown.signature = SignatureResult::signer_unknown;
  unknown.has_signer = true;
  unknown.signer = digest;
  const struct {
    const char *name;
    Verification result;
  } cases[] = {
      {"not verifiable without a signer", unsigned_frame},
      {"signer unknown", unknown},
      {"valid, outside validity, region not checked", {SignatureResult::valid, true, {9, 9, 9, 9, 9, 9, 9, 9}, true,
                                                       ChainResult::outside_validity, 0, true}},
      {"invalid, chain invalid", {SignatureResult::invalid, true, {0xff, 0, 0, 0, 0, 0, 0, 1}, true,
                                  ChainResult::invalid, 0, false}},
      {"not verifiable, trusted",
       {SignatureResult::not_verifiable, true, digest, true, ChainResult::trusted, 0, false}},
  };
  FrameResults results;
  std::uint32_t frame = 3;
  // Keeps the cases at frames 10, 17, 24, 31 and 38. The reset to 3 below makes the second loop
  // visit the same numbers.
  for (const auto &c : cases) results.keep(frame += 7, c.result);
  frame = 3;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Verification got;
    ASSERT_TRUE(results.find(frame += 7, store, &got));
    expect_same(got, c.result);
  }
  Verification none;
  // Frame 4 lies below the first kept frame, 10.
  EXPECT_FALSE(results.find(4, store, &none)) << "a frame in between";
  EXPECT_FALSE(results.find(1000, store, &none)) << "a frame past the last";
  results.clear();
  EXPECT_FALSE(results.find(10, store, &none));
}

// The signer certificate's frame comes from the store, and only when it was seen at or
// before the frame: a certificate of the trust store that a later frame carries was not.
TEST(FrameResults, CertificateInAsTheStoreKnowsItAtTheFrame) {
  const SigningKey key;
  CertificateRecipe recipe;
  recipe.signer_kind = 0;
  const Bytes certificate = make_certificate(recipe, key, key);
  CertificateStore store;
  store.add_trusted({certificate.data(), certificate.size()});
  store.learn({certificate.data(), certificate.size()}, 7);
  Verification valid;
  valid.signature = SignatureResult::valid;
  valid.has_signer = true;
  // The digest by which the lookup finds the certificate in the store.
  valid.signer = id_of(certificate);
  FrameResults results;
  results.keep(3, valid);
  results.keep(9, valid);
  Verification got;
  ASSERT_TRUE(results.find(3, store, &got));
  // Learned at frame 7, the certificate came too late for frame 3, so 0 stands for no frame. For
  // frame 9 it had been seen.
  EXPECT_EQ(got.certificate_in, 0u);
  ASSERT_TRUE(results.find(9, store, &got));
  EXPECT_EQ(got.certificate_in, 7u);
}

}  // namespace
