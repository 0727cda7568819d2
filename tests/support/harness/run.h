// What a tshark run installs and adds to its command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace its::test {

struct Run {
  // Plug-in names to install, e.g. {"lumo","kest"}. Empty = every plug-in built, except "veka" (the legacy
  // build of "tolk" registers the same protocol, so it is installed only when named).
  std::vector<std::string> plugins;
  std::vector<std::string> args;          // extra args added to every run, e.g. {"-o","lumo.ethertype:0x88b5"}
  std::vector<std::string> plugin_files;  // extra .so files to install (full paths), e.g. the harness probe
  bool exact = false;                     // install exactly `plugins` (and plugin_files), even when empty
  size_t snaplen = 0;                     // > 0: frames captured only up to this many bytes (see write_pcap)
  std::vector<int64_t> times_us{};        // the frames' capture times (see write_pcap); empty: one second apart
};

// Inside a TEST body the name `Run` means testing::Test::Run(): write its::test::Run, the alias
// RunOptions, or brace-initialise in place: decode(frames, {{"lumo", "kest"}, {"-o", "lumo.ethertype:0x88b5"}}).
using RunOptions = Run;

}  // namespace its::test
