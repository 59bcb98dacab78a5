#pragma once

#include <memory>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::testing {

// An Xvfb of the test's own, set as DISPLAY while the object lives, so that what the test
// looks for or closes on the screen can only be its own program's windows.
class PrivateDisplay {
 public:
  PrivateDisplay();
  // Ends the server so that it removes its lock file and socket: killed outright, it leaves
  // them behind, and every display number they hold stays taken for later tests.
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ScopedEnv> env_;
};

}  // namespace ostrac::testing
