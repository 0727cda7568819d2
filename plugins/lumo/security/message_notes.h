// What the envelope's decoders note for verification while they walk, into a message that
// may be absent (verification off): then each note does nothing. The notes read bytes the
// decoders have already shown, so they raise nothing.
#pragma once

#include <cstdint>

#include <epan/packet.h>

namespace lumo::security {

struct MessageView;

void note_signer_kind(MessageView *message, std::uint8_t kind);
void note_signer_digest(MessageView *message, tvbuff_t *tvb, unsigned offset);
// A certificate of the signer info of `size` bytes at `offset`; one not captured whole is
// left out.
void note_message_certificate(MessageView *message, tvbuff_t *tvb, unsigned offset, unsigned size);
void note_generation_time(MessageView *message, tvbuff_t *tvb, unsigned offset);
void note_generation_location(MessageView *message, tvbuff_t *tvb, unsigned offset);
// The signature trailer field's signature of `size` bytes at `offset`.
void note_signature(MessageView *message, tvbuff_t *tvb, unsigned offset, unsigned size);

}  // namespace lumo::security
