#pragma once

#include <tcl.h>

namespace ostrac {

// The main window: the application's only Tk root window.
class AppWindow {
 public:
  AppWindow();
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Tk's event loop; returns when the window has been closed.
  void mainloop();

 private:
  Tcl_Interp* interp_;
};

}  // namespace ostrac
