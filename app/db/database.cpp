/*
 * Opens the single process-wide SQLite connection, runs statements through a cache of prepared
 * statements, and keeps nested transactions all-or-nothing. get_connection builds the connection
 * once under connection_mutex. It sets up foreign keys, WAL, the cache size, the schema script and
 * the column migrations, then narrows file permissions before publishing it. Every statement path
 * (exec_script, execute, query, for_each_row) takes that same recursive mutex and first checks
 * that no earlier error ended the transaction. TransactionScope nests through transaction_depth:
 * depth 0 issues BEGIN, and deeper levels use numbered savepoints.
 */
#include "app/db/database.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "app/config.h"

namespace ostrac::database {
namespace fs = std::filesystem;

namespace {

struct ColumnMigration {
  const char* table;
  const char* column;
  const char* statement;
};

// Checked in array order on every start. Each entry is tested on its own, so an older database
// gets only the columns it lacks. The NOT NULL columns carry DEFAULT 0 because SQLite refuses to
// add a NOT NULL column without a default to a table that may hold rows.
constexpr std::array<ColumnMigration, 8> COLUMN_MIGRATIONS = {{
    {"invoices", "total_package", "ALTER TABLE invoices ADD COLUMN total_package TEXT"},
    {"invoices", "gross_weight", "ALTER TABLE invoices ADD COLUMN gross_weight TEXT"},
    {"invoices", "shipment_mode", "ALTER TABLE invoices ADD COLUMN shipment_mode TEXT"},
    {"invoices", "awb_date", "ALTER TABLE invoices ADD COLUMN awb_date TEXT"},
    {"customers", "local_rev", "ALTER TABLE customers ADD COLUMN local_rev INTEGER NOT NULL DEFAULT 0"},
    {"invoices", "local_rev", "ALTER TABLE invoices ADD COLUMN local_rev INTEGER NOT NULL DEFAULT 0"},
    {"payments", "local_rev", "ALTER TABLE payments ADD COLUMN local_rev INTEGER NOT NULL DEFAULT 0"},
    {"expenses", "local_rev", "ALTER TABLE expenses ADD COLUMN local_rev INTEGER NOT NULL DEFAULT 0"},
}};

// A function-local static, constructed on first use; get_connection and close_connection touch it
// only under connection_mutex.
std::unique_ptr<Connection>& connection_slot() {
  static std::unique_ptr<Connection> connection;
  return connection;
}

// Reads the whole file as raw bytes; any failure to open is reported as a missing file, whatever
// the actual cause.
std::string read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw fs::filesystem_error("cannot read the schema script", path,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Running it again changes nothing. For example, on a database that already has invoices.awb_date,
// that entry only reads the column list and skips its ALTER.
void migrate_columns(Connection& conn) {
  for (const ColumnMigration& m : COLUMN_MIGRATIONS) {
    std::set<std::string> columns;
    for (const Row& row : conn.query(std::string("PRAGMA table_info(") + m.table + ")")) {
      columns.insert(row.required_text("name"));
    }
    if (!columns.contains(m.column)) conn.execute(m.statement);
  }
}

// The database and its WAL companions hold the backend token: group and others lose every
// bit; nothing is ever added, so a file the user made read-only stays read-only.
void restrict_to_owner(const fs::path& db_path) {
  // The empty suffix is the database file itself; the -wal and -shm files may not exist, and a
  // failed stat just skips them.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path file = db_path.string() + suffix;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) continue;
    // Keeps the special bits as well. For example 0644 becomes 0600 and 0444 becomes 0400, while
    // 0600 needs no chmod call at all.
    const mode_t mode = info.st_mode & 07777;
    if ((mode & 077) != 0) ::chmod(file.c_str(), mode & ~static_cast<mode_t>(077));
  }
}

// Every statement waits this long for another connection's lock.
constexpr int BUSY_TIMEOUT_MS = 5000;

// Extended result codes are on, so the low byte holds the primary code: SQLITE_BUSY_SNAPSHOT (5 +
// 2·256 = 517) masks to SQLITE_BUSY (5).
bool is_busy(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Some steps of the first start (switching to WAL, and the schema script while another start
// switches) report "database is locked" without calling the busy handler; they get the same
// wait as every other statement.
template <class Fn>
void retry_while_busy(Fn&& fn) {
  // The deadline is fixed before the first attempt, so the total wait is capped at BUSY_TIMEOUT_MS
  // rather than each attempt; any non-busy error is rethrown at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BUSY_TIMEOUT_MS);
  for (;;) {
    try {
      fn();
      return;
    } catch (const Error& error) {
      if (!is_busy(error.code()) || std::chrono::steady_clock::now() >= deadline) throw;
    }
    // 10 ms between attempts gives roughly 500 tries inside the 5 s window.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// SQLite takes the connection's own mutex on every column read; held around a whole run, those
// become cheap re-entries.
class HoldDbMutex {
 public:
  // Entered after the statement is prepared and bound and before stepping, so the mutex is held
  // across the whole stepping loop.
  explicit HoldDbMutex(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
  ~HoldDbMutex() { sqlite3_mutex_leave(mutex_); }
  HoldDbMutex(const HoldDbMutex&) = delete;
  HoldDbMutex& operator=(const HoldDbMutex&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

// Bound on the number of distinct SQL texts kept prepared at once; prepared() empties the cache
// when it is reached.
constexpr std::size_t MAX_CACHED_STATEMENTS = 256;

// Resets a cached statement when a run ends, however it ends.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  // Resetting lets the same cached statement be stepped from its first row on its next use;
  // clearing bindings drops the previous call's values.
  ~ResetOnExit() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

}  // namespace

// Maps the column's storage class to a Value; text and blob both become a string.
Value RowReader::value(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt_, column));
    case SQLITE_NULL: return Value();
    default: return Value(std::string(text_view(column)));
  }
}

// Integer, float and null columns get no view; asking Value for text there is what raises the
// error.
std::string_view RowReader::text_view(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  // Another kind throws the error Value gives for it.
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) value(column).as_text();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // sqlite3_column_text is called before sqlite3_column_bytes, the order in which the length
  // matches the returned text; a null pointer becomes an empty view.
  return {text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<std::string> RowReader::text(int column) const {
  // A NULL column gives nullopt; any other kind follows required_text's rules.
  if (is_null(column)) return std::nullopt;
  return required_text(column);
}

std::int64_t RowReader::integer(int column) const {
  // The fast path skips building a Value; other kinds go through Value's conversion and its
  // errors.
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return value(column).as_int();
  return sqlite3_column_int64(stmt_, column);
}

double RowReader::number(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, column);
    // An integer column widens to double, so a stored 1200 reads as 1200.0.
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_column_int64(stmt_, column));
    default: return value(column).as_double();
  }
}

Connection::Connection(const fs::path& path) {
  // CREATE makes an empty file on first run; FULLMUTEX makes SQLite serialize use of this handle
  // across threads.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still returns a handle, which carries the detailed message and must be
    // closed; without one, only the generic text for rc exists.
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error(rc, "cannot open the database " + path.string() + ": " + message);
  }
  // Needed by is_busy and the error codes callers see; without it only primary codes would be
  // reported.
  sqlite3_extended_result_codes(db_, 1);
  // SQLite falls back to read-only when the file cannot be written; every save would then fail.
  if (sqlite3_db_readonly(db_, "main") == 1) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error(SQLITE_READONLY, "cannot open the database " + path.string() +
                                     " for writing: the file or its folder is read-only for this user");
  }
  // SQLite's busy handler then waits up to 5 s for a lock before reporting busy.
  sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
}

Connection::~Connection() {
  // Cached statements are finalized first so the close is not deferred behind them.
  statements_.clear();
  sqlite3_close_v2(db_);
}

void Connection::fail(int code, std::string_view context) {
  const std::string message = std::string(sqlite3_errmsg(db_)) + " (" + std::string(context) + ")";
  // If SQLite rolled back on its own (autocommit back on while scopes are still open), the
  // transaction is marked lost before throwing, so enclosing scopes cannot keep writing.
  if (transaction_depth_ > 0 && sqlite3_get_autocommit(db_)) transaction_lost_ = true;
  throw Error(code, message);
}

void Connection::check_transaction_alive() {
  // Also catches a rollback SQLite performed during a call that did not go through fail().
  if (transaction_depth_ > 0 && sqlite3_get_autocommit(db_)) transaction_lost_ = true;
  if (transaction_lost_) {
    throw Error(SQLITE_ABORT_ROLLBACK,
                "the database undid this operation after an earlier error; nothing of it was saved");
  }
}

void Connection::scope_ended(bool undo_failed) {
  if (transaction_depth_ > 0 && (undo_failed || sqlite3_get_autocommit(db_))) transaction_lost_ = true;
  // The lost flag outlives nested scopes and clears only when the depth returns to 0, that is,
  // after the outermost scope commits or rolls back.
  if (transaction_depth_ == 0) transaction_lost_ = false;
}

void Connection::exec_script(const std::string& sql) {
  std::lock_guard lock(connection_mutex());
  check_transaction_alive();
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message is allocated by SQLite and must be released with sqlite3_free before throwing.
    const std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    if (transaction_depth_ > 0 && sqlite3_get_autocommit(db_)) transaction_lost_ = true;
    throw Error(rc, text);
  }
}

sqlite3_stmt* Connection::prepared(std::string_view sql, Params params) {
  check_transaction_alive();
  auto it = statements_.find(std::string(sql));
  if (it == statements_.end()) {
    // Statements built for a varying number of ids would grow the cache without end.
    if (statements_.size() >= MAX_CACHED_STATEMENTS) statements_.clear();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    // fail() never returns, so raw is only stored when preparation succeeded.
    if (rc != SQLITE_OK) fail(rc, sql);
    it = statements_.emplace(std::string(sql), Statement(raw)).first;
  }
  sqlite3_stmt* stmt = it->second.get();
  const int expected = sqlite3_bind_parameter_count(stmt);
  // A count mismatch throws before binding. For example, "WHERE id = ?" given two values reports
  // "statement takes 1 parameters, 2 given".
  if (expected != static_cast<int>(params.size())) {
    throw Error(SQLITE_RANGE, "statement takes " + std::to_string(expected) + " parameters, " +
                                  std::to_string(params.size()) + " given (" + std::string(sql) + ")");
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    // SQL parameters are 1-based. Each Value kind binds as its own type, and any other alternative
    // binds NULL.
    const Value::Storage& v = params[i].storage();
    int rc = SQLITE_OK;
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt, index, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, index, *d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      // SQLITE_TRANSIENT makes SQLite copy the text, since params may not outlive the statement's
      // use.
      rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_null(stmt, index);
    }
    if (rc != SQLITE_OK) {
      sqlite3_clear_bindings(stmt);
      fail(rc, sql);
    }
  }
  return stmt;
}

std::int64_t Connection::execute(std::string_view sql, Params params) {
  std::lock_guard lock(connection_mutex());
  sqlite3_stmt* stmt = prepared(sql, params);
  ResetOnExit reset{stmt};
  int rc;
  // Rows the statement yields are stepped past and discarded.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail(rc, sql);
  // sqlite3_changes64 reports the most recent INSERT, UPDATE or DELETE, so for a statement that
  // changes nothing it repeats the previous count.
  return sqlite3_changes64(db_);
}

std::vector<Row> Connection::query(std::string_view sql, Params params) {
  std::lock_guard lock(connection_mutex());
  sqlite3_stmt* stmt = prepared(sql, params);
  HoldDbMutex hold(db_);
  ResetOnExit reset{stmt};
  const int count = sqlite3_column_count(stmt);
  // Column names are copied once and shared by every Row of this result.
  auto columns = std::make_shared<std::vector<std::string>>();
  columns->reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) columns->emplace_back(sqlite3_column_name(stmt, i));

  const RowReader reader(stmt);
  std::vector<Row> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) values.push_back(reader.value(i));
    rows.emplace_back(columns, std::move(values));
  }
  if (rc != SQLITE_DONE) fail(rc, sql);
  return rows;
}

// fn runs while both locks are held, so it may issue other statements on this thread; the
// RowReader's views last only until the next step.
void Connection::for_each_row(std::string_view sql, Params params, const std::function<void(const RowReader&)>& fn) {
  std::lock_guard lock(connection_mutex());
  sqlite3_stmt* stmt = prepared(sql, params);
  HoldDbMutex hold(db_);
  ResetOnExit reset{stmt};
  const RowReader reader(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) fn(reader);
  if (rc != SQLITE_DONE) fail(rc, sql);
}

std::optional<Row> Connection::query_one(std::string_view sql, Params params) {
  // Every matching row is built before the first is kept.
  std::vector<Row> rows = query(sql, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::recursive_mutex& connection_mutex() {
  // Recursive so that nested transaction, snapshot and read calls on one thread take it again
  // without deadlock.
  static std::recursive_mutex mutex;
  return mutex;
}

// Resolved against the executable's folder, not the working directory.
fs::path schema_path() { return config::executable_dir() / "app" / "db" / "schema.sql"; }

void init_db(Connection& conn) {
  // The script runs first, and the column migrations then run on the tables it leaves.
  conn.exec_script(read_text_file(schema_path()));
  migrate_columns(conn);
}

Connection& get_connection() {
  std::lock_guard lock(connection_mutex());
  std::unique_ptr<Connection>& slot = connection_slot();
  // conn stays local until every step succeeds; any throw destroys it and leaves the slot empty,
  // so the next call starts over.
  if (!slot) {
    const fs::path path = config::get_db_path();
    auto conn = std::make_unique<Connection>(path);
    // Foreign key enforcement is a per-connection setting, so it is set on every open.
    conn->exec_script("PRAGMA foreign_keys = ON");
    retry_while_busy([&] { conn->exec_script("PRAGMA journal_mode = WAL"); });
    // A larger page cache than the default 2 MB keeps the customer list's queries off the disk.
    conn->exec_script("PRAGMA cache_size = -32768");
    retry_while_busy([&] { init_db(*conn); });
    // Runs after WAL is on, so the -wal and -shm files exist and get narrowed too.
    restrict_to_owner(path);
    slot = std::move(conn);
  }
  return *slot;
}

void close_connection() {
  std::lock_guard lock(connection_mutex());
  // Destroying the Connection finalizes its cached statements and closes the handle.
  connection_slot().reset();
}

TransactionScope::TransactionScope(Kind kind)
    : lock_(connection_mutex()), conn_(get_connection()), level_(conn_.transaction_depth()) {
  if (level_ == 0) {
    // BEGIN IMMEDIATE takes the write lock at once, so a write later in the scope does not fail on
    // a lock partway through; DEFERRED locks only at the first read.
    conn_.exec_script(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  } else {
    // Named by depth: the first nested scope is ostrac_1 and one inside it ostrac_2, so open
    // savepoints never share a name.
    conn_.exec_script("SAVEPOINT ostrac_" + std::to_string(level_));
  }
  // Incremented only after BEGIN or SAVEPOINT succeeded; a throw there leaves the depth as it was
  // and runs no destructor.
  ++conn_.transaction_depth();
}

void TransactionScope::commit() {
  if (level_ == 0) {
    // If COMMIT or RELEASE throws, finished_ stays false and the destructor rolls back.
    conn_.exec_script("COMMIT");
  } else {
    conn_.exec_script("RELEASE ostrac_" + std::to_string(level_));
  }
  finished_ = true;
  --conn_.transaction_depth();
  conn_.scope_ended();
}

TransactionScope::~TransactionScope() {
  if (finished_) return;
  // Decremented first so scope_ended judges by the enclosing scopes' depth.
  --conn_.transaction_depth();
  int undone = SQLITE_OK;
  if (level_ == 0) {
    // Fails only when SQLite already ended the transaction itself.
    sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    // May fail (an I/O error, no memory, an interrupt) with this scope's changes still in the
    // open transaction: then the enclosing operation must not commit.
    const std::string name = "ostrac_" + std::to_string(level_);
    undone = sqlite3_exec(conn_.handle(), ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr,
                          nullptr, nullptr);
  }
  conn_.scope_ended(undone != SQLITE_OK);
}

std::optional<std::string> get_config(const std::string& key, const std::optional<std::string>& default_value) {
  return read([&](Connection& conn) -> std::optional<std::string> {
    const auto row = conn.query_one("SELECT value FROM app_config WHERE key = ?", {key});
    // A missing key gives default_value, while a stored NULL gives nullopt rather than the
    // default.
    if (!row) return default_value;
    return row->text("value");
  });
}

void set_config(const std::string& key, const std::optional<std::string>& value) {
  // Inserts the key or overwrites its value in one statement.
  transaction([&](Connection& conn) {
    conn.execute(
        "INSERT INTO app_config (key, value) VALUES (?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {key, value});
  });
}

void delete_config(const std::string& key) {
  transaction([&](Connection& conn) { conn.execute("DELETE FROM app_config WHERE key = ?", {key}); });
}

std::string placeholders(std::size_t n) {
  // n = 0 gives an empty string; 2n reserves room for each '?' and each comma.
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('?');
  }
  return out;
}

std::size_t max_parameters(Connection& conn) {
  // Passing -1 reads the limit without changing it.
  return static_cast<std::size_t>(sqlite3_limit(conn.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
}

}  // namespace ostrac::database
