/*
 * Keeps certificates by HashedId8, learning them from frames or trust files and handing them out
 * by digest. A span from a frame is first looked up by its bytes; on a miss, learn_from reads it,
 * stores a nested issuer before the certificate that carries it, and insert creates or reuses the
 * record. by_bytes_ points into records_, which works because unordered_map elements keep their
 * address when the map grows. Erasing records therefore requires rebuilding that index, as
 * forget_frames does.
 */
#include "lumo/security/certificate_store.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumo::security {
namespace {

std::size_t bytes_hash(ByteSpan bytes) {
  return std::hash<std::string_view>{}({reinterpret_cast<const char *>(bytes.data), bytes.size});
}

// Folds the id in big-endian order: a start of 01 02 gives 0x01, then 0x0102.
std::uint64_t key_of(const HashedId8 &id) {
  std::uint64_t key = 0;
  for (const std::uint8_t byte : id) key = (key << 8) | byte;
  return key;
}

int hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The uint8_t parameter matters: std::isspace is undefined for negative values other than EOF,
// which a signed char could produce.
bool is_space(std::uint8_t c) { return std::isspace(c) != 0; }

bool is_hex_text(const std::vector<std::uint8_t> &contents) {
  for (const std::uint8_t c : contents) {
    if (hex_digit(c) < 0 && !is_space(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> certificate_file_bytes(const std::vector<std::uint8_t> &contents) {
  // A raw certificate begins with its version byte, which is no hexadecimal digit.
  if (!is_hex_text(contents)) return contents;
  std::vector<std::uint8_t> bytes;
  // high holds the first digit of a pair, or -1 between pairs. For "4 A", 4 waits in high across
  // the space, then A completes 0x4A.
  int high = -1;
  for (const std::uint8_t c : contents) {
    const int digit = hex_digit(c);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  // A digit still waiting here has no partner, so the count was odd.
  if (high >= 0) return std::nullopt;
  return bytes;
}

const P256Key &CertificateRecord::public_key() {
  if (!imported_key) {
    const auto &key = view.verification_key;
    const bool usable = key && key->algorithm == kEcdsaNistP256WithSha256 && key->point_has_layout;
    // An unusable key is cached as a default P256Key, so later calls don't repeat the test.
    imported_key.emplace(usable ? P256Key(key->point) : P256Key());
  }
  return *imported_key;
}

CertificateRecord *CertificateStore::insert(ByteSpan bytes, const CertificateView &view) {
  // The caller's span may run on past the certificate; cutting it to view.size keeps trailing
  // bytes out of both the digest and the stored copy.
  const ByteSpan own{bytes.data, view.size};
  const HashedId8 id = hashed_id8(own, view);
  auto [it, added] = records_.try_emplace(key_of(id));
  CertificateRecord &record = it->second;
  // An id already present keeps its first bytes and view, and its index entry, so by_bytes_ holds
  // one entry per record.
  if (added) {
    record.bytes.assign(own.data, own.data + own.size);
    record.view = view;
    record.id = id;
    by_bytes_.emplace(bytes_hash({record.bytes.data(), record.bytes.size()}), &record);
  }
  return &record;
}

CertificateRecord *CertificateStore::learnt_before(ByteSpan bytes) {
  const auto [first, last] = by_bytes_.equal_range(bytes_hash(bytes));
  for (auto it = first; it != last; ++it) {
    const std::vector<std::uint8_t> &kept = it->second->bytes;
    // Different bytes can share a hash, so only the full comparison decides. A span with trailing
    // bytes misses here and is read again; insert then finds its record by id.
    if (kept.size() == bytes.size && std::memcmp(kept.data(), bytes.data, bytes.size) == 0) return it->second;
  }
  return nullptr;
}

CertificateRecord *CertificateStore::learn(ByteSpan bytes, std::uint32_t frame) {
  CertificateRecord *record = learnt_before(bytes);
  if (record == nullptr) return learn_from(bytes, Source::frame, frame);
  // A record known only from the trust folder has frame 0, which counts as unset and must not win
  // as the smallest number.
  if (record->first_frame == 0 || frame < record->first_frame) record->first_frame = frame;
  return record;
}

CertificateRecord *CertificateStore::learn_from(ByteSpan bytes, Source source, std::uint32_t frame) {
  const auto view = read_certificate(bytes);
  if (!view) return nullptr;
  std::optional<HashedId8> issuer;
  switch (static_cast<SignerKind>(view->signer_kind)) {
    case SignerKind::certificate_digest_with_sha256:
      // The digest is recorded without a lookup, so the issuer may be learnt later or not at all.
      issuer = view->issuer;
      break;
    case SignerKind::certificate: {
      const Extent nested = view->issuer_certificate;
      // The extent counts from the first byte of the enclosing certificate. Recursion ends because
      // read_certificate accepted the whole nesting, whose depth is limited.
      const CertificateRecord *issuer_record = learn_from({bytes.data + nested.offset, nested.size}, source, frame);
      if (issuer_record != nullptr) issuer = issuer_record->id;
      break;
    }
    default:
      break;
  }
  CertificateRecord *record = insert(bytes, *view);
  record->issuer = issuer;
  if (source == Source::trust_folder) {
    record->from_trust_folder = true;
  } else if (record->first_frame == 0 || frame < record->first_frame) {
    // The first pass meets the frames in order; a later visit never moves the frame back.
    record->first_frame = frame;
  }
  return record;
}

CertificateRecord *CertificateStore::add_trusted(ByteSpan bytes) {
  const auto view = read_certificate(bytes);
  // learn_from accepts bytes after the certificate, so the exact size is checked before anything
  // is stored.
  if (!view || view->size != bytes.size) return nullptr;
  // Its issuer, if any, is found by digest; a nested one comes from the folder too.
  CertificateRecord *record = learn_from(bytes, Source::trust_folder, 0);
  if (record == nullptr) return nullptr;
  // Only the outer certificate is marked trusted; a nested issuer gets from_trust_folder alone,
  // which makes it findable in every frame.
  record->trusted = true;
  return record;
}

TrustStoreLoad CertificateStore::load_trust_store(const std::string &folder) {
  TrustStoreLoad load;
  std::error_code error;
  std::filesystem::directory_iterator files(folder, error);
  if (error) {
    load.rejected.push_back(folder + ": " + error.message());
    return load;
  }
  for (const auto &entry : files) {
    if (!entry.is_regular_file(error)) continue;
    const std::string name = entry.path().string();
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto bytes = certificate_file_bytes(contents);
    // A rejected file is reported and the loop goes on to the next one.
    if (!bytes) {
      load.rejected.push_back(name + ": odd number of hexadecimal digits");
    } else if (add_trusted({bytes->data(), bytes->size()}) == nullptr) {
      load.rejected.push_back(name + ": not one certificate");
    } else {
      // Counts files, not records: two files holding the same certificate add two here but share
      // one record.
      ++load.loaded;
    }
  }
  return load;
}

CertificateRecord *CertificateStore::find(const HashedId8 &id, std::uint32_t frame) {
  const auto it = records_.find(key_of(id));
  // A certificate first seen in frame 12 is withheld from frame 11, so the answer for a frame
  // doesn't depend on what later frames taught.
  if (it == records_.end() || !it->second.known_at(frame)) return nullptr;
  return &it->second;
}

void CertificateStore::forget_frames() {
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->second.from_trust_folder) {
      // Frame numbers start over with a new capture. The signature result and imported key stay,
      // as they don't depend on frames.
      it->second.first_frame = 0;
      ++it;
    } else {
      it = records_.erase(it);
    }
  }
  // The old entries may point to erased records, so the index is rebuilt from the survivors before
  // anyone looks up in it.
  by_bytes_.clear();
  for (auto &[id, record] : records_) by_bytes_.emplace(bytes_hash({record.bytes.data(), record.bytes.size()}), &record);
}

}  // namespace lumo::security
