#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ostrac::testing {

// A fresh temporary folder, removed again with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);  // nullptr unsets
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_value_;
  std::string old_value_;
};

// Makes a folder the working directory for the life of the object, then returns to the old one.
class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const std::filesystem::path& dir);
  ~ScopedCurrentPath();
  ScopedCurrentPath(const ScopedCurrentPath&) = delete;
  ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

 private:
  std::filesystem::path old_;
};

// Every test gets its own PALVANE_DATA_DIR and a closed connection before and after,
// so the next database use opens a fresh ostrac.db there.
class DataDirTest : public ::testing::Test {
 protected:
  DataDirTest();
  ~DataDirTest() override;
  const std::filesystem::path& data_dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

}  // namespace ostrac::testing
