#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/ui/app_window.h"
#include "app/ui/tk/timer.h"

namespace {

// Ends the process at once. A sync or refresh worker may still be running, so no destructor
// (of the window, the database connection or any static) may run under it.
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int main() {
  try {
    ostrac::AppWindow window;
    // Test-only: the start-up benchmark closes the window once the loop is first idle.
    ostrac::tk::Timer close_when_idle;
    if (const char* flag = std::getenv("PALVANE_EXIT_AFTER_FIRST_IDLE"); flag && *flag == '1') {
      close_when_idle.start_when_idle([&window] { window.root().destroy(); });
    }
    window.mainloop();
    end_process(EXIT_SUCCESS);
  } catch (const std::exception& error) {
    std::cerr << "palvane-ostrac: " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "palvane-ostrac: unexpected failure" << std::endl;
  }
  end_process(EXIT_FAILURE);
}
