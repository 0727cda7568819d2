/*
 * Maps a Run to the plug-in files to install, using the build folder and name list compiled in as
 * macros. Every path is checked for existence here, so a missing plug-in is reported by name
 * before a home folder is made for tshark.
 */
#include "plugin_set.h"

#include <filesystem>
#include <stdexcept>

#include "text.h"

#ifndef ITS_PLUGIN_BUILD_DIR
#error "ITS_PLUGIN_BUILD_DIR must name the folder the plug-ins are built into"
#endif
#ifndef ITS_PLUGIN_NAMES
#define ITS_PLUGIN_NAMES ""
#endif
#ifndef ITS_PROBE_PLUGIN
#define ITS_PROBE_PLUGIN ""
#endif

namespace fs = std::filesystem;

namespace its::test {

std::string plugin_build_dir() { return ITS_PLUGIN_BUILD_DIR; }

std::vector<std::string> built_plugins() {
  std::vector<std::string> names;
  for (auto& n : split(ITS_PLUGIN_NAMES, ',')) {
    // split() yields an empty field for an empty list or a doubled comma, which would otherwise
    // become a file named ".so".
    if (!n.empty()) names.push_back(n);
  }
  return names;
}

std::string probe_plugin_path() { return ITS_PROBE_PLUGIN; }

namespace detail {

std::vector<std::string> plugin_paths(const Run& run) {
  std::vector<std::string> names = run.plugins;
  // An empty list means the default set unless exact is set; then only plugin_files are installed.
  if (names.empty() && !run.exact) {
    for (auto& n : built_plugins()) {
      if (n != "veka") names.push_back(n);
    }
  }
  std::vector<std::string> paths;
  for (auto& n : names) {
    fs::path p = fs::path(plugin_build_dir()) / (n + ".so");
    if (!fs::exists(p)) {
      throw std::runtime_error("plug-in \"" + n + "\" is not built: " + p.string() + " missing");
    }
    paths.push_back(p.string());
  }
  for (auto& f : run.plugin_files) {
    if (!fs::exists(f)) throw std::runtime_error("plug-in file missing: " + f);
    paths.push_back(f);
  }
  return paths;
}

}  // namespace detail

}  // namespace its::test
