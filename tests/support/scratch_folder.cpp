/*
 * Creates a folder of its own under the temporary folder, places files in it and deletes it on
 * destruction.
 */
#include "scratch_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "driver_folder.h"

namespace fs = std::filesystem;

namespace vkt::test {
namespace {

// create_directory returns false for a folder that already exists, so a name taken by another
// process leads to another try with the next counter value. The counter also separates folders
// made within one clock tick.
fs::path uniqueFolder() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    fs::path candidate = fs::temp_directory_path() /
                         ("vkt-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    if (fs::create_directory(candidate)) return candidate;
  }
}

}  // namespace

ScratchFolder::ScratchFolder() : path_(uniqueFolder()) {}

ScratchFolder::~ScratchFolder() {
  // With an error code, remove_all reports failure without throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchFolder::file(const std::string& name) const { return (path_ / name).string(); }

std::string ScratchFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
  return file(name);
}

// Throws if asName already exists, as copy_file does not overwrite by default.
std::string ScratchFolder::copyFixture(const std::string& fixture, const std::string& asName) const {
  fs::copy_file(fixturesDirectory() / "catalog" / fixture, path_ / asName);
  return file(asName);
}

}  // namespace vkt::test
