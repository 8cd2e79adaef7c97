#include "localization/translated_output.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "api/result_lines.h"
#include "localization/activation.h"
#include "localization/localization_file.h"
#include "localization/vkt_exception.h"
#include "platform/standard_streams.h"
#include "tracelog/trace_log.h"

namespace vkt::localization {
namespace {

// What the activation set up. Published once, whole, and never freed or replaced: logging
// threads and exit handlers may read it while exit() destroys static objects.
struct ActiveTranslation {
  std::unique_ptr<const LocalizationFile> file;
  std::string locale;
  std::string messageFilePath;
  const MessageTable* section;  // the locale's messages, looked up once
};
std::atomic<const ActiveTranslation*> theTranslation{nullptr};

const ActiveTranslation* activeTranslation() { return theTranslation.load(std::memory_order_acquire); }

// A later start-up cannot switch to other messages: lines already written, and threads
// still writing, use these.
void warnIgnoredActivation(const ActiveTranslation& active, const std::string& locale,
                           const std::string& messageFilePath) {
  if (!TraceLog::isEnabled(TraceLevel::Info)) return;
  TraceLog::write(TraceLevel::Info, "Warning: translated output is already on with locale " + active.locale +
                                        " and message file <" + active.messageFilePath +
                                        ">; this start-up's locale " + locale + " and message file <" +
                                        messageFilePath + "> are ignored\n");
}

}  // namespace

const LocalizationFile* activeLocalizationFile() {
  const ActiveTranslation* active = activeTranslation();
  return active ? active->file.get() : nullptr;
}
std::string_view activeLocale() {
  const ActiveTranslation* active = activeTranslation();
  return active ? std::string_view(active->locale) : std::string_view();
}
bool translatedOutput() { return activeTranslation() != nullptr; }

void activateLocalization(const std::string& programPath, const std::string& locale) {
  std::string messageFilePath = LocalizationFile::messageFilePath(programPath);
  if (const ActiveTranslation* active = activeTranslation()) {
    if (locale != active->locale || messageFilePath != active->messageFilePath)
      warnIgnoredActivation(*active, locale, messageFilePath);
    return;
  }
  std::unique_ptr<const LocalizationFile> file;
  try {
    file = std::make_unique<const LocalizationFile>(programPath);
  } catch (const LocalizationFileError& failure) {
    // Debug mode without its messages would silently give untranslated output: end here.
    platform::writeStandardError("Error loading message file: " + failure.message + "\n");
    std::exit(kMessageFileExitCode);
  }
  if (const MessageTable* section = file->section(locale)) {
    theTranslation.store(new ActiveTranslation{std::move(file), locale, std::move(messageFilePath), section},
                         std::memory_order_release);
    return;
  }
  file.reset();  // never published: freed here, so that a leak checker at exit finds nothing
  platform::writeStandardOutput("Locale " + locale + " not supported by the message localization file.\n");
  std::exit(1);
}

bool appendTranslatedHead(LineBuffer& line, std::int32_t category, std::uint32_t messageNumber,
                          std::string_view parameter) {
  const ActiveTranslation* active = activeTranslation();
  if (!active) return false;
  const auto entry = active->section->find(messageNumber);
  if (entry == active->section->end()) {
    // The lookup's own failure, written to the trace log and raised; the line then goes out
    // whole in its plain form instead.
    try {
      active->file->getMessage(active->locale, messageNumber, parameter);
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
