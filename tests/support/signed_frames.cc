/*
 * Makes certificates and messages by appending fields to one byte string, signing the bytes
 * written so far and appending the signature, so the order of the appends decides what is signed.
 * Certificates link through hashed_id8(), the number by which an issued certificate names its
 * issuer. sign_message() signs with the key of the last certificate in a chain and notes offsets
 * as it writes. offset_of() and frame_with_bit_flipped() use those offsets to damage a copy of the
 * packet without signing it again.
 */
#include "signed_frames.h"

#include <stdexcept>

namespace its::test::secured {
namespace {

constexpr uint8_t kSignerInfoHeaderField = 128;
constexpr uint8_t kSignatureTrailerField = 1;
constexpr uint8_t kSymmetricAes128Ccm = 0;
constexpr size_t kCoordinateSize = 32;

// Paris, in 1/10 micro-degree.
constexpr int32_t kLatitude = 488566000;
constexpr int32_t kLongitude = 23522000;

uint64_t last_8_bytes(const signer::Digest& digest) {
  uint64_t v = 0;
  for (size_t i = digest.size() - 8; i < digest.size(); ++i) v = v << 8 | digest[i];
  return v;
}

Bytes common_attributes() {
  return Bytes{}.append(assurance_level(0x60)).append(its_aid_list({kAidCam, kAidSarv}));
}

// Everything ahead of the signature, which is both what gets signed and the start of the final
// encoding. The key attribute is written here from `key`, so subject.other_attributes must hold
// only what follows it.
Bytes certificate_signer(const Bytes& signer_content, const Subject& subject, const KeyPair& key) {
  return Bytes{}
      .u8(kCertificateVersion)
      .append(signer_content)
      .u8(subject.type)
      .append(opaque(Bytes{}.text(subject.name)))
      .append(opaque(Bytes{}.append(verification_key(key, subject.key_form, subject.key_algorithm))
                         .append(subject.other_attributes)))
      .append(opaque(subject.validity.encode()));
}

Certificate signed_certificate(const Bytes& signer_content, const KeyPair& signing_key, const Subject& subject,
                               const KeyPair& key) {
  Bytes encoding = certificate_signer(signer_content, subject, key);
  // Taken before the append, because the size of the signed part is where the signature begins.
  // The signature is made before append() changes the encoding, so it does not cover itself.
  const size_t signature_at = encoding.size();
  encoding.append(signing_key.sign(encoding).encode(subject.signature_form, subject.signature_algorithm));
  // Keeps the subject's key, not the signing key, so that this certificate can in turn issue
  // others or sign messages.
  return Certificate{encoding, signature_at, key, hashed_id8(encoding, signature_at)};
}

Bytes signer_info_content(SignerKind kind, const std::vector<Certificate>& chain) {
  switch (kind) {
    case SignerKind::digest: return signer_digest(chain.back().hashed_id8);
    case SignerKind::certificate: return signer_certificate(chain.back().encoding);
    case SignerKind::chain: {
      std::vector<Bytes> encodings;
      for (const Certificate& c : chain) encodings.push_back(c.encoding);
      return signer_chain(encodings);
    }
  }
  throw std::invalid_argument("signer kind");
}

}  // namespace

Bytes Validity::encode() const {
  Bytes b;
  switch (form) {
    case Form::end: b = time_end(end); break;
    case Form::start_and_end: b = time_start_and_end(start, end); break;
    case Form::start_and_duration: b = time_start_and_duration(start, duration); break;
  }
  // An empty region adds nothing. The result carries no length of its own; certificate_signer()
  // puts one in front with opaque().
  return b.append(region);
}

Bytes verification_key(const KeyPair& key, PointForm form, uint8_t algorithm) {
  const Bytes point = key.public_point().encode(form);
  Bytes b = Bytes{}.u8(0).u8(algorithm);
  if (algorithm == signer::kEcdsaNistP256WithSha256) return b.append(point);
  if (algorithm == 1) return b.u8(kSymmetricAes128Ccm).append(point);
  return b.append(opaque(point));
}

uint64_t hashed_id8(const Bytes& encoding, size_t signature_at) {
  if (signature_at + 2 > encoding.size()) throw std::invalid_argument("hashed_id8: signature offset");
  if (encoding[signature_at] != signer::kEcdsaNistP256WithSha256) return last_8_bytes(signer::sha256(encoding));
  const size_t point_at = signature_at + 1;
  const size_t y_at = point_at + 1 + kCoordinateSize;
  // Writing type 0 in place of the real point type gives a certificate the same identifier
  // whichever way R is encoded. With signature_at 100, bytes 0 to 100 are copied, byte 101 becomes
  // 0, and x follows from 102 to 133.
  Bytes canonical = encoding.prefix(point_at).u8(0);
  for (size_t i = point_at + 1; i < y_at; ++i) canonical.u8(encoding[i]);
  // Only an uncompressed point (type 4) has a y coordinate to leave out: in the same example the
  // copy resumes at 166 instead of 134.
  const size_t rest_at = encoding[point_at] == 4 ? y_at + kCoordinateSize : y_at;
  for (size_t i = rest_at; i < encoding.size(); ++i) canonical.u8(encoding[i]);
  return last_8_bytes(signer::sha256(canonical));
}

Certificate self_signed(const Subject& subject, const KeyPair& key) {
  return signed_certificate(signer_self(), key, subject, key);
}

Certificate issued_by(const Certificate& issuer, const Subject& subject, const KeyPair& key) {
  return issued_by(issuer.hashed_id8, issuer.key, subject, key);
}

Certificate issued_by(uint64_t named_issuer, const KeyPair& signing_key, const Subject& subject, const KeyPair& key) {
  return signed_certificate(signer_digest(named_issuer), signing_key, subject, key);
}

Subject root_subject() {
  Subject s;
  s.type = kRootCa;
  s.name = "root";
  s.other_attributes = common_attributes();
  s.validity = {Validity::Form::start_and_end, kNow - 365 * kDay, kNow + 10 * 365 * kDay, 0, {}};
  return s;
}

Subject authority_subject() {
  Subject s;
  s.type = kAuthorizationAuthority;
  s.name = "authority";
  s.other_attributes = common_attributes();
  s.validity = {Validity::Form::start_and_end, kNow - 180 * kDay, kNow + 5 * 365 * kDay, 0,
                circular_region(kLatitude, kLongitude, 50000)};
  return s;
}

Validity ticket_validity() {
  return {Validity::Form::start_and_end, kNow - kDay, kNow + 7 * kDay, 0, circular_region(kLatitude, kLongitude, 5000)};
}

// The region is that of ticket_validity(), so the two differ only in time: this one runs from
// 352512000 to 353116800, one day before kNow.
Validity expired_validity() {
  return {Validity::Form::start_and_end, kNow - 8 * kDay, kNow - kDay, 0, circular_region(kLatitude, kLongitude, 5000)};
}

Subject ticket_subject() {
  Subject s;
  s.type = kAuthorizationTicket;
  s.other_attributes = common_attributes();
  s.validity = ticket_validity();
  return s;
}

// Built on the first call and kept until the program ends. The authority and the ticket below
// fetch their issuer while being built, so the three functions may be called in any order.
const Certificate& test_root() {
  static const Certificate c = self_signed(root_subject(), KeyPair("root"));
  return c;
}

const Certificate& test_authority() {
  static const Certificate c = issued_by(test_root(), authority_subject(), KeyPair("authority"));
  return c;
}

const Certificate& test_ticket() {
  static const Certificate c = issued_by(test_authority(), ticket_subject(), KeyPair("ticket"));
  return c;
}

const char* to_string(SignerKind kind) {
  switch (kind) {
    case SignerKind::digest: return "digest";
    case SignerKind::certificate: return "certificate";
    case SignerKind::chain: return "chain";
  }
  return "?";
}

SignedMessage sign_message(const Bytes& inner, const std::vector<Certificate>& chain, const MessageOptions& options) {
  if (chain.empty()) throw std::invalid_argument("sign_message: no signer");
  const Bytes signer_field = Bytes{}.u8(kSignerInfoHeaderField).append(signer_info_content(options.signer, chain));
  const Bytes fields = Bytes{}
                           .append(signer_field)
                           .append(generation_time(options.generation_time))
                           .append(its_aid(options.its_aid))
                           .append(options.other_fields);
  SignedMessage m;
  const Bytes header_length = var_length(static_cast<uint32_t>(fields.size()));
  // Version byte, header length, signer info, then the type byte of the generation time. With the
  // default options the signer info is 10 bytes and all fields 21, so the time starts at 1 + 1 +
  // 10 + 1 = 13.
  m.generation_time_at = 1 + header_length.size() + signer_field.size() + 1;
  Bytes& b = m.secured;
  b.u8(kSecurityVersion).append(header_length).append(fields).u8(options.payload_type);
  b.append(var_length(static_cast<uint32_t>(inner.size())));
  m.payload_at = b.size();
  m.payload_size = inner.size();
  b.append(inner);

  // The signature's size is known before it is made, so the trailer length can be signed.
  const size_t signature_size = options.signature_algorithm == signer::kEcdsaNistP256WithSha256
                                    ? signer::signature_size(options.r_form)
                                    : signer::Signature{}.encode(options.r_form, options.signature_algorithm).size();
  // The 1 is the signature field's type byte; by default the length is 1 + 66 = 67. The fields
  // behind the signature count here, so their size is signed although their bytes are not.
  const size_t trailer_size =
      options.trailer_fields_before.size() + 1 + signature_size + options.trailer_fields_after.size();
  m.trailer_at = b.size();
  b.append(var_length(static_cast<uint32_t>(trailer_size))).append(options.trailer_fields_before);
  m.trailer_type_at = b.size();
  b.u8(kSignatureTrailerField);

  // The digest must be taken right here: after the type byte, the last signed byte, and before the
  // signature is appended.
  m.digest = signer::sha256(b);
  m.signature_at = b.size();
  m.signature_size = signature_size;
  b.append(chain.back().key.sign_digest(m.digest).encode(options.r_form, options.signature_algorithm));
  b.append(options.trailer_fields_after);
  return m;
}

const char* to_string(Place place) {
  switch (place) {
    case Place::generation_time: return "generation time";
    case Place::payload: return "payload";
    case Place::trailer_length: return "trailer length";
    case Place::trailer_type: return "trailer type";
    case Place::signature_r: return "signature R";
    case Place::signature_s: return "signature s";
  }
  return "?";
}

size_t offset_of(const SignedMessage& m, Place place) {
  switch (place) {
    case Place::generation_time: return m.generation_time_at + 7;
    case Place::payload:
      // Index 19 needs at least 20 bytes. In a packet of tsb_single_hop() 8 bytes of common header
      // and 8 of address come first, so the timestamp fills 16 to 19.
      if (m.payload_size < 20) throw std::invalid_argument("offset_of: inner packet too short");
      return m.payload_at + 19;
    case Place::trailer_length: return m.trailer_at;
    case Place::trailer_type: return m.trailer_type_at;
    case Place::signature_r: {
      // Another algorithm than 0 puts a one-byte length before R.
      const size_t r_at = m.signature_at + (m.secured[m.signature_at] == signer::kEcdsaNistP256WithSha256 ? 1 : 2);
      return r_at + kCoordinateSize;
    }
    case Place::signature_s: return m.signature_at + m.signature_size - 1;
  }
  throw std::invalid_argument("place");
}

Bytes frame_with_bit_flipped(const SignedMessage& m, Place place, unsigned bit) {
  return frame_with_bit_flipped(m, offset_of(m, place), bit);
}

// Works on a copy, so one message can serve many variants. The signature is left as it was, and
// the outer headers are built around the changed packet as usual.
Bytes frame_with_bit_flipped(const SignedMessage& m, size_t offset, unsigned bit) {
  if (offset >= m.secured.size() || bit > 7) throw std::invalid_argument("frame_with_bit_flipped: place");
  Bytes secured = m.secured;
  secured[offset] = static_cast<uint8_t>(secured[offset] ^ (1u << bit));
  return secured_frame(secured);
}

}  // namespace its::test::secured
