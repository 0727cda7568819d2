// The plug-ins of the build, and the set of them a run installs.
#pragma once

#include <string>
#include <vector>

#include "run.h"

namespace its::test {

std::string plugin_build_dir();                 // where its_add_plugin() puts the .so files
std::vector<std::string> built_plugins();       // names of every plug-in target of the build
std::string probe_plugin_path();                // the harness's own probe plug-in (harness self-tests)

namespace detail {
// The .so files a run installs: the named plug-ins of the build (or all but "veka") and its extra files.
std::vector<std::string> plugin_paths(const Run& run);
}  // namespace detail

}  // namespace its::test
