// Text cut into fields and lines.
#pragma once

#include <string>
#include <vector>

namespace its::test {

// The fields of a line of text between separators (an empty text gives one empty field).
std::vector<std::string> split(const std::string& s, char sep);

// The lines of a text without their ends ("\n" or "\r\n"); a last empty line is dropped.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace its::test
