// Leaf decoders of the security envelope: variable-length integers, times, locations,
// ECC points, public keys, signatures, and the security trailer. Each returns the number
// of bytes it consumed (the trailer decoder the offset it reached), as unsigned 32-bit.
#pragma once

#include <cstdint>

#include <epan/packet.h>

#include "lumo/security/message_notes.h"

namespace lumo::security {

// Stores the value of the variable-length integer at `offset` and returns its size (0 to 4).
unsigned read_var_length(tvbuff_t *tvb, unsigned offset, std::uint32_t *value);

// Whether a length-prefixed byte string of length 0 still gets its (empty) "Opaque" item.
enum class EmptyBytes { shown, omitted };
// A variable-length integer n as `lumo.st.opaquelen`, then n bytes as `lumo.st.opaque`.
unsigned dissect_opaque(tvbuff_t *tvb, proto_tree *tree, unsigned offset, EmptyBytes empty = EmptyBytes::shown);

unsigned dissect_time64(tvbuff_t *tvb, proto_tree *tree, int hf, unsigned offset);
unsigned dissect_time32(tvbuff_t *tvb, proto_tree *tree, int hf, unsigned offset);
unsigned dissect_2d_location(tvbuff_t *tvb, proto_tree *tree, unsigned offset);
unsigned dissect_3d_location(tvbuff_t *tvb, proto_tree *tree, unsigned offset);
unsigned dissect_ecc_point(tvbuff_t *tvb, proto_tree *tree, unsigned offset);
unsigned dissect_public_key(tvbuff_t *tvb, proto_tree *tree, unsigned offset);
unsigned dissect_signature(tvbuff_t *tvb, proto_tree *tree, unsigned offset);

// Where the trailer decoder got to: its end, its subtree, and the end of the signed bytes
// (behind the signature field's type byte), 0 when the trailer holds no signature field.
struct SecureTrailer {
  unsigned end = 0;
  proto_tree *tree = nullptr;
  unsigned signed_end = 0;
};
// A signature field's signature is noted in `message` (which may be absent).
SecureTrailer dissect_secure_trailer(tvbuff_t *tvb, proto_tree *tree, unsigned offset, MessageView *message);

}  // namespace lumo::security
