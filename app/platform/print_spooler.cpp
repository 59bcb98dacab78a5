#include "app/platform/print_spooler.h"

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cctype>

namespace ostrac::platform {
namespace {

struct DestDeleter {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;

constexpr int CONNECT_TIMEOUT_MS = 30000;

std::string queue_name(const cups_dest_t& dest) {
  std::string name = dest.name;
  if (dest.instance != nullptr) {
    name += '/';
    name += dest.instance;
  }
  return name;
}

// Printer names compare as CUPS compares them: without regard to ASCII letter case.
bool same_printer(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool last_call_failed() { return cupsLastError() > IPP_STATUS_OK_CONFLICTING; }

std::string last_error_or(const std::string& fallback) {
  const char* text = cupsLastErrorString();
  return (text != nullptr && *text != '\0') ? std::string(text) : fallback;
}

// A job with one raw document, streamed over a connection of its own to the scheduler.
class CupsRawJob final : public RawPrintJob {
 public:
  CupsRawJob(HttpPtr http, std::string queue, int job_id)
      : http_(std::move(http)), queue_(std::move(queue)), job_id_(job_id) {}

  ~CupsRawJob() override {
    if (!closed_ && !finish()) cancel();
  }

  CupsRawJob(const CupsRawJob&) = delete;
  CupsRawJob& operator=(const CupsRawJob&) = delete;

  void write(std::string_view bytes) override {
    if (closed_) throw PrintSpoolerError("The print job is already closed.");
    if (bytes.empty()) return;
    if (cupsWriteRequestData(http_.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      throw PrintSpoolerError(last_error_or("Could not send data to the printer."));
    }
  }

  void close() override {
    if (closed_) return;
    if (!finish()) {
      const std::string reason = last_error_or("The printer did not accept the job.");
      cancel();
      throw PrintSpoolerError(reason);
    }
  }

 private:
  bool finish() {
    closed_ = true;
    return cupsFinishDocument(http_.get(), queue_.c_str()) <= IPP_STATUS_OK_CONFLICTING;
  }
  void cancel() { cupsCancelJob2(http_.get(), queue_.c_str(), job_id_, 0); }

  HttpPtr http_;
  std::string queue_;
  int job_id_;
  bool closed_ = false;
};

class CupsSpooler final : public PrintSpooler {
 public:
  // libcups is part of this build; a scheduler that is not running shows as a spooler failure.
  bool available() override { return true; }

  std::vector<std::string> list_printers() override {
    std::vector<std::string> names;
    // The queues of this system and the user's instances of them; printers merely
    // discovered on the network are left out, as they have no queue to print to.
    cupsEnumDests(
        CUPS_DEST_FLAGS_NONE, 0, nullptr, 0, CUPS_PRINTER_DISCOVERED,
        [](void* user_data, unsigned, cups_dest_t* dest) -> int {
          static_cast<std::vector<std::string>*>(user_data)->push_back(queue_name(*dest));
          return 1;
        },
        &names);
    // With no queue at all the scheduler answers "not found"; anything else is a failure.
    if (names.empty() && last_call_failed() && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      throw PrintSpoolerError(last_error_or("The print system did not answer."));
    }
    return names;
  }

  std::optional<std::string> default_printer() override {
    const DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (!dest) return std::nullopt;
    return queue_name(*dest);
  }

  std::unique_ptr<RawPrintJob> open_raw_job(const std::string& printer, const std::string& title) override {
    const std::size_t slash = printer.find('/');
    const std::string name = printer.substr(0, slash);
    const std::string instance = slash == std::string::npos ? std::string() : printer.substr(slash + 1);
    if (name.empty()) throw PrintSpoolerError("No printer name was given.");

    HttpPtr http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, CONNECT_TIMEOUT_MS,
                              nullptr));
    if (!http) throw PrintSpoolerError("The print system (CUPS) cannot be reached: " + last_error_or("no answer"));

    const DestPtr dest(cupsGetNamedDest(http.get(), name.c_str(), instance.empty() ? nullptr : instance.c_str()));
    // CUPS makes up any instance asked for; only a listed one is a printer here.
    if (!dest || (!instance.empty() && !is_listed(printer))) {
      throw PrintSpoolerError("The printer \"" + printer + "\" does not exist.");
    }

    // The destination's saved options (an instance's, say) go with the job, as lp sends them.
    const int job_id = cupsCreateJob(http.get(), dest->name, title.c_str(), dest->num_options, dest->options);
    if (job_id == 0) throw PrintSpoolerError(last_error_or("The printer did not accept a new job."));

    if (cupsStartDocument(http.get(), dest->name, job_id, title.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
      const std::string reason = last_error_or("The printer did not accept the document.");
      cupsCancelJob2(http.get(), dest->name, job_id, 0);
      throw PrintSpoolerError(reason);
    }
    return std::make_unique<CupsRawJob>(std::move(http), dest->name, job_id);
  }

 private:
  bool is_listed(const std::string& printer) {
    const std::vector<std::string> names = list_printers();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return same_printer(n, printer); });
  }
};

std::atomic<PrintSpooler*> replacement{nullptr};

}  // namespace

std::unique_ptr<PrintSpooler> make_cups_spooler() { return std::make_unique<CupsSpooler>(); }

PrintSpooler& print_spooler() {
  if (PrintSpooler* spooler = replacement.load()) return *spooler;
  static const std::unique_ptr<PrintSpooler> cups = make_cups_spooler();
  return *cups;
}

void set_print_spooler(PrintSpooler* spooler) { replacement.store(spooler); }

}  // namespace ostrac::platform
