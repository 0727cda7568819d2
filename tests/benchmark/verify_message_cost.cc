// Times verify_message per signed frame with its signer's certificate already in the store
// (its key imported once), against the P-256 verification alone with that imported key:
// verify_message_cost [frames per round] [rounds]. Prints microseconds per frame, the median
// of the rounds. Not a test: never run by ctest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "lumo/security/certificate_store.h"
#include "lumo/security/verification.h"
#include "signed_frames.h"

namespace {

namespace core = lumo::security;
namespace secured = its::test::secured;
using its::test::Bytes;

// Builds one test message signed twice, once with the ticket inside and once naming it by digest,
// hand-fills a view of each, and verifies both untimed so that the store already holds the signer.
// Only then does it time three loops: the bare P-256 check, then verify_message on each view. The
// order matters, because the digest form can be resolved only after the certificate form has
// taught the store its ticket. A failed step goes through fail, which ends the process with status
// 1.
[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "verify_message_cost: %s\n", what);
  std::exit(1);
}

// The view a decoder fills for a message whose signer info is a digest or one certificate
// (behind the header length, the field type and the signer kind).
core::MessageView view_of(const secured::SignedMessage &m, const Bytes *certificate) {
  core::MessageView v;
  // The trailer type byte belongs to the signed range too, hence the + 1.
  v.signed_bytes = {m.secured.data(), m.trailer_type_at + 1};
  // Byte 1 starts the header length: below 0x80 it takes one byte, otherwise two are assumed. With
  // the field type byte behind it, the kind sits at index 3 or 4.
  const std::size_t kind_at = 1 + (m.secured[1] < 0x80 ? 1 : 2) + 1;
  v.has_signer_info = true;
  v.signer_kind = m.secured[kind_at];
  if (certificate != nullptr) {
    core::add_message_certificate(v, {m.secured.data() + kind_at + 1, certificate->size()});
  } else {
    std::copy(m.secured.data() + kind_at + 1, m.secured.data() + kind_at + 9, v.signer_digest.begin());
  }
  std::uint64_t time = 0;
  // Eight bytes, most significant first: six zeros followed by 01 02 give 258.
  for (std::size_t i = 0; i < 8; ++i) time = time << 8 | m.secured[m.generation_time_at + i];
  v.generation_time = time;
  v.has_signature = true;
  v.signature_algorithm = m.secured[m.signature_at];
  v.r_type = m.secured[m.signature_at + 1];
  // The 32 bytes of r follow the algorithm and type bytes, and s follows r directly, so the
  // signature block read here spans 66 bytes.
  std::copy(m.secured.data() + m.signature_at + 2, m.secured.data() + m.signature_at + 34, v.r_x.begin());
  std::copy(m.secured.data() + m.signature_at + 34, m.secured.data() + m.signature_at + 66, v.s.begin());
  return v;
}

double median_microseconds(const std::function<void()> &once, int frames, int rounds) {
  std::vector<double> per_frame;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) once();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    per_frame.push_back(took.count() / frames);
  }
  std::sort(per_frame.begin(), per_frame.end());
  // With 5 rounds this takes index 2, the middle; with 4 it also takes index 2, the upper of the
  // two middle values. It needs at least one round, which main ensures.
  return per_frame[per_frame.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  // atoi gives 0 for text that does not start with a number, so such an argument ends here too.
  if (frames <= 0 || rounds <= 0) fail("usage: verify_message_cost [frames per round] [rounds]");

  const std::vector<secured::Certificate> chain{secured::test_root(), secured::test_authority(),
                                                secured::test_ticket()};
  const Bytes inner = secured::tsb_single_hop(2, Bytes(std::vector<std::uint8_t>(40, 0x5A)));
  core::CertificateStore store;
  const Bytes &root = secured::test_root().encoding;
  const Bytes &authority = secured::test_authority().encoding;
  const Bytes &ticket = secured::test_ticket().encoding;
  if (store.add_trusted({root.data(), root.size()}) == nullptr ||
      store.learn({authority.data(), authority.size()}, 1) == nullptr) {
    fail("the test hierarchy does not read");
  }

  secured::MessageOptions by_certificate;
  by_certificate.signer = secured::SignerKind::certificate;
  const secured::SignedMessage with_certificate = secured::sign_message(inner, chain, by_certificate);
  const secured::SignedMessage with_digest = secured::sign_message(inner, chain);
  const core::MessageView certificate_view = view_of(with_certificate, &ticket);
  const core::MessageView digest_view = view_of(with_digest, nullptr);

  // The first frame learns the ticket, imports its key and checks the chain once.
  const core::Verification first = core::verify_message(certificate_view, store, 2, {});
  if (first.signature != core::SignatureResult::valid || first.chain != core::ChainResult::trusted) {
    fail("the signed frame does not verify");
  }
  if (core::verify_message(digest_view, store, 3, {}).signature != core::SignatureResult::valid) {
    fail("the digest-signed frame does not verify");
  }

  core::CertificateRecord *signer = store.find(first.signer, 3);
  // Hashed once, outside the timed calls, so the baseline figure contains no hashing of the
  // message.
  const core::Sha256Digest digest = core::sha256(digest_view.signed_bytes);
  // Each failed call in any of the three loops adds 1; the sum is checked after the timing and
  // before any figure is printed.
  int invalid = 0;
  const double library = median_microseconds(
      [&] { invalid += core::p256_verify(signer->public_key(), digest, digest_view.r_x, digest_view.s) != core::P256Check::valid; },
      frames, rounds);
  const double by_digest = median_microseconds(
      [&] { invalid += core::verify_message(digest_view, store, 3, {}).signature != core::SignatureResult::valid; },
      frames, rounds);
  const double carrying_certificate = median_microseconds(
      [&] { invalid += core::verify_message(certificate_view, store, 3, {}).signature != core::SignatureResult::valid; },
      frames, rounds);
  if (invalid != 0) fail("a timed verification failed");

  std::printf("frames per round %d, rounds %d, median microseconds per frame\n", frames, rounds);
  std::printf("p256_verify with the imported key:         %7.1f\n", library);
  // The factor is relative to the bare verification: 120 against 100 microseconds prints as 1.20x.
  std::printf("verify_message, signer by digest:          %7.1f  (%.2fx)\n", by_digest, by_digest / library);
  std::printf("verify_message, signer certificate inside: %7.1f  (%.2fx)\n", carrying_certificate,
              carrying_certificate / library);
  return 0;
}
