#include <iostream>

#include "app/ui/app_window.h"

int main() {
  try {
    ostrac::AppWindow window;
    window.mainloop();
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "palvane-ostrac: " << error.what() << '\n';
  } catch (...) {
    std::cerr << "palvane-ostrac: unexpected failure\n";
  }
  return 1;
}
