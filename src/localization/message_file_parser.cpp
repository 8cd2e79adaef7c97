#include "localization/message_file_parser.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "localization/localization_file_error.h"

namespace vkt::localization {
namespace {

constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kLineFeed = u'\n';

// Message numbers run up to the largest signed 32-bit value.
constexpr std::uint64_t kLargestNumber = 2147483647;
constexpr std::uint64_t kTooLarge = kLargestNumber + 1;

// Pieces are decoded this many units at a time, so memory stays small whatever is fed.
constexpr std::size_t kUnitsPerRound = 32768;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isLineEnd(char16_t c) { return c == kCarriageReturn || c == kLineFeed; }

const char16_t* findLineEnd(const char16_t* next, const char16_t* end) {
  return std::find_if(next, end, isLineEnd);
}

bool lessByNumber(const MessageTable::value_type& a, const MessageTable::value_type& b) { return a.first < b.first; }

// Texts are kept in blocks of this many units; a longer one gets a block of its own. The
// unused end of each block is below a text's length, a small part of a large block.
constexpr std::size_t kBlockUnits = 1 << 16;

}  // namespace

std::u16string_view MessageTable::Store::keep(std::u16string_view text) {
  if (text.empty()) return {};
  if (text.size() > room_) {
    const std::size_t units = std::max(text.size(), kBlockUnits);
    // Left uninitialised: every unit handed out is written first.
    blocks_.emplace_back(new char16_t[units]);
    free_ = blocks_.back().get();
    room_ = units;
  }
  char16_t* const kept = free_;
  std::copy(text.begin(), text.end(), kept);
  free_ += text.size();
  room_ -= text.size();
  return {kept, text.size()};
}

MessageTable::MessageTable(std::initializer_list<value_type> entries) {
  if (entries.size() == 0) return;
  std::vector<value_type> sorted(entries);
  std::stable_sort(sorted.begin(), sorted.end(), lessByNumber);
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const value_type& a, const value_type& b) { return a.first == b.first; }),
               sorted.end());
  auto store = std::make_shared<Store>();
  for (const value_type& entry : sorted) store->entries.emplace_back(entry.first, store->keep(entry.second));
  const std::size_t count = store->entries.size();
  range_ = std::make_unique<Range>(Range{std::move(store), 0, count});
}

MessageTable::MessageTable(std::shared_ptr<const Store> store, std::size_t first, std::size_t count)
    : range_(count ? std::make_unique<Range>(Range{std::move(store), first, count}) : nullptr) {}

MessageTable::MessageTable(const MessageTable& other)
    : range_(other.range_ ? std::make_unique<Range>(*other.range_) : nullptr) {}

MessageTable& MessageTable::operator=(const MessageTable& other) {
  if (this != &other) *this = MessageTable(other);
  return *this;
}

MessageTable::const_iterator MessageTable::begin() const {
  if (range_) return range_->store->entries.begin() + static_cast<std::ptrdiff_t>(range_->first);
  // Never destroyed: an empty table may be read by a thread while the process ends.
  static const Store* const kNothing = new Store();
  return kNothing->entries.begin();
}

MessageTable::const_iterator MessageTable::find(std::uint32_t number) const {
  const auto found = std::lower_bound(begin(), end(), number,
                                      [](const value_type& entry, std::uint32_t wanted) { return entry.first < wanted; });
  return found != end() && found->first == number ? found : end();
}

std::u16string_view MessageTable::at(std::uint32_t number) const {
  const auto found = find(number);
  if (found == end()) throw std::out_of_range("MessageTable::at");
  return found->second;
}

bool operator==(const MessageTable& a, const MessageTable& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

LocaleTables::LocaleTables(std::initializer_list<value_type> sections) : sections_(sections) { order(); }

LocaleTables::const_iterator LocaleTables::find(std::u16string_view name) const {
  const auto found = std::lower_bound(sections_.begin(), sections_.end(), name,
                                      [](const value_type& a, std::u16string_view b) { return a.first < b; });
  return found != sections_.end() && found->first == name ? found : sections_.end();
}

const MessageTable& LocaleTables::at(std::u16string_view name) const {
  const auto found = find(name);
  if (found == end()) throw std::out_of_range("LocaleTables::at");
  return found->second;
}

void LocaleTables::order() {
  // Places as 32-bit numbers: a file of more sections would not fit in memory anyway.
  using Place = std::uint32_t;
  if (sections_.size() > UINT32_MAX) throw std::length_error("too many sections");
  const auto count = static_cast<Place>(sections_.size());
  // The order by name, and among equal names by position, so that the last one is known.
  std::vector<Place> order(count);
  std::iota(order.begin(), order.end(), Place{0});
  std::sort(order.begin(), order.end(), [this](Place a, Place b) {
    const int compared = sections_[a].first.compare(sections_[b].first);
    return compared < 0 || (compared == 0 && a < b);
  });
  // source[k]: where the section that goes to place k is now; the kept ones first, then
  // those replaced by a later section of their name, which are dropped.
  std::vector<Place> source;
  source.reserve(count);
  for (Place i = 0; i < count; ++i) {
    if (i + 1 == count || sections_[order[i]].first != sections_[order[i + 1]].first) source.push_back(order[i]);
  }
  const auto kept = static_cast<Place>(source.size());
  std::vector<bool> isKept(count, false);
  for (Place k = 0; k < kept; ++k) isKept[source[k]] = true;
  for (Place i = 0; i < count; ++i)
    if (!isKept[i]) source.push_back(i);
  std::vector<Place>().swap(order);
  // The permutation applied in place, cycle by cycle; a finished place points to itself.
  for (Place start = 0; start < count; ++start) {
    if (source[start] == start) continue;
    value_type carried = std::move(sections_[start]);
    Place place = start;
    while (source[place] != start) {
      const Place from = source[place];
      sections_[place] = std::move(sections_[from]);
      source[place] = place;
      place = from;
    }
    sections_[place] = std::move(carried);
    source[place] = place;
  }
  sections_.resize(kept);
}

MessageFileParser::MessageFileParser(std::string path) : path_(std::move(path)) {}

void MessageFileParser::fail(std::string_view prefix) const {
  std::string text(prefix);
  text += path_;
  text += ':';
  text += std::to_string(lineNumber_);
  text += '>';
  raiseLocalizationFileError(std::move(text));
}

void MessageFileParser::feed(std::string_view bytes) {
  while (byteOrderMark_.size() < 2 && !bytes.empty()) {
    byteOrderMark_ += bytes.front();
    bytes.remove_prefix(1);
    if (byteOrderMark_.size() == 2 && byteOrderMark_ != "\xFF\xFE")
      raiseLocalizationFileError("File is not UNICODE: <" + path_ + ">");
  }
  while (!bytes.empty()) {
    std::size_t used = 0;
    std::size_t count = 0;
    const std::size_t pairs = std::min((bytes.size() - (haveHalfUnit_ ? 1 : 0)) / 2, kUnitsPerRound);
    units_.resize(pairs + (haveHalfUnit_ ? 1 : 0));
    if (haveHalfUnit_) {
      units_[count++] = static_cast<char16_t>(halfUnit_ | static_cast<unsigned char>(bytes[0]) << 8);
      haveHalfUnit_ = false;
      used = 1;
    }
    for (std::size_t i = 0; i < pairs; ++i, used += 2) {
      units_[count++] = static_cast<char16_t>(static_cast<unsigned char>(bytes[used]) |
                                              static_cast<unsigned char>(bytes[used + 1]) << 8);
    }
    if (bytes.size() - used == 1) {
      halfUnit_ = static_cast<unsigned char>(bytes[used]);
      haveHalfUnit_ = true;
      used = bytes.size();
    }
    bytes.remove_prefix(used);
    run(units_.data(), units_.data() + units_.size());
  }
}

// One step of the grammar per round; the states that consume runs of text (names, texts,
// skipped lines) take the whole run at once.
void MessageFileParser::run(const char16_t* next, const char16_t* const end) {
  while (next != end) {
    switch (state_) {
      case State::Preamble: {
        const char16_t c = *next++;
        if (c == u'[') {
          sectionName_.clear();
          state_ = State::LocaleName;
        } else if (c == kLineFeed) {
          ++lineNumber_;
        } else if (c != kCarriageReturn) {
          state_ = State::PreambleSkip;
        }
        break;
      }
      case State::PreambleSkip:
      case State::SkipLine: {
        next = findLineEnd(next, end);
        if (next == end) break;
        if (*next++ == kLineFeed) ++lineNumber_;
        state_ = state_ == State::PreambleSkip ? State::Preamble : State::LineStart;
        break;
      }
      case State::LocaleName: {
        // Everything up to the right bracket, line ends included, and no line counted.
        const char16_t* close = std::find(next, end, u']');
        sectionName_.append(next, close);
        next = close;
        if (next == end) break;
        ++next;
        clearWorkingTable();
        state_ = State::LineStart;
        break;
      }
      case State::LineStart: {
        const char16_t c = *next++;
        if (c == u'[') {
          storeSection();
          sectionName_.clear();
          state_ = State::LocaleName;
        } else if (isDigit(c)) {
          number_ = static_cast<std::uint64_t>(c - u'0');
          state_ = State::Number;
        } else if (c == kLineFeed) {
          ++lineNumber_;
        } else if (!isBlank(c) && c != kCarriageReturn) {
          state_ = State::SkipLine;
        }
        break;
      }
      case State::Number: {
        const char16_t c = *next++;
        if (isDigit(c)) {
          number_ = std::min(number_ * 10 + static_cast<std::uint64_t>(c - u'0'), kTooLarge);
        } else if (c == u'=') {
          entryText_.clear();
          state_ = State::Text;
        } else if (isBlank(c)) {
          state_ = State::BeforeEquals;
        } else {
          fail("msgId is not a number: <");
        }
        break;
      }
      case State::BeforeEquals: {
        // Passed over up to the equals sign, line ends included, and no line counted.
        next = std::find(next, end, u'=');
        if (next == end) break;
        ++next;
        entryText_.clear();
        state_ = State::Text;
        break;
      }
      case State::Text: {
        const char16_t* stop = findLineEnd(next, end);
        entryText_.append(next, stop);
        next = stop;
        if (next == end) break;
        endEntry();
        if (*next++ == kLineFeed) ++lineNumber_;
        state_ = State::LineStart;
        break;
      }
    }
  }
}

LocaleTables MessageFileParser::finish() {
  if (byteOrderMark_.size() < 2) raiseLocalizationFileError("Error reading messages file: <" + path_ + ">");
  // A last odd byte is no complete unit and is not read.
  switch (state_) {
    case State::Preamble:
    case State::PreambleSkip:
      break;
    case State::LocaleName:
      fail("LocaleName has an invalid format: <");
    case State::LineStart:
    case State::SkipLine:
      storeSection();
      break;
    case State::Number:
      fail("msgId is not a number: <");
    case State::BeforeEquals:
      fail("msgID must be followed by a space, tab or equal: <");
    case State::Text:
      endEntry();
      storeSection();
      break;
  }
  locales_.order();
  return std::move(locales_);
}

void MessageFileParser::endEntry() {
  if (number_ > kLargestNumber) fail("msgId is not a number: <");
  const auto number = static_cast<std::uint32_t>(number_);
  auto& entries = store_->entries;
  if (!outOfOrder_ && entries.size() > sectionFirst_ && number <= entries.back().first) {
    if (number == entries.back().first) fail("Duplicated msgId in localization file: <");
    outOfOrder_ = true;
    for (auto entry = entries.begin() + static_cast<std::ptrdiff_t>(sectionFirst_); entry != entries.end(); ++entry)
      seen_.insert(entry->first);
  }
  if (outOfOrder_ && !seen_.insert(number).second) fail("Duplicated msgId in localization file: <");
  // Copied into the store: the working text keeps its room for the next entry.
  entries.emplace_back(number, store_->keep(entryText_));
}

// Sections are put in order of names at the end, where a later section of a name replaces
// the earlier ones whole (their entries stay unused in the store).
void MessageFileParser::storeSection() {
  auto& entries = store_->entries;
  const auto first = entries.begin() + static_cast<std::ptrdiff_t>(sectionFirst_);
  if (outOfOrder_) std::sort(first, entries.end(), lessByNumber);
  locales_.sections_.emplace_back(sectionName_, MessageTable(store_, sectionFirst_, entries.size() - sectionFirst_));
  clearWorkingTable();
}

void MessageFileParser::clearWorkingTable() {
  sectionFirst_ = store_->entries.size();
  outOfOrder_ = false;
  std::unordered_set<std::uint32_t>().swap(seen_);
}

LocaleTables parseMessageFile(std::string_view bytes, const std::string& path) {
  MessageFileParser parser(path);
  parser.feed(bytes);
  return parser.finish();
}

}  // namespace vkt::localization
