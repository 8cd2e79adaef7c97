#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace vkt::localization {

// The messages of one locale by number, in ascending order; texts are the file's UTF-16 code
// units as read. Read like a std::map; never changed once made. The entries of every table
// of a file lie in one store in blocks, in file order, each table a range of it, and an
// empty table holds nothing at all: a file may hold millions of entries and empty
// sections, and a node per entry, or an array per table that grows by copying, would cost
// several times the file. An entry is its number and a view of its text; the texts lie end
// to end in large blocks of the store, so a message costs its units and little more.
class MessageTable {
 public:
  using value_type = std::pair<std::uint32_t, std::u16string_view>;

  // Entries and the texts they view; a kept text never moves.
  class Store {
   public:
    std::deque<value_type> entries;
    // A copy of the text in the store's blocks, valid as long as the store.
    std::u16string_view keep(std::u16string_view text);

   private:
    std::deque<std::unique_ptr<char16_t[]>> blocks_;
    char16_t* free_ = nullptr;
    std::size_t room_ = 0;
  };
  using const_iterator = std::deque<value_type>::const_iterator;
  using iterator = const_iterator;

  MessageTable() = default;
  // Sorted by number; of equal numbers the first is kept.
  MessageTable(std::initializer_list<value_type> entries);
  MessageTable(const MessageTable& other);
  MessageTable& operator=(const MessageTable& other);
  MessageTable(MessageTable&&) noexcept = default;
  MessageTable& operator=(MessageTable&&) noexcept = default;

  std::size_t size() const { return range_ ? range_->count : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const;
  const_iterator end() const { return begin() + static_cast<std::ptrdiff_t>(size()); }
  // The entry of this number, or end().
  const_iterator find(std::uint32_t number) const;
  std::size_t count(std::uint32_t number) const { return find(number) != end() ? 1 : 0; }
  // The text of this number; throws std::out_of_range when there is none.
  std::u16string_view at(std::uint32_t number) const;

  friend bool operator==(const MessageTable& a, const MessageTable& b);
  friend bool operator!=(const MessageTable& a, const MessageTable& b) { return !(a == b); }

 private:
  friend class MessageFileParser;
  // Entries first to first + count of the store, sorted by number; the store is shared by
  // every table made from it and lives as long as the last of them.
  struct Range {
    std::shared_ptr<const Store> store;
    std::size_t first;
    std::size_t count;
  };
  MessageTable(std::shared_ptr<const Store> store, std::size_t first, std::size_t count);
  std::unique_ptr<Range> range_;
};

// The tables by locale name, compared code unit by code unit, in ascending order of names.
// Read like a std::map.
class LocaleTables {
 public:
  using value_type = std::pair<std::u16string, MessageTable>;
  using const_iterator = std::deque<value_type>::const_iterator;
  using iterator = const_iterator;

  LocaleTables() = default;
  // Sorted by name; of equal names the last is kept, as in a file.
  LocaleTables(std::initializer_list<value_type> sections);

  std::size_t size() const { return sections_.size(); }
  bool empty() const { return sections_.empty(); }
  const_iterator begin() const { return sections_.begin(); }
  const_iterator end() const { return sections_.end(); }
  // The section of exactly this name, or end().
  const_iterator find(std::u16string_view name) const;
  std::size_t count(std::u16string_view name) const { return find(name) != end() ? 1 : 0; }
  // The table of this name; throws std::out_of_range when there is none.
  const MessageTable& at(std::u16string_view name) const;

  friend bool operator==(const LocaleTables& a, const LocaleTables& b) { return a.sections_ == b.sections_; }
  friend bool operator!=(const LocaleTables& a, const LocaleTables& b) { return !(a == b); }

 private:
  friend class MessageFileParser;
  // Puts the sections in order of names and keeps the last of each name only, in place.
  void order();
  std::deque<value_type> sections_;
};

// Turns the bytes of a message file (UTF-16LE with its byte-order mark) into locale tables.
// The bytes may come in pieces of any size, split anywhere. Every error is written to the
// trace log and raised as LocalizationFileError naming `path`; after one, the parser is
// spent. Files and bytes in memory go through this same code.
class MessageFileParser {
 public:
  explicit MessageFileParser(std::string path);

  void feed(std::string_view bytes);
  // The end of the input: completes the last section and hands over the tables.
  LocaleTables finish();

 private:
  enum class State { Preamble, PreambleSkip, LocaleName, LineStart, SkipLine, Number,
                     BeforeEquals, Text };

  void run(const char16_t* next, const char16_t* end);
  void endEntry();
  void storeSection();
  void clearWorkingTable();
  [[noreturn]] void fail(std::string_view prefix) const;

  std::string path_;
  std::string byteOrderMark_;  // the first two bytes, until both have come
  bool haveHalfUnit_ = false;  // a unit split between two pieces
  unsigned char halfUnit_ = 0;
  std::u16string units_;       // the current piece, decoded

  State state_ = State::Preamble;
  std::u16string sectionName_;
  std::uint64_t number_ = 0;   // the message number so far, held at kTooLarge once above it
  std::u16string entryText_;
  // The entries of every section so far; the current section's begin at sectionFirst_.
  std::shared_ptr<MessageTable::Store> store_ = std::make_shared<MessageTable::Store>();
  std::size_t sectionFirst_ = 0;
  // Entries usually come in ascending order, which rules out a duplicate by a look at the
  // last one; once one does not, the numbers seen are kept to find duplicates.
  bool outOfOrder_ = false;
  std::unordered_set<std::uint32_t> seen_;
  std::uint32_t lineNumber_ = 1;
  LocaleTables locales_;
};

// Parses a whole message file held in memory.
LocaleTables parseMessageFile(std::string_view bytes, const std::string& path);

}  // namespace vkt::localization
