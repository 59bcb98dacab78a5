#pragma once

#include <tcl.h>

#include <functional>
#include <memory>

namespace ostrac::tk {

// Hands closures from worker threads to the UI thread: each post queues a Tcl event on the UI
// thread (Tcl_ThreadQueueEvent + Tcl_ThreadAlert), and the UI thread's event loop runs the
// closures in the order they were posted. Workers never touch Tcl otherwise.
class UiThread {
 public:
  // The thread-safe posting side; copies may be handed to workers.
  class Poster {
   public:
    // Safe from any thread. Never blocks on the UI thread.
    void post(std::function<void()> fn) const;

    struct Shared;

   private:
    friend class UiThread;
    explicit Poster(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
  };

  // Created on the UI thread: closures run on the thread that created it.
  UiThread();
  // Closures posted but not yet run are dropped from here on, so none runs against a gone owner.
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  Poster poster() const { return Poster(shared_); }

 private:
  std::shared_ptr<Poster::Shared> shared_;
};

// Releases what Tcl keeps per thread when a worker that posted to the UI thread ends.
class WorkerThreadScope {
 public:
  WorkerThreadScope() = default;
  ~WorkerThreadScope() { Tcl_FinalizeThread(); }
  WorkerThreadScope(const WorkerThreadScope&) = delete;
  WorkerThreadScope& operator=(const WorkerThreadScope&) = delete;
};

}  // namespace ostrac::tk
