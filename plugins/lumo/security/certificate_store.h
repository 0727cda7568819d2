// Certificates known to verification: those learnt from the frames of the capture and those
// of the trust store, one record per distinct certificate, keyed by HashedId8. A record keeps
// the result of its own signature check, so that each certificate is verified once, and its
// verification key as the crypto library imported it, so that the key is imported once
// however many frames it signs. The store owns its records: they are not trivially
// destructible, so a decoder that calls host routines holds pointers to them, never records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumo/security/certificate_view.h"

namespace lumo::security {

enum class OwnSignature : std::uint8_t { unchecked, valid, invalid, not_verifiable };

struct CertificateRecord {
  std::vector<std::uint8_t> bytes;
  CertificateView view;
  HashedId8 id{};
  std::optional<HashedId8> issuer;  // by digest or of the nested certificate; none for "self"
  std::uint32_t first_frame = 0;    // the frame where it was first seen; 0: in no frame yet
  bool trusted = false;             // a file of the trust store
  bool from_trust_folder = false;   // that file, or a certificate nested in it
  OwnSignature own_signature = OwnSignature::unchecked;
  std::optional<P256Key> imported_key;  // on the first use of public_key()

  // The verification key, imported on first use; a key of no P-256 point (other algorithm,
  // no layout, x only) or of no point of the curve gives its reason as status().
  const P256Key &public_key();

  // Whether a frame may use it: from the trust store, or seen in that frame or before.
  bool known_at(std::uint32_t frame) const {
    return from_trust_folder || (first_frame != 0 && first_frame <= frame);
  }
};

struct TrustStoreLoad {
  std::size_t loaded = 0;
  std::vector<std::string> rejected;  // "file: reason", for the user
};

class CertificateStore {
 public:
  // The certificate at the start of `bytes` (which may go on past it), seen in `frame`
  // (numbered from 1); a nested issuer certificate is learnt too. Nothing for a certificate
  // that cannot be read.
  CertificateRecord *learn(ByteSpan bytes, std::uint32_t frame);

  // A certificate of the trust store: `bytes` must be exactly one certificate.
  CertificateRecord *add_trusted(ByteSpan bytes);
  // Every regular file of `folder`, each one certificate as raw bytes or hexadecimal text.
  TrustStoreLoad load_trust_store(const std::string &folder);

  // The certificate `id` as frame `frame` may use it, or nothing.
  CertificateRecord *find(const HashedId8 &id, std::uint32_t frame);

  // A new capture: what its frames taught goes, the trust store stays.
  void forget_frames();
  // Everything goes (the trust store folder changed).
  void clear() {
    records_.clear();
    by_bytes_.clear();
  }
  std::size_t size() const { return records_.size(); }

 private:
  CertificateRecord *insert(ByteSpan bytes, const CertificateView &view);
  enum class Source : std::uint8_t { frame, trust_folder };
  CertificateRecord *learn_from(ByteSpan bytes, Source source, std::uint32_t frame);
  // A certificate learnt again (frames carry their signer's over and over) is found by its
  // bytes, without reading it or hashing it with SHA-256 again.
  CertificateRecord *learnt_before(ByteSpan bytes);

  std::unordered_map<std::uint64_t, CertificateRecord> records_;
  std::unordered_multimap<std::size_t, CertificateRecord *> by_bytes_;  // hash of the bytes -> record
};

// The certificate bytes a trust store file holds: the file itself when it is raw, or the
// bytes its hexadecimal text spells (whitespace ignored). Nothing for an odd number of digits.
std::optional<std::vector<std::uint8_t>> certificate_file_bytes(const std::vector<std::uint8_t> &contents);

}  // namespace lumo::security
