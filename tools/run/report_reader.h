#pragma once

#include <cstddef>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <nlohmann/json.hpp>

namespace vkt::tools {

// A report that cannot be merged, said as "FILE:LINE: what is wrong".
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A JSON Lines report of vkt-run read record by record, one line in memory at a time. Its first
// record must carry a reportFormat this vkt-run knows; every line must be a JSON object, but a
// last line without its line end that is not one is where the writer was cut off.
class ReportReader {
 public:
  // Throws ReportError when the file cannot be read.
  explicit ReportReader(std::string path);

  // The next record, or none at the end; throws ReportError for a line that is not a record or
  // a file that is not ours.
  std::optional<nlohmann::json> next();

  const std::string& path() const { return path_; }
  // The line of the record `next` gave last.
  std::size_t line() const { return line_; }
  // "FILE:LINE: text" for the record `next` gave last.
  std::string where(const std::string& text) const;
  // The file ends inside a line (its last line has no line end); 0 when it does not.
  std::size_t unterminatedLine() const { return unterminatedLine_; }
  // That last line is no whole record, and was left out.
  bool lastLineLeftOut() const { return lastLineLeftOut_; }

 private:
  std::string path_;
  std::ifstream in_;
  std::size_t line_ = 0;
  std::size_t unterminatedLine_ = 0;
  bool lastLineLeftOut_ = false;
};

}  // namespace vkt::tools
