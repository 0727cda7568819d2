// What tshark made of a capture: the PDML tree of each frame and its columns in every pass.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace its::test {

struct Field {  // one PDML <field> (or <proto>) element
  std::string name, show, showname, value;
  int pos = -1, size = -1;
  bool is_proto = false;
  bool hidden = false;  // PDML hide="yes"
  std::vector<Field> children;
  const Field* parent = nullptr;

  Field() = default;
  Field(const Field& o);  // copies re-link the children's parent pointers
  Field(Field&& o) noexcept;
  Field& operator=(const Field& o);
  Field& operator=(Field&& o) noexcept;

  const Field* find(std::string_view name) const;  // depth-first, first match below this node
  std::vector<const Field*> find_all(std::string_view name) const;
  const Field* child(std::string_view name) const;  // direct children only
  std::string dump(int indent = 0) const;            // this node and everything below it

 private:
  void relink();
};

struct Expert {
  std::string message, severity, group;  // severity/group as texts: "Error", "Warning", "Note", "Chat"; "Malformed", "Protocol", ...
  std::string name;                      // filter name of the expert item itself, e.g. "_ws.malformed.expert"
};

struct Frame {
  int number = 0;
  std::string protocol, info;                    // columns as written with a tree (-T fields -e _ws.col.*)
  std::string protocol_no_tree, info_no_tree;    // columns from a plain summary run (dissectors get tree == NULL)
  std::string protocol_two_pass, info_two_pass;  // the same plain run with -2
  Field root;                                    // PDML <packet>

  const Field* find(std::string_view name) const;
  std::vector<const Field*> find_all(std::string_view name) const;
  bool has(std::string_view name) const;
  std::string show(std::string_view name) const;  // show of the first match, "" when absent
  bool malformed() const;                         // host's malformed mark (_ws.malformed) present
  std::vector<Expert> experts() const;            // _ws.expert items with message/severity/group
  // Columns plus indented tree: showname (or name = show), {filter name}, [pos+size]. The host's
  // frame, Ethernet, IPv4 and UDP layers are shown as one line each (Field::dump shows all).
  std::string dump() const;
};

struct Decoded {
  std::vector<Frame> frames;
  std::vector<std::string> names;  // the frames' names, in order, when decoded with decode_named(); else empty
  std::string stderr_text;         // stderr of all runs (already checked; empty normally)

  // The frame of that name; throws std::out_of_range naming it and the names there are.
  const Frame& operator[](std::string_view name) const;
  // Frames are picked by name (or with only_frame); without this a literal 0 would pick the
  // string_view overload through a null pointer.
  const Frame& operator[](size_t) const = delete;
  size_t size() const { return frames.size(); }
};

// The one frame of a decode; throws std::out_of_range when there are none or several.
const Frame& only_frame(const Decoded& d);

}  // namespace its::test
