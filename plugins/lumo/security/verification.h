// The verdict on one signed message: its signature, its signer, and its signer's chain of
// certificates up to a root of the trust store. Pure: no host, no tree.
#pragma once

#include <cstdint>
#include <type_traits>

#include "lumo/security/certificate_store.h"
#include "lumo/security/message_view.h"

namespace lumo::security {

// Values of "Signature Verification".
enum class SignatureResult : std::uint8_t { valid = 0, invalid = 1, signer_unknown = 2, not_verifiable = 3 };
// Values of "Certificate Chain".
enum class ChainResult : std::uint8_t { trusted = 0, no_trusted_root = 1, invalid = 2, outside_validity = 3 };

enum class TimeSource : std::uint8_t { generation_time, capture_time };

// The time validity is checked at: the message's generation time, or the capture time (also
// when the message carries no generation time).
struct VerificationClock {
  TimeSource source = TimeSource::generation_time;
  std::uint64_t capture_time = 0;  // microseconds since 2004 TAI (tai_microseconds_since_2004)
};

// Kept per frame: trivially copyable.
struct Verification {
  SignatureResult signature = SignatureResult::not_verifiable;
  bool has_signer = false;
  HashedId8 signer{};  // the signer certificate's HashedId8 (the digest itself when unknown)
  bool has_chain = false;
  ChainResult chain = ChainResult::no_trusted_root;
  std::uint32_t certificate_in = 0;  // the frame where the signer certificate was first seen; 0: none
  bool region_not_checked = false;   // a region of the chain is neither a circle nor rectangles
};

static_assert(std::is_trivially_copyable_v<Verification>, "kept in per-frame data");

// Learns the certificates the message carries (as seen in `frame`), then verifies.
Verification verify_message(const MessageView &message, CertificateStore &store, std::uint32_t frame,
                            const VerificationClock &clock);

}  // namespace lumo::security
