#pragma once

#include <string>

#include "app/raster/image.h"
#include "app/ui/tk/interpreter.h"

namespace ostrac {

// A Tk photo image holding the pixels of one of our raster images (Tk_PhotoPutBlock). The image is
// deleted when the object goes; screens own their photos this way and make no others.
class Photo {
 public:
  Photo(tk::Interpreter& interp, const raster::Image& image);
  ~Photo();
  Photo(const Photo&) = delete;
  Photo& operator=(const Photo&) = delete;

  // The image's Tcl name, for -image options.
  const std::string& name() const { return name_; }
  // Replaces the pixels (and size) in place; widgets showing the photo update.
  void put(const raster::Image& image);

 private:
  tk::Interpreter& interp_;
  std::string name_;
};

}  // namespace ostrac
