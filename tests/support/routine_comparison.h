// A PER routine of ours against the host's through a probe plug-in that runs one or the other
// on the same bits (a preference of the probe picks ours): every pass must print the same.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace its::test {

// What a tshark pass prints, without the lines that name the file or the time of the run.
inline std::string printed(const Run &run, const std::vector<std::string> &args, const std::vector<Bytes> &frames) {
  const Output out = tshark_raw(run, args, frames);
  EXPECT_EQ(out.status, 0) << out.command << "\n" << out.err;
  EXPECT_EQ(out.err, "") << out.command;
  std::string kept;
  for (const std::string &line : split(out.out, '\n')) {
    if (line.find("<pdml version=") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

// The lines around the first one where `ours` and `host` differ (whole prints are too long for
// the test's own diff).
inline std::string first_difference(const std::string &ours, const std::string &host) {
  const std::vector<std::string> a = split(ours, '\n'), b = split(host, '\n');
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::string text = "first difference at line " + std::to_string(i + 1) + "\n";
  for (size_t j = i > 8 ? i - 8 : 0; j < i + 4; ++j) {
    text += (j < a.size() ? "ours: " + a[j] : "ours: <end>") + "\n";
    text += (j < b.size() ? "host: " + b[j] : "host: <end>") + "\n";
  }
  return text;
}

// The passes every comparison makes ({pcap} for the capture), then `own`: the probe's filters.
inline std::vector<std::vector<std::string>> passes_and(const std::vector<std::vector<std::string>> &own) {
  std::vector<std::vector<std::string>> passes = {
      {"-r", "{pcap}", "-T", "pdml"},
      {"-r", "{pcap}", "-T", "pdml", "-o", "per.display_internal_per_fields:TRUE"},
      {"-r", "{pcap}", "-V", "-x"},
      {"-r", "{pcap}", "-2", "-V", "-x"},
      {"-r", "{pcap}", "-T", "json", "-x"},
      {"-r", "{pcap}", "-x"},
      {"-r", "{pcap}", "-Y", "frame", "-x"},
  };
  passes.insert(passes.end(), own.begin(), own.end());
  return passes;
}

// Each pass ({pcap} for the capture) over `frames`, through the probe plug-in `probe` with the
// host's routine and with ours (`-o <ours_preference>:TRUE`), the frames captured up to
// `snaplen` bytes (0: whole).
inline void expect_prints_alike(const std::string &probe, const std::string &ours_preference, size_t snaplen,
                                const std::vector<std::vector<std::string>> &passes,
                                const std::vector<Bytes> &frames) {
  RunOptions host;
  host.exact = true;
  host.plugin_files = {probe};
  host.snaplen = snaplen;
  Run ours = host;
  ours.args = {"-o", ours_preference + ":TRUE"};
  for (const auto &pass : passes) {
    SCOPED_TRACE(pass[2] + " " + pass[3]);
    const std::string by_ours = printed(ours, pass, frames), by_host = printed(host, pass, frames);
    EXPECT_TRUE(by_ours == by_host) << first_difference(by_ours, by_host);
  }
}

}  // namespace its::test
