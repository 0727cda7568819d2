/*
 * Builds a throwaway HOME whose lifetime is that of the TempHome object: the constructor creates
 * the folder chain and copies the plug-ins in, and the destructor deletes it all.
 */
#include "private_home.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#ifndef ITS_PLUGIN_VERSION_DIR
#error "ITS_PLUGIN_VERSION_DIR must name the host's plug-in folder version"
#endif

namespace fs = std::filesystem;

namespace its::test::detail {

TempHome::TempHome(const std::vector<std::string>& plugin_files) {
  // mkdtemp() replaces the X's in place, so this must be a writable array.
  char tmpl[] = "/tmp/its-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  home_ = tmpl;
  chmod(home_.c_str(), 0777);  // tshark, running as another user, may create ~/.config
  fs::path dir = home_;
  for (const char* part : {".local", "lib", "wireshark", "plugins", ITS_PLUGIN_VERSION_DIR, "epan"}) {
    dir /= part;
    fs::create_directory(dir);
    // An explicit chmod, because the umask can narrow the mode of a new folder.
    chmod(dir.c_str(), 0755);
  }
  for (auto& f : plugin_files) {
    // Only the base name is kept, so of two files with the same name the later one wins.
    fs::path target = dir / fs::path(f).filename();
    fs::copy_file(f, target, fs::copy_options::overwrite_existing);
    chmod(target.c_str(), 0644);
  }
}

TempHome::~TempHome() {
  if (std::getenv("ITS_KEEP_TMP")) {
    std::fprintf(stderr, "[its harness] kept %s\n", home_.c_str());
    return;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(home_, ec);
}

}  // namespace its::test::detail
