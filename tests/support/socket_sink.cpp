/*
 * Runs a TCP listener on a loopback port the kernel picks, with a background thread that accepts
 * one connection at a time, reads it to end of file and queues the bytes as one job. next_job
 * takes jobs from that queue under the mutex, woken through the condition variable. The stopping
 * flag is checked between 50 ms polls, so the destructor can end the thread within about one poll
 * before closing the listener.
 */
#include "tests/support/socket_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ostrac::testing {
namespace {

constexpr int POLL_MS = 50;

bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, POLL_MS) > 0;
}

}  // namespace

SocketSink::SocketSink() {
  // Port 0 lets the kernel choose a free port; getsockname then reads back which one it chose.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(listener_);
    throw std::runtime_error("listening on 127.0.0.1 failed: " + reason);
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listener_ and port_ are set.
  thread_ = std::thread([this] { serve(); });
}

SocketSink::~SocketSink() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::optional<std::string> SocketSink::next_job(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wakeups; a job already queued is returned at once.
  if (!received_.wait_for(lock, timeout, [this] { return !jobs_.empty(); })) return std::nullopt;
  std::string job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

void SocketSink::serve() {
  while (!stopping_) {
    if (!wait_readable(listener_)) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Each connection is read to completion before the next accept, so senders are served in turn;
    // a connection ended by a read error is dropped, not queued.
    std::optional<std::string> bytes = receive(connection);
    ::close(connection);
    if (!bytes) continue;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(*bytes));
    }
    received_.notify_all();
  }
}

std::optional<std::string> SocketSink::receive(int connection) {
  std::string bytes;
  char buffer[4096];
  while (!stopping_) {
    if (!wait_readable(connection)) continue;
    const ssize_t n = ::read(connection, buffer, sizeof buffer);
    // Zero means the sender closed its end: the job is complete, and a connection that sent
    // nothing gives an empty job.
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // Stopping in mid-connection throws the partial bytes away.
  return std::nullopt;
}

}  // namespace ostrac::testing
