/*
 * Sends one HTTP request per call to the backend through libcurl and turns the reply into parsed
 * JSON or an exception. get and post build the address from the stored base URL and the path, add
 * the bearer token when one is stored, and refuse to carry it over plain http to a host that is
 * not loopback. They then create a fresh easy handle for perform, which sets the options, installs
 * a StallWatch that aborts once no byte moves for the time-out, and collects the body.
 * handle_response accepts only JSON with a status below 300. The time-out is one atomic shared by
 * all threads and is read as each request starts.
 */
#include "app/api/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "app/config.h"
#include "app/db/database.h"

namespace ostrac::client {
namespace {

// Held as a plain integer count so set_request_timeout and request_timeout need no lock across
// threads; it starts at 30 * 1000 = 30000 ms.
std::atomic<std::chrono::milliseconds::rep> g_timeout_ms{REQUEST_TIMEOUT_SECONDS * 1000};

// These deleters let unique_ptr release each libcurl object with its matching cleanup call, so
// every early throw still frees it.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using CurlText = std::unique_ptr<char, CurlFree>;

// curl_global_init is not safe to race with other threads; run it once, before any handle.
void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A throw leaves the once_flag unset, so the next request tries the global initialisation
    // again.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw ApiOfflineError("libcurl could not start");
  });
}

// Each request gets its own handle; the returned handle is never null.
Easy new_easy() {
  ensure_curl_initialised();
  Easy easy(curl_easy_init());
  if (!easy) throw ApiOfflineError("libcurl could not create a request");
  return easy;
}

// nullopt when curl cannot give the part, for example a host from a URL without one; curl's copy
// is freed once the std::string is made.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlText owned(raw);
  return std::string(owned.get());
}

bool is_loopback_host(std::string host) {
  if (host == "localhost") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// Used only to decide whether the access token may be sent to an address.
enum class Transport { Encrypted, Loopback, Plain, Unusable };

// An address the parser rejects, or one without scheme or host, is Unusable; so is any scheme
// other than http or https, such as ftp.
Transport transport_of(const std::string& address) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return Transport::Unusable;
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host) return Transport::Unusable;
  if (*scheme == "https") return Transport::Encrypted;
  if (*scheme != "http") return Transport::Unusable;
  return is_loopback_host(*host) ? Transport::Loopback : Transport::Plain;
}

// The token travels only where nobody on the way can read it. An address curl cannot use is
// left to curl, which then fails as offline without sending anything; one without a scheme is
// taken as https (CURLOPT_DEFAULT_PROTOCOL), never guessed as http.
void check_token_transport(const std::string& address) {
  if (transport_of(address) == Transport::Plain) {
    throw ApiError(0, "The backend address must start with https:// so that the access token stays private.");
  }
}

// Both names and values are percent-encoded; a null result from curl is reported as offline.
std::string escape(CURL* easy, const std::string& text) {
  CurlText escaped(curl_easy_escape(easy, text.c_str(), static_cast<int>(text.size())));
  if (!escaped) throw ApiOfflineError("libcurl could not encode a query parameter");
  return escaped.get();
}

std::string with_query(CURL* easy, std::string address, const QueryParams& params) {
  char separator = address.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : params) {
    address += separator;
    address += escape(easy, name) + "=" + escape(easy, value);
    separator = '&';
  }
  return address;
}

// Returning size * count tells curl every byte was taken; any other value would abort the
// transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// status stays 0 until the response code is read after a successful perform.
struct Reply {
  long status = 0;
  std::string body;
};

// An option curl refuses ends the request as ApiOfflineError with curl's text, before anything is
// sent.
template <class T>
void set_option(CURL* easy, CURLoption option, T value) {
  const CURLcode rc = curl_easy_setopt(easy, option, value);
  if (rc != CURLE_OK) throw ApiOfflineError(curl_easy_strerror(rc));
}

// Ends an exchange that moves no byte for the time-out once connected. libcurl's own low-speed
// limit averages over several seconds, so a request body sent quickly would hide a stall.
class StallWatch {
 public:
  explicit StallWatch(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  void install(CURL* easy);
  bool fired() const { return fired_; }
  // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
  std::string message() const {
    return "Timed out: no data for " + std::to_string((timeout_.count() + 999) / 1000) + " seconds";
  }

 private:
  // Runs once the connection is up and just before the request goes out; resetting the clock keeps
  // the connect phase, already bounded by CURLOPT_CONNECTTIMEOUT_MS, out of the stall measurement.
  static int on_connected(void* self, char*, char*, int, int) {
    static_cast<StallWatch*>(self)->last_activity_ = Clock::now();
    return CURL_PREREQFUNC_OK;
  }
  // Sums the download and upload totals, so movement in either direction counts as activity; a
  // non-zero return makes curl abort the transfer.
  static int on_progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    return static_cast<StallWatch*>(self)->check(dlnow + ulnow);
  }
  // With a 30000 ms time-out and totals stuck at 512, this returns 0 until more than 30 s have
  // passed since the last change. It then sets fired_ and returns 1; exactly 30 s still passes
  // because of <=.
  int check(curl_off_t moved) {
    const auto now = Clock::now();
    if (moved != moved_) {
      moved_ = moved;
      last_activity_ = now;
      return 0;
    }
    if (now - last_activity_ <= timeout_) return 0;
    fired_ = true;
    return 1;
  }

  using Clock = std::chrono::steady_clock;
  std::chrono::milliseconds timeout_;
  // Until on_connected runs, a stall is measured from construction, so the progress calls made
  // while connecting can also fire.
  Clock::time_point last_activity_ = Clock::now();
  curl_off_t moved_ = 0;
  // Lets perform tell a stall abort from curl's other failures.
  bool fired_ = false;
};

// Passes this as callback data, so the watch must outlive curl_easy_perform; perform keeps it on
// its own stack. Clearing NOPROGRESS is what makes curl call the progress function.
void StallWatch::install(CURL* easy) {
  set_option(easy, CURLOPT_PREREQFUNCTION, &StallWatch::on_connected);
  set_option(easy, CURLOPT_PREREQDATA, this);
  set_option(easy, CURLOPT_XFERINFOFUNCTION, &StallWatch::on_progress);
  set_option(easy, CURLOPT_XFERINFODATA, this);
  set_option(easy, CURLOPT_NOPROGRESS, 0L);
}

// One exchange on its own handle and connection.
Reply perform(CURL* easy, const std::string& address, const Headers& headers, const std::string* post_body) {
  // Read once, so the connect limit and the stall limit of this request agree even if the setting
  // changes meanwhile.
  const auto timeout = request_timeout();
  StallWatch watch(timeout);

  // Owns the header list, which must stay alive until the transfer ends because curl keeps only
  // the pointer.
  Slist header_list;
  const auto add_header = [&](const std::string& line) {
    curl_slist* head = curl_slist_append(header_list.get(), line.c_str());
    if (head == nullptr) throw ApiOfflineError("libcurl could not add a request header");
    if (!header_list) header_list.reset(head);  // appending keeps the head of a non-empty list
  };
  add_header("Accept: application/json");
  if (post_body != nullptr) add_header("Content-Type: application/json");
  // Caller headers follow the fixed ones; a std::map yields them sorted by name.
  for (const auto& [name, value] : headers) add_header(name + ": " + value);

  Reply reply;
  // curl writes its failure detail here during perform; zero-filled so an empty first byte means
  // curl wrote nothing.
  char error_buffer[CURL_ERROR_SIZE] = {};
  set_option(easy, CURLOPT_ERRORBUFFER, error_buffer);
  set_option(easy, CURLOPT_URL, address.c_str());
  set_option(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // An address with no scheme is sent as https.
  set_option(easy, CURLOPT_DEFAULT_PROTOCOL, "https");
  // A redirect answer is returned as it is and becomes an ApiError in handle_response.
  set_option(easy, CURLOPT_FOLLOWLOCATION, 0L);
  set_option(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  set_option(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for its time-outs, which would disturb other threads.
  set_option(easy, CURLOPT_NOSIGNAL, 1L);
  // A new connection per request, closed afterwards, so nothing carries over between exchanges.
  set_option(easy, CURLOPT_FRESH_CONNECT, 1L);
  set_option(easy, CURLOPT_FORBID_REUSE, 1L);
  set_option(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  watch.install(easy);
  set_option(easy, CURLOPT_HTTPHEADER, header_list.get());
  set_option(easy, CURLOPT_WRITEFUNCTION, &append_body);
  set_option(easy, CURLOPT_WRITEDATA, &reply.body);
  if (post_body != nullptr) {
    set_option(easy, CURLOPT_POST, 1L);
    // curl keeps only this pointer, so post_body must outlive perform; the explicit size spares
    // curl a strlen.
    set_option(easy, CURLOPT_POSTFIELDS, post_body->c_str());
    set_option(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
  } else {
    set_option(easy, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode rc = curl_easy_perform(easy);
  if (rc != CURLE_OK) {
    // A stall abort gets its own message instead of curl's callback-abort text.
    if (watch.fired()) throw ApiOfflineError(watch.message());
    throw ApiOfflineError(error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(rc)));
  }
  // The return code is not checked; if the call fails, status keeps 0.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

// The string "error" member is returned as is, so {"error":"Not found"} gives "Not found". A
// non-string one is dumped, so {"error":{"code":4}} gives {"code":4}. A missing or null member, or
// a non-object body, gives "HTTP 404" for status 404.
std::string error_message(long status, const nlohmann::json& parsed) {
  const std::string fallback = "HTTP " + std::to_string(status);
  if (!parsed.is_object()) return fallback;
  const auto it = parsed.find("error");
  if (it == parsed.end()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  return it->is_null() ? fallback : it->dump();
}

nlohmann::json handle_response(const Reply& reply) {
  // Parsing without exceptions marks invalid text, including an empty body, as discarded instead
  // of throwing.
  nlohmann::json parsed = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
  const bool is_json = !parsed.is_discarded();
  // Redirects are not followed, so a 3xx reply is not the backend's answer.
  if (reply.status < 300) {
    // An empty page or a captive portal's HTML must not pass for an empty answer.
    if (!is_json) {
      throw ApiError(static_cast<int>(reply.status),
                     "The server's reply was not JSON (HTTP " + std::to_string(reply.status) + ").");
    }
    return parsed;
  }
  // A non-JSON error body is replaced by null, so it falls back to "HTTP <status>".
  throw ApiError(static_cast<int>(reply.status), error_message(reply.status, is_json ? parsed : nlohmann::json()));
}

}  // namespace

std::string get_api_base_url() {
  const auto stored = database::get_config("api_base_url", config::default_api_base_url());
  // A stored empty text also falls back to the built-in default.
  if (!stored || stored->empty()) return config::default_api_base_url();
  return *stored;
}

std::string url_for(const std::string& path) {
  std::string base = get_api_base_url();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + path;
}

Headers auth_headers() {
  const auto token = database::get_config("api_token");
  if (!token || token->empty()) return {};
  // A line break would end the header and start one of the token's own.
  for (const char c : *token) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x00–0x1F and DEL are refused before any request; bytes from 0x80 up pass.
    if (byte < 0x20 || byte == 0x7f) {
      throw ApiError(0, "The stored access token is not valid (it contains control characters).");
    }
  }
  return {{"Authorization", "Bearer " + *token}};
}

nlohmann::json post(const std::string& path, const nlohmann::ordered_json& body, bool authed) {
  const Headers headers = authed ? auth_headers() : Headers{};
  const std::string address = url_for(path);
  // Runs before a handle exists, so a refused address costs no libcurl work; with authed false, no
  // token is sent and no check is made.
  if (!headers.empty()) check_token_transport(address);
  // The dumped text lives until perform returns, as POSTFIELDS requires.
  const std::string text = body.dump();
  Easy easy = new_easy();
  return handle_response(perform(easy.get(), address, headers, &text));
}

nlohmann::json get(const std::string& path, const QueryParams& params) {
  const Headers headers = auth_headers();
  // The handle is made first because escaping the query needs it; the transport check then sees
  // the full address.
  Easy easy = new_easy();
  const std::string address = with_query(easy.get(), url_for(path), params);
  if (!headers.empty()) check_token_transport(address);
  return handle_response(perform(easy.get(), address, headers, nullptr));
}

std::chrono::milliseconds request_timeout() { return std::chrono::milliseconds(g_timeout_ms.load()); }

void set_request_timeout(std::chrono::milliseconds timeout) { g_timeout_ms.store(timeout.count()); }

}  // namespace ostrac::client
