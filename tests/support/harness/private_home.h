// A fresh HOME for one set of tshark runs, with the plug-ins in its personal plug-in folder:
// tshark, run by another user when the tests run as root, reads no one else's settings.
#pragma once

#include <string>
#include <vector>

namespace its::test::detail {

class TempHome {
 public:
  explicit TempHome(const std::vector<std::string>& plugin_files);
  ~TempHome();  // removes the folder, unless ITS_KEEP_TMP is set
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return home_; }
  std::string file(const std::string& name) const { return home_ + "/" + name; }

 private:
  std::string home_;
};

}  // namespace its::test::detail
