#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/private_cupsd.h"
#include "tests/support/socket_sink.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::testing {

// A private cupsd that this process's CUPS clients use while the session lasts: CUPS_SERVER,
// CUPS_SERVERROOT and HOME point into it, LPDEST and PRINTER are unset, and its raw queue
// "Receipt" prints into sink(). A test suite keeps one from SetUpTestSuite to TearDownTestSuite.
class CupsSession {
 public:
  // Throws CupsdUnavailable when cupsd cannot be started here.
  CupsSession();
  // Gives back the environment and makes CUPS look the server up afresh.
  ~CupsSession();
  CupsSession(const CupsSession&) = delete;
  CupsSession& operator=(const CupsSession&) = delete;

  // A started session, or nothing with `why_not` telling the reason.
  static std::unique_ptr<CupsSession> start(std::string& why_not);

  PrivateCupsd& cupsd() const { return *cupsd_; }
  SocketSink& sink() const { return *sink_; }

 private:
  std::unique_ptr<PrivateCupsd> cupsd_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<SocketSink> sink_;
};

}  // namespace ostrac::testing
