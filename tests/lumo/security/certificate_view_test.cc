#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "lumo/security/certificate_view.h"
#include "lumo/security/p256.h"
#include "lumo/security/tai_time.h"
#include "signing_keys.h"

namespace {

using namespace lumo::security;
using namespace verify_test;

// Reads a copy that ends where the bytes end, so that a read past them is a heap overflow
// under AddressSanitizer.
std::optional<CertificateView> read_exact(const Bytes &bytes, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size == 0 ? 1 : size]);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), copy.get());
  return read_certificate({copy.get(), size});
}

TEST(CertificateView, ReadsWhatVerificationNeeds) {
  const SigningKey root;
  CertificateRecipe recipe;
  recipe.signer_kind = 1;
  recipe.issuer = {1, 2, 3, 4, 5, 6, 7, 8};
  recipe.subject_type = 2;
  recipe.name = {'a', 'a'};
  recipe.key_form = 3;
  recipe.restrictions = time_start_and_end(500, 900);
  append(recipe.restrictions, circle_region(487000000, 115000000, 2000));
  recipe.r_form = 4;
  Bytes bytes = make_certificate(recipe, root, root);
  const std::size_t certificate_size = bytes.size();
  append(bytes, {0xEE, 0xEE});  // what follows the certificate in a frame

  const auto view = read_certificate({bytes.data(), bytes.size()});
  ASSERT_TRUE(view);
  EXPECT_EQ(view->size, certificate_size);
  EXPECT_EQ(view->signed_size, certificate_size - (1 + 65 + 32));
  EXPECT_EQ(view->signature.r_type_offset, view->signed_size + 1);
  EXPECT_EQ(view->signature.r_type, 4);
  EXPECT_EQ(view->version, 2);
  EXPECT_EQ(view->signer_kind, 1);
  EXPECT_EQ(view->issuer, recipe.issuer);
  EXPECT_EQ(view->subject_type, 2);
  EXPECT_EQ(view->subject_name.size, 2u);
  EXPECT_EQ(bytes[view->subject_name.offset], 'a');
  ASSERT_TRUE(view->verification_key);
  EXPECT_TRUE(view->verification_key->point_has_layout);
  EXPECT_EQ(view->verification_key->point.x, root.public_point(3).x);
  EXPECT_EQ(view->verification_key->point.type, root.public_point(3).type);
  EXPECT_EQ(view->time.start, 500u);
  EXPECT_EQ(view->time.end, 900u);
  ASSERT_EQ(view->region.kind, RegionKind::circle);
  EXPECT_EQ(view->region.circle.centre.latitude, 487000000);
  EXPECT_EQ(view->region.circle.radius, 2000);
}

TEST(CertificateView, TimeRestrictionsOfEveryKind) {
  struct Case {
    const char *name;
    Bytes restrictions;
    std::optional<std::uint32_t> start;
    std::optional<std::uint64_t> end;
  };
  const Case cases[] = {
      {"end only", time_end(7000), std::nullopt, 7000},
      {"start and end", time_start_and_end(10, 20), 10, 20},
      {"90 seconds", time_start_and_duration(1000, 90), 1000, 1090},
      {"3 minutes", time_start_and_duration(1000, 0x2000 | 3), 1000, 1180},
      {"2 hours", time_start_and_duration(1000, 0x4000 | 2), 1000, 8200},
      {"one block of sixty hours", time_start_and_duration(1000, 0x6001), 1000, 1000 + 216000},
      {"one year", time_start_and_duration(1000, 0x8001), 1000, 1000 + 31556925},
      {"two restrictions narrow each other", [] {
         Bytes b = time_start_and_end(10, 100);
         append(b, time_start_and_end(20, 90));
         return b;
       }(), 20, 90},
  };
  const SigningKey key;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CertificateRecipe recipe;
    recipe.restrictions = c.restrictions;
    const Bytes bytes = make_certificate(recipe, key, key);
    const auto view = read_certificate({bytes.data(), bytes.size()});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->time.start, c.start);
    EXPECT_EQ(view->time.end, c.end);
  }
}

TEST(CertificateView, EveryCutOfACertificateReadsAsNothing) {
  const SigningKey key;
  CertificateRecipe recipe;
  recipe.restrictions = time_start_and_duration(5, 60);
  append(recipe.restrictions, rectangle_region(10, 20, 5, 30));
  append(recipe.restrictions, polygon_region());
  const Bytes bytes = make_certificate(recipe, key, key);
  ASSERT_TRUE(read_exact(bytes, bytes.size()));
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(read_exact(bytes, size));
  }
}

TEST(CertificateView, MalformedCertificatesReadAsNothing) {
  const SigningKey key;
  struct Case {
    const char *name;
    Bytes restrictions;
  };
  const Case cases[] = {
      {"rectangle list not a whole number of rectangles", {3, 2, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"duration unit 7", time_start_and_duration(5, 0xE001)},
      {"restriction running past its list", {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CertificateRecipe recipe;
    recipe.restrictions = c.restrictions;
    const Bytes bytes = make_certificate(recipe, key, key);
    EXPECT_FALSE(read_exact(bytes, bytes.size()));
  }
}

TEST(CertificateView, NestedCertificatesStopAtTheDepthLimit) {
  const SigningKey key;
  CertificateRecipe recipe;
  recipe.signer_kind = 0;
  Bytes certificate = make_certificate(recipe, key, key);
  for (unsigned depth = 1; depth <= kMaxNestedCertificates + 1; ++depth) {
    CertificateRecipe outer;
    outer.signer_kind = 2;
    outer.nested = certificate;
    const Bytes nested = certificate;
    certificate = make_certificate(outer, key, key);
    SCOPED_TRACE(depth);
    const auto view = read_exact(certificate, certificate.size());
    if (depth <= kMaxNestedCertificates) {
      ASSERT_TRUE(view);
      EXPECT_EQ(view->issuer_certificate.offset, 2u);
      EXPECT_EQ(view->issuer_certificate.size, nested.size());
    } else {
      EXPECT_FALSE(view);
    }
  }
}

// The hash covers the certificate with R written x coordinate only: type 0, then x; an
// uncompressed R's y is left out.
TEST(HashedId8, LastEightBytesOfTheHashWithTheSignaturePointXOnly) {
  struct Case {
    const char *name;
    std::uint8_t r_form;
    std::size_t y_bytes_left_out;
  };
  const Case cases[] = {
      {"x only", 0, 0},
      {"compressed, y even", 2, 0},
      {"compressed, y odd", 3, 0},
      {"uncompressed", 4, 32},
  };
  const SigningKey key;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CertificateRecipe recipe;
    recipe.r_form = c.r_form;
    const Bytes bytes = make_certificate(recipe, key, key);
    const auto view = read_certificate({bytes.data(), bytes.size()});
    ASSERT_TRUE(view);
    const std::size_t x_end = view->signature.r_type_offset + 1 + 32;
    Bytes x_only(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(x_end));
    x_only[view->signature.r_type_offset] = 0;
    x_only.insert(x_only.end(), bytes.begin() + static_cast<std::ptrdiff_t>(x_end + c.y_bytes_left_out), bytes.end());
    ASSERT_EQ(x_only.size(), bytes.size() - c.y_bytes_left_out);
    const auto digest = sha256({x_only.data(), x_only.size()});
    const HashedId8 expected{digest[24], digest[25], digest[26], digest[27],
                             digest[28], digest[29], digest[30], digest[31]};
    EXPECT_EQ(hashed_id8({bytes.data(), bytes.size()}, *view), expected);
  }
}

// The same certificate signed with R in each form has one HashedId8, the form of R being
// no part of what identifies it.
TEST(HashedId8, SameForEveryFormOfTheSignaturePoint) {
  const SigningKey key;
  CertificateRecipe recipe;
  recipe.signer_kind = 0;
  recipe.r_form = 0;
  const Bytes x_only = make_certificate(recipe, key, key);
  const auto view = read_certificate({x_only.data(), x_only.size()});
  ASSERT_TRUE(view);
  const std::size_t r_type = view->signature.r_type_offset;
  const HashedId8 id = hashed_id8({x_only.data(), x_only.size()}, *view);
  for (const int form : {2, 3, 4}) {
    SCOPED_TRACE(form);
    Bytes other(x_only.begin(), x_only.begin() + static_cast<std::ptrdiff_t>(r_type + 1 + 32));
    other[r_type] = static_cast<std::uint8_t>(form);
    if (form == 4) other.insert(other.end(), 32, 0x5A);
    other.insert(other.end(), x_only.begin() + static_cast<std::ptrdiff_t>(r_type + 1 + 32), x_only.end());
    const auto other_view = read_certificate({other.data(), other.size()});
    ASSERT_TRUE(other_view);
    ASSERT_EQ(other_view->size, other.size());
    EXPECT_EQ(hashed_id8({other.data(), other.size()}, *other_view), id);
  }
}

TEST(Sha256, KnownDigestOfAbc) {
  const Bytes abc{'a', 'b', 'c'};
  const Sha256Digest digest = sha256({abc.data(), abc.size()});
  EXPECT_EQ(digest[0], 0xBA);
  EXPECT_EQ(digest[1], 0x78);
  EXPECT_EQ(digest[31], 0xAD);
}

TEST(TaiTime, CaptureTimeOnTheScaleOf2004WithTheLeapSeconds) {
  struct Case {
    const char *name;
    std::int64_t unix_seconds;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"2004-01-01", kUnixTimeOf2004, 0},
      {"before 2004", 0, 0},
      {"2005-12-31 23:59:59", 1136073599, (1136073599 - kUnixTimeOf2004) * 1000000ull},
      {"2006-01-01, one leap second", 1136073600, (1136073600 - kUnixTimeOf2004 + 1) * 1000000ull},
      {"2017-01-01, five", 1483228800, (1483228800 - kUnixTimeOf2004 + 5) * 1000000ull},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tai_microseconds_since_2004(c.unix_seconds, 0), c.expected);
  }
  EXPECT_EQ(tai_microseconds_since_2004(kUnixTimeOf2004, 123456789), 123456u);
}

}  // namespace
