// Truly signed secured packets and certificates, made with the test signer: certificates
// signed by their issuer's key (a root, an authority, a ticket), messages signed by a
// certificate's key over exactly the bytes a verifier hashes, and the broken variants a
// verifier must tell apart (one flipped bit, an expired ticket, a wrong issuer, an algorithm
// it cannot verify).
//
// Signed bytes of a message: from the security header's version byte up to and including
// the type byte of the signature trailer field. Signed bytes of a certificate: from its
// version byte up to the start of its signature. HashedId8 of a certificate: the last 8 bytes
// of SHA-256 over its encoding with its signature's R point written x coordinate only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "secured_frames.h"
#include "test_signer.h"

namespace its::test::secured {

using signer::KeyPair;
using signer::PointForm;

// The generation time of kGenerationTime in whole seconds (Time32), and a day of them.
constexpr uint32_t kNow = static_cast<uint32_t>(kGenerationTime / 1000000);
constexpr uint32_t kDay = 86400;

enum SubjectType : uint8_t {
  kAuthorizationTicket = 1,
  kAuthorizationAuthority = 2,
  kRootCa = 4,
};

// ---------------------------------------------------------------- certificates

struct Validity {
  enum class Form { end, start_and_end, start_and_duration };
  Form form = Form::start_and_end;
  uint32_t start = 0;     // Time32; not written for Form::end
  uint32_t end = 0;       // Time32; not written for Form::start_and_duration
  uint16_t duration = 0;  // for Form::start_and_duration, written as given
  Bytes region;           // a whole region restriction (circular_region()), or none

  Bytes encode() const;  // the validity restrictions, without their length
};

struct Subject {
  uint8_t type = kAuthorizationTicket;
  std::string name;
  PointForm key_form = PointForm::compressed;
  uint8_t key_algorithm = signer::kEcdsaNistP256WithSha256;  // of the verification key
  Bytes other_attributes;                                     // after the verification key
  Validity validity;
  PointForm signature_form = PointForm::x_only;                     // of R in the certificate's signature
  uint8_t signature_algorithm = signer::kEcdsaNistP256WithSha256;  // of the certificate's signature
};

// The verification key attribute (type byte included). Algorithm 0 carries the point,
// algorithm 1 the symmetric algorithm 0 and then the point, any other a length and the point.
Bytes verification_key(const KeyPair& key, PointForm form, uint8_t algorithm = signer::kEcdsaNistP256WithSha256);

struct Certificate {
  Bytes encoding;
  size_t signature_at = 0;  // offset of the certificate's signature (its algorithm byte)
  KeyPair key;              // the subject's key pair, which signs what the certificate signs
  uint64_t hashed_id8 = 0;

  Bytes signed_bytes() const { return encoding.prefix(signature_at); }
};

// Last 8 bytes of SHA-256 over the encoding, its signature's R point (at signature_at)
// rewritten x coordinate only; as a big-endian number, as signer_digest() takes it.
uint64_t hashed_id8(const Bytes& encoding, size_t signature_at);

// Signer info "self", signed with the subject's own key.
Certificate self_signed(const Subject& subject, const KeyPair& key);
// Signer info the digest of the issuer, signed with the issuer's key.
Certificate issued_by(const Certificate& issuer, const Subject& subject, const KeyPair& key);
// Signer info the digest `named_issuer`, signed with `signing_key`: with a key that is not
// the named issuer's, a wrong issuer.
Certificate issued_by(uint64_t named_issuer, const KeyPair& signing_key, const Subject& subject, const KeyPair& key);

// The test hierarchy: a root "root" valid from a year before kNow for ten years, an
// authority "authority" from 180 days before for five years with a circular region of 50 km
// around Paris, and a ticket (no name) from a day before for seven days with a 5 km circle
// inside it. Each has the key of the seed "root", "authority" or "ticket", an assurance
// level and an its aid list of CAM and SARV.
Subject root_subject();
Subject authority_subject();
Subject ticket_subject();
Validity ticket_validity();
// A ticket whose validity ended the day before kNow.
Validity expired_validity();

const Certificate& test_root();
const Certificate& test_authority();  // issued by test_root()
const Certificate& test_ticket();     // issued by test_authority()

// ---------------------------------------------------------------- messages

enum class SignerKind : uint8_t { digest = 1, certificate = 2, chain = 3 };
const char* to_string(SignerKind kind);

struct MessageOptions {
  SignerKind signer = SignerKind::digest;
  uint64_t generation_time = kGenerationTime;
  uint32_t its_aid = kAidCam;
  Bytes other_fields;  // header fields after the signer info, generation time and its aid
  PointForm r_form = PointForm::x_only;
  uint8_t signature_algorithm = signer::kEcdsaNistP256WithSha256;
  Bytes trailer_fields_before;  // whole trailer fields ahead of the signature (signed)
  Bytes trailer_fields_after;   // whole trailer fields behind it (not signed)
  uint8_t payload_type = 1;
};

// A secured packet with the offsets a verifier works from, all relative to its first byte
// (the security header's version).
struct SignedMessage {
  Bytes secured;
  size_t generation_time_at = 0;  // the generation time's 8 bytes (behind its type byte)
  size_t payload_at = 0;          // the inner packet
  size_t payload_size = 0;
  size_t trailer_at = 0;       // the trailer fields' length
  size_t trailer_type_at = 0;  // the signature field's type byte: the last signed byte
  size_t signature_at = 0;     // the signature (its algorithm byte)
  size_t signature_size = 0;
  signer::Digest digest{};  // SHA-256 of the signed bytes

  Bytes signed_bytes() const { return secured.prefix(trailer_type_at + 1); }
  Bytes frame() const { return secured_frame(secured); }
};

// The inner packet signed with the key of chain.back(). The signer info is that
// certificate's digest, the certificate itself, or the whole chain (issuer side first, the
// signer last), by options.signer; the fields behind it are the generation time and the its
// aid, then options.other_fields.
SignedMessage sign_message(const Bytes& inner, const std::vector<Certificate>& chain, const MessageOptions& options = {});

// ---------------------------------------------------------------- broken messages

enum class Place {
  generation_time,  // last byte of the generation time
  payload,          // byte 19 of the inner packet: the last of the position vector's
                    // timestamp in a TSB single-hop or SHB packet
  trailer_length,   // the trailer fields' length
  trailer_type,     // the signature field's type byte
  signature_r,      // last byte of R's x coordinate
  signature_s,      // last byte of s
};
const char* to_string(Place place);

size_t offset_of(const SignedMessage& message, Place place);  // in SignedMessage::secured

// The message's frame with one bit flipped (bit 0 the lowest of its byte).
Bytes frame_with_bit_flipped(const SignedMessage& message, Place place, unsigned bit = 0);
Bytes frame_with_bit_flipped(const SignedMessage& message, size_t offset, unsigned bit);

}  // namespace its::test::secured
