#include "app/ui/tk/ui_thread.h"

#include <new>
#include <utility>

#include "app/ui/tk/interpreter.h"

namespace ostrac::tk {

struct UiThread::Poster::Shared {
  Tcl_ThreadId thread;
  bool open = true;  // read and written on the UI thread only
};

namespace {

struct Posted {
  std::shared_ptr<UiThread::Poster::Shared> shared;
  std::function<void()> fn;
};

// Tcl frees the event itself (ckfree); the payload is ours.
struct PostedEvent {
  Tcl_Event header;
  Posted* posted;
};

int run_posted(Tcl_Event* event, int flags) {
  // Like a zero-delay timer: wait for a pass of the loop that handles timers.
  if (!(flags & TCL_TIMER_EVENTS)) return 0;
  std::unique_ptr<Posted> posted(reinterpret_cast<PostedEvent*>(event)->posted);
  if (!posted->shared->open) return 1;
  try {
    posted->fn();
  } catch (...) {
    report_unexpected_error("a closure posted to the UI thread");
  }
  return 1;
}

}  // namespace

void UiThread::Poster::post(std::function<void()> fn) const {
  auto posted = std::make_unique<Posted>(Posted{shared_, std::move(fn)});
  auto* event = static_cast<PostedEvent*>(static_cast<void*>(Tcl_Alloc(sizeof(PostedEvent))));
  event->header.proc = &run_posted;
  event->header.nextPtr = nullptr;
  event->posted = posted.release();
  Tcl_ThreadQueueEvent(shared_->thread, &event->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(shared_->thread);
}

UiThread::UiThread() : shared_(std::make_shared<Poster::Shared>(Poster::Shared{Tcl_GetCurrentThread()})) {}

UiThread::~UiThread() { shared_->open = false; }

}  // namespace ostrac::tk
