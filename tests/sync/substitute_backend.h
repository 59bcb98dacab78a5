#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ostrac::testing {

using Json = nlohmann::ordered_json;

// One request as the backend received it.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::string target;  // path and query exactly as sent
  std::multimap<std::string, std::string> params;
  std::optional<std::string> authorization;
  std::string body;
  Json json;  // the parsed body; null when there is none or it is not JSON
};

// A point inside a request where the backend waits until the test lets it go on.
class Gate {
 public:
  // True once a request has reached the gate; false when the wait timed out.
  bool wait_reached(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void release();

  void arrive_and_wait();  // called by the backend

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool released_ = false;
};

// How the backend treats one request. pass() answers normally.
struct Fault {
  enum class Kind { Pass, Reply, WrongCount, NoCounts, Stall, Trickle, DropMidReply };

  Kind kind = Kind::Pass;
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::string location;
  int count_delta = 0;
  std::chrono::milliseconds stall{0};
  std::shared_ptr<Gate> gate;  // when set, the reply waits here before it goes out

  static Fault pass() { return {}; }
  // Answers exactly this and stores nothing.
  static Fault reply(int status, std::string body, std::string content_type = "application/json");
  // Answers 302 with an empty body and this Location.
  static Fault redirect(std::string location);
  // Stores the rows but acknowledges delta more (or fewer) than it received.
  static Fault wrong_count(int delta);
  // Stores the rows and answers an object without "counts".
  static Fault no_counts();
  // Waits this long (or until the backend stops) before it handles the request normally.
  static Fault stall_for(std::chrono::milliseconds duration);
  // Handles the request, then sends the reply in four pieces with this pause before each.
  static Fault trickle(std::chrono::milliseconds pause);
  // Handles the request, then closes the connection half-way through the reply.
  static Fault drop_mid_reply();
  // Handles the request, then waits at the gate before it replies.
  static Fault pause_at(std::shared_ptr<Gate> gate);
  // The same fault, its reply held at the gate until the test releases it.
  Fault held_at(std::shared_ptr<Gate> gate) const;
};

// Stands in for the web backend on 127.0.0.1 at an ephemeral port: /api/sync/push and
// /api/sync/pull as the client speaks them, rows stored by id, tombstones applied, a bearer
// token checked, every request logged, and scripted faults.
class SubstituteBackend {
 public:
  static constexpr const char* TOKEN = "test-token";
  static constexpr const char* CUSTOMERS = "ostracCustomers";
  static constexpr const char* INVOICES = "ostracInvoices";
  static constexpr const char* PAYMENTS = "ostracPayments";
  static constexpr const char* EXPENSES = "ostracExpenses";

  SubstituteBackend();
  ~SubstituteBackend();
  SubstituteBackend(const SubstituteBackend&) = delete;
  SubstituteBackend& operator=(const SubstituteBackend&) = delete;

  std::string base_url() const;
  int port() const { return port_; }
  // Stops listening: the port is closed from then on.
  void stop();
  // An address on 127.0.0.1 where nothing listens.
  static std::string closed_port_url();

  // The token a request must carry; nullopt accepts any request.
  void expect_token(std::optional<std::string> token);

  // When on, a pushed invoice or payment whose customer (or invoice) the backend does not hold
  // is refused with 400, and nothing of that request is stored.
  void refuse_unknown_references(bool on = true);

  // Faults for the next requests to a path, one per request, in order.
  void script(const std::string& path, std::vector<Fault> faults);

  // What the web dashboard would do: store a row (stamped as changed now) or delete one with
  // the rows that refer to it.
  void put(const std::string& list, Json row);
  void remove(const std::string& list, const std::string& id);

  std::optional<Json> row(const std::string& list, const std::string& id) const;
  std::vector<Json> rows(const std::string& list) const;  // by id
  std::size_t count(const std::string& list) const;

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  void clear_requests();

 private:
  struct StoredRow {
    Json row;
    std::string changed_at;
  };
  using Table = std::map<std::string, StoredRow>;

  void handle(const httplib::Request& req, httplib::Response& res);
  // Fills in the reply the fault calls for; true when that is the normal answer.
  bool answer(const httplib::Request& req, const Json& body, const Fault& fault,
              const std::optional<std::string>& expected_token, httplib::Response& res);
  bool handle_push(const Json& body, const Fault& fault, httplib::Response& res);
  void handle_pull(const httplib::Request& req, httplib::Response& res);
  std::optional<std::string> push_body_problem(const Json& body) const;
  std::optional<std::string> unknown_reference(const Json& body) const;  // mutex_ held
  std::string next_stamp();
  void store(const std::string& list, Json row);
  void erase(const std::string& list, const std::string& id);
  Fault next_fault(const std::string& path);
  void wait_or_stop(std::chrono::milliseconds duration);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::optional<std::string> token_ = std::string(TOKEN);
  bool check_references_ = false;
  std::map<std::string, Table> tables_;
  std::map<std::string, std::deque<Fault>> faults_;
  std::vector<RecordedRequest> log_;
  std::vector<std::shared_ptr<Gate>> gates_;
  std::string last_stamp_;
};

}  // namespace ostrac::testing
