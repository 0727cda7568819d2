// What a signed message gives to verification, filled by the secured-packet decoder while
// it walks the envelope. Its spans point into the frame's bytes and must stay valid until
// verify_message() returns. Trivially destructible, so that it may live in a decoder that
// calls host routines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "lumo/security/certificate_view.h"
#include "lumo/security/p256.h"

namespace lumo::security {

// The certificates of a signer info; of a longer chain the last ones are kept, the last
// one being the signer.
constexpr std::size_t kMaxMessageCertificates = 8;

struct MessageView {
  // The security header's version byte up to and including the signature trailer field's type.
  ByteSpan signed_bytes;

  bool has_signer_info = false;
  std::uint8_t signer_kind = 0;  // SignerKind, raw
  HashedId8 signer_digest{};     // kind "certificate digest with SHA256"
  std::array<ByteSpan, kMaxMessageCertificates> certificates{};  // kinds "certificate" and "certificate chain"
  std::size_t certificate_count = 0;

  std::optional<std::uint64_t> generation_time;  // Time64: microseconds since 2004 TAI
  std::optional<Location2d> generation_location;

  bool has_signature = false;  // a signature trailer field was found
  std::uint8_t signature_algorithm = 0;
  std::uint8_t r_type = 0;
  Coordinate r_x{};
  Coordinate s{};
};

static_assert(std::is_trivially_destructible_v<MessageView>, "MessageView lives among host calls");

// Appends a certificate of the signer info; past the limit the oldest one makes room.
void add_message_certificate(MessageView &message, ByteSpan certificate);

}  // namespace lumo::security
