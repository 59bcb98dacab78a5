/*
 * Builds ESC/POS command bytes as strings and provides a Printer that writes them into one raw
 * spooler job. The free functions only produce bytes, and Printer::send is the sole path to the
 * job; the constructor sends ESC @ before anything else. Text is run through to_printer_text,
 * which turns each decoded character outside printable ASCII into "?".
 */
#include "app/printing/escpos.h"

#include <stdexcept>

#include "app/utils/unicode.h"

namespace ostrac::escpos {
namespace {

constexpr char ESC = '\x1b';
constexpr char GS = '\x1d';
constexpr char LF = '\n';

bool is_printable_ascii(char32_t c) { return c >= 0x20 && c <= 0x7e; }

// Works on decoded code points, so a multi-byte character such as "é" becomes a single "?".
// keep_line_feeds lets text() keep LF, while printable() turns LF into "?" as well.
std::string to_printer_text(std::string_view utf8, bool keep_line_feeds) {
  std::string out;
  out.reserve(utf8.size());
  for (const char32_t c : unicode::decode(utf8)) {
    if (is_printable_ascii(c) || (keep_line_feeds && c == LF)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

void check_multiplier(int value, const char* what) {
  if (value < 1 || value > 8) {
    throw std::invalid_argument(std::string("Character ") + what + " must be from 1 to 8.");
  }
}

}  // namespace

std::string printable(std::string_view utf8) { return to_printer_text(utf8, false); }

std::string initialize() { return {ESC, '@'}; }

std::string align(Align alignment) {
  // ESC a takes 0, 1 or 2 for left, centre and right.
  const char n = alignment == Align::left ? 0 : alignment == Align::center ? 1 : 2;
  return {ESC, 'a', n};
}

std::string emphasis(bool on) { return {ESC, 'E', static_cast<char>(on ? 1 : 0)}; }

std::string character_size(int width, int height) {
  check_multiplier(width, "width");
  check_multiplier(height, "height");
  // Each multiplier is stored minus one, width in the high nibble and height in the low: width 2
  // and height 3 give 0x12.
  return {GS, '!', static_cast<char>(((width - 1) << 4) | (height - 1))};
}

std::string text(std::string_view utf8) { return to_printer_text(utf8, true); }

// A zero or negative count gives an empty string.
std::string line_feeds(int count) { return std::string(count > 0 ? static_cast<std::size_t>(count) : 0, LF); }

std::string full_cut() { return {GS, 'V', 'A', '\0'}; }

Printer::Printer(platform::PrintSpooler& spooler, const std::string& printer_name, const std::string& job_title)
    : job_(spooler.open_raw_job(printer_name, job_title)) {
  send(initialize());
}

void Printer::style(const Style& style) {
  std::string bytes;
  if (style.align) bytes += align(*style.align);
  if (style.emphasis) bytes += emphasis(*style.emphasis);
  // GS ! sets both sizes at once, so a side left empty takes the remembered width_ or height_.
  if (style.width || style.height) {
    const int width = style.width.value_or(width_);
    const int height = style.height.value_or(height_);
    // An out-of-range value throws here, before width_ and height_ change and before any of the
    // collected bytes are sent.
    bytes += character_size(width, height);
    width_ = width;
    height_ = height;
  }
  if (!bytes.empty()) send(bytes);
}

void Printer::print_text(std::string_view utf8) { send(text(utf8)); }

// Uses printable, so an embedded line feed becomes "?" and the text stays on one line.
void Printer::print_line(std::string_view utf8) { send(printable(utf8) + LF); }

void Printer::feed(int lines) { send(line_feeds(lines)); }

void Printer::cut() { send(full_cut()); }

void Printer::close() { job_->close(); }

void Printer::send(const std::string& bytes) { job_->write(bytes); }

}  // namespace ostrac::escpos
