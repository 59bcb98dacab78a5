#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/temp_data_dir.h"

namespace ostrac::testing {

// cupsd could not be started here; the text says why.
class CupsdUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A CUPS scheduler of its own: configuration, state, cache, spool, logs and its local socket
// all live in a temporary folder, nothing under /etc or /var is used, and it runs in the
// foreground as our child until it is stopped by its pid.
class PrivateCupsd {
 public:
  // Starts cupsd and waits until it answers on its socket. Throws CupsdUnavailable.
  PrivateCupsd();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Where clients reach it (the value for CUPS_SERVER).
  const std::filesystem::path& socket_path() const { return socket_path_; }
  // Its configuration folder, which is also where a client run as root reads lpoptions
  // (the value for CUPS_SERVERROOT).
  const std::filesystem::path& server_root() const { return server_root_; }

  // Adds an enabled raw queue, through IPP as lpadmin would. Throws std::runtime_error.
  void add_raw_queue(const std::string& name, const std::string& device_uri);
  void set_default(const std::string& name);

  // The scheduler's error log and its own standard error, for failure messages.
  std::string logs() const;

 private:
  void write_configuration();
  void wait_until_ready();
  void stop();

  TempDir dir_;
  std::filesystem::path server_root_;
  std::filesystem::path socket_path_;
  pid_t pid_ = -1;
};

}  // namespace ostrac::testing
