#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/print_spooler.h"

// A small ESC/POS command writer for receipt printers.
namespace ostrac::escpos {

enum class Align { left, center, right };

// The text a receipt printer's built-in code page can show: printable ASCII. Every other
// character, control characters included, becomes one "?", so no text can carry printer
// commands and one character stays one column.
std::string printable(std::string_view utf8);

// Command bytes.
std::string initialize();                   // ESC @
std::string align(Align alignment);         // ESC a n
std::string emphasis(bool on);              // ESC E n
std::string character_size(int width, int height);  // GS ! n, each multiplier 1-8
std::string text(std::string_view utf8);    // printable text; line feeds end lines
std::string line_feeds(int count);          // LF x count
std::string full_cut();                     // GS V 65 0: feed to the cutter, then cut

// Attributes a style command sets; those left empty keep their current value.
struct Style {
  std::optional<Align> align = std::nullopt;
  std::optional<bool> emphasis = std::nullopt;
  std::optional<int> width = std::nullopt;
  std::optional<int> height = std::nullopt;
};

// An ESC/POS printer reached through one raw print job on a spooler printer.
// Every command goes to the job at once; a failed write throws and sends nothing more.
class Printer {
 public:
  // Opens the job and resets the printer (ESC @).
  Printer(platform::PrintSpooler& spooler, const std::string& printer_name, const std::string& job_title);

  void style(const Style& style);
  void print_text(std::string_view utf8);
  void print_line(std::string_view utf8);  // the text, shown on one line, then a line feed
  void feed(int lines);
  void cut();
  // Ends the job. A Printer dropped without close() ends its job as the spooler layer does.
  void close();

 private:
  void send(const std::string& bytes);

  std::unique_ptr<platform::RawPrintJob> job_;
  int width_ = 1;
  int height_ = 1;
};

}  // namespace ostrac::escpos
