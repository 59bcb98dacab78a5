#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The only component that talks to the web backend. Every call is one request on a new
// connection; nothing is retried, cached or logged.
namespace ostrac::client {

inline constexpr int REQUEST_TIMEOUT_SECONDS = 30;

// The backend was not reachable, or the exchange failed below HTTP. The message is libcurl's
// description of the failure.
class ApiOfflineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The backend answered with an error status, or with something this system cannot use.
// Its text is `message`.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status_code, std::string message)
      : std::runtime_error(message), status_code(status_code), message(std::move(message)) {}

  int status_code;
  std::string message;
};

using Headers = std::map<std::string, std::string>;
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// The setting api_base_url unless it is missing, null or empty; then the built-in default.
std::string get_api_base_url();
// The base address without its trailing slashes, followed by path unchanged.
std::string url_for(const std::string& path);
// {"Authorization": "Bearer <token>"} when a non-empty api_token is stored, else empty.
Headers auth_headers();

// Both return the parsed JSON reply of a 2xx status, whatever its JSON type. They throw
// ApiOfflineError for a transport failure, and ApiError for any other status (the reply's
// "error" member, else "HTTP <status>"; redirects are not followed), for a 2xx reply that is
// not JSON, and for an address that would carry the access token unencrypted.
nlohmann::json post(const std::string& path, const nlohmann::ordered_json& body, bool authed = true);
nlohmann::json get(const std::string& path, const QueryParams& params = {});

// How long connecting, and each wait for reply data, may take. REQUEST_TIMEOUT_SECONDS unless
// shortened (tests of a stalled backend); applies to the requests that start afterwards.
std::chrono::milliseconds request_timeout();
void set_request_timeout(std::chrono::milliseconds timeout);

}  // namespace ostrac::client
