#pragma once

#include "app/ui/tk/widget.h"

namespace ostrac {

// A vertically scrolling container: build into content(); it scrolls with the scrollbar and,
// while the pointer is over it, with the mouse wheel. Screens derive from it; dialogs hold one.
class ScrollableFrame {
 public:
  // Every option goes to the content frame (for example -padding 12), none to the container.
  explicit ScrollableFrame(const tk::Widget& parent, const tk::Options& content_options = {});
  // Destroys the container with everything built into it.
  virtual ~ScrollableFrame() = default;
  ScrollableFrame(const ScrollableFrame&) = delete;
  ScrollableFrame& operator=(const ScrollableFrame&) = delete;

  // The container, to be placed by the caller (pack, grid, notebook page).
  const tk::Widget& widget() const { return container_.get(); }
  const tk::Widget& content() const { return content_; }
  const tk::Canvas& canvas() const { return canvas_; }

  // Rows scrolled for a wheel delta: 120 per notch, a positive delta scrolls up, partial notches
  // are dropped (truncated toward zero).
  static int wheel_units(int delta);

 private:
  tk::OwnedWidget container_;
  tk::Canvas canvas_;
  tk::Widget content_;
};

}  // namespace ostrac
