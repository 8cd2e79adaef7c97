/*
 * Looks an argument up by name through findCurrentTestArgument and converts its text with the
 * readers of argument_type.h. The typed getters share readInto, while the text getter copies into
 * the caller's buffer; in both, a status that carries no value is returned unchanged.
 */
#include "arguments/argument_getters.h"

#include <cstring>

#include "arguments/argument_type.h"
#include "arguments/current_test_arguments.h"

namespace vkt::arguments {
namespace {

bool hasValue(VKT_ArgumentStatus status) { return status == VKT_ARGUMENT_GIVEN || status == VKT_ARGUMENT_DEFAULT; }

ArgumentText find(const char* name) {
  // No argument has no name.
  if (!name) return {VKT_ARGUMENT_UNKNOWN, {}};
  return findCurrentTestArgument(name);
}

// Reads the argument with the type's rule and stores what it reads as the caller's type.
template <typename Stored, typename Read>
VKT_ArgumentStatus readInto(const char* name, Stored* value, Read read) {
  const ArgumentText argument = find(name);
  if (!hasValue(argument.status)) return argument.status;
  const auto readValue = read(argument.text);
  // A catalog default is read like a given value, so either can end here, leaving *value
  // untouched.
  if (!readValue) return VKT_ARGUMENT_WRONG_TYPE;
  if (value) *value = static_cast<Stored>(*readValue);
  return argument.status;
}

}  // namespace

VKT_ArgumentStatus getBooleanArgument(const char* name, int* value) { return readInto(name, value, readBoolean); }

VKT_ArgumentStatus getIntegerArgument(const char* name, VKT_Int64* value) { return readInto(name, value, readInteger); }

VKT_ArgumentStatus getNumberArgument(const char* name, double* value) { return readInto(name, value, readNumber); }

VKT_ArgumentStatus getUnsignedArgument(const char* name, VKT_UInt64* value) {
  return readInto(name, value, readUnsigned);
}

VKT_ArgumentStatus getTextArgument(const char* name, char* buffer, std::size_t size, std::size_t* length) {
  // Size 0 makes the length test below true for every text, so a null buffer never reaches memcpy.
  if (!buffer) size = 0;
  if (size > 0) buffer[0] = '\0';
  const ArgumentText argument = find(name);
  if (!hasValue(argument.status)) return argument.status;
  if (length) *length = argument.text.size();
  // The terminator needs room too: "abc" fits size 4, but at size 3 the test 3 >= 3 holds.
  if (argument.text.size() >= size) return VKT_ARGUMENT_TOO_LONG;
  std::memcpy(buffer, argument.text.c_str(), argument.text.size() + 1);
  return argument.status;
}

}  // namespace vkt::arguments
