/*
 * Decodes signer information and certificates into the protocol tree, checking no signature
 * itself. dissect_signer_info picks the form by its kind byte and enters a single certificate or a
 * chain; dissect_certificate then walks signer, subject, attributes, restrictions and signature in
 * wire order, and comes back to itself when the signer is a certificate too. Functions return
 * sizes, not end offsets, and lists run until their declared length is used up. One
 * CertificateNesting goes through the whole walk: once it says stopped, the returned size is no
 * longer the certificate's real one.
 */
#include "lumo/security/certificate.h"

#include <array>
#include <cstdint>

#include <epan/expert.h>

#include "common/tree_items.h"
#include "lumo/security/encodings.h"
#include "lumo/security/security_fields.h"
#include "lumo/security/wire_format.h"

namespace lumo::security {
namespace {

constexpr unsigned kDurationSize = 2;

// Fields of the times of the three time restrictions, by context; the text replaces the
// whole line, so the contexts differ only in filter names.
struct ValidityTimeFields {
  // Pointers, because the table is constant while the ids behind them are assigned at
  // registration.
  int *first;
  int *second;  // nullptr: the restriction holds one time
};

// The first index is the type byte itself, so the three time types must have the values 0 to 2 in
// the order of these rows. The second comes from context_index.
constexpr std::array<std::array<ValidityTimeFields, 2>, 3> kValidityTimeFields{{
    // time end
    {{{&hf_sh_endtime, nullptr}, {&hf_sh_endtime, nullptr}}},
    // time start and end
    {{{&hf_sh_starttime, &hf_sh_startendtime}, {&hf_sh_startendtime, &hf_sh_endtime}}},
    // time start and duration
    {{{&hf_sh_starttime, nullptr}, {&hf_sh_startduration, nullptr}}},
}};

constexpr std::size_t context_index(CertificateContext context) {
  return context == CertificateContext::signer_info ? 0 : 1;
}

// Where the position moves and how much a declared length loses: they differ for the
// its-aid lists, whose declared length counts whatever their entries consume.
struct Extent {
  unsigned advance;
  unsigned size;
};

// Adds a bit group only when it is not zero: 0x62 shows the top three bits and the low two, but
// not the middle three.
unsigned dissect_assurance_level(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  const std::uint8_t level = tvb_get_uint8(tvb, offset);
  proto_item *item = its::add_item(tree, hf_sh_assurelev, tvb, offset, 1, ENC_BIG_ENDIAN);
  proto_tree *bits = proto_item_add_subtree(item, ett_assurance_level);
  if (level & 0xE0) its::add_item(bits, hf_sh_assurelev_lbits, tvb, offset, 1, ENC_BIG_ENDIAN);
  if (level & 0x1C) its::add_item(bits, hf_sh_assurelev_rbits, tvb, offset, 1, ENC_BIG_ENDIAN);
  if (level & 0x03) its::add_item(bits, hf_sh_assurelev_cbits, tvb, offset, 1, ENC_BIG_ENDIAN);
  return 1;
}

// Reads the parts in wire order and returns their total, which can be 0 when the its-aid takes no
// bytes and the list type adds nothing.
unsigned dissect_aid_entry(tvbuff_t *tvb, proto_tree *tree, SubjectAttributeType type, unsigned offset) {
  unsigned p = offset;
  std::uint32_t aid = 0;
  const unsigned aid_size = read_var_length(tvb, p, &aid);
  its::add_uint(tree, hf_st_aid, tvb, p, aid_size, aid);
  p += aid_size;
  if (type == SubjectAttributeType::priority_its_aid_list || type == SubjectAttributeType::priority_ssp_list) {
    its::add_item(tree, hf_sh_maxprio, tvb, p, 1, ENC_BIG_ENDIAN);
    p += 1;
  }
  // Not an else branch: priority_ssp_list carries both the priority byte and the opaque part.
  if (type == SubjectAttributeType::its_aid_ssp_list || type == SubjectAttributeType::priority_ssp_list) {
    p += dissect_opaque(tvb, tree, p, EmptyBytes::omitted);
  }
  return p - offset;
}

// The list length at `offset`, then entries while the length lasts. An entry of size-0
// integers only would never end the list: such an entry ends it, and the certificate goes
// on behind the list as declared.
Extent dissect_aid_list(tvbuff_t *tvb, proto_tree *tree, SubjectAttributeType type, unsigned offset) {
  std::uint32_t length = 0;
  const unsigned length_size = read_var_length(tvb, offset, &length);
  proto_item *length_item = its::add_uint(tree, hf_st_opaquelen, tvb, offset, length_size, length);
  const unsigned declared = length_size + length;
  unsigned p = offset + length_size;
  // Signed, since the last entry may run past the declared end. With one length byte, a length of
  // 5 and entries of 3 bytes, left goes 5, 2, -1; the result is advance 7 and size 6. An unsigned
  // count would wrap and keep the loop going.
  for (std::int64_t left = length; left > 0;) {
    const unsigned used = dissect_aid_entry(tvb, tree, type, p);
    if (used == 0) {
      expert_add_info(nullptr, length_item, &ei_no_progress);
      // Both values are the declared size, so the caller resumes behind the list even though its
      // entries were not all read.
      return {declared, declared};
    }
    p += used;
    left -= used;
  }
  return {p - offset, declared};
}

// A type without a case leaves size at 0, so the type byte alone is consumed. That byte is always
// counted, which keeps the caller's loop moving.
Extent dissect_subject_attribute(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  const auto type = static_cast<SubjectAttributeType>(its::add_uint8_item(tree, hf_sh_subjectattrtype, tvb, offset));
  const unsigned content = offset + 1;
  unsigned size = 0;
  switch (type) {
    case SubjectAttributeType::verification_key:
    case SubjectAttributeType::encryption_key:
      size = dissect_public_key(tvb, tree, content);
      break;
    case SubjectAttributeType::assurance_level:
      size = dissect_assurance_level(tvb, tree, content);
      break;
    case SubjectAttributeType::reconstruction_value:
      size = dissect_ecc_point(tvb, tree, content);
      break;
    case SubjectAttributeType::its_aid_list:
    case SubjectAttributeType::its_aid_ssp_list:
    case SubjectAttributeType::priority_its_aid_list:
    case SubjectAttributeType::priority_ssp_list: {
      const Extent list = dissect_aid_list(tvb, tree, type, content);
      // The type byte is added to both values, so the gap between them passes unchanged to
      // dissect_subject_attributes.
      return {1 + list.advance, 1 + list.size};
    }
  }
  return {1 + size, 1 + size};
}

// A list length, then 2D locations in groups of `per_entry` while the length lasts.
unsigned dissect_location_list(tvbuff_t *tvb, proto_tree *tree, unsigned offset, unsigned per_entry) {
  std::uint32_t length = 0;
  const unsigned length_size = read_var_length(tvb, offset, &length);
  its::add_uint(tree, hf_st_opaquelen, tvb, offset, length_size, length);
  unsigned p = offset + length_size;
  for (std::int64_t left = length; left > 0;) {
    const unsigned group = p;
    // A group is read whole even when the length ends inside it: if a location took 8 bytes, a
    // length of 12 with two per entry would read 16 and leave -4.
    for (unsigned i = 0; i < per_entry; ++i) p += dissect_2d_location(tvb, tree, p);
    left -= p - group;
  }
  return p - offset;
}

// Returns the size including the type byte. The id form has a fixed part of 3 bytes before its
// variable-length integer, so a one-byte integer makes 5 in all; an unlisted type counts as 1,
// like none.
unsigned dissect_region(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  const auto type = static_cast<RegionType>(its::add_uint8_item(tree, hf_sh_georegion, tvb, offset));
  unsigned p = offset + 1;
  switch (type) {
    case RegionType::circle:
      p += dissect_2d_location(tvb, tree, p);
      its::add_item(tree, hf_sh_georegion_radius, tvb, p, 2, ENC_BIG_ENDIAN);
      p += 2;
      break;
    case RegionType::rectangle:
      p += dissect_location_list(tvb, tree, p, 2);
      break;
    case RegionType::polygon:
      p += dissect_location_list(tvb, tree, p, 1);
      break;
    case RegionType::id: {
      its::add_item(tree, hf_sh_georegion_dict, tvb, p, 1, ENC_BIG_ENDIAN);
      its::add_item(tree, hf_sh_georegion_id, tvb, p + 1, 2, ENC_BIG_ENDIAN);
      p += 3;
      std::uint32_t local = 0;
      const unsigned local_size = read_var_length(tvb, p, &local);
      its::add_uint(tree, hf_sh_georegion_local, tvb, p, local_size, local);
      p += local_size;
      break;
    }
    case RegionType::none:
      break;
  }
  return p - offset;
}

unsigned dissect_validity_restriction(tvbuff_t *tvb, proto_tree *tree, unsigned offset, CertificateContext context) {
  const std::uint8_t raw_type = its::add_uint8_item(tree, hf_sh_validityrestrtype, tvb, offset);
  const auto type = static_cast<ValidityRestrictionType>(raw_type);
  unsigned p = offset + 1;
  switch (type) {
    case ValidityRestrictionType::time_end:
    case ValidityRestrictionType::time_start_and_end:
    case ValidityRestrictionType::time_start_and_duration: {
      // Only the three time cases get here, which keeps the type byte within the table's rows.
      const ValidityTimeFields fields = kValidityTimeFields[raw_type][context_index(context)];
      p += dissect_time32(tvb, tree, *fields.first, p);
      if (fields.second != nullptr) p += dissect_time32(tvb, tree, *fields.second, p);
      // The duration is no time32, so its table row has no second field and the two bytes are read
      // here.
      if (type == ValidityRestrictionType::time_start_and_duration) {
        its::add_item(tree, hf_sh_duration, tvb, p, kDurationSize, ENC_BIG_ENDIAN);
        p += kDurationSize;
      }
      break;
    }
    case ValidityRestrictionType::region:
      p += dissect_region(tvb, tree, p);
      break;
    // Other types are taken as length-prefixed bytes, so the walk can step over a restriction it
    // does not know.
    default:
      p += dissect_opaque(tvb, tree, p);
      break;
  }
  return p - offset;
}

// The attributes' length, then attributes while it lasts.
unsigned dissect_subject_attributes(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  std::uint32_t length = 0;
  const unsigned length_size = read_var_length(tvb, offset, &length);
  its::add_uint(tree, hf_sh_subjectattrlen, tvb, offset, length_size, length);
  unsigned p = offset + length_size;
  for (std::int64_t left = length; left > 0;) {
    const Extent attribute = dissect_subject_attribute(tvb, tree, p);
    // The two can differ: for the list with advance 7 and size 6, the attribute moves the position
    // by 8 but takes 7 off the length.
    p += attribute.advance;
    left -= attribute.size;
  }
  return p - offset;
}

// The restrictions' length, then restrictions while it lasts.
unsigned dissect_validity_restrictions(tvbuff_t *tvb, proto_tree *tree, unsigned offset, CertificateContext context) {
  std::uint32_t length = 0;
  const unsigned length_size = read_var_length(tvb, offset, &length);
  its::add_uint(tree, hf_st_opaquelen, tvb, offset, length_size, length);
  unsigned p = offset + length_size;
  // A restriction counts at least its type byte, so left falls on every pass.
  for (std::int64_t left = length; left > 0;) {
    const unsigned size = dissect_validity_restriction(tvb, tree, p, context);
    p += size;
    left -= size;
  }
  return p - offset;
}

// The signer content of a certificate. A nested certificate is decoded in chain context
// into the same tree, whatever the context of the one that holds it.
unsigned dissect_certificate_signer(tvbuff_t *tvb, proto_tree *tree, unsigned offset, SignerKind kind,
                                    proto_item *kind_item, CertificateNesting &nesting) {
  switch (kind) {
    case SignerKind::certificate_digest_with_sha256:
      its::add_item(tree, hf_sh_hashedid8, tvb, offset, kHashedId8Size, ENC_BIG_ENDIAN);
      return kHashedId8Size;
    case SignerKind::certificate:
      // The depth already includes the certificate that holds this one: with a limit of 3, the
      // third level may be decoded but not a certificate as its signer. This bounds the recursion,
      // whose depth the packet would otherwise decide.
      if (nesting.depth >= kMaxCertificateDepth) {
        expert_add_info_format(nullptr, kind_item, &ei_certificate_depth,
                               "Certificates nested deeper than %u; decoding stopped", kMaxCertificateDepth);
        nesting.stopped = true;
        return 0;
      }
      return dissect_certificate(tvb, tree, offset, CertificateContext::chain, nesting);
    // Other kinds add no signer content here, so the subject is read right behind the kind byte.
    default:
      return 0;
  }
}

}  // namespace

// Returns the bytes consumed. After a stop this covers just the part before the refused signer, so
// callers have to test nesting.stopped before using it.
unsigned dissect_certificate(tvbuff_t *tvb, proto_tree *tree, unsigned offset, CertificateContext context,
                             CertificateNesting &nesting) {
  ++nesting.depth;
  its::add_item(tree, hf_sh_version, tvb, offset, 1, ENC_BIG_ENDIAN);
  // Read separately because the add call returns the item, which the depth warning needs to attach
  // to.
  const auto kind = static_cast<SignerKind>(tvb_get_uint8(tvb, offset + 1));
  proto_item *kind_item = its::add_item(tree, hf_sh_signinfotype, tvb, offset + 1, 1, ENC_BIG_ENDIAN);
  unsigned p = offset + 2;
  p += dissect_certificate_signer(tvb, tree, p, kind, kind_item, nesting);
  // Where the subject starts depends on the size of the signer, which is unknown after a stop, so
  // nothing behind it can be read.
  if (!nesting.stopped) {
    its::add_item(tree, hf_sh_subjecttype, tvb, p, 1, ENC_BIG_ENDIAN);
    p += 1;
    p += dissect_opaque(tvb, tree, p, EmptyBytes::omitted);  // subject name
    p += dissect_subject_attributes(tvb, tree, p);
    p += dissect_validity_restrictions(tvb, tree, p, context);
    p += dissect_signature(tvb, tree, p);
  }
  --nesting.depth;
  return p - offset;
}

// Returns the declared size whatever the certificates consume: with one length byte, a length of
// 100 and certificates of 60 and 50 bytes, left ends at -10 and the result is 101.
unsigned dissect_certificate_chain(tvbuff_t *tvb, proto_tree *tree, unsigned offset, CertificateNesting &nesting,
                                   MessageView *message) {
  std::uint32_t length = 0;
  const unsigned length_size = read_var_length(tvb, offset, &length);
  its::add_uint(tree, hf_sh_certchain_length, tvb, offset, length_size, length);
  const unsigned first = offset + length_size;
  proto_item *item = its::add_item(tree, hf_sh_certchain, tvb, first, length, ENC_NA);
  proto_tree *chain = proto_item_add_subtree(item, ett_certificate_chain);
  unsigned p = first;
  for (std::int64_t left = length; left > 0 && !nesting.stopped;) {
    const unsigned size = dissect_certificate(tvb, chain, p, CertificateContext::chain, nesting);
    // A certificate cut short has no known end, so it is not noted for the message.
    if (!nesting.stopped) note_message_certificate(message, tvb, p, size);
    p += size;
    left -= size;
  }
  return length_size + length;
}

// room counts from the kind byte to the end of the header fields; the result includes the kind
// byte too.
unsigned dissect_signer_info(tvbuff_t *tvb, proto_tree *tree, unsigned offset, unsigned room, MessageView *message) {
  const auto kind = static_cast<SignerKind>(its::add_uint8_item(tree, hf_sh_signinfotype, tvb, offset));
  note_signer_kind(message, static_cast<std::uint8_t>(kind));
  const unsigned content = offset + 1;
  // Shared by all certificates of this signer info, so in a chain one that hits the limit ends the
  // rest as well.
  CertificateNesting nesting;
  switch (kind) {
    case SignerKind::certificate_digest_with_sha256:
      its::add_item(tree, hf_sh_hashedid8, tvb, content, kHashedId8Size, ENC_BIG_ENDIAN);
      note_signer_digest(message, tvb, content);
      return 1 + kHashedId8Size;
    case SignerKind::certificate: {
      // The certificate lies within the rest of the header fields and the captured data;
      // once decoded the item is cut to the certificate itself.
      unsigned span = room > 1 ? room - 1 : 0;
      const int captured = tvb_captured_length_remaining(tvb, content);
      // The sign test comes first because a negative count cast to unsigned would become huge.
      // With room 200 and 150 bytes captured the span is 150; a certificate of 130 then cuts the
      // item to 130 and the result is 131.
      if (captured >= 0 && span > static_cast<unsigned>(captured)) span = static_cast<unsigned>(captured);
      proto_item *item = its::add_item(tree, hf_sh_cert, tvb, content, span, ENC_NA);
      proto_tree *certificate = proto_item_add_subtree(item, ett_certificate);
      const unsigned size = dissect_certificate(tvb, certificate, content, CertificateContext::signer_info, nesting);
      if (nesting.stopped) {
        // Where a certificate cut short would have ended is unknown: like a chain with its
        // declared size, it takes the rest of the header fields, so the walk goes on behind them.
        return room > 1 ? room : 1;
      }
      proto_item_set_len(item, size);
      note_message_certificate(message, tvb, content, size);
      return 1 + size;
    }
    case SignerKind::certificate_chain:
      return 1 + dissect_certificate_chain(tvb, tree, content, nesting, message);
    // An algorithm byte precedes the digest here, hence 2 and not 1 in the size.
    case SignerKind::certificate_digest_with_other_alg:
      its::add_item(tree, hf_sh_pk_algo, tvb, content, 1, ENC_BIG_ENDIAN);
      its::add_item(tree, hf_sh_hashedid8, tvb, content + 1, kHashedId8Size, ENC_BIG_ENDIAN);
      return 2 + kHashedId8Size;
    case SignerKind::self:
      break;
  }
  // Reached for self and for unknown kinds: the kind byte is all they take.
  return 1;
}

}  // namespace lumo::security
