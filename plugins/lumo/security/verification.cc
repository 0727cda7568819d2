#include "lumo/security/verification.h"

#include "lumo/security/region_check.h"

namespace lumo::security {
namespace {

// Links followed from the signer certificate towards a root.
constexpr unsigned kMaxChainLinks = 8;
constexpr std::uint64_t kMicroseconds = 1000000;

// The result of a signature check against the signer's verification key. A key that the
// point does not give (x only, no layout) or of another algorithm leaves the signature
// unverifiable; coordinates off the curve make it invalid, since no signature holds for them.
SignatureResult check_signature(CertificateRecord &signer, ByteSpan signed_bytes, std::uint8_t algorithm,
                                const Coordinate &r_x, const Coordinate &s) {
  if (algorithm != kEcdsaNistP256WithSha256) return SignatureResult::not_verifiable;
  switch (p256_verify(signer.public_key(), sha256(signed_bytes), r_x, s)) {
    case P256Check::valid:
      return SignatureResult::valid;
    case P256Check::key_not_usable:
      return SignatureResult::not_verifiable;
    case P256Check::invalid:
    case P256Check::key_invalid:
      break;
  }
  return SignatureResult::invalid;
}

// The certificate's own signature under its issuer's key, checked once and kept.
OwnSignature own_signature(CertificateRecord &certificate, CertificateRecord &issuer) {
  if (certificate.own_signature != OwnSignature::unchecked) return certificate.own_signature;
  const SignatureView &signature = certificate.view.signature;
  const ByteSpan signed_bytes{certificate.bytes.data(), certificate.view.signed_size};
  switch (check_signature(issuer, signed_bytes, signature.algorithm, signature.r_x, signature.s)) {
    case SignatureResult::valid:
      certificate.own_signature = OwnSignature::valid;
      break;
    case SignatureResult::invalid:
      certificate.own_signature = OwnSignature::invalid;
      break;
    default:
      certificate.own_signature = OwnSignature::not_verifiable;
      break;
  }
  return certificate.own_signature;
}

// A time restriction left out takes the issuer's.
bool time_within(const ValidityTime &inner, const ValidityTime &outer) {
  if (outer.start && inner.start && *inner.start < *outer.start) return false;
  if (outer.end && inner.end && *inner.end > *outer.end) return false;
  return true;
}

bool instant_within(std::uint64_t microseconds, const ValidityTime &time) {
  const std::uint64_t seconds = microseconds / kMicroseconds;
  if (time.start && seconds < *time.start) return false;
  if (time.end && seconds > *time.end) return false;
  return true;
}

// What the walk up the chain found; a fault found higher up outweighs one found lower down.
struct ChainFindings {
  bool outside_validity = false;
  bool region_not_checked = false;

  void note(RegionFit fit) {
    if (fit == RegionFit::outside) outside_validity = true;
    if (fit == RegionFit::not_checked) region_not_checked = true;
  }
  ChainResult untrusted() const {
    return outside_validity ? ChainResult::outside_validity : ChainResult::no_trusted_root;
  }
};

// From the signer certificate up to a self-signed root. Invalid comes before outside
// validity, which comes before a chain that reaches no root of the trust store.
ChainResult walk_chain(CertificateRecord &signer, CertificateStore &store, std::uint32_t frame,
                       ChainFindings &findings) {
  CertificateRecord *certificate = &signer;
  for (unsigned link = 0; link < kMaxChainLinks; ++link) {
    const bool self_signed = static_cast<SignerKind>(certificate->view.signer_kind) == SignerKind::self;
    CertificateRecord *issuer = self_signed ? certificate
                                : certificate->issuer ? store.find(*certificate->issuer, frame)
                                                      : nullptr;
    if (issuer == nullptr) return findings.untrusted();
    switch (own_signature(*certificate, *issuer)) {
      case OwnSignature::invalid:
        return ChainResult::invalid;
      case OwnSignature::valid:
        break;
      default:
        return findings.untrusted();
    }
    if (self_signed) {
      return certificate->trusted && !findings.outside_validity ? ChainResult::trusted : findings.untrusted();
    }
    if (!time_within(certificate->view.time, issuer->view.time)) findings.outside_validity = true;
    findings.note(region_in_region(certificate->view.region, issuer->view.region));
    certificate = issuer;
  }
  return findings.untrusted();
}

// The signer certificate of the message, after learning those it carries; nothing for a
// digest not known at this frame or a signer kind that names no certificate.
CertificateRecord *find_signer(const MessageView &message, CertificateStore &store, std::uint32_t frame,
                               Verification &result) {
  CertificateRecord *last = nullptr;
  for (std::size_t i = 0; i < message.certificate_count; ++i) last = store.learn(message.certificates[i], frame);
  if (!message.has_signer_info) return nullptr;
  switch (static_cast<SignerKind>(message.signer_kind)) {
    case SignerKind::certificate_digest_with_sha256: {
      CertificateRecord *signer = store.find(message.signer_digest, frame);
      if (signer == nullptr) {
        result.has_signer = true;
        result.signer = message.signer_digest;
        result.signature = SignatureResult::signer_unknown;
      }
      return signer;
    }
    case SignerKind::certificate:
    case SignerKind::certificate_chain:
      return message.certificate_count > 0 ? last : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

Verification verify_message(const MessageView &message, CertificateStore &store, std::uint32_t frame,
                            const VerificationClock &clock) {
  Verification result;
  CertificateRecord *signer = find_signer(message, store, frame, result);
  if (signer == nullptr) return result;
  result.has_signer = true;
  result.signer = signer->id;
  result.certificate_in = signer->first_frame;
  result.signature = message.has_signature ? check_signature(*signer, message.signed_bytes,
                                                             message.signature_algorithm, message.r_x, message.s)
                                           : SignatureResult::not_verifiable;

  ChainFindings findings;
  const bool use_generation_time = clock.source == TimeSource::generation_time && message.generation_time;
  const std::uint64_t now = use_generation_time ? *message.generation_time : clock.capture_time;
  if (!instant_within(now, signer->view.time)) findings.outside_validity = true;
  if (message.generation_location) findings.note(location_in_region(*message.generation_location, signer->view.region));

  result.has_chain = true;
  result.chain = walk_chain(*signer, store, frame, findings);
  result.region_not_checked = findings.region_not_checked;
  return result;
}

}  // namespace lumo::security
