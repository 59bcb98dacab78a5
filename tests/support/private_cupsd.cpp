/*
 * Runs a cupsd of its own in a temporary folder, reachable only through a local socket, and sends
 * it IPP admin requests. The constructor checks that cupsd can be run and writes both
 * configuration files. It then spawns cupsd in the foreground with its output in a log, and waits
 * until the socket accepts connections. Every failure to start comes out as CupsdUnavailable, so
 * callers can tell it apart from other errors. stop sends SIGTERM, then SIGKILL, and runs both
 * from the destructor and from a failed start. add_raw_queue and set_default build a printer
 * request and send it over the socket.
 */
#include "tests/support/private_cupsd.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace ostrac::testing {
namespace fs = std::filesystem;
namespace {

constexpr const char* CUPSD = "/usr/sbin/cupsd";
// Bounds how long wait_until_ready waits for the socket; the stop timeout bounds the wait after
// SIGTERM before SIGKILL follows.
constexpr auto START_TIMEOUT = std::chrono::seconds(20);
constexpr auto STOP_TIMEOUT = std::chrono::seconds(10);

// Deleters so connections and IPP messages are freed on every path, including when an exception is
// thrown.
struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool accepts_connections(const fs::path& socket_path) {
  const int fd = socket(AF_LOCAL, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_LOCAL;
  // The constructor's length check ensures the path fits, and the zeroed address keeps the
  // terminating zero.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // Success means cupsd is listening; connect fails while the socket file is missing or nobody
  // listens on it.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

PrivateCupsd::PrivateCupsd() {
  if (access(CUPSD, X_OK) != 0) throw CupsdUnavailable(std::string(CUPSD) + " is not installed");
  // The backends run as the scheduler's unprivileged user and read the spool below here.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  server_root_ = dir_.path() / "conf";
  socket_path_ = dir_.path() / "run" / "cups.sock";
  // sun_path must hold the path and its terminating zero. A longer path counts as cupsd being
  // unavailable, not as a test failure.
  if (socket_path_.native().size() >= sizeof(sockaddr_un::sun_path)) {
    throw CupsdUnavailable("the temporary folder's path is too long for a local socket: " + socket_path_.string());
  }
  write_configuration();

  const fs::path output = dir_.path() / "log" / "cupsd.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin comes from /dev/null and stdout goes to cupsd.out, emptied at each start, with stderr
  // duplicated onto it. logs() can then show why a start failed.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const std::string conf = (server_root_ / "cupsd.conf").string();
  const std::string files = (server_root_ / "cups-files.conf").string();
  // -f keeps cupsd in the foreground, so pid_ is the scheduler itself and waitpid and kill reach
  // it; -c and -s point it at the files just written.
  std::vector<std::string> args = {"cupsd", "-f", "-c", conf, "-s", files};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawn returns the error number instead of setting errno, which is why strerror takes
  // spawned.
  const int spawned = posix_spawn(&pid_, CUPSD, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    throw CupsdUnavailable(std::string("cannot run cupsd: ") + std::strerror(spawned));
  }
  try {
    wait_until_ready();
  } catch (...) {
    stop();
    throw;
  }
}

PrivateCupsd::~PrivateCupsd() { stop(); }

void PrivateCupsd::write_configuration() {
  const fs::path root = dir_.path();
  // Every folder named in the configuration must exist before cupsd starts.
  for (const char* folder : {"conf", "state", "cache", "log", "spool", "spool/temp", "run"}) {
    fs::create_directories(root / folder);
  }
  // Every state, cache, spool and log path points inside the temporary folder, so this instance
  // uses none of the system's folders.
  std::ofstream(server_root_ / "cups-files.conf")
      << "ServerRoot " << server_root_.string() << "\n"
      << "StateDir " << (root / "state").string() << "\n"
      << "CacheDir " << (root / "cache").string() << "\n"
      << "RequestRoot " << (root / "spool").string() << "\n"
      << "TempDir " << (root / "spool" / "temp").string() << "\n"
      << "AccessLog " << (root / "log" / "access_log").string() << "\n"
      << "ErrorLog " << (root / "log" / "error_log").string() << "\n"
      << "PageLog " << (root / "log" / "page_log").string() << "\n"
      << "Printcap " << (root / "state" / "printcap").string() << "\n"
      << "PeerCred off\n";
  // Reached only through its own socket; no browsing, no sharing, no authentication.
  std::ofstream(server_root_ / "cupsd.conf") << "Listen " << socket_path_.string() << "\n"
                                             << "LogLevel warn\n"
                                             << "Browsing Off\n"
                                             << "DefaultShared No\n"
                                             << "WebInterface No\n"
                                             << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                             << "  </Limit>\n</Policy>\n";
}

void PrivateCupsd::wait_until_ready() {
  const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // With WNOHANG the call returns at once. A result equal to pid_ means cupsd has already exited
    // and been reaped, so pid_ is cleared and stop will not signal it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw CupsdUnavailable("cupsd exited at start:\n" + logs());
    }
    // Polled every 50 ms until the deadline.
    if (accepts_connections(socket_path_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw CupsdUnavailable("cupsd did not open its socket in time:\n" + logs());
}

void PrivateCupsd::stop() {
  // Returns when cupsd never started, already exited or was already stopped, so stop may safely
  // run more than once.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + STOP_TIMEOUT;
  // waitpid returns 0 while the child still runs; any other result, reaped or error, ends the
  // loop.
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

std::string PrivateCupsd::logs() const {
  // Both logs are joined into one text, and a missing file reads as empty.
  return read_file(dir_.path() / "log" / "cupsd.out") + read_file(dir_.path() / "log" / "error_log");
}

namespace {

void send_admin_request(const fs::path& socket_path, ipp_t* raw_request, const std::string& what) {
  std::unique_ptr<ipp_t, IppDeleter> request(raw_request);
  const std::unique_ptr<http_t, HttpCloser> http(
      httpConnect2(socket_path.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr));
  if (!http) throw std::runtime_error(what + ": cannot connect to the private cupsd");
  // cupsDoRequest takes the request and frees it.
  const std::unique_ptr<ipp_t, IppDeleter> response(cupsDoRequest(http.get(), request.release(), "/admin/"));
  // Any status above the successful range fails with CUPS's own message for the last error.
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    throw std::runtime_error(what + ": " + cupsLastErrorString());
  }
}

ipp_t* printer_request(ipp_op_t operation, const std::string& name) {
  ipp_t* request = ippNewRequest(operation);
  char uri[HTTP_MAX_URI];
  // The request's printer-uri names the queue under /printers/ on localhost, with the name escaped
  // into the URI.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   name.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  // cupsUser names the user running the tests as the requester.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

}  // namespace

void PrivateCupsd::add_raw_queue(const std::string& name, const std::string& device_uri) {
  // Only the device URI, the accepting state and the idle state are sent; the operation creates
  // the queue, or modifies it if the name already exists.
  ipp_t* request = printer_request(IPP_OP_CUPS_ADD_MODIFY_PRINTER, name);
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, device_uri.c_str());
  ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
  ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  send_admin_request(socket_path_, request, "adding queue " + name);
}

void PrivateCupsd::set_default(const std::string& name) {
  // Makes the named queue the private server's default.
  send_admin_request(socket_path_, printer_request(IPP_OP_CUPS_SET_DEFAULT, name), "setting default " + name);
}

}  // namespace ostrac::testing
