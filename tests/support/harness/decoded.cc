/*
 * Holds tshark's result as a tree of fields with searches and text dumps over it. Frame passes its
 * lookups on to the root Field, and experts(), has() and malformed() are built on those searches.
 * Children are stored by value and carry a raw pointer to their parent, so each copy or move of a
 * Field has to relink them. Lookups return pointers into the tree, which stay good only while the
 * tree is neither changed nor destroyed.
 */
#include "decoded.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace its::test {

// Copying the vector copies the whole subtree, but the new children still point at the old parent
// until relink() runs. The copy itself keeps the parent of its source.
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
  relink();
}

// The children keep their addresses because the vector's buffer is taken over, yet their parent
// pointers still name o and need relinking. Being noexcept lets a growing vector<Field> move its
// elements rather than copy whole subtrees.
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
    // The full copy is made before anything here is overwritten, so a failed allocation leaves
    // this node as it was, and o may even be a descendant of it.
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
  parent = o.parent;
  relink();
  return *this;
}

// One level is enough: grandchildren point at children, whose own constructors or assignments have
// already relinked them.
void Field::relink() {
  for (auto& c : children) c.parent = this;
}

const Field* Field::find(std::string_view n) const {
  for (auto& c : children) {
    if (c.name == n) return &c;
    if (const Field* f = c.find(n)) return f;
  }
  return nullptr;
}

// The search goes on below a match, so nested fields of the same name are listed too, outer before
// inner.
static void collect(const Field& f, std::string_view n, std::vector<const Field*>& out) {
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
    // The node's own line is already written, so only its children are left out. Frame::dump()
    // starts at depth 1, hence the limit covers the packet's top layers, and a layer of the same
    // name nested deeper is shown in full.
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
// An empty result can mean an absent field or one with an empty show; has() tells them apart.
std::string Frame::show(std::string_view n) const {
  const Field* f = find(n);
  return f ? f->show : std::string();
}
bool Frame::malformed() const { return has("_ws.malformed"); }

// "Severity level: Error" gives "Error"; a text without ": " comes back whole.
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
        // The first child that is not one of the three known parts names the item; later ones are
        // ignored.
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

const Frame& Decoded::operator[](std::string_view name) const {
  const auto named = std::find(names.begin(), names.end(), name);
  // names runs parallel to frames, so the position of the name is the index of the frame. With a
  // repeated name the first one is returned.
  if (named != names.end()) return frames[static_cast<size_t>(named - names.begin())];
  std::string there;
  for (const std::string& n : names) there += (there.empty() ? "" : ", ") + n;
  throw std::out_of_range("Decoded: no frame named \"" + std::string(name) + "\"; " +
                          (names.empty() ? "the frames have no names" : "the frames are " + there));
}

// The reference points into d, which must outlive its use.
const Frame& only_frame(const Decoded& d) {
  if (d.frames.size() != 1) {
    throw std::out_of_range("Decoded: one frame expected, tshark returned " + std::to_string(d.frames.size()));
  }
  return d.frames.front();
}

}  // namespace its::test
