/*
 * Judges option values against the constraints of a test's catalog entry, and judges such an entry
 * for contradictions of its own. Both checks end in ArgumentChecker::run: checkArguments gives it
 * values from the command line, checkArgumentEntry the entry's default, so a default is held to
 * the same rules as a given value. kindOf turns the type word into a ValueKind, which decides how
 * fitsType and sameValue read a text, while parseNumber and compare carry the numeric tests.
 * Problems are gathered in vectors and returned in the order found.
 */
#include "tools/common/argument_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "cmdline/command_line_parameters.h"

namespace vkt::tools {
namespace {

enum class ValueKind { Integer, Unsigned, Real, Boolean, Text, Unknown };

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

ValueKind kindOf(const std::string& type) {
  const std::string word = lowered(type);
  for (const char* w : {"int", "integer", "long", "short"})
    if (word == w) return ValueKind::Integer;
  for (const char* w : {"uint", "unsigned", "ulong"})
    if (word == w) return ValueKind::Unsigned;
  for (const char* w : {"float", "double", "real", "number"})
    if (word == w) return ValueKind::Real;
  if (word == "bool" || word == "boolean") return ValueKind::Boolean;
  if (word == "string" || word == "text") return ValueKind::Text;
  return ValueKind::Unknown;
}

bool isNumeric(ValueKind kind) {
  return kind == ValueKind::Integer || kind == ValueKind::Unsigned || kind == ValueKind::Real;
}

// `real` is filled for each parsed number, but `integer` counts only while `integral` is true:
// parsing "12.5" leaves 12 in it.
struct Number {
  bool integral = false;
  long long integer = 0;
  double real = 0;
};

std::optional<Number> parseNumber(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  Number number;
  // The integer reading comes first because it is exact, and it must use up the whole text: "12.5"
  // stops at the point and "1e3" at the e, so both fall to the real reading and are not integral.
  // from_chars skips no blanks and takes no plus sign, so " 5" and "+5" are not numbers.
  if (auto [ptr, ec] = std::from_chars(begin, end, number.integer); ec == std::errc() && ptr == end && !text.empty()) {
    number.integral = true;
    number.real = static_cast<double>(number.integer);
    return number;
  }
  // from_chars also accepts "inf" and "nan"; isfinite turns them away, so compare never meets a
  // NaN, for which it would answer 0, as if equal.
  if (auto [ptr, ec] = std::from_chars(begin, end, number.real); ec == std::errc() && ptr == end &&
                                                                 !text.empty() && std::isfinite(number.real))
    return number;
  return std::nullopt;
}

int compare(const Number& a, const Number& b) {
  // Two integers are compared as such because a double cannot tell 9007199254740993 from
  // 9007199254740992. A mixed pair goes through `real`, so 5 and 5.0 are equal.
  if (a.integral && b.integral) return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
  return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
}

const char* kindWord(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer: return "an integer";
    case ValueKind::Unsigned: return "an unsigned integer";
    case ValueKind::Real: return "a number";
    case ValueKind::Boolean: return "true or false";
    default: return "a text";
  }
}

// The value as the type reads it, or nothing when it is not of the type.
std::optional<Number> typedValue(ValueKind kind, const std::string& value) {
  // Integer and Unsigned go by how the text was read, not by its worth: "5.0" is refused although
  // it is whole, while Real takes "5" and "5.0" alike.
  auto number = parseNumber(value);
  if (!number) return std::nullopt;
  if (kind == ValueKind::Integer && !number->integral) return std::nullopt;
  if (kind == ValueKind::Unsigned && (!number->integral || number->integer < 0)) return std::nullopt;
  return number;
}

bool fitsType(ValueKind kind, const std::string& value) {
  if (isNumeric(kind)) return typedValue(kind, value).has_value();
  if (kind == ValueKind::Boolean) return lowered(value) == "true" || lowered(value) == "false";
  return true;
}

// Equality follows the type: for a Real "1.50" equals "1.5", for a Boolean "TRUE" equals "true",
// and a text must match byte for byte. Numeric texts that do not both parse are compared as texts.
bool sameValue(ValueKind kind, const std::string& value, const std::string& other) {
  if (isNumeric(kind)) {
    auto a = parseNumber(value), b = parseNumber(other);
    if (a && b) return compare(*a, *b) == 0;
  }
  if (kind == ValueKind::Boolean) return lowered(value) == lowered(other);
  return value == other;
}

std::vector<std::string> listItems(const std::string& list) {
  // When one of the three marks occurs, all three separate and blanks belong to the items: "a b,
  // c|d" gives "a b", "c" and "d". Blanks separate only in a list without marks.
  const bool hasSeparator = list.find_first_of(",;|") != std::string::npos;
  const char* separators = hasSeparator ? ",;|" : " \t";
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find_first_of(separators, start);
    // On the last item `end` is npos, and substr cuts the oversized count down to the rest. After
    // a trailing separator `start` equals the size, which substr still allows; the empty item is
    // dropped, like the gap in "1,,2".
    std::string item = trimmed(std::string_view(list).substr(start, end - start));
    if (!item.empty()) items.push_back(std::move(item));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

// Checks one value against one argument's entry and appends what it finds. It keeps references to
// the entry and to the findings vector, so both must outlive it.
class ArgumentChecker {
 public:
  ArgumentChecker(const TestArgument& argument, std::string value, std::vector<ArgumentFinding>& findings)
      : argument_(argument), value_(std::move(value)), kind_(kindOf(argument.type)), findings_(findings) {}

  void run() {
    if (kind_ == ValueKind::Unknown)
      note("type \"" + argument_.type + "\" is not one vkt-run knows; checked as a text");
    if (!fitsType(kind_, value_)) {
      violation(std::string("not ") + kindWord(kind_));
      return;  // bounds of a value that is not of its type say nothing more
    }
    if (!argument_.equalTo.empty() && !sameValue(kind_, value_, argument_.equalTo))
      violation("must be equal to " + argument_.equalTo);
    // Each lambda gets the result of compare(value, limit), which is -1, 0 or 1: value 5 with
    // GreaterThan 5 gives 0, fails c > 0 and is a violation, while EqualToOrGreaterThan 5 lets it
    // pass.
    bound(argument_.greaterThan, "GreaterThan", "must be greater than ", [](int c) { return c > 0; });
    bound(argument_.equalToOrGreaterThan, "EqualToOrGreaterThan", "must be equal to or greater than ",
          [](int c) { return c >= 0; });
    bound(argument_.lessThan, "LessThan", "must be less than ", [](int c) { return c < 0; });
    bound(argument_.equalToOrLessThan, "EqualToOrLessThan", "must be equal to or less than ",
          [](int c) { return c <= 0; });
    // Low and High count only as a pair, both ends included: with 1 and 10 the value 10 passes and
    // 11 does not.
    if (!argument_.low.empty() && !argument_.high.empty()) {
      auto value = parseNumber(value_), low = parseNumber(argument_.low), high = parseNumber(argument_.high);
      if (!value || !low || !high) {
        note("Low " + argument_.low + " and High " + argument_.high + " are not checked: not numbers");
      } else if (compare(*value, *low) < 0 || compare(*value, *high) > 0) {
        violation("must be between " + argument_.low + " and " + argument_.high);
      }
    }
    if (!argument_.differentThan.empty() && sameValue(kind_, value_, argument_.differentThan))
      violation("must be different than " + argument_.differentThan);
    if (!argument_.list.empty()) {
      const auto items = listItems(argument_.list);
      const bool listed = std::any_of(items.begin(), items.end(),
                                      [&](const std::string& item) { return sameValue(kind_, value_, item); });
      if (!listed) violation("must be one of the following: " + argument_.list);
    }
  }

 private:
  template <typename Holds>
  void bound(const std::string& limit, const char* attribute, const char* wording, Holds holds) {
    if (limit.empty()) return;
    // Bounds are numeric whatever the type, so a text value "12" is held to them too. If the value
    // or the limit does not parse, the bound cannot be decided and gives a note, not a violation.
    auto value = parseNumber(value_), bound = parseNumber(limit);
    if (!value || !bound) {
      note(std::string(attribute) + " " + limit + " is not checked: not a number");
      return;
    }
    if (!holds(compare(*value, *bound))) violation(wording + limit);
  }

  void violation(std::string problem) { add(std::move(problem), true); }
  void note(std::string problem) { add(std::move(problem), false); }
  void add(std::string problem, bool isViolation) {
    findings_.push_back({argument_.name, value_, true, isViolation, std::move(problem)});
  }

  const TestArgument& argument_;
  std::string value_;
  ValueKind kind_;
  std::vector<ArgumentFinding>& findings_;
};

// The bounds that close a range from below or from above, with whether they include their end.
struct Bound {
  const char* attribute;
  // Points into the TestArgument under check, so a Bound must not outlive it; an empty text means
  // the bound is not set.
  const std::string* text;
  bool inclusive;
};

}  // namespace

std::optional<bool> requiredFlag(const std::string& required) {
  const std::string word = lowered(trimmed(required));
  if (word == "true" || word == "yes" || word == "1") return true;
  if (word == "false" || word == "no" || word == "0") return false;
  // Kept apart from false so that checkArgumentEntry can report the text as an error, while
  // checkArguments takes it as not required.
  return std::nullopt;
}

std::vector<EntryProblem> checkArgumentEntry(const TestArgument& argument) {
  std::vector<EntryProblem> problems;
  auto error = [&](std::string text) { problems.push_back({true, std::move(text)}); };
  const ValueKind kind = kindOf(argument.type);
  if (kind == ValueKind::Unknown)
    problems.push_back({false, "type \"" + argument.type + "\" is not one vkt-run knows; checked as a text"});
  if (!requiredFlag(argument.required))
    error("Required \"" + argument.required + "\" is not a boolean (true or false)");

  const Bound lower[] = {{"GreaterThan", &argument.greaterThan, false},
                         {"EqualToOrGreaterThan", &argument.equalToOrGreaterThan, true},
                         {"Low", &argument.low, true}};
  const Bound upper[] = {{"LessThan", &argument.lessThan, false},
                         {"EqualToOrLessThan", &argument.equalToOrLessThan, true},
                         {"High", &argument.high, true}};
  // Bounds are compared as numbers whatever the type: a bound of a numeric type must be a
  // value of that type, any other a number.
  auto boundNumber = [&](const Bound& bound) -> std::optional<Number> {
    if (bound.text->empty()) return std::nullopt;
    auto number = isNumeric(kind) ? typedValue(kind, *bound.text) : parseNumber(*bound.text);
    if (!number)
      error(std::string(bound.attribute) + " " + *bound.text + " is not " +
            (isNumeric(kind) ? kindWord(kind) : "a number"));
    return number;
  };
  // All six are read before the pairs are compared, so an unreadable bound is reported once and
  // not once for each partner.
  std::optional<Number> lowerValues[3], upperValues[3];
  for (int i = 0; i < 3; ++i) lowerValues[i] = boundNumber(lower[i]);
  for (int i = 0; i < 3; ++i) upperValues[i] = boundNumber(upper[i]);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!lowerValues[i] || !upperValues[j]) continue;
      // Equal ends leave a value only if both include it: Low 5 with High 5 allows 5, but
      // GreaterThan 5 with EqualToOrLessThan 5 gives order 0 with one open end and is an error.
      const int order = compare(*lowerValues[i], *upperValues[j]);
      const std::string pair = std::string(lower[i].attribute) + " " + *lower[i].text;
      const std::string other = std::string(upper[j].attribute) + " " + *upper[j].text;
      if (order > 0) {
        error(pair + " is greater than " + other);
      } else if (order == 0 && !(lower[i].inclusive && upper[j].inclusive)) {
        error(pair + " and " + other + " leave no value");
      }
    }
  }
  // True when exactly one of the two is set; run() tests the range only with both, hence the
  // warning.
  if (argument.low.empty() != argument.high.empty())
    problems.push_back({false, std::string(argument.low.empty() ? "High" : "Low") +
                                   " without " + (argument.low.empty() ? "Low" : "High") +
                                   " is no range and is not checked"});

  auto mustFitType = [&](const char* attribute, const std::string& text) {
    if (!text.empty() && kind != ValueKind::Text && kind != ValueKind::Unknown && !fitsType(kind, text))
      error(std::string(attribute) + " " + text + " is not " + kindWord(kind));
  };
  mustFitType("EqualTo", argument.equalTo);
  mustFitType("DifferentThan", argument.differentThan);
  for (const auto& item : listItems(argument.list)) mustFitType("List item", item);

  if (!argument.value.empty()) {
    // The default goes through the checker into a list of its own, from which only violations are
    // taken over, as errors. Notes are dropped; the one on an unknown type has been reported
    // above.
    std::vector<ArgumentFinding> findings;
    ArgumentChecker(argument, argument.value, findings).run();
    for (const auto& finding : findings)
      if (finding.violation) error("default Value " + argument.value + ": " + finding.problem);
  }
  return problems;
}

std::string ArgumentFinding::describe() const {
  return (given ? argument + "=" + value : argument) + ": " + problem;
}

std::vector<ArgumentFinding> checkArguments(const DiagnosticCatalog& catalog,
                                            const std::vector<std::string>& arguments) {
  // The library's own parameter set reads the command line, so names and values are split
  // exactly as the test will see them.
  std::vector<std::string> words = {"program"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const CommandLineParameters parameters(words);

  std::vector<ArgumentFinding> findings;
  const auto given = parameters.find("-subtest");
  if (!given) {
    findings.push_back({"-subtest", "", false, true, "not given, so no test is chosen"});
    return findings;
  }
  const std::string& subtest = *given;
  const DiagnosticTest* test = catalog.findTest(subtest);
  if (!test) {
    findings.push_back({"-subtest", subtest, true, true, "names no test of the catalog (" + catalog.testNames() + ")"});
    return findings;
  }
  // Goes by what the test declares, so an option it does not declare is passed over without a
  // finding.
  for (const auto& argument : test->arguments()) {
    const auto found = parameters.find(argument->name);
    if (!found) {
      if (requiredFlag(argument->required).value_or(false))
        findings.push_back({argument->name, "", false, true, "not given, but required"});
      continue;
    }
    const std::string& value = *found;
    ArgumentChecker(*argument, value, findings).run();
  }
  return findings;
}

}  // namespace vkt::tools
