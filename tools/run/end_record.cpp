#include "tools/run/end_record.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/platform/run_system.h"

namespace vkt::tools {
namespace {

using Json = nlohmann::json;

// The values each platform's vkt-run can have written.
struct PlatformRanges {
  double exitCodeMax;
  double signalMin;
  double signalMax;
};
constexpr PlatformRanges kPosixRanges{255, 1, 64};
// An exit code and an NTSTATUS are 32 bits, kept as the unsigned number Windows tools show.
constexpr PlatformRanges kWindowsRanges{0xFFFFFFFF, 0, 0xFFFFFFFF};
// The ending signals vkt-run notes: POSIX numbers, and Windows' console events as SIGINT,
// SIGBREAK and SIGHUP.
constexpr double kInterruptedByMax = 64;

std::string number(double whole) { return std::to_string(static_cast<std::uint64_t>(whole)); }

// The fields of one record, each read with its type and range checked.
class RecordFields {
 public:
  RecordFields(const Json& record, std::string prefix) : record_(record), prefix_(std::move(prefix)) {}

  const Json& at(const std::string& name) const {
    const auto found = record_.find(name);
    if (found == record_.end()) throw refused(name, "missing");
    return *found;
  }
  std::string text(const std::string& name) const {
    const Json& value = at(name);
    if (!value.is_string()) throw refused(name, value.dump() + " is not a string");
    return value.get<std::string>();
  }
  bool flag(const std::string& name) const {
    const Json& value = at(name);
    if (!value.is_boolean()) throw refused(name, value.dump() + " is not true or false");
    return value.get<bool>();
  }
  // A whole number from `low` to `high`; nothing for null when that may stand for none.
  std::optional<std::uint32_t> whole(const std::string& name, double low, double high, const std::string& platform,
                                     bool nullable) const {
    const Json& value = at(name);
    if (nullable && value.is_null()) return std::nullopt;
    if (!value.is_number()) throw refused(name, value.dump() + " is not a number");
    const double n = value.get<double>();
    if (!(n >= low && n <= high) || n != std::floor(n))
      throw refused(name, value.dump() + " is out of range " + number(low) + "-" + number(high) +
                              (platform.empty() ? "" : " for a " + platform + " record"));
    return static_cast<std::uint32_t>(n);
  }
  double seconds(const std::string& name) const {
    const Json& value = at(name);
    if (!value.is_number()) throw refused(name, value.dump() + " is not a number");
    const double n = value.get<double>();
    if (!std::isfinite(n) || n < 0) throw refused(name, value.dump() + " is not a number of seconds of 0 or more");
    return n;
  }
  std::runtime_error refused(const std::string& name, const std::string& why) const {
    return std::runtime_error(prefix_ + name + ": " + why);
  }

 private:
  const Json& record_;
  std::string prefix_;
};

}  // namespace

void writeEndRecord(std::ostream& out, const RunRecord& record) {
  Json j;
  j["platform"] = recordPlatform();
  j["command"] = record.command;
  j["program"] = record.program;
  j["programNote"] = record.programNote;
  j["subtest"] = record.subtest;
  j["name"] = record.name;
  j["informational"] = record.informationalOption;
  j["startError"] = record.startError;
  // Codes read as the unsigned numbers the platform's tools show: 0xC0000005, not a negative.
  j["exitCode"] = record.exit && record.exit->exited ? Json(static_cast<std::uint32_t>(record.exit->code)) : Json();
  j["signal"] = record.exit && !record.exit->exited ? Json(static_cast<std::uint32_t>(record.exit->code)) : Json();
  j["endedBy"] = record.endedBy;
  j["timeLimit"] = record.timeLimit;
  j["interruptedBy"] = record.interruptedBy;
  j["groupLeftovers"] = record.groupLeftovers;
  j["runSeconds"] = record.runSeconds;
  j["launchRefused"] = record.launchRefused;
  j["catalogError"] = record.catalogError;
  j["argumentFindings"] = Json::array();
  for (const auto& f : record.argumentFindings)
    j["argumentFindings"].push_back({{"argument", f.argument}, {"value", f.value}, {"given", f.given},
                                     {"violation", f.violation}, {"problem", f.problem}});
  out << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

void readEndRecord(std::istream& in, RunRecord& record) {
  Json j;
  try {
    j = Json::parse(in);
  } catch (const Json::exception& failure) {
    throw std::runtime_error(std::string("not an end record: ") + failure.what());
  }
  if (!j.is_object()) throw std::runtime_error("not an end record: " + j.dump() + " is no object");
  const RecordFields fields(j, "");

  std::string platform = recordPlatform();
  if (j.contains("platform")) {
    platform = fields.text("platform");
    if (platform != "posix" && platform != "windows")
      throw fields.refused("platform", "\"" + platform + "\" is neither posix nor windows");
  }
  record.recordedOn = platform;
  const PlatformRanges& ranges = platform == "posix" ? kPosixRanges : kWindowsRanges;

  const Json& command = fields.at("command");
  if (!command.is_array()) throw fields.refused("command", command.dump() + " is not a list of words");
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (!command[i].is_string())
      throw fields.refused("command[" + std::to_string(i) + "]", command[i].dump() + " is not a string");
    record.replayOf += (record.replayOf.empty() ? "" : " ") + command[i].get<std::string>();
  }
  record.program = fields.text("program");
  record.programNote = fields.text("programNote");
  record.subtest = fields.text("subtest");
  const std::string name = fields.text("name");
  if (record.name.empty()) record.name = name;
  record.informationalOption = fields.text("informational");
  record.startError = fields.text("startError");
  const auto exitCode = fields.whole("exitCode", 0, ranges.exitCodeMax, platform, true);
  const auto signal = fields.whole("signal", ranges.signalMin, ranges.signalMax, platform, true);
  if (exitCode && signal) throw fields.refused("signal", "set beside exitCode; a run ends one way");
  if (exitCode) record.exit = ExitStatus{true, static_cast<int>(*exitCode)};
  if (signal) record.exit = ExitStatus{false, static_cast<int>(*signal)};
  record.endedBy = fields.text("endedBy");
  if (record.endedBy != "" && record.endedBy != "timeout" && record.endedBy != "stall")
    throw fields.refused("endedBy", "\"" + record.endedBy + "\" is none of \"\", \"timeout\" and \"stall\"");
  record.timeLimit = fields.seconds("timeLimit");
  record.interruptedBy = static_cast<int>(*fields.whole("interruptedBy", 0, kInterruptedByMax, "", false));
  record.groupLeftovers = fields.flag("groupLeftovers");
  record.runSeconds = fields.seconds("runSeconds");
  record.launchRefused = fields.flag("launchRefused");
  record.catalogError = fields.text("catalogError");
  const Json& findings = fields.at("argumentFindings");
  if (!findings.is_array()) throw fields.refused("argumentFindings", findings.dump() + " is not a list");
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const std::string prefix = "argumentFindings[" + std::to_string(i) + "]";
    if (!findings[i].is_object()) throw fields.refused(prefix, findings[i].dump() + " is no object");
    const RecordFields f(findings[i], prefix + ".");
    ArgumentFinding& finding = record.argumentFindings.emplace_back();
    finding.argument = f.text("argument");
    finding.value = f.text("value");
    finding.given = f.flag("given");
    finding.violation = f.flag("violation");
    finding.problem = f.text("problem");
  }
}

}  // namespace vkt::tools
