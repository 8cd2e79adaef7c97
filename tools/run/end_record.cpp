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

  bool has(const std::string& name) const { return record_.contains(name); }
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

// What a field's reader knows beyond its own value: the platform that wrote the record.
struct Reading {
  std::string platform = recordPlatform();
  const PlatformRanges* ranges = nullptr;  // set by the platform field, which is read first
};

// One field of a record of type Record: how it is written and how it is read back. Each list
// of fields below is the only place that names them, so that none is written and not read.
template <typename Record>
struct Field {
  const char* name;
  Json (*write)(const Record&);
  void (*read)(const RecordFields&, const char* name, Reading&, Record&);
};

template <typename>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
  using Of = Record;
};

// A field that is a member as it stands: written as its value, read back by `readValue`
// (RecordFields::text, flag or seconds) with that reader's checks.
template <auto member, auto readValue>
auto plainField(const char* name) {
  using Record = typename MemberOf<decltype(member)>::Of;
  return Field<Record>{name, [](const Record& record) { return Json(record.*member); },
                       [](const RecordFields& fields, const char* field, Reading&, Record& record) {
                         record.*member = (fields.*readValue)(field);
                       }};
}

// Codes are written as the unsigned numbers the platform's tools show: 0xC0000005, not a
// negative; null when the run did not end that way.
template <bool exited>
Json exitCodeOf(const RunRecord& record) {
  return record.exit && record.exit->exited == exited ? Json(static_cast<std::uint32_t>(record.exit->code)) : Json();
}

const Field<ArgumentFinding> kFindingFields[] = {
    plainField<&ArgumentFinding::argument, &RecordFields::text>("argument"),
    plainField<&ArgumentFinding::value, &RecordFields::text>("value"),
    plainField<&ArgumentFinding::given, &RecordFields::flag>("given"),
    plainField<&ArgumentFinding::violation, &RecordFields::flag>("violation"),
    plainField<&ArgumentFinding::problem, &RecordFields::text>("problem"),
};

template <typename Record, std::size_t count>
Json written(const Field<Record> (&fields)[count], const Record& record) {
  Json j = Json::object();
  for (const auto& field : fields) j[field.name] = field.write(record);
  return j;
}

template <typename Record, std::size_t count>
void read(const Field<Record> (&fields)[count], const RecordFields& values, Reading& reading, Record& record) {
  for (const auto& field : fields) field.read(values, field.name, reading, record);
}

// In the order they are read: the platform first, whose ranges the codes are checked against,
// and the exit code before the signal, which may not stand beside it.
const Field<RunRecord> kRecordFields[] = {
    {"platform", [](const RunRecord&) { return Json(recordPlatform()); },
     [](const RecordFields& fields, const char* name, Reading& reading, RunRecord& record) {
       // A record that names no platform is taken as this platform's.
       if (fields.has(name)) {
         reading.platform = fields.text(name);
         if (reading.platform != "posix" && reading.platform != "windows")
           throw fields.refused(name, "\"" + reading.platform + "\" is neither posix nor windows");
       }
       reading.ranges = reading.platform == "posix" ? &kPosixRanges : &kWindowsRanges;
       record.recordedOn = reading.platform;
     }},
    {"command", [](const RunRecord& record) { return Json(record.command); },
     [](const RecordFields& fields, const char* name, Reading&, RunRecord& record) {
       const Json& command = fields.at(name);
       if (!command.is_array()) throw fields.refused(name, command.dump() + " is not a list of words");
       for (std::size_t i = 0; i < command.size(); ++i) {
         if (!command[i].is_string())
           throw fields.refused(name + ("[" + std::to_string(i) + "]"), command[i].dump() + " is not a string");
         record.replayOf += (record.replayOf.empty() ? "" : " ") + command[i].get<std::string>();
       }
     }},
    plainField<&RunRecord::program, &RecordFields::text>("program"),
    plainField<&RunRecord::programNote, &RecordFields::text>("programNote"),
    plainField<&RunRecord::subtest, &RecordFields::text>("subtest"),
    {"name", [](const RunRecord& record) { return Json(record.name); },
     [](const RecordFields& fields, const char* name, Reading&, RunRecord& record) {
       // A name given to the replay is kept over the recorded one.
       const std::string recorded = fields.text(name);
       if (record.name.empty()) record.name = recorded;
     }},
    {"startTime", [](const RunRecord& record) { return Json(record.startTime); },
     [](const RecordFields& fields, const char* name, Reading&, RunRecord& record) {
       // Records written before runs had a start time still replay, without one.
       if (fields.has(name)) record.startTime = fields.text(name);
     }},
    plainField<&RunRecord::informationalOption, &RecordFields::text>("informational"),
    plainField<&RunRecord::startError, &RecordFields::text>("startError"),
    {"exitCode", exitCodeOf<true>,
     [](const RecordFields& fields, const char* name, Reading& reading, RunRecord& record) {
       if (const auto code = fields.whole(name, 0, reading.ranges->exitCodeMax, reading.platform, true))
         record.exit = ExitStatus{true, static_cast<int>(*code)};
     }},
    {"signal", exitCodeOf<false>,
     [](const RecordFields& fields, const char* name, Reading& reading, RunRecord& record) {
       const auto signal = fields.whole(name, reading.ranges->signalMin, reading.ranges->signalMax, reading.platform, true);
       if (!signal) return;
       if (record.exit) throw fields.refused(name, "set beside exitCode; a run ends one way");
       record.exit = ExitStatus{false, static_cast<int>(*signal)};
     }},
    {"endedBy", [](const RunRecord& record) { return Json(record.endedBy); },
     [](const RecordFields& fields, const char* name, Reading&, RunRecord& record) {
       record.endedBy = fields.text(name);
       if (record.endedBy != "" && record.endedBy != "timeout" && record.endedBy != "stall")
         throw fields.refused(name, "\"" + record.endedBy + "\" is none of \"\", \"timeout\" and \"stall\"");
     }},
    plainField<&RunRecord::timeLimit, &RecordFields::seconds>("timeLimit"),
    {"interruptedBy", [](const RunRecord& record) { return Json(record.interruptedBy); },
     [](const RecordFields& fields, const char* name, Reading&, RunRecord& record) {
       record.interruptedBy = static_cast<int>(*fields.whole(name, 0, kInterruptedByMax, "", false));
     }},
    plainField<&RunRecord::groupLeftovers, &RecordFields::flag>("groupLeftovers"),
    plainField<&RunRecord::runSeconds, &RecordFields::seconds>("runSeconds"),
    plainField<&RunRecord::launchRefused, &RecordFields::flag>("launchRefused"),
    plainField<&RunRecord::catalogError, &RecordFields::text>("catalogError"),
    {"argumentFindings",
     [](const RunRecord& record) {
       Json findings = Json::array();
       for (const auto& finding : record.argumentFindings) findings.push_back(written(kFindingFields, finding));
       return findings;
     },
     [](const RecordFields& fields, const char* name, Reading& reading, RunRecord& record) {
       const Json& findings = fields.at(name);
       if (!findings.is_array()) throw fields.refused(name, findings.dump() + " is not a list");
       for (std::size_t i = 0; i < findings.size(); ++i) {
         const std::string prefix = name + ("[" + std::to_string(i) + "]");
         if (!findings[i].is_object()) throw fields.refused(prefix, findings[i].dump() + " is no object");
         read(kFindingFields, RecordFields(findings[i], prefix + "."), reading, record.argumentFindings.emplace_back());
       }
     }},
};

}  // namespace

void writeEndRecord(std::ostream& out, const RunRecord& record) {
  out << written(kRecordFields, record).dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

void readEndRecord(std::istream& in, RunRecord& record) {
  Json j;
  try {
    j = Json::parse(in);
  } catch (const Json::exception& failure) {
    throw std::runtime_error(std::string("not an end record: ") + failure.what());
  }
  if (!j.is_object()) throw std::runtime_error("not an end record: " + j.dump() + " is no object");
  Reading reading;
  read(kRecordFields, RecordFields(j, ""), reading, record);
}

}  // namespace vkt::tools
