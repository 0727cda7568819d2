/*
 * Copies selected envelope fields into the message as the decoders pass them. Each function first
 * returns if there is no message, so callers need no check of their own. Fixed-size values are
 * copied, whereas certificates are kept as spans into the frame's bytes.
 */
#include "lumo/security/message_notes.h"

#include "common/host_compat.h"
#include "lumo/security/message_view.h"
#include "lumo/security/signature_verification.h"
#include "lumo/security/wire_format.h"

namespace lumo::security {

void note_signer_kind(MessageView *message, std::uint8_t kind) {
  if (message == nullptr) return;
  message->has_signer_info = true;
  message->signer_kind = kind;
}

void note_signer_digest(MessageView *message, tvbuff_t *tvb, unsigned offset) {
  if (message == nullptr) return;
  tvb_memcpy(tvb, message->signer_digest.data(), static_cast<int>(offset), kHashedId8Size);
}

void note_message_certificate(MessageView *message, tvbuff_t *tvb, unsigned offset, unsigned size) {
  if (message == nullptr) return;
  const ByteSpan certificate = captured_span(tvb, offset, size);
  // A null span means the bytes are not all there, so the certificate is dropped and never added
  // in part.
  if (certificate.data != nullptr) add_message_certificate(*message, certificate);
}

void note_generation_time(MessageView *message, tvbuff_t *tvb, unsigned offset) {
  if (message == nullptr) return;
  message->generation_time = tvb_get_ntoh64(tvb, static_cast<int>(offset));
}

void note_generation_location(MessageView *message, tvbuff_t *tvb, unsigned offset) {
  if (message == nullptr) return;
  // Latitude comes first, longitude four bytes later, both read as signed.
  message->generation_location = Location2d{tvb_get_ntohil(tvb, static_cast<int>(offset)),
                                            tvb_get_ntohil(tvb, static_cast<int>(offset + 4))};
}

void note_signature(MessageView *message, tvbuff_t *tvb, unsigned offset, unsigned size) {
  if (message == nullptr) return;
  message->signature_algorithm = tvb_get_uint8(tvb, static_cast<int>(offset));
  // Another algorithm is noted as it is, and verification finds it unverifiable; so is R of
  // a type without a layout, by leaving the signature out.
  if (message->signature_algorithm != kEcdsaNistP256WithSha256) {
    message->has_signature = true;
    return;
  }
  message->r_type = tvb_get_uint8(tvb, static_cast<int>(offset + 1));
  // The algorithm and R's type are already stored here, but `has_signature` stays as it was.
  if (!has_layout(message->r_type)) return;
  message->has_signature = true;
  tvb_memcpy(tvb, message->r_x.data(), static_cast<int>(offset + 2), kCoordinateBytes);
  // s is found from the end because R may carry a y. In a 66-byte signature it starts at byte 34,
  // in a 98-byte one at byte 66.
  tvb_memcpy(tvb, message->s.data(), static_cast<int>(offset + size - kCoordinateBytes), kCoordinateBytes);
}

}  // namespace lumo::security
