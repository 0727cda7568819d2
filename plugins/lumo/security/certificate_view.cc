/*
 * Reads the binary form of a certificate into a CertificateView and computes its HashedId8. A
 * ByteReader moves forward through version, signer, subject, attributes, restrictions and
 * signature, so each helper must consume exactly its own field, even one whose content is dropped,
 * or later fields are misread. An issuer certificate inside the signer is read by recursion. If
 * any reader has failed by the end, the whole view is dropped. Offsets in a view count from that
 * certificate's own first byte, and hashed_id8 relies on them to find R.
 */
#include "lumo/security/certificate_view.h"

#include <algorithm>

#include "lumo/security/byte_reader.h"

namespace lumo::security {
namespace {

constexpr std::size_t kRectangleSize = 2 * kLocation2dSize;

// Seconds per unit of a duration, by the unit in its top three bits: seconds, minutes,
// hours, blocks of sixty hours, years. Units 5 to 7 have no meaning.
constexpr std::array<std::uint32_t, 5> kDurationUnitSeconds{1, 60, 3600, 216000, 31556925};
// A duration is 16 bits: three for the unit and 13 for the value. 0x8003 is unit 4 (years) with
// value 3.
constexpr unsigned kDurationUnitShift = 13;
constexpr std::uint16_t kDurationValueMask = 0x1FFF;

// The certificate at `offset` of `bytes`, `depth` certificates deep; its offsets are
// relative to its own first byte.
std::optional<CertificateView> read_certificate_at(ByteSpan bytes, std::size_t offset, unsigned depth);

// An ECC point; the coordinates of the types without a layout are skipped.
bool read_ecc_point(ByteReader &in, EccPoint *point) {
  point->type = in.u8();
  // x comes right after the type byte for every type, so it is read before the layout is tested.
  in.copy(point->x.data(), kCoordinateBytes);
  if (!has_layout(point->type)) {
    in.skip(in.var_length());
    return false;
  }
  // Only the uncompressed type carries y; for the others with a layout, y keeps its initial value.
  if (point->type == static_cast<std::uint8_t>(EccPointType::uncompressed)) in.copy(point->y.data(), kCoordinateBytes);
  return true;
}

VerificationKey read_public_key(ByteReader &in) {
  VerificationKey key;
  key.algorithm = in.u8();
  switch (key.algorithm) {
    case kEcdsaNistP256WithSha256:
      key.point_has_layout = read_ecc_point(in, &key.point);
      break;
    case static_cast<std::uint8_t>(PublicKeyAlgorithm::ecdsa_nistp256):
      // One more byte stands before the point for this algorithm; without consuming it the point's
      // type would be read from the wrong place.
      in.u8();  // symmetric algorithm
      key.point_has_layout = read_ecc_point(in, &key.point);
      break;
    default:
      // The algorithm byte stays in the key, so users can tell that it holds no usable point.
      in.skip(in.var_length());
      break;
  }
  return key;
}

void read_subject_attribute(ByteReader &in, CertificateView *view) {
  switch (static_cast<SubjectAttributeType>(in.u8())) {
    case SubjectAttributeType::verification_key:
      // A repeated attribute replaces the key read before it.
      view->verification_key = read_public_key(in);
      break;
    case SubjectAttributeType::encryption_key:
      // Read only to move past it; the view keeps no encryption key.
      read_public_key(in);
      break;
    case SubjectAttributeType::assurance_level:
      in.u8();
      break;
    case SubjectAttributeType::reconstruction_value: {
      EccPoint ignored;
      read_ecc_point(in, &ignored);
      break;
    }
    case SubjectAttributeType::its_aid_list:
    case SubjectAttributeType::its_aid_ssp_list:
    case SubjectAttributeType::priority_its_aid_list:
    case SubjectAttributeType::priority_ssp_list:
      in.skip(in.var_length());
      break;
    default:  // a type byte and nothing else
      break;
  }
}

Location2d read_location(ByteReader &in) {
  Location2d location;
  // Going through uint32_t keeps the low 32 bits, which are then taken as two's complement:
  // 0xFFFFFFFF becomes -1.
  location.latitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.uint(4)));
  location.longitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.uint(4)));
  return location;
}

void read_region(ByteReader &in, Region *region) {
  // Types that can be evaluated set their kind and return; those that break out of the switch end
  // as not_checked, which keeps them distinct from unrestricted.
  switch (static_cast<RegionType>(in.u8())) {
    case RegionType::none:
      region->kind = RegionKind::unrestricted;
      return;
    case RegionType::circle:
      region->kind = RegionKind::circle;
      region->circle.centre = read_location(in);
      region->circle.radius = static_cast<std::uint16_t>(in.uint(2));
      return;
    case RegionType::rectangle: {
      const std::uint32_t length = in.var_length();
      // The list has no count of its own, so its length must be a whole number of rectangles;
      // anything else makes the certificate unreadable.
      if (length % kRectangleSize != 0) {
        in.fail();
        return;
      }
      ByteReader list = in.take(length);
      region->kind = RegionKind::rectangles;
      // A second region restriction writes into the same Region, so rectangles of an earlier one
      // must go first.
      region->rectangles.clear();
      while (list.ok() && !list.at_end()) {
        Rectangle rectangle;
        rectangle.northwest = read_location(list);
        rectangle.southeast = read_location(list);
        region->rectangles.push_back(rectangle);
      }
      return;
    }
    case RegionType::polygon:
      in.skip(in.var_length());
      break;
    case RegionType::id:
      in.skip(3);  // dictionary, identifier
      in.var_length();  // local region
      break;
    default:
      break;
  }
  region->kind = RegionKind::not_checked;
}

// Several time restrictions narrow one another.
void narrow_time(ValidityTime *time, std::optional<std::uint32_t> start, std::optional<std::uint64_t> end) {
  // The latest start and the earliest end win: starts 100 and 200 give 200, ends 500 and 300 give
  // 300. A bound that isn't passed leaves the present one alone.
  if (start) time->start = time->start ? std::max(*time->start, *start) : *start;
  if (end) time->end = time->end ? std::min(*time->end, *end) : *end;
}

void read_validity_restriction(ByteReader &in, CertificateView *view) {
  switch (static_cast<ValidityRestrictionType>(in.u8())) {
    case ValidityRestrictionType::time_end:
      narrow_time(&view->time, std::nullopt, in.uint(4));
      break;
    case ValidityRestrictionType::time_start_and_end: {
      // Start is read in its own statement because C++ doesn't fix the order in which function
      // arguments are evaluated, and the bytes must be taken in order.
      const auto start = static_cast<std::uint32_t>(in.uint(4));
      narrow_time(&view->time, start, in.uint(4));
      break;
    }
    case ValidityRestrictionType::time_start_and_duration: {
      const auto start = static_cast<std::uint32_t>(in.uint(4));
      const auto duration = static_cast<std::uint16_t>(in.uint(2));
      const unsigned unit = duration >> kDurationUnitShift;
      // This test also guards the table index below, since three bits can give up to 7.
      if (unit >= kDurationUnitSeconds.size()) {
        in.fail();
        break;
      }
      // The end is computed in 64 bits because 137 years already exceed 32 bits of seconds. With
      // start 1000 and duration 0x2002 (unit 1, value 2), the end is 1120.
      narrow_time(&view->time, start,
                  std::uint64_t{start} + static_cast<std::uint64_t>(duration & kDurationValueMask) * kDurationUnitSeconds[unit]);
      break;
    }
    case ValidityRestrictionType::region:
      read_region(in, &view->region);
      break;
    default:
      // Unknown restrictions carry a length and can be stepped over, unlike unknown subject
      // attributes, which are taken as a type byte alone.
      in.skip(in.var_length());
      break;
  }
}

void read_signature(ByteReader &in, SignatureView *signature) {
  signature->algorithm = in.u8();
  if (signature->algorithm != kEcdsaNistP256WithSha256) {
    in.skip(in.var_length());
    return;
  }
  // Noted before the point is read, because hashed_id8 needs the place of R's type byte to replace
  // it.
  signature->r_type_offset = in.position();
  EccPoint r;
  read_ecc_point(in, &r);
  signature->r_type = r.type;
  signature->r_x = r.x;
  in.copy(signature->s.data(), kCoordinateBytes);
}

// The signer of a certificate; a nested certificate is read to find where it ends.
void read_signer(ByteReader &in, ByteSpan bytes, unsigned depth, CertificateView *view) {
  switch (static_cast<SignerKind>(view->signer_kind)) {
    case SignerKind::certificate_digest_with_sha256:
      in.copy(view->issuer.data(), kHashedId8Size);
      return;
    case SignerKind::certificate: {
      // The outermost certificate has depth 0. The limit bounds the recursion, and a failure at
      // the deepest level fails every certificate around it.
      if (depth >= kMaxNestedCertificates) {
        in.fail();
        return;
      }
      const auto nested = read_certificate_at(bytes, in.position(), depth + 1);
      if (!nested) {
        in.fail();
        return;
      }
      // The extent must be taken before the skip, while the reader still stands at the nested
      // certificate's first byte.
      view->issuer_certificate = {in.position(), nested->size};
      in.skip(nested->size);
      return;
    }
    default:  // self, and kinds that carry nothing inside a certificate
      return;
  }
}

std::optional<CertificateView> read_certificate_at(ByteSpan bytes, std::size_t offset, unsigned depth) {
  if (offset > bytes.size) return std::nullopt;
  // Starting the span at this certificate is what makes its offsets relative to itself, also when
  // it is nested.
  const ByteSpan rest{bytes.data + offset, bytes.size - offset};
  ByteReader in(rest.data, rest.size);
  CertificateView view;
  view.version = in.u8();
  view.signer_kind = in.u8();
  read_signer(in, rest, depth, &view);
  view.subject_type = in.u8();
  const std::uint32_t name_size = in.var_length();
  view.subject_name = {in.skip(name_size), name_size};
  // The attributes get a reader limited to their declared length, so a bad one can't run on into
  // the restrictions.
  ByteReader attributes = in.take(in.var_length());
  while (attributes.ok() && !attributes.at_end()) read_subject_attribute(attributes, &view);
  ByteReader restrictions = in.take(in.var_length());
  while (restrictions.ok() && !restrictions.at_end()) read_validity_restriction(restrictions, &view);
  // Everything read so far, signer included, lies before the signature.
  view.signed_size = in.position();
  read_signature(in, &view.signature);
  // Bytes after the signature aren't counted, so a caller can tell whether its span held more than
  // the certificate.
  view.size = in.position();
  // The two list readers are checked as well as the main one, because their contents are read
  // separately from it.
  if (!in.ok() || !attributes.ok() || !restrictions.ok()) return std::nullopt;
  return view;
}

}  // namespace

std::optional<CertificateView> read_certificate(ByteSpan bytes) { return read_certificate_at(bytes, 0, 0); }

// The span must end where the certificate ends, as everything after R is hashed up to the span's
// end. Writing R in one form gives a certificate the same id whether its R came with y or without.
HashedId8 hashed_id8(ByteSpan certificate, const CertificateView &view) {
  const SignatureView &signature = view.signature;
  Sha256Digest digest{};
  // First byte after R: the type byte, x and, if uncompressed, y. With 32-byte coordinates and R
  // at 100, that is 165 with y and 133 without.
  const std::size_t rest_offset =
      signature.r_type_offset + 1 + kCoordinateBytes * (signature.r_type == static_cast<std::uint8_t>(EccPointType::uncompressed) ? 2 : 1);
  if (signature.algorithm != kEcdsaNistP256WithSha256 || rest_offset > certificate.size) {
    // With another algorithm, or too few bytes for R, there is nothing to rewrite and the bytes
    // are hashed as they stand.
    digest = sha256(certificate);
  } else {
    // R as an x coordinate alone: type 0, x, and no y even when the certificate carries one.
    const std::size_t x_offset = signature.r_type_offset + 1;
    constexpr std::uint8_t kXOnly = 0;
    digest = sha256_concatenated({{certificate.data, signature.r_type_offset},
                                  {&kXOnly, 1},
                                  {certificate.data + x_offset, kCoordinateBytes},
                                  {certificate.data + rest_offset, certificate.size - rest_offset}});
  }
  HashedId8 id{};
  // The id is the tail of the digest, not its beginning.
  std::copy(digest.end() - kHashedId8Size, digest.end(), id.begin());
  return id;
}

}  // namespace lumo::security
