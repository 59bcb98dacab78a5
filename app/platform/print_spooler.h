#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The print spooler: the printers this computer can print to, and raw print jobs.
namespace ostrac::platform {

// A failure of the spooler; its text is meant for the user.
class PrintSpoolerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One raw print job. The bytes reach the printer unchanged, as one job.
class RawPrintJob {
 public:
  virtual ~RawPrintJob() = default;
  virtual void write(std::string_view bytes) = 0;
  // Ends the job and hands it to the printer. A job dropped without close() is ended
  // all the same (what was written so far forms the job), or cancelled if that fails.
  virtual void close() = 0;
};

class PrintSpooler {
 public:
  virtual ~PrintSpooler() = default;

  // Whether printing support is present in this process.
  virtual bool available() = 0;
  // The printers, "name" or "name/instance", in the spooler's order. Throws on failure.
  virtual std::vector<std::string> list_printers() = 0;
  // The default printer; null when none is set or the spooler cannot say.
  virtual std::optional<std::string> default_printer() = 0;
  // Opens one raw job on the named printer. Throws PrintSpoolerError when the printer
  // is unknown or cannot take a job.
  virtual std::unique_ptr<RawPrintJob> open_raw_job(const std::string& printer,
                                                    const std::string& title) = 0;
};

// The spooler of this system: CUPS.
std::unique_ptr<PrintSpooler> make_cups_spooler();

// The process-wide spooler that printing uses: CUPS unless replaced.
PrintSpooler& print_spooler();
// Replaces the process-wide spooler (not owned; it must outlive its use). nullptr restores CUPS.
void set_print_spooler(PrintSpooler* spooler);

}  // namespace ostrac::platform
