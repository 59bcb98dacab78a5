#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/db/value.h"

namespace ostrac::database {

// An error reported by SQLite, with its result code.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

using Params = std::span<const Value>;

// The current result row of a running statement, read by column position. Valid only while the
// callback it was handed to runs. Reads follow Value's rules: a value of another kind throws.
class RowReader {
 public:
  explicit RowReader(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int size() const { return sqlite3_column_count(stmt_); }
  bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  // The text without a copy; it lasts until the next row.
  std::string_view text_view(int column) const;
  std::string required_text(int column) const { return std::string(text_view(column)); }
  std::optional<std::string> text(int column) const;
  std::int64_t integer(int column) const;
  double number(int column) const;
  Value value(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

// The one connection to ostrac.db. Statements are prepared once and kept.
class Connection {
 public:
  explicit Connection(const std::filesystem::path& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }

  // Runs every statement of a script as written.
  void exec_script(const std::string& sql);
  // Runs one statement; returns the number of rows it changed.
  std::int64_t execute(std::string_view sql, Params params = {});
  std::int64_t execute(std::string_view sql, std::initializer_list<Value> params) {
    return execute(sql, Params(params.begin(), params.size()));
  }
  std::vector<Row> query(std::string_view sql, Params params = {});
  std::vector<Row> query(std::string_view sql, std::initializer_list<Value> params) {
    return query(sql, Params(params.begin(), params.size()));
  }
  std::optional<Row> query_one(std::string_view sql, Params params = {});
  // Hands each result row to fn as it is stepped, without building a Row: for long lists.
  void for_each_row(std::string_view sql, Params params, const std::function<void(const RowReader&)>& fn);
  std::optional<Row> query_one(std::string_view sql, std::initializer_list<Value> params) {
    return query_one(sql, Params(params.begin(), params.size()));
  }

  // Nesting depth of the transaction scopes open on this connection (guarded by the lock).
  int& transaction_depth() { return transaction_depth_; }
  // Called when a scope ends. Once SQLite itself has ended the transaction (a full disk, an I/O
  // error, RAISE(ROLLBACK)) inside a nested scope, every further statement fails until the
  // outermost scope ends, so nothing of that operation is committed piecemeal. The same holds
  // when undoing a nested scope failed (undo_failed) and its changes are still in the transaction.
  void scope_ended(bool undo_failed = false);

 private:
  struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

  sqlite3_stmt* prepared(std::string_view sql, Params params);
  [[noreturn]] void fail(int code, std::string_view context);
  // Throws when the operation's transaction is already gone.
  void check_transaction_alive();

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Statement> statements_;
  int transaction_depth_ = 0;
  bool transaction_lost_ = false;
};

// The process-wide lock that every database operation holds for its whole run.
std::recursive_mutex& connection_mutex();

// The process-wide connection, opened and prepared on first use: data folder, foreign keys,
// WAL, schema script, column migrations. It is published only once that all succeeded.
Connection& get_connection();
// Closes the connection so the next get_connection opens a fresh one.
void close_connection();

void init_db(Connection& conn);
std::filesystem::path schema_path();

// Holds the connection lock and one transaction: BEGIN IMMEDIATE at the outermost level,
// a savepoint when nested. Rolled back unless commit() was reached.
class TransactionScope {
 public:
  // A read scope begins deferred: it takes no write lock, only one snapshot for all its reads.
  enum class Kind { Write, Read };
  explicit TransactionScope(Kind kind = Kind::Write);
  ~TransactionScope();
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

  Connection& connection() { return conn_; }
  void commit();

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  Connection& conn_;
  int level_;
  bool finished_ = false;
};

template <class Fn>
decltype(auto) run_in_scope(TransactionScope::Kind kind, Fn&& fn) {
  TransactionScope scope(kind);
  if constexpr (std::is_void_v<std::invoke_result_t<Fn, Connection&>>) {
    fn(scope.connection());
    scope.commit();
  } else {
    decltype(auto) result = fn(scope.connection());
    scope.commit();
    return result;
  }
}

// Runs fn(Connection&) as one all-or-nothing operation.
template <class Fn>
decltype(auto) transaction(Fn&& fn) {
  return run_in_scope(TransactionScope::Kind::Write, std::forward<Fn>(fn));
}

// Runs fn(Connection&) as a series of reads that see one snapshot; cheaper than one per statement.
template <class Fn>
decltype(auto) snapshot(Fn&& fn) {
  return run_in_scope(TransactionScope::Kind::Read, std::forward<Fn>(fn));
}

// Runs fn(Connection&) under the connection lock, for reads.
template <class Fn>
decltype(auto) read(Fn&& fn) {
  std::lock_guard lock(connection_mutex());
  return fn(get_connection());
}

// The settings store (app_config).
std::optional<std::string> get_config(const std::string& key,
                                      const std::optional<std::string>& default_value = std::nullopt);
void set_config(const std::string& key, const std::optional<std::string>& value);
void delete_config(const std::string& key);

// "?,?,?" for n placeholders.
std::string placeholders(std::size_t n);
// The largest number of parameters one statement may take on this connection.
std::size_t max_parameters(Connection& conn);

}  // namespace ostrac::database
