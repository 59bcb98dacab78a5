#pragma once

#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"

namespace ostrac {

// The "Dashboard" tab: six figure cards over the whole local database, read afresh on refresh().
class DashboardScreen : public ScrollableFrame {
 public:
  explicit DashboardScreen(const tk::Widget& parent);

  // Replaces the six cards with fresh figures. A database error passes to the caller and leaves
  // the card grid empty.
  void refresh();

  const tk::Widget& grid_frame() const { return grid_frame_; }

 private:
  void build();

  tk::Widget grid_frame_;
};

}  // namespace ostrac
