#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/ui/app_window.h"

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
    window.mainloop();
    end_process(EXIT_SUCCESS);
  } catch (const std::exception& error) {
    std::cerr << "palvane-ostrac: " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "palvane-ostrac: unexpected failure" << std::endl;
  }
  end_process(EXIT_FAILURE);
}
