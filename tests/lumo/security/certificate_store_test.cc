/*
 * Checks how the certificate store is filled and emptied: from a trust folder, from single trusted
 * certificates and from the frames of a capture. The tests make certificates from a recipe and
 * keys, hand their bytes to the store and look the records up again by the id computed from those
 * same bytes. Trusted records start at frame 0 and outlast forget_frames(), whereas a learnt one
 * carries the lowest frame that brought it and is gone afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumo/security/certificate_store.h"
#include "signing_keys.h"

namespace {

using namespace lumo::security;
using namespace verify_test;

std::string hex(const Bytes &bytes, bool upper) {
  std::string out;
  // Two digits and the terminating zero that snprintf writes behind them.
  char digits[3];
  for (const std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, upper ? "%02X" : "%02x", b);
    out += digits;
  }
  return out;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

TEST(TrustStoreFile, RawOrHexadecimalText) {
  const SigningKey key;
  CertificateRecipe recipe;
  recipe.signer_kind = 0;
  const Bytes certificate = make_certificate(recipe, key, key);
  std::string spaced;
  const std::string digits = hex(certificate, true);
  // i counts digits, two to a byte, so i % 32 is 30 at the sixteenth byte of a line: a line break
  // follows that byte, a space the other fifteen.
  for (std::size_t i = 0; i < digits.size(); i += 2) spaced += digits.substr(i, 2) + (i % 32 == 30 ? "\n" : " ");
  struct Case {
    const char *name;
    Bytes contents;
    std::optional<Bytes> expected;
  };
  // An odd number of digits yields no bytes at all, while text with other characters comes back
  // unchanged, just as raw contents do.
  const Case cases[] = {
      {"raw", certificate, certificate},
      {"hexadecimal", text(hex(certificate, false)), certificate},
      {"upper case, spaces and lines", text("\t" + spaced + "\r\n"), certificate},
      {"odd number of digits", text(hex(certificate, false) + "0"), std::nullopt},
      {"text that is no hexadecimal", text("not a certificate\n"), text("not a certificate\n")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(certificate_file_bytes(c.contents), c.expected);
  }
}

TEST(TrustStore, LoadsEveryFileOfTheFolder) {
  const SigningKey key;
  CertificateRecipe recipe;
  recipe.signer_kind = 0;
  const Bytes raw = make_certificate(recipe, key, key);
  // Another name gives the second certificate other bytes and so an id of its own; without it the
  // lookups below could not tell the two files apart.
  recipe.name = {'h', 'e', 'x'};
  const Bytes as_text = make_certificate(recipe, key, key);

  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/lumo-trust-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder(pattern);
  const auto write = [&](const char *name, const Bytes &contents) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the folder is loaded.
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char *>(contents.data()),
                                                         static_cast<std::streamsize>(contents.size()));
  };
  write("root.cert", raw);
  write("root.hex", text(hex(as_text, false) + "\n"));
  // A certificate has to fill its file exactly: one byte too many is refused like one byte too
  // few.
  Bytes trailing = raw;
  trailing.push_back(0);
  write("trailing-byte.cert", trailing);
  write("cut.cert", Bytes(raw.begin(), raw.end() - 1));
  std::filesystem::create_directory(folder / "a folder");

  CertificateStore store;
  const TrustStoreLoad load = store.load_trust_store(folder.string());
  // Of the five entries two load and two are rejected; the subfolder counts as neither.
  EXPECT_EQ(load.loaded, 2u);
  EXPECT_EQ(load.rejected.size(), 2u);
  for (const Bytes *certificate : {&raw, &as_text}) {
    const CertificateRecord *record = store.find(id_of(*certificate), 1);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->trusted);
    EXPECT_EQ(record->first_frame, 0u);
  }
  std::filesystem::remove_all(folder);

  // The folder has just been removed: a missing path is reported as one rejected entry, not
  // thrown.
  EXPECT_EQ(store.load_trust_store((folder / "gone").string()).rejected.size(), 1u);
}

TEST(CertificateStore, OneRecordPerCertificateAndFramesForgotten) {
  const SigningKey key;
  CertificateRecipe recipe;
  recipe.signer_kind = 0;
  const Bytes trusted = make_certificate(recipe, key, key);
  recipe.name = {'f'};
  const Bytes learnt = make_certificate(recipe, key, key);
  CertificateStore store;
  store.add_trusted({trusted.data(), trusted.size()});
  // Frames come in descending order, so first_frame has to move down with each call and end at 1,
  // while the trusted record keeps its 0.
  for (const std::uint32_t frame : {10u, 7u, 4u, 1u}) {
    ASSERT_NE(store.learn({learnt.data(), learnt.size()}, frame), nullptr);
    ASSERT_NE(store.learn({trusted.data(), trusted.size()}, frame), nullptr);
  }
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(store.find(id_of(learnt), 1)->first_frame, 1u);
  EXPECT_EQ(store.learn({learnt.data(), 10}, 11), nullptr);

  store.forget_frames();
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(store.find(id_of(learnt), 100), nullptr);
  ASSERT_NE(store.find(id_of(trusted), 1), nullptr);
  EXPECT_EQ(store.find(id_of(trusted), 1)->first_frame, 0u);

  // The next capture learns it anew, and a span longer than the certificate finds it too.
  ASSERT_NE(store.learn({learnt.data(), learnt.size()}, 5), nullptr);
  EXPECT_EQ(store.find(id_of(learnt), 5)->first_frame, 5u);
  Bytes longer = learnt;
  longer.insert(longer.end(), {0xde, 0xad});
  // The order in which the two arguments are evaluated is open; the record already exists from
  // frame 5, so looking it up for frame 5 works either way.
  EXPECT_EQ(store.learn({longer.data(), longer.size()}, 3), store.find(id_of(learnt), 5));
  EXPECT_EQ(store.find(id_of(learnt), 5)->first_frame, 3u);
  EXPECT_EQ(store.size(), 2u);
}

// A trusted file whose certificate carries its issuer nested: the issuer is known to every
// frame and stays with the trust store, but is no trust anchor of its own.
TEST(CertificateStore, IssuerNestedInATrustedFile) {
  const SigningKey root_key, authority_key;
  CertificateRecipe root_spec;
  root_spec.signer_kind = 0;
  root_spec.subject_type = 4;
  const Bytes root = make_certificate(root_spec, root_key, root_key);
  CertificateRecipe authority_spec;
  authority_spec.signer_kind = 2;
  authority_spec.nested = root;
  authority_spec.subject_type = 2;
  const Bytes authority = make_certificate(authority_spec, authority_key, root_key);

  CertificateStore store;
  ASSERT_NE(store.add_trusted({authority.data(), authority.size()}), nullptr);
  // The second round runs after forget_frames(), which must leave the nested issuer in place
  // although it is not marked as trusted.
  for (int round = 0; round < 2; ++round) {
    const CertificateRecord *nested = store.find(id_of(root), 1);
    ASSERT_NE(nested, nullptr) << "round " << round;
    EXPECT_FALSE(nested->trusted);
    ASSERT_NE(store.find(id_of(authority), 1), nullptr);
    EXPECT_EQ(store.find(id_of(authority), 1)->issuer, id_of(root));
    store.forget_frames();
  }
}

}  // namespace
