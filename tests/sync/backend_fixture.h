#pragma once

#include <chrono>

#include "app/api/client.h"
#include "app/db/database.h"
#include "tests/support/temp_data_dir.h"
#include "tests/sync/substitute_backend.h"

namespace ostrac::testing {

// A fresh data folder whose settings point the client at a running substitute backend.
class BackendTest : public DataDirTest {
 protected:
  BackendTest() {
    database::set_config("api_base_url", backend.base_url());
    database::set_config("api_token", SubstituteBackend::TOKEN);
  }
  ~BackendTest() override { client::set_request_timeout(std::chrono::seconds(client::REQUEST_TIMEOUT_SECONDS)); }

  SubstituteBackend backend;
};

}  // namespace ostrac::testing
