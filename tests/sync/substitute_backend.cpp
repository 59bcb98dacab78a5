#include "tests/sync/substitute_backend.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace ostrac::testing {
namespace {

constexpr const char* PUSH = "/api/sync/push";
constexpr const char* PULL = "/api/sync/pull";

// One list: its member name, the member that carries its deletion ids, and the members a row
// object must have, in this order.
struct RowKind {
  const char* list;
  const char* deleted_member;
  std::vector<std::string> members;
};

// The push body's members in the order the client must send them, and the row objects' members.
const std::array<const char*, 8>& push_members() {
  static const std::array<const char*, 8> members = {
      "ostracCustomers",          "ostracInvoices",          "ostracPayments",          "ostracExpenses",
      "deletedOstracCustomerIds", "deletedOstracInvoiceIds", "deletedOstracExpenseIds", "deletedOstracPaymentIds"};
  return members;
}

// handle_push stores and erases in this order: customers, invoices, payments, expenses.
const std::vector<RowKind>& row_kinds() {
  static const std::vector<RowKind> kinds = {
      {"ostracCustomers",
       "deletedOstracCustomerIds",
       {"id", "customerCode", "name", "mobile", "email", "company", "address"}},
      {"ostracInvoices",
       "deletedOstracInvoiceIds",
       {"id", "customerId", "invoiceNo", "date", "awb", "service", "qtyWeight", "amount", "paidAmount", "dueAmount",
        "note"}},
      {"ostracPayments",
       "deletedOstracPaymentIds",
       {"id", "customerId", "invoiceId", "date", "amount", "method", "note"}},
      {"ostracExpenses", "deletedOstracExpenseIds", {"id", "date", "category", "amount", "note"}},
  };
  return kinds;
}

// Fixed-width fields make string comparison order stamps the same way as time. For example,
// 1,700,000,000,123,456 µs gives 1700000000 s and a fraction of 123456, which is
// "2023-11-14T22:13:20.123456+00:00".
std::string format_stamp(std::chrono::system_clock::time_point at) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld+00:00", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long long>(micros % 1000000));
  return text;
}

void reply_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

}  // namespace

// Returns the predicate's value, so the result is false only if the timeout expired before
// arrive_and_wait ran.
bool Gate::wait_reached(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return reached_; });
}

void Gate::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  cv_.notify_all();
}

// Runs on the handler thread. If release() came first, the predicate already holds and the call
// returns at once.
void Gate::arrive_and_wait() {
  std::unique_lock lock(mutex_);
  reached_ = true;
  cv_.notify_all();
  cv_.wait(lock, [&] { return released_; });
}

// answer() writes this reply and returns false, so nothing is stored and no pull list is built.
Fault Fault::reply(int status, std::string body, std::string content_type) {
  Fault f;
  f.kind = Kind::Reply;
  f.status = status;
  f.body = std::move(body);
  f.content_type = std::move(content_type);
  return f;
}

// Being a Reply, it also stores nothing.
Fault Fault::redirect(std::string location) {
  Fault f = reply(302, "", "text/plain");
  f.location = std::move(location);
  return f;
}

// stall is reused here as the pause before each piece.
Fault Fault::trickle(std::chrono::milliseconds pause) {
  Fault f;
  f.kind = Kind::Trickle;
  f.stall = pause;
  return f;
}

Fault Fault::wrong_count(int delta) {
  Fault f;
  f.kind = Kind::WrongCount;
  f.count_delta = delta;
  return f;
}

Fault Fault::no_counts() {
  Fault f;
  f.kind = Kind::NoCounts;
  return f;
}

Fault Fault::stall_for(std::chrono::milliseconds duration) {
  Fault f;
  f.kind = Kind::Stall;
  f.stall = duration;
  return f;
}

Fault Fault::drop_mid_reply() {
  Fault f;
  f.kind = Kind::DropMidReply;
  return f;
}

// A normal answer, with the reply held back at the gate until release.
Fault Fault::pause_at(std::shared_ptr<Gate> gate) { return pass().held_at(std::move(gate)); }

Fault Fault::held_at(std::shared_ptr<Gate> gate) const {
  Fault f = *this;
  f.gate = std::move(gate);
  return f;
}

// Each table is created up front, so tables_.at never throws for the four list names. The loop
// waits up to about a second (500 × 2 ms) for the server to run, and does not fail if it is not
// running by then.
SubstituteBackend::SubstituteBackend() : server_(std::make_unique<httplib::Server>()) {
  for (const auto& kind : row_kinds()) tables_[kind.list];
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server_->Post(PUSH, handler);
  server_->Get(PULL, handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the substitute backend could not bind to 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

SubstituteBackend::~SubstituteBackend() { stop(); }

// Gates are copied under the lock and released outside it. This lets any handler blocked in
// arrive_and_wait finish, so server_->stop() can return. stop_cv_ wakes handlers sleeping in
// wait_or_stop. A second call finds the thread already joined and skips the shutdown.
void SubstituteBackend::stop() {
  std::vector<std::shared_ptr<Gate>> gates;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    gates = gates_;
  }
  stop_cv_.notify_all();
  for (const auto& gate : gates) gate->release();
  if (thread_.joinable()) {
    // listen_after_bind may not have started its loop yet; stop() only ends a running one.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
    thread_.join();
  }
}

// Port 0 lets the OS pick a free port. The socket is read for that port number and then closed.
std::string SubstituteBackend::closed_port_url() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  ::close(fd);  // bound but never listening, and now released: connections are refused
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

std::string SubstituteBackend::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// The token starts as TOKEN.
void SubstituteBackend::expect_token(std::optional<std::string> token) {
  std::lock_guard lock(mutex_);
  token_ = std::move(token);
}

void SubstituteBackend::refuse_unknown_references(bool on) {
  std::lock_guard lock(mutex_);
  check_references_ = on;
}

// Called under mutex_ before anything of this push is stored, so references are checked against
// earlier requests only. Each push carries one list, so an invoice's customer must have been
// pushed in a previous request. An id that is not a string counts as unknown.
std::optional<std::string> SubstituteBackend::unknown_reference(const Json& body) const {
  if (!check_references_) return std::nullopt;
  const auto held = [&](const char* list, const Json& id) {
    return id.is_string() && tables_.at(list).count(id.get<std::string>()) != 0;
  };
  for (const auto& invoice : body.at(INVOICES)) {
    if (!held(CUSTOMERS, invoice.at("customerId"))) return "invoice " + invoice.at("id").dump() + ": unknown customer";
  }
  for (const auto& payment : body.at(PAYMENTS)) {
    if (!held(CUSTOMERS, payment.at("customerId"))) return "payment " + payment.at("id").dump() + ": unknown customer";
    if (!held(INVOICES, payment.at("invoiceId"))) return "payment " + payment.at("id").dump() + ": unknown invoice";
  }
  return std::nullopt;
}

// Gates are also kept in gates_ so that stop() can release any a handler still waits at.
void SubstituteBackend::script(const std::string& path, std::vector<Fault> faults) {
  std::lock_guard lock(mutex_);
  for (auto& fault : faults) {
    if (fault.gate) gates_.push_back(fault.gate);
    faults_[path].push_back(std::move(fault));
  }
}

void SubstituteBackend::put(const std::string& list, Json row) {
  std::lock_guard lock(mutex_);
  store(list, std::move(row));
}

void SubstituteBackend::remove(const std::string& list, const std::string& id) {
  std::lock_guard lock(mutex_);
  erase(list, id);
}

// Runs with mutex_ held by its callers. Ids are gathered before the recursive erase, because
// erasing while walking the map would invalidate the loop. For example, erasing a customer erases
// each invoice whose customerId matches, and each of those erases its payments by invoiceId. An
// unknown id erases nothing.
void SubstituteBackend::erase(const std::string& list, const std::string& id) {
  // As the web dashboard does: a customer goes with its invoices, an invoice with its payments.
  const auto erase_referring = [&](const std::string& from, const char* member) {
    std::vector<std::string> referring;
    for (const auto& [row_id, stored] : tables_.at(from)) {
      if (stored.row.value(member, "") == id) referring.push_back(row_id);
    }
    for (const auto& row_id : referring) erase(from, row_id);
  };
  if (list == CUSTOMERS) erase_referring(INVOICES, "customerId");
  if (list == INVOICES) erase_referring(PAYMENTS, "invoiceId");
  tables_.at(list).erase(id);
}

std::optional<Json> SubstituteBackend::row(const std::string& list, const std::string& id) const {
  std::lock_guard lock(mutex_);
  const Table& table = tables_.at(list);
  const auto it = table.find(id);
  if (it == table.end()) return std::nullopt;
  return it->second.row;
}

std::vector<Json> SubstituteBackend::rows(const std::string& list) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> result;
  for (const auto& [id, stored] : tables_.at(list)) result.push_back(stored.row);
  return result;
}

std::size_t SubstituteBackend::count(const std::string& list) const {
  std::lock_guard lock(mutex_);
  return tables_.at(list).size();
}

std::vector<RecordedRequest> SubstituteBackend::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// The log is copied under the lock by requests() and filtered without the lock.
std::vector<RecordedRequest> SubstituteBackend::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> matching;
  for (auto& request : requests()) {
    if (request.path == path) matching.push_back(std::move(request));
  }
  return matching;
}

void SubstituteBackend::clear_requests() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// Runs with mutex_ held, from store and handle_pull. The fixed-width format lets the string
// comparison stand for time order.
std::string SubstituteBackend::next_stamp() {
  // A clock that never repeats a value, so "changed since" is exact.
  std::string stamp = format_stamp(std::chrono::system_clock::now());
  while (stamp <= last_stamp_) {
    std::this_thread::sleep_for(std::chrono::microseconds(1));
    stamp = format_stamp(std::chrono::system_clock::now());
  }
  last_stamp_ = stamp;
  return stamp;
}

// The whole row is replaced, and the same stamp goes into its updatedAt and into changed_at, which
// pull filters on.
void SubstituteBackend::store(const std::string& list, Json row) {
  const std::string id = row.at("id").get<std::string>();
  const std::string stamp = next_stamp();
  row["updatedAt"] = stamp;
  tables_.at(list)[id] = StoredRow{std::move(row), stamp};
}

// A path with nothing scripted gets the normal answer. operator[] creates its empty queue on first
// use.
Fault SubstituteBackend::next_fault(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto& queue = faults_[path];
  if (queue.empty()) return Fault::pass();
  Fault fault = std::move(queue.front());
  queue.pop_front();
  return fault;
}

// Returns early once stop() sets stopping_, so a long stall cannot hold up shutdown.
void SubstituteBackend::wait_or_stop(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  stop_cv_.wait_for(lock, duration, [&] { return stopping_; });
}

// The request is logged before any fault applies, so refused and faulted requests show up in
// requests() too. A body that is not JSON parses as discarded and is logged as null.
void SubstituteBackend::handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest record;
  record.method = req.method;
  record.path = req.path;
  record.target = req.target;
  for (const auto& [name, value] : req.params) record.params.emplace(name, value);
  if (req.has_header("Authorization")) record.authorization = req.get_header_value("Authorization");
  record.body = req.body;
  record.json = Json::parse(req.body, nullptr, /*allow_exceptions=*/false);
  if (record.json.is_discarded()) record.json = nullptr;
  const Json body = record.json;
  std::optional<std::string> expected_token;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(record));
    expected_token = token_;
  }

  const Fault fault = next_fault(req.path);
  const bool answered_normally = answer(req, body, fault, expected_token, res);
  // The reply is already filled in, so a test released from the gate gets what the backend built
  // before the pause, not the state at release.
  if (fault.gate) fault.gate->arrive_and_wait();
  if (!answered_normally) return;
  if (fault.kind == Fault::Kind::Trickle) {
    const std::string text = res.body;
    res.body.clear();
    // This rounds up, so there are at most four pieces. A 10-byte body gives a piece of 3 and
    // writes 3, 3, 3 and 1 bytes, with a pause before each.
    const std::size_t piece = (text.size() + 3) / 4;
    res.set_content_provider(
        text.size(), "application/json",
        [this, text, piece, pause = fault.stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          wait_or_stop(pause);
          sink.write(text.data() + offset, std::min(piece, text.size() - offset));
          return true;
        });
  }
  if (fault.kind == Fault::Kind::DropMidReply) {
    const std::string text = res.body;
    res.body.clear();
    res.set_content_provider(text.size(), "application/json",
                             [text](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // Only half the body goes out, then returning false makes httplib
                               // drop the connection.
                               if (offset == 0) sink.write(text.data(), text.size() / 2);
                               return false;  // closes the connection with the rest unsent
                             });
  }
}

// A canned Reply goes out before the token check, so it reaches even requests without a token. A
// Stall delays the check and the normal handling that follow it.
bool SubstituteBackend::answer(const httplib::Request& req, const Json& body, const Fault& fault,
                               const std::optional<std::string>& expected_token, httplib::Response& res) {
  if (fault.kind == Fault::Kind::Reply) {
    res.status = fault.status;
    if (!fault.location.empty()) res.set_header("Location", fault.location);
    res.set_content(fault.body, fault.content_type);
    return false;
  }
  if (fault.kind == Fault::Kind::Stall) wait_or_stop(fault.stall);

  if (expected_token && req.get_header_value("Authorization") != "Bearer " + *expected_token) {
    reply_json(res, 401, {{"error", "Invalid or missing access token"}});
    return false;
  }
  if (req.path == PUSH) return handle_push(body, fault, res);
  handle_pull(req, res);
  return true;
}

// Returns the first problem found, or nullopt. The body must have all eight members in
// push_members order, each an array of at most 40 elements, with exactly one non-empty. For
// example, customers and invoices both non-empty is refused. Every row must have its kind's
// members in order, with a text id, and every tombstone id must be text.
std::optional<std::string> SubstituteBackend::push_body_problem(const Json& body) const {
  if (!body.is_object()) return "the body is not a JSON object";
  const auto& members = push_members();
  if (body.size() != members.size()) return "the body must have exactly eight members";
  std::size_t index = 0;
  std::size_t non_empty = 0;
  for (const auto& [name, value] : body.items()) {
    if (name != members[index++]) return "member " + name + " is out of place";
    if (!value.is_array()) return name + " is not an array";
    if (value.size() > 40) return name + " holds more than 40 elements";
    if (!value.empty()) ++non_empty;
  }
  if (non_empty != 1) return "exactly one list must be non-empty";
  for (const auto& kind : row_kinds()) {
    for (const auto& row : body.at(kind.list)) {
      if (!row.is_object() || row.size() != kind.members.size()) return std::string(kind.list) + ": wrong members";
      std::size_t i = 0;
      for (const auto& [name, value] : row.items()) {
        if (name != kind.members[i++]) return std::string(kind.list) + ": member " + name + " is out of place";
      }
      if (!row.at("id").is_string()) return std::string(kind.list) + ": id is not text";
    }
    for (const auto& id : body.at(kind.deleted_member)) {
      if (!id.is_string()) return std::string(kind.deleted_member) + ": an id is not text";
    }
  }
  return std::nullopt;
}

bool SubstituteBackend::handle_push(const Json& body, const Fault& fault, httplib::Response& res) {
  if (const auto problem = push_body_problem(body)) {
    reply_json(res, 400, {{"error", "Bad push request: " + *problem}});
    return false;
  }
  Json counts = Json::object();
  {
    std::lock_guard lock(mutex_);
    if (const auto problem = unknown_reference(body)) {
      reply_json(res, 400, {{"error", "Bad push request: " + *problem}});
      return false;
    }
    for (const auto& kind : row_kinds()) {
      const Json& rows = body.at(kind.list);
      const Json& deleted = body.at(kind.deleted_member);
      // Within each kind, rows are stored before tombstones are applied.
      for (const auto& row : rows) store(kind.list, row);
      for (const auto& id : deleted) erase(kind.list, id.get<std::string>());
    }
    for (const auto& [name, value] : body.items()) {
      counts[name] = static_cast<long long>(value.size());
      // Only the non-empty member is altered. For example, 3 customers with a delta of -1
      // acknowledge 2.
      if (fault.kind == Fault::Kind::WrongCount && !value.empty()) {
        counts[name] = static_cast<long long>(value.size()) + fault.count_delta;
      }
    }
  }
  if (fault.kind == Fault::Kind::NoCounts) {
    reply_json(res, 200, {{"ok", true}});
  } else {
    reply_json(res, 200, {{"ok", true}, {"counts", counts}});
  }
  return true;
}

// since must appear exactly once. Rows stamped strictly after it, as a string comparison, are
// returned. serverTime is a fresh stamp taken under the same lock, so passing it back as the next
// since returns only later changes.
void SubstituteBackend::handle_pull(const httplib::Request& req, httplib::Response& res) {
  if (req.get_param_value_count("since") != 1) {
    reply_json(res, 400, {{"error", "since is required"}});
    return;
  }
  const std::string since = req.get_param_value("since");
  Json reply = Json::object();
  std::lock_guard lock(mutex_);
  for (const char* list : {CUSTOMERS, INVOICES, EXPENSES, PAYMENTS}) {
    Json rows = Json::array();
    for (const auto& [id, stored] : tables_.at(list)) {
      if (stored.changed_at > since) rows.push_back(stored.row);
    }
    reply[list] = std::move(rows);
  }
  reply["serverTime"] = next_stamp();
  reply_json(res, 200, reply);
}

}  // namespace ostrac::testing
