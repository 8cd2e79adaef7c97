#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace vkt::tools {

// One JSON object on a line of its own, written field by field into a buffer that the next
// record reuses: the bytes of nlohmann's compact dump (invalid UTF-8 replaced) without building
// a document. Names are the writer's own ASCII words, written as they are.
class JsonRecord {
 public:
  void begin() {
    size_ = 0;
    *room(1) = '{';
    size_ = 1;
  }
  // Quotes, backslashes and control characters escaped as nlohmann escapes them, other
  // characters as they are, and each stretch that is not valid UTF-8 (the longest start of a
  // sequence that could still have been valid, or a byte that starts none) as one U+FFFD.
  // Returns where its value's bytes are, for repeat().
  struct Span {
    std::size_t offset = 0, size = 0;
  };
  Span text(std::string_view name, std::string_view value) {
    this->name(name);
    const std::size_t offset = size_;
    if (value.empty()) word("\"\"");
    else string(value);
    return {offset, size_ - offset};
  }
  // A value this record already has, its written bytes copied rather than escaped again.
  void repeat(std::string_view name, Span value) {
    this->name(name);
    char* out = room(value.size);
    std::memcpy(out, bytes_.get() + value.offset, value.size);
    used(out + value.size);
  }
  // One of the writer's own words as a string value: plain ASCII, written as it is.
  void keyword(std::string_view name, std::string_view value) {
    this->name(name);
    char* out = room(value.size() + 2);
    *out++ = '"';
    std::memcpy(out, value.data(), value.size());
    out += value.size();
    *out++ = '"';
    used(out);
  }
  void unsignedNumber(std::string_view name, std::uint64_t value) {
    this->name(name);
    number(value);
  }
  void signedNumber(std::string_view name, std::int64_t value) {
    this->name(name);
    number(value);
  }
  // The shortest digits that read back as the same value, as nlohmann writes them; null when
  // the value is not finite.
  void realNumber(std::string_view name, double value) {
    this->name(name);
    number(value);
  }
  // A time in seconds with six decimals, written from its whole count of microseconds; one too
  // large for that count, or not finite, as realNumber writes it.
  void seconds(std::string_view name, double value);
  void flag(std::string_view name, bool value) {
    this->name(name);
    word(value ? std::string_view("true") : std::string_view("false"));
  }
  // The whole record, with its closing brace and line feed.
  std::string_view end();

 private:
  // Where `bytes` more bytes go; used(end) then takes what was written.
  char* room(std::size_t bytes) {
    if (size_ + bytes > capacity_) grow(bytes);
    return bytes_.get() + size_;
  }
  void used(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.get()); }
  void grow(std::size_t bytes);
  // Inline, so that a name's length is known where it is written: a few moves.
  void name(std::string_view name) {
    char* out = room(name.size() + 4);
    if (size_ > 1) *out++ = ',';
    *out++ = '"';
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    *out++ = '"', *out++ = ':';
    used(out);
  }
  void word(std::string_view word) {
    char* out = room(word.size());
    std::memcpy(out, word.data(), word.size());
    used(out + word.size());
  }
  void string(std::string_view value);
  void number(std::uint64_t value);
  void number(std::int64_t value);
  void number(double value);

  // Not a std::string: room is asked for the worst case of each text, and memory that is
  // only reserved is not touched (a long line's record takes what it writes, not six times it).
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace vkt::tools
