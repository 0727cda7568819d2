/*
 * Runs tshark in a private home and turns its output into structures. decode() writes one capture,
 * has four runs read it, and merges their results frame by frame, by position. tshark_raw() is the
 * unchecked single run; tshark_lines() adds the check, and the functions that list fields,
 * plug-ins and protocols parse its lines.
 */
#include "tshark.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "pcap_writer.h"
#include "pdml.h"
#include "plugin_set.h"
#include "private_home.h"
#include "text.h"
#include "tshark_process.h"

namespace its::test {

using detail::check;
using detail::parse_columns;
using detail::parse_pdml;
using detail::Job;
using detail::plugin_paths;
using detail::run_jobs;
using detail::TempHome;
using detail::with_args;

namespace {

// Fixes the columns to number, protocol, info, the order parse_columns() expects.
const std::string kColumnFormat = R"(gui.column.format:"No.","%m","Protocol","%p","Info","%i")";

}  // namespace

Decoded decode(const std::vector<Bytes>& frames, const Run& run) {
  // Must outlive the runs: the capture and the plug-ins lie in this folder, which goes when the
  // function returns.
  TempHome home(plugin_paths(run));
  const std::string pcap = home.file("frames.pcap");
  write_pcap(pcap, frames, 1, run.snaplen, run.times_us);
  // Lets tshark read the capture when it runs as another user.
  chmod(pcap.c_str(), 0644);

  std::vector<Job> jobs(4);
  jobs[0].args = with_args({"-r", pcap, "-T", "pdml"}, run);
  // Tab separator and no quotes, so that parse_columns() can read this output like that of the
  // tabs runs.
  jobs[1].args = with_args({"-r", pcap, "-T", "fields", "-E", "separator=/t", "-E", "quote=n", "-e", "frame.number", "-e",
                            "_ws.col.Protocol", "-e", "_ws.col.Info"},
                           run);
  jobs[2].args = with_args({"-r", pcap, "-T", "tabs", "-o", kColumnFormat}, run);
  jobs[3].args = with_args({"-r", pcap, "-2", "-T", "tabs", "-o", kColumnFormat}, run);
  std::vector<Output> out = run_jobs(jobs, home);
  for (auto& o : out) check(o);

  Decoded d;
  std::vector<Field> packets = parse_pdml(out[0].out, out[0].command);
  auto with_tree = parse_columns(out[1].out, out[1].command);
  auto no_tree = parse_columns(out[2].out, out[2].command);
  auto two_pass = parse_columns(out[3].out, out[3].command);
  // Checked before the loop, which indexes all four results with the same i.
  if (packets.size() != frames.size() || with_tree.size() != frames.size() || no_tree.size() != frames.size() ||
      two_pass.size() != frames.size()) {
    throw std::runtime_error("tshark returned " + std::to_string(packets.size()) + "/" +
                             std::to_string(with_tree.size()) + "/" + std::to_string(no_tree.size()) + "/" +
                             std::to_string(two_pass.size()) + " frames for " + std::to_string(frames.size()) +
                             " written\ncommand: " + out[0].command);
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    Frame f;
    f.number = static_cast<int>(i + 1);
    f.root = std::move(packets[i]);
    f.root.parent = nullptr;
    // The number tshark itself reports replaces the position, and the other three runs must then
    // agree with it.
    if (const Field* n = f.root.find("frame.number")) f.number = std::atoi(n->show.c_str());
    if (with_tree[i].first != f.number || no_tree[i].first != f.number || two_pass[i].first != f.number) {
      throw std::runtime_error("tshark runs disagree on the number of frame " + std::to_string(i + 1));
    }
    f.protocol = with_tree[i].second.protocol;
    f.info = with_tree[i].second.info;
    f.protocol_no_tree = no_tree[i].second.protocol;
    f.info_no_tree = no_tree[i].second.info;
    f.protocol_two_pass = two_pass[i].second.protocol;
    f.info_two_pass = two_pass[i].second.info;
    d.frames.push_back(std::move(f));
  }
  // Joined in job order: PDML, fields, one-pass tabs, two-pass tabs.
  for (auto& o : out) d.stderr_text += o.err;
  return d;
}

Decoded decode_named(const NamedFrames& frames, const Run& run) {
  std::vector<Bytes> bytes;
  std::vector<std::string> names;
  for (const auto& [name, frame] : frames) {
    // Duplicates are refused before any tshark run starts.
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      throw std::invalid_argument("decode_named: two frames named \"" + name + "\"");
    }
    bytes.push_back(frame);
    names.push_back(name);
  }
  Decoded d = decode(bytes, run);
  // names[i] belongs to frames[i], as both vectors were filled in the same loop.
  d.names = std::move(names);
  return d;
}

Output tshark_raw(const Run& run, const std::vector<std::string>& args, const std::vector<Bytes>& frames) {
  TempHome home(plugin_paths(run));
  const std::string pcap = home.file("frames.pcap");
  std::vector<Job> jobs(1);
  // Only an argument that is exactly "{pcap}" is replaced, not one that merely contains it.
  for (auto& a : args) jobs[0].args.push_back(a == "{pcap}" ? pcap : a);
  jobs[0].args = with_args(jobs[0].args, run);
  // The placeholder without frames still gets a capture, one holding no packets, so the path
  // exists.
  if (!frames.empty() || std::find(args.begin(), args.end(), "{pcap}") != args.end()) {
    write_pcap(pcap, frames, 1, run.snaplen, run.times_us);
    chmod(pcap.c_str(), 0644);
  }
  return run_jobs(jobs, home)[0];
}

std::vector<std::string> tshark_lines(const Run& run, const std::vector<std::string>& args) {
  Output o = tshark_raw(run, args);
  check(o);
  return lines_of(o.out);
}

std::vector<Registered> registered_fields(const Run& run) {
  std::vector<Registered> out;
  // Columns of this host release: F, label, abbrev, type, parent, display, bitmask, blurb.
  for (auto& line : tshark_lines(run, {"-G", "fields"})) {
    // Keeps lines that start with "F" and a tab; the listing also holds "P" lines for protocols.
    if (line.rfind("F\t", 0) != 0) continue;
    std::vector<std::string> c = split(line, '\t');
    // Pads a short line with empty strings, so that indexing up to c[7] stays in range. The blurb
    // comes last in the line but before display and mask in Registered, hence the order of indices
    // below.
    c.resize(8);
    out.push_back(Registered{c[1], c[2], c[3], c[4], c[7], c[5], c[6]});
  }
  return out;
}

std::vector<LoadedPlugin> loaded_plugins(const Run& run) {
  std::vector<LoadedPlugin> out;
  for (auto& line : tshark_lines(run, {"-G", "plugins"})) {
    std::vector<std::string> c = split(line, '\t');
    if (c.size() < 4) continue;
    // For "lumo.so  " end is 6, so 7 characters are kept; a name of blanks only gives npos and
    // becomes empty.
    const size_t end = c[0].find_last_not_of(' ');  // the name column is padded with blanks
    out.push_back(LoadedPlugin{c[0].substr(0, end == std::string::npos ? 0 : end + 1), c[1], c[2], c[3]});
  }
  return out;
}

std::vector<std::string> registered_protocols(const Run& run) {
  std::vector<std::string> out;
  for (auto& line : tshark_lines(run, {"-G", "protocols"})) {
    const std::vector<std::string> c = split(line, '\t');
    // Needs the three columns used below; further ones are dropped.
    if (c.size() < 3) continue;
    out.push_back(c[0] + "\t" + c[1] + "\t" + c[2]);
  }
  return out;
}

// Returns the first match, or null. The pointer refers into the caller's vector, so that vector
// must stay alive and unchanged while it is used; do not pass a temporary.
const Registered* find_registered(const std::vector<Registered>& all, std::string_view abbrev) {
  for (auto& r : all) {
    if (r.abbrev == abbrev) return &r;
  }
  return nullptr;
}

}  // namespace its::test
