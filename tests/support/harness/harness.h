// Test harness for the dissector plug-ins: builds frames, writes captures with libpcap,
// runs the installed tshark with a chosen set of plug-ins and parses what it prints.
//
// Each decode() installs the plug-ins into a fresh temporary HOME, writes the frames into
// one capture and runs tshark four times over it (PDML tree, columns with a tree, columns
// without a tree, columns without a tree in two passes). Anything suspicious on stderr or
// a non-zero exit status throws std::runtime_error, which GoogleTest reports as a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace its::test {

// ---------------------------------------------------------------- building frames

class Bytes {
 public:
  Bytes() = default;
  Bytes(std::initializer_list<uint8_t> init);
  explicit Bytes(std::vector<uint8_t> v);

  static Bytes hex(std::string_view text);  // "0a 0b0c": whitespace ignored, throws on odd or bad digits

  // Big-endian appenders.
  Bytes& u8(uint8_t v);
  Bytes& u16(uint16_t v);
  Bytes& u24(uint32_t v);
  Bytes& u32(uint32_t v);
  Bytes& u64(uint64_t v);
  Bytes& i16(int16_t v);
  Bytes& i32(int32_t v);
  Bytes& append(const Bytes& other);
  Bytes& append(std::initializer_list<uint8_t> init);
  Bytes& zeros(size_t n);
  Bytes& fill(size_t n, uint8_t v);
  Bytes& text(std::string_view s);  // the bytes of s, no terminator

  Bytes prefix(size_t n) const;  // first n bytes (clamped to size()), for truncation tables
  size_t size() const;
  bool empty() const;
  const uint8_t* data() const;
  uint8_t& operator[](size_t i);
  uint8_t operator[](size_t i) const;
  const std::vector<uint8_t>& vec() const;
  std::string to_hex() const;  // "0a0b0c"

  friend bool operator==(const Bytes& a, const Bytes& b) { return a.v_ == b.v_; }
  friend bool operator!=(const Bytes& a, const Bytes& b) { return a.v_ != b.v_; }

 private:
  std::vector<uint8_t> v_;
};

std::ostream& operator<<(std::ostream& os, const Bytes& b);  // hex, for gtest messages

// Ethernet II header (dst 02:00:00:00:00:02, src 02:00:00:00:00:01) followed by payload.
Bytes ethernet(uint16_t ethertype, const Bytes& payload);
// Ethernet + IPv4 (127.0.0.1 -> 127.0.0.2, TTL 64, correct header checksum) + UDP (checksum 0).
Bytes ipv4_udp(uint16_t src_port, uint16_t dst_port, const Bytes& payload);

// ---------------------------------------------------------------- unaligned PER writer

// Written independently from any decoder under test, after X.691 (unaligned variant).
class BitWriter {
 public:
  BitWriter& bits(uint64_t value, unsigned count);  // the low `count` bits of value, MSB first (count <= 64)
  BitWriter& boolean(bool v);
  // Constrained whole number: value - lb in the fewest bits that hold ub - lb (0 bits when lb == ub).
  BitWriter& constrained(int64_t value, int64_t lb, int64_t ub);
  // General length determinant, unaligned: n < 128 in 8 bits, n < 16384 in 16 bits with prefix '10'.
  BitWriter& length(size_t n);
  BitWriter& octets(const Bytes& b);  // 8 bits per byte, no length
  // IA5String SIZE(lb..ub), unaligned: length as constrained(lb..ub) when lb != ub and ub < 65536,
  // as a general length when ub >= 65536, none when fixed; then 7 bits per character.
  BitWriter& ia5(std::string_view s, size_t lb, size_t ub);
  // Normally small non-negative whole number (choice/enumeration extension indices).
  BitWriter& small_number(uint64_t n);

  size_t bit_count() const;
  Bytes bytes() const;  // padded with zero bits to a whole byte

 private:
  std::vector<bool> bits_;
};

// ---------------------------------------------------------------- captures

// Writes frames with libpcap (pcap_open_dead + pcap_dump_open). Throws on failure. A frame
// longer than `snaplen` (0: none) is captured cut to it and keeps its length on the wire.
void write_pcap(const std::string& path, const std::vector<Bytes>& frames, int linktype = 1 /*DLT_EN10MB*/,
                size_t snaplen = 0);

// ---------------------------------------------------------------- running tshark

struct Run {
  // Plug-in names to install, e.g. {"lumo","kest"}. Empty = every plug-in built, except "veka" (the legacy
  // build of "tolk" registers the same protocol, so it is installed only when named).
  std::vector<std::string> plugins;
  std::vector<std::string> args;          // extra args added to every run, e.g. {"-o","lumo.ethertype:0x88b5"}
  std::vector<std::string> plugin_files;  // extra .so files to install (full paths), e.g. the harness probe
  bool exact = false;                     // install exactly `plugins` (and plugin_files), even when empty
  size_t snaplen = 0;                     // > 0: frames captured only up to this many bytes (see write_pcap)
};

// Inside a TEST body the name `Run` means testing::Test::Run(): write its::test::Run, the alias
// RunOptions, or brace-initialise in place: decode(frames, {{"lumo", "kest"}, {"-o", "lumo.ethertype:0x88b5"}}).
using RunOptions = Run;

struct Field {  // one PDML <field> (or <proto>) element
  std::string name, show, showname, value;
  int pos = -1, size = -1;
  bool is_proto = false;
  bool hidden = false;  // PDML hide="yes"
  std::vector<Field> children;
  const Field* parent = nullptr;

  Field() = default;
  Field(const Field& o);  // copies re-link the children's parent pointers
  Field(Field&& o) noexcept;
  Field& operator=(const Field& o);
  Field& operator=(Field&& o) noexcept;

  const Field* find(std::string_view name) const;  // depth-first, first match below this node
  std::vector<const Field*> find_all(std::string_view name) const;
  const Field* child(std::string_view name) const;  // direct children only
  std::string dump(int indent = 0) const;            // this node and everything below it

 private:
  void relink();
};

struct Expert {
  std::string message, severity, group;  // severity/group as texts: "Error", "Warning", "Note", "Chat"; "Malformed", "Protocol", ...
  std::string name;                      // filter name of the expert item itself, e.g. "_ws.malformed.expert"
};

struct Frame {
  int number = 0;
  std::string protocol, info;                    // columns as written with a tree (-T fields -e _ws.col.*)
  std::string protocol_no_tree, info_no_tree;    // columns from a plain summary run (dissectors get tree == NULL)
  std::string protocol_two_pass, info_two_pass;  // the same plain run with -2
  Field root;                                    // PDML <packet>

  const Field* find(std::string_view name) const;
  std::vector<const Field*> find_all(std::string_view name) const;
  bool has(std::string_view name) const;
  std::string show(std::string_view name) const;  // show of the first match, "" when absent
  bool malformed() const;                         // host's malformed mark (_ws.malformed) present
  std::vector<Expert> experts() const;            // _ws.expert items with message/severity/group
  // Columns plus indented tree: showname (or name = show), {filter name}, [pos+size]. The host's
  // frame, Ethernet, IPv4 and UDP layers are shown as one line each (Field::dump shows all).
  std::string dump() const;
};

struct Decoded {
  std::vector<Frame> frames;
  std::string stderr_text;  // stderr of all runs (already checked; empty normally)
  const Frame& operator[](size_t i) const;  // throws std::out_of_range with a message
  size_t size() const { return frames.size(); }
};

// One capture, one set of tshark runs. Throws std::runtime_error on any tshark complaint.
// Decode a group once per test binary, e.g. with a function-local static:
//   const Decoded& group() { static const Decoded d = decode({f1, f2, f3}, {{"lumo"}}); return d; }
// (a throw leaves the static unset, so every test using it fails with the message).
Decoded decode(const std::vector<Bytes>& frames, const Run& run = {});
inline Decoded decode(const Bytes& frame, const Run& run = {}) { return decode(std::vector<Bytes>{frame}, run); }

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

// The fields of a line of text between separators (an empty text gives one empty field).
std::vector<std::string> split(const std::string& s, char sep);

std::string plugin_build_dir();                 // where its_add_plugin() puts the .so files
std::vector<std::string> built_plugins();       // names of every plug-in target of the build
std::string probe_plugin_path();                // the harness's own probe plug-in (harness self-tests)

// ---------------------------------------------------------------- gtest assertions
// Each prints frame.dump() on failure.

::testing::AssertionResult field_shows(const Frame& f, std::string_view name, std::string_view show);
::testing::AssertionResult field_showname(const Frame& f, std::string_view name, std::string_view showname);
::testing::AssertionResult field_value(const Frame& f, std::string_view name, std::string_view value);
::testing::AssertionResult field_at(const Frame& f, std::string_view name, int pos, int size);
::testing::AssertionResult has_field(const Frame& f, std::string_view name);
::testing::AssertionResult no_field(const Frame& f, std::string_view name);
::testing::AssertionResult has_expert(const Frame& f, std::string_view message_substring);
// protocol/info identical in all three column runs (tree, no tree, two passes) and equal to expected.
::testing::AssertionResult columns_are(const Frame& f, std::string_view protocol, std::string_view info);

}  // namespace its::test

#define EXPECT_FIELD(frame, name, show) EXPECT_TRUE(::its::test::field_shows((frame), (name), (show)))
#define ASSERT_FIELD(frame, name, show) ASSERT_TRUE(::its::test::field_shows((frame), (name), (show)))
#define EXPECT_SHOWNAME(frame, name, sn) EXPECT_TRUE(::its::test::field_showname((frame), (name), (sn)))
#define EXPECT_FIELD_AT(frame, name, pos, size) EXPECT_TRUE(::its::test::field_at((frame), (name), (pos), (size)))
#define EXPECT_HAS_FIELD(frame, name) EXPECT_TRUE(::its::test::has_field((frame), (name)))
#define EXPECT_NO_FIELD(frame, name) EXPECT_TRUE(::its::test::no_field((frame), (name)))
#define EXPECT_COLUMNS(frame, proto, info) EXPECT_TRUE(::its::test::columns_are((frame), (proto), (info)))
// Prints the frame's dump with every failure in the enclosing scope.
#define ITS_TRACE_FRAME(frame) SCOPED_TRACE(::testing::Message() << "\n" << (frame).dump())
