/*
 * Checks test arguments from two sides: the words of a command line against a catalog, and a
 * catalog entry's own rules against each other. checkArguments sorts the words by form, reads the
 * well-formed ones through CommandLineParameters and hands each value of the chosen test to
 * ArgumentChecker; checkArgumentEntry compares an entry's bounds pairwise and runs the same
 * checker on its default Value. Both read numbers through numberOf and compare, so a bound means
 * the same in either check. Bad input is no failure here: it becomes an entry in the returned
 * vector, whose order is the order of the checks, except that missing test parameters are moved to
 * the front.
 */
#include "arguments/argument_check.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "arguments/argument_type.h"
#include "cmdline/command_line_parameters.h"
#include "cmdline/harness_parameters.h"

namespace vkt::arguments {
namespace {

// Only A to Z change, by adding 32, so the result does not depend on the C locale and bytes above
// 0x7F stay as they are.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // A text of blanks alone ends here: substr would throw std::out_of_range for a start of npos.
  // Past this line a non-blank character exists, so the search for the last one finds it.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

bool isNumeric(ArgumentType type) {
  return type == ArgumentType::Integer || type == ArgumentType::Unsigned || type == ArgumentType::Number;
}

// A value or bound read as a number: exactly when it is a 64-bit integer (signed, or unsigned
// above INT64_MAX), as a double otherwise.
struct Number {
  enum class Form { Signed, Unsigned, Real } form = Form::Real;
  // Only the member that matches form holds the exact value; real is filled in for each form, so
  // that a Real can be compared with either integer form.
  std::int64_t signedValue = 0;
  std::uint64_t unsignedValue = 0;
  double real = 0;
};

// The order of the attempts sets the form: an unsigned reading is tried only after the signed one
// failed, and a double only after both. compare relies on this when it ranks an Unsigned above a
// Signed.
std::optional<Number> numberOf(std::string_view text) {
  if (const auto value = readInteger(text))
    return Number{Number::Form::Signed, *value, 0, static_cast<double>(*value)};
  if (const auto value = readUnsigned(text))
    return Number{Number::Form::Unsigned, 0, *value, static_cast<double>(*value)};
  if (const auto value = readNumber(text)) return Number{Number::Form::Real, 0, 0, *value};
  return std::nullopt;
}

template <typename Value>
int order(Value a, Value b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Negative, zero or positive as a is less than, equal to or greater than b. The callers test only
// the sign, as in compare(value, limit) > 0 for "greater than".
int compare(const Number& a, const Number& b) {
  using Form = Number::Form;
  // One Real is enough to compare both as doubles: 5 against 5.5 gives order(5.0, 5.5), which is
  // -1. Two integers never take this way, since doubles cannot tell all 64-bit integers apart.
  if (a.form == Form::Real || b.form == Form::Real) return order(a.real, b.real);
  if (a.form == b.form)
    return a.form == Form::Signed ? order(a.signedValue, b.signedValue) : order(a.unsignedValue, b.unsignedValue);
  // Unsigned is read only above INT64_MAX, so it is the greater.
  return a.form == Form::Unsigned ? 1 : -1;
}

// The value as the type reads it, or nothing when it is not of the type.
std::optional<Number> typedValue(ArgumentType type, const std::string& value) {
  if (!isOfType(type, value)) return std::nullopt;
  return numberOf(value);
}

bool sameValue(ArgumentType type, const std::string& value, const std::string& other) {
  if (isNumeric(type)) {
    auto a = numberOf(value), b = numberOf(other);
    if (a && b) return compare(*a, *b) == 0;
  }
  if (type == ArgumentType::Boolean) return readBoolean(value) == readBoolean(other);
  return value == other;
}

std::vector<std::string> listItems(const std::string& list) {
  // Blanks separate only when the list has no comma, semicolon or bar: "red, dark blue" gives
  // "red" and "dark blue", while "red blue" gives "red" and "blue".
  const bool hasSeparator = list.find_first_of(",;|") != std::string::npos;
  const char* separators = hasSeparator ? ",;|" : " \t";
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find_first_of(separators, start);
    // At the last item end is npos and the count is larger than what is left, which substr cuts to
    // the end of the list. A list that ends in a separator leaves start equal to its size, which
    // substr still takes and answers with an empty text.
    std::string item = trimmed(std::string_view(list).substr(start, end - start));
    // Empty items are dropped, so "1,,2" and "1,2," both give two items.
    if (!item.empty()) items.push_back(std::move(item));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

// Holds one value against the rules of one catalog entry and appends what it finds to the caller's
// vector. The entry and the vector are kept by reference and must outlive the checker. A violation
// is a broken rule; a note tells of a rule that could not be applied as written.
class ArgumentChecker {
 public:
  ArgumentChecker(const TestArgument& argument, std::string value, std::vector<ArgumentFinding>& findings)
      : argument_(argument), value_(std::move(value)), type_(argumentTypeOf(argument.type)), findings_(findings) {}

  // After the type check the rules are independent of each other, so one value can give several
  // findings. An empty attribute counts as not stated.
  void run() {
    if (type_ == ArgumentType::Unknown)
      note(ArgumentRule::Type, "type \"" + argument_.type + "\" is not one vkt-run knows; checked as a text");
    if (!isOfType(type_, value_)) {
      violation(ArgumentRule::Type, std::string("not ") + describeType(type_));
      return;  // bounds of a value that is not of its type say nothing more
    }
    if (!argument_.equalTo.empty() && !sameValue(type_, value_, argument_.equalTo))
      violation(ArgumentRule::Constraint, "must be equal to " + argument_.equalTo);
    // Each predicate gets the sign of value against limit. With value 5 and limit 5 that is 0, so
    // GreaterThan is broken and EqualToOrGreaterThan holds.
    bound(argument_.greaterThan, "GreaterThan", "must be greater than ", [](int c) { return c > 0; });
    bound(argument_.equalToOrGreaterThan, "EqualToOrGreaterThan", "must be equal to or greater than ",
          [](int c) { return c >= 0; });
    bound(argument_.lessThan, "LessThan", "must be less than ", [](int c) { return c < 0; });
    bound(argument_.equalToOrLessThan, "EqualToOrLessThan", "must be equal to or less than ",
          [](int c) { return c <= 0; });
    // Low and High count only as a pair, both ends included: with 1 and 10, the value 10 passes
    // and 11 does not. checkArgumentEntry tells of an entry that has just one of them.
    if (!argument_.low.empty() && !argument_.high.empty()) {
      auto value = numberOf(value_), low = numberOf(argument_.low), high = numberOf(argument_.high);
      if (!value || !low || !high) {
        note(ArgumentRule::Constraint,
             "Low " + argument_.low + " and High " + argument_.high + " are not checked: not numbers");
      } else if (compare(*value, *low) < 0 || compare(*value, *high) > 0) {
        violation(ArgumentRule::Constraint, "must be between " + argument_.low + " and " + argument_.high);
      }
    }
    if (!argument_.differentThan.empty() && sameValue(type_, value_, argument_.differentThan))
      violation(ArgumentRule::Constraint, "must be different than " + argument_.differentThan);
    if (!argument_.list.empty()) {
      const auto items = listItems(argument_.list);
      const bool listed = std::any_of(items.begin(), items.end(),
                                      [&](const std::string& item) { return sameValue(type_, value_, item); });
      if (!listed) violation(ArgumentRule::Constraint, "must be one of the following: " + argument_.list);
    }
  }

 private:
  template <typename Holds>
  void bound(const std::string& limit, const char* attribute, const char* wording, Holds holds) {
    if (limit.empty()) return;
    auto value = numberOf(value_), bound = numberOf(limit);
    // Either side may be the one that is no number, for example the value of a text argument that
    // has a bound. The rule is then left unapplied and noted, not counted as broken.
    if (!value || !bound) {
      note(ArgumentRule::Constraint, std::string(attribute) + " " + limit + " is not checked: not a number");
      return;
    }
    if (!holds(compare(*value, *bound))) violation(ArgumentRule::Constraint, wording + limit);
  }

  void violation(ArgumentRule rule, std::string problem) { add(rule, std::move(problem), true); }
  void note(ArgumentRule rule, std::string problem) { add(rule, std::move(problem), false); }
  void add(ArgumentRule rule, std::string problem, bool isViolation) {
    // The first true marks the value as given, which makes describe() write it as name=value.
    findings_.push_back({argument_.name, value_, true, isViolation, std::move(problem), rule});
  }

  const TestArgument& argument_;
  std::string value_;
  ArgumentType type_;
  std::vector<ArgumentFinding>& findings_;
};

// The bounds that close a range from below or from above, with whether they include their end.
struct Bound {
  const char* attribute;
  // Points into the TestArgument being checked, so a Bound must not outlive it.
  const std::string* text;
  // Decides whether two equal bounds still leave a value: both must include their end.
  bool inclusive;
};

// The number of single-character edits (insert, delete, replace) from one text to the other.
std::size_t editDistance(const std::string& from, const std::string& to) {
  // One row of the edit-distance table, reused for each character of from: after round i, row[j]
  // is the distance between the first i characters of from and the first j of to. At the start
  // from's part is empty, so row[j] is j insertions.
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    // Keeps the previous round's row[j - 1], which the inner loop has already overwritten by the
    // time a replacement needs it.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t above = row[j];
      // The three choices are dropping a character of from, inserting one of to, and replacing or
      // keeping one. From "-quik" to "-quick" the result is 1, a single insertion.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row.back();
}

// Every name the check knows: the chosen test's arguments first (so that a tie names one of
// them), then the other tests', then the harness's parameters.
std::vector<std::string> knownNames(const DiagnosticCatalog& catalog, const DiagnosticTest* chosen) {
  std::vector<std::string> names;
  // The chosen test's names come up again in the loop over all tests. The repeats do no harm, as
  // nearestName keeps the first of equally near names.
  if (chosen)
    for (const auto& argument : chosen->arguments()) names.push_back(argument->name);
  for (const auto& test : catalog.tests())
    for (const auto& argument : test->arguments()) names.push_back(argument->name);
  names.insert(names.end(), std::begin(kTestParameters), std::end(kTestParameters));
  names.insert(names.end(), std::begin(kStartupOptions), std::end(kStartupOptions));
  return names;
}

// The known name nearest to a misspelt one, when at most a third of it (or one character)
// differs.
std::optional<std::string> nearestName(const std::string& name, const std::vector<std::string>& known) {
  std::optional<std::string> nearest;
  std::size_t best = 0;
  for (const auto& candidate : known) {
    const std::size_t distance = editDistance(name, candidate);
    // The limit follows the candidate's length, dash included: "-quick" has 6 characters and
    // allows 2 edits, "-dev" has 4 and allows 1. Skipping a distance equal to best is what makes
    // the earlier name win a tie.
    if (distance > std::max<std::size_t>(1, candidate.size() / 3) || (nearest && distance >= best)) continue;
    nearest = candidate;
    best = distance;
  }
  return nearest;
}

// The words of a command line: the -name=value ones, which the test reads, and the names
// written in another form.
struct SplitWords {
  std::vector<std::string> wellFormed;
  std::vector<std::string> misformedNames;
};

// Splits the words, with a finding for each that is not -name=value: "-name value" (the value
// taken with it), a bare "-name", a stray word.
SplitWords splitWords(const std::vector<std::string>& words, std::vector<ArgumentFinding>& findings) {
  SplitWords split;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // An "=" anywhere is enough, with or without a leading dash; a word such as "seed=5" is left
    // to the name check in checkArguments.
    if (word.find('=') != std::string::npos) {
      split.wellFormed.push_back(word);
      continue;
    }
    const bool isName = !word.empty() && word.front() == '-';
    // Remembered whether or not a value follows, so that checkArguments does not also report the
    // same name as missing.
    if (isName) split.misformedNames.push_back(word);
    // The next word is taken as the value unless it holds "=" or starts with a dash; an empty word
    // is taken too. In "-seed -5" nothing is taken: "-seed" is told to have no value, and "-5" is
    // then looked at as a name of its own.
    const bool valueFollows = i + 1 < words.size() && words[i + 1].find('=') == std::string::npos &&
                              (words[i + 1].empty() || words[i + 1].front() != '-');
    if (isName && valueFollows) {
      // The increment consumes the value, which would otherwise be reported again as a stray word.
      const std::string& value = words[++i];
      findings.push_back({word + " " + value, "", false, true, "write " + word + "=" + value, ArgumentRule::Form});
    } else if (isName) {
      findings.push_back({word, "", false, true, "no value; write " + word + "=VALUE", ArgumentRule::Form});
    } else {
      findings.push_back({word, "", false, true, "not -name=value", ArgumentRule::Form});
    }
  }
  return split;
}

// The name of a -name=value word: the text before its first "=", as start-up splits it.
std::string nameOf(const std::string& word) { return word.substr(0, word.find('=')); }

}  // namespace

// Nothing comes back for any other word, the empty one included. checkArgumentEntry reports that
// as an error, while checkArguments treats the argument as not required.
std::optional<bool> requiredFlag(const std::string& required) {
  const std::string word = lowered(trimmed(required));
  if (word == "true" || word == "yes" || word == "1") return true;
  if (word == "false" || word == "no" || word == "0") return false;
  return std::nullopt;
}

// Checks an entry without any command line. The flag of each problem is true for an error and
// false for a remark, such as a type that is not known or half a range.
std::vector<EntryProblem> checkArgumentEntry(const TestArgument& argument) {
  std::vector<EntryProblem> problems;
  auto error = [&](std::string text) { problems.push_back({true, std::move(text)}); };
  const ArgumentType type = argumentTypeOf(argument.type);
  if (type == ArgumentType::Unknown)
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
    // An integer type with a bound of 2.5 is an error here, although 2.5 is a number. For a type
    // that is not numeric any number will do.
    auto number = isNumeric(type) ? typedValue(type, *bound.text) : numberOf(*bound.text);
    if (!number)
      error(std::string(bound.attribute) + " " + *bound.text + " is not " +
            (isNumeric(type) ? describeType(type) : "a number"));
    return number;
  };
  std::optional<Number> lowerValues[3], upperValues[3];
  // All bounds are read before any are compared, so an unreadable one is reported once and not
  // again for each pair it would be part of.
  for (int i = 0; i < 3; ++i) lowerValues[i] = boundNumber(lower[i]);
  for (int i = 0; i < 3; ++i) upperValues[i] = boundNumber(upper[i]);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!lowerValues[i] || !upperValues[j]) continue;
      // Each lower bound meets each upper one. GreaterThan 10 with LessThan 5 is the wrong way
      // round; Low 5 with High 5 still leaves 5, but GreaterThan 5 with High 5 leaves nothing.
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
  if (argument.low.empty() != argument.high.empty())
    problems.push_back({false, std::string(argument.low.empty() ? "High" : "Low") +
                                   " without " + (argument.low.empty() ? "Low" : "High") +
                                   " is no range and is not checked"});

  auto mustFitType = [&](const char* attribute, const std::string& text) {
    if (!text.empty() && !isOfType(type, text))
      error(std::string(attribute) + " " + text + " is not " + describeType(type));
  };
  mustFitType("EqualTo", argument.equalTo);
  mustFitType("DifferentThan", argument.differentThan);
  for (const auto& item : listItems(argument.list)) mustFitType("List item", item);

  if (!argument.value.empty()) {
    std::vector<ArgumentFinding> findings;
    ArgumentChecker(argument, argument.value, findings).run();
    // Notes are passed over, since they tell of rules not applied and not of a wrong default.
    for (const auto& finding : findings)
      if (finding.violation) error("default Value " + argument.value + ": " + finding.problem);
  }
  return problems;
}

std::string ArgumentFinding::describe() const {
  // A finding about a word's form or a missing name is not given, so argument stands alone; for a
  // form it can hold both words, as in "-seed 7: write -seed=7".
  return (given ? argument + "=" + value : argument) + ": " + problem;
}

// The steps build on each other: the words are split by form, the test is found through -subtest,
// names are checked against the whole catalog, and only then are values checked against the chosen
// test's entries.
std::vector<ArgumentFinding> checkArguments(const DiagnosticCatalog& catalog,
                                            const std::vector<std::string>& arguments) {
  std::vector<ArgumentFinding> findings;
  const SplitWords split = splitWords(arguments, findings);
  const std::vector<std::string>& wellFormed = split.wellFormed;
  // The library's own parameter set reads the command line, so names and values are split
  // exactly as the test will see them.
  std::vector<std::string> words = {"program"};
  words.insert(words.end(), wellFormed.begin(), wellFormed.end());
  const CommandLineParameters parameters(words);
  // A name written in another form is told once, by its form.
  auto absent = [&](const std::string& name) {
    return !parameters.find(name) &&
           std::find(split.misformedNames.begin(), split.misformedNames.end(), name) == split.misformedNames.end();
  };

  // Collected apart and then put in front in one insertion, which keeps the order of
  // kTestParameters and places them before the findings on form that splitWords has already added.
  std::vector<ArgumentFinding> missing;
  for (const std::string name : kTestParameters) {
    if (!absent(name)) continue;
    missing.push_back({name, "", false, true,
                       name == "-subtest" ? "not given, so no test is chosen" : "not given, but every test run needs it",
                       ArgumentRule::Missing});
  }
  findings.insert(findings.begin(), missing.begin(), missing.end());

  const auto subtest = parameters.find("-subtest");
  const DiagnosticTest* test = subtest ? catalog.findTest(*subtest) : nullptr;
  // A -subtest that was not given, or was written in another form, has its finding already; this
  // one is for a name the catalog does not have.
  if (subtest && !test)
    findings.push_back({"-subtest", *subtest, true, true, "names no test of the catalog (" + catalog.testNames() + ")",
                        ArgumentRule::Test});

  const std::vector<std::string> known = knownNames(catalog, test);
  std::vector<std::string> unknown;
  for (const auto& word : wellFormed) {
    const std::string name = nameOf(word);
    // An argument of another test passes this check, as the known names cover the whole catalog. A
    // repeated unknown name is reported only the first time.
    if (std::find(known.begin(), known.end(), name) != known.end() ||
        std::find(unknown.begin(), unknown.end(), name) != unknown.end())
      continue;
    unknown.push_back(name);
    const auto nearest = nearestName(name, known);
    // The dereference needs the parameter set to hold each well-formed word under the name nameOf
    // gives, so the two must go on splitting at the same "=".
    findings.push_back({name, *parameters.find(name), true, true,
                        "not an argument of any test of the catalog" +
                            (nearest ? "; did you mean " + *nearest + "?" : std::string()),
                        ArgumentRule::Name});
  }
  if (!test) return findings;

  for (const auto& argument : test->arguments()) {
    const auto found = parameters.find(argument->name);
    if (!found) {
      // A required argument with a default Value may be left out. One written in another form is
      // not absent here, because its form has been reported.
      if (absent(argument->name) && requiredFlag(argument->required).value_or(false) && argument->value.empty())
        findings.push_back({argument->name, "", false, true, "not given, but required", ArgumentRule::Missing});
      continue;
    }
    ArgumentChecker(*argument, *found, findings).run();
  }
  return findings;
}

}  // namespace vkt::arguments
