#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vkt {

// A look at a catalog's raw bytes before any XML parser sees them, for the two costs both
// parsers let grow without a useful bound: the attributes of one start tag (each parser is
// quadratic in them) and the text that internal entities and attribute defaults expand to
// (MSXML 3.0 has no limit at all; a default is copied into every element that lacks it). It reads the markup only as far as these need; well-formedness stays the parser's
// affair. Bytes may come in pieces split anywhere. Cost: linear in the input, memory for
// the entity names and references of the internal DTD subset only.
//
// Encodings: UTF-16 (either byte order, with or without a byte-order mark) and UTF-32 are
// read as code units, every other encoding byte by byte, which suits UTF-8 and the
// ASCII-based single- and multi-byte code pages (whose markup characters are ASCII bytes).
// Entities and defaults declared outside the internal subset (in the external DTD, or in
// text a parameter entity brings in) are not seen; their references count as empty.
class CatalogPrescan {
 public:
  static constexpr std::size_t kAttributesPerStartTag = 256;
  static constexpr std::size_t kEntityDeclarations = 1000;
  static constexpr std::uint64_t kEntityExpansion = 1 << 20;      // characters, one entity
  // Characters, all entity references and attribute defaults of the document together.
  static constexpr std::uint64_t kDocumentExpansion = 16 << 20;

  // Reads the next bytes. Returns false once a limit is passed (and for every later call);
  // refusal() then names it.
  bool feed(std::string_view bytes);
  const std::string& refusal() const { return refusal_; }

 private:
  enum class State {
    Text, Reference, TagOpen, Bang, StartTag, AttributeValue, EndTag, Comment, Instruction,
    CharacterData, Doctype, DoctypeLiteral, Subset, SubsetOpen, SubsetBang, SubsetComment,
    SubsetInstruction, Declaration, DeclarationLiteral, EntityName, EntityAfterName,
    EntityValue, EntityValueReference, AfterSubset, StartTagName, AttlistName, Attlist, AttlistValue,
    AttlistValueReference
  };
  struct Entity {
    std::uint64_t literal = 0;              // characters besides its references
    std::vector<std::u32string> references; // general and parameter, in order
    bool parameter = false;
    bool sized = false;
    bool sizing = false;
    std::uint64_t expanded = 0;
  };

  void unit(char32_t c);
  void refuse(std::string reason);
  void addToDocument(std::uint64_t characters);
  void chooseEncoding();
  std::uint64_t expandedSize(const std::u32string& name, bool parameter);

  std::string refusal_;
  std::string head_;           // the first bytes, until the encoding is known
  unsigned width_ = 0;         // bytes per code unit, 0 until known
  bool bigEndian_ = false;
  std::uint32_t pending_ = 0;  // a code unit split between pieces
  unsigned pendingBytes_ = 0;

  State state_ = State::Text;
  State resume_ = State::Text;      // where a reference, literal or comment returns to
  char32_t quote_ = 0;
  std::u32string match_;            // the last few units, for "-->", "?>", "]]>", keywords
  std::size_t attributes_ = 0;
  std::u32string name_;             // a reference or entity name being read
  bool parameterEntity_ = false;
  std::u32string entityName_;
  Entity entity_;
  std::unordered_map<std::u32string, Entity> general_;
  std::unordered_map<std::u32string, Entity> parameters_;
  std::size_t declarations_ = 0;
  // The characters of the default values the internal subset declares for an element,
  // which a parser may put into every such element that does not give them.
  std::unordered_map<std::u32string, std::uint64_t> defaults_;
  std::u32string attlistElement_;
  std::uint64_t defaultValue_ = 0;
  std::uint64_t documentExpansion_ = 0;
};

}  // namespace vkt
