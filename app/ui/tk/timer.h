#pragma once

#include <tcl.h>

#include <functional>

namespace ostrac::tk {

// A one-shot timer of the event loop (Tcl's "after"), cancelled when the object goes. Starting it
// again replaces a pending run; the callback may start its own timer again.
class Timer {
 public:
  Timer() = default;
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void start(int delay_ms, std::function<void()> fn);
  // Runs fn once the event loop has nothing else to do ("after idle").
  void start_when_idle(std::function<void()> fn);
  void cancel();
  bool pending() const { return token_ != nullptr || idle_; }

 private:
  static void fire(ClientData data);
  static void fire_idle(ClientData data);
  void run();

  Tcl_TimerToken token_ = nullptr;
  bool idle_ = false;
  std::function<void()> fn_;
};

}  // namespace ostrac::tk
