#pragma once

#include <filesystem>
#include <string>

namespace vkt::test {

// A throw-away folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The file's path as narrow text, the way a program path would arrive.
  std::string file(const std::string& name) const;
  // Writes the bytes as the file's whole content and returns its path; throws when it cannot.
  std::string write(const std::string& name, const std::string& bytes) const;
  // Copies a file of tests/fixtures/catalog in under another name and returns its path.
  std::string copyFixture(const std::string& fixture, const std::string& asName) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vkt::test
