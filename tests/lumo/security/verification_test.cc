/*
 * Runs verify_message over messages signed on the spot with test keys and compares its verdicts on
 * the signature, the signer and the certificate chain. A test builds certificates, signs a message
 * that carries or names them, and verifies it under a chosen frame number. The CertificateStore
 * carries what was learnt from one call to the next, so table cases start with a new store, while
 * the tests on lookup and caching keep one store and depend on the order of their calls.
 */
#include <gtest/gtest.h>

#include "lumo/security/certificate_store.h"
#include "lumo/security/verification.h"
#include "signed_message.h"

namespace {

using namespace lumo::security;
using namespace verify_test;

// refresh() runs at each verification, hence after a test has changed m.bytes. The message is
// taken by non-const reference, so a const original has to be copied first.
Verification verify(SignedMessage &m, CertificateStore &store, std::uint32_t frame) {
  return verify_message(m.refresh(), store, frame, {});
}

TEST(VerifyMessage, ValidForEveryFormOfTheSignaturePoint) {
  const Pki pki;
  // Form 0, the x coordinate alone, is enough for the signature's point, though not for a public
  // key (see KeyForms).
  for (const int form : {0, 2, 3, 4}) {
    SCOPED_TRACE(form);
    const auto r_form = static_cast<std::uint8_t>(form);
    CertificateStore store;
    SignedMessage m = sign_message({2, {}, {pki.ticket}, r_form}, pki.ticket_key);
    const Verification v = verify(m, store, 1);
    EXPECT_EQ(v.signature, SignatureResult::valid);
    EXPECT_TRUE(v.has_signer);
    EXPECT_EQ(v.signer, id_of(pki.ticket));
    EXPECT_EQ(v.certificate_in, 1u);
  }
}

TEST(VerifyMessage, KeyForms) {
  struct Case {
    const char *name;
    std::uint8_t form;
    bool flip_parity;
    SignatureResult expected;
  };
  // A lone x leaves two possible y, so no verdict can be reached. The wrong parity does name a
  // definite key, just not the one that signed, and so gives invalid.
  const Case cases[] = {
      {"compressed", 2, false, SignatureResult::valid},
      {"uncompressed", 4, false, SignatureResult::valid},
      {"compressed with the other y", 2, true, SignatureResult::invalid},
      {"x coordinate only", 0, false, SignatureResult::not_verifiable},
  };
  const SigningKey key;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CertificateRecipe recipe;
    recipe.signer_kind = 0;
    recipe.key_form = c.form;
    Bytes certificate = make_certificate(recipe, key, key);
    // Turns type 2 into 3: the same x with the other y, still a point on the curve.
    if (c.flip_parity) certificate[kSelfSignedKeyType] ^= 1;
    CertificateStore store;
    SignedMessage m = sign_message({2, {}, {certificate}}, key);
    EXPECT_EQ(verify(m, store, 1).signature, c.expected);
  }
}

TEST(VerifyMessage, KeyOffTheCurveIsInvalid) {
  const SigningKey key;
  CertificateRecipe recipe;
  recipe.signer_kind = 0;
  Bytes certificate = make_certificate(recipe, key, key);
  const auto view = read_certificate({certificate.data(), certificate.size()});
  ASSERT_TRUE(view);
  // The uncompressed key takes 65 bytes: its type, 32 of x and 32 of y, so y ends 64 bytes after
  // the type. The assertion below stops the test if the recipe's default key form or the layout
  // changes.
  const std::size_t y_last = kSelfSignedKeyType + 65 - 1;
  ASSERT_EQ(certificate[y_last], key.public_point(4).y[31]);
  certificate[y_last] ^= 1;
  CertificateStore store;
  // Signed with the intact key, so only the altered point in the certificate can make the result
  // invalid.
  SignedMessage m = sign_message({2, {}, {certificate}}, key);
  EXPECT_EQ(verify(m, store, 1).signature, SignatureResult::invalid);
}

TEST(VerifyMessage, OneBitFlipsAreInvalid) {
  const Pki pki;
  const SignedMessage original = sign_message({2, {}, {pki.ticket}}, pki.ticket_key);
  struct Case {
    const char *name;
    std::size_t offset;
  };
  // The offsets follow the layout sign_message produces and must change with it. The payload has
  // ten bytes, hence +9 for its last; r ends 33 bytes after signature_offset, and s ends the
  // message.
  const Case cases[] = {
      {"version", 0},
      {"header field type", 2},
      {"generation time", original.payload_offset - 8 - 2 - 3},
      {"payload first byte", original.payload_offset},
      {"payload last byte", original.payload_offset + 9},
      {"trailer length", original.signed_size - 2},
      {"trailer type", original.signed_size - 1},
      {"r", original.signature_offset + 2 + 31},
      {"s", original.bytes.size() - 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that flips do not add up.
    SignedMessage m = original;
    m.bytes[c.offset] ^= 0x01;
    CertificateStore store;
    EXPECT_EQ(verify(m, store, 1).signature, SignatureResult::invalid);
  }
}

TEST(VerifyMessage, UnsupportedAlgorithmsAreNotVerifiable) {
  const SigningKey key;
  CertificateRecipe recipe;
  recipe.signer_kind = 0;
  const Bytes certificate = make_certificate(recipe, key, key);
  // Set only after the first certificate is made, so that one keeps a usable key and the first two
  // cases differ from a verifiable message by the signature algorithm alone.
  recipe.key_algorithm = 1;
  const Bytes encryption_key_certificate = make_certificate(recipe, key, key);
  struct Case {
    const char *name;
    Bytes certificate;
    std::uint8_t algorithm;
  };
  const Case cases[] = {
      {"signature algorithm 1", certificate, 1},
      {"signature algorithm 240", certificate, 240},
      {"signer key for encryption", encryption_key_certificate, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CertificateStore store;
    MessageRecipe message{2, {}, {c.certificate}};
    message.algorithm = c.algorithm;
    SignedMessage m = sign_message(message, key);
    EXPECT_EQ(verify(m, store, 1).signature, SignatureResult::not_verifiable);
  }
}

TEST(VerifyMessage, DigestSignerBeforeAndAfterItsCertificate) {
  const Pki pki;
  CertificateStore store;
  // Carries only the signer's digest, so its verdict depends on what the store already holds.
  SignedMessage by_digest = sign_message({1, id_of(pki.ticket)}, pki.ticket_key);
  SignedMessage by_certificate = sign_message({2, {}, {pki.ticket}}, pki.ticket_key);

  // The signer is reported even while unknown, since the digest is in the message itself.
  const Verification before = verify(by_digest, store, 3);
  EXPECT_EQ(before.signature, SignatureResult::signer_unknown);
  EXPECT_EQ(before.signer, id_of(pki.ticket));
  EXPECT_FALSE(before.has_chain);

  EXPECT_EQ(verify(by_certificate, store, 5).signature, SignatureResult::valid);
  const Verification after = verify(by_digest, store, 7);
  EXPECT_EQ(after.signature, SignatureResult::valid);
  EXPECT_EQ(after.certificate_in, 5u);

  // A second pass, or the GUI going back: the frame before the certificate stays unknown.
  EXPECT_EQ(verify(by_digest, store, 3).signature, SignatureResult::signer_unknown);
  // Meeting the certificate again in frame 5 neither moves the frame it is credited to nor adds a
  // second record.
  EXPECT_EQ(verify(by_certificate, store, 5).certificate_in, 5u);
  EXPECT_EQ(store.size(), 1u);
}

TEST(VerifyMessage, ChainsAgainstTheTrustStore) {
  struct Case {
    const char *name;
    bool root_trusted;
    bool root_in_a_frame;
    std::uint8_t signer_kind;
    ChainResult expected;
  };
  // Signer kind 2 sends the ticket without the authority that links it to the root, so even a
  // trusted root is not reached. A root merely seen in a frame earns no trust. The message
  // signature stays valid in every row, as the chain is judged separately.
  const Case cases[] = {
      {"root trusted, chain signer", true, false, 3, ChainResult::trusted},
      {"root trusted, certificate signer", true, false, 2, ChainResult::no_trusted_root},
      {"root only seen in a frame", false, true, 3, ChainResult::no_trusted_root},
      {"root unknown", false, false, 3, ChainResult::no_trusted_root},
  };
  const Pki pki;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CertificateStore store;
    if (c.root_trusted) {
      ASSERT_NE(store.add_trusted({pki.root.data(), pki.root.size()}), nullptr);
    }
    if (c.root_in_a_frame) {
      // Learnt in frame 1 and verified in frame 2, so the root is already known by then and only
      // the lack of trust decides.
      ASSERT_NE(store.learn({pki.root.data(), pki.root.size()}, 1), nullptr);
    }
    MessageRecipe recipe{c.signer_kind};
    recipe.certificates =
        c.signer_kind == 3 ? std::vector<Bytes>{pki.authority, pki.ticket} : std::vector<Bytes>{pki.ticket};
    SignedMessage m = sign_message(recipe, pki.ticket_key);
    const Verification v = verify(m, store, 2);
    EXPECT_EQ(v.signature, SignatureResult::valid);
    EXPECT_EQ(v.signer, id_of(pki.ticket));
    EXPECT_TRUE(v.has_chain);
    EXPECT_EQ(v.chain, c.expected);
  }
}

TEST(VerifyMessage, CertificateSignatureCheckedOnce) {
  const Pki pki;
  CertificateStore store;
  store.add_trusted({pki.root.data(), pki.root.size()});
  SignedMessage m = sign_message({3, {}, {pki.authority, pki.ticket}}, pki.ticket_key);
  EXPECT_EQ(verify(m, store, 1).chain, ChainResult::trusted);
  // The pointer leads to the store's own record, so the edit below changes what later calls find,
  // while the certificate inside m stays intact.
  CertificateRecord *ticket = store.find(id_of(pki.ticket), 1);
  ASSERT_NE(ticket, nullptr);
  EXPECT_EQ(ticket->own_signature, OwnSignature::valid);
  // Were it checked again, the changed bytes would fail it.
  ticket->bytes[10] ^= 1;
  EXPECT_EQ(verify(m, store, 2).chain, ChainResult::trusted);
}

}  // namespace
