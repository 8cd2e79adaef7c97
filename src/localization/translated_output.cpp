#include "localization/translated_output.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "api/result_lines.h"
#include "localization/activation.h"
#include "localization/localization_file.h"
#include "localization/vkt_exception.h"
#include "platform/standard_streams.h"

namespace vkt::localization {
namespace {

// Set once during start-up, before the test reports; only read afterwards. Kept until the
// process ends.
std::unique_ptr<const LocalizationFile> theFile;
std::string theLocale;
const MessageTable* theSection = nullptr;  // the locale's messages, looked up once
std::atomic<bool> theSwitch{false};

}  // namespace

const LocalizationFile* activeLocalizationFile() { return theFile.get(); }
const std::string& activeLocale() { return theLocale; }
bool translatedOutput() { return theSwitch.load(std::memory_order_acquire); }

void activateLocalization(const std::string& programPath, const std::string& locale) {
  try {
    theFile = std::make_unique<const LocalizationFile>(programPath);
  } catch (const LocalizationFileError& failure) {
    // Debug mode without its messages would silently give untranslated output: end here.
    platform::writeStandardError("Error loading message file: " + failure.message + "\n");
    std::exit(kMessageFileExitCode);
  }
  theLocale = locale;
  if (theFile->supportsLocale(theLocale)) {
    theSection = theFile->section(theLocale);
    theSwitch.store(true, std::memory_order_release);
    return;
  }
  platform::writeStandardOutput("Locale " + locale +
                                " not supported by the message localization file.\n");
  std::exit(1);
}

bool appendTranslatedHead(LineBuffer& line, std::int32_t category, std::uint32_t messageNumber,
                          std::string_view parameter) {
  if (!translatedOutput()) return false;
  const auto entry = theSection->find(messageNumber);
  if (entry == theSection->end()) {
    // The lookup's own failure, written to the trace log and raised; the line then goes out
    // whole in its plain form instead.
    try {
      theFile->getMessage(theLocale, messageNumber, parameter);
    } catch (const LocalizationFileError&) {
    }
    return false;
  }
  line += categoryName(category);
  line += ' ';
  LocalizationFile::_appendEncodedParam(line, entry->second, parameter);
  line += ' ';
  return true;
}

}  // namespace vkt::localization
