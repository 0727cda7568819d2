// Long expected outputs (decoded trees) kept in files beside the tests that check them:
// tests/<folder>/baselines/<name>.txt, each line of output on a line of its own.
//
// With ITS_UPDATE_BASELINES=1 in the environment every comparison writes what the test got into
// its file instead and passes: run the tests once so, then read `git diff`.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace its::test {

// The file of a baseline "cam/every-container": tests/cam/baselines/every-container.txt.
std::string baseline_path(const std::string& baseline);

// The lines of a baseline file, for a test that compares with a variation of them.
std::vector<std::string> baseline_lines(const std::string& baseline);

// `lines` against the baseline; a mismatch shows `diff -u` of the file and the lines.
::testing::AssertionResult matches_baseline(const std::vector<std::string>& lines, const std::string& baseline);

}  // namespace its::test

#define EXPECT_MATCHES_BASELINE(lines, baseline) EXPECT_TRUE(::its::test::matches_baseline((lines), (baseline)))
