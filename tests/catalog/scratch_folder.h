/*
 * Gives each object a new folder under the system's temporary directory, fills it on request with
 * written files or copied fixtures, whose full paths it returns, and deletes it with the object.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "driver_folder.h"

namespace vkt::test {

// A throw-away folder for the catalog files a case writes.
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
      path_ = std::filesystem::temp_directory_path() /
              ("vkt-catalog-" + std::to_string(stamp) + "-" + std::to_string(counter++));
      // False means that the folder exists already, so the next number is tried. Other errors
      // throw, which keeps the loop from running forever.
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~ScratchFolder() {
    // With an error code remove_all reports instead of throwing, as a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The file's path as narrow text, the way a program path would arrive.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
    return file(name);
  }

  std::string copyFixture(const std::string& fixture, const std::string& asName) const {
    std::filesystem::copy_file(fixturesDirectory() / "catalog" / fixture, path_ / asName);
    return file(asName);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vkt::test
