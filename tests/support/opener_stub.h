#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/temp_data_dir.h"

namespace ostrac::testing {

// An "xdg-open" first on PATH that records each path it is asked to open, one per line.
class OpenerStub {
 public:
  OpenerStub();
  // The paths opened so far, after waiting up to `timeout` for at least `count` of them.
  std::vector<std::string> wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  TempDir dir_;
  ScopedEnv path_;
};

}  // namespace ostrac::testing
