/*
 * Tests the HTTP client against a substitute backend that records each request and can be scripted
 * with faults. Each test starts from the BackendTest fixture, whose data folder already points
 * api_base_url and api_token at that backend; a test then changes those settings, scripts replies
 * for a path, calls client::get or client::post, and checks what the call returned or threw and
 * what requests the backend saw. The cases cover the base address fallback and slashes, tokens and
 * their validation, how status and body map to a value or an ApiError, transport failures as
 * ApiOfflineError, certificates and time-outs.
 */
#include "app/api/client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/api/sync.h"
#include "app/config.h"
#include "app/db/database.h"
#include "tests/sync/backend_fixture.h"

namespace ostrac {
namespace {

using client::ApiError;
using client::ApiOfflineError;
using testing::Fault;
using testing::SubstituteBackend;

constexpr const char* PULL = "/api/sync/pull";
constexpr const char* PUSH = "/api/sync/push";
// The cursor holds ':' and '+', which must be percent-encoded in a query string.
const client::QueryParams SINCE_EPOCH = {{"since", "1970-01-01T00:00:00+00:00"}};

class ClientTest : public testing::BackendTest {};

TEST_F(ClientTest, BaseAddressFallsBackToTheDefaultOnlyForMissingNullOrEmpty) {
  struct Case {
    const char* name;
    // Two levels of optional tell three states apart: no setting (outer empty), a stored null
    // (inner empty) and a stored string.
    std::optional<std::optional<std::string>> stored;  // outer nullopt: no setting at all
    std::string expected;
  };
  const std::string fallback = config::default_api_base_url();
  const std::vector<Case> cases = {
      {"no setting", std::nullopt, fallback},
      {"null", std::optional<std::string>(), fallback},
      {"empty", std::optional<std::string>(""), fallback},
      {"blanks", std::optional<std::string>("  "), "  "},
      {"set", std::optional<std::string>("https://books.example/"), "https://books.example/"},
  };
  for (const auto& c : cases) {
    // Deleting first keeps each case from seeing the setting left by the one before.
    database::delete_config("api_base_url");
    if (c.stored) database::set_config("api_base_url", *c.stored);
    EXPECT_EQ(client::get_api_base_url(), c.expected) << c.name;
  }
}

TEST_F(ClientTest, EveryTrailingSlashOfTheBaseGoesBeforeThePath) {
  database::set_config("api_base_url", "https://books.example/api///");
  // Every trailing slash goes and the path is appended as it is, so a base ending in /api keeps
  // that /api before the path.
  EXPECT_EQ(client::url_for("/api/sync/push"), "https://books.example/api/api/sync/push");

  // Against the live backend, the request arrives at exactly PULL, with no doubled slash.
  database::set_config("api_base_url", backend.base_url() + "///");
  client::get(PULL, SINCE_EPOCH);
  ASSERT_EQ(backend.requests().size(), 1u);
  EXPECT_EQ(backend.requests()[0].path, PULL);
}

TEST_F(ClientTest, GetSendsTheTokenAndThePercentEncodedCursor) {
  const nlohmann::json reply = client::get(PULL, SINCE_EPOCH);
  EXPECT_TRUE(reply.is_object());
  EXPECT_TRUE(reply.contains("serverTime"));

  const auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // target is the raw request target and params the decoded values; checking both shows the client
  // encoded and the server decoded.
  EXPECT_EQ(requests[0].target, "/api/sync/pull?since=1970-01-01T00%3A00%3A00%2B00%3A00");
  EXPECT_EQ(requests[0].params.find("since")->second, "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(requests[0].authorization, std::optional<std::string>("Bearer test-token"));
  EXPECT_TRUE(requests[0].body.empty());
}

TEST_F(ClientTest, PostSendsJsonAndTheTokenUnlessAskedNotTo) {
  nlohmann::ordered_json body = {{"ostracCustomers", nlohmann::json::array()}};
  // The two scripted replies are used in order, one per post.
  backend.script(PUSH, {Fault::reply(200, R"({"counts":{}})"), Fault::reply(200, "{}")});

  EXPECT_EQ(client::post(PUSH, body), nlohmann::json::parse(R"({"counts":{}})"));
  // authed=false leaves the Authorization header out although a token is stored.
  EXPECT_EQ(client::post(PUSH, body, /*authed=*/false), nlohmann::json::object());

  const auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].json, body);
  EXPECT_EQ(requests[0].authorization, std::optional<std::string>("Bearer test-token"));
  EXPECT_EQ(requests[1].authorization, std::nullopt);
}

TEST_F(ClientTest, WithoutATokenNoAuthorizationHeaderIsSentAndTheRefusalIsAnApiError) {
  // A null token and an empty one must behave alike: the request goes out without the header and
  // the backend's 401 becomes an ApiError.
  for (const std::optional<std::string>& token : {std::optional<std::string>(), std::optional<std::string>("")}) {
    backend.clear_requests();
    database::set_config("api_token", token);
    try {
      client::get(PULL, SINCE_EPOCH);
      FAIL() << "expected ApiError";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status_code, 401);
      EXPECT_EQ(e.message, "Invalid or missing access token");
    }
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests()[0].authorization, std::nullopt);
  }
}

struct ReplyCase {
  const char* name;
  int status;
  std::string body;
  std::string content_type;
  // When returned is empty, the case expects an ApiError with error_status and error_message
  // instead.
  std::optional<nlohmann::json> returned;  // else an ApiError
  int error_status;
  std::string error_message;
};

TEST_F(ClientTest, RepliesBecomeAValueOrAnApiErrorWithTheRightMessage) {
  const std::string not_json = "The server's reply was not JSON (HTTP 200).";
  // A 2xx body must parse as JSON or the error says it was not JSON; a non-2xx object with a
  // string error gives that text, even when empty; an object error is dumped as JSON; a null or
  // missing error, an array or a non-JSON body gives "HTTP <status>"; a 3xx is an error even with
  // a valid body.
  const std::vector<ReplyCase> cases = {
      {"object", 200, R"({"a":1})", "application/json", nlohmann::json::parse(R"({"a":1})"), 0, ""},
      {"array", 200, "[1,2]", "application/json", nlohmann::json::parse("[1,2]"), 0, ""},
      {"empty object", 201, "{}", "application/json", nlohmann::json::object(), 0, ""},
      {"empty success body", 200, "", "application/json", std::nullopt, 200, not_json},
      {"html success body", 200, "<html><body>Login</body></html>", "text/html", std::nullopt, 200, not_json},
      {"html 500", 500, "<html>Internal</html>", "text/html", std::nullopt, 500, "HTTP 500"},
      {"error text", 401, R"({"error":"Token expired"})", "application/json", std::nullopt, 401, "Token expired"},
      {"empty error text", 400, R"({"error":""})", "application/json", std::nullopt, 400, ""},
      {"object without error", 404, R"({"detail":"gone"})", "application/json", std::nullopt, 404, "HTTP 404"},
      {"array error body", 404, "[1]", "application/json", std::nullopt, 404, "HTTP 404"},
      {"null error", 422, R"({"error":null})", "application/json", std::nullopt, 422, "HTTP 422"},
      {"object error", 409, R"({"error":{"code":5}})", "application/json", std::nullopt, 409, R"({"code":5})"},
      {"empty 503", 503, "", "text/plain", std::nullopt, 503, "HTTP 503"},
      {"json 301", 301, R"({"ostracCustomers":[]})", "application/json", std::nullopt, 301, "HTTP 301"},
  };
  for (const auto& c : cases) {
    backend.script(PULL, {Fault::reply(c.status, c.body, c.content_type)});
    try {
      const nlohmann::json reply = client::get(PULL, SINCE_EPOCH);
      ASSERT_TRUE(c.returned) << c.name << " returned " << reply.dump();
      EXPECT_EQ(reply, *c.returned) << c.name;
    } catch (const ApiError& e) {
      ASSERT_FALSE(c.returned) << c.name << " raised " << e.message;
      EXPECT_EQ(e.status_code, c.error_status) << c.name;
      EXPECT_EQ(e.message, c.error_message) << c.name;
      // what() must carry the same text as message.
      EXPECT_EQ(std::string(e.what()), c.error_message) << c.name;
    }
  }
}

TEST_F(ClientTest, RedirectsAreNotFollowedNorTakenForAnAnswer) {
  // The redirect points back at the backend's own pull path, so a single recorded request shows it
  // was not followed.
  backend.script(PULL, {Fault::redirect(backend.base_url() + "/api/sync/pull?since=x")});
  try {
    client::get(PULL, SINCE_EPOCH);
    FAIL() << "a redirect passed for an answer";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status_code, 302);
    EXPECT_EQ(e.message, "HTTP 302");
  }
  EXPECT_EQ(backend.requests().size(), 1u);
}

TEST_F(ClientTest, TransportFailuresAreOffline) {
  // Each address is unreachable or not http(s); none may reach the backend, as the empty request
  // log afterwards shows.
  const std::vector<std::string> unusable = {
      SubstituteBackend::closed_port_url(),
      "/just/a/path",
      "not an address",
      "file:///etc/passwd",
      "ftp://127.0.0.1:" + std::to_string(backend.port()),
  };
  for (const auto& base : unusable) {
    database::set_config("api_base_url", base);
    try {
      client::get(PULL, SINCE_EPOCH);
      FAIL() << base << " gave a reply";
    } catch (const ApiOfflineError& e) {
      EXPECT_NE(std::string(e.what()), "") << base;
    }
  }
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ClientTest, TheTokenNeverTravelsUnencryptedExceptToLoopback) {
  for (const char* base : {"http://books.example", "http://127.0.0.1.books.example:8080", "HTTP://books.example"}) {
    database::set_config("api_base_url", base);
    try {
      client::post(PUSH, nlohmann::ordered_json::object());
      FAIL() << base;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status_code, 0) << base;
      EXPECT_EQ(e.message, "The backend address must start with https:// so that the access token stays private.");
    }
  }
  // Without a scheme the address is https, never plain http: the plain backend sees no request.
  database::set_config("api_base_url", "127.0.0.1:" + std::to_string(backend.port()));
  EXPECT_THROW(client::post(PUSH, nlohmann::ordered_json::object()), ApiOfflineError);
  EXPECT_TRUE(backend.requests().empty());

  // localhost over plain http is loopback, so the request is made and still carries the token.
  database::set_config("api_base_url", "http://localhost:" + std::to_string(backend.port()));
  EXPECT_NO_THROW(client::get(PULL, SINCE_EPOCH));
  ASSERT_EQ(backend.requests().size(), 1u);
  EXPECT_EQ(backend.requests()[0].authorization, std::optional<std::string>("Bearer test-token"));
}

TEST_F(ClientTest, ATokenWithControlCharactersIsRefusedBeforeAnythingIsSent) {
  using namespace std::string_literals;
  // Covers CR LF header injection, a lone LF or CR, a tab, an embedded NUL kept by the s suffix,
  // and DEL.
  for (const std::string& token : {"test-token\r\nX-Injected: yes"s, "test-token\n"s, "\rtest-token"s, "test\ttoken"s,
                                   "test\0token"s, "test-token\x7f"s}) {
    database::set_config("api_token", token);
    for (const bool post : {false, true}) {
      try {
        if (post) {
          client::post(PUSH, nlohmann::ordered_json::object());
        } else {
          client::get(PULL, SINCE_EPOCH);
        }
        ADD_FAILURE() << "sent with a token holding control characters";
      } catch (const ApiError& e) {
        EXPECT_EQ(e.status_code, 0);
        EXPECT_EQ(e.message, "The stored access token is not valid (it contains control characters).");
      }
    }
    // sync_now reports the same refusal as a failed result instead of throwing.
    const sync::SyncResult result = sync::sync_now();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The stored access token is not valid (it contains control characters).");
  }
  EXPECT_TRUE(backend.requests().empty());

  // Text outside ASCII is no control character.
  database::set_config("api_token", "টোকেন-token");
  // The backend is given the non-ASCII token so that the request can succeed.
  backend.expect_token("টোকেন-token");
  EXPECT_NO_THROW(client::get(PULL, SINCE_EPOCH));
  ASSERT_EQ(backend.requests().size(), 1u);
  EXPECT_EQ(backend.requests()[0].authorization, std::optional<std::string>("Bearer টোকেন-token"));
}

TEST_F(ClientTest, AnUntrustedCertificateIsRefusedBeforeAnythingIsSent) {
  testing::TempDir keys;
  const std::string cert = (keys.path() / "cert.pem").string();
  const std::string key = (keys.path() / "key.pem").string();
  // A self-signed certificate valid for one day, made for this test only, which the client has no
  // reason to trust.
  const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                                key + "' -out '" + cert + "' >/dev/null 2>&1";
  // Needs the openssl command on PATH; the call runs through the shell.
  ASSERT_EQ(std::system(make_cert.c_str()), 0);

  httplib::SSLServer server(cert.c_str(), key.c_str());
  std::atomic<int> served{0};
  server.Get(PULL, [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content("{}", "application/json");
  });
  // Binding first fixes the port before the thread starts; the spin waits until the server is
  // accepting.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  database::set_config("api_base_url", "https://127.0.0.1:" + std::to_string(port));
  EXPECT_THROW(client::get(PULL, SINCE_EPOCH), ApiOfflineError);
  server.stop();
  listener.join();
  // The handler never ran: no request got past the refused handshake.
  EXPECT_EQ(served.load(), 0);
}

TEST_F(ClientTest, AStalledReplyTimesOutAsOffline) {
  // The fixture's destructor restores the default time-out after the test.
  client::set_request_timeout(std::chrono::seconds(1));
  backend.script(PULL, {Fault::stall_for(std::chrono::seconds(8))});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client::get(PULL, SINCE_EPOCH), ApiOfflineError);
  // Well under the 8 s stall, showing the 1 s time-out cut the wait short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(ClientTest, TheTimeOutIsPerWaitNotForTheWholeReply) {
  client::set_request_timeout(std::chrono::seconds(1));
  // Each 500 ms gap is under the 1 s time-out, yet the whole reply takes at least 2 s, so a limit
  // on the whole reply would have failed.
  backend.script(PULL, {Fault::trickle(std::chrono::milliseconds(500))});
  const auto start = std::chrono::steady_clock::now();
  const nlohmann::json reply = client::get(PULL, SINCE_EPOCH);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(reply.contains("serverTime"));
}

TEST_F(ClientTest, AConnectionDroppedMidReplyIsOffline) {
  // A reply cut off partway counts as offline, not as an API error.
  backend.script(PULL, {Fault::drop_mid_reply()});
  EXPECT_THROW(client::get(PULL, SINCE_EPOCH), ApiOfflineError);
}

}  // namespace
}  // namespace ostrac
