#include "localization/translated_output.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "localization/activation.h"
#include "localization/localization_file.h"
#include "localization/localization_file_error.h"
#include "platform/standard_streams.h"
#include "platform/text_encoding.h"
#include "protocol/message_key.h"
#include "tracelog/trace_log.h"

namespace vkt::localization {
namespace {

// The message of a number that the exported functions write with every call, encoded once
// at activation: the text before its "%s" and after it.
struct PreparedMessage {
  std::uint32_t number;
  bool found;
  bool placeholder;
  std::string before;
  std::string after;
};

// What the activation set up. Published once, whole, and never freed or replaced: logging
// threads and exit handlers may read it while exit() destroys static objects.
struct ActiveTranslation {
  std::unique_ptr<const LocalizationFile> file;
  std::string locale;
  std::string messageFilePath;
  const MessageTable* section;  // the locale's messages, looked up once
  PreparedMessage prepared[2] = {{kTextMessageNumber, false, false, {}, {}},
                                 {kDebugMessageNumber, false, false, {}, {}}};
};

void prepare(PreparedMessage& message, const MessageTable& section) {
  const auto entry = section.find(message.number);
  if (entry == section.end()) return;
  message.found = true;
  const std::u16string_view text = entry->second;
  const std::size_t at = text.find(u"%s");
  message.placeholder = at != std::u16string_view::npos;
  // Only the first "%s" takes the parameter; any later one stays as it is.
  message.before = platform::encodeWide(message.placeholder ? text.substr(0, at) : text);
  if (message.placeholder) message.after = platform::encodeWide(text.substr(at + 2));
}
std::atomic<const ActiveTranslation*> publishedTranslation{nullptr};

const ActiveTranslation* activeTranslation() { return publishedTranslation.load(std::memory_order_acquire); }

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

std::optional<ActivationFailure> activateLocalization(const std::string& programPath, const std::string& locale) {
  std::string messageFilePath = LocalizationFile::messageFilePath(programPath);
  if (const ActiveTranslation* active = activeTranslation()) {
    if (locale != active->locale || messageFilePath != active->messageFilePath)
      warnIgnoredActivation(*active, locale, messageFilePath);
    return std::nullopt;
  }
  std::unique_ptr<const LocalizationFile> file;
  try {
    file = std::make_unique<const LocalizationFile>(programPath);
  } catch (const LocalizationFileError& failure) {
    // Debug mode without its messages would silently give untranslated output.
    return ActivationFailure{ActivationFailure::Kind::MessageFileUnreadable, failure.message};
  }
  if (const MessageTable* section = file->section(locale)) {
    auto active = std::make_unique<ActiveTranslation>(
        ActiveTranslation{std::move(file), locale, std::move(messageFilePath), section});
    for (PreparedMessage& message : active->prepared) prepare(message, *section);
    publishedTranslation.store(active.release(), std::memory_order_release);
    return std::nullopt;
  }
  // Never published: freed on the way out, so that a leak checker at exit finds nothing.
  return ActivationFailure{ActivationFailure::Kind::LocaleNotSupported, locale};
}

namespace {

// The translated line, once translated output is known to be on; out of line, so that a plain
// line does not pay for its registers and stack.
[[gnu::noinline]] bool writeActiveTranslatedLine(const ActiveTranslation& active, const MessageKey& key,
                                                 std::string_view parameter, std::string_view secondText,
                                                 std::string_view thirdText) {
  LineBuffer line;
  const std::size_t tail = logMessageTailSize(secondText, thirdText);
  for (const PreparedMessage& message : active.prepared) {
    // A parameter and no place for it: the general way below, which warns of it.
    if (message.number != key.number || !message.found || (!message.placeholder && !parameter.empty())) continue;
    char* out = line.extend(
        key.translatedStart.size + message.before.size() + parameter.size() + message.after.size() + tail,
        FixedText::kCapacity);
    std::memcpy(out, key.translatedStart.bytes, FixedText::kCapacity);
    out = copyTo(out + key.translatedStart.size, message.before);
    out = copyTo(out, parameter);
    copyLogMessageTailTo(copyTo(out, message.after), secondText, thirdText);
    platform::writeStandardOutput(line.view());
    return true;
  }
  const auto entry = active.section->find(key.number);
  if (entry == active.section->end()) {
    // The lookup's own failure, written to the trace log and raised; the line then goes out
    // whole in its plain form instead.
    try {
      active.file->getMessage(active.locale, key.number, parameter);
    } catch (const LocalizationFileError&) {
    }
    return false;
  }
  line += key.translatedStart;
  LocalizationFile::_appendEncodedParam(line, entry->second, parameter);
  copyLogMessageTailTo(line.extend(tail), secondText, thirdText);
  platform::writeStandardOutput(line.view());
  return true;
}

}  // namespace

bool writeTranslatedLogMessage(const MessageKey& key, std::string_view parameter, std::string_view secondText,
                               std::string_view thirdText) {
  const ActiveTranslation* active = activeTranslation();
  return active && writeActiveTranslatedLine(*active, key, parameter, secondText, thirdText);
}

}  // namespace vkt::localization
