/*
 * Decides whether verdicts are coloured and wraps a verdict in its terminal colour sequence.
 */
#include "tools/run/console_style.h"

#include <cstdlib>

namespace vkt::tools {
namespace {

constexpr std::string_view kGreen = "\033[32m";
constexpr std::string_view kRed = "\033[31m";
constexpr std::string_view kYellow = "\033[33m";
constexpr std::string_view kDim = "\033[2m";
constexpr std::string_view kReset = "\033[0m";

std::string_view colourOf(std::string_view verdict) {
  if (verdict == "passed" || verdict == "answered") return kGreen;
  if (verdict == "skipped") return kDim;
  if (verdict == "timed out" || verdict == "stalled" || verdict == "interrupted" || verdict == "no test selected")
    return kYellow;
  // A verdict not named above counts as a failure, so a new one shows red until it gets a case.
  return kRed;
}

}  // namespace

bool colourShown(const std::string& when, Stream stream) {
  if (when == "never") return false;
  // Asked for always too: a Windows console takes the sequences only once it is told to.
  const Terminal terminal = stream == Stream::Output ? standardOutputTerminal() : standardErrorTerminal();
  if (when == "always") return true;
  const char* noColour = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset, and a word other than never and always ends up here,
  // treated as auto.
  return !(noColour && *noColour) && terminal == Terminal::Escapes;
}

std::string colouredVerdict(std::string_view verdict) {
  std::string text(colourOf(verdict));
  text += verdict;
  text += kReset;
  return text;
}

}  // namespace vkt::tools
