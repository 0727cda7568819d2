// What both Upper Tester builds must do alike, each build with its own messages and texts where
// it differs: one suite, run over the current and the legacy build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "upper_tester_support.h"

namespace {

using namespace its::test;
using namespace its::test::upper_tester;

using Lines = std::vector<std::string>;

const Lines kStack = {"lumo", "kest", "cam", "sarv"};

class UpperTesterBuild : public ::testing::TestWithParam<Build> {
 protected:
  const Build& build() const { return GetParam(); }
  RunOptions with_stack() const { return with_build(build().plugin, kStack); }
  Decoded decode_cases(const std::vector<Case>& cases) const {
    NamedFrames frames;
    for (const auto& c : cases) frames.push_back({c.what, datagram(c.message)});
    return decode_named(frames, with_stack());
  }
};

// The shared baseline is written in the current build's names and texts.
Lines in_the_builds_words(const Lines& lines, const Build& b) {
  Lines out;
  for (std::string l : renamed(lines, b.name)) {
    for (const auto& [from, to] : b.shared_texts) {
      const size_t at = l.find(from);
      if (at != std::string::npos) l.replace(at, from.size(), to);
    }
    out.push_back(l);
  }
  return out;
}

TEST_P(UpperTesterBuild, SharedMessages) {
  const auto& cases = shared_cases();
  const Decoded d = decode_cases(cases);
  ASSERT_EQ(d.size(), cases.size());
  const Lines trees = case_trees(d, cases, build().name);
  if (build().name == "tolk") {
    EXPECT_MATCHES_BASELINE(trees, "tolk/shared-messages");
  } else {
    EXPECT_EQ(joined(trees), joined(in_the_builds_words(baseline_lines("tolk/shared-messages"), build())));
  }
  for (const Case& c : cases) expect_case(d[c.what], c, build().name);
}

TEST_P(UpperTesterBuild, OwnMessages) {
  const auto& cases = build().own_cases;
  const Decoded d = decode_cases(cases);
  ASSERT_EQ(d.size(), cases.size());
  EXPECT_MATCHES_BASELINE(case_trees(d, cases, build().name), "tolk/" + build().name + "-own-messages");
  for (const Case& c : cases) expect_case(d[c.what], c, build().name);
}

TEST_P(UpperTesterBuild, DamagedInputEndsWithTheHostsMark) {
  std::vector<Cut> cuts = shared_cuts();
  cuts.insert(cuts.end(), build().own_cuts.begin(), build().own_cuts.end());
  expect_cuts_marked(with_stack(), build().name, cuts);
}

TEST_P(UpperTesterBuild, RandomBytesAfterEveryCode) {
  expect_random_tails_survive(with_stack(), build().name, build().codes);
}

// Info names the command; a result adds its code's text, an unlisted code the plain fallback.
TEST_P(UpperTesterBuild, InfoColumn) {
  const auto& rows = build().info_rows;
  NamedFrames frames;
  for (const auto& r : rows) frames.push_back({r.message, datagram(Bytes::hex(r.message))});
  const Decoded d = decode_named(frames, with_stack());
  ASSERT_EQ(d.size(), rows.size());
  for (const InfoRow& r : rows) {
    const Frame& f = d[r.message];
    ITS_TRACE_FRAME(f);
    EXPECT_COLUMNS(f, "UpperTester Protocol", r.info);
  }
}

// The results span both bytes of their message: printed fields and filters agree on the value.
TEST_P(UpperTesterBuild, WholeValuesInFilters) {
  for (const auto& r : build().filter_rows) {
    EXPECT_EQ(joined(kept_with_field(with_build(build().plugin), filter_frames(), r.filter, r.field)), joined(r.kept))
        << r.filter;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, UpperTesterBuild, ::testing::Values(current_build(), legacy_build()),
                         [](const ::testing::TestParamInfo<Build>& info) { return info.param.name; });

}  // namespace
