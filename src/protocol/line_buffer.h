#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace vkt {

// A few bytes kept in a fixed array, so that a line takes them in with one copy of a known
// size (a handful of moves) instead of a call: at the rate lines can be written, a call per
// piece shows. The array's bytes past `size` are zero.
struct FixedText {
  static constexpr std::size_t kCapacity = 48;
  char bytes[kCapacity]{};
  std::size_t size = 0;

  constexpr void append(std::string_view text) {
    for (char c : text) bytes[size++] = c;
  }
  constexpr void appendDecimal(std::uint32_t value) {
    char digits[10]{};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count != 0) bytes[size++] = digits[--count];
  }
  constexpr std::string_view view() const { return {bytes, size}; }
};

// Functions named copy...To write at a cursor into room a line has already made and return
// the end of what they wrote; functions named append... add to the end of a line.

// Copies a text to the cursor. An empty text may have no data at all, and memcpy must not be
// handed a null pointer.
inline char* copyTo(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// One output line assembled in place: on the stack while it fits, so that a line costs no
// allocation, on the heap beyond. At the rate lines can be written, building one costs as
// much as the write itself. Not copyable: it points into itself.
class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // Room for `length` more bytes at the end, to be filled by the caller, and `scratch` bytes
  // beyond them that the caller may overwrite.
  char* extend(std::size_t length, std::size_t scratch = 0) {
    if (size_ + length + scratch > capacity_) grow(size_ + length + scratch);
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
  // All of the array is copied, a size known here; only its text counts.
  LineBuffer& operator+=(const FixedText& text) {
    std::memcpy(extend(text.size, sizeof text.bytes - text.size), text.bytes, sizeof text.bytes);
    return *this;
  }
  LineBuffer& operator+=(char c) {
    *extend(1) = c;
    return *this;
  }
  std::string_view view() const { return {data_, size_}; }

 private:
  void grow(std::size_t needed) {
    const std::size_t capacity = needed > 2 * capacity_ ? needed : 2 * capacity_;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    std::memcpy(bigger.get(), data_, size_);
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = capacity;
  }

  char stack_[512];
  std::unique_ptr<char[]> heap_;
  char* data_ = stack_;
  std::size_t size_ = 0;
  std::size_t capacity_ = sizeof stack_;
};

}  // namespace vkt
