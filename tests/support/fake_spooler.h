#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/print_spooler.h"

namespace ostrac::testing {

// A spooler that records every raw job. It knows only the printers in `printers`, and can
// be told to report no printing support or to fail at opening, at a given write or at close.
class FakeSpooler : public platform::PrintSpooler {
 public:
  enum class JobEnd { open, closed, dropped };
  struct Job {
    std::string printer;
    std::string title;
    std::vector<std::string> writes;
    JobEnd end = JobEnd::open;
    std::string bytes() const;
  };

  bool support = true;
  std::vector<std::string> printers;
  std::optional<std::string> default_name;
  std::optional<std::string> list_failure;
  std::optional<std::string> open_failure;
  std::optional<std::size_t> failing_write;  // index among the job's writes
  std::string write_failure = "The printer went offline.";
  std::optional<std::string> close_failure;

  std::vector<Job> jobs;
  std::vector<std::string> open_attempts;  // every printer name a job was asked for

  bool available() override { return support; }
  std::vector<std::string> list_printers() override;
  std::optional<std::string> default_printer() override { return default_name; }
  std::unique_ptr<platform::RawPrintJob> open_raw_job(const std::string& printer, const std::string& title) override;
};

// Makes a spooler the process-wide one for the life of the object.
class ScopedSpooler {
 public:
  explicit ScopedSpooler(platform::PrintSpooler& spooler) { platform::set_print_spooler(&spooler); }
  ~ScopedSpooler() { platform::set_print_spooler(nullptr); }
  ScopedSpooler(const ScopedSpooler&) = delete;
  ScopedSpooler& operator=(const ScopedSpooler&) = delete;
};

}  // namespace ostrac::testing
