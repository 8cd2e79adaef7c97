#pragma once

#include <string>
#include <utility>

namespace vkt {

// The library's own failure base. Deliberately not a std::exception: a handler for standard
// failures does not catch it. Thrown by value; a handler reads `message`.
class VKTException {
 public:
  explicit VKTException(std::string text) : message(std::move(text)) {}
  VKTException(const VKTException&) = default;
  VKTException& operator=(const VKTException&) = default;
  virtual ~VKTException() = default;

  std::string message;  // the complete error text
};

}  // namespace vkt
