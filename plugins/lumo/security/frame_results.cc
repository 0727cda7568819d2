/*
 * Packs a verification result into one integer per frame and unpacks it again on request. keep()
 * writes the word and, through signer_slot(), stores the signer's id in a shared list the word
 * points into. find() reverses this and asks the certificate store for the one detail left out.
 * Words refer to positions in that list, so the three containers must be cleared together.
 */
#include "lumo/security/frame_results.h"

namespace lumo::security {
namespace {

// The word of a frame: the results and flags in the low byte, the signer's slot above.
constexpr std::uint64_t kKept = 1u << 0;
constexpr std::uint64_t kHasSigner = 1u << 1;
constexpr std::uint64_t kHasChain = 1u << 2;
constexpr std::uint64_t kRegionNotChecked = 1u << 3;
constexpr unsigned kSignatureShift = 4;
// Each result gets two bits, the signature in bits 4 and 5, the chain in 6 and 7, so their enum
// values must stay within 0 to 3. Signature 2 with chain 1 and no flags gives 1 + 32 + 64 = 97.
constexpr unsigned kChainShift = 6;
constexpr std::uint64_t kTwoBits = 0x3;
constexpr unsigned kSlotShift = 32;

std::uint64_t number_of(const HashedId8 &id) {
  std::uint64_t n = 0;
  for (const std::uint8_t byte : id) n = (n << 8) | byte;
  return n;
}

}  // namespace

std::uint32_t FrameResults::signer_slot(const HashedId8 &signer) {
  // Slots count from 1: the first signer gets slot 1 and sits at index 0. A known signer keeps its
  // old slot and is not stored twice.
  const auto [it, added] = slots_.try_emplace(number_of(signer), static_cast<std::uint32_t>(signers_.size() + 1));
  if (added) signers_.push_back(signer);
  return it->second;
}

void FrameResults::keep(std::uint32_t frame, const Verification &result) {
  std::uint64_t word = kKept | static_cast<std::uint64_t>(result.signature) << kSignatureShift |
                       static_cast<std::uint64_t>(result.chain) << kChainShift;
  if (result.has_signer) word |= kHasSigner | static_cast<std::uint64_t>(signer_slot(result.signer)) << kSlotShift;
  if (result.has_chain) word |= kHasChain;
  if (result.region_not_checked) word |= kRegionNotChecked;
  // Frames skipped by the resize are zero, which find() reads as nothing kept. Keeping a frame
  // again replaces its word.
  if (frame >= words_.size()) words_.resize(static_cast<std::size_t>(frame) + 1);
  words_[frame] = word;
}

bool FrameResults::find(std::uint32_t frame, CertificateStore &store, Verification *result) const {
  if (frame >= words_.size() || (words_[frame] & kKept) == 0) return false;
  const std::uint64_t word = words_[frame];
  *result = Verification{};
  result->signature = static_cast<SignatureResult>(word >> kSignatureShift & kTwoBits);
  result->chain = static_cast<ChainResult>(word >> kChainShift & kTwoBits);
  result->has_chain = (word & kHasChain) != 0;
  result->region_not_checked = (word & kRegionNotChecked) != 0;
  if ((word & kHasSigner) == 0) return true;
  result->has_signer = true;
  result->signer = signers_[static_cast<std::size_t>(word >> kSlotShift) - 1];
  // The signer was unknown when the frame was checked, so the store is not asked and
  // `certificate_in` keeps its default.
  if (result->signature == SignatureResult::signer_unknown) return true;
  // Seen after this frame (a certificate of the trust store that a later frame carries too)
  // is not where this frame's signer came from.
  const CertificateRecord *certificate = store.find(result->signer, frame);
  if (certificate != nullptr && certificate->first_frame <= frame) result->certificate_in = certificate->first_frame;
  return true;
}

void FrameResults::clear() {
  // Swapping with an empty vector gives the memory back, which clear() alone need not do.
  std::vector<std::uint64_t>().swap(words_);
  std::vector<HashedId8>().swap(signers_);
  slots_.clear();
}

}  // namespace lumo::security
