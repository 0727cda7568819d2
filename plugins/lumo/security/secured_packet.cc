// The secured packet behind a basic header of next header 2: security header, the inner
// GeoNetworking packet in a buffer of its own, security trailer.
#include <algorithm>
#include <cstdint>

#include <epan/exceptions.h>
#include <epan/packet.h>

#include "common/tree_items.h"
#include "lumo/lumo.h"
#include "lumo/packet_tap.h"
#include "lumo/security/certificate.h"
#include "lumo/security/encodings.h"
#include "lumo/security/message_view.h"
#include "lumo/security/security_fields.h"
#include "lumo/security/signature_verification.h"

namespace lumo::security {
namespace {

constexpr unsigned kHashedId3Size = 3;

enum class HeaderFieldType : std::uint8_t {
  generation_time = 0,
  generation_time_with_confidence = 1,
  expiration = 2,
  generation_location = 3,
  request_unrecognised_certificate = 4,
  its_aid = 5,
  trust_data = 6,
  certificate_request = 7,
  signer_info = 128,
  encryption_parameters = 129,
  recipient_info = 130,
};

// A count n, then n bytes of digests: one HashedId3 per three bytes, a shorter rest as opaque.
unsigned dissect_certificate_digests(tvbuff_t *tvb, proto_tree *tree, unsigned offset) {
  const unsigned count = tvb_get_uint8(tvb, offset);
  unsigned p = offset + 1;
  const unsigned end = p + count;
  for (; end - p >= kHashedId3Size; p += kHashedId3Size) {
    its::add_item(tree, hf_sh_hashedid3, tvb, p, kHashedId3Size, ENC_BIG_ENDIAN);
  }
  if (p < end) its::add_item(tree, hf_st_opaque, tvb, p, end - p, ENC_NA);
  return 1 + count;
}

// A variable-length integer shown with `hf`; returns its size.
unsigned dissect_var_length_field(tvbuff_t *tvb, proto_tree *tree, int hf, unsigned offset) {
  std::uint32_t value = 0;
  const unsigned size = read_var_length(tvb, offset, &value);
  its::add_uint(tree, hf, tvb, offset, size, value);
  return size;
}

// The content of one header field at `offset`; returns its size (type byte not included).
// What verification needs of it is noted in `message` (which may be absent).
unsigned dissect_header_field(tvbuff_t *tvb, proto_tree *tree, HeaderFieldType type, unsigned offset,
                              unsigned room, MessageView *message) {
  switch (type) {
    case HeaderFieldType::generation_time: {
      const unsigned time_size = dissect_time64(tvb, tree, hf_sh_gentime, offset);
      note_generation_time(message, tvb, offset);
      return time_size;
    }
    case HeaderFieldType::generation_time_with_confidence: {
      const unsigned time_size = dissect_time64(tvb, tree, hf_sh_gentime, offset);
      note_generation_time(message, tvb, offset);
      its::add_item(tree, hf_sh_gentime_stddev, tvb, offset + time_size, 1, ENC_BIG_ENDIAN);
      return time_size + 1;
    }
    case HeaderFieldType::expiration:
      return dissect_time32(tvb, tree, hf_sh_exptime, offset);
    case HeaderFieldType::generation_location: {
      const unsigned location_size = dissect_3d_location(tvb, tree, offset);
      note_generation_location(message, tvb, offset);
      return location_size;
    }
    case HeaderFieldType::request_unrecognised_certificate:
      return dissect_certificate_digests(tvb, tree, offset);
    case HeaderFieldType::its_aid:
      return dissect_var_length_field(tvb, tree, hf_sh_itsaid, offset);
    case HeaderFieldType::trust_data:
      // Its leading integer is all this field is known to hold.
      return dissect_var_length_field(tvb, tree, hf_st_opaquelen, offset);
    case HeaderFieldType::certificate_request:
      return dissect_opaque(tvb, tree, offset);
    case HeaderFieldType::signer_info:
      return dissect_signer_info(tvb, tree, offset, room, message);
    case HeaderFieldType::encryption_parameters:
    case HeaderFieldType::recipient_info:
      break;
  }
  return 0;
}

// Header length and the header fields it counts down; returns where the walk ended, which
// is where the payload is read even when the fields over- or underran the declared length.
unsigned dissect_header_fields(tvbuff_t *tvb, proto_tree *tree, unsigned offset, MessageView *message) {
  std::uint32_t length = 0;
  const unsigned length_size = read_var_length(tvb, offset, &length);
  its::add_uint(tree, hf_sh_len, tvb, offset, length_size, length);
  unsigned p = offset + length_size;
  proto_item *item = its::add_item(tree, hf_sh_headers, tvb, p, length, ENC_NA);
  proto_tree *fields = proto_item_add_subtree(item, ett_header_fields);
  for (std::int64_t countdown = length; countdown > 0;) {
    const auto type = static_cast<HeaderFieldType>(its::add_uint8_item(fields, hf_sh_header_type, tvb, p));
    p += 1;
    countdown -= 1;
    const unsigned size = dissect_header_field(tvb, fields, type, p, static_cast<unsigned>(countdown), message);
    p += size;
    countdown -= size;
  }
  return p;
}

// The inner packet of `payload_length` bytes at `offset`, decoded from a buffer of its own
// through the common-header decoder; returns the bytes it spans (0 when too short for one).
unsigned dissect_inner_packet(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset,
                              std::uint32_t payload_length) {
  // A declared length past the captured data still shows what was captured; the buffer
  // reports the declared length, so the host marks the rest as missing.
  const int captured = std::max(tvb_captured_length_remaining(tvb, offset), 0);
  const int present = std::min(captured, static_cast<int>(payload_length));
  tvbuff_t *inner = tvb_new_subset_length_caplen(tvb, offset, present, payload_length);
  // The mark goes on also when a read past the data ends the inner packet's dissection, so
  // that a damaged secured packet reads alike in every pass.
  volatile unsigned inner_length = 0;
  TRY {
    inner_length = dissect_common_header(inner, pinfo, tree, 0);
  }
  FINALLY {
    col_append_str(pinfo->cinfo, COL_INFO, "[Secured]");
  }
  ENDTRY;
  if (inner_length == 0) {
    // Too short for a common header. When the capture ends inside the inner packet, the
    // host marks the frame rather than the trailer being read out of the inner bytes.
    tvb_ensure_bytes_exist(inner, 0, payload_length);
  }
  return inner_length;
}

// Whether the trailer holds a signature, in the GeoNetworking record when a statistic listens.
void record_trailer(packet_info *pinfo, const SecureTrailer &trailer) {
  its_packet_record *record = queued_packet_record(pinfo);
  if (record == nullptr) return;
  record->has_trailer = TRUE;
  record->is_signed = trailer.signed_end != 0;
}

// A trailer with a signature field gets the frame's verification result, from the signed
// bytes between the header's version at `start` and the end of that field's type.
void verify_secured_packet(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned start,
                           const SecureTrailer &trailer, MessageView &message) {
  if (trailer.signed_end == 0) return;
  message.signed_bytes = captured_span(tvb, start, trailer.signed_end - start);
  if (message.signed_bytes.data == nullptr) message.has_signature = false;
  show_signature_verification(tvb, pinfo, tree, trailer.tree, message);
}

}  // namespace
}  // namespace lumo::security

unsigned dissect_secured_packet(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset) {
  using namespace lumo::security;
  // Without a tree the walk is the same, only without items: the packet list must show the
  // inner packet that the details show, and that lies where the walk over the fields ends.
  proto_item *header_item = its::add_item(tree, hf_sh, tvb, offset, 1, ENC_NA);
  proto_tree *header = proto_item_add_subtree(header_item, ett_secure_header);
  its::add_item(header, hf_sh_version, tvb, offset, 1, ENC_BIG_ENDIAN);
  MessageView message;
  MessageView *noted = verification_enabled() ? &message : nullptr;
  unsigned p = dissect_header_fields(tvb, header, offset + 1, noted);
  if (noted != nullptr) learn_message_certificates(pinfo, message);
  its::add_item(header, hf_sh_pl_type, tvb, p, 1, ENC_BIG_ENDIAN);
  p += 1;
  std::uint32_t payload_length = 0;
  const unsigned length_size = read_var_length(tvb, p, &payload_length);
  its::add_uint(header, hf_sh_pl_datalen, tvb, p, length_size, payload_length);
  p += length_size;
  proto_item_set_end(header_item, tvb, p);

  const unsigned inner_length = dissect_inner_packet(tvb, pinfo, tree, p, payload_length);
  const SecureTrailer trailer = dissect_secure_trailer(tvb, tree, p + inner_length, noted);
  record_trailer(pinfo, trailer);
  if (noted != nullptr) verify_secured_packet(tvb, pinfo, tree, offset, trailer, message);
  return trailer.end;
}
