// Signer information, certificates and certificate chains of the security header.
#pragma once

#include <epan/packet.h>

#include "lumo/security/message_notes.h"

namespace lumo::security {

// A certificate carried directly by a signer info, or one certificate of a chain. The two
// differ in which fields show their validity times and in where nested certificates go.
enum class CertificateContext { signer_info, chain };

// A certificate signed by a certificate signed by a certificate ... stops this deep.
constexpr unsigned kMaxCertificateDepth = 8;

// Nesting of the certificates being decoded. `stopped` is set when the depth limit cut a
// certificate short; every certificate around it then ends where it stands.
struct CertificateNesting {
  unsigned depth = 0;
  bool stopped = false;
};

// The content of a Signer Info header field; `room` is the header length not yet consumed
// (the field's type byte already counted). Returns the bytes consumed, kind byte included.
// The signer kind, digest and certificates are noted in `message` (which may be absent).
unsigned dissect_signer_info(tvbuff_t *tvb, proto_tree *tree, unsigned offset, unsigned room, MessageView *message);

// One certificate; returns the bytes it consumed.
unsigned dissect_certificate(tvbuff_t *tvb, proto_tree *tree, unsigned offset, CertificateContext context,
                             CertificateNesting &nesting);

// A chain; returns the size of its length integer plus the length it declares.
// Each certificate is noted in `message` (which may be absent).
unsigned dissect_certificate_chain(tvbuff_t *tvb, proto_tree *tree, unsigned offset, CertificateNesting &nesting,
                                   MessageView *message);

}  // namespace lumo::security
