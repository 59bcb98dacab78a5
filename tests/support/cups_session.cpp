/*
 * Starts a private cupsd, points this process's CUPS environment at it, and adds a raw queue that
 * prints to a local socket sink. The steps run in order: the environment is set first, then
 * cupsSetServer(nullptr) makes CUPS read it afresh. The queue is added last, after the sink
 * exists, so its port is known.
 */
#include "tests/support/cups_session.h"

#include <cups/cups.h>

namespace ostrac::testing {

CupsSession::CupsSession() : cupsd_(std::make_unique<PrivateCupsd>()) {
  env_.push_back(std::make_unique<ScopedEnv>("CUPS_SERVER", cupsd_->socket_path().c_str()));
  env_.push_back(std::make_unique<ScopedEnv>("CUPS_SERVERROOT", cupsd_->server_root().c_str()));
  env_.push_back(std::make_unique<ScopedEnv>("HOME", cupsd_->server_root().c_str()));
  env_.push_back(std::make_unique<ScopedEnv>("LPDEST", nullptr));
  env_.push_back(std::make_unique<ScopedEnv>("PRINTER", nullptr));
  cupsSetServer(nullptr);  // forget any server this thread looked up before

  sink_ = std::make_unique<SocketSink>();
  cupsd_->add_raw_queue("Receipt", "socket://127.0.0.1:" + std::to_string(sink_->port()));
}

CupsSession::~CupsSession() {
  // Teardown runs in reverse. The sink and cupsd stop before the environment variables are
  // restored, and then CUPS drops the private server.
  sink_.reset();
  cupsd_.reset();
  env_.clear();
  cupsSetServer(nullptr);
}

std::unique_ptr<CupsSession> CupsSession::start(std::string& why_not) {
  try {
    return std::make_unique<CupsSession>();
  } catch (const CupsdUnavailable& e) {
    why_not = e.what();
    return nullptr;
  }
}

}  // namespace ostrac::testing
