#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vkt {

// One output line assembled in place: on the stack while it fits, so that a line costs no
// allocation, on the heap beyond. At the rate lines can be written, building one costs as
// much as the write itself. Not copyable: it points into itself.
class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // Room for `length` more bytes at the end, to be filled by the caller.
  char* extend(std::size_t length) {
    if (size_ + length > capacity_) grow(size_ + length);
    char* room = data_ + size_;
    size_ += length;
    return room;
  }
  void append(const char* text, std::size_t length) {
    if (length != 0) std::memcpy(extend(length), text, length);
  }
  LineBuffer& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  LineBuffer& operator+=(char c) {
    *extend(1) = c;
    return *this;
  }
  std::string_view view() const { return {data_, size_}; }

 private:
  void grow(std::size_t needed) {
    std::string bigger(needed > 2 * capacity_ ? needed : 2 * capacity_, '\0');
    std::memcpy(bigger.data(), data_, size_);
    heap_.swap(bigger);
    data_ = heap_.data();
    capacity_ = heap_.size();
  }

  char stack_[512];
  std::string heap_;
  char* data_ = stack_;
  std::size_t size_ = 0;
  std::size_t capacity_ = sizeof stack_;
};

}  // namespace vkt
