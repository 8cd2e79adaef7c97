/*
 * Measures a catalog's markup with a state machine while its bytes arrive. feed settles the width
 * and byte order of a code unit from the first four bytes, joins bytes into units and passes them
 * to unit, which moves the machine on. Declarations in the internal subset fill the maps of
 * entities and default sizes; later references and start tags look their sizes up there and add
 * them to one document total. The first limit passed stores a refusal text, and from then on feed
 * reads nothing more.
 */
#include "catalog/catalog_prescan.h"

#include <algorithm>

namespace vkt {
namespace {

constexpr std::size_t kNameKept = 1024;  // longer names are told apart by this much only

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isQuote(char32_t c) { return c == '"' || c == '\''; }
// Ends a malformed reference that lacks its ";"; the parser refuses the document later.
bool endsReference(char32_t c) { return isSpace(c) || isQuote(c) || c == '<' || c == '>' || c == '&' || c == '%'; }

// Keeps the last units seen, as many as the longest closing sequence needs.
void remember(std::u32string& recent, char32_t c, std::size_t keep) {
  recent += c;
  // With keep 3, "x--" and a new ">" give "x-->", cut back to "-->".
  if (recent.size() > keep) recent.erase(0, recent.size() - keep);
}

bool endsWith(const std::u32string& text, std::u32string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Here text is what has been read so far and head the keyword it may grow into: "[CD" can still
// become "[CDATA[", "[X" cannot.
bool startsWith(std::u32string_view text, std::u32string_view head) {
  return text.size() <= head.size() && head.compare(0, text.size(), text) == 0;
}

// Keeps refusal texts in printable ASCII. Each code unit gives one character, so a two-byte UTF-8
// letter shows as two question marks.
std::string printable(const std::u32string& name) {
  std::string text;
  for (const char32_t c : name) text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return text;
}

}  // namespace

void CatalogPrescan::refuse(std::string reason) {
  // The first reason stays. A self-reference found deep in expandedSize also makes the entities
  // around it too large, and their refusals must not replace the real cause.
  if (refusal_.empty()) refusal_ = std::move(reason);
}

void CatalogPrescan::addToDocument(std::uint64_t characters) {
  // One above the limit is enough to be refused, and cutting there keeps the sum far from
  // overflow. Exactly 16777216 characters still pass.
  documentExpansion_ += std::min(characters, kDocumentExpansion + 1);
  if (documentExpansion_ > kDocumentExpansion) {
    refuse("entity references and attribute defaults expand to more than " + std::to_string(kDocumentExpansion) +
           " characters in all");
  }
}

// The XML rules for telling an encoding from the first four bytes, as far as the width and
// the byte order of a code unit go.
void CatalogPrescan::chooseEncoding() {
  // 0x100 stands for a byte that is not there; no byte value equals it, so no test below matches
  // it by accident.
  const auto byte = [this](std::size_t i) { return i < head_.size() ? static_cast<unsigned char>(head_[i]) : 0x100u; };
  const unsigned b0 = byte(0), b1 = byte(1), b2 = byte(2), b3 = byte(3);
  // The four-byte patterns must be tried first: FF FE 00 00 also begins with the two-byte mark FF
  // FE, and "<" followed by three zeros also begins like little-endian UTF-16.
  if ((b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF) || (b0 == 0 && b1 == 0 && b2 == 0 && b3 == '<')) {
    width_ = 4, bigEndian_ = true;
  } else if ((b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) || (b0 == '<' && b1 == 0 && b2 == 0 && b3 == 0)) {
    width_ = 4, bigEndian_ = false;
  } else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) {
    width_ = 2, bigEndian_ = true;
  } else if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) {
    width_ = 2, bigEndian_ = false;
  } else {
    width_ = 1;
  }
}

bool CatalogPrescan::feed(std::string_view bytes) {
  if (width_ == 0) {
    const std::size_t take = std::min<std::size_t>(4 - head_.size(), bytes.size());
    head_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    // Input that ends before four bytes stays here unread. Nothing is lost by that, as even the
    // shortest document, <a/>, has four.
    if (head_.size() < 4) return refusal_.empty();
    chooseEncoding();
    // The width is known now, so the inner call takes the normal path. Its result can be dropped
    // because the code below checks refusal_ itself, even when no bytes are left.
    const std::string head = std::move(head_);
    head_.clear();
    feed(head);
  }
  if (width_ == 1) {
    // Text, attribute values and the blanks and names between them are most of a catalog,
    // and in them only a few bytes matter: the rest is passed over without a step of the
    // machine each.
    for (std::size_t i = 0; i < bytes.size();) {
      if (!refusal_.empty()) return false;
      if (state_ == State::Text || state_ == State::AttributeValue) {
        // Only these two characters change the state here, so the skipped bytes would have done
        // nothing in unit. A run that reaches the end of the piece leaves the state as it is, and
        // the next call goes on inside the same text or value.
        const char stop = state_ == State::Text ? '<' : static_cast<char>(quote_);
        while (i < bytes.size() && bytes[i] != stop && bytes[i] != '&') ++i;
        if (i == bytes.size()) break;
      } else if (state_ == State::StartTag) {
        while (i < bytes.size() && bytes[i] != '"' && bytes[i] != '\'' && bytes[i] != '=' && bytes[i] != '>') ++i;
        if (i == bytes.size()) break;
      } else if (state_ == State::EndTag) {
        while (i < bytes.size() && bytes[i] != '>') ++i;
        if (i == bytes.size()) break;
      } else if (state_ == State::StartTagName) {
        // The name's bytes are kept as the machine would keep them, up to its limit.
        for (; i < bytes.size(); ++i) {
          // Without the cast a byte above 0x7F could turn negative and widen to a huge unit; the
          // name would then not match the one stored from the attribute-list declaration.
          const auto c = static_cast<unsigned char>(bytes[i]);
          if (isSpace(c) || c == '/' || c == '>') break;
          if (name_.size() < kNameKept) name_ += c;
        }
        if (i == bytes.size()) break;
      }
      // The byte that stopped the run goes through the machine, so changes of state are made in
      // unit alone.
      unit(static_cast<unsigned char>(bytes[i++]));
    }
    return refusal_.empty();
  }
  for (const char byte : bytes) {
    if (!refusal_.empty()) return false;
    const auto b = static_cast<unsigned char>(byte);
    // Big-endian bytes push the earlier ones up, little-endian bytes land above them: 00 3C and 3C
    // 00 both give 0x3C, the "<". An unfinished unit waits in pending_ for the next call.
    pending_ = bigEndian_ ? (pending_ << 8) | b : pending_ | (static_cast<std::uint32_t>(b) << (8 * pendingBytes_));
    if (++pendingBytes_ < width_) continue;
    const char32_t c = pending_;
    pending_ = 0;
    pendingBytes_ = 0;
    unit(c);
  }
  return refusal_.empty();
}

// Makes one step of the machine for one code unit. Where a unit ends one construct but belongs to
// the next, the state is changed first and the same unit is passed in again.
void CatalogPrescan::unit(char32_t c) {
  // Every name shares name_, so it must be emptied before a new one starts. Only State::Reference
  // reads resume_; the other name states return to a fixed state.
  const auto startName = [this](State resume) {
    name_.clear();
    resume_ = resume;
  };
  const auto appendName = [this](char32_t n) {
    if (name_.size() < kNameKept) name_ += n;
  };
  switch (state_) {
    case State::Text:
      if (c == '<') {
        state_ = State::TagOpen;
      } else if (c == '&') {
        startName(State::Text);
        state_ = State::Reference;
      }
      break;
    case State::Reference:
      if (c == ';') {
        // A reference counts each time it is used: with an entity of 1000000 characters, 16 uses
        // pass and the 17th is refused. Returning to the subset means the reference began with
        // "%", which selects the parameter entities. Character references are not counted here.
        if (!name_.empty() && name_[0] != '#') addToDocument(expandedSize(name_, resume_ == State::Subset));
        state_ = resume_;
      } else if (endsReference(c)) {
        // The unit is not part of the name. In "&a<b" the "<" must still open a tag, and a closing
        // quote must still end its value.
        state_ = resume_;
        unit(c);
      } else {
        appendName(c);
      }
      break;
    case State::TagOpen:
      match_.clear();
      if (c == '!') {
        state_ = State::Bang;
      } else if (c == '?') {
        state_ = State::Instruction;
      } else if (c == '/') {
        state_ = State::EndTag;
      } else {
        attributes_ = 0;
        startName(State::StartTag);
        appendName(c);
        state_ = State::StartTagName;
      }
      break;
    case State::StartTagName:
      if (isSpace(c) || c == '/' || c == '>') {
        const auto found = defaults_.find(name_);
        // The element's whole default total is added for each of its start tags, even when the tag
        // gives the attributes itself, so the count errs on the high side.
        if (found != defaults_.end()) addToDocument(found->second);
        state_ = State::StartTag;
        // A ">" right after the name must still close the tag.
        unit(c);
      } else {
        appendName(c);
      }
      break;
    case State::Bang:
      match_ += c;
      if (match_ == U"--") {
        // Without this, the opening dashes of "<!-->" would count towards the closing "-->" and
        // end the comment at once.
        match_.clear();
        state_ = State::Comment;
      } else if (match_ == U"[CDATA[") {
        match_.clear();
        state_ = State::CharacterData;
      } else if (match_ == U"DOCTYPE") {
        state_ = State::Doctype;
      } else if (!startsWith(match_, U"--") && !startsWith(match_, U"[CDATA[") && !startsWith(match_, U"DOCTYPE")) {
        // No keyword can match any more, so the rest is skipped to the next ">"; EndTag does just
        // that.
        state_ = c == '>' ? State::Text : State::EndTag;
      }
      break;
    case State::StartTag:
      if (isQuote(c)) {
        quote_ = c;
        state_ = State::AttributeValue;
      } else if (c == '=') {
        // Values are read in their own state, so an "=" seen here belongs to an attribute. 256
        // pass, the 257th is refused.
        if (++attributes_ > kAttributesPerStartTag) {
          refuse("a start tag has more than " + std::to_string(kAttributesPerStartTag) + " attributes");
        }
      } else if (c == '>') {
        state_ = State::Text;
      }
      break;
    case State::AttributeValue:
      if (c == quote_) {
        state_ = State::StartTag;
      } else if (c == '&') {
        startName(State::AttributeValue);
        state_ = State::Reference;
      }
      break;
    case State::EndTag:
      if (c == '>') state_ = State::Text;
      break;
    case State::Comment:
    case State::SubsetComment:
      remember(match_, c, 3);
      if (endsWith(match_, U"-->")) state_ = state_ == State::Comment ? State::Text : State::Subset;
      break;
    case State::Instruction:
    case State::SubsetInstruction:
      remember(match_, c, 2);
      if (endsWith(match_, U"?>")) state_ = state_ == State::Instruction ? State::Text : State::Subset;
      break;
    case State::CharacterData:
      remember(match_, c, 3);
      if (endsWith(match_, U"]]>")) state_ = State::Text;
      break;
    case State::Doctype:
      // A quoted identifier may hold "[" or ">", which must not open the subset or end the
      // declaration.
      if (isQuote(c)) {
        quote_ = c;
        state_ = State::DoctypeLiteral;
      } else if (c == '[') {
        state_ = State::Subset;
      } else if (c == '>') {
        state_ = State::Text;
      }
      break;
    case State::DoctypeLiteral:
      if (c == quote_) state_ = State::Doctype;
      break;
    case State::Subset:
      if (c == '<') {
        state_ = State::SubsetOpen;
      } else if (c == ']') {
        state_ = State::AfterSubset;
      } else if (c == '%') {
        // A parameter entity between declarations: its text counts like a reference's.
        startName(State::Subset);
        state_ = State::Reference;
      }
      break;
    case State::SubsetOpen:
      match_.clear();
      state_ = c == '!' ? State::SubsetBang : c == '?' ? State::SubsetInstruction : State::Declaration;
      break;
    case State::SubsetBang:
      match_ += c;
      if (match_ == U"--") {
        match_.clear();
        state_ = State::SubsetComment;
      } else if (match_ == U"ENTITY") {
        startName(State::Subset);
        parameterEntity_ = false;
        state_ = State::EntityName;
      } else if (match_ == U"ATTLIST") {
        startName(State::Subset);
        state_ = State::AttlistName;
      } else if (!startsWith(match_, U"--") && !startsWith(match_, U"ENTITY") && !startsWith(match_, U"ATTLIST")) {
        // "<!ELEMENT" leaves the keywords at "EL". The unit that rules them out may itself be the
        // closing ">" or an opening quote, so both are handled here.
        state_ = c == '>' ? State::Subset : isQuote(c) ? (quote_ = c, State::DeclarationLiteral) : State::Declaration;
      }
      break;
    case State::Declaration:
      if (isQuote(c)) {
        quote_ = c;
        state_ = State::DeclarationLiteral;
      } else if (c == '>') {
        state_ = State::Subset;
      }
      break;
    case State::DeclarationLiteral:
      if (c == quote_) state_ = State::Declaration;
      break;
    case State::EntityName:
      if (isSpace(c)) {
        // Blanks before the name are skipped because name_ is still empty. In "<!ENTITY % a" this
        // covers the blanks on both sides of the "%".
        if (!name_.empty()) {
          entityName_ = name_;
          // Counted as soon as the name ends, so repeated and external declarations count too.
          if (++declarations_ > kEntityDeclarations) {
            refuse("the document type declaration declares more than " + std::to_string(kEntityDeclarations) +
                   " entities");
          }
          state_ = State::EntityAfterName;
        }
      } else if (c == '%' && name_.empty()) {
        parameterEntity_ = true;
      } else if (c == '>') {
        state_ = State::Subset;
      } else {
        appendName(c);
      }
      break;
    case State::EntityAfterName:
      if (isQuote(c)) {
        quote_ = c;
        entity_ = Entity{};
        entity_.parameter = parameterEntity_;
        state_ = State::EntityValue;
      } else if (c == '>') {
        state_ = State::Subset;
      } else if (!isSpace(c)) {
        // SYSTEM or PUBLIC: an external entity, which the loaders do not read.
        state_ = State::Declaration;
      }
      break;
    case State::EntityValue:
      if (c == quote_) {
        // The first declaration of a name is the one that counts.
        auto& entities = entity_.parameter ? parameters_ : general_;
        entities.emplace(entityName_, std::move(entity_));
        // The old content may have been moved away or not, depending on whether the name was new;
        // a fresh entity makes both cases equal.
        entity_ = Entity{};
        state_ = State::Declaration;
      } else if (c == '&' || c == '%') {
        startName(State::EntityValue);
        // The "&" or "%" is kept as the first unit, so that one list can hold both kinds.
        // expandedSize reads it to choose the map and strips it from the name.
        name_ += c;
        state_ = State::EntityValueReference;
      } else if (++entity_.literal > kEntityExpansion) {
        refuse("entity \"" + printable(entityName_) + "\" expands to more than " +
               std::to_string(kEntityExpansion) + " characters");
      }
      break;
    case State::EntityValueReference:
      if (c == ';') {
        // A character reference such as "&#65;" stands for one character; index 1 is looked at
        // because index 0 holds the marker.
        if (name_.size() > 1 && name_[1] == '#') {
          ++entity_.literal;
        } else {
          entity_.references.push_back(name_);
        }
        state_ = State::EntityValue;
      } else if (endsReference(c) && c != '%') {
        state_ = State::EntityValue;
        unit(c);
      } else {
        appendName(c);
      }
      break;
    case State::AttlistName:
      if (isSpace(c) && !name_.empty()) {
        attlistElement_ = name_;
        state_ = State::Attlist;
      } else if (c == '>') {
        state_ = State::Subset;
      } else if (!isSpace(c)) {
        appendName(c);
      }
      break;
    case State::Attlist:
      // Only a default value is quoted in an attribute-list declaration.
      if (isQuote(c)) {
        quote_ = c;
        defaultValue_ = 0;
        state_ = State::AttlistValue;
      } else if (c == '>') {
        state_ = State::Subset;
      }
      break;
    case State::AttlistValue:
      if (c == quote_) {
        std::uint64_t& total = defaults_[attlistElement_];
        // The defaults of an element add up over all its attributes and declarations: "abc" and
        // "de" make 5. The cap avoids overflow yet still passes the document limit once the
        // element is used.
        total = std::min(total + defaultValue_, kDocumentExpansion + 1);
        state_ = State::Attlist;
      } else if (c == '&') {
        startName(State::AttlistValue);
        state_ = State::AttlistValueReference;
      } else {
        ++defaultValue_;
      }
      break;
    case State::AttlistValueReference:
      if (c == ';') {
        // An entity counts with its full size here, so a short default cannot hide a long text.
        defaultValue_ += !name_.empty() && name_[0] == '#' ? 1 : expandedSize(name_, false);
        state_ = State::AttlistValue;
      } else if (endsReference(c)) {
        state_ = State::AttlistValue;
        unit(c);
      } else {
        appendName(c);
      }
      break;
    case State::AfterSubset:
      if (c == '>') state_ = State::Text;
      break;
  }
}

// The characters the named entity stands for with every reference inside it replaced;
// unknown entities (declared elsewhere, or not at all) count as empty.
std::uint64_t CatalogPrescan::expandedSize(const std::u32string& name, bool parameter) {
  auto& entities = parameter ? parameters_ : general_;
  const auto found = entities.find(name);
  if (found == entities.end()) return 0;
  Entity& entity = found->second;
  // Each entity is added up once, however often it is used. If a has 10 characters, b ten
  // references to a and c ten to b, the sizes are 10, 100 and 1000, found without building any
  // text.
  if (entity.sized) return entity.expanded;
  // The flag is set while the entity's own references are being followed, so meeting it again
  // means a cycle. Refusing here also keeps the recursion no deeper than the number of entities.
  if (entity.sizing) {
    refuse("entity \"" + printable(name) + "\" refers to itself");
    return kDocumentExpansion + 1;
  }
  entity.sizing = true;
  std::uint64_t total = entity.literal;
  // Nothing is added to the maps while sizing, so the entity stays where it is.
  for (const std::u32string& reference : entity.references) {
    // Stopping at the first overrun keeps the sum small, however many references follow.
    if (total > kEntityExpansion || !refusal_.empty()) break;
    total += expandedSize(reference.substr(1), reference[0] == '%');
  }
  entity.sizing = false;
  entity.sized = true;
  entity.expanded = total;
  if (total > kEntityExpansion) {
    refuse("entity \"" + printable(name) + "\" expands to more than " + std::to_string(kEntityExpansion) +
           " characters");
  }
  return total;
}

}  // namespace vkt
