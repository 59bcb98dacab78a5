#pragma once

#include <string>

#include "app/ui/tk/widget.h"

namespace ostrac {

struct ModalSpec {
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
  ModalWindow(const tk::Widget& opener, const ModalSpec& spec);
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

}  // namespace ostrac
