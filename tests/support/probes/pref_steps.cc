// Test-only plug-in that changes preferences the way the preference dialog does: before the
// first packet it sets each "name:value" of the environment variable ITS_PREF_STEPS (separated
// by ';') in turn and applies it at once, so every hand-off concerned runs once per step.
// tshark's own -o options are all set first and applied together, in one hand-off.
#include <cstdio>
#include <cstdlib>

#include <epan/packet.h>
#include <epan/prefs.h>

#include "common/plugin_frame.h"

namespace {

void apply_steps() {
  static bool applied = false;
  const char *steps = std::getenv("ITS_PREF_STEPS");
  if (applied || steps == nullptr) {
    return;
  }
  applied = true;
  gchar **each = g_strsplit(steps, ";", -1);
  for (gchar **step = each; *step != nullptr; ++step) {
    char *error = nullptr;
    if (prefs_set_pref(*step, &error) != PREFS_SET_OK) {
      std::fprintf(stderr, "pref_steps: cannot set %s%s%s\n", *step, error ? ": " : "", error ? error : "");
      g_free(error);
      continue;
    }
    prefs_apply_all();
  }
  g_strfreev(each);
}

void register_steps() { register_init_routine(apply_steps); }

void handoff_nothing() {}

}  // namespace

ITS_PLUGIN_FRAME("0.0.1", register_steps, handoff_nothing)
