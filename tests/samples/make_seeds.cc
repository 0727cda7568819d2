// Writes the fuzz driver's seed corpora, one folder per target, from the sample frames and
// the messages they carry: make_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample_frames.h"
#include "signed_frames.h"

namespace {

using its::test::Bytes;
namespace fs = std::filesystem;

// Only the Ethernet header is cut off here, so a seed for the lumo folder starts at the first byte
// behind it.
constexpr size_t kEthernetHeader = 14;
// Ethernet, IPv4 and UDP headers add up to 42 bytes. The 20 holds for an IPv4 header without
// options.
constexpr size_t kIpv4UdpHeaders = 14 + 20 + 8;

void write_seed(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies from offset from to the end. A frame no longer than from gives an empty result, since the
// loop does not run.
Bytes tail(const Bytes& b, size_t from) {
  Bytes out;
  for (size_t i = from; i < b.size(); ++i) out.u8(b[i]);
  return out;
}

// Truly signed packets, so that mutations start from signatures and chains that verify: a
// CAM signed with its ticket, and with the authority and the ticket, R in each form.
void write_signed_seeds(const fs::path& root) {
  using namespace its::test::secured;
  // Destination port 2001 and a zero second field precede the CAM, the same four-byte layout as
  // kest_b in main.
  const Bytes cam = tsb_single_hop(2, Bytes().u16(2001).u16(0).append(its::test::samples::vehicle_cam()));
  // The count runs on across both loops, so every combination gets its own file: even numbers are
  // signed with the certificate, odd ones with the chain.
  int n = 0;
  for (const auto form : its::test::signer::kPointForms) {
    for (const auto signer : {SignerKind::certificate, SignerKind::chain}) {
      MessageOptions options;
      options.signer = signer;
      options.r_form = form;
      const Bytes frame = sign_message(cam, {test_authority(), test_ticket()}, options).frame();
      const std::string name = "signed-" + std::to_string(n++);
      write_seed(root / "eth", name, frame);
      write_seed(root / "lumo", name, tail(frame, kEthernetHeader));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  using namespace its::test;
  const fs::path root = argv[1];
  int n = 0;
  for (const auto& f : sample::frames()) {
    const std::string name = "sample-" + std::to_string(n++);
    write_seed(root / "eth", name, f.bytes);
    // The layer names the folder that gets the inner bytes, and with it how many header bytes to
    // strip. The whole frame goes to eth either way.
    if (std::string(f.layer) == "tolk") {
      write_seed(root / "tolk", name, tail(f.bytes, kIpv4UdpHeaders));
    } else {
      write_seed(root / "lumo", name, tail(f.bytes, kEthernetHeader));
    }
  }
  write_signed_seeds(root);
  const Bytes opaque = Bytes().text("ITS sample");
  const struct {
    const char* target;
    unsigned port;
    Bytes message;
  } messages[] = {
      {"cam", 2001, samples::vehicle_cam()},          {"cam", 2001, samples::rsu_cam()},
      {"sarv", 2002, samples::roadworks_sarv()},      {"map", 6002, samples::intersection_map()},
      {"spat", 6001, samples::intersection_spat()},   {nullptr, 47111, opaque},
  };
  // Counting restarts, but the message- prefix keeps these names apart from the sample and signed
  // seeds. The two CAMs become message-0 and message-1 in one folder.
  n = 0;
  for (const auto& m : messages) {
    const std::string name = "message-" + std::to_string(n++);
    // The opaque text belongs to no message decoder, so it is written only behind the two
    // transport headers below.
    if (m.target != nullptr) write_seed(root / m.target, name, m.message);
    const Bytes kest_b = Bytes().u16(static_cast<std::uint16_t>(m.port)).u16(0).append(m.message);
    // Both headers are four bytes long and start with the destination port. They differ in the
    // second field, which is 2001 here and 0 in kest_b.
    const Bytes kest_a = Bytes().u16(static_cast<std::uint16_t>(m.port)).u16(2001).append(m.message);
    write_seed(root / "kest-b", name, kest_b);
    write_seed(root / "kest-a", name, kest_a);
  }
  return 0;
}
