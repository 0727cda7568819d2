#include <gtest/gtest.h>

#include "lumo/security/certificate_store.h"
#include "lumo/security/verification.h"
#include "signed_message.h"

namespace {

using namespace lumo::security;
using namespace verify_test;

constexpr std::int32_t kLatitude = 487000000;  // 48.7 N
constexpr std::int32_t kLongitude = 115000000;  // 11.5 E

Verification verify_chain_message(const Pki &pki, CertificateStore &store, const VerificationClock &clock = {},
                                  std::optional<Location2d> location = std::nullopt,
                                  std::uint64_t generation_time = kGenerationTime) {
  MessageRecipe recipe{3, {}, {pki.authority, pki.ticket}};
  recipe.generation_time = generation_time;
  SignedMessage m = sign_message(recipe, pki.ticket_key);
  m.view.generation_location = location;
  return verify_message(m.refresh(), store, 1, clock);
}

TEST(Chain, ValidityOfTheTicket) {
  struct Case {
    const char *name;
    Bytes ticket_restrictions;
    ChainResult expected;
  };
  const Case cases[] = {
      {"within", time_start_and_end(1000, 9000), ChainResult::trusted},
      {"expired before the generation time", time_start_and_end(1000, 4999), ChainResult::outside_validity},
      {"not yet valid", time_start_and_end(5001, 9000), ChainResult::outside_validity},
      {"ends after its issuer", time_start_and_end(1000, 60000), ChainResult::outside_validity},
      {"starts before its issuer", time_start_and_end(400, 9000), ChainResult::outside_validity},
      {"end only, within", time_end(9000), ChainResult::trusted},
      {"start and duration, within", time_start_and_duration(1000, 0x2000 | 100), ChainResult::trusted},
      {"start and duration, expired", time_start_and_duration(1000, 60), ChainResult::outside_validity},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Pki pki(c.ticket_restrictions);
    CertificateStore store;
    store.add_trusted({pki.root.data(), pki.root.size()});
    const Verification v = verify_chain_message(pki, store);
    EXPECT_EQ(v.signature, SignatureResult::valid);
    EXPECT_EQ(v.chain, c.expected);
  }
}

TEST(Chain, TheClockChosen) {
  const Pki pki(time_start_and_end(1000, 9000));
  CertificateStore store;
  store.add_trusted({pki.root.data(), pki.root.size()});
  const std::uint64_t late = 20000ull * 1000000;
  EXPECT_EQ(verify_chain_message(pki, store, {TimeSource::capture_time, late}).chain, ChainResult::outside_validity);
  EXPECT_EQ(verify_chain_message(pki, store, {TimeSource::generation_time, late}).chain, ChainResult::trusted);
  EXPECT_EQ(verify_chain_message(pki, store, {TimeSource::generation_time, 0}, std::nullopt, late).chain,
            ChainResult::outside_validity);
}

TEST(Chain, WrongIssuerIsInvalid) {
  const Pki pki;
  const SigningKey other_key;
  CertificateRecipe other_spec;
  other_spec.issuer = id_of(pki.root);
  other_spec.subject_type = 2;
  const Bytes other_authority = make_certificate(other_spec, other_key, pki.root_key);
  // Names the other authority, but the first one signed it.
  CertificateRecipe ticket_spec;
  ticket_spec.issuer = id_of(other_authority);
  const Bytes ticket = make_certificate(ticket_spec, pki.ticket_key, pki.authority_key);

  CertificateStore store;
  store.add_trusted({pki.root.data(), pki.root.size()});
  SignedMessage m = sign_message({3, {}, {other_authority, ticket}}, pki.ticket_key);
  const Verification v = verify_message(m.refresh(), store, 1, {});
  EXPECT_EQ(v.signature, SignatureResult::valid);
  EXPECT_EQ(v.chain, ChainResult::invalid);
}

TEST(Chain, ForgedRootInTheTrustStoreIsInvalid) {
  const Pki pki;
  Bytes root = pki.root;
  root[root.size() - 1] ^= 1;  // s of its own signature
  CertificateStore store;
  store.add_trusted({root.data(), root.size()});
  CertificateRecipe authority_spec;
  authority_spec.issuer = id_of(root);
  authority_spec.subject_type = 2;
  const Bytes authority = make_certificate(authority_spec, pki.authority_key, pki.root_key);
  CertificateRecipe ticket_spec;
  ticket_spec.issuer = id_of(authority);
  const Bytes ticket = make_certificate(ticket_spec, pki.ticket_key, pki.authority_key);
  SignedMessage m = sign_message({3, {}, {authority, ticket}}, pki.ticket_key);
  EXPECT_EQ(verify_message(m.refresh(), store, 1, {}).chain, ChainResult::invalid);
}

TEST(Chain, CertificateNestedAsItsOwnSigner) {
  const Pki pki;
  CertificateRecipe ticket_spec;
  ticket_spec.signer_kind = 2;
  ticket_spec.nested = pki.authority;
  ticket_spec.restrictions = time_start_and_end(1000, 9000);
  const Bytes ticket = make_certificate(ticket_spec, pki.ticket_key, pki.authority_key);
  CertificateStore store;
  store.add_trusted({pki.root.data(), pki.root.size()});
  SignedMessage m = sign_message({2, {}, {ticket}}, pki.ticket_key);
  const Verification v = verify_message(m.refresh(), store, 4, {});
  EXPECT_EQ(v.signature, SignatureResult::valid);
  EXPECT_EQ(v.chain, ChainResult::trusted);
  ASSERT_NE(store.find(id_of(pki.authority), 4), nullptr);
  EXPECT_EQ(store.find(id_of(pki.authority), 4)->first_frame, 4u);
}

TEST(Chain, Regions) {
  struct Case {
    const char *name;
    Bytes ticket_region;
    std::optional<Location2d> location;
    ChainResult expected;
    bool not_checked;
  };
  const Location2d here{kLatitude, kLongitude};
  const Location2d far{kLatitude + 1000000, kLongitude};  // 0.1 degree north, about 11 km
  const Case cases[] = {
      {"circle, location inside", circle_region(kLatitude, kLongitude, 5000), here, ChainResult::trusted, false},
      {"circle, location outside", circle_region(kLatitude, kLongitude, 5000), far, ChainResult::outside_validity,
       false},
      {"rectangle, location inside",
       rectangle_region(kLatitude + 100000, kLongitude - 100000, kLatitude - 100000, kLongitude + 100000), here,
       ChainResult::trusted, false},
      {"rectangle, location outside",
       rectangle_region(kLatitude + 100000, kLongitude - 100000, kLatitude - 100000, kLongitude + 100000), far,
       ChainResult::outside_validity, false},
      {"circle beyond the authority's rectangle", circle_region(kLatitude, kLongitude, 60000), here,
       ChainResult::outside_validity, false},
      {"polygon", polygon_region(), here, ChainResult::trusted, true},
      {"no region, no location", {}, std::nullopt, ChainResult::trusted, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The authority holds a square of about 0.8 degree around the location.
    Bytes ticket_restrictions = time_start_and_end(1000, 9000);
    append(ticket_restrictions, c.ticket_region);
    Pki pki(ticket_restrictions);
    CertificateRecipe authority_spec;
    authority_spec.issuer = id_of(pki.root);
    authority_spec.subject_type = 2;
    authority_spec.restrictions = time_start_and_end(500, 50000);
    append(authority_spec.restrictions,
           rectangle_region(kLatitude + 4000000, kLongitude - 4000000, kLatitude - 4000000, kLongitude + 4000000));
    pki.authority = make_certificate(authority_spec, pki.authority_key, pki.root_key);
    CertificateRecipe ticket_spec;
    ticket_spec.issuer = id_of(pki.authority);
    ticket_spec.restrictions = ticket_restrictions;
    pki.ticket = make_certificate(ticket_spec, pki.ticket_key, pki.authority_key);

    CertificateStore store;
    store.add_trusted({pki.root.data(), pki.root.size()});
    const Verification v = verify_chain_message(pki, store, {}, c.location);
    EXPECT_EQ(v.chain, c.expected);
    EXPECT_EQ(v.region_not_checked, c.not_checked);
  }
}

}  // namespace
