#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vkt {

// A program path's name: what follows its last "/" or "\"; the whole path when it has neither.
std::string programNameOf(const std::string& path);

// The test executable's named parameters (name=value, the name with its leading dash) and
// its program path. Built once from argc/argv, only read afterwards.
class CommandLineParameters {
 public:
  CommandLineParameters(int argc, char** argv);
  // The same from words: the program path first, then the parameters.
  explicit CommandLineParameters(const std::vector<std::string>& words);

  std::string programPath() const;
  // The program path after its last "/" or "\"; the whole path when it has neither.
  std::string programName() const;

  // The value of a parameter given, empty ones included; nullopt when it was not given.
  std::optional<std::string> find(const std::string& name) const;
  // Throws std::out_of_range "<name> was not received in command line" when absent.
  std::string getRequired(const std::string& name) const;
  std::string getOptional(const std::string& name, const std::string& defaultValue) const;
  // "true"/"false" in any letter case; throws std::invalid_argument
  // "<name> value is not boolean: <value>" for any other present value.
  bool getBoolean(const std::string& name, bool defaultValue) const;

 private:
  std::map<std::string, std::string> parameters_;
  std::string programPath_;
};

}  // namespace vkt
