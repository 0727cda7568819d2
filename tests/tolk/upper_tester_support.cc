/*
 * Prepares runs for one Upper Tester plug-in, flattens decoded frames into comparable text lines,
 * and checks groups of datagrams against what is expected of them. Two message tables drive the
 * checks: a case pairs a datagram with one expected outcome, while a cut is expanded into many
 * truncated datagrams that are decoded together in one run. Results are tied to their inputs by
 * index alone, so frames must stay in the order in which they were built. Helpers that look into a
 * tree take the filter name as a prefix, which lets the same code serve either build. The filter
 * and registration helpers work on tab-separated tshark output instead of decoded frames.
 */
#include "upper_tester_support.h"

#include "sample_messages.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace its::test::upper_tester {

Run with_build(const std::string& plugin, std::vector<std::string> plugins, std::vector<std::string> args,
               std::vector<std::string> extra_files) {
  // The build's .so goes in front of the caller's files, so a second build passed in extra_files
  // comes after it in the list.
  extra_files.insert(extra_files.begin(), plugin);
  return Run{std::move(plugins), std::move(args), std::move(extra_files), true};
}

namespace {

// Walks the tree depth first and appends a parent before its children. Items of other protocols
// are not printed but are still searched, so a matching item below a foreign one is found. The
// depth counts matching ancestors only, which keeps the indentation independent of foreign items
// in between.
void collect(const Field& node, const std::string& prefix, int depth, std::vector<std::string>& out) {
  for (const auto& c : node.children) {
    // The dot keeps longer names apart: for "tolk", both "tolk" and "tolk.initialize" match, but a
    // name such as "tolkx.a" does not. rfind() with position 0 is a plain starts-with test.
    const bool ours = c.name == prefix || c.name.rfind(prefix + ".", 0) == 0;
    // The printed text is the showname, or the show value where the showname is empty. For the
    // time item only the label up to and including ": " is kept, and the show value follows it.
    if (ours) {
      // An expert info lies on no bytes of the frame. The hosts word a time since the command
      // each in their own way (4.6: "250.000000 milliseconds"), so it reads as its value.
      const std::string text = c.name == prefix + ".time" ? c.showname.substr(0, c.showname.find(": ") + 2) + c.show
                               : c.showname.empty()       ? c.show
                                                          : c.showname;
      // Positions are counted from the start of the datagram, not of the frame. With the offset of
      // 42, an item of 2 bytes at frame position 45 prints as "[3+2]", and one that lies before
      // the datagram prints as "[-]".
      const std::string span = c.pos < kDatagramOffset ? "[-]"
                                                       : "[" + std::to_string(c.pos - kDatagramOffset) + "+" +
                                                             std::to_string(c.size) + "]";
      out.push_back(std::string(static_cast<size_t>(2 * depth), ' ') + c.name + " " + span + " " + text);
    }
    collect(c, prefix, ours ? depth + 1 : depth, out);
  }
}

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty, because an empty string is
// found at every position and the loop would not end.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

}  // namespace

// The root serves only as a starting point: collect() looks at the children of the node it is
// given, so the root is never listed.
std::vector<std::string> tree_lines(const Frame& f, const std::string& prefix) {
  std::vector<std::string> out;
  collect(f.root, prefix, 0, out);
  return out;
}

// The replacement covers the whole line, so a "tolk" in the shown text changes along with the one
// in the filter name.
std::vector<std::string> renamed(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(replaced(l, "tolk", prefix));
  return out;
}

// Each line gets a newline, the last one too, and an empty list gives an empty string. Comparing
// two lists as one string lets the test framework print a line-by-line difference.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// clang-format off
const std::vector<Case>& shared_cases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. A case that names no outcome expects a full decode. The order matters, since
  // case_trees() pairs cases and frames by index and writes the trees in this order. Lengths named
  // in the texts can be counted: the short geounicast has 1 + 8 + 2 + 1 = 12 bytes.
  static const std::vector<Case> cases = {
      {"initialise", Bytes::hex("00 0102030405060708")},
      {"initialise result", Bytes::hex("01 01")},
      {"change position, positive deltas", Bytes::hex("02 00000064 000001f4 05")},
      // The result container is an FT_UINT8 over both bytes.
      {"change position result", Bytes::hex("03 00")},
      {"change pseudonym, second byte not shown", Bytes::hex("04 7f")},
      {"change pseudonym result, unlisted code", Bytes::hex("05 02")},
      {"cam trigger result", Bytes::hex("21 01")},
      {"sarv trigger result, byte after the span", Bytes::hex("11 01 0000002a 0007 ff")},
      {"sarv update, every flag, no a-la-carte", Bytes::hex("12 ff 0000002a 0007 000000000100 000e10 07 03 01 07 03 03e8 0064 00")},
      {"sarv update, a-la-carte of 2, unlisted distance", Bytes::hex("12 00 00000001 0002 000000000000 000000 00 00 00 08 04 0000 0000 02 abcd")},
      {"sarv update result", Bytes::hex("13 00 00000001 0002")},
      {"sarv terminate event, seven-byte container", Bytes::hex("14 00000001 0002 ff")},
      {"sarv terminate event result", Bytes::hex("15 01")},
      {"change curvature, negative", Bytes::hex("30 ff38")},
      {"acceleration control, every bit (0x01 undefined)", Bytes::hex("32 ff")},
      {"acceleration control, no bit", Bytes::hex("32 00")},
      {"acceleration control, only the undefined bit", Bytes::hex("32 01")},
      {"exterior lights, alternate bits", Bytes::hex("33 a5")},
      {"exterior lights, the other bits", Bytes::hex("33 5a")},
      {"light bar and siren, both bits", Bytes::hex("3f c0")},
      {"light bar and siren, only undefined bits", Bytes::hex("3f 3f")},
      {"change heading", Bytes::hex("34 0e10")},
      {"drive direction", Bytes::hex("35 01")},
      {"drive direction, unlisted", Bytes::hex("35 03")},
      {"station type, last listed", Bytes::hex("39 0f")},
      {"station type, unlisted", Bytes::hex("39 10")},
      {"vehicle role", Bytes::hex("3a 07")},
      {"embarkation 1, no text", Bytes::hex("3b 01")},
      {"embarkation 255", Bytes::hex("3b ff")},
      {"dangerous goods", Bytes::hex("3d 12")},
      {"dangerous goods extended", Bytes::hex("3e 05")},
      {"geonetworking trigger result", Bytes::hex("41 00")},
      {"geounicast of exactly 12 bytes", Bytes::hex("50 0102030405060708 003c 02")},
      {"geounicast, payload length 0", Bytes::hex("50 0102030405060708 003c 02 0000")},
      {"geounicast with payload", Bytes::hex("50 0102030405060708 ffff ff 0003 aabbcc")},
      {"geobroadcast of 22 bytes ends after the angle", Bytes::hex("51 00 003c 02 000000 1d1f0af0 0165ec15 0064 0032 002d")},
      {"geoanycast with payload, unlisted shape", Bytes::hex("52 03 003c 02 000001 1d1f0af0 0165ec15 0064 0032 002d 0002 abcd")},
      {"geoshb with payload", Bytes::hex("53 02 0003 aabbcc")},
      {"geonetworking indication, not handed on", Bytes::hex("55 0004 deadbeef")},
      {"map/spat trigger", Bytes::hex("a0 01")},
      {"map/spat trigger, unlisted event", Bytes::hex("a0 04")},
      {"map/spat trigger result, three bytes of four", Bytes::hex("a1 01 05 ff")},
      {"cam indication of length 0", Bytes::hex("23 0000")},
      {"sarv indication of length 0", Bytes::hex("17 0000")},
      {"unknown code 0x06", Bytes::hex("06 00"), Outcome::kRefused},
      {"unknown code 0x20", Bytes::hex("20 00"), Outcome::kRefused},
      {"unknown code 0xff", Bytes::hex("ff ff 00"), Outcome::kRefused},
      {"one byte is refused", Bytes::hex("04"), Outcome::kRefused},

      // Short datagrams: a fixed-size message fails at its container, a variable one after what fits.
      {"initialise cut", Bytes::hex("00 0102"), Outcome::kMalformed},
      {"sarv update cut in the station id", Bytes::hex("12 c0 0000"), Outcome::kMalformed},
      {"sarv update, a-la-carte length past the end", Bytes::hex("12 00 00000001 0002 000000000000 000000 00 00 00 00 00 0000 0000 05 ab"), Outcome::kMalformed},
      {"geoshb of two bytes has no optional tail", Bytes::hex("53 02"), Outcome::kMalformed},
      {"geounicast cut inside the payload length", Bytes::hex("50 0102030405060708 003c 02 00"), Outcome::kMalformed},
      {"geounicast, payload length past the end", Bytes::hex("50 0102030405060708 003c 02 0004 aabb"), Outcome::kMalformed},
      {"indication of two bytes stops after the command", Bytes::hex("23 00"), Outcome::kMalformed},
      {"indication length past the datagram", Bytes::hex("23 0010 aabb"), Outcome::kMalformed},
  };
  return cases;
}
// clang-format on

const std::vector<Cut>& shared_cuts() {
  // The second member lists the cut lengths that must decode without the malformed mark. The 0x50
  // message has 17 bytes, and its first 12 are complete without the payload tail; for 0x51 and
  // 0x52 this holds at 22 of 26 bytes. The two sample-based messages take their length field from
  // the sample's size, so the field still fits when a sample changes.
  static const std::vector<Cut> cuts = {
      {Bytes::hex("00 0102030405060708"), {}},
      {Bytes::hex("01 01"), {}},
      {Bytes::hex("02 ffffffff 80000000 80"), {}},
      {Bytes::hex("03 01"), {}},
      {Bytes::hex("05 01"), {}},
      {Bytes::hex("11 01 0000002a 0007"), {}},
      {Bytes::hex("12 ff 0000002a 0007 000000000100 000e10 07 03 01 07 03 03e8 0064 02 abcd"), {}},
      {Bytes::hex("13 00 00000001 0002"), {}},
      {Bytes::hex("14 00000001 0002"), {}},
      {Bytes::hex("15 01"), {}},
      {Bytes{0x17}.u16(static_cast<uint16_t>(samples::roadworks_sarv().size())).append(samples::roadworks_sarv()), {}},
      {Bytes::hex("21 01"), {}},
      {Bytes{0x23}.u16(static_cast<uint16_t>(samples::vehicle_cam().size())).append(samples::vehicle_cam()), {}},
      {Bytes::hex("30 ff38"), {}},
      {Bytes::hex("31 8000"), {}},
      {Bytes::hex("32 ff"), {}},
      {Bytes::hex("33 a5"), {}},
      {Bytes::hex("34 0e10"), {}},
      {Bytes::hex("35 01"), {}},
      {Bytes::hex("36 ff9c"), {}},
      {Bytes::hex("39 0f"), {}},
      {Bytes::hex("3a 07"), {}},
      {Bytes::hex("3b ff"), {}},
      {Bytes::hex("3d 12"), {}},
      {Bytes::hex("3e 05"), {}},
      {Bytes::hex("3f c0"), {}},
      {Bytes::hex("41 00"), {}},
      {Bytes::hex("50 0102030405060708 003c 02 0003 aabbcc"), {12}},
      {Bytes::hex("51 00 003c 02 000000 1d1f0af0 0165ec15 0064 0032 002d 0002 abcd"), {22}},
      {Bytes::hex("52 00 003c 02 000000 1d1f0af0 0165ec15 0064 0032 002d 0002 abcd"), {22}},
      {Bytes::hex("53 02 0003 aabbcc"), {}},
      {Bytes::hex("55 0004 deadbeef"), {}},
      {Bytes::hex("a0 01"), {}},
      {Bytes::hex("a1 01 05"), {}},
  };
  return cuts;
}

std::vector<std::string> case_trees(const Decoded& d, const std::vector<Case>& cases, const std::string& prefix) {
  std::vector<std::string> out;
  // Stops at the shorter of the two lists, so a missing frame shortens the result instead of being
  // read out of range. A frame without any item of the prefix leaves only its heading.
  for (size_t i = 0; i < cases.size() && i < d.size(); ++i) {
    out.push_back(std::string("== ") + cases[i].what);
    for (auto& l : tree_lines(d.frames[i], prefix)) out.push_back(std::move(l));
  }
  return out;
}

void expect_case(const Frame& f, const Case& c, const std::string& prefix) {
  SCOPED_TRACE(c.what);
  ITS_TRACE_FRAME(f);
  // A refused case must be free of the malformed mark as well, since only kMalformed expects it.
  EXPECT_EQ(f.malformed(), c.outcome == Outcome::kMalformed);
  // The host's data item tells who took the payload: it appears when the entry refuses the
  // datagram and must be absent when the entry accepts it, even if decoding then breaks off.
  if (c.outcome == Outcome::kRefused) {
    EXPECT_HAS_FIELD(f, "data.data");
  } else {
    EXPECT_NO_FIELD(f, "data.data");
  }
  // The columns must not depend on whether a tree is built or on a second pass, so work that fills
  // them may not sit behind a test for the tree.
  EXPECT_EQ(f.protocol_no_tree, f.protocol);
  EXPECT_EQ(f.info_no_tree, f.info);
  EXPECT_EQ(f.protocol_two_pass, f.protocol);
  EXPECT_EQ(f.info_two_pass, f.info);
  const std::vector<std::string> lines = tree_lines(f, prefix);
  // Malformed and refused cases skip the column texts. The test for an empty list protects the
  // front() calls below.
  if (c.outcome == Outcome::kDecoded && !lines.empty()) {
    // The command's text as the protocol item shows it; a result adds its code's text.
    const std::string shown = lines.front().substr(lines.front().find("protocol: ") + 10);
    EXPECT_EQ(f.protocol, "UpperTester Protocol");
    // Only the start of the column is compared: "Change Position Result" would match "Change
    // Position Result: Succeed". A column shorter than the expected text fails the comparison,
    // since substr() stops at the end of the string.
    EXPECT_EQ(f.info.substr(0, shown.size()), shown);
  }
}

void expect_cuts_marked(const Run& run, const std::string& prefix, const std::vector<Cut>& cuts) {
  // These three lists run in parallel: entry i holds the datagram, its description and whether
  // that length is a whole message.
  std::vector<Bytes> frames;
  std::vector<std::string> what;
  std::vector<bool> whole;
  for (const auto& c : cuts) {
    // Lengths run from 2 to one below the full size, because a single byte is refused by the entry
    // and the uncut message is not a cut. A message of 17 bytes gives 15 frames, and one of 2
    // bytes gives none.
    for (size_t n = 2; n < c.message.size(); ++n) {
      frames.push_back(datagram(c.message.prefix(n)));
      what.push_back(c.message.to_hex() + " cut to " + std::to_string(n));
      whole.push_back(std::find(c.whole_at.begin(), c.whole_at.end(), n) != c.whole_at.end());
    }
  }
  const Decoded d = decode(frames, run);
  // A fatal check, because the loop below uses the frame index to read the parallel lists.
  ASSERT_EQ(d.size(), frames.size());
  for (size_t i = 0; i < d.size(); ++i) {
    const Frame& f = d.frames[i];
    SCOPED_TRACE(what[i]);
    ITS_TRACE_FRAME(f);
    EXPECT_EQ(f.malformed(), !whole[i]);
    EXPECT_TRUE(f.has(prefix)) << "the protocol item stays";
    EXPECT_EQ(f.protocol_no_tree, f.protocol);
    EXPECT_EQ(f.info_no_tree, f.info);
    EXPECT_EQ(f.protocol_two_pass, f.protocol);
    EXPECT_EQ(f.info_two_pass, f.info);
  }
}

void expect_random_tails_survive(const Run& run, const std::string& prefix, const std::vector<uint8_t>& codes) {
  // The fixed seed repeats the same datagrams on every run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(20261224);
  // At least one byte follows the code, because the entry refuses a datagram of a single byte and
  // the protocol item would then be absent.
  std::uniform_int_distribution<int> length(1, 40);
  std::uniform_int_distribution<int> octet(0, 255);
  std::vector<Bytes> frames;
  for (uint8_t code : codes) {
    for (int copy = 0; copy < 4; ++copy) {
      Bytes b{code};
      // The length is drawn once, when the loop starts; each pass then draws one octet.
      for (int n = length(random); n > 0; --n) b.u8(static_cast<uint8_t>(octet(random)));
      frames.push_back(datagram(b));
    }
  }
  // decode() fails on any crash, hang or complaint of the host.
  const Decoded d = decode(frames, run);
  ASSERT_EQ(d.size(), frames.size());
  for (const Frame& f : d.frames) {
    ITS_TRACE_FRAME(f);
    // The malformed mark is left unchecked, since a random tail may or may not form a complete
    // message. Only the protocol item is required.
    EXPECT_TRUE(f.has(prefix));
  }
}

std::vector<std::string> kept_with_field(const Run& run, const std::vector<Bytes>& frames, const std::string& filter,
                                         const std::string& field) {
  const Output o = tshark_raw(run, {"-r", "{pcap}", "-Y", filter, "-T", "fields", "-e", "frame.number", "-e", field},
                              frames);
  // Any output on the error stream counts as a failure, even with exit status 0. The failure is
  // recorded before the empty list is returned, so a caller that expects no frames still fails on
  // a refused filter.
  if (o.status != 0 || !o.err.empty()) {
    ADD_FAILURE() << filter << ": " << o.err;
    return {};
  }
  std::vector<std::string> out;
  for (const auto& l : split(o.out, '\n')) {
    // The line "1<tab>0x0301" becomes "1 0x0301". Empty lines, such as the one split() may leave
    // after the last newline, are skipped.
    if (!l.empty()) out.push_back(split(l, '\t')[0] + " " + split(l, '\t')[1]);
  }
  return out;
}

std::vector<std::string> registered(const Run& run, const std::string& filter_name) {
  // The probe learns the protocol's filter name from the environment that the started host
  // inherits, so it must be set before the run. The run has to install the field probe plug-in.
  setenv("ITS_FIELD_PROBE", filter_name.c_str(), 1);
  std::vector<std::string> lines;
  try {
    lines = tshark_lines(run, {"-G", "plugins"});
  } catch (...) {
    // The variable is removed on the failing path too; otherwise later host runs of this test
    // process would inherit it.
    unsetenv("ITS_FIELD_PROBE");
    throw;
  }
  unsetenv("ITS_FIELD_PROBE");
  std::vector<std::string> out;
  bool ended = false;
  for (const auto& l : lines) {
    const auto c = split(l, '\t');
    if (c[0] == "PROBE-F" && c.size() >= 6) out.push_back(c[1] + " | " + c[2] + " | " + c[3] + " | " + c[4] + " | " + c[5]);
    // The probe's closing line for this protocol proves that it ran, which an empty field list
    // alone could not show.
    if (c[0] == "PROBE-P" && c.size() == 3 && c[1] == filter_name) ended = true;
  }
  if (!ended) throw std::runtime_error("the field probe printed nothing for " + filter_name);
  return out;
}

}  // namespace its::test::upper_tester
