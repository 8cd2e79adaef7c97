#pragma once

#include <cstddef>
#include <fstream>
#include <ios>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vkt::tools {

// The pieces of a report that is written whole at the end, kept in a file as they come so that
// memory holds only where each piece lies, whatever the pieces hold. The file is removed by
// remove() and by the destructor.
class ReportSpool {
 public:
  // Where one piece lies in the file.
  struct Piece {
    std::streamoff offset = 0;
    std::size_t length = 0;
  };

  // `what` names the report in problems: "JUnit" gives "the JUnit spool file PATH".
  ReportSpool(std::string path, std::string what);
  ~ReportSpool();
  ReportSpool(const ReportSpool&) = delete;
  ReportSpool& operator=(const ReportSpool&) = delete;

  // False, with the reason, when the file cannot be made.
  bool open(std::string& problem);
  bool isOpen() const { return file_.is_open(); }
  // Nothing when the file is not open or a write failed.
  std::optional<Piece> add(std::string_view text);
  // Copies a piece to `out`; false when the file could not be read back.
  bool copy(const Piece& piece, std::ostream& out);
  // Every piece written and read back so far went through.
  bool good();
  void remove();
  // "cannot write the JUnit spool file PATH"
  std::string failure() const;

 private:
  std::string path_;
  std::string what_;
  std::fstream file_;
  bool reading_ = false;
};

}  // namespace vkt::tools
