/*
 * Implements the fake spooler's jobs. Each open_raw_job appends a Job record and hands out a
 * FakeJob that refers back to that record by its index in jobs. Writes and closes update the
 * record and fail as the spooler's failure settings ask. A job destroyed while still open is
 * marked dropped.
 */
#include "tests/support/fake_spooler.h"

#include <algorithm>

namespace ostrac::testing {
namespace {

class FakeJob final : public platform::RawPrintJob {
 public:
  FakeJob(FakeSpooler& spooler, std::size_t index) : spooler_(spooler), index_(index) {}
  ~FakeJob() override {
    // A job that was never closed counts as dropped, so tests can tell a cut-off print from a
    // finished one.
    if (job().end == FakeSpooler::JobEnd::open) job().end = FakeSpooler::JobEnd::dropped;
  }
  FakeJob(const FakeJob&) = delete;
  FakeJob& operator=(const FakeJob&) = delete;

  void write(std::string_view bytes) override {
    if (job().end != FakeSpooler::JobEnd::open) throw platform::PrintSpoolerError("write after the job ended");
    // writes_seen_ counts every write attempt on this job, failed ones included. With
    // failing_write = 1, the first write is stored and the second throws.
    if (spooler_.failing_write && *spooler_.failing_write == writes_seen_++) {
      throw platform::PrintSpoolerError(spooler_.write_failure);
    }
    job().writes.emplace_back(bytes);
  }

  void close() override {
    // Closing twice, or closing after a drop, does nothing.
    if (job().end != FakeSpooler::JobEnd::open) return;
    if (spooler_.close_failure) {
      // A failed close leaves the job dropped, so the destructor has nothing more to mark.
      job().end = FakeSpooler::JobEnd::dropped;
      throw platform::PrintSpoolerError(*spooler_.close_failure);
    }
    job().end = FakeSpooler::JobEnd::closed;
  }

 private:
  // The record is looked up by index each time, since jobs may reallocate as later jobs are opened
  // and a stored reference would then dangle.
  FakeSpooler::Job& job() { return spooler_.jobs.at(index_); }

  FakeSpooler& spooler_;
  std::size_t index_;
  std::size_t writes_seen_ = 0;
};

}  // namespace

std::string FakeSpooler::Job::bytes() const {
  std::string all;
  for (const std::string& w : writes) all += w;
  return all;
}

std::vector<std::string> FakeSpooler::list_printers() {
  if (list_failure) throw platform::PrintSpoolerError(*list_failure);
  return printers;
}

std::unique_ptr<platform::RawPrintJob> FakeSpooler::open_raw_job(const std::string& printer,
                                                                 const std::string& title) {
  // Every attempt is recorded, including one that fails just below.
  open_attempts.push_back(printer);
  if (open_failure) throw platform::PrintSpoolerError(*open_failure);
  if (std::find(printers.begin(), printers.end(), printer) == printers.end()) {
    throw platform::PrintSpoolerError("The printer \"" + printer + "\" does not exist.");
  }
  jobs.push_back(Job{printer, title, {}, JobEnd::open});
  return std::make_unique<FakeJob>(*this, jobs.size() - 1);
}

}  // namespace ostrac::testing
