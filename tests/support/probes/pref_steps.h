// Decoding after preference changes applied one at a time, as the preference dialog applies
// them: through the test-only plug-in of pref_steps.cc (PREF_STEPS_PLUGIN names its file).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

#ifndef PREF_STEPS_PLUGIN
#error "PREF_STEPS_PLUGIN must name the preference steps plug-in"
#endif

namespace its::test {

// `steps`: "name:value" changes separated by ';', applied in this order before the first packet.
inline Decoded decode_after_pref_steps(const std::vector<Bytes>& frames, Run run, const std::string& steps) {
  run.plugin_files.push_back(PREF_STEPS_PLUGIN);
  struct Variable {
    explicit Variable(const std::string& value) { setenv("ITS_PREF_STEPS", value.c_str(), 1); }
    ~Variable() { unsetenv("ITS_PREF_STEPS"); }
  } variable(steps);
  return decode(frames, run);
}

}  // namespace its::test
