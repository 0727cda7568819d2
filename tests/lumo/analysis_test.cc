// The analysis of a capture as a whole: copies of a packet (duplicates and forwarded copies)
// and location service requests paired with their replies, the same in one pass, in two
// passes and under a display filter.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"
#include "pdml.h"
#include "secured_frames.h"
#include "tshark_process.h"

namespace {

using namespace its::test;
using namespace its::test::gn;

Run lumo_only() { return Run{{"lumo"}, {}, {}}; }

Address station(uint8_t last, uint8_t type = 5) {
  Address a;
  a.station_type = type;
  const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, last};
  std::copy(mac, mac + 6, a.mac);
  return a;
}

const Address kA = station(0xa1);
const Address kB = station(0xb2);
const Address kC = station(0xc3, 15);
const Address kD = station(0xd4);
const Address kE = station(0xe5);
const Address kF = station(0xf6);

constexpr uint8_t kLifetime60s = 0x1a;     // multiplier 6, base 10 s
constexpr uint8_t kLifetime500ms = 0x28;  // multiplier 10, base 50 ms: gone before the next frame

// The basic header's lifetime and remaining hop limit.
struct Hop {
  uint8_t lifetime = kLifetime60s;
  uint8_t hop_limit = 5;
};

Bytes gn(const Bytes& packet, Hop hop = {}) { return frame_with_hops(packet, hop.lifetime, hop.hop_limit); }

Bytes header(uint8_t type, uint8_t subtype) { return common_header(kNhAny, type, subtype, 0, 0x00, 0x80, 10); }
Position from(const Address& a) { return at(a, 488566000, 23456789); }

Bytes gbc(const Address& source, uint16_t sn) {
  return header(kGeoBroadcast, 0).append(sequenced_source(sn, from(source))).append(geo_area());
}
Bytes guc(const Address& source, const Address& destination, uint16_t sn) {
  return header(kGeoUnicast, 0).append(sequenced_source(sn, from(source))).append(short_position_vector(from(destination)));
}
Bytes tsb_multi_hop(const Address& source, uint16_t sn) {
  return header(kTsb, 1).append(sequenced_source(sn, from(source)));
}
Bytes single_hop(const Address& source) { return header(kTsb, 0).append(long_position_vector(from(source))).zeros(4); }
Bytes ls_request(const Address& requester, const Address& requested, uint16_t sn) {
  return header(kLs, 0).append(sequenced_source(sn, from(requester))).append(address(requested));
}
Bytes ls_reply(const Address& replier, const Address& destination, uint16_t sn) {
  return header(kLs, 1).append(sequenced_source(sn, from(replier))).append(short_position_vector(from(destination)));
}


// What a frame is marked with; 0 and "" for none. The reply of a request and its "No response
// seen" are known only on a later visit (two passes).
struct Marks {
  int duplicate_of = 0, forwarded_of = 0, request_in = 0, response_in = 0;
  std::string response_time;
  bool no_response = false;
};

struct Case {
  Bytes frame;  // frames are one second apart
  Marks marks;
  const char* why;
};

std::vector<Case> cases() {
  return {
      /* 1 */ {gn(gbc(kA, 100)), {}, "first copy"},
      /* 2 */ {gn(gbc(kA, 100), {kLifetime60s, 4}), {0, 1}, "passed on by a router: lower hop limit"},
      /* 3 */ {gn(gbc(kA, 100)), {1}, "same hop limit: duplicate"},
      /* 4 */ {gn(gbc(kA, 100), {kLifetime60s, 6}), {1}, "higher hop limit: duplicate"},
      /* 5 */ {gn(gbc(kB, 100)), {}, "another source"},
      /* 6 */ {gn(gbc(kA, 101)), {}, "another sequence number"},
      /* 7 */ {gn(guc(kA, kB, 102)), {}, "first copy"},
      /* 8 */ {gn(tsb_multi_hop(kA, 102)), {7}, "the sequence number is the source's, whatever the type"},
      /* 9 */ {gn(single_hop(kA)), {}, "no sequence number"},
      /* 10 */ {gn(single_hop(kA)), {}, "no sequence number"},
      /* 11 */ {beacon(from(kA)), {}, "no sequence number"},
      /* 12 */ {beacon(from(kA)), {}, "no sequence number"},
      /* 13 */ {gn(gbc(kA, 200), {kLifetime500ms, 5}), {}, "first copy, living half a second"},
      /* 14 */ {gn(gbc(kA, 200)), {}, "the first copy's lifetime has passed: a first copy again"},
      /* 15 */ {gn(gbc(kA, 200)), {14}, "within the lifetime of the copy before"},
      /* 16 */ {gn(ls_request(kA, kC, 300)), {0, 0, 0, 18}, "request answered two seconds later"},
      /* 17 */ {gn(ls_request(kA, kC, 300), {kLifetime60s, 4}), {0, 16}, "a forwarded request is no request of its own"},
      /* 18 */ {gn(ls_reply(kC, kA, 50)), {0, 0, 16, 0, "2.000000000"}, "reply of the requested station to the requester"},
      /* 19 */ {gn(ls_reply(kC, kA, 50), {kLifetime60s, 4}), {0, 18}, "a forwarded reply answers nothing more"},
      /* 20 */ {gn(ls_request(kA, kD, 301)), {0, 0, 0, 0, "", true}, "no reply to the requester"},
      /* 21 */ {gn(ls_reply(kD, kB, 60)), {}, "a reply to a station that asked nothing"},
      /* 22 */ {gn(ls_request(kA, kE, 302)), {0, 0, 0, 24}, "request repeated"},
      /* 23 */ {gn(ls_request(kA, kE, 303)), {0, 0, 0, 24}, "the repetition"},
      /* 24 */ {gn(ls_reply(kE, kA, 70)), {0, 0, 22, 0, "2.000000000"}, "answers both, timed from the first"},
      /* 25 */ {gn(ls_request(kA, kF, 304), {kLifetime500ms, 5}), {0, 0, 0, 0, "", true}, "gone before its reply"},
      /* 26 */ {gn(ls_reply(kF, kA, 80)), {}, "too late for the request"},
      /* 27 */ {secured::signed_cam_frame(gbc(kA, 400)), {}, "first copy, in a signed envelope"},
      /* 28 */ {gn(gbc(kA, 400)), {27}, "the same packet unsigned"},
  };
}

std::vector<Bytes> frames_of(const std::vector<Case>& all) {
  std::vector<Bytes> frames;
  for (const Case& c : all) frames.push_back(c.frame);
  return frames;
}

const std::vector<Case>& capture() {
  static const std::vector<Case> all = cases();
  return all;
}

// The PDML of the capture in one pass or in two.
std::vector<Frame> decoded(const std::vector<std::string>& passes) {
  std::vector<std::string> args = {"-r", "{pcap}", "-T", "pdml"};
  args.insert(args.end(), passes.begin(), passes.end());
  const Output out = tshark_raw(lumo_only(), args, frames_of(capture()));
  detail::check(out);
  std::vector<Frame> frames;
  for (Field& packet : detail::parse_pdml(out.out, out.command)) {
    Frame f;
    f.root = std::move(packet);
    f.root.parent = nullptr;
    f.number = std::stoi(f.show("frame.number"));
    frames.push_back(std::move(f));
  }
  return frames;
}

const std::vector<Frame>& one_pass() {
  static const std::vector<Frame> frames = decoded({});
  return frames;
}

const std::vector<Frame>& two_passes() {
  static const std::vector<Frame> frames = decoded({"-2"});
  return frames;
}

int frame_field(const Frame& f, std::string_view name) {
  const std::string shown = f.show(name);
  return shown.empty() ? 0 : std::stoi(shown);
}

Marks marks_of(const Frame& f) {
  Marks m;
  m.duplicate_of = frame_field(f, "lumo.analysis.duplicate_of");
  m.forwarded_of = frame_field(f, "lumo.analysis.forwarded_of");
  m.request_in = frame_field(f, "lumo.analysis.request_in");
  m.response_in = frame_field(f, "lumo.analysis.response_in");
  m.response_time = f.show("lumo.analysis.response_time");
  m.no_response = f.has("lumo.expert.no_response");
  return m;
}

std::string text(const Marks& m) {
  return "duplicate of " + std::to_string(m.duplicate_of) + ", forwarded copy of " + std::to_string(m.forwarded_of) +
         ", request in " + std::to_string(m.request_in) + ", response in " + std::to_string(m.response_in) +
         ", response time [" + m.response_time + "]" + (m.no_response ? ", no response seen" : "");
}

// What the first visit of a frame knows: everything but what a later frame brings.
Marks first_visit(Marks m) {
  m.response_in = 0;
  m.no_response = false;
  return m;
}

TEST(Analysis, TwoPassesMarkEveryFrameAsTheWholeCaptureSays) {
  ASSERT_EQ(two_passes().size(), capture().size());
  for (size_t i = 0; i < capture().size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1) + ": " + capture()[i].why);
    EXPECT_EQ(text(marks_of(two_passes()[i])), text(capture()[i].marks));
  }
}

// One pass knows what came before a frame: its copies, and the request a reply answers.
TEST(Analysis, OnePassMarksWhatEarlierFramesTell) {
  ASSERT_EQ(one_pass().size(), capture().size());
  for (size_t i = 0; i < capture().size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1) + ": " + capture()[i].why);
    EXPECT_EQ(text(marks_of(one_pass()[i])), text(first_visit(capture()[i].marks)));
  }
}

// The frames a display filter on a mark finds, in one pass and in two.
std::vector<int> filtered(const std::string& filter, bool two) {
  std::vector<std::string> args = {"-r", "{pcap}", "-Y", filter, "-T", "fields", "-e", "frame.number"};
  if (two) args.push_back("-2");
  const Output out = tshark_raw(lumo_only(), args, frames_of(capture()));
  detail::check(out);
  std::vector<int> numbers;
  for (const std::string& line : lines_of(out.out)) numbers.push_back(std::stoi(line));
  return numbers;
}

std::vector<int> expected_frames(int Marks::*mark) {
  std::vector<int> numbers;
  for (size_t i = 0; i < capture().size(); ++i) {
    if (capture()[i].marks.*mark != 0) numbers.push_back(static_cast<int>(i + 1));
  }
  return numbers;
}

TEST(Analysis, DisplayFiltersFindTheMarkedFrames) {
  const struct {
    const char* filter;
    int Marks::*mark;
    bool one_pass_too;  // a request's reply is known only in the second pass
  } filters[] = {
      {"lumo.analysis.duplicate_of", &Marks::duplicate_of, true},
      {"lumo.analysis.forwarded_of", &Marks::forwarded_of, true},
      {"lumo.analysis.request_in", &Marks::request_in, true},
      {"lumo.analysis.response_in", &Marks::response_in, false},
  };
  for (const auto& f : filters) {
    SCOPED_TRACE(f.filter);
    EXPECT_EQ(filtered(f.filter, true), expected_frames(f.mark));
    EXPECT_EQ(filtered(f.filter, false), f.one_pass_too ? expected_frames(f.mark) : std::vector<int>{});
  }
  EXPECT_EQ(filtered("lumo.analysis.duplicate_of == 1", false), (std::vector<int>{3, 4}));
  EXPECT_EQ(filtered("lumo.analysis.response_time == 2", true), (std::vector<int>{18, 24}));
  EXPECT_EQ(filtered("lumo.expert.no_response", true), (std::vector<int>{20, 25}));
  EXPECT_EQ(filtered("lumo.expert.duplicate", false), (std::vector<int>{3, 4, 8, 15, 28}));
}

// The marks' items: generated, under the analysis flags, with the experts beside them.
TEST(Analysis, MarksAreGeneratedItemsWithExperts) {
  const Frame& duplicate = two_passes()[2];
  ITS_TRACE_FRAME(duplicate);
  const Field* flags = duplicate.find("lumo.analysis");
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags->showname, "LUMO Analysis Flags");
  const Field* of = flags->child("lumo.analysis.duplicate_of");
  ASSERT_NE(of, nullptr);
  EXPECT_EQ(of->showname, "Duplicate Of: 1");
  ASSERT_EQ(duplicate.experts().size(), 1u);
  EXPECT_EQ(duplicate.experts()[0].message, "Duplicate packet");
  EXPECT_EQ(duplicate.experts()[0].severity, "Note");
  EXPECT_EQ(duplicate.experts()[0].group, "Sequence");

  EXPECT_SHOWNAME(two_passes()[1], "lumo.analysis.forwarded_of", "Forwarded Copy Of: 1");
  EXPECT_TRUE(two_passes()[1].experts().empty());
  EXPECT_SHOWNAME(two_passes()[15], "lumo.analysis.response_in", "Response In: 18");
  EXPECT_SHOWNAME(two_passes()[17], "lumo.analysis.request_in", "Request In: 16");
  // The host writes the time its own way ("2.000000000 seconds", from 4.6 on "2 seconds").
  EXPECT_EQ(two_passes()[17].find("lumo.analysis.response_time")->showname.rfind("Response Time: 2", 0), 0u);

  const Frame& unanswered = two_passes()[19];
  ASSERT_EQ(unanswered.experts().size(), 1u);
  EXPECT_EQ(unanswered.experts()[0].message, "No response seen");
  EXPECT_EQ(unanswered.experts()[0].severity, "Note");
  EXPECT_EQ(unanswered.experts()[0].group, "Sequence");
  // A frame without a mark has no analysis item, nor has a request on its first visit.
  EXPECT_NO_FIELD(two_passes()[0], "lumo.analysis");
  EXPECT_NO_FIELD(one_pass()[19], "lumo.analysis");
}

// The expert statistics count the marks also where no tree is built.
TEST(Analysis, ExpertStatisticsCountTheMarks) {
  for (const bool two : {false, true}) {
    std::vector<std::string> args = {"-r", "{pcap}", "-q", "-z", "expert"};
    if (two) args.push_back("-2");
    const Output out = tshark_raw(lumo_only(), args, frames_of(capture()));
    detail::check(out);
    std::map<std::string, std::string> counts;
    for (const std::string& line : lines_of(out.out)) {
      for (const char* summary : {"Duplicate packet", "No response seen"}) {
        if (line.find(summary) == std::string::npos) continue;
        const std::vector<std::string> words = split(line.substr(line.find_first_not_of(' ')), ' ');
        counts[summary] = words[0];
        EXPECT_NE(line.find("Sequence"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(counts["Duplicate packet"], "5") << out.out;
    EXPECT_EQ(counts["No response seen"], two ? "2" : "") << out.out;
  }
}

}  // namespace
