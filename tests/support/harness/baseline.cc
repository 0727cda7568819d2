/*
 * Compares a test's output lines with a stored text file, or rewrites that file when the
 * environment asks for it. A baseline name is first mapped to a path in the source tree; the lines
 * are then joined into one text and compared byte for byte with the file. On a mismatch the
 * external diff program produces the explanation, using a temporary copy of the output.
 */
#include "baseline.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef ITS_PROJECT_SOURCE_DIR
#error "ITS_PROJECT_SOURCE_DIR must name the source tree"
#endif

namespace fs = std::filesystem;

namespace its::test {

namespace {

bool updating_baselines() {
  const char* update = std::getenv("ITS_UPDATE_BASELINES");
  // Exactly "1" switches updating on; other values, such as "true" or "0", leave the comparison in
  // force.
  return update != nullptr && std::string(update) == "1";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  // The last line gets a newline too, so an empty list gives an empty text while one empty line
  // gives "\n".
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string here rather than an error, so callers test
  // for existence first.
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing before the check brings out errors that buffering would otherwise hide until the
  // destructor, which cannot report them.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `diff -u` of the baseline file and the text, with the text in a file of its own for diff to read.
std::string unified_diff(const std::string& path, const std::string& label, const std::string& actual) {
  // Must be a writable array, since mkdtemp replaces the X's in place.
  char folder[] = "/tmp/its-baseline-XXXXXX";
  if (mkdtemp(folder) == nullptr) return "(no diff: cannot make a folder for it)";
  const std::string actual_path = std::string(folder) + "/actual.txt";
  write_text(actual_path, actual);
  // The labels replace the file names in the diff header, and 2>&1 puts diff's own error messages
  // into the returned text.
  const std::string command = "diff -u --label " + quoted(label) + " --label actual " + quoted(path) + " " +
                              quoted(actual_path) + " 2>&1";
  std::string diff;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) diff.append(buffer, n);
    pclose(pipe);
  }
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing and hiding the diff.
  fs::remove_all(folder, ec);
  return diff;
}


// "cam/every-container" -> "tests/cam/baselines/every-container.txt", as `git diff` names it.
std::string baseline_in_tree(const std::string& baseline) {
  // Splits at the last slash, so "a/b/c" gives "tests/a/b/baselines/c.txt".
  const size_t slash = baseline.rfind('/');
  if (slash == std::string::npos) throw std::invalid_argument("baseline \"" + baseline + "\" names no folder");
  return "tests/" + baseline.substr(0, slash) + "/baselines/" + baseline.substr(slash + 1) + ".txt";
}

}  // namespace

std::string baseline_path(const std::string& baseline) {
  return std::string(ITS_PROJECT_SOURCE_DIR) + "/" + baseline_in_tree(baseline);
}

std::vector<std::string> baseline_lines(const std::string& baseline) {
  const std::string path = baseline_path(baseline);
  if (!fs::exists(path)) throw std::runtime_error("baseline " + path + " missing");
  std::vector<std::string> lines;
  std::istringstream text(read_text(path));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

::testing::AssertionResult matches_baseline(const std::vector<std::string>& lines, const std::string& baseline) {
  const std::string path = baseline_path(baseline);
  const std::string actual = joined(lines);
  // Comes before the existence test so that a new baseline can be created.
  if (updating_baselines()) {
    write_text(path, actual);
    return ::testing::AssertionSuccess();
  }
  if (!fs::exists(path)) {
    return ::testing::AssertionFailure() << "baseline " << path << " missing (ITS_UPDATE_BASELINES=1 writes it)";
  }
  if (read_text(path) == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "output differs from baseline " << baseline
                                       << " (ITS_UPDATE_BASELINES=1 takes the output as the baseline):\n"
                                       << unified_diff(path, baseline_in_tree(baseline), actual);
}

}  // namespace its::test
