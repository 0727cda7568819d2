// Decoding after preference changes applied one at a time, as the preference dialog applies
// them: through the test-only plug-in of pref_steps.cc (PREF_STEPS_PLUGIN names its file).
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

#ifndef PREF_STEPS_PLUGIN
#error "PREF_STEPS_PLUGIN must name the preference steps plug-in"
#endif

namespace its::test {

namespace detail {

// `steps`: "name:value" changes separated by ';', applied in this order before the first packet.
struct PrefSteps {
  explicit PrefSteps(const std::string& steps) { setenv("ITS_PREF_STEPS", steps.c_str(), 1); }
  ~PrefSteps() { unsetenv("ITS_PREF_STEPS"); }
};

inline Run with_pref_steps(Run run) {
  run.plugin_files.push_back(PREF_STEPS_PLUGIN);
  return run;
}

}  // namespace detail

inline Decoded decode_after_pref_steps(const std::vector<Bytes>& frames, Run run, const std::string& steps) {
  const detail::PrefSteps variable(steps);
  return decode(frames, detail::with_pref_steps(std::move(run)));
}

inline Decoded decode_after_pref_steps(const NamedFrames& frames, Run run, const std::string& steps) {
  const detail::PrefSteps variable(steps);
  return decode_named(frames, detail::with_pref_steps(std::move(run)));
}

}  // namespace its::test
