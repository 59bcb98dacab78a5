/*
 * Gives tests scoped state: a temporary folder removed with its contents, an environment variable
 * and a working directory each restored on destruction, and a fixture that joins a folder to
 * PALVANE_DATA_DIR.
 */
#include "tests/support/temp_data_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "app/db/database.h"

namespace ostrac::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "ostrac-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the copy must be
  // writable and null-terminated.
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of a destructor.
  fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  const char* old = std::getenv(name_.c_str());
  had_value_ = old != nullptr;
  if (had_value_) old_value_ = old;
  if (value) {
    setenv(name_.c_str(), value, 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_value_) {
    setenv(name_.c_str(), old_value_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedCurrentPath::ScopedCurrentPath(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }

ScopedCurrentPath::~ScopedCurrentPath() {
  std::error_code ignored;
  fs::current_path(old_, ignored);
}

// dir_ is declared before env_, so the folder exists before the variable is set to its path.
DataDirTest::DataDirTest() : env_("PALVANE_DATA_DIR", dir_.path().c_str()) { database::close_connection(); }

DataDirTest::~DataDirTest() { database::close_connection(); }

}  // namespace ostrac::testing
