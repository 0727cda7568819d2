// Every regression input that has an expectation beside it (tests/regressions/<target>/<name>
// and <name>.expect), put into a capture the way its fuzz target reaches the plug-ins, decoded
// by tshark with every plug-in (tree, no tree, two passes), and held to its expectation.
//
// An expectation is one check a line ("#" starts a comment); the key ends at the first "=":
//   FIELD=SHOW                the first FIELD shows SHOW
//   showname:FIELD=TEXT       the first FIELD's whole label is TEXT
//   size:FIELD=N              the first FIELD spans N bytes
//   count:FIELD=N             FIELD is there N times
//   present=FIELD / absent=FIELD
//   malformed=yes|no          the host's malformed mark
//   expert=TEXT               an expert item whose message holds TEXT
//   column.protocol=TEXT, column.info=TEXT   the column, alike with a tree, without and in two passes
//   filter=FILTER             -Y FILTER keeps the frame, in one pass and in two
//   statistic:ARG=TEXT        what tshark -q -z ARG prints holds TEXT (ARG holds no "=")
//   snaplen=N                 the frame is captured cut to N bytes
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"

namespace its::test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kUpperTesterPort = 12345;
// The host's Dropbox discovery dissector takes datagrams from this port when no one else
// claims them: an Upper Tester datagram has to be claimed in every pass.
constexpr uint16_t kUpperTesterSourcePort = 17500;

// What each fuzz target's input is, as a frame of a capture (see fuzz/its_fuzz.cc).
struct Target {
  const char* name;
  Bytes (*frame)(const Bytes& input);
};

Bytes over_port(uint16_t port, const Bytes& message) { return gn::tsb_kest_b(port, message); }

const Target kTargets[] = {
    {"eth", [](const Bytes& input) { return input; }},
    {"lumo", [](const Bytes& input) { return ethernet(gn::kEthertype, input); }},
    {"kest-a", [](const Bytes& input) { return gn::frame(gn::kKestA, gn::kTsb, 0, input); }},
    {"kest-b", [](const Bytes& input) { return gn::frame(gn::kKestB, gn::kTsb, 0, input); }},
    {"cam", [](const Bytes& input) { return over_port(2001, input); }},
    {"sarv", [](const Bytes& input) { return over_port(2002, input); }},
    {"map", [](const Bytes& input) { return over_port(6002, input); }},
    {"spat", [](const Bytes& input) { return over_port(6001, input); }},
    {"tolk", [](const Bytes& input) { return ipv4_udp(kUpperTesterSourcePort, kUpperTesterPort, input); }},
};

const Target* find_target(const std::string& name) {
  for (const Target& t : kTargets) {
    if (name == t.name) return &t;
  }
  return nullptr;
}

struct Check {
  std::string key, value;
  int line = 0;
};

struct Case {
  std::string target, name;
  fs::path input;
  std::vector<Check> checks;
};

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<Check> read_expectation(const fs::path& path) {
  std::vector<Check> checks;
  std::istringstream lines(file_text(path));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) throw std::runtime_error(path.string() + ":" + std::to_string(number) + ": no \"=\"");
    checks.push_back({line.substr(0, equals), line.substr(equals + 1), number});
  }
  return checks;
}

// Every input of every target folder that has an expectation; sorted, so that runs compare.
std::vector<Case> regression_cases() {
  std::vector<Case> cases;
  for (const auto& folder : fs::directory_iterator(REGRESSIONS_DIR)) {
    if (!folder.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(folder.path())) {
      const fs::path& path = file.path();
      if (!file.is_regular_file() || path.extension() == ".expect") continue;
      fs::path expectation = path;
      expectation += ".expect";
      if (!fs::exists(expectation)) continue;
      cases.push_back({folder.path().filename().string(), path.filename().string(), path, read_expectation(expectation)});
    }
  }
  std::sort(cases.begin(), cases.end(),
            [](const Case& a, const Case& b) { return a.target + "/" + a.name < b.target + "/" + b.name; });
  return cases;
}

std::string key_argument(const Check& c) { return c.key.substr(c.key.find(':') + 1); }

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Runs tshark over the one frame and returns what it printed; a complaint or an exit status
// other than 0 is a failure.
std::string tshark_output(const Run& run, const std::vector<std::string>& args, const Bytes& frame) {
  const Output out = tshark_raw(run, args, {frame});
  if (out.status != 0 || !out.err.empty()) {
    throw std::runtime_error("tshark failed (" + std::to_string(out.status) + "): " + out.command + "\n" + out.err);
  }
  return out.out;
}

::testing::AssertionResult kept_by_filter(const Run& run, const Bytes& frame, const std::string& filter) {
  for (const bool two_passes : {false, true}) {
    std::vector<std::string> args = {"-r", "{pcap}", "-Y", filter, "-T", "fields", "-e", "frame.number"};
    if (two_passes) args.insert(args.begin(), "-2");
    const std::string out = tshark_output(run, args, frame);
    if (out != "1\n") {
      return ::testing::AssertionFailure() << "-Y \"" << filter << "\"" << (two_passes ? " with -2" : "")
                                           << " printed \"" << out << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult statistic_holds(const Run& run, const Bytes& frame, const std::string& argument,
                                           const std::string& text) {
  const std::string out = tshark_output(run, {"-q", "-r", "{pcap}", "-z", argument}, frame);
  if (out.find(text) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "-z " << argument << " printed no \"" << text << "\":\n" << out;
}

::testing::AssertionResult has_count(const Frame& f, const std::string& name, const std::string& expected) {
  const auto count = std::to_string(f.find_all(name).size());
  if (count == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " is there " << count << " times, not " << expected << "\n" << f.dump();
}

::testing::AssertionResult field_size(const Frame& f, const std::string& name, const std::string& expected) {
  const Field* field = f.find(name);
  if (field == nullptr) return ::testing::AssertionFailure() << name << " missing\n" << f.dump();
  if (std::to_string(field->size) == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " spans " << field->size << " bytes, not " << expected << "\n" << f.dump();
}

::testing::AssertionResult malformed_is(const Frame& f, const std::string& expected) {
  if (expected != "yes" && expected != "no") return ::testing::AssertionFailure() << "malformed=yes or no";
  if (f.malformed() == (expected == "yes")) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "malformed mark " << (f.malformed() ? "set" : "missing") << "\n" << f.dump();
}

// A column alike in all three passes; the other column is whatever the tree pass shows.
::testing::AssertionResult column_is(const Frame& f, const std::string& column, const std::string& expected) {
  if (column == "protocol") {
    return columns_are(f, expected, f.info) << "\n(protocol column)";
  }
  if (column == "info") {
    return columns_are(f, f.protocol, expected) << "\n(info column)";
  }
  return ::testing::AssertionFailure() << "no column " << column;
}

::testing::AssertionResult holds(const Check& c, const Frame& f, const Run& run, const Bytes& frame) {
  if (c.key == "present") return has_field(f, c.value);
  if (c.key == "absent") return no_field(f, c.value);
  if (c.key == "malformed") return malformed_is(f, c.value);
  if (c.key == "expert") return has_expert(f, c.value);
  if (c.key == "filter") return kept_by_filter(run, frame, c.value);
  if (c.key == "snaplen") return ::testing::AssertionSuccess();  // how the frame was captured
  if (starts_with(c.key, "column.")) return column_is(f, c.key.substr(7), c.value);
  if (starts_with(c.key, "showname:")) return field_showname(f, key_argument(c), c.value);
  if (starts_with(c.key, "size:")) return field_size(f, key_argument(c), c.value);
  if (starts_with(c.key, "count:")) return has_count(f, key_argument(c), c.value);
  if (starts_with(c.key, "statistic:")) return statistic_holds(run, frame, key_argument(c), c.value);
  if (c.key.find(':') != std::string::npos) return ::testing::AssertionFailure() << "unknown check " << c.key;
  return field_shows(f, c.key, c.value);
}

Run run_for(const Case& c) {
  Run run;
  for (const Check& check : c.checks) {
    if (check.key == "snaplen") run.snaplen = std::stoul(check.value);
  }
  return run;
}

// gtest names the case on failure, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.target << "/" << c.name; }

class Regression : public ::testing::TestWithParam<Case> {};

TEST_P(Regression, DecodesAsExpected) {
  const Case& c = GetParam();
  const Target* target = find_target(c.target);
  ASSERT_NE(target, nullptr) << "tests/regressions/" << c.target << " is no fuzz target";
  ASSERT_FALSE(c.checks.empty()) << c.name << ".expect checks nothing";
  const std::string text = file_text(c.input);
  const Bytes frame = target->frame(Bytes(std::vector<uint8_t>(text.begin(), text.end())));
  const RunOptions run = run_for(c);
  const Decoded d = decode(frame, run);
  ASSERT_EQ(d.size(), 1u);
  const Frame& f = only_frame(d);
  for (const Check& check : c.checks) {
    SCOPED_TRACE(c.name + ".expect:" + std::to_string(check.line) + ": " + check.key + "=" + check.value);
    EXPECT_TRUE(holds(check, f, run, frame));
  }
}

// "eth/map-second-intersection-name-64-characters" becomes "eth_map_second_intersection_name_64_characters".
std::string test_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.target + "_" + info.param.name;
  std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, Regression, ::testing::ValuesIn(regression_cases()), test_name);

}  // namespace
}  // namespace its::test
