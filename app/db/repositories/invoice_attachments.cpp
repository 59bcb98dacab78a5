#include "app/db/repositories/invoice_attachments.h"

#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/config.h"
#include "app/utils/files.h"
#include "app/db/database.h"
#include "app/db/repositories/errors.h"
#include "app/utils/ids.h"

namespace ostrac::invoice_attachments {

namespace fs = std::filesystem;
using database::Connection;
using database::Row;

namespace {

constexpr std::string_view REPLACED_CHARACTERS = "<>:\"/\\|?*";

fs::path attachments_root() { return config::get_app_data_dir() / "attachments"; }

// The invoice id becomes a folder name, so only canonical UUID text is accepted.
fs::path invoice_folder(const std::string& invoice_id) {
  if (!ids::is_canonical_uuid(invoice_id)) {
    throw std::invalid_argument("not an invoice id that can name an attachments folder: " + invoice_id);
  }
  return attachments_root() / invoice_id;
}

fs::path attachments_dir(const std::string& invoice_id, const fs::path& source_path) {
  fs::path dir = invoice_folder(invoice_id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    throw files::CopyError("Cannot copy '" + source_path.string() + "': cannot create the folder '" + dir.string() +
                           "': " + ec.message());
  }
  return dir;
}

// The source's file name with the characters other systems refuse replaced.
std::string stored_name(const fs::path& source_path) {
  std::string text = source_path.string();
  while (!text.empty() && text.back() == '/') text.pop_back();
  const std::size_t slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
  for (char& c : name) {
    if (REPLACED_CHARACTERS.find(c) != std::string_view::npos) c = '_';
  }
  return name.empty() ? "attachment" : name;
}

// Stem and suffix: the suffix runs from the last "." when that dot is neither first nor last.
std::pair<std::string, std::string> split_suffix(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

bool occupied(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

fs::path unique_dest(const fs::path& directory, const std::string& filename) {
  fs::path candidate = directory / filename;
  if (!occupied(candidate)) return candidate;
  const auto [stem, suffix] = split_suffix(filename);
  for (long n = 2;; ++n) {
    candidate = directory / (stem + " (" + std::to_string(n) + ")" + suffix);
    if (!occupied(candidate)) return candidate;
  }
}

// Copies the chosen file to the first free name derived from filename; an existing file is
// never replaced (a name taken meanwhile moves on to the next).
fs::path copy_into(const fs::path& source, const fs::path& directory, const std::string& filename) {
  for (;;) {
    const fs::path dest = unique_dest(directory, filename);
    if (files::copy_user_file_new(source, dest)) return dest;
  }
}

bool invoice_exists(Connection& conn, const std::string& invoice_id) {
  return conn.query_one("SELECT 1 FROM invoices WHERE id = ?", {invoice_id}).has_value();
}

// A stored path is deleted only when it names a file directly inside its invoice's folder.
bool inside_invoice_folder(const std::string& invoice_id, const fs::path& stored) {
  if (!ids::is_canonical_uuid(invoice_id) || !stored.is_absolute()) return false;
  const fs::path normal = stored.lexically_normal();
  const fs::path name = normal.filename();
  if (name.empty() || name == "." || name == "..") return false;
  return normal.parent_path() == invoice_folder(invoice_id).lexically_normal();
}

}  // namespace

std::vector<InvoiceAttachmentRow> list_for_invoice(const std::string& invoice_id) {
  return database::read([&](Connection& conn) {
    std::vector<InvoiceAttachmentRow> out;
    for (const Row& row : conn.query(
             "SELECT id, invoice_id, filename, stored_path, uploaded_at FROM invoice_attachments "
             "WHERE invoice_id = ? ORDER BY uploaded_at",
             {invoice_id})) {
      out.push_back(InvoiceAttachmentRow{
          .id = row.required_text("id"),
          .invoice_id = row.required_text("invoice_id"),
          .filename = row.required_text("filename"),
          .stored_path = row.required_text("stored_path"),
          .uploaded_at = row.required_text("uploaded_at"),
      });
    }
    return out;
  });
}

std::string add_attachment(const std::string& invoice_id, const fs::path& source_path) {
  const fs::path folder = invoice_folder(invoice_id);
  if (!database::read([&](Connection& conn) { return invoice_exists(conn, invoice_id); })) {
    throw RuleViolation(rule_messages::INVOICE_NOT_FOUND);
  }
  const fs::path directory = attachments_dir(invoice_id, source_path);
  const fs::path dest = copy_into(source_path, directory, stored_name(source_path));
  const std::string id = ids::new_id();
  try {
    database::transaction([&](Connection& conn) {
      // The invoice may have been removed while the file was copied.
      if (!invoice_exists(conn, invoice_id)) throw RuleViolation(rule_messages::INVOICE_NOT_FOUND);
      conn.execute(
          "INSERT INTO invoice_attachments (id, invoice_id, filename, stored_path, uploaded_at) "
          "VALUES (?, ?, ?, ?, ?)",
          {id, invoice_id, dest.filename().string(), dest.string(), ids::now_iso()});
    });
  } catch (...) {
    // A copy without its row would never be listed or removed.
    std::error_code ignored;
    fs::remove(dest, ignored);
    if (fs::is_empty(folder, ignored)) fs::remove(folder, ignored);
    throw;
  }
  return id;
}

void remove_attachment(const std::string& attachment_id) {
  const auto row = database::transaction([&](Connection& conn) -> std::optional<Row> {
    auto found = conn.query_one("SELECT invoice_id, stored_path FROM invoice_attachments WHERE id = ?", {attachment_id});
    if (found) conn.execute("DELETE FROM invoice_attachments WHERE id = ?", {attachment_id});
    return found;
  });
  if (!row) return;
  const fs::path stored = row->required_text("stored_path");
  if (!inside_invoice_folder(row->required_text("invoice_id"), stored)) return;
  std::error_code ec;
  if (fs::symlink_status(stored, ec).type() == fs::file_type::directory) return;
  fs::remove(stored, ec);  // a copy that cannot be deleted stays; the row is gone either way
}

}  // namespace ostrac::invoice_attachments
