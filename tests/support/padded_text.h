#pragma once

#include <cstddef>
#include <string>

namespace vkt::test {

// "T I " and a letter of the thread's own up to LENGTH bytes, so that a line spliced with
// another thread's bytes shows; the driver writes it and the process tests rebuild it from T and I.
inline std::string paddedText(int thread, int index, std::size_t length) {
  std::string text = std::to_string(thread) + " " + std::to_string(index) + " ";
  if (text.size() < length) text.append(length - text.size(), static_cast<char>('a' + thread % 26));
  return text;
}

// Between 2,000 and 4,000 bytes, changing from line to line.
inline std::size_t variedLength(int thread, int index) {
  return 2000 + static_cast<std::size_t>((index * 397 + thread * 131) % 2000);
}

}  // namespace vkt::test
