#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/ui/tk/ui_thread.h"

namespace ostrac::tk {

// Runs `work()` on a new detached thread and hands its result to `done(result)` on the UI thread.
// When `work` throws, or its result cannot be handed over, `failed()` runs on the UI thread
// instead, so a busy state always ends; the exception then takes the path of every unexpected
// error (stderr and an "Error" box). Returns false, having called nothing, when no thread can start.
// `work` must not touch Tcl; it may post further closures (progress) through its own Poster copy.
template <class Work, class Done>
bool run_in_background(const UiThread::Poster& poster, Work work, Done done, std::function<void()> failed) {
  using Result = std::invoke_result_t<Work&>;
  auto job = [poster, work = std::move(work), done = std::move(done), failed = std::move(failed)]() mutable {
    const WorkerThreadScope tcl_thread;
    std::exception_ptr error;
    try {
      auto result = std::make_shared<Result>(work());
      poster.post([done, result]() mutable { done(std::move(*result)); });
      return;
    } catch (...) {
      error = std::current_exception();
    }
    try {
      poster.post([failed, error] {
        failed();
        std::rethrow_exception(error);
      });
    } catch (...) {
      // Nothing can reach the UI thread any more (out of memory); the process is failing anyway.
    }
  };
  try {
    std::thread(std::move(job)).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace ostrac::tk
