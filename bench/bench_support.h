#pragma once

#include <tcl.h>

#include <filesystem>
#include <functional>

#include "app/db/database.h"
#include "app/ui/tk/timer.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::bench {

// A data folder of its own for a whole benchmark run: PALVANE_DATA_DIR points at it while the
// object lasts. `seed` fills a fresh database there in one transaction; the connection is then
// closed, so the benchmarks open it as the program does.
class SeededDataDir {
 public:
  explicit SeededDataDir(const std::function<void()>& seed) : env_("PALVANE_DATA_DIR", dir_.path().c_str()) {
    database::close_connection();
    database::transaction([&](database::Connection&) { seed(); });
    database::close_connection();
  }
  ~SeededDataDir() { database::close_connection(); }
  SeededDataDir(const SeededDataDir&) = delete;
  SeededDataDir& operator=(const SeededDataDir&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv env_;
};

// Runs the event loop up to its next idle moment.
inline void until_idle() {
  bool idle = false;
  tk::Timer first_idle;
  first_idle.start_when_idle([&] { idle = true; });
  while (!idle) Tcl_DoOneEvent(0);
}

}  // namespace ostrac::bench
