// The exports through which the host finds, registers and binds one plug-in.
//
// Every plug-in of the suite expands ITS_PLUGIN_FRAME once with its version text and
// its registration and hand-off routines. The host of this release reads
// plugin_version / plugin_want_major / plugin_want_minor and calls plugin_register,
// which hands both routines over through proto_register_plugin; `version` and
// plugin_reg_handoff are exported as well under their historical names. A plug-in with
// statistics expands ITS_PLUGIN_FRAME_WITH_TAPS instead, which also hands the host, through
// tap_register_plugin, the routine that registers its statistics.
//
// Hosts from 4.2 on also ask plugin_describe what the plug-in is: a dissector (a plug-in of
// the host's "epan" kind without a description is listed with the type "unknown").
//
// The version text is ITS_PLUGIN_VERSION, which its_add_plugin defines from
// cmake/Versions.cmake; a literal given instead must equal it, so the number the host
// shows is always the one the packages were built with. (Test-only plug-ins, built
// without its_add_plugin, give any literal.)
#pragma once

#include <epan/proto.h>
#include <epan/tap.h>
#include <cstdint>
#include <ws_symbol_export.h>
#include <ws_version.h>

#include "common/host_compat.h"

namespace its_frame {
constexpr bool same_text(const char *a, const char *b) {
  return *a == *b && (*a == '\0' || same_text(a + 1, b + 1));
}
}  // namespace its_frame

#ifdef ITS_PLUGIN_VERSION
#define ITS_PLUGIN_VERSION_CHECK(version_text)                                 \
  static_assert(its_frame::same_text(version_text, ITS_PLUGIN_VERSION),        \
                "plug-in version differs from cmake/Versions.cmake");
#else
#define ITS_PLUGIN_VERSION_CHECK(version_text)
#endif

#define ITS_PLUGIN_FRAME(version_text, register_routine, handoff_routine)      \
  ITS_PLUGIN_FRAME_BODY(version_text, register_routine, handoff_routine, )

// A plug-in with statistics also hands over the routine that registers its statistics trees
// and -z arguments; the host calls it once every protocol and tap is registered.
#define ITS_PLUGIN_FRAME_WITH_TAPS(version_text, register_routine, handoff_routine, taps_routine) \
  ITS_PLUGIN_FRAME_BODY(version_text, register_routine, handoff_routine,       \
                        static tap_plugin taps;                                \
                        taps.register_tap_listener = taps_routine;             \
                        tap_register_plugin(&taps);)

#define ITS_PLUGIN_FRAME_BODY(version_text, register_routine, handoff_routine, more_registrations) \
  ITS_PLUGIN_VERSION_CHECK(version_text)                                       \
  extern "C" {                                                                 \
  extern WS_DLL_PUBLIC_DEF const char plugin_version[] = version_text;               \
  extern WS_DLL_PUBLIC_DEF const char version[] = version_text;                      \
  extern WS_DLL_PUBLIC_DEF const int plugin_want_major = WIRESHARK_VERSION_MAJOR;     \
  extern WS_DLL_PUBLIC_DEF const int plugin_want_minor = WIRESHARK_VERSION_MINOR;     \
  WS_DLL_PUBLIC_DEF void plugin_register(void);                                \
  WS_DLL_PUBLIC_DEF void plugin_reg_handoff(void);                             \
  void plugin_register(void) {                                                 \
    static proto_plugin plugin;                                                \
    plugin.register_protoinfo = register_routine;                              \
    plugin.register_handoff = handoff_routine;                                 \
    proto_register_plugin(&plugin);                                            \
    more_registrations                                                         \
  }                                                                            \
  void plugin_reg_handoff(void) { handoff_routine(); }                         \
  ITS_PLUGIN_DESCRIBED_AS_DISSECTOR                                            \
  }
