// Commands paired with the results that answer them, in both builds: the generated items in one
// pass, two passes and under display filters, the expert infos, and the response times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "upper_tester_support.h"

namespace {

using namespace its::test;
using namespace its::test::upper_tester;

using Lines = std::vector<std::string>;

// The test system sends from 127.0.0.1:40001 to the station under test at 127.0.0.2:12345.
constexpr uint32_t kTestSystem = 0x7f000001;
constexpr uint32_t kStation = 0x7f000002;
constexpr uint16_t kOtherTestPort = 40002;
constexpr int64_t kStart = 1700000000000000;  // microseconds

Lines split_words(const std::string& line) {
  std::istringstream in(line);
  Lines words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

enum class Side { kCommand, kResult, kOtherConversation, kQuotedInIcmp };

struct Sent {
  int64_t after_us;  // since kStart
  Side side;
  const char* message;  // hex
};

Bytes udp_of(Side side, const Bytes& message) {
  switch (side) {
    case Side::kCommand:
      return ipv4_udp(kTestSystem, kStation, kSourcePort, kPort, message);
    case Side::kResult:
      return ipv4_udp(kStation, kTestSystem, kPort, kSourcePort, message);
    case Side::kOtherConversation:
      return ipv4_udp(kStation, kTestSystem, kPort, kOtherTestPort, message);
    case Side::kQuotedInIcmp:
      break;
  }
  // The station's "port unreachable" for the command, quoting its IPv4 and UDP headers and data.
  const Bytes command = udp_of(Side::kCommand, message);
  const Bytes quoted(std::vector<uint8_t>(command.vec().begin() + 14, command.vec().end()));
  Bytes icmp = Bytes{3, 3, 0, 0, 0, 0, 0, 0}.append(quoted);
  uint32_t sum = 0;
  for (size_t i = 0; i < icmp.size(); i += 2) {
    sum += static_cast<uint32_t>(icmp[i] << 8 | (i + 1 < icmp.size() ? icmp[i + 1] : 0));
  }
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  icmp[2] = static_cast<uint8_t>(~sum >> 8);
  icmp[3] = static_cast<uint8_t>(~sum);
  Bytes ip;
  ip.u8(0x45).u8(0).u16(static_cast<uint16_t>(20 + icmp.size())).u16(0).u16(0x4000).u8(64).u8(1).u16(0);
  ip.u32(kStation).u32(kTestSystem).append(icmp);
  return ethernet(0x0800, ip);
}

struct Capture {
  std::vector<Bytes> frames;
  std::vector<int64_t> times_us;
};

Capture capture_of(const std::vector<Sent>& sent) {
  Capture c;
  for (const Sent& s : sent) {
    c.frames.push_back(udp_of(s.side, Bytes::hex(s.message)));
    c.times_us.push_back(kStart + s.after_us);
  }
  return c;
}

class CommandResults : public ::testing::TestWithParam<Build> {
 protected:
  const std::string& prefix() const { return GetParam().name; }
  RunOptions run_over(const Capture& c, std::vector<std::string> args = {}) const {
    RunOptions run = with_build(GetParam().plugin, {}, std::move(args));
    run.times_us = c.times_us;
    return run;
  }
  Output tshark(const Capture& c, const std::vector<std::string>& args, std::vector<std::string> run_args = {}) const {
    const Output o = tshark_raw(run_over(c, std::move(run_args)), args, c.frames);
    EXPECT_EQ(o.status, 0) << o.command << "\n" << o.err;
    EXPECT_EQ(o.err, "") << o.command;
    return o;
  }
  // Per frame: its number, then each of the pairing fields that it holds with its value, and
  // each of the expert infos ("5 command_in=2 time=2.000000000 failed").
  Lines pairs(const Capture& c, std::vector<std::string> passes) const {
    std::vector<std::string> args = {"-r", "{pcap}"};
    args.insert(args.end(), passes.begin(), passes.end());
    const Lines values = {"result_in", "command_in", "time"};
    const Lines experts = {"failed", "no_result"};
    for (const auto& n : {"-T", "fields", "-E", "separator=/t", "-e", "frame.number"}) args.push_back(n);
    for (const auto& n : values) {
      args.push_back("-e");
      args.push_back(prefix() + "." + n);
    }
    for (const auto& n : experts) {
      args.push_back("-e");
      args.push_back(prefix() + ".expert." + n);
    }
    Lines out;
    for (const auto& line : lines_of(tshark(c, args).out)) {
      auto cells = split(line, '\t');
      cells.resize(1 + values.size() + experts.size());
      std::string row = cells[0];
      for (size_t i = 0; i < values.size(); ++i) {
        if (!cells[1 + i].empty()) row += " " + values[i] + "=" + cells[1 + i];
      }
      for (size_t i = 0; i < experts.size(); ++i) {
        if (!cells[1 + values.size() + i].empty()) row += " " + experts[i];
      }
      out.push_back(row);
    }
    return out;
  }
};

// clang-format off
const std::vector<Sent>& exchanges() {
  static const std::vector<Sent> sent = {
      {0, Side::kCommand, "02 00000064 000001f4 05"},        // 1 Change Position
      {500000, Side::kCommand, "04 00"},                     // 2 Change Pseudonym
      {1000000, Side::kCommand, "04 00"},                    // 3 the same kind again, before any result
      {1250000, Side::kResult, "03 01"},                     // 4 answers 1 although two others came between
      {2500000, Side::kResult, "05 00"},                     // 5 answers 2, the older one: Failed
      {4000000, Side::kResult, "05 01"},                     // 6 answers 3
      {5000000, Side::kCommand, "a0 01"},                    // 7 MAP/SPaT Event Trigger, answered only ...
      {5500000, Side::kOtherConversation, "a1 01 05"},       // 8 ... in another conversation
      {6000000, Side::kCommand, "30 ff38"},                  // 9 Change Curvature has no result
      {7000000, Side::kResult, "15 01"},                     // 10 a result without its command
      {8000000, Side::kCommand, "00 0102030405060708"},      // 11 Initialise, never answered
  };
  return sent;
}
// clang-format on

// What a later frame adds is known only once it has been read: in one pass a command has no
// result yet, and no command is known to have gone without one.
TEST_P(CommandResults, PairedInOnePassAndTwo) {
  const Capture c = capture_of(exchanges());
  const Lines results = {
      "4 command_in=1 time=1.250000000",
      "5 command_in=2 time=2.000000000 failed",
      "6 command_in=3 time=3.000000000",
  };
  EXPECT_EQ(joined(pairs(c, {})),
            joined({"1", "2", "3", results[0], results[1], results[2], "7", "8", "9", "10", "11"}));
  EXPECT_EQ(joined(pairs(c, {"-2"})),
            joined({"1 result_in=4", "2 result_in=5", "3 result_in=6", results[0], results[1], results[2],
                    "7 no_result", "8", "9", "10", "11 no_result"}));
}

TEST_P(CommandResults, DisplayFilters) {
  const Capture c = capture_of(exchanges());
  const std::string p = prefix();
  const struct {
    std::string filter;
    std::vector<std::string> passes;
    const char* field;
    Lines kept;
  } rows[] = {
      {p + ".result_in", {"-2"}, ".result_in", {"1 4", "2 5", "3 6"}},
      {p + ".result_in", {}, ".result_in", {}},
      {p + ".command_in == 3", {}, ".command_in", {"6 3"}},
      {p + ".time > 1.5", {}, ".time", {"5 2.000000000", "6 3.000000000"}},
      {p + ".expert.no_result", {"-2"}, ".result_in", {"7 ", "11 "}},
      {p + ".expert.failed", {}, ".command_in", {"5 2"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(joined(kept_with_field(run_over(c, r.passes), c.frames, r.filter, p + r.field)), joined(r.kept))
        << r.filter << (r.passes.empty() ? "" : " (two passes)");
  }
}

// The expert infos come without a tree as well: in the packet list's Expert column and in the
// expert statistic, with their groups and severities.
TEST_P(CommandResults, ExpertInfosWithoutATree) {
  const Capture c = capture_of(exchanges());
  const Output column = tshark(c, {"-r", "{pcap}", "-2", "-T", "tabs", "-o", R"(gui.column.format:"No.","%m","Expert","%a")"});
  Lines marked;
  for (const auto& line : lines_of(column.out)) {
    const auto cells = split(line, '\t');
    std::string number = cells[0];
    number.erase(0, number.find_first_not_of(' '));
    if (cells.size() > 1 && !cells.back().empty()) marked.push_back(number + " " + cells.back());
  }
  EXPECT_EQ(joined(marked), joined({"5 Warning", "7 Note", "11 Note"}));

  const Output stats = tshark(c, {"-q", "-r", "{pcap}", "-2", "-z", "expert"});
  const std::string protocol = upper(prefix());
  EXPECT_NE(stats.out.find("Warns (1)"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("Notes (2)"), std::string::npos) << stats.out;
  const auto line_with = [&](const std::string& summary) {
    for (const auto& l : lines_of(stats.out)) {
      if (l.find(summary) != std::string::npos) return l;
    }
    return std::string();
  };
  EXPECT_EQ(split_words(line_with("Failed")), (Lines{"1", "Response", protocol, "Change", "Pseudonym", "Result:", "Failed"}));
  EXPECT_EQ(split_words(line_with("No result seen")), (Lines{"2", "Sequence", protocol, "No", "result", "seen"}));
}

// A datagram that an ICMP error quotes back was never answered, and is not waiting for a result.
TEST_P(CommandResults, DatagramQuotedInAnIcmpErrorIsNoCommand) {
  const Capture c = capture_of({
      {0, Side::kCommand, "02 00000064 000001f4 05"},
      {100000, Side::kQuotedInIcmp, "02 00000064 000001f4 05"},
      {200000, Side::kResult, "03 01"},
  });
  EXPECT_EQ(joined(pairs(c, {"-2"})), joined({"1 result_in=3", "2", "3 command_in=1 time=0.200000000"}));
}

TEST_P(CommandResults, Registered) {
  const Lines fields = registered(with_build(GetParam().plugin, {}, {}, {FIELD_PROBE_PLUGIN}), prefix());
  ASSERT_GE(fields.size(), kExchangeFieldCount);
  const Lines last(fields.end() - kExchangeFieldCount, fields.end());
  EXPECT_EQ(joined(last), joined(renamed({
                              "Result In | tolk.result_in | FT_FRAMENUM | BASE_NONE | 0x0",
                              "Command In | tolk.command_in | FT_FRAMENUM | BASE_NONE | 0x0",
                              "Time since command | tolk.time | FT_RELATIVE_TIME | BASE_NONE | 0x0",
                              "Result: Failed | tolk.expert.failed | FT_NONE | BASE_NONE | 0x0",
                              "No result seen | tolk.expert.no_result | FT_NONE | BASE_NONE | 0x0",
                          }, prefix())));
}

// ---------------------------------------------------------------- response times

struct SrtRow {
  int code;
  const char* command;
  std::vector<std::pair<size_t, size_t>> answered;  // (command, result) frames, from 1
};

std::string seconds(int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1000000),
                static_cast<long long>(us % 1000000));
  return text;
}

// The row as the host prints it: index, command, calls, minimum, maximum, average and sum.
std::string expected_row(const SrtRow& r, const std::vector<int64_t>& times_us) {
  int64_t min = INT64_MAX, max = 0, sum = 0;
  for (const auto& [command, result] : r.answered) {
    const int64_t t = times_us[result - 1] - times_us[command - 1];
    min = std::min(min, t);
    max = std::max(max, t);
    sum += t;
  }
  const int64_t calls = static_cast<int64_t>(r.answered.size());
  return std::to_string(r.code) + " | " + r.command + " | " + std::to_string(calls) + " | " + seconds(min) + " | " +
         seconds(max) + " | " + seconds((sum + calls / 2) / calls) + " | " + seconds(sum);
}

// The rows of the SRT table in tshark's output, in the form of expected_row().
Lines srt_rows(const std::string& out) {
  Lines rows;
  bool in_table = false;
  for (const auto& line : lines_of(out)) {
    if (line.rfind("Index", 0) == 0) {
      in_table = true;
      continue;
    }
    if (!in_table || line.rfind("====", 0) == 0) {
      in_table = false;
      continue;
    }
    const Lines words = split_words(line);
    if (words.size() < 7) continue;
    std::string command;
    for (size_t i = 1; i + 5 < words.size(); ++i) command += (command.empty() ? "" : " ") + words[i];
    const size_t n = words.size();
    rows.push_back(words[0] + " | " + command + " | " + words[n - 5] + " | " + words[n - 4] + " | " + words[n - 3] +
                   " | " + words[n - 2] + " | " + words[n - 1]);
  }
  return rows;
}

TEST_P(CommandResults, ResponseTimesPerCommand) {
  // clang-format off
  const Capture c = capture_of({
      {0, Side::kCommand, "02 00000064 000001f4 05"},        // 1
      {100000, Side::kResult, "03 01"},                      // 2
      {1000000, Side::kCommand, "02 00000000 00000000 00"},  // 3
      {1250000, Side::kResult, "03 00"},                     // 4  a failed command counts alike
      {2000000, Side::kCommand, "02 00000000 00000000 00"},  // 5
      {2100000, Side::kCommand, "02 00000000 00000000 00"},  // 6
      {2500001, Side::kResult, "03 01"},                     // 7
      {2600003, Side::kResult, "03 01"},                     // 8
      {3000000, Side::kCommand, "04 00"},                    // 9
      {4500000, Side::kResult, "05 01"},                     // 10
      {5000000, Side::kCommand, "00 0102030405060708"},      // 11 no result: not counted
      {6000000, Side::kCommand, "a0 01"},                    // 12
      {6500000, Side::kOtherConversation, "a1 01 05"},       // 13 another conversation: not counted
  });
  // clang-format on
  const std::vector<SrtRow> rows = {
      {2, "Change Position", {{1, 2}, {3, 4}, {5, 7}, {6, 8}}},
      {4, "Change Pseudonym", {{9, 10}}},
  };
  Lines expected;
  for (const auto& r : rows) expected.push_back(expected_row(r, c.times_us));
  const std::string srt = prefix() + ",srt";
  for (const std::vector<std::string>& passes : {std::vector<std::string>{}, std::vector<std::string>{"-2"}}) {
    std::vector<std::string> args = {"-q", "-r", "{pcap}", "-z", srt};
    args.insert(args.end(), passes.begin(), passes.end());
    const Output o = tshark(c, args);
    EXPECT_EQ(joined(srt_rows(o.out)), joined(expected)) << o.out;
  }
  // A filter after the name counts only the results it keeps.
  const Output filtered = tshark(c, {"-q", "-r", "{pcap}", "-z", srt + "," + prefix() + ".time < 0.3"});
  EXPECT_EQ(joined(srt_rows(filtered.out)), joined({expected_row({2, "Change Position", {{1, 2}, {3, 4}}}, c.times_us)}))
      << filtered.out;
}

INSTANTIATE_TEST_SUITE_P(Builds, CommandResults, ::testing::Values(current_build(), legacy_build()),
                         [](const ::testing::TestParamInfo<Build>& info) { return info.param.name; });

}  // namespace
