#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vkt::arguments {

// What the catalog's Type word of an argument says its values are. The words, in any letter
// case: int, integer, long, short (a signed 64-bit integer); uint, unsigned, ulong (an
// unsigned one); float, double, real, number (a finite decimal number); bool, boolean (true
// or false); string, text (any text). Any other word is Unknown, and its values are texts.
enum class ArgumentType { Integer, Unsigned, Number, Boolean, Text, Unknown };

ArgumentType argumentTypeOf(std::string_view typeWord);

// "an integer", "an unsigned integer", "a number", "true or false", "a text".
const char* describeType(ArgumentType type);

// A value read as its type reads it: the whole text, decimal, without blanks or a plus sign,
// independently of the C locale the test may have set; nothing when the text is not a value
// of the type or does not fit it.
std::optional<std::int64_t> readInteger(std::string_view text);
std::optional<std::uint64_t> readUnsigned(std::string_view text);
std::optional<double> readNumber(std::string_view text);
// true or false in any letter case, as the library's own switches are read.
std::optional<bool> readBoolean(std::string_view text);

// Whether the text is a value of the type; every text is one of Text and Unknown.
bool isOfType(ArgumentType type, std::string_view text);

}  // namespace vkt::arguments
