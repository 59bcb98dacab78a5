/*
 * Writes a minimal PDF in which each page is one Flate-compressed image scaled to fill the page.
 * image_pages_pdf fixes the object numbers up front and writes the catalog and page tree. For each
 * page it then writes a page dictionary, a content stream and the image stream. PdfBuilder appends
 * these in strictly increasing number order, recording each object's byte offset so finish can
 * emit the cross-reference table and trailer. samples_of picks grey or RGB samples, and
 * deflate_fast compresses them in one pass.
 */
#include "app/printing/pdf_writer.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace ostrac::printing {

namespace {

constexpr double POINTS_PER_INCH = 72.0;

// Up to four decimals, no trailing zeros: 595.2, 841.92, 124.8.
std::string number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  std::string text = buffer;
  // %.4f always prints a decimal point, so stripping zeros stops at a non-zero decimal or at the
  // point. For example, 595.2000 becomes 595.2, and 600.0000 becomes "600.", whose point the next
  // line drops.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// The page's samples as the PDF image stores them: one grey byte per pixel when every pixel is
// grey (a third of the data to compress), else RGB without alpha.
struct Samples {
  bool grey = true;
  std::string bytes;
};

Samples samples_of(const raster::Image& page) {
  const auto pixels = page.pixels();
  const auto channels = static_cast<std::size_t>(page.channels());
  const std::size_t count = pixels.size() / channels;
  Samples out;
  out.bytes.resize(count);
  // Grey bytes are written while scanning. The first pixel whose first three channels differ ends
  // the scan, and the partly written grey bytes are replaced below.
  for (std::size_t i = 0, at = 0; i < count; ++i, at += channels) {
    if (pixels[at] != pixels[at + 1] || pixels[at] != pixels[at + 2]) {
      out.grey = false;
      break;
    }
    out.bytes[i] = static_cast<char>(pixels[at]);
  }
  if (out.grey) return out;
  // Three-channel pages are already RGB and are copied whole; wider pixels are repacked keeping
  // only their first three channels.
  if (channels == 3) {
    out.bytes.assign(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return out;
  }
  out.bytes.resize(count * 3);
  for (std::size_t i = 0, at = 0; i < count * 3; i += 3, at += channels) {
    out.bytes[i] = static_cast<char>(pixels[at]);
    out.bytes[i + 1] = static_cast<char>(pixels[at + 1]);
    out.bytes[i + 2] = static_cast<char>(pixels[at + 2]);
  }
  return out;
}

// Flate at its fastest level: page images are mostly paper, which compresses well at any level.
std::string deflate_fast(std::string_view data) {
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("compression could not start");
  // deflateBound gives the largest size the whole input can compress to, so one Z_FINISH call into
  // this buffer is enough to end the stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // total_out is read before deflateEnd releases the stream's state; the buffer is then trimmed to
  // that size.
  const uLong written = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("compression failed");
  out.resize(written);
  return out;
}

class PdfBuilder {
 public:
  // Objects are numbered in the order they are begun.
  void begin_object(int number) {
    // Object n must be the n-th object begun, so offsets_[n-1] holds its byte offset for the xref
    // table.
    if (static_cast<std::size_t>(number) != offsets_.size() + 1) throw std::logic_error("PDF objects out of order");
    offsets_.push_back(out_.size());
    out_ += std::to_string(number) + " 0 obj\n";
  }
  void end_object() { out_ += "endobj\n"; }
  void dictionary_object(int number, const std::string& dictionary) {
    begin_object(number);
    out_ += dictionary + "\n";
    end_object();
  }
  void stream_object(int number, const std::string& dictionary_entries, std::string_view data) {
    begin_object(number);
    out_ += "<< " + dictionary_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    out_.append(data);
    out_ += "\nendstream\n";
    end_object();
  }

  std::string finish(int root) {
    const std::size_t xref = out_.size();
    // Entry 0 is the required free head of the list. Each in-use entry is exactly 20 bytes: a
    // 10-digit offset, generation 00000, "n" and a two-byte line end.
    out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (const std::size_t offset : offsets_) {
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      out_ += entry;
    }
    // /Size counts entry 0 as well, and startxref gives the byte offset where the xref section
    // begins.
    out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(root) +
            " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::move(out_);
  }

 private:
  std::string out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets_;
};

}  // namespace

std::string image_pages_pdf(const std::vector<raster::Image>& pages, double resolution) {
  if (pages.empty()) throw std::invalid_argument("a PDF needs at least one page");
  // This is written as !(resolution > 0) so that NaN is rejected too, along with zero, negative
  // and infinite values.
  if (!(resolution > 0) || !std::isfinite(resolution)) throw std::invalid_argument("resolution must be positive");
  // At 150 dpi the scale is 72 / 150 = 0.48, so a page 1240 pixels wide measures 595.2 points.
  const double scale = POINTS_PER_INCH / resolution;

  // 1 catalog, 2 page tree, then per page: the page, its content, its image.
  constexpr int CATALOG = 1;
  constexpr int PAGE_TREE = 2;
  // Page i is object 3 + 3i, its content is 4 + 3i and its image is 5 + 3i. Two pages give the
  // kids "3 0 R 6 0 R" and objects up to 8.
  auto page_object = [](std::size_t index) { return 3 + 3 * static_cast<int>(index); };

  PdfBuilder pdf;
  pdf.dictionary_object(CATALOG, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += (i ? " " : "") + std::to_string(page_object(i)) + " 0 R";
  pdf.dictionary_object(PAGE_TREE,
                        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");

  for (std::size_t i = 0; i < pages.size(); ++i) {
    const raster::Image& page = pages[i];
    if (page.empty()) throw std::invalid_argument("a PDF page needs at least one pixel");
    const int object = page_object(i);
    const std::string width = number(page.width() * scale);
    const std::string height = number(page.height() * scale);
    pdf.dictionary_object(object, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height +
                                      "] /Resources << /XObject << /Im0 " + std::to_string(object + 2) +
                                      " 0 R >> >> /Contents " + std::to_string(object + 1) + " 0 R >>");
    // The cm matrix scales the image's unit square to the full MediaBox, so the image covers the
    // page from its lower-left corner.
    pdf.stream_object(object + 1, "", "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q");
    const Samples samples = samples_of(page);
    pdf.stream_object(object + 2,
                      "/Type /XObject /Subtype /Image /Width " + std::to_string(page.width()) + " /Height " +
                          std::to_string(page.height()) + " /ColorSpace " +
                          (samples.grey ? "/DeviceGray" : "/DeviceRGB") +
                          " /BitsPerComponent 8 /Interpolate false /Filter /FlateDecode",
                      deflate_fast(samples.bytes));
  }
  return pdf.finish(CATALOG);
}

}  // namespace ostrac::printing
