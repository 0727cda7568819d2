/*
 * Keeps the message's certificate list in order and within its fixed size.
 */
#include "lumo/security/message_view.h"

namespace lumo::security {

void add_message_certificate(MessageView &message, ByteSpan certificate) {
  if (message.certificate_count == kMaxMessageCertificates) {
    // Shifting down keeps the signer, added last, at the end.
    for (std::size_t i = 1; i < kMaxMessageCertificates; ++i) message.certificates[i - 1] = message.certificates[i];
    --message.certificate_count;
  }
  message.certificates[message.certificate_count++] = certificate;
}

}  // namespace lumo::security
