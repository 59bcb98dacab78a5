#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ui/tk/widget.h"

namespace ostrac {

struct ModalOptions {
  std::string title;
  int width = 0;  // starting size; 0 leaves Tk's natural size
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// The top-level window of a modal dialog. It is transient for the opener's top-level window; the
// constructor returns at once; the application's input grab is taken once the window is mapped
// (on X11 a grab on an unmapped window fails) and released when it is destroyed, and focus then
// returns to the opener. Message boxes of the dialog pass path() as their owner.
//
// A dialog object holds one, builds into window(), and keeps itself alive with
// Interpreter::keep_until_destroyed(window().path(), ...).
class ModalWindow {
 public:
  ModalWindow(const tk::Widget& opener, const ModalOptions& options);
  ~ModalWindow();  // destroys the window if it still exists
  ModalWindow(const ModalWindow&) = delete;
  ModalWindow& operator=(const ModalWindow&) = delete;

  const tk::Widget& window() const { return window_.get(); }
  const std::string& path() const { return window_.get().path(); }
  // Destroys the window (releasing the grab); safe to call more than once.
  void close() const;

 private:
  tk::OwnedWidget window_;
};

// How a dialog nobody keeps is tied to the widget that opened it (its owner): the dialog lives
// until its window is closed, the window closes with the owner, and `on_saved` (if any) runs after
// a save once the window is gone, never for an owner that is gone.
class OwnerLink {
 public:
  explicit OwnerLink(std::function<void()> on_saved = {}) : on_saved_(std::move(on_saved)) {}

  // From the dialog's open(): `dialog` holds both `modal` and this link.
  void keep_open(const tk::Widget& owner, const ModalWindow& modal, std::shared_ptr<void> dialog);
  // Closes the window, then tells the owner.
  void close_then_notify(const ModalWindow& modal) const;

 private:
  std::function<void()> on_saved_;
};

}  // namespace ostrac
