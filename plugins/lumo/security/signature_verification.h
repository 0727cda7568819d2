// Signature verification in the secured-packet decoder: its preferences, the certificates
// learnt from the frames of the capture, the result kept per frame and its generated items
// under "Secure Trailer".
#pragma once

#include <epan/packet.h>
#include <epan/prefs.h>

#include "lumo/security/message_view.h"

namespace lumo::security {

// Fields, expert items and preferences of verification, and the routines that reset the
// certificates learnt at each new capture.
void register_signature_verification(module_t *module);

// Whether the "Verify signatures" preference is on.
bool verification_enabled();

// The captured bytes of `size` at `offset`, or nothing when they are not all captured.
ByteSpan captured_span(tvbuff_t *tvb, unsigned offset, unsigned size);

// The first pass learns the certificates of the message's signer info, so that later frames
// find them even when this one is not verified.
void learn_message_certificates(packet_info *pinfo, const MessageView &message);

// The result of the frame: the one kept from an earlier visit, or verified now when the tree
// is shown or a filter, tap or column refers to the result's fields. Its items go under
// `trailer`; its expert items are raised also without a tree.
void show_signature_verification(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, proto_tree *trailer,
                                 const MessageView &message);

}  // namespace lumo::security
