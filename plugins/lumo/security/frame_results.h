// Each frame's verification result, kept for the capture so that a second pass and the GUI's
// random access show what the first visit found: one 8-byte word a frame, indexed by frame
// number, and each signer's HashedId8 once. The frame where the signer certificate was first
// seen is not kept: the certificate store gives it again.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "lumo/security/certificate_store.h"
#include "lumo/security/verification.h"

namespace lumo::security {

class FrameResults {
 public:
  void keep(std::uint32_t frame, const Verification &result);
  // The result kept for `frame`, with the frame of its signer certificate as `store` knows it
  // at that frame; false when none is kept.
  bool find(std::uint32_t frame, CertificateStore &store, Verification *result) const;
  void clear();

 private:
  std::uint32_t signer_slot(const HashedId8 &signer);

  std::vector<std::uint64_t> words_;  // by frame number; 0: nothing kept
  std::vector<HashedId8> signers_;
  std::unordered_map<std::uint64_t, std::uint32_t> slots_;  // HashedId8 as a number -> index + 1
};

}  // namespace lumo::security
