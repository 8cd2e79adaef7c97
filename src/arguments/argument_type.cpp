/*
 * Maps a catalog's type word to an ArgumentType and reads argument texts by that type's rule. The
 * integer readers share readWhole, numbers go through the platform's decimal reader, and booleans
 * are matched as words. isOfType picks the reader for a type and keeps only whether it succeeded,
 * so a check and a read of the same text agree. Nothing here holds state.
 */
#include "arguments/argument_type.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "platform/decimal_number.h"

namespace vkt::arguments {
namespace {

// ASCII only: the C locale's tolower could fold other bytes differently.
bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only text is folded, so word must be passed in lower case; an upper-case letter in it would
    // never match.
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + ('a' - 'A')) : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (const std::string_view word : words)
    if (equalsIgnoringCase(text, word)) return true;
  return false;
}

// std::from_chars reads the C locale's forms whatever locale is set, and never allocates.
template <typename Value>
std::optional<Value> readWhole(std::string_view text) {
  Value value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use and still reports success, so "5x"
  // yields 5 with stop at the x; comparing stop with end rejects it. A value out of range sets
  // error, as does "-1" for an unsigned Value, since a minus sign is accepted for signed types
  // only.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

ArgumentType argumentTypeOf(std::string_view typeWord) {
  if (isOneOf(typeWord, {"int", "integer", "long", "short"})) return ArgumentType::Integer;
  if (isOneOf(typeWord, {"uint", "unsigned", "ulong"})) return ArgumentType::Unsigned;
  if (isOneOf(typeWord, {"float", "double", "real", "number"})) return ArgumentType::Number;
  if (isOneOf(typeWord, {"bool", "boolean"})) return ArgumentType::Boolean;
  if (isOneOf(typeWord, {"string", "text"})) return ArgumentType::Text;
  return ArgumentType::Unknown;
}

const char* describeType(ArgumentType type) {
  switch (type) {
    case ArgumentType::Integer: return "an integer";
    case ArgumentType::Unsigned: return "an unsigned integer";
    case ArgumentType::Number: return "a number";
    case ArgumentType::Boolean: return "true or false";
    // Both leave the switch for the shared return, so an unknown type word is described as a text.
    case ArgumentType::Text:
    case ArgumentType::Unknown: break;
  }
  return "a text";
}

std::optional<std::int64_t> readInteger(std::string_view text) { return readWhole<std::int64_t>(text); }

std::optional<std::uint64_t> readUnsigned(std::string_view text) { return readWhole<std::uint64_t>(text); }

std::optional<double> readNumber(std::string_view text) {
  const auto number = platform::readDecimalNumber(text);
  // "inf" and "nan" may be read, which no bound or default can mean.
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<bool> readBoolean(std::string_view text) {
  if (equalsIgnoringCase(text, "true")) return true;
  if (equalsIgnoringCase(text, "false")) return false;
  return std::nullopt;
}

bool isOfType(ArgumentType type, std::string_view text) {
  switch (type) {
    case ArgumentType::Integer: return readInteger(text).has_value();
    case ArgumentType::Unsigned: return readUnsigned(text).has_value();
    case ArgumentType::Number: return readNumber(text).has_value();
    case ArgumentType::Boolean: return readBoolean(text).has_value();
    case ArgumentType::Text:
    // No reader applies to these two, so even an empty text is accepted.
    case ArgumentType::Unknown: break;
  }
  return true;
}

}  // namespace vkt::arguments
