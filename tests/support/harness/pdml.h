// What tshark prints, read back: the PDML tree of each packet and the column lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "decoded.h"

namespace its::test::detail {

// The <packet> elements of a PDML text, each as a Field named "packet"; throws on bad XML.
std::vector<Field> parse_pdml(const std::string& text, const std::string& command);

struct Columns {
  std::string protocol, info;
};

// "number<TAB>protocol<TAB>info" lines; the info column is everything after the second tab.
std::vector<std::pair<int, Columns>> parse_columns(const std::string& text, const std::string& command);

}  // namespace its::test::detail
