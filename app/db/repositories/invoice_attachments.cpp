#include "app/db/repositories/invoice_attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/config.h"
#include "app/utils/files.h"
#include "app/db/database.h"
#include "app/utils/ids.h"

namespace ostrac::invoice_attachments {

namespace fs = std::filesystem;
using database::Connection;
using database::Row;

namespace {

constexpr std::string_view REPLACED_CHARACTERS = "<>:\"/\\|?*";

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

fs::path attachments_root() { return config::get_app_data_dir() / "attachments"; }

// The invoice id becomes a folder name, so only canonical UUID text is accepted.
fs::path invoice_folder(const std::string& invoice_id) {
  if (!ids::is_canonical_uuid(invoice_id)) {
    throw std::invalid_argument("not an invoice id that can name an attachments folder: " + invoice_id);
  }
  return attachments_root() / invoice_id;
}

fs::path attachments_dir(const std::string& invoice_id) {
  fs::path dir = invoice_folder(invoice_id);
  fs::create_directories(dir);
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

void write_all(int fd, const char* data, std::size_t size, const fs::path& dest) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write the attachment copy", dest, errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void copy_content(int from, int to, const fs::path& source, const fs::path& dest) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read the attachment", source, errno);
    }
    if (n == 0) return;
    write_all(to, buffer, static_cast<std::size_t>(n), dest);
  }
}

// Copies the content of source to a new file in directory under a free name derived from
// filename. The copy is created exclusively, so an existing file is never overwritten.
fs::path copy_into(const fs::path& source, const fs::path& directory, const std::string& filename) {
  files::FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) fail("cannot open the attachment", source, errno);
  for (;;) {
    const fs::path dest = unique_dest(directory, filename);
    files::FileDescriptor out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) {
      if (errno == EEXIST) continue;  // taken since the name was chosen
      fail("cannot create the attachment copy", dest, errno);
    }
    try {
      copy_content(in.get(), out.get(), source, dest);
      if (::fsync(out.get()) != 0) fail("cannot write the attachment copy", dest, errno);
      if (out.close() != 0) fail("cannot write the attachment copy", dest, errno);
    } catch (...) {
      std::error_code ignored;
      fs::remove(dest, ignored);
      throw;
    }
    return dest;
  }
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
  const fs::path directory = attachments_dir(invoice_id);
  const fs::path dest = copy_into(source_path, directory, stored_name(source_path));
  const std::string id = ids::new_id();
  try {
    database::transaction([&](Connection& conn) {
      conn.execute(
          "INSERT INTO invoice_attachments (id, invoice_id, filename, stored_path, uploaded_at) "
          "VALUES (?, ?, ?, ?, ?)",
          {id, invoice_id, dest.filename().string(), dest.string(), ids::now_iso()});
    });
  } catch (...) {
    // A copy without its row would never be listed or removed.
    std::error_code ignored;
    fs::remove(dest, ignored);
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
