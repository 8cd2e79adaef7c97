// The parameter set fed an argument vector: the input's bytes split at NUL into the elements,
// the first being the program path. Every lookup must give what a plain model of the rules
// gives, and fail only with the standard exception and the exact message.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cmdline/command_line_parameters.h"
#include "fuzz_check.h"

namespace {

// The names the start-up sequence looks up, whatever the input holds.
const char* const kOptionNames[] = {"-help", "-description", "-version", "-dictionary", "-catalog",
                                    "-locale", "-debug", "-dev", "-quick", "-percent", "-subtest", ""};

// Only the bytes A to Z change, whatever the C locale, so bytes above 0x7F compare as they came
// in.
std::string asciiLowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void checkLookups(const vkt::CommandLineParameters& parameters,
                  const std::map<std::string, std::string>& model, const std::string& name) {
  const auto found = model.find(name);
  const bool present = found != model.end();
  // The space ends the hex escape; the letters d, e, f and a would otherwise be read as more of
  // its digits.
  const std::string kDefault = "\x01 default";

  const std::string optional = parameters.getOptional(name, kDefault);
  VKT_FUZZ_CHECK(optional == (present ? found->second : kDefault), "getOptional(%s)", name.c_str());

  try {
    const std::string required = parameters.getRequired(name);
    // A failed check aborts instead of throwing, so the handler below can't swallow it.
    VKT_FUZZ_CHECK(present && required == found->second, "getRequired(%s)", name.c_str());
  } catch (const std::out_of_range& failure) {
    VKT_FUZZ_CHECK(!present, "getRequired(%s) threw for a present name", name.c_str());
    VKT_FUZZ_CHECK(failure.what() == name + " was not received in command line", "message %s", failure.what());
  }

  // Both defaults are tried, so a fixed answer for an absent name can't pass.
  for (const bool defaultValue : {false, true}) {
    try {
      const bool value = parameters.getBoolean(name, defaultValue);
      if (!present) {
        VKT_FUZZ_CHECK(value == defaultValue, "getBoolean(%s) absent", name.c_str());
      } else {
        const std::string lowered = asciiLowered(found->second);
        // Merely returning is a claim that the text spells a boolean: "TRUE" must give true, while
        // "yes" fails here whichever value comes back.
        VKT_FUZZ_CHECK((lowered == "true" && value) || (lowered == "false" && !value),
                       "getBoolean(%s) gave %d for %s", name.c_str(), value, found->second.c_str());
      }
    } catch (const std::invalid_argument& failure) {
      const std::string lowered = present ? asciiLowered(found->second) : "";
      // This check must stay ahead of the next one: it aborts for an absent name, where found is
      // end() and must not be dereferenced.
      VKT_FUZZ_CHECK(present && lowered != "true" && lowered != "false", "getBoolean(%s) threw", name.c_str());
      VKT_FUZZ_CHECK(failure.what() == name + " value is not boolean: " + found->second, "message %s",
                     failure.what());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Starting with one element gives even an empty input a program path, the empty string. A NUL at
  // the end adds an empty last element.
  std::vector<std::string> elements(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) elements.emplace_back();
    else elements.back() += static_cast<char>(data[i]);
  }
  std::vector<char*> argv;
  // The pointers refer into elements, which must not grow or change from here on.
  for (auto& element : elements) argv.push_back(element.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> model;
  // The first '=' splits and a later duplicate wins: "-a=b=c" maps "-a" to "b=c", "-debug" maps to
  // itself, and "=x" has the empty name.
  for (std::size_t i = 1; i < elements.size(); ++i) {
    const auto equals = elements[i].find('=');
    if (equals == std::string::npos) model[elements[i]] = elements[i];
    else model[elements[i].substr(0, equals)] = elements[i].substr(equals + 1);
  }

  const vkt::CommandLineParameters parameters(static_cast<int>(elements.size()), argv.data());
  const std::string& path = elements[0];
  VKT_FUZZ_CHECK(parameters.programPath() == path, "programPath");
  // Either slash separates on every platform, and a path ending in one has an empty program name.
  const auto separator = path.find_last_of("/\\");
  VKT_FUZZ_CHECK(parameters.programName() == (separator == std::string::npos ? path : path.substr(separator + 1)),
                 "programName of %s", path.c_str());

  for (const auto& entry : model) checkLookups(parameters, model, entry.first);
  // These names also reach the branches for absent names, which the loop above can't, as its names
  // all come from the model.
  for (const char* name : kOptionNames) checkLookups(parameters, model, name);
  return 0;
}
