/*
 * Runs messages through tshark with the plug-ins loaded and turns its output into values that
 * tests can compare. Messages are wrapped in GeoNetworking frames, decoded by the plug-in stack
 * and read back as trees, frame numbers, columns or flat text lines. The two probe functions pass
 * a name to the probe plug-in through an environment variable and parse the tab-separated lines it
 * prints. The damage checks cut a message or flip its bits, wrap each variant the same way and
 * check the decode.
 */
#include "message_test_support.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "dictionary_fields.h"
#include "gn_builder.h"

#ifndef ITS_FIELD_PROBE_PLUGIN
#error "ITS_FIELD_PROBE_PLUGIN must name the field probe plug-in"
#endif

namespace its::test::messages {

Bytes over_geonetworking(uint16_t port, const Bytes& message) { return gn::tsb_kest_b(port, message); }

Run full_stack(std::vector<std::string> extra_args) {
  return Run{{"lumo", "kest", "cam", "sarv", "map", "spat"}, std::move(extra_args), {}};
}

// Subtracts the start of the nearest enclosing protocol from the item's end in the frame, so the
// lower layers' headers do not count. An item at position 60 with size 2, in a protocol that
// starts at 50, ends at byte 12. Throws when the field is absent from the decode.
std::size_t item_end(uint16_t port, const Bytes& message, const std::string& field) {
  const Decoded d = decode(over_geonetworking(port, message), full_stack());
  const Field* item = only_frame(d).find(field);
  if (item == nullptr) throw std::runtime_error("no " + field + " in the decode");
  const Field* protocol = item->parent;
  while (protocol != nullptr && !protocol->is_proto) protocol = protocol->parent;
  if (protocol == nullptr) throw std::runtime_error(field + " outside a protocol");
  return static_cast<std::size_t>(item->pos + item->size - protocol->pos);
}

std::vector<int> frames_kept(const std::vector<Bytes>& frames, const std::string& filter) {
  const Output out =
      tshark_raw(full_stack(), {"-r", "{pcap}", "-Y", filter, "-T", "fields", "-e", "frame.number"}, frames);
  // Text on stderr counts as a failure even with exit status 0, so a warning is not mistaken for a
  // filter that keeps few frames.
  if (out.status != 0 || !out.err.empty()) {
    throw std::runtime_error("tshark failed (" + std::to_string(out.status) + "): " + out.command + "\n" + out.err);
  }
  std::vector<int> kept;
  for (const std::string& line : split(out.out, '\n')) {
    if (!line.empty()) kept.push_back(std::stoi(line));
  }
  return kept;
}

// ------------------------------------------------------------------ registered fields

ProbedProtocol probe_fields(const std::string& filter_name, const std::vector<std::string>& plugins) {
  // The plug-in runs inside the tshark process, which inherits this variable, so it must be set
  // before the run. It is removed afterwards so that later runs start without it.
  setenv("ITS_FIELD_PROBE", filter_name.c_str(), 1);
  Run run{plugins, {}, {ITS_FIELD_PROBE_PLUGIN}};
  run.exact = true;
  const auto lines = tshark_lines(run, {"-G", "plugins"});
  unsetenv("ITS_FIELD_PROBE");

  ProbedProtocol out;
  bool seen_end = false;
  for (auto& line : lines) {
    auto c = split(line, '\t');
    if (c[0] == "PROBE-F") {
      // Missing trailing columns become empty strings, so that the indexing up to c[6] stays in
      // range.
      c.resize(7);
      out.fields.push_back(ProbedField{c[1], c[2], c[3], c[4], c[5], c[6], {}});
    } else if (c[0] == "PROBE-V") {
      c.resize(4);
      if (out.fields.empty() || out.fields.back().abbrev != c[1]) {
        throw std::runtime_error("value text line without its field: " + line);
      }
      out.fields.back().values.emplace_back(c[2], c[3]);
    } else if (c[0] == "PROBE-P" && c.size() == 3 && c[1] == filter_name) {
      out.count = std::stoi(c[2]);
      seen_end = true;
    }
  }
  // Without the closing PROBE-P line, an empty or partial list could pass for a real result.
  if (!seen_end) throw std::runtime_error("the field probe printed nothing for " + filter_name);
  return out;
}

// Duplicates are judged by describe(), which leaves out the values key, so two rows that differ
// only there count as the same field.
ExpectedFieldSet expected_fields(const std::string& prefix, const std::string& pdu,
                                 const std::vector<ExpectedField>& module, const ValueTables& module_values) {
  ExpectedFieldSet set;
  set.prefix = prefix;
  std::string pdu_name = pdu;
  // Only the filter name changes: a PDU called A-B gives the field A_B_element, while the label
  // keeps its hyphen.
  for (char& ch : pdu_name) {
    if (ch == '-') ch = '_';
  }
  set.pdu = ExpectedField{pdu, pdu_name + "_element", "FT_NONE", "BASE_NONE", "", "", "0x0"};
  // A module field that the dictionary gives too is one field; fields that only a module
  // gives twice (two list types with one element type) are two.
  std::set<std::string> dictionary;
  for (auto& f : kDictionaryFields) {
    if (dictionary.insert(describe(f, prefix)).second) set.fields.push_back(f);
  }
  for (auto& f : module) {
    // Module rows are not added to the set, which is why a row repeated within the module stays
    // repeated.
    if (dictionary.count(describe(f, prefix)) == 0) set.fields.push_back(f);
  }
  // Every message plug-in's own expert field.
  set.fields.push_back(ExpectedField{"Protocol version not known to this dissector", "expert.unknown_version",
                                     "FT_NONE", "BASE_NONE", "", "", "0x0"});
  set.values = kDictionaryValues;
  // Module tables are copied last, so one with the same name as a dictionary table replaces it
  // whole.
  for (auto& [name, texts] : module_values) set.values[name] = texts;
  return set;
}

// Must build the same text as the overload for ProbedField, so that the two can be compared as
// strings. The prefix is added here, whereas a probed abbrev already carries it.
std::string describe(const ExpectedField& f, const std::string& prefix) {
  return f.label + " | " + prefix + "." + f.name + " | " + f.type + " | " + f.display + " | " + f.mask + " | " +
         f.blurb;
}

std::string describe(const ProbedField& f) {
  return f.label + " | " + f.abbrev + " | " + f.type + " | " + f.display + " | " + f.mask + " | " + f.blurb;
}

// ------------------------------------------------------------------ decoded trees

namespace {

// Visits the children, not the node itself. Items of other protocols give no line but are still
// descended into, and they do not add to the depth, so indentation counts only the printed
// ancestors.
void collect_items(const Field& node, const std::string& prefix, int depth, std::vector<std::string>& out) {
  for (auto& c : node.children) {
    // The added dot keeps the prefix cam from matching a name like camera.x.
    const bool ours = c.name == prefix || c.name.rfind(prefix + ".", 0) == 0;
    if (ours) {
      const std::string& text = c.showname.empty() ? c.show : c.showname;
      out.push_back(std::string(static_cast<size_t>(2 * depth), ' ') + c.name + " = " + text);
    }
    collect_items(c, prefix, ours ? depth + 1 : depth, out);
  }
}

}  // namespace

std::vector<std::string> item_lines(const Field& root, const std::string& prefix) {
  std::vector<std::string> out;
  collect_items(root, prefix, 0, out);
  return out;
}

std::vector<std::string> item_lines(const Frame& frame, const std::string& name, const std::string& prefix) {
  const Field* f = frame.find(name);
  if (f == nullptr) return {};
  // The item itself, then what lies below it.
  Field only;
  // collect_items() starts at the children of what it is given, so a copy of the item is hung
  // under an empty node to get a line of its own.
  only.children.push_back(*f);
  return item_lines(only, prefix);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// ------------------------------------------------------------------ decoded trees

std::vector<ProbedSubtree> probe_subtrees(const std::vector<Bytes>& frames, const std::string& prefix) {
  setenv("ITS_SUBTREE_PROBE", prefix.c_str(), 1);
  Run run = full_stack();
  run.plugin_files = {ITS_FIELD_PROBE_PLUGIN};
  // The -V option prints full details, which makes tshark build the tree. The probe's lines are
  // picked out of that text below by their tag and six columns.
  const Output out = tshark_raw(run, {"-V", "-r", "{pcap}"}, frames);
  unsetenv("ITS_SUBTREE_PROBE");
  if (out.status != 0 || !out.err.empty()) {
    throw std::runtime_error("tshark failed (" + std::to_string(out.status) + "): " + out.command + "\n" + out.err);
  }
  std::vector<ProbedSubtree> found;
  for (const std::string& line : split(out.out, '\n')) {
    const auto c = split(line, '\t');
    if (c[0] == "PROBE-T" && c.size() == 6) {
      found.push_back(ProbedSubtree{std::stoi(c[1]), c[2], c[3], std::stoi(c[4]), c[5]});
    }
  }
  return found;
}

// A field's ASN.1 type, in lower case: its description, or its name when they differ only in
// letter case (and the field then has none).
std::string asn1_type(const ProbedSubtree& s, const std::string& prefix) {
  // The prefix includes its final dot: with cam. the abbrev cam.exteriorLights yields
  // exteriorlights, the same key as a description ExteriorLights.
  std::string type = s.blurb.empty() ? s.abbrev.substr(prefix.size()) : s.blurb;
  for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return type;
}

// Records the relation both ways: the subtrees that each bit-string type uses, and the openers of
// each subtree. One type with subtrees 4 and 7 fails the first check; a type and another field
// sharing subtree 4 fail the second.
void expect_own_bit_string_subtrees(const std::vector<Bytes>& frames, const std::string& prefix,
                                    size_t bit_string_types) {
  std::map<std::string, std::set<int>> by_type;  // bit-string types
  std::map<int, std::set<std::string>> openers;  // by subtree: the fields that opened it
  for (const ProbedSubtree& s : probe_subtrees(frames, prefix)) {
    if (s.type == "FT_BYTES") by_type[asn1_type(s, prefix)].insert(s.subtree);
    openers[s.subtree].insert(s.type == "FT_BYTES" ? asn1_type(s, prefix) : s.abbrev);
  }
  // Guards against a pass with too few bit strings in the frames, since the loop below checks only
  // the types it finds.
  EXPECT_GE(by_type.size(), bit_string_types);
  for (const auto& [type, subtrees] : by_type) {
    SCOPED_TRACE(type);
    ASSERT_EQ(subtrees.size(), 1u) << "one bit-string type, one subtree";
    EXPECT_EQ(openers[*subtrees.begin()], std::set<std::string>{type}) << "the subtree is opened by others too";
  }
}

// ------------------------------------------------------------------ columns

::testing::AssertionResult message_columns_are(const Frame& f, std::string_view protocol, std::string_view info) {
  const std::string listed(info);
  const std::string decoded = listed + (f.malformed() ? "[Malformed Packet]" : "");
  if (f.protocol == protocol && f.info == decoded && f.protocol_no_tree == protocol && f.info_no_tree == listed &&
      f.protocol_two_pass == protocol && f.info_two_pass == listed) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "columns differ from [" << protocol << "] [" << listed << "] (with a tree: ["
                                       << decoded << "])\n"
                                       << f.dump();
}

// ------------------------------------------------------------------ damaged messages

std::vector<Bytes> truncations(const Bytes& message) {
  std::vector<Bytes> out;
  for (size_t n = 0; n < message.size(); ++n) out.push_back(message.prefix(n));
  return out;
}

std::vector<Bytes> bit_flips(const Bytes& message, unsigned count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> position(0, message.size() * 8 - 1);
  std::uniform_int_distribution<int> flips(1, 3);
  std::vector<Bytes> out;
  for (unsigned i = 0; i < count; ++i) {
    Bytes b = message;
    for (int k = flips(random); k > 0; --k) {
      // Positions are drawn independently, so a bit drawn twice returns to its old value.
      const size_t bit = position(random);
      // Bit 0 is the most significant bit of byte 0: position 10 is byte 1 with mask 0x20.
      b[bit / 8] = static_cast<uint8_t>(b[bit / 8] ^ (0x80 >> (bit % 8)));
    }
    out.push_back(b);
  }
  return out;
}

void expect_every_cut_marked(const Bytes& whole, const DamageCase& c) {
  auto cut_name = [](size_t n) { return "cut after " + std::to_string(n) + " bytes"; };
  NamedFrames cuts;
  for (auto& cut : truncations(whole)) cuts.push_back({cut_name(cut.size()), over_geonetworking(c.port, cut)});
  const Decoded d = decode_named(cuts, full_stack());
  ASSERT_EQ(d.size(), whole.size());
  for (size_t n = 0; n < whole.size(); ++n) {
    const Frame& f = d[cut_name(n)];
    ITS_TRACE_FRAME(f);
    EXPECT_TRUE(f.malformed()) << "cut after " << n << " bytes";
    EXPECT_TRUE(f.has(c.filter));
    // The packet list reads the same in every pass; the station ID is there from 6 bytes on.
    EXPECT_MESSAGE_COLUMNS(f, c.column, n >= 6 ? c.column + " StationID: " + c.kept_show : c.column);
    // The header is 8 + 8 + 32 bits, so six bytes are the shortest cut that holds the whole
    // station ID.
    if (n >= 6) {
      EXPECT_FIELD(f, c.kept_field, c.kept_show);
    }
  }
}

void expect_bit_flips_survive(const std::vector<Bytes>& messages, unsigned count, uint32_t seed, const DamageCase& c) {
  std::vector<Bytes> frames;
  for (const Bytes& m : messages) {
    for (auto& flipped : bit_flips(m, count, seed)) frames.push_back(over_geonetworking(c.port, flipped));
  }
  // decode() fails on a crash, a hang, an assertion or a dissector bug reported by the host.
  const Decoded d = decode(frames, full_stack());
  ASSERT_EQ(d.size(), frames.size());
  for (const Frame& f : d.frames) {
    // The malformed mark is not checked, because a flipped message may still decode in full.
    EXPECT_TRUE(f.has(c.filter)) << f.dump();
    for (const Expert& e : f.experts()) EXPECT_EQ(e.message.find("Dissector bug"), std::string::npos) << f.dump();
  }
}

}  // namespace its::test::messages
