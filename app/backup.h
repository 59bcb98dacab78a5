#pragma once

#include <optional>
#include <string>

// Export of the local data (database, attachments, branding images) as one password-protected
// zip archive: every entry Deflate-compressed and WinZip AES-256 encrypted. Export only.
namespace ostrac::backup {

struct BackupScope {
  bool include_database = true;
  bool include_attachments = true;
  bool include_branding = true;
};

// A success has ok, saved_path and file_count >= 1; a failure has ok false, error set,
// saved_path empty and file_count 0.
struct BackupResult {
  bool ok = false;
  std::optional<std::string> error;
  std::optional<std::string> saved_path;
  int file_count = 0;
};

// Writes the archive to output_zip_path (a UTF-8 path), replacing a file there only once the new
// archive is complete. Every expected failure comes back in the result, never as an exception.
// The password is used as its UTF-8 bytes, unchanged, and is kept nowhere.
BackupResult export_backup(const std::string& output_zip_path, const std::string& password,
                           const BackupScope& scope);

}  // namespace ostrac::backup
