// Shared pieces of the tests of both Upper Tester builds: datagrams on the Upper Tester port,
// the decoded tree as text lines with spans, the runs that install one build, and the cases
// on which the two builds agree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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
// name, [position in the datagram+size] ([-] for an expert info) and the shown text
// ("  tolk.initialize [0+9] VekaInitialise"; the time since the command as its value, in seconds).
std::vector<std::string> tree_lines(const Frame& f, const std::string& prefix);
// The expected lines written for `tolk`, with every "tolk" replaced by `prefix`.
std::vector<std::string> renamed(const std::vector<std::string>& lines, const std::string& prefix);
std::string joined(const std::vector<std::string>& lines);

enum class Outcome {
  kDecoded,
  kMalformed,  // decoded up to where the bytes end, with the host's mark
  kRefused,    // the entry refuses it and the host's data dissector shows the bytes
};

struct Case {
  const char* what;
  Bytes message;
  Outcome outcome = Outcome::kDecoded;
};

// Messages whose layout both builds share; their trees as tolk shows them are the baseline
// "tolk/shared-messages".
const std::vector<Case>& shared_cases();

// The cases, one frame each, decoded with `run`: their trees under the build's `prefix`, each
// behind a line "== <what>", for a baseline.
std::vector<std::string> case_trees(const Decoded& d, const std::vector<Case>& cases, const std::string& prefix);

// One decoded case: its mark, whether the entry took it, and the same columns in the tree pass,
// the no-tree pass and two passes.
void expect_case(const Frame& f, const Case& c, const std::string& prefix);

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

// What tells one Upper Tester build from the other where both run the same checks.
struct InfoRow {
  const char* message;  // hex
  const char* info;
};
struct FilterRow {
  const char *filter, *field;
  std::vector<std::string> kept;  // see kept_with_field()
};
struct Build {
  std::string name;    // the protocol's filter name, "tolk" or "veka"
  std::string plugin;  // its .so
  // Its texts in place of the current build's in the trees of the shared cases (beside the name).
  std::vector<std::pair<std::string, std::string>> shared_texts;
  std::vector<Case> own_cases;  // layouts and types it does not share; baseline "tolk/<name>-own-messages"
  std::vector<Cut> own_cuts;    // messages of its own, cut after every byte
  std::vector<uint8_t> codes;   // every command code it knows
  std::vector<InfoRow> info_rows;
  std::vector<FilterRow> filter_rows;  // over filter_frames()
};
// Defined beside each build's own tests.
Build current_build();
Build legacy_build();
// The frames of the filter rows: a change position result, a change pseudonym result, a yaw rate.
std::vector<Bytes> filter_frames();

// One field as the field probe prints it: label | abbrev | type | display | mask.
std::vector<std::string> registered(const Run& run, const std::string& filter_name);
// Registered after every message record: the items and expert infos of commands and results.
inline constexpr size_t kExchangeFieldCount = 5;

}  // namespace its::test::upper_tester
