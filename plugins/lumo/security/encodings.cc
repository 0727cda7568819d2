/*
 * Turns the envelope's basic values into protocol tree items, working at offsets the caller passes
 * in. Composite decoders add up what the smaller ones return: a key or signature goes through
 * dissect_ecc_point(), which falls back to dissect_opaque(), which in turn relies on
 * read_var_length(). No state is kept between calls, so a wrong size from one decoder shifts
 * whatever is read after it. Only the trailer decoder touches the verification message, and it
 * does so after the signature has been shown.
 */
#include "lumo/security/encodings.h"

#include "common/tree_items.h"
#include "lumo/position.h"
#include "lumo/security/security_fields.h"
#include "lumo/security/time_text.h"
#include "lumo/security/var_length.h"
#include "lumo/security/wire_format.h"

namespace lumo::security {
namespace {

constexpr unsigned kCoordinateSize = 32;
constexpr unsigned kLocation3dSize = 10;

// An expandable item from `offset` to the end of the buffer; keys and signatures cut theirs
// to their own bytes once decoded.
proto_tree *add_open_item(proto_tree *tree, int hf, int ett, tvbuff_t *tvb, unsigned offset, proto_item **item) {
  *item = its::add_item(tree, hf, tvb, offset, -1, ENC_NA);
  // Length -1 lets the item reach the end of the buffer, since its size is known only after
  // decoding. The caller gets the item back to shorten it; if a read throws first, the item stays
  // open.
  return proto_item_add_subtree(*item, ett);
}

// Both location forms begin with latitude and longitude, four bytes each, so they share this. The
// subtree is returned so that the 3D form can add its elevation.
proto_tree *add_location_item(tvbuff_t *tvb, proto_tree *tree, int hf, int ett, unsigned offset, unsigned size) {
  proto_item *item = its::add_item(tree, hf, tvb, offset, size, ENC_NA);
  proto_tree *location = proto_item_add_subtree(item, ett);
  add_latitude(location, hf_lumo_area_lat, tvb, offset);
  add_longitude(location, hf_lumo_area_long, tvb, offset + 4);
  return location;
}

}  // namespace

unsigned read_var_length(tvbuff_t *tvb, unsigned offset, std::uint32_t *value) {
  const std::uint8_t first = tvb_get_uint8(tvb, offset);
  const unsigned size = var_length_size(first);
  std::uint32_t word = 0;
  // The first byte alone settles the size, and only that many bytes are read, so a short integer
  // at the very end of the buffer does not cause a read past it.
  switch (size) {
    case 1: word = first; break;
    case 2: word = tvb_get_ntohs(tvb, offset); break;
    case 3: word = tvb_get_ntoh24(tvb, offset); break;
    case 4: word = tvb_get_ntohl(tvb, offset); break;
    default: break;
  }
  *value = var_length_value(word, size);
  return size;
}

unsigned dissect_opaque(tvbuff_t *tvb, proto_tree *tree, unsigned offset, EmptyBytes empty) {
  std::uint32_t length = 0;
  const unsigned size = read_var_length(tvb, offset, &length);
  its::add_uint(tree, hf_st_opaquelen, tvb, offset, size, length);
  // The length item is added in either case; `empty` decides only about the item for the bytes.
  // With a one-byte length of 5 the result is 1 + 5 = 6, with length 0 it is 1.
  if (length > 0 || empty == EmptyBytes::shown) {
    its::add_item(tree, hf_st_opaque, tvb, offset + size, length, ENC_NA);
  }
  return size + length;
}

unsigned dissect_time64(tvbuff_t *tvb, proto_tree *tree, int hf, unsigned offset) {
  const std::uint64_t count = tvb_get_ntoh64(tvb, offset);
  // Without text to show, the date is not formatted, but the field still gets its value. Both
  // paths must consume the same 8 bytes.
  if (!its::shows_text(tree)) {
    its::add_uint64(tree, hf, tvb, offset, 8, count);
    return 8;
  }
  char date[kDateSize];
  // The count is in microseconds: 1500000 gives the date of second 1 and a remainder of 500000 for
  // the fraction.
  format_date(date, sizeof date, count / 1000000);
  proto_tree_add_uint64_format(tree, hf, tvb, offset, 8, count, LUMO_TIME64_FORMAT, date,
                               static_cast<unsigned>(count % 1000000), count);
  return 8;
}

// Works like dissect_time64(), but the count is already whole seconds, so there is no division and
// no fraction.
unsigned dissect_time32(tvbuff_t *tvb, proto_tree *tree, int hf, unsigned offset) {
  const std::uint32_t count = tvb_get_ntohl(tvb, offset);
  if (!its::shows_text(tree)) {
    its::add_uint(tree, hf, tvb, offset, 4, count);
    return 4;
  }
  char date[kDateSize];
  format_date(date, sizeof date, count);
  proto_tree_add_uint_format(tree, hf, tvb, offset, 4, count, LUMO_TIME32_FORMAT, date, count);
  return 4;
}

unsigned dissect_2d_location(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  add_location_item(tvb, tree, hf_sh_2dlocation, ett_2d_location, offset, kLocation2dSize);
  return kLocation2dSize;
}

unsigned dissect_3d_location(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  proto_tree *location = add_location_item(tvb, tree, hf_sh_3dlocation, ett_3d_location, offset, kLocation3dSize);
  // Elevation follows the two four-byte coordinates and fills the last 2 of the 10 bytes.
  add_elevation(location, hf_lumo_area_elev, tvb, offset + 8);
  return kLocation3dSize;
}

unsigned dissect_ecc_point(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  const auto type = static_cast<EccPointType>(its::add_uint8_item(tree, hf_st_eccpointtype, tvb, offset));
  // x is shown before the type is looked at, because every branch below counts its 32 bytes, even
  // for an unknown type.
  its::add_item(tree, hf_st_opaque, tvb, offset + 1, kCoordinateSize, ENC_NA);
  const unsigned after_x = 1 + kCoordinateSize;
  switch (type) {
    case EccPointType::x_coordinate_only:
    case EccPointType::compressed_lsb_y_0:
    case EccPointType::compressed_lsb_y_1:
      return after_x;
    case EccPointType::uncompressed:
      // Only this form carries y, so it takes 1 + 32 + 32 = 65 bytes where the three above take
      // 33.
      its::add_item(tree, hf_st_opaque, tvb, offset + after_x, kCoordinateSize, ENC_NA);
      return after_x + kCoordinateSize;
  }
  // A type with no case above leaves the switch and is read as x followed by a length-prefixed
  // string.
  return after_x + dissect_opaque(tvb, tree, offset + after_x);
}

unsigned dissect_public_key(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  proto_item *item = nullptr;
  proto_tree *key = add_open_item(tree, hf_sh_pubkey, ett_public_key, tvb, offset, &item);
  const auto algorithm = static_cast<PublicKeyAlgorithm>(its::add_uint8_item(key, hf_st_pka, tvb, offset));
  unsigned size = 1;
  switch (algorithm) {
    case PublicKeyAlgorithm::ecdsa_nistp256_with_sha256:
      size += dissect_ecc_point(tvb, key, offset + size);
      break;
    case PublicKeyAlgorithm::ecdsa_nistp256:
      // This algorithm has one more byte ahead of the point, so a compressed key takes 1 + 1 + 33
      // = 35 bytes.
      its::add_item(key, hf_st_symmalgo, tvb, offset + size, 1, ENC_BIG_ENDIAN);
      size += 1;
      size += dissect_ecc_point(tvb, key, offset + size);
      break;
    default:
      size += dissect_opaque(tvb, key, offset + size);
      break;
  }
  proto_item_set_len(item, size);
  return size;
}

unsigned dissect_signature(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  proto_item *item = nullptr;
  proto_tree *signature = add_open_item(tree, hf_sh_sig, ett_signature, tvb, offset, &item);
  const auto algorithm = static_cast<PublicKeyAlgorithm>(its::add_uint8_item(signature, hf_st_pka, tvb, offset));
  unsigned size = 1;
  if (algorithm == PublicKeyAlgorithm::ecdsa_nistp256_with_sha256) {
    size += dissect_ecc_point(tvb, signature, offset + size);  // R
    its::add_item(signature, hf_st_opaque, tvb, offset + size, kCoordinateSize, ENC_NA);  // s
    size += kCoordinateSize;
  } else {
    // Any other algorithm is taken as a length-prefixed string, which keeps the walk going without
    // knowing its layout.
    size += dissect_opaque(tvb, signature, offset + size);
  }
  proto_item_set_len(item, size);
  return size;
}

SecureTrailer dissect_secure_trailer(tvbuff_t *tvb, proto_tree *tree, unsigned offset, MessageView *message) {
  proto_item *item = nullptr;
  proto_tree *trailer = add_open_item(tree, hf_st, ett_secure_trailer, tvb, offset, &item);
  std::uint32_t length = 0;
  const unsigned length_size = read_var_length(tvb, offset, &length);
  its::add_uint(trailer, hf_st_len, tvb, offset, length_size, length);
  const unsigned type_offset = offset + length_size;
  const auto type = static_cast<TrailerType>(its::add_uint8_item(trailer, hf_st_type, tvb, type_offset));
  const unsigned field = type_offset + 1;
  switch (type) {
    case TrailerType::signer_info:
      // An empty rest is an empty string, not a read past the end.
      its::add_item(trailer, hf_st_opaque, tvb, field, tvb_captured_length_remaining(tvb, field), ENC_NA);
      return {field, trailer, 0};
    case TrailerType::signature: {
      const unsigned size = dissect_signature(tvb, trailer, field);
      // Noting comes after dissect_signature() because it needs the size and reads bytes that must
      // already have proved readable.
      note_signature(message, tvb, field, size);
      // The signed bytes include the type byte and stop where the signature starts. With the
      // trailer at 100 and a one-byte length, the type is at 101 and `signed_end` is 102; a
      // 66-byte signature then ends at 168.
      return {field + size, trailer, field};
    }
  }
  return {field + dissect_opaque(tvb, trailer, field), trailer, 0};
}

}  // namespace lumo::security
