#include "app/ui/widgets/modal_window.h"

#include <memory>

#include "app/ui/tk/timer.h"

namespace ostrac {
namespace {

constexpr int GRAB_RETRY_MS = 50;
constexpr int GRAB_ATTEMPTS = 40;

struct GrabState {
  tk::Interpreter* interp;
  std::string window;
  std::string opener;
  std::string previous_grab;  // the grab this window took over, given back when it closes
  bool grabbed = false;
  int attempts = 0;
  tk::Timer retry;
};

bool window_exists(tk::Interpreter& interp, const std::string& path) {
  if (path.empty()) return false;
  try {
    return interp.call({"winfo", "exists", path}).str() == "1";
  } catch (const tk::TclError&) {
    return false;
  }
}

// Another window's grab (a message box of the opener) may still be on; try again shortly.
void take_grab(const std::shared_ptr<GrabState>& state) {
  tk::Interpreter& interp = *state->interp;
  if (state->grabbed || !window_exists(interp, state->window)) return;
  const std::string current = interp.call({"grab", "current"}).str();
  if (interp.try_call({"grab", "set", state->window})) {
    state->grabbed = true;
    if (current != state->window) state->previous_grab = current;
    return;
  }
  if (++state->attempts >= GRAB_ATTEMPTS) return;
  std::weak_ptr<GrabState> weak = state;
  state->retry.start(GRAB_RETRY_MS, [weak] {
    if (auto alive = weak.lock()) take_grab(alive);
  });
}

void give_back(GrabState& state) {
  state.retry.cancel();
  tk::Interpreter& interp = *state.interp;
  if (!window_exists(interp, ".")) return;
  if (state.grabbed && window_exists(interp, state.previous_grab)) {
    interp.try_call({"grab", "set", state.previous_grab});
  } else if (state.grabbed) {
    interp.try_call({"grab", "release", state.window});
  }
  if (window_exists(interp, state.opener)) interp.try_call({"focus", state.opener});
}

}  // namespace

ModalWindow::ModalWindow(const tk::Widget& opener, const ModalOptions& options)
    : window_(tk::toplevel(tk::Widget(opener.interp(), opener.interp().call({"winfo", "toplevel", opener.path()}).str()))) {
  tk::Interpreter& interp = opener.interp();
  const tk::Widget& top = window_.get();
  const std::string opener_top = interp.call({"winfo", "toplevel", opener.path()}).str();
  interp.call({"wm", "title", top.path(), options.title});
  // A transient of a withdrawn window would stay hidden with it.
  if (tk::Widget(interp, opener_top).is_mapped()) interp.call({"wm", "transient", top.path(), opener_top});
  if (options.width > 0 && options.height > 0) {
    interp.call({"wm", "geometry", top.path(), std::to_string(options.width) + "x" + std::to_string(options.height)});
  }
  if (options.min_width > 0 || options.min_height > 0) {
    interp.call({"wm", "minsize", top.path(), options.min_width, options.min_height});
  }

  auto state = std::make_shared<GrabState>();
  state->interp = &interp;
  state->window = top.path();
  state->opener = opener.path();
  // On X11 a grab on an unmapped window fails, so it waits for the window's own <Map>
  // (children's <Map> events reach this binding too, through the toplevel's bind tag).
  top.bind(
      "<Map>",
      [state](tk::Call& call) {
        if (call.str(0) == state->window) take_grab(state);
      },
      {"%W"});
  interp.on_destroy(top.path(), [state] { give_back(*state); });
}

ModalWindow::~ModalWindow() = default;

void ModalWindow::close() const {
  if (window_->exists()) window_->destroy();
}

void OwnerLink::keep_open(const tk::Widget& owner, const ModalWindow& modal, std::shared_ptr<void> dialog) {
  tk::Interpreter& interp = owner.interp();
  interp.keep_until_destroyed(modal.path(), dialog);
  // The owner's reload must never run for an owner that is gone.
  interp.on_destroy(owner.path(), [this, &modal, weak = std::weak_ptr<void>(dialog)] {
    if (const auto alive = weak.lock()) {
      // Also while a box of the save is open: the save goes on once it is answered.
      on_saved_ = nullptr;
      modal.close();
    }
  });
}

void OwnerLink::close_then_notify(const ModalWindow& modal) const {
  // The dialog outlives this callback (it is released at the next idle moment). A copy, because
  // on_saved may destroy the owner, which clears on_saved_.
  const std::function<void()> on_saved = on_saved_;
  modal.close();
  if (on_saved) on_saved();
}

}  // namespace ostrac
