// Shared pieces of the tests of both Upper Tester builds: datagrams on the Upper Tester port,
// the decoded tree as text lines with spans, the runs that install one build, and the cases
// on which the two builds agree.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace its::test::upper_tester {

inline constexpr uint16_t kPort = 12345;
inline constexpr uint16_t kSourcePort = 40001;
// Where the datagram starts in the frame: after the Ethernet, IPv4 and UDP headers.
inline constexpr int kDatagramOffset = 14 + 20 + 8;

inline Bytes datagram(const Bytes& message, uint16_t port = kPort, uint16_t source_port = kSourcePort) {
  return ipv4_udp(source_port, port, message);
}

// A run with one Upper Tester build (the .so path) and the named plug-ins of the main build.
Run with_build(const std::string& plugin, std::vector<std::string> plugins = {}, std::vector<std::string> args = {},
               std::vector<std::string> extra_files = {});

// The items of `prefix` in the frame, depth first: indentation by depth among them, the filter
// name, [position in the datagram+size] and the shown text ("  tolk.initialize [0+9] VekaInitialise").
std::vector<std::string> tree_lines(const Frame& f, const std::string& prefix);
// The expected lines written for `tolk`, with every "tolk" replaced by `prefix`.
std::vector<std::string> renamed(const std::vector<std::string>& lines, const std::string& prefix);
std::string joined(const std::vector<std::string>& lines);

struct Case {
  const char* what;
  Bytes message;
  std::vector<std::string> lines;  // for tolk
  bool malformed = false;
  bool taken = true;  // false: the entry refuses it and the host's data dissector shows the bytes
};

// Messages whose layout both builds share, with their trees as tolk shows them.
const std::vector<Case>& shared_cases();

// One decoded case: its tree under the build's `prefix`, its mark, whether the entry took it,
// and the same columns in the tree pass, the no-tree pass and two passes.
void expect_case(const Frame& f, const Case& c, const std::string& prefix, const std::vector<std::string>& lines);

// A whole message to be cut after every byte, and the lengths at which a cut is itself a whole
// message (a trigger without its optional tail).
struct Cut {
  Bytes message;
  std::vector<size_t> whole_at;
};
// One message of every kind whose layout both builds share.
const std::vector<Cut>& shared_cuts();

// What both builds do with damaged input: every message cut after each byte (from 2 bytes on)
// ends with the host's mark, random tails after each of the build's codes end cleanly.
void expect_cuts_marked(const Run& run, const std::string& prefix, const std::vector<Cut>& cuts);
void expect_random_tails_survive(const Run& run, const std::string& prefix, const std::vector<uint8_t>& codes);

// The frames (numbered from 1) that `filter` keeps, each with what `-T fields` prints for
// `field`: "1 0x0301". A filter the host refuses fails the test with the host's words.
std::vector<std::string> kept_with_field(const Run& run, const std::vector<Bytes>& frames, const std::string& filter,
                                         const std::string& field);

// One field as the field probe prints it: label | abbrev | type | display | mask.
std::vector<std::string> registered(const Run& run, const std::string& filter_name);

}  // namespace its::test::upper_tester

#define EXPECT_TREE(frame, prefix, expected) \
  EXPECT_EQ(::its::test::upper_tester::joined(::its::test::upper_tester::tree_lines((frame), (prefix))), \
            ::its::test::upper_tester::joined(expected))
