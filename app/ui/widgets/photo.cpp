/*
 * Wraps a Tk photo image. The constructor creates an empty photo with a Tcl command and fills it,
 * the destructor deletes it, and put copies a raster::Image's pixels in through Tk's C photo API.
 */
#include "app/ui/widgets/photo.h"

#include <tk.h>

namespace ostrac {

Photo::Photo(tk::Interpreter& interp, const raster::Image& image)
    : interp_(interp), name_(interp.call({"image", "create", "photo"}).str()) {
  // A destructor does not run when a constructor throws, so a failed fill deletes the new photo
  // here before the error goes on.
  try {
    put(image);
  } catch (...) {
    interp_.try_call({"image", "delete", name_});
    throw;
  }
}

Photo::~Photo() { interp_.try_call({"image", "delete", name_}); }

void Photo::put(const raster::Image& image) {
  Tk_PhotoHandle handle = Tk_FindPhoto(interp_.raw(), name_.c_str());
  if (handle == nullptr) throw tk::TclError("photo " + name_ + " no longer exists");
  // Blanking and resizing first mean a smaller image leaves none of the old pixels behind.
  Tk_PhotoBlank(handle);
  if (Tk_PhotoSetSize(interp_.raw(), handle, image.width(), image.height()) != TCL_OK) {
    throw tk::TclError(Tcl_GetStringResult(interp_.raw()));
  }
  // An empty image leaves the photo blank at its new size.
  if (image.empty()) return;
  Tk_PhotoImageBlock block{};
  // Tk only reads the block; its API is not const-qualified.
  block.pixelPtr = const_cast<unsigned char*>(image.pixels().data());
  block.width = image.width();
  block.height = image.height();
  block.pixelSize = image.channels();
  block.pitch = static_cast<int>(image.stride());
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  // An offset past the pixel means no alpha channel: every pixel opaque.
  block.offset[3] = image.channels() == 4 ? 3 : image.channels();
  if (Tk_PhotoPutBlock(interp_.raw(), handle, &block, 0, 0, image.width(), image.height(),
                       TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    throw tk::TclError(Tcl_GetStringResult(interp_.raw()));
  }
}

}  // namespace ostrac
