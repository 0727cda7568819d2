// tshark run over captures of the frames, or with other arguments, with a chosen set of
// plug-ins; each decode() runs it four times (PDML tree, columns with a tree, columns without a
// tree, columns without a tree in two passes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "decoded.h"
#include "run.h"

namespace its::test {

// One capture, one set of tshark runs. Throws std::runtime_error on any tshark complaint.
// Decode a group once per test binary, e.g. with a function-local static:
//   const Decoded& group() { static const Decoded d = decode({f1, f2, f3}, {{"lumo"}}); return d; }
// (a throw leaves the static unset, so every test using it fails with the message).
Decoded decode(const std::vector<Bytes>& frames, const Run& run = {});
inline Decoded decode(const Bytes& frame, const Run& run = {}) { return decode(std::vector<Bytes>{frame}, run); }

// Something to decode (a frame, or a message a test makes one from) and the name its frame is
// picked by: decode_named({{"cancellation", a}, {"negation", b}})["negation"].
template <typename T>
struct Named {
  std::string name;
  T item;
};
using NamedFrames = std::vector<Named<Bytes>>;
// decode() of the frames in order, each frame then found by its name. Throws
// std::invalid_argument when two frames share a name.
Decoded decode_named(const NamedFrames& frames, const Run& run = {});

// One "F" line of tshark -G fields. This host prints the columns as F, label, abbrev, type, parent,
// display, mask, blurb. display is "BASE_DEC", "BASE_HEX", ... for integers, the bit width for FT_BOOLEAN
// ("8", or "0" for BASE_NONE) and "" for every other type (FT_STRING, FT_BYTES, FT_ETHER, FT_NONE, ...).
// mask is hex ("0x0", "0xf0"), blurb "" when none. Registered expert items appear here too, as FT_NONE.
struct Registered {
  std::string label, abbrev, type, parent, blurb, display, mask;
};
std::vector<Registered> registered_fields(const Run& run = {});
const Registered* find_registered(const std::vector<Registered>& all, std::string_view abbrev);

// Runs tshark with the plug-ins and args (e.g. {"-G","plugins"}), returns stdout lines. Throws like decode().
std::vector<std::string> tshark_lines(const Run& run, const std::vector<std::string>& args);

struct LoadedPlugin {  // one line of tshark -G plugins
  std::string name, version, type, path;  // name as "lumo.so", type "dissector"
};
std::vector<LoadedPlugin> loaded_plugins(const Run& run = {});

// The protocols of tshark -G protocols as "<name>\t<short name>\t<filter name>" (hosts from 4.2
// on add columns of flags behind them).
std::vector<std::string> registered_protocols(const Run& run = {});

// Unchecked run, for tests that expect tshark to complain (e.g. two plug-ins registering one protocol).
// With frames, they are written to a capture whose path replaces every argument "{pcap}".
struct Output {
  int status = -1;  // exit status, or 128 + signal number
  std::string out, err;  // err without the harmless "Running as user" line
  std::string command;
};
Output tshark_raw(const Run& run, const std::vector<std::string>& args, const std::vector<Bytes>& frames = {});

}  // namespace its::test
