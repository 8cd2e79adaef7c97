#include "tools/run/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace vkt::tools {
namespace {

// The most one byte of a text can become: a control byte's \u00XX.
constexpr std::size_t kMostPerByte = 6;

// The bytes written as they are inside a JSON string.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
  return plain;
}();

// Of eight bytes, a mark in the high bit of each one that may not be plain. Only a byte above a
// marked one can be marked wrongly (a borrow carried up), so the lowest mark is exact.
std::uint64_t notPlain(const unsigned char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  const auto anyZero = [](std::uint64_t w) { return (w - kOnes) & ~w & kHigh; };
  const std::uint64_t control = (word - 0x20 * kOnes) & ~word & kHigh;  // a byte below 0x20
  return (word & kHigh) | control | anyZero(word ^ ('"' * kOnes)) | anyZero(word ^ ('\\' * kOnes));
}

// How many bytes come before the first marked one: the lowest byte is the first in memory on
// the little-endian machines this builds for.
std::size_t plainBytes(std::uint64_t marks) { return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8; }

char* escaped(char* out, unsigned char byte) {
  *out++ = '\\';
  switch (byte) {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case '\b': *out++ = 'b'; break;
    case '\t': *out++ = 't'; break;
    case '\n': *out++ = 'n'; break;
    case '\f': *out++ = 'f'; break;
    case '\r': *out++ = 'r'; break;
    default: {
      const char* const hex = "0123456789abcdef";
      *out++ = 'u', *out++ = '0', *out++ = '0', *out++ = hex[byte >> 4], *out++ = hex[byte & 0xF];
    }
  }
  return out;
}

// How many bytes of the sequence at `bytes` are valid UTF-8: its whole length when it is
// valid, otherwise the length of its longest start that could still have been (0 when its
// first byte starts no sequence). `whole` says which it was.
std::size_t utf8Sequence(const unsigned char* bytes, std::size_t size, bool& whole) {
  const unsigned char lead = bytes[0];
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;        // no overlong form
    else if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;        // no overlong form
    else if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    whole = false;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == size || bytes[k] < low || bytes[k] > high) {
      whole = false;
      return k;
    }
    low = 0x80, high = 0xBF;
  }
  whole = true;
  return length;
}

char* jsonString(char* out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  *out++ = '"';
  for (std::size_t i = 0; i < size;) {
    // Eight bytes copied at a time, and as many of them taken as are plain; then the byte after
    // them, which is not.
    if (i + 8 <= size) {
      std::memcpy(out, bytes + i, 8);
      const std::uint64_t marks = notPlain(bytes + i);
      const std::size_t plain = marks == 0 ? 8 : plainBytes(marks);
      i += plain, out += plain;
      if (plain == 8) continue;
    } else if (kPlain[bytes[i]]) {
      *out++ = text[i++];
      continue;
    }
    if (bytes[i] < 0x80) {
      out = escaped(out, bytes[i++]);
      continue;
    }
    bool whole;
    const std::size_t length = utf8Sequence(bytes + i, size - i, whole);
    if (whole) {
      std::memcpy(out, text.data() + i, length);
      out += length;
    } else {
      *out++ = '\xEF', *out++ = '\xBF', *out++ = '\xBD';
    }
    // A byte that breaks a sequence off may start the next one.
    i += std::max<std::size_t>(length, 1);
  }
  *out++ = '"';
  return out;
}

}  // namespace

void JsonRecord::grow(std::size_t bytes) {
  const std::size_t capacity = std::max(2 * capacity_, size_ + bytes);
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

void JsonRecord::string(std::string_view value) { used(jsonString(room(2 + kMostPerByte * value.size()), value)); }

void JsonRecord::number(std::uint64_t value) {
  char* out = room(std::numeric_limits<std::uint64_t>::digits10 + 1);
  used(std::to_chars(out, bytes_.get() + capacity_, value).ptr);
}

void JsonRecord::number(std::int64_t value) {
  char* out = room(std::numeric_limits<std::int64_t>::digits10 + 2);
  used(std::to_chars(out, bytes_.get() + capacity_, value).ptr);
}

void JsonRecord::number(double value) {
  constexpr std::size_t kMost = std::numeric_limits<double>::max_digits10 + 16;
  if (!std::isfinite(value)) {
    word("null");
    return;
  }
  // nlohmann's own formatting, so that these records read like the ones it writes whole.
  char* out = room(kMost);
  used(nlohmann::detail::to_chars(out, out + kMost, value));
}

void JsonRecord::seconds(std::string_view name, double value) {
  constexpr std::int64_t kPerSecond = 1000000;
  if (!(std::fabs(value) < 1e9)) {
    realNumber(name, value);
    return;
  }
  this->name(name);
  const std::int64_t count = std::llround(value * kPerSecond);
  const std::uint64_t magnitude = static_cast<std::uint64_t>(count < 0 ? -count : count);
  char* out = room(std::numeric_limits<std::int64_t>::digits10 + 3);
  if (count < 0) *out++ = '-';
  out = std::to_chars(out, bytes_.get() + capacity_, magnitude / kPerSecond).ptr;
  *out++ = '.';
  std::uint64_t fraction = magnitude % kPerSecond;
  for (int digit = 5; digit >= 0; --digit, fraction /= 10) out[digit] = static_cast<char>('0' + fraction % 10);
  used(out + 6);
}

std::string_view JsonRecord::end() {
  char* out = room(2);
  *out++ = '}', *out++ = '\n';
  used(out);
  return {bytes_.get(), size_};
}

}  // namespace vkt::tools
