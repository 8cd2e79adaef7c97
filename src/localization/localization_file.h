#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/line_buffer.h"
#include "localization/message_file_parser.h"

namespace vkt::localization {

// The message file beside the test executable, loaded whole at construction and only read
// afterwards. Narrow texts (locales, parameters) are widened one byte to one code unit.
class LocalizationFile {
 public:
  // Loads "<program path less extension>.msg". Throws LocalizationFileError (already
  // written to the trace log) when the file cannot be loaded.
  explicit LocalizationFile(const std::string& programPath);

  // A file from bytes in memory, read exactly as a file's bytes would be; `path` names it
  // in error texts.
  static LocalizationFile fromBytes(std::string_view bytes, const std::string& path);

  // The program path up to its extension, then ".msg"; a full stop inside a folder name
  // is no extension.
  static std::string messageFilePath(std::string_view programPath);

  // True when a section has exactly this name, even an empty one.
  bool supportsLocale(std::string_view locale) const;

  // The message text with the parameter put in. Throws LocalizationFileError (already
  // written to the trace log) when the locale or the number is missing.
  std::u16string getMessage(std::string_view locale, std::uint32_t number,
                            std::string_view parameter) const;

  // The text with its first "%s" replaced by the parameter. A non-empty parameter and no
  // "%s": the text unchanged and a warning on standard error. Never fails.
  static std::u16string _includeParam(std::u16string_view text, std::u16string_view parameter);
  // The same appended to a line, encoded for the standard streams: the text's pieces encoded,
  // the parameter's bytes put in exactly as the caller passed them.
  static void _appendEncodedParam(LineBuffer& out, std::u16string_view text, std::string_view parameter);

  // The messages of a locale, or nullptr; valid as long as the file.
  const MessageTable* section(std::string_view locale) const;

  LocaleTables locales;

 private:
  LocalizationFile() = default;
  void load(const std::string& path);
  std::u16string_view messageText(std::string_view locale, std::uint32_t number) const;
};

}  // namespace vkt::localization
