#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ostrac::testing {

// A raw printer port on 127.0.0.1: accepts connections one by one and keeps the bytes of
// each, read to the end, as one received job.
class SocketSink {
 public:
  SocketSink();
  ~SocketSink();
  SocketSink(const SocketSink&) = delete;
  SocketSink& operator=(const SocketSink&) = delete;

  int port() const { return port_; }
  // The bytes of the next connection, once its sender has finished; null on time-out.
  std::optional<std::string> next_job(std::chrono::milliseconds timeout);

 private:
  void serve();
  std::optional<std::string> receive(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable received_;
  std::deque<std::string> jobs_;
  std::thread thread_;
};

}  // namespace ostrac::testing
