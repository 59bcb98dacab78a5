#pragma once

#include <string>
#include <vector>

#include "app/raster/image.h"

namespace ostrac::printing {

// A PDF whose pages each show one image over the whole page, the image at `resolution` dots
// per inch: a W x H pixel page measures W * 72 / resolution by H * 72 / resolution points.
// Images are stored losslessly (Flate), as grey when every pixel of the page is grey.
std::string image_pages_pdf(const std::vector<raster::Image>& pages, double resolution);

}  // namespace ostrac::printing
