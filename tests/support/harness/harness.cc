/*
 * Writes byte vectors to a capture file, runs tshark on it with chosen plug-ins in a throwaway
 * HOME, and turns the output into frames that tests can assert on. decode() is the main path: it
 * installs the plug-ins, writes the capture, starts four tshark runs in parallel, checks them and
 * merges their results by frame position. The query functions go through tshark_raw(), which
 * leaves judging the exit status to its caller, while tshark_lines() adds that check. The
 * temporary home holds the capture, the plug-ins and the output files, so it has to live until the
 * outputs are read.
 */
#include "harness.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves it to the program to declare this variable; child_environment() copies from it.
extern char** environ;

#ifndef ITS_PLUGIN_BUILD_DIR
#error "ITS_PLUGIN_BUILD_DIR must name the folder the plug-ins are built into"
#endif
#ifndef ITS_PLUGIN_NAMES
#define ITS_PLUGIN_NAMES ""
#endif
#ifndef ITS_PLUGIN_VERSION_DIR
#error "ITS_PLUGIN_VERSION_DIR must name the host's plug-in folder version"
#endif
#ifndef ITS_TSHARK
#define ITS_TSHARK "tshark"
#endif
#ifndef ITS_PROBE_PLUGIN
#define ITS_PROBE_PLUGIN ""
#endif
#ifndef ITS_SANITIZER_PRELOAD
#define ITS_SANITIZER_PRELOAD ""
#endif
#ifndef ITS_SANITIZER_OPTIONS
#define ITS_SANITIZER_OPTIONS ""
#endif

namespace fs = std::filesystem;

namespace its::test {

// ================================================================ Bytes

Bytes::Bytes(std::initializer_list<uint8_t> init) : v_(init) {}
Bytes::Bytes(std::vector<uint8_t> v) : v_(std::move(v)) {}

// -1 marks a character that is no hex digit, which keeps it apart from the valid value 0.
static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits are paired through high, where -1 means that a new byte starts. "0a:0b" gives two bytes,
// while "0a0" ends with a digit pending and throws.
Bytes Bytes::hex(std::string_view text) {
  Bytes b;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':') continue;
    int d = hex_digit(c);
    if (d < 0) throw std::invalid_argument("Bytes::hex: bad digit '" + std::string(1, c) + "' in \"" + std::string(text) + "\"");
    if (high < 0) {
      high = d;
    } else {
      // The shift binds tighter than the or: digits a and 5 give 10 * 16 + 5 = 0xa5.
      b.v_.push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("Bytes::hex: odd number of digits in \"" + std::string(text) + "\"");
  return b;
}

Bytes& Bytes::u8(uint8_t v) {
  v_.push_back(v);
  return *this;
}
Bytes& Bytes::u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
// Only the low 24 bits are written; larger values lose their top byte without an error.
Bytes& Bytes::u24(uint32_t v) {
  return u8(static_cast<uint8_t>(v >> 16)).u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v));
}
// The high half goes first, so 0x0a0b0c0d is appended as 0a 0b 0c 0d. u64() splits its value the
// same way.
Bytes& Bytes::u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v)); }
Bytes& Bytes::u64(uint64_t v) { return u32(static_cast<uint32_t>(v >> 32)).u32(static_cast<uint32_t>(v)); }
Bytes& Bytes::i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
Bytes& Bytes::i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
Bytes& Bytes::append(const Bytes& other) {
  v_.insert(v_.end(), other.v_.begin(), other.v_.end());
  return *this;
}
Bytes& Bytes::append(std::initializer_list<uint8_t> init) {
  v_.insert(v_.end(), init.begin(), init.end());
  return *this;
}
Bytes& Bytes::zeros(size_t n) { return fill(n, 0); }
Bytes& Bytes::fill(size_t n, uint8_t v) {
  v_.insert(v_.end(), n, v);
  return *this;
}
Bytes& Bytes::text(std::string_view s) {
  v_.insert(v_.end(), s.begin(), s.end());
  return *this;
}
// Clamping n keeps the end iterator inside the vector, so a length beyond the end returns a full
// copy.
Bytes Bytes::prefix(size_t n) const {
  return Bytes(std::vector<uint8_t>(v_.begin(), v_.begin() + static_cast<std::ptrdiff_t>(std::min(n, v_.size()))));
}
size_t Bytes::size() const { return v_.size(); }
bool Bytes::empty() const { return v_.empty(); }
const uint8_t* Bytes::data() const { return v_.data(); }
// The bounds check in at() throws std::out_of_range, for reads as well as writes.
uint8_t& Bytes::operator[](size_t i) { return v_.at(i); }
uint8_t Bytes::operator[](size_t i) const { return v_.at(i); }
const std::vector<uint8_t>& Bytes::vec() const { return v_; }
std::string Bytes::to_hex() const {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(v_.size() * 2);
  for (uint8_t b : v_) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}
std::ostream& operator<<(std::ostream& os, const Bytes& b) { return os << b.to_hex(); }

Bytes ethernet(uint16_t ethertype, const Bytes& payload) {
  Bytes b{0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  return b.u16(ethertype).append(payload);
}

Bytes ipv4_udp(uint16_t src_port, uint16_t dst_port, const Bytes& payload) {
  const size_t udp_len = 8 + payload.size();
  const size_t ip_len = 20 + udp_len;
  // Checked before the casts to 16 bits below, which would otherwise cut the lengths short without
  // notice. The longest payload is 65535 - 20 - 8 = 65507 bytes.
  if (ip_len > 0xffff) throw std::invalid_argument("ipv4_udp: payload too long");
  Bytes ip;
  // The closing zero stands in for the checksum, because the sum has to be taken over a header
  // whose checksum field is zero.
  ip.u8(0x45).u8(0).u16(static_cast<uint16_t>(ip_len)).u16(0).u16(0x4000).u8(64).u8(17).u16(0);
  ip.u32(0x7f000001).u32(0x7f000002);
  uint32_t sum = 0;
  // Adds the header as ten big-endian 16-bit words. Ten times 0xffff fits easily in 32 bits, so
  // carries gather in the upper half for the fold that follows.
  for (size_t i = 0; i < 20; i += 2) sum += static_cast<uint32_t>(ip.vec()[i] << 8 | ip.vec()[i + 1]);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  const uint16_t checksum = static_cast<uint16_t>(~sum);
  // Patched in place at offsets 10 and 11, where the placeholder was written.
  ip[10] = static_cast<uint8_t>(checksum >> 8);
  ip[11] = static_cast<uint8_t>(checksum);
  ip.u16(src_port).u16(dst_port).u16(static_cast<uint16_t>(udp_len)).u16(0).append(payload);
  return ethernet(0x0800, ip);
}

// ================================================================ BitWriter

BitWriter& BitWriter::bits(uint64_t value, unsigned count) {
  // The value has 64 bits, and a shift by 64 or more would be undefined.
  if (count > 64) throw std::invalid_argument("BitWriter::bits: count > 64");
  // Writes the most significant of the count bits first. Bits of the value above count are
  // dropped, so bits(5, 2) writes 01, and a count of 0 writes nothing.
  for (unsigned i = count; i-- > 0;) bits_.push_back((value >> i) & 1);
  return *this;
}

BitWriter& BitWriter::boolean(bool v) { return bits(v ? 1 : 0, 1); }

// The number of bits needed to hold v: 0 for 0, 3 for 7 and 4 for 8.
static unsigned bit_width(uint64_t v) {
  unsigned n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Writes the distance from lb in as few bits as the range needs. For 5 in 3..10 the largest
// distance is 7, so 3 bits are used and 5 - 3 = 2 is written as 010. When lb equals ub nothing is
// written, since the reader knows the value already.
BitWriter& BitWriter::constrained(int64_t value, int64_t lb, int64_t ub) {
  if (lb > ub || value < lb || value > ub) {
    throw std::invalid_argument("BitWriter::constrained: " + std::to_string(value) + " not in " + std::to_string(lb) +
                                ".." + std::to_string(ub));
  }
  // The subtraction is unsigned because the signed difference can overflow: the full int64_t range
  // gives 2^64 - 1 here and thus 64 bits.
  const uint64_t range_minus_one = static_cast<uint64_t>(ub) - static_cast<uint64_t>(lb);
  return bits(static_cast<uint64_t>(value) - static_cast<uint64_t>(lb), bit_width(range_minus_one));
}

// Lengths below 128 take 8 bits with a leading 0. Longer ones take the bits 10 and then 14 bits,
// so 200 comes out as 80 c8. No padding to an octet boundary is added before either form.
BitWriter& BitWriter::length(size_t n) {
  if (n < 128) return bits(n, 8);
  if (n < 16384) return bits(2, 2).bits(n, 14);
  throw std::invalid_argument("BitWriter::length: fragmented lengths (>= 16384) are not supported");
}

// The octets follow directly on the bits written so far and may straddle byte boundaries in the
// result.
BitWriter& BitWriter::octets(const Bytes& b) {
  for (uint8_t byte : b.vec()) bits(byte, 8);
  return *this;
}

// A fixed size needs no length. Otherwise the length is a constrained number, or the general form
// when ub is 65536 or more. "AB" with bounds 1..4 writes 01 for the length (2 - 1 in 2 bits) and
// then 1000001 1000010.
BitWriter& BitWriter::ia5(std::string_view s, size_t lb, size_t ub) {
  if (s.size() < lb || s.size() > ub) throw std::invalid_argument("BitWriter::ia5: size outside the constraint");
  if (lb != ub) {
    if (ub < 65536) {
      constrained(static_cast<int64_t>(s.size()), static_cast<int64_t>(lb), static_cast<int64_t>(ub));
    } else {
      length(s.size());
    }
  }
  for (char c : s) {
    // char may be signed, in which case a byte from 0x80 up would be negative and slip past the
    // comparison without the cast.
    if (static_cast<unsigned char>(c) > 127) throw std::invalid_argument("BitWriter::ia5: character beyond IA5");
    bits(static_cast<uint8_t>(c), 7);
  }
  return *this;
}

// Up to 63 the value takes a 0 bit and 6 bits. Above that come a 1 bit, the number of octets and
// the value in the fewest whole octets: 64 is written as 1, 00000001, 01000000, and 300 needs 9
// bits and so two octets.
BitWriter& BitWriter::small_number(uint64_t n) {
  if (n <= 63) return bits(0, 1).bits(n, 6);
  bits(1, 1);
  const unsigned octet_count = (bit_width(n) + 7) / 8;
  length(octet_count);
  return bits(n, octet_count * 8);
}

size_t BitWriter::bit_count() const { return bits_.size(); }

// Rounds up to whole bytes and leaves the unused low bits of the last one zero. Nine bits give two
// bytes, with the ninth bit at 0x80 of the second. The writer is not changed, so more bits can be
// added afterwards.
Bytes BitWriter::bytes() const {
  std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits_.size(); ++i) {
    if (bits_[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | 0x80 >> (i % 8));
  }
  return Bytes(std::move(out));
}

// ================================================================ captures

void write_pcap(const std::string& path, const std::vector<Bytes>& frames, int linktype, size_t snaplen) {
  // Serves both as the snapshot length given to libpcap and as the limit on a frame; a frame of
  // exactly this size is still accepted.
  constexpr int kLongestFrame = 262144;
  // This handle captures nothing. It only supplies the link type and snapshot length for the file
  // header, and it has to be closed on each way out, as does the dumper once it is open.
  pcap_t* dead = pcap_open_dead(linktype, kLongestFrame);
  if (!dead) throw std::runtime_error("pcap_open_dead failed");
  pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
  if (!dumper) {
    // The message belongs to the handle, so it is copied before the handle is closed.
    std::string err = pcap_geterr(dead);
    pcap_close(dead);
    throw std::runtime_error("pcap_dump_open(" + path + "): " + err);
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].size() > static_cast<size_t>(kLongestFrame)) {
      pcap_dump_close(dumper);
      pcap_close(dead);
      throw std::invalid_argument("write_pcap: frame longer than the snapshot length");
    }
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(1700000000 + i);  // fixed times keep the output reproducible
    header.ts.tv_usec = 0;
    header.len = static_cast<bpf_u_int32>(frames[i].size());
    // A snaplen of 0 means no truncation. With a 100-byte frame and a snaplen of 60, len stays 100
    // and caplen becomes 60, which is how a capture shows that a frame was cut.
    header.caplen = snaplen > 0 && snaplen < frames[i].size() ? static_cast<bpf_u_int32>(snaplen) : header.len;
    // pcap_dump() has the signature of a libpcap callback, hence the cast of the dumper. It
    // reports no errors.
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frames[i].data());
  }
  // Neither pcap_dump() nor pcap_dump_close() returns a result, so the flush is where a write
  // error such as a full disk is noticed. The exception waits until both handles are closed.
  const bool flushed = pcap_dump_flush(dumper) == 0;
  pcap_dump_close(dumper);
  pcap_close(dead);
  if (!flushed) throw std::runtime_error("write_pcap: could not write " + path);
}

// ================================================================ plug-in set and temporary HOME

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The rest after the last separator is added even when it is empty: "a,,b" gives "a", "" and
  // "b", and an empty text gives one empty part. Callers that want no empty parts filter them out.
  out.push_back(cur);
  return out;
}

std::string plugin_build_dir() { return ITS_PLUGIN_BUILD_DIR; }

std::vector<std::string> built_plugins() {
  std::vector<std::string> names;
  for (auto& n : split(ITS_PLUGIN_NAMES, ',')) {
    if (!n.empty()) names.push_back(n);
  }
  return names;
}

std::string probe_plugin_path() { return ITS_PROBE_PLUGIN; }

// Resolves a Run to the shared objects to install. Without names it takes the built plug-ins,
// unless exact is set, in which case just plugin_files remain. Missing files are reported here,
// because tshark would otherwise run without the plug-in and the failure would look like a
// dissection error.
static std::vector<std::string> plugin_paths(const Run& run) {
  std::vector<std::string> names = run.plugins;
  if (names.empty() && !run.exact) {
    for (auto& n : built_plugins()) {
      // This one stays out of the default set and is loaded only when a Run names it.
      if (n != "veka") names.push_back(n);
    }
  }
  std::vector<std::string> paths;
  for (auto& n : names) {
    fs::path p = fs::path(plugin_build_dir()) / (n + ".so");
    if (!fs::exists(p)) {
      throw std::runtime_error("plug-in \"" + n + "\" is not built: " + p.string() + " missing");
    }
    paths.push_back(p.string());
  }
  for (auto& f : run.plugin_files) {
    if (!fs::exists(f)) throw std::runtime_error("plug-in file missing: " + f);
    paths.push_back(f);
  }
  return paths;
}

namespace {

// A private HOME for one set of tshark runs, with the plug-ins installed in the personal plug-in
// folder. It also holds the capture and the output files and is removed on destruction.
class TempHome {
 public:
  explicit TempHome(const std::vector<std::string>& plugin_files) {
    char tmpl[] = "/tmp/its-test-XXXXXX";
    // mkdtemp() replaces the X's in place, so the template has to be a writable array.
    if (!mkdtemp(tmpl)) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    home_ = tmpl;
    chmod(home_.c_str(), 0777);  // tshark, running as another user, may create ~/.config
    fs::path dir = home_;
    for (const char* part : {".local", "lib", "wireshark", "plugins", ITS_PLUGIN_VERSION_DIR, "epan"}) {
      dir /= part;
      // Creates one level at a time, so that the mode can be set on each level whatever the umask;
      // tshark may run as another user and must be able to enter them all.
      fs::create_directory(dir);
      chmod(dir.c_str(), 0755);
    }
    for (auto& f : plugin_files) {
      // Only the file name is kept. Of two plug-in files with the same name in different folders,
      // the later one replaces the earlier.
      fs::path target = dir / fs::path(f).filename();
      fs::copy_file(f, target, fs::copy_options::overwrite_existing);
      chmod(target.c_str(), 0644);
    }
  }
  ~TempHome() {
    // Only the presence of the variable counts, not its value.
    if (std::getenv("ITS_KEEP_TMP")) {
      std::fprintf(stderr, "[its harness] kept %s\n", home_.c_str());
      return;
    }
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return home_; }
  std::string file(const std::string& name) const { return home_ + "/" + name; }

 private:
  std::string home_;
};

// One tshark process. The caller fills in args, run_jobs() sets the two output paths, and spawn()
// sets pid and command.
struct Job {
  std::vector<std::string> args;  // tshark arguments
  std::string out_path, err_path;
  pid_t pid = -1;
  std::string command;
};

// Quotes an argument for a POSIX shell so that a command in an error message can be pasted. The
// processes themselves get their arguments as an array and pass through no shell.
std::string quote(const std::string& s) {
  if (!s.empty() && s.find_first_of(" \t\"'\\$`*?()[]{}<>|&;") == std::string::npos) return s;
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      // Inside single quotes nothing can be escaped, so the quote is closed, an escaped ' is added
      // and the quote is opened again: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// A file that cannot be opened reads as an empty text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Blank lines and the notice about running as root do not count as a complaint.
bool harmless_stderr_line(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
  return line.find("Running as user \"root\"") != std::string::npos;
}

// Whatever is left here makes check() fail the run, so a new harmless message has to be added to
// harmless_stderr_line().
std::string clean_stderr(const std::string& err) {
  std::string out;
  for (auto& line : split(err, '\n')) {
    if (!harmless_stderr_line(line)) out += line + "\n";
  }
  return out;
}

// A sanitizer build of the plug-ins runs in the uninstrumented tshark with the runtime
// preloaded; ITS_SANITIZER_PRELOAD in the environment overrides the build's choice.
// The preload would reach the host's capture helpers too, and one of them hangs at exit
// under it: their folder is pointed at nothing.
std::vector<std::string> sanitizer_environment() {
  // A variable that is set but empty switches the preload off, whereas an unset one falls back to
  // the build's setting.
  const char* preload = std::getenv("ITS_SANITIZER_PRELOAD");
  if (preload == nullptr) preload = ITS_SANITIZER_PRELOAD;
  if (*preload == '\0') return {};
  std::string options = ITS_SANITIZER_OPTIONS;
  if (options.empty()) options = "detect_leaks=0:halt_on_error=1:abort_on_error=1";
  return {std::string("LD_PRELOAD=") + preload, "ASAN_OPTIONS=" + options, "UBSAN_OPTIONS=" + options,
          "WIRESHARK_EXTCAP_DIR=/nonexistent/its-no-extcap"};
}

// Environment for tshark: ours, with HOME and the settings that decide what gets loaded replaced.
std::vector<std::string> child_environment(const std::string& home) {
  std::vector<std::string> env;
  // An empty list means a run without sanitizer. It decides below which inherited variables are
  // dropped and which allocator mode is chosen.
  const auto sanitizer = sanitizer_environment();
  for (char** e = environ; *e; ++e) {
    std::string_view kv = *e;
    // The keys include the "=", so that HOME= does not also match a longer name such as HOMEDIR.
    auto starts = [&](std::string_view k) { return kv.substr(0, k.size()) == k; };
    if (starts("HOME=") || starts("XDG_CONFIG_HOME=") || starts("WIRESHARK_ABORT_ON_DISSECTOR_BUG=") ||
        starts("WIRESHARK_PLUGIN_DIR=") || starts("WIRESHARK_DEBUG_WMEM_OVERRIDE=")) {
      continue;
    }
    // Dropped only when replacements are added below, which avoids two entries for one name.
    // Without a sanitizer the caller's own settings pass through.
    if (!sanitizer.empty() && (starts("LD_PRELOAD=") || starts("ASAN_OPTIONS=") || starts("UBSAN_OPTIONS=") ||
                               starts("WIRESHARK_EXTCAP_DIR="))) {
      continue;
    }
    env.emplace_back(kv);
  }
  env.push_back("HOME=" + home);
  // An inherited value would lead tshark to the developer's own preferences, which could change
  // the output.
  env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  env.push_back("WIRESHARK_ABORT_ON_DISSECTOR_BUG=1");
  // The host's checking allocator scrubs what it frees, so that a column or item left
  // pointing at a packet's freed memory reads wrong instead of by chance right; under the
  // sanitizer every allocation goes through malloc, so that the sanitizer sees it.
  env.push_back(sanitizer.empty() ? "WIRESHARK_DEBUG_WMEM_OVERRIDE=strict" : "WIRESHARK_DEBUG_WMEM_OVERRIDE=simple");
  env.insert(env.end(), sanitizer.begin(), sanitizer.end());
  return env;
}

std::vector<std::string> command_prefix() {
  if (geteuid() == 0) {
    // tshark ignores the personal plug-in folder when run as root.
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", ITS_TSHARK};
  }
  return {ITS_TSHARK};
}

void spawn(Job& job, const TempHome& home, const std::vector<std::string>& env) {
  std::vector<std::string> argv_s = command_prefix();
  argv_s.insert(argv_s.end(), job.args.begin(), job.args.end());
  std::vector<char*> argv;
  // The array borrows the strings' storage, so argv_s must not change until the process is
  // started. The same holds for env and envp.
  for (auto& a : argv_s) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // A readable command line for error messages. It names the settings that matter most, not the
  // whole environment.
  job.command = "HOME=" + home.path() + " WIRESHARK_ABORT_ON_DISSECTOR_BUG=1";
  for (auto& kv : sanitizer_environment()) job.command += " " + quote(kv);
  for (auto& a : argv_s) job.command += " " + quote(a);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With no input to read, tshark cannot wait on the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Output goes to files rather than pipes, so a child with much to say does not block while the
  // parent is only polling for its exit.
  posix_spawn_file_actions_addopen(&actions, 1, job.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, job.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Relative file names in the arguments are thus resolved inside the temporary home.
  posix_spawn_file_actions_addchdir_np(&actions, home.path().c_str());
  // posix_spawnp() returns the error number itself instead of setting errno, which is why rc goes
  // to strerror(). It looks the program up in PATH.
  const int rc = posix_spawnp(&job.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + job.command + ": " + std::strerror(rc));
}

int timeout_seconds() {
  // At least one second; a text that is not a number reads as 0 and becomes 1 as well.
  if (const char* t = std::getenv("ITS_TSHARK_TIMEOUT")) return std::max(1, std::atoi(t));
  return 240;
}

// Runs all jobs in parallel and waits for them; returns one Output per job.
std::vector<Output> run_jobs(std::vector<Job>& jobs, const TempHome& home) {
  // Built once and shared by the jobs; spawn() only borrows its strings.
  const auto env = child_environment(home.path());
  for (size_t i = 0; i < jobs.size(); ++i) {
    // The index in the name keeps the parallel runs from writing to the same file.
    jobs[i].out_path = home.file("out" + std::to_string(i) + ".txt");
    jobs[i].err_path = home.file("err" + std::to_string(i) + ".txt");
  }
  std::vector<Output> outputs(jobs.size());
  std::vector<bool> done(jobs.size(), false);
  size_t started = 0;
  try {
    for (auto& job : jobs) {
      spawn(job, home, env);
      ++started;
    }
  } catch (...) {
    // Stops and reaps only the jobs that did start. The others still have pid -1, and kill() with
    // -1 would signal every process the user may signal.
    for (size_t i = 0; i < started; ++i) {
      kill(jobs[i].pid, SIGKILL);
      waitpid(jobs[i].pid, nullptr, 0);
    }
    throw;
  }
  // One deadline for the jobs together, counted from when the last one was started.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds());
  size_t remaining = jobs.size();
  bool timed_out = false;
  while (remaining > 0) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (done[i]) continue;
      int status = 0;
      // While the time lasts this only polls, and 0 means still running. After the timeout the
      // jobs have been killed, so a blocking wait just reaps them.
      pid_t r = waitpid(jobs[i].pid, &status, timed_out ? 0 : WNOHANG);
      if (r == 0) continue;
      done[i] = true;
      --remaining;
      if (r < 0) {
        // waitpid() itself failed; -1 makes check() reject the run.
        outputs[i].status = -1;
      } else if (WIFEXITED(status)) {
        outputs[i].status = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        // Follows the shell's convention, so an abort (signal 6) shows as 134 and cannot be taken
        // for success.
        outputs[i].status = 128 + WTERMSIG(status);
      }
    }
    if (remaining == 0) break;
    if (!timed_out && std::chrono::steady_clock::now() > deadline) {
      timed_out = true;
      for (size_t i = 0; i < jobs.size(); ++i) {
        if (!done[i]) kill(jobs[i].pid, SIGKILL);
      }
      // Goes straight back to the loop, which now collects the killed jobs without sleeping.
      continue;
    }
    // A short pause keeps the polling from using a whole processor while adding little delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    // The files are read only after the processes have ended, so their contents are complete.
    outputs[i].out = read_file(jobs[i].out_path);
    outputs[i].err = clean_stderr(read_file(jobs[i].err_path));
    outputs[i].command = jobs[i].command;
  }
  if (timed_out) {
    std::string msg = "tshark did not finish within " + std::to_string(timeout_seconds()) + " s:\n";
    // Lists the commands of all jobs, including those that finished in time. The exception comes
    // only after each job was reaped.
    for (auto& j : jobs) msg += "  " + j.command + "\n";
    throw std::runtime_error(msg);
  }
  return outputs;
}

// A tshark run that must have gone cleanly: exit status 0 and nothing on stderr.
void check(const Output& o) {
  // clean_stderr() has already removed the harmless lines, so any text left counts as a failure
  // even with exit status 0.
  if (o.status == 0 && o.err.empty()) return;
  std::string why;
  if (o.status != 0) why = "exit status " + std::to_string(o.status) + (o.status > 128 ? " (killed by a signal)" : "");
  // Reports the first word of this list that occurs, not the first in the output: a "Dissector
  // bug" is named ahead of a "WARNING" printed before it.
  for (const char* word : {"Dissector bug", "OOPS", "Duplicate", "ERROR", "CRITICAL", "WARNING"}) {
    if (o.err.find(word) != std::string::npos) {
      why += std::string(why.empty() ? "" : ", ") + "stderr reports \"" + word + "\"";
      break;
    }
  }
  // Reached when the exit status is 0 and the text contains none of the listed words.
  if (why.empty()) why = "unexpected output on stderr";
  throw std::runtime_error("tshark failed (" + why + ")\ncommand: " + o.command + "\nstderr:\n" + o.err);
}

// split() leaves an empty part after a final newline, and that one is dropped: "a\n\nb\n" gives
// "a", "" and "b". Empty lines in between are kept, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines = split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (auto& l : lines) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
  }
  return lines;
}

// The Run's own arguments come last, after those the harness sets.
std::vector<std::string> with_args(std::vector<std::string> base, const Run& run) {
  base.insert(base.end(), run.args.begin(), run.args.end());
  return base;
}

// ---------------------------------------------------------------- PDML

Field parse_node(const pugi::xml_node& node) {
  Field f;
  f.is_proto = std::strcmp(node.name(), "proto") == 0;
  // pugixml returns an empty string for a missing attribute, so fields without a name or showname
  // need no special case.
  f.name = node.attribute("name").as_string();
  f.show = node.attribute("show").as_string();
  f.showname = node.attribute("showname").as_string();
  f.value = node.attribute("value").as_string();
  // -1 marks a missing position, since 0 is a valid offset.
  f.pos = node.attribute("pos").as_int(-1);
  f.size = node.attribute("size").as_int(-1);
  f.hidden = std::strcmp(node.attribute("hide").as_string(), "yes") == 0;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    // Only proto and field elements become children; text and other nodes are skipped. The
    // recursion preserves document order, which the searches rely on for their first match.
    if (std::strcmp(c.name(), "proto") == 0 || std::strcmp(c.name(), "field") == 0) f.children.push_back(parse_node(c));
  }
  return f;
}

// The strings are copied into Field objects, so nothing refers to the XML document after the
// return. The command is passed in only for the error message.
std::vector<Field> parse_pdml(const std::string& text, const std::string& command) {
  pugi::xml_document doc;
  pugi::xml_parse_result res = doc.load_buffer(text.data(), text.size());
  if (!res) {
    throw std::runtime_error(std::string("cannot parse PDML (") + res.description() + " at offset " +
                             std::to_string(res.offset) + ")\ncommand: " + command);
  }
  std::vector<Field> packets;
  for (pugi::xml_node p : doc.child("pdml").children("packet")) {
    Field root = parse_node(p);
    // Gives the root a fixed name in place of whatever the name attribute yielded.
    root.name = "packet";
    packets.push_back(std::move(root));
  }
  return packets;
}

struct Columns {
  std::string protocol, info;
};

// "number<TAB>protocol<TAB>info" lines; the info column is everything after the second tab.
std::vector<std::pair<int, Columns>> parse_columns(const std::string& text, const std::string& command) {
  std::vector<std::pair<int, Columns>> out;
  for (auto& line : lines_of(text)) {
    const size_t t1 = line.find('\t');
    if (t1 == std::string::npos) throw std::runtime_error("unexpected column line \"" + line + "\"\ncommand: " + command);
    // Looks only for the second tab, so tabs inside the info text survive: "1<TAB>UDP<TAB>a<TAB>b"
    // gives the info "a<TAB>b". A line with a single tab gets an empty info.
    const size_t t2 = line.find('\t', t1 + 1);
    const std::string number = line.substr(0, t1);  // right-aligned with blanks in the summary runs
    Columns c = t2 == std::string::npos ? Columns{line.substr(t1 + 1), ""}
                                        : Columns{line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)};
    // atoi() skips the leading blanks.
    out.emplace_back(std::atoi(number.c_str()), std::move(c));
  }
  return out;
}

// Fixes the summary columns to the number, protocol and info order that parse_columns() expects,
// whatever the default layout is.
const std::string kColumnFormat = R"(gui.column.format:"No.","%m","Protocol","%p","Info","%i")";

}  // namespace

// ================================================================ Field

Field::Field(const Field& o)
    : name(o.name),
      show(o.show),
      showname(o.showname),
      value(o.value),
      pos(o.pos),
      size(o.size),
      is_proto(o.is_proto),
      hidden(o.hidden),
      children(o.children),
      parent(o.parent) {
  // The copied children still carry the address of the source node until this runs.
  relink();
}

// Moving hands over the children's buffer, and only their parent pointers have to be corrected. A
// vector of Fields uses this constructor when it grows because it is noexcept.
Field::Field(Field&& o) noexcept
    : name(std::move(o.name)),
      show(std::move(o.show)),
      showname(std::move(o.showname)),
      value(std::move(o.value)),
      pos(o.pos),
      size(o.size),
      is_proto(o.is_proto),
      hidden(o.hidden),
      children(std::move(o.children)),
      parent(o.parent) {
  relink();
}

Field& Field::operator=(const Field& o) {
  if (this != &o) {
    // Copy first, then move: if copying throws, this node is still unchanged.
    Field copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Field& Field::operator=(Field&& o) noexcept {
  name = std::move(o.name);
  show = std::move(o.show);
  showname = std::move(o.showname);
  value = std::move(o.value);
  pos = o.pos;
  size = o.size;
  is_proto = o.is_proto;
  hidden = o.hidden;
  children = std::move(o.children);
  // The parent is taken over from the source, so a node assigned into another tree has to be
  // relinked by its new parent.
  parent = o.parent;
  relink();
  return *this;
}

// Has to run whenever the children vector or the address of this node changes, or the children
// point at a stale parent.
void Field::relink() {
  for (auto& c : children) c.parent = this;
}

// A child is tested before its descendants, and its descendants before the next sibling, so the
// first match is the one printed first in a dump.
const Field* Field::find(std::string_view n) const {
  for (auto& c : children) {
    if (c.name == n) return &c;
    if (const Field* f = c.find(n)) return f;
  }
  return nullptr;
}

static void collect(const Field& f, std::string_view n, std::vector<const Field*>& out) {
  // Each child is descended into whether it matches or not, so a match inside another match is
  // found as well.
  for (auto& c : f.children) {
    if (c.name == n) out.push_back(&c);
    collect(c, n, out);
  }
}

std::vector<const Field*> Field::find_all(std::string_view n) const {
  std::vector<const Field*> out;
  collect(*this, n, out);
  return out;
}

const Field* Field::child(std::string_view n) const {
  for (auto& c : children) {
    if (c.name == n) return &c;
  }
  return nullptr;
}

// Writes one line per node, such as "Length: 8  {udp.length} [38+2]", where the last part is
// position and size, and then the children two blanks further in.
static void dump_node(const Field& f, int depth, std::string& out, bool collapse_host) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  if (!f.showname.empty()) {
    out += f.showname;
  } else {
    out += f.name.empty() ? std::string("(text)") : f.name;
    out += " = " + f.show;
  }
  out += "  {" + (f.name.empty() ? std::string("-") : f.name) + "}";
  out += " [" + std::to_string(f.pos) + "+" + std::to_string(f.size) + "]";
  if (f.hidden) out += " (hidden)";
  out += "\n";
  // The host's bookkeeping and carrier layers are noise in a failure message.
  if (collapse_host && f.is_proto && depth <= 1 &&
      (f.name == "geninfo" || f.name == "frame" || f.name == "eth" || f.name == "ip" || f.name == "udp")) {
    // Only the layer's contents are skipped, so the message still shows that the layer was there.
    return;
  }
  for (auto& c : f.children) dump_node(c, depth + 1, out, collapse_host);
}

std::string Field::dump(int indent) const {
  std::string out;
  dump_node(*this, indent, out, false);
  return out;
}

// ================================================================ Frame, Decoded

const Field* Frame::find(std::string_view n) const { return root.find(n); }
std::vector<const Field*> Frame::find_all(std::string_view n) const { return root.find_all(n); }
bool Frame::has(std::string_view n) const { return find(n) != nullptr; }
std::string Frame::show(std::string_view n) const {
  const Field* f = find(n);
  // Gives a copy, and an empty string when the field is absent.
  return f ? f->show : std::string();
}
bool Frame::malformed() const { return has("_ws.malformed"); }

// Cuts off the label in front of the text, and returns the input unchanged when there is no label.
static std::string after_colon(const std::string& showname) {
  const size_t c = showname.find(": ");
  return c == std::string::npos ? showname : showname.substr(c + 2);
}

std::vector<Expert> Frame::experts() const {
  std::vector<Expert> out;
  for (const Field* e : find_all("_ws.expert")) {
    Expert x;
    for (auto& c : e->children) {
      if (c.name == "_ws.expert.message") {
        x.message = c.show;
      } else if (c.name == "_ws.expert.severity") {
        x.severity = after_colon(c.showname);  // show carries the numeric code
      } else if (c.name == "_ws.expert.group") {
        x.group = after_colon(c.showname);
      } else if (x.name.empty()) {
        // Taken from the first child that is none of the three parts above.
        x.name = c.name;
      }
    }
    out.push_back(std::move(x));
  }
  return out;
}

std::string Frame::dump() const {
  std::string out = "Frame " + std::to_string(number) + "\n";
  out += "  columns (tree):     [" + protocol + "] [" + info + "]\n";
  out += "  columns (no tree):  [" + protocol_no_tree + "] [" + info_no_tree + "]\n";
  out += "  columns (-2):       [" + protocol_two_pass + "] [" + info_two_pass + "]\n";
  for (auto& c : root.children) dump_node(c, 1, out, true);
  return out;
}

const Frame& Decoded::operator[](size_t i) const {
  if (i >= frames.size()) {
    throw std::out_of_range("Decoded: frame index " + std::to_string(i) + " but tshark returned " +
                            std::to_string(frames.size()) + " frames");
  }
  return frames[i];
}

// ================================================================ running tshark

Decoded decode(const std::vector<Bytes>& frames, const Run& run) {
  // Declared first and thus destroyed last, after the outputs were read and parsed.
  TempHome home(plugin_paths(run));
  const std::string pcap = home.file("frames.pcap");
  write_pcap(pcap, frames, 1, run.snaplen);
  // tshark may run as another user and must be able to read the file whatever the umask is.
  chmod(pcap.c_str(), 0644);

  // The results are picked by index further down: 0 is the tree, 1 the columns with a tree, 2 the
  // plain summary and 3 the summary in two passes. A new run belongs at the end.
  std::vector<Job> jobs(4);
  jobs[0].args = with_args({"-r", pcap, "-T", "pdml"}, run);
  jobs[1].args = with_args({"-r", pcap, "-T", "fields", "-E", "separator=/t", "-E", "quote=n", "-e", "frame.number", "-e",
                            "_ws.col.Protocol", "-e", "_ws.col.Info"},
                           run);
  jobs[2].args = with_args({"-r", pcap, "-T", "tabs", "-o", kColumnFormat}, run);
  jobs[3].args = with_args({"-r", pcap, "-2", "-T", "tabs", "-o", kColumnFormat}, run);
  std::vector<Output> out = run_jobs(jobs, home);
  // A failed run is reported here with its own stderr, before its partial output could cause a
  // confusing parse error.
  for (auto& o : out) check(o);

  Decoded d;
  std::vector<Field> packets = parse_pdml(out[0].out, out[0].command);
  auto with_tree = parse_columns(out[1].out, out[1].command);
  auto no_tree = parse_columns(out[2].out, out[2].command);
  auto two_pass = parse_columns(out[3].out, out[3].command);
  // The four results are joined by position, which makes sense only if each has one entry per
  // frame written.
  if (packets.size() != frames.size() || with_tree.size() != frames.size() || no_tree.size() != frames.size() ||
      two_pass.size() != frames.size()) {
    throw std::runtime_error("tshark returned " + std::to_string(packets.size()) + "/" +
                             std::to_string(with_tree.size()) + "/" + std::to_string(no_tree.size()) + "/" +
                             std::to_string(two_pass.size()) + " frames for " + std::to_string(frames.size()) +
                             " written\ncommand: " + out[0].command);
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    Frame f;
    f.number = static_cast<int>(i + 1);
    f.root = std::move(packets[i]);
    f.root.parent = nullptr;
    // The number tshark gave the frame replaces the counted one if the tree has it, and the next
    // check compares the other runs against it.
    if (const Field* n = f.root.find("frame.number")) f.number = std::atoi(n->show.c_str());
    if (with_tree[i].first != f.number || no_tree[i].first != f.number || two_pass[i].first != f.number) {
      throw std::runtime_error("tshark runs disagree on the number of frame " + std::to_string(i + 1));
    }
    f.protocol = with_tree[i].second.protocol;
    f.info = with_tree[i].second.info;
    f.protocol_no_tree = no_tree[i].second.protocol;
    f.info_no_tree = no_tree[i].second.info;
    f.protocol_two_pass = two_pass[i].second.protocol;
    f.info_two_pass = two_pass[i].second.info;
    // Moving the frame moves its root, which relinks the top layers to the new address. The same
    // happens when the vector grows.
    d.frames.push_back(std::move(f));
  }
  for (auto& o : out) d.stderr_text += o.err;
  return d;
}

// Runs tshark once and returns status, output and errors unjudged, so that tests can also look at
// runs that are meant to fail.
Output tshark_raw(const Run& run, const std::vector<std::string>& args, const std::vector<Bytes>& frames) {
  TempHome home(plugin_paths(run));
  const std::string pcap = home.file("frames.pcap");
  std::vector<Job> jobs(1);
  // The placeholder is replaced only when it is the whole argument, not when it is part of a
  // longer one.
  for (auto& a : args) jobs[0].args.push_back(a == "{pcap}" ? pcap : a);
  jobs[0].args = with_args(jobs[0].args, run);
  // With the placeholder but no frames, a capture without packets is written, so that the path
  // exists.
  if (!frames.empty() || std::find(args.begin(), args.end(), "{pcap}") != args.end()) {
    write_pcap(pcap, frames, 1, run.snaplen);
    chmod(pcap.c_str(), 0644);
  }
  return run_jobs(jobs, home)[0];
}

std::vector<std::string> tshark_lines(const Run& run, const std::vector<std::string>& args) {
  Output o = tshark_raw(run, args);
  check(o);
  return lines_of(o.out);
}

std::vector<Registered> registered_fields(const Run& run) {
  std::vector<Registered> out;
  // Columns of this host release: F, label, abbrev, type, parent, display, bitmask, blurb.
  for (auto& line : tshark_lines(run, {"-G", "fields"})) {
    // Keeps lines that start with F and a tab; other kinds of record are skipped.
    if (line.rfind("F\t", 0) != 0) continue;
    std::vector<std::string> c = split(line, '\t');
    // Pads a short line with empty columns, so that the indexes up to 7 below are valid.
    c.resize(8);
    // The order differs from the line's: the blurb, c[7], goes in before display and bitmask.
    out.push_back(Registered{c[1], c[2], c[3], c[4], c[7], c[5], c[6]});
  }
  return out;
}

std::vector<LoadedPlugin> loaded_plugins(const Run& run) {
  std::vector<LoadedPlugin> out;
  for (auto& line : tshark_lines(run, {"-G", "plugins"})) {
    std::vector<std::string> c = split(line, '\t');
    if (c.size() < 4) continue;
    const size_t end = c[0].find_last_not_of(' ');  // the name column is padded with blanks
    // For "abc  " the last non-blank is at 2, so three characters are kept. A name of blanks only
    // becomes empty.
    out.push_back(LoadedPlugin{c[0].substr(0, end == std::string::npos ? 0 : end + 1), c[1], c[2], c[3]});
  }
  return out;
}

std::vector<std::string> registered_protocols(const Run& run) {
  std::vector<std::string> out;
  for (auto& line : tshark_lines(run, {"-G", "protocols"})) {
    const std::vector<std::string> c = split(line, '\t');
    // Lines with fewer than three columns are left out; further columns are cut off.
    if (c.size() < 3) continue;
    out.push_back(c[0] + "\t" + c[1] + "\t" + c[2]);
  }
  return out;
}

// Returns a pointer into the given vector, or null if there is no match. It must not be used on a
// temporary list that is gone by the time the result is read.
const Registered* find_registered(const std::vector<Registered>& all, std::string_view abbrev) {
  for (auto& r : all) {
    if (r.abbrev == abbrev) return &r;
  }
  return nullptr;
}

// ================================================================ assertions

static ::testing::AssertionResult failure(const Frame& f, const std::string& what) {
  // The failing assertions below end here, so each message carries the columns and tree of the
  // frame and can be understood without another run.
  return ::testing::AssertionFailure() << what << "\n" << f.dump();
}

::testing::AssertionResult field_shows(const Frame& f, std::string_view name, std::string_view show) {
  // Looks at the first match in tree order only. If the field occurs several times, the later ones
  // have to be checked through find_all().
  const Field* x = f.find(name);
  if (!x) return failure(f, "field " + std::string(name) + " missing (wanted show \"" + std::string(show) + "\")");
  if (x->show != show) {
    return failure(f, "field " + std::string(name) + " shows \"" + x->show + "\", wanted \"" + std::string(show) + "\"");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult field_showname(const Frame& f, std::string_view name, std::string_view showname) {
  const Field* x = f.find(name);
  if (!x) {
    return failure(f, "field " + std::string(name) + " missing (wanted showname \"" + std::string(showname) + "\")");
  }
  // Compares the whole display line, label included, where field_shows() compares the bare show
  // attribute.
  if (x->showname != showname) {
    return failure(f, "field " + std::string(name) + " has showname \"" + x->showname + "\", wanted \"" +
                          std::string(showname) + "\"");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult field_value(const Frame& f, std::string_view name, std::string_view value) {
  const Field* x = f.find(name);
  if (!x) return failure(f, "field " + std::string(name) + " missing (wanted value \"" + std::string(value) + "\")");
  // Compares the PDML value attribute as text, so letter case and leading zeros matter.
  if (x->value != value) {
    return failure(f, "field " + std::string(name) + " has value \"" + x->value + "\", wanted \"" + std::string(value) +
                          "\"");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult field_at(const Frame& f, std::string_view name, int pos, int size) {
  const Field* x = f.find(name);
  if (!x) return failure(f, "field " + std::string(name) + " missing");
  // Both numbers are compared as PDML gives them; an attribute that was missing counts as -1.
  if (x->pos != pos || x->size != size) {
    return failure(f, "field " + std::string(name) + " at [" + std::to_string(x->pos) + "+" + std::to_string(x->size) +
                          "], wanted [" + std::to_string(pos) + "+" + std::to_string(size) + "]");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult has_field(const Frame& f, std::string_view name) {
  if (f.has(name)) return ::testing::AssertionSuccess();
  return failure(f, "field " + std::string(name) + " missing");
}

::testing::AssertionResult no_field(const Frame& f, std::string_view name) {
  const Field* x = f.find(name);
  if (!x) return ::testing::AssertionSuccess();
  // Shows the content of the first unwanted field, which often tells where it came from.
  return failure(f, "field " + std::string(name) + " present (show \"" + x->show + "\"), wanted none");
}

::testing::AssertionResult has_expert(const Frame& f, std::string_view message_substring) {
  for (auto& e : f.experts()) {
    // One matching item is enough, and severity and group are not looked at. An empty text matches
    // as soon as the frame has any expert item.
    if (e.message.find(message_substring) != std::string::npos) return ::testing::AssertionSuccess();
  }
  return failure(f, "no expert item whose message contains \"" + std::string(message_substring) + "\"");
}

::testing::AssertionResult columns_are(const Frame& f, std::string_view protocol, std::string_view info) {
  // All three runs have to agree with the wanted texts exactly. A dissector that fills its columns
  // only when a tree is built fails here, and the dump in the message shows which run differs.
  auto same = [&](const std::string& p, const std::string& i) { return p == protocol && i == info; };
  if (same(f.protocol, f.info) && same(f.protocol_no_tree, f.info_no_tree) &&
      same(f.protocol_two_pass, f.info_two_pass)) {
    return ::testing::AssertionSuccess();
  }
  return failure(f, "columns differ from [" + std::string(protocol) + "] [" + std::string(info) + "]");
}

}  // namespace its::test
