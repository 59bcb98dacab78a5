#include "app/ui/app_window.h"

#include <tk.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/db/database.h"

namespace ostrac {
namespace {

// Runs one Tcl command built word by word; no word is ever parsed as script.
int eval_words(Tcl_Interp* interp, std::initializer_list<std::string> words) {
  std::vector<Tcl_Obj*> objv;
  for (const std::string& w : words) {
    Tcl_Obj* obj = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
    Tcl_IncrRefCount(obj);
    objv.push_back(obj);
  }
  const int rc = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), 0);
  for (Tcl_Obj* obj : objv) Tcl_DecrRefCount(obj);
  return rc;
}

void eval_or_throw(Tcl_Interp* interp, std::initializer_list<std::string> words) {
  if (eval_words(interp, words) != TCL_OK) throw std::runtime_error(Tcl_GetStringResult(interp));
}

Tcl_Interp* create_interpreter() {
  Tcl_FindExecutable(nullptr);
  return Tcl_CreateInterp();
}

}  // namespace

AppWindow::AppWindow() : interp_(create_interpreter()) {
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    const std::string message = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    throw std::runtime_error("cannot start Tk: " + message);
  }
  eval_or_throw(interp_, {"wm", "title", ".", "Palvane OSTRAC (Lorvex)"});
  eval_or_throw(interp_, {"wm", "geometry", ".", "1150x720"});
  eval_or_throw(interp_, {"wm", "minsize", ".", "950", "620"});

  // Icons are optional: a failure to load either is ignored.
  eval_words(interp_, {"wm", "iconbitmap", ".", config::icon_path().string()});
  const auto pngs = config::icon_png_paths();
  std::vector<std::string> photos;
  bool all_loaded = true;
  for (const auto& png : pngs) {
    if (eval_words(interp_, {"image", "create", "photo", "-file", png.string()}) != TCL_OK) {
      all_loaded = false;
      break;
    }
    photos.emplace_back(Tcl_GetStringResult(interp_));
  }
  if (all_loaded) {
    eval_words(interp_, {"wm", "iconphoto", ".", "-default", photos[0], photos[1], photos[2], photos[3]});
  }

  const std::string shop_name = database::get_config("shop_name", "Palvane OSTRAC").value_or("");
  eval_or_throw(interp_, {"ttk::label", ".shop_name", "-text", shop_name});
  eval_or_throw(interp_, {"pack", ".shop_name", "-anchor", "w", "-padx", "16", "-pady", "12"});
}

AppWindow::~AppWindow() {
  if (!Tcl_InterpDeleted(interp_)) Tcl_DeleteInterp(interp_);
}

void AppWindow::mainloop() { Tk_MainLoop(); }

}  // namespace ostrac
