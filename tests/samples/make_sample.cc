// Writes the bundled sample capture: make_sample <file.pcap>
#include <cstdio>

#include "sample_frames.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file.pcap>\n", argv[0]);
    return 2;
  }
  std::vector<its::test::Bytes> bytes;
  // Only each frame's bytes are passed on, in the order of the sample's list; description, Info
  // text and layer are dropped.
  for (const auto& f : its::test::sample::frames()) bytes.push_back(f.bytes);
  its::test::write_pcap(argv[1], bytes);
  return 0;
}
