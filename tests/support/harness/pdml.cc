/*
 * Turns the text of tshark runs into data: PDML becomes one Field tree per packet, and
 * tab-separated summaries become numbered column pairs. Both parsers take the command line only to
 * quote it in the exceptions they throw on unreadable input.
 */
#include "pdml.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "text.h"

namespace its::test::detail {

namespace {

// Recurses depth first, keeping children in document order. An element other than proto or field
// is skipped together with all below it.
Field parse_node(const pugi::xml_node& node) {
  Field f;
  f.is_proto = std::strcmp(node.name(), "proto") == 0;
  f.name = node.attribute("name").as_string();
  f.show = node.attribute("show").as_string();
  f.showname = node.attribute("showname").as_string();
  f.value = node.attribute("value").as_string();
  // -1 marks a missing position or size, since 0 is a valid value for both.
  f.pos = node.attribute("pos").as_int(-1);
  f.size = node.attribute("size").as_int(-1);
  f.hidden = std::strcmp(node.attribute("hide").as_string(), "yes") == 0;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (std::strcmp(c.name(), "proto") == 0 || std::strcmp(c.name(), "field") == 0) f.children.push_back(parse_node(c));
  }
  return f;
}

}  // namespace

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
    // Set after parsing, because parse_node() fills the name from an attribute rather than from
    // the element's tag.
    root.name = "packet";
    packets.push_back(std::move(root));
  }
  return packets;
}

// "number<TAB>protocol<TAB>info" lines; the info column is everything after the second tab.
std::vector<std::pair<int, Columns>> parse_columns(const std::string& text, const std::string& command) {
  std::vector<std::pair<int, Columns>> out;
  for (auto& line : lines_of(text)) {
    const size_t t1 = line.find('\t');
    if (t1 == std::string::npos) throw std::runtime_error("unexpected column line \"" + line + "\"\ncommand: " + command);
    const size_t t2 = line.find('\t', t1 + 1);
    const std::string number = line.substr(0, t1);  // right-aligned with blanks in the summary runs
    // "  3\tPRB\ttree" gives protocol "PRB" and info "tree"; with no second tab, the rest is the
    // protocol and info stays empty.
    Columns c = t2 == std::string::npos ? Columns{line.substr(t1 + 1), ""}
                                        : Columns{line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)};
    // atoi() skips the leading blanks and gives 0 for text without a number.
    out.emplace_back(std::atoi(number.c_str()), std::move(c));
  }
  return out;
}

}  // namespace its::test::detail
