/*
 * Runs a stored closure once from Tcl's event loop, either after a delay or when idle. Each start
 * cancels any pending run first, then registers a static trampoline with this as client data; the
 * trampoline clears its pending mark and calls run.
 */
#include "app/ui/tk/timer.h"

#include <utility>

#include "app/ui/tk/interpreter.h"

namespace ostrac::tk {

void Timer::start(int delay_ms, std::function<void()> fn) {
  cancel();
  fn_ = std::move(fn);
  token_ = Tcl_CreateTimerHandler(delay_ms, &Timer::fire, this);
}

void Timer::start_when_idle(std::function<void()> fn) {
  cancel();
  fn_ = std::move(fn);
  idle_ = true;
  Tcl_DoWhenIdle(&Timer::fire_idle, this);
}

void Timer::cancel() {
  if (token_) Tcl_DeleteTimerHandler(token_);
  if (idle_) Tcl_CancelIdleCall(&Timer::fire_idle, this);
  token_ = nullptr;
  idle_ = false;
  fn_ = nullptr;
}

void Timer::fire(ClientData data) {
  auto* self = static_cast<Timer*>(data);
  // Cleared first, so a restart inside the callback never deletes a spent token.
  self->token_ = nullptr;
  self->run();
}

void Timer::fire_idle(ClientData data) {
  auto* self = static_cast<Timer*>(data);
  self->idle_ = false;
  self->run();
}

void Timer::run() {
  // Moved out first: the callback may restart this timer with a new function.
  std::function<void()> fn = std::move(fn_);
  fn_ = nullptr;
  try {
    if (fn) fn();
  } catch (...) {
    report_unexpected_error("a timer");
  }
}

}  // namespace ostrac::tk
