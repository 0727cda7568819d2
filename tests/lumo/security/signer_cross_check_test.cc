// The verification core against the independent test signer (tests/support): its messages
// and certificates, as it builds and signs them, read and verified here as a decoder would
// hand them over, every length taken from the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lumo/security/certificate_store.h"
#include "lumo/security/verification.h"
#include "signed_frames.h"

namespace {

namespace core = lumo::security;
namespace secured = its::test::secured;
using its::test::Bytes;
using secured::Certificate;
using secured::Place;
using secured::PointForm;
using secured::SignedMessage;

// The header field that must come first in the secured packet; view_of expects its type byte right
// behind the header length.
constexpr std::uint8_t kSignerInfoField = 128;
constexpr std::uint8_t kUncompressedPoint = 4;
// The frame number passed to each verification. The store's certificates are learnt in frame 1, so
// they are already known from an earlier frame.
constexpr std::uint32_t kFrame = 2;

// Turns the signer's integer id into the core's byte array, most significant byte first: for
// 0x0102030405060708, i = 0 shifts by 56 and gives 0x01, i = 7 shifts by 0 and gives 0x08.
core::HashedId8 id_of(std::uint64_t signer_id) {
  core::HashedId8 id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(signer_id >> (8 * (7 - i)));
  return id;
}

// The leading bits of the first byte tell how many bytes the length takes: 0x7F stands alone, 0x80
// to 0xBF has one more byte behind it, and from 0xC0 on two more.
std::size_t var_length_size(std::uint8_t first) { return first < 0x80 ? 1 : first < 0xC0 ? 2 : 3; }

// Masks the size marker off the first byte, then shifts in the rest big-endian. Bytes 0x81 0x2C
// have size 2: 0x81 & 0x3F is 1, and 1 << 8 | 0x2C is 300.
std::uint32_t var_length_at(const Bytes &b, std::size_t at) {
  const std::size_t size = var_length_size(b[at]);
  std::uint32_t value = b[at] & (size == 1 ? 0x7F : size == 2 ? 0x3F : 0x1F);
  for (std::size_t i = 1; i < size; ++i) value = value << 8 | b[at + i];
  return value;
}

// The view a decoder fills from the secured packet `secured`, laid out as `m` says (a copy of
// m.secured, perhaps with a bit flipped); certificates are delimited by the core's reader.
core::MessageView view_of(const Bytes &secured, const SignedMessage &m) {
  core::MessageView v;
  // The signature covers the packet from its first byte through the trailer field type, so the
  // type byte is counted in (+ 1) and the signature behind it is not.
  v.signed_bytes = {secured.data(), m.trailer_type_at + 1};
  // One version byte, then the header length, whose own size has to be worked out before the first
  // field can be found.
  const std::size_t field_at = 1 + var_length_size(secured[1]);
  EXPECT_EQ(secured[field_at], kSignerInfoField);
  v.has_signer_info = true;
  v.signer_kind = secured[field_at + 1];
  std::size_t at = field_at + 2;
  // Reads one certificate at `at` and moves `at` behind it, so that repeated calls walk a chain.
  // On an unreadable certificate `at` stays put and false is returned, because there is no size to
  // step over.
  const auto add_certificate = [&](std::size_t end) {
    const auto certificate = core::read_certificate({secured.data() + at, end - at});
    EXPECT_TRUE(certificate);
    if (!certificate) return false;
    core::add_message_certificate(v, {secured.data() + at, certificate->size});
    at += certificate->size;
    return true;
  };
  switch (static_cast<core::SignerKind>(v.signer_kind)) {
    case core::SignerKind::certificate_digest_with_sha256:
      std::copy(secured.data() + at, secured.data() + at + core::kHashedId8Size, v.signer_digest.begin());
      break;
    case core::SignerKind::certificate:
      // A lone certificate has no length in front of it, so the rest of the packet is the limit
      // and the reader finds where the certificate ends.
      add_certificate(secured.size());
      break;
    case core::SignerKind::certificate_chain: {
      // The end must be taken before `at` steps over the length. With `at` = 10 and a two-byte
      // length of 300, end is 10 + 2 + 300 = 312 and the first certificate starts at 12.
      const std::size_t end = at + var_length_size(secured[at]) + var_length_at(secured, at);
      at += var_length_size(secured[at]);
      // The body is empty because add_certificate advances `at` itself; a failed read ends the
      // loop, which would otherwise never get further.
      while (at < end && add_certificate(end)) {
      }
      break;
    }
    default:
      ADD_FAILURE() << "signer kind " << int{v.signer_kind};
  }
  std::uint64_t time = 0;
  // Eight bytes, big-endian, read from the packet and not from the signer's options, so a flipped
  // time bit reaches the view as well.
  for (std::size_t i = 0; i < 8; ++i) time = time << 8 | secured[m.generation_time_at + i];
  v.generation_time = time;

  v.has_signature = true;
  // The signature is laid out as algorithm, type of R, R's x, R's y for an uncompressed R only,
  // then s.
  std::size_t s = m.signature_at;
  v.signature_algorithm = secured[s++];
  v.r_type = secured[s++];
  std::copy(secured.data() + s, secured.data() + s + core::kCoordinateBytes, v.r_x.begin());
  // Steps over x, and over y too when R is uncompressed; without that, y would be read as s.
  s += core::kCoordinateBytes * (v.r_type == kUncompressedPoint ? 2 : 1);
  std::copy(secured.data() + s, secured.data() + s + core::kCoordinateBytes, v.s.begin());
  return v;
}

// A store with the signer's root trusted and its authority seen in frame 1.
core::CertificateStore store_with_root() {
  core::CertificateStore store;
  const Bytes &root = secured::test_root().encoding;
  EXPECT_NE(store.add_trusted({root.data(), root.size()}), nullptr);
  const Bytes &authority = secured::test_authority().encoding;
  EXPECT_NE(store.learn({authority.data(), authority.size()}, 1), nullptr);
  return store;
}

// Issuers come before the certificates they issue, and the signing ticket stands last; the tests
// expect the ticket's id as the message's signer.
std::vector<Certificate> test_chain() { return {secured::test_root(), secured::test_authority(), secured::test_ticket()}; }

// A TSB single-hop packet long enough for the signer's payload place.
Bytes inner_packet() { return secured::tsb_single_hop(2, Bytes{0x07, 0xd1, 0x00, 0x00}.append(Bytes(std::vector<std::uint8_t>(24, 0x5A)))); }

// Takes the packet apart from `m` so that a changed copy can be verified with the offsets of the
// intact message.
core::Verification verify(const Bytes &secured, const SignedMessage &m, core::CertificateStore &store) {
  return core::verify_message(view_of(secured, m), store, kFrame, {});
}

TEST(SignerCrossCheck, EverySignerKindAndFormOfRIsValidAndTrusted) {
  for (const auto kind : {secured::SignerKind::digest, secured::SignerKind::certificate, secured::SignerKind::chain}) {
    for (const PointForm r_form : its::test::signer::kPointForms) {
      SCOPED_TRACE(std::string(secured::to_string(kind)) + ", R " + its::test::signer::to_string(r_form));
      core::CertificateStore store = store_with_root();
      // A digest message carries just the ticket's id, so the ticket has to be in the store
      // beforehand. The other two kinds bring the ticket along in the message.
      if (kind == secured::SignerKind::digest) {
        const Bytes &ticket = secured::test_ticket().encoding;
        ASSERT_NE(store.learn({ticket.data(), ticket.size()}, 1), nullptr);
      }
      secured::MessageOptions options;
      options.signer = kind;
      options.r_form = r_form;
      const SignedMessage m = secured::sign_message(inner_packet(), test_chain(), options);
      const core::Verification v = verify(m.secured, m, store);
      EXPECT_EQ(v.signature, core::SignatureResult::valid);
      EXPECT_EQ(v.signer, id_of(secured::test_ticket().hashed_id8));
      EXPECT_TRUE(v.has_chain);
      EXPECT_EQ(v.chain, core::ChainResult::trusted);
    }
  }
}

TEST(SignerCrossCheck, EveryFlippedBitIsInvalid) {
  const Place places[] = {Place::generation_time, Place::payload,     Place::trailer_length,
                          Place::trailer_type,    Place::signature_r, Place::signature_s};
  for (const PointForm r_form : its::test::signer::kPointForms) {
    secured::MessageOptions options;
    options.signer = secured::SignerKind::certificate;
    options.r_form = r_form;
    const SignedMessage m = secured::sign_message(inner_packet(), test_chain(), options);
    for (const Place place : places) {
      // The lowest and the highest bit of the byte at each place stand for the rest.
      for (const unsigned bit : {0u, 7u}) {
        SCOPED_TRACE(std::string(secured::to_string(place)) + ", bit " + std::to_string(bit) + ", R " +
                     its::test::signer::to_string(r_form));
        // The flip goes into a copy and keeps the size, so the offsets in `m` still fit and the
        // next round starts from the intact message.
        Bytes flipped = m.secured;
        const std::size_t at = secured::offset_of(m, place);
        flipped[at] = static_cast<std::uint8_t>(flipped[at] ^ (1u << bit));
        // verify takes the store by non-const reference; a new one for each flip keeps the rounds
        // independent.
        core::CertificateStore store = store_with_root();
        // view_of never looks at the trailer's length or type, so a flip there shows up solely as
        // changed signed bytes. The expected result is therefore an invalid signature and not a
        // reading error.
        EXPECT_EQ(verify(flipped, m, store).signature, core::SignatureResult::invalid);
      }
    }
  }
}

// The signer's certificates in every form of their key and of their own signature's R: the
// core reads them, finds the signer's HashedId8 (an uncompressed R's y left out) and holds
// their signatures, which make the chain trusted.
TEST(SignerCrossCheck, CertificatesOfEveryFormHaveTheSignersHashedId8AndHold) {
  // Keys are tried in the two forms that settle y; x alone would fit two points of the curve.
  for (const PointForm key_form : {PointForm::compressed, PointForm::uncompressed}) {
    for (const PointForm r_form : its::test::signer::kPointForms) {
      SCOPED_TRACE(std::string("key ") + its::test::signer::to_string(key_form) + ", R " +
                   its::test::signer::to_string(r_form));
      secured::Subject subject = secured::ticket_subject();
      subject.key_form = key_form;
      subject.signature_form = r_form;
      // The seed is the same each round, so the key pair is too, and just the encoding of the key
      // and of the issuer's R changes.
      const Certificate ticket = secured::issued_by(secured::test_authority(), subject, its::test::signer::KeyPair("ticket"));
      const auto view = core::read_certificate({ticket.encoding.data(), ticket.encoding.size()});
      ASSERT_TRUE(view);
      EXPECT_EQ(view->size, ticket.encoding.size());
      // The signed part has to end exactly where the signature starts, or the issuer's signature
      // would be checked over the wrong bytes.
      EXPECT_EQ(view->signed_size, ticket.signature_at);
      EXPECT_EQ(core::hashed_id8({ticket.encoding.data(), ticket.encoding.size()}, *view), id_of(ticket.hashed_id8));

      core::CertificateStore store = store_with_root();
      secured::MessageOptions options;
      options.signer = secured::SignerKind::certificate;
      const SignedMessage m =
          secured::sign_message(inner_packet(), {secured::test_root(), secured::test_authority(), ticket}, options);
      const core::Verification v = verify(m.secured, m, store);
      EXPECT_EQ(v.signature, core::SignatureResult::valid);
      EXPECT_EQ(v.signer, id_of(ticket.hashed_id8));
      EXPECT_EQ(v.chain, core::ChainResult::trusted);
    }
  }
}

TEST(SignerCrossCheck, RootAndAuthorityHaveTheSignersHashedId8) {
  for (const Certificate *c : {&secured::test_root(), &secured::test_authority(), &secured::test_ticket()}) {
    const auto view = core::read_certificate({c->encoding.data(), c->encoding.size()});
    ASSERT_TRUE(view);
    EXPECT_EQ(core::hashed_id8({c->encoding.data(), c->encoding.size()}, *view), id_of(c->hashed_id8));
  }
}

// The signer's broken certificates: expired ticket, wrong issuer.
TEST(SignerCrossCheck, ExpiredTicketAndWrongIssuer) {
  secured::Subject expired = secured::ticket_subject();
  expired.validity = secured::expired_validity();
  const its::test::signer::KeyPair ticket_key("ticket");
  const Certificate expired_ticket = secured::issued_by(secured::test_authority(), expired, ticket_key);
  // This certificate names the authority by id but is signed with the impostor's key, so the named
  // issuer can be found while its key does not fit the signature.
  const Certificate wrong_issuer = secured::issued_by(secured::test_authority().hashed_id8,
                                                       its::test::signer::KeyPair("impostor"),
                                                       secured::ticket_subject(), ticket_key);
  struct Case {
    const char *name;
    const Certificate *ticket;
    core::ChainResult expected;
  };
  const Case cases[] = {
      {"expired ticket", &expired_ticket, core::ChainResult::outside_validity},
      {"wrong issuer", &wrong_issuer, core::ChainResult::invalid},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    core::CertificateStore store = store_with_root();
    secured::MessageOptions options;
    options.signer = secured::SignerKind::certificate;
    const SignedMessage m =
        secured::sign_message(inner_packet(), {secured::test_root(), secured::test_authority(), *c.ticket}, options);
    const core::Verification v = verify(m.secured, m, store);
    // The message itself is signed with the ticket's own key in both cases, so its signature holds
    // and the fault shows in the chain result alone.
    EXPECT_EQ(v.signature, core::SignatureResult::valid);
    EXPECT_EQ(v.chain, c.expected);
  }
}

TEST(SignerCrossCheck, UnsupportedAlgorithmIsNotVerifiable) {
  core::CertificateStore store = store_with_root();
  secured::MessageOptions options;
  options.signer = secured::SignerKind::certificate;
  // With this algorithm the signature is written as a length and bytes, so what view_of puts in
  // r_type and the coordinates has no meaning as a point; the algorithm has to settle the result.
  options.signature_algorithm = 240;
  const SignedMessage m = secured::sign_message(inner_packet(), test_chain(), options);
  core::MessageView v = view_of(m.secured, m);
  EXPECT_EQ(core::verify_message(v, store, kFrame, {}).signature, core::SignatureResult::not_verifiable);
}

}  // namespace
