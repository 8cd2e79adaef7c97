/*
 * Splits the command line into a program path and a map from name to value, then answers lookups
 * from that map. Both constructors end in the one taking words, so the splitting rules exist once.
 * The getters differ in how they treat an absent parameter: nullopt, an exception or the caller's
 * default.
 */
#include "cmdline/command_line_parameters.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace vkt {

namespace {

// argv as words: the program path first (empty when there is none), null elements left out.
std::vector<std::string> wordsOf(int argc, char** argv) {
  // The first word is present even without a program path, so a parameter can never slip into its
  // place.
  std::vector<std::string> words{argc > 0 && argv[0] ? argv[0] : ""};
  for (int i = 1; i < argc; ++i)
    if (argv[i]) words.emplace_back(argv[i]);
  return words;
}

}  // namespace

CommandLineParameters::CommandLineParameters(int argc, char** argv) : CommandLineParameters(wordsOf(argc, argv)) {}

CommandLineParameters::CommandLineParameters(const std::vector<std::string>& words)
    : programPath_(words.empty() ? "" : words.front()) {
  // A name given twice keeps its last value, since each assignment replaces the earlier one.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& element = words[i];
    const auto equals = element.find('=');
    if (equals == std::string::npos) {
      // A word without "=" is stored as its own value: "-debug" maps to "-debug", which find
      // returns and getBoolean rejects.
      parameters_[element] = element;
    } else {
      // Only the first "=" splits, so "-list=a=b" gives "-list" the value "a=b", and "-list="
      // gives it an empty one.
      parameters_[element.substr(0, equals)] = element.substr(equals + 1);
    }
  }
}

std::string CommandLineParameters::programPath() const { return programPath_; }

std::string programNameOf(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string CommandLineParameters::programName() const { return programNameOf(programPath_); }

std::optional<std::string> CommandLineParameters::find(const std::string& name) const {
  const auto found = parameters_.find(name);
  if (found == parameters_.end()) return std::nullopt;
  return found->second;
}

std::string CommandLineParameters::getRequired(const std::string& name) const {
  auto value = find(name);
  if (!value) throw std::out_of_range(name + " was not received in command line");
  return std::move(*value);
}

std::string CommandLineParameters::getOptional(const std::string& name,
                                               const std::string& defaultValue) const {
  // The default stands in for an absent parameter only; an empty value that was given is returned
  // as it is.
  return find(name).value_or(defaultValue);
}

bool CommandLineParameters::getBoolean(const std::string& name, bool defaultValue) const {
  const auto found = parameters_.find(name);
  if (found == parameters_.end()) return defaultValue;
  // Lowering a copy leaves the original spelling for the error message.
  std::string lowered = found->second;
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lowered == "true") return true;
  if (lowered == "false") return false;
  throw std::invalid_argument(name + " value is not boolean: " + found->second);
}

}  // namespace vkt
