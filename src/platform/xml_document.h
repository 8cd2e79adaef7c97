#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vkt::platform {

// A parser operation that failed; the message names the operation and, where the parser
// has one, its status code in hex.
class XmlError : public std::runtime_error {
 public:
  explicit XmlError(const std::string& message) : std::runtime_error(message) {}
};

// The parser cannot be set up on this thread: its runtime cannot be initialised, or no
// document object can be created. Only the Windows parser raises it.
class XmlSetupError : public std::runtime_error {
 public:
  enum class Stage { initialize, createDocument };
  XmlSetupError(Stage stage, const std::string& message) : std::runtime_error(message), stage_(stage) {}
  Stage stage() const { return stage_; }

 private:
  Stage stage_;
};

class XmlSelection;

// An element of a loaded document. Valid while its document lives.
class XmlElement {
 public:
  XmlElement(XmlElement&&) noexcept;
  XmlElement& operator=(XmlElement&&) noexcept;
  ~XmlElement();

  // The elements that the pattern selects with this element as context, in document order.
  XmlSelection select(const char* pattern) const;
  // Stores into `into` the value of the attribute of exactly this name (no namespace, same
  // letter case), with entity and character references resolved and encoded as narrow text,
  // and returns true; returns false and leaves `into` as it was when the element has no such
  // attribute. Written in place, so a catalog field takes the value without a temporary.
  bool attribute(const char* name, std::string& into) const;
  // The names of all its attributes in document order, for tools that report unknown ones.
  std::vector<std::string> attributeNames() const;
  // The line of the document where the element starts, from 1; 0 where the parser keeps no
  // lines (MSXML's DOM).
  std::size_t line() const;
  // Whether it has exactly this name, without a namespace prefix, as a pattern's name test
  // would match it; and whether its parent element has.
  bool named(const char* name) const;
  bool parentNamed(const char* name) const;

  struct Impl;
  explicit XmlElement(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// The elements a pattern selected, in document order. Valid while its document lives.
class XmlSelection {
 public:
  XmlSelection(XmlSelection&&) noexcept;
  XmlSelection& operator=(XmlSelection&&) noexcept;
  ~XmlSelection();

  std::size_t size() const;
  // The element at an index below size().
  XmlElement item(std::size_t index) const;

  struct Impl;
  explicit XmlSelection(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// The outcome of reading a document: the reason says why it failed, in the parser's words.
struct XmlLoadResult {
  bool loaded = false;
  std::string reason;
  std::size_t line = 0;  // of the first error, from 1; 0 when no line is known
};

// One XML document, read from a file. Construction sets the parser up for the calling thread
// (throws XmlSetupError), destruction releases everything, the parser's thread setup last.
// Selections and elements taken from it must be destroyed before it. Every other failing
// parser operation throws XmlError.
//
// Patterns are XPath 1.0 location paths; the loader uses "//NAME", "//NAME/CHILD" and a
// relative "CHILD". A document with a document type declaration is validated against it
// while it is read; an invalid document does not load. No resource is fetched over the
// network, and no external entity other than the document's own external DTD is read.
class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Reads and parses the regular file at the path (narrow text, as the program received
  // it). The file's bytes go through `check` in order before the parser sees them; when it
  // returns false, the load fails with the reason it stored. A relative external DTD is
  // found beside the file, whatever characters the folder names hold.
  using ByteCheck = std::function<bool(std::string_view bytes, std::string& reason)>;
  XmlLoadResult load(const std::string& path, const ByteCheck& check = {});
  // Reads the file as load does, with the same checks and outcome, handing each element to
  // `visit` once it has been read whole: children before their parent, in the order of their
  // end tags. The element and what is selected from it are valid during the call only. When
  // `visit` returns true, the parser may release the element with everything below it at once,
  // so that a large document is never held whole; where the parser keeps the document whole,
  // nothing is released. Elements that fail validation may have been visited before the result
  // says so. What `visit` throws stops the read and leaves stream. No document is loaded
  // afterwards.
  using ElementVisitor = std::function<bool(const XmlElement& element)>;
  XmlLoadResult stream(const std::string& path, const ByteCheck& check, const ElementVisitor& visit);
  // The elements that the pattern selects in the whole document, in document order.
  XmlSelection select(const char* pattern) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vkt::platform
