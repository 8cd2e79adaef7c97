#include <dlfcn.h>
#include <unistd.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <new>

#include "platform/file_reading.h"
#include "platform/system_calls.h"
#include "platform/xml_document.h"

namespace vkt::platform {
namespace {

// libxml2 is loaded when the first document is made, not with the library: only the
// informational options read a catalog, and libxml2 with what it brings (ICU, zlib, lzma)
// costs every test's start-up more than all the rest of the library. These are the entry
// points this layer uses; the error hooks are reached through their per-thread accessors,
// which the library's own macros would call.
struct LibXml2 {
  decltype(&::xmlInitParser) initParser;
  decltype(&::xmlNewParserCtxt) newParserCtxt;
  decltype(&::xmlFreeParserCtxt) freeParserCtxt;
  decltype(&::xmlStopParser) stopParser;
  decltype(&::xmlCtxtReadIO) ctxtReadIO;
  decltype(&::xmlParserInputBufferCreateIO) parserInputBufferCreateIO;
  decltype(&::xmlNewIOInputStream) newIOInputStream;
  decltype(&::xmlFreeParserInputBuffer) freeParserInputBuffer;
  decltype(&::xmlCharStrdup) charStrdup;
  decltype(&::xmlFreeDoc) freeDoc;
  decltype(&::xmlFreeNode) freeNode;
  decltype(&::xmlUnlinkNode) unlinkNode;
  decltype(&::xmlNodeListGetString) nodeListGetString;
  decltype(&::xmlGetLineNo) getLineNo;
  decltype(&::xmlGetDtdAttrDesc) getDtdAttrDesc;
  decltype(&::xmlSetStructuredErrorFunc) setStructuredErrorFunc;
  decltype(&::xmlSetGenericErrorFunc) setGenericErrorFunc;
  decltype(&::xmlGetExternalEntityLoader) getExternalEntityLoader;
  decltype(&::xmlSetExternalEntityLoader) setExternalEntityLoader;
  decltype(&::xmlXPathNewContext) xPathNewContext;
  decltype(&::xmlXPathFreeContext) xPathFreeContext;
  decltype(&::xmlXPathCtxtCompile) xPathCtxtCompile;
  decltype(&::xmlXPathFreeCompExpr) xPathFreeCompExpr;
  decltype(&::xmlXPathCompiledEval) xPathCompiledEval;
  decltype(&::xmlXPathFreeObject) xPathFreeObject;
  decltype(&::__xmlStructuredError) structuredError;
  decltype(&::__xmlStructuredErrorContext) structuredErrorContext;
  decltype(&::__xmlGenericError) genericError;
  decltype(&::__xmlGenericErrorContext) genericErrorContext;
  xmlFreeFunc* free;  // the library's deallocator, a variable of its own
};

template <typename Slot>
void bind(void* handle, const char* name, Slot& slot, std::string& missing) {
  slot = reinterpret_cast<Slot>(dlsym(handle, name));
  if (!slot && missing.empty()) missing = name;
}

LibXml2 loadLibXml2() {
  // Kept loaded until the process ends: documents, hooks and the entity loader live in it.
  // By the soname of the libxml2 the build found (CMake reads it from the library).
  void* handle = dlopen(VKT_LIBXML2_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw XmlError(std::string("libxml2 cannot be loaded: ") + dlerror());
  LibXml2 api{};
  std::string missing;
  bind(handle, "xmlInitParser", api.initParser, missing);
  bind(handle, "xmlNewParserCtxt", api.newParserCtxt, missing);
  bind(handle, "xmlFreeParserCtxt", api.freeParserCtxt, missing);
  bind(handle, "xmlStopParser", api.stopParser, missing);
  bind(handle, "xmlCtxtReadIO", api.ctxtReadIO, missing);
  bind(handle, "xmlParserInputBufferCreateIO", api.parserInputBufferCreateIO, missing);
  bind(handle, "xmlNewIOInputStream", api.newIOInputStream, missing);
  bind(handle, "xmlFreeParserInputBuffer", api.freeParserInputBuffer, missing);
  bind(handle, "xmlCharStrdup", api.charStrdup, missing);
  bind(handle, "xmlFreeDoc", api.freeDoc, missing);
  bind(handle, "xmlFreeNode", api.freeNode, missing);
  bind(handle, "xmlUnlinkNode", api.unlinkNode, missing);
  bind(handle, "xmlNodeListGetString", api.nodeListGetString, missing);
  bind(handle, "xmlGetLineNo", api.getLineNo, missing);
  bind(handle, "xmlGetDtdAttrDesc", api.getDtdAttrDesc, missing);
  bind(handle, "xmlSetStructuredErrorFunc", api.setStructuredErrorFunc, missing);
  bind(handle, "xmlSetGenericErrorFunc", api.setGenericErrorFunc, missing);
  bind(handle, "xmlGetExternalEntityLoader", api.getExternalEntityLoader, missing);
  bind(handle, "xmlSetExternalEntityLoader", api.setExternalEntityLoader, missing);
  bind(handle, "xmlXPathNewContext", api.xPathNewContext, missing);
  bind(handle, "xmlXPathFreeContext", api.xPathFreeContext, missing);
  bind(handle, "xmlXPathCtxtCompile", api.xPathCtxtCompile, missing);
  bind(handle, "xmlXPathFreeCompExpr", api.xPathFreeCompExpr, missing);
  bind(handle, "xmlXPathCompiledEval", api.xPathCompiledEval, missing);
  bind(handle, "xmlXPathFreeObject", api.xPathFreeObject, missing);
  bind(handle, "__xmlStructuredError", api.structuredError, missing);
  bind(handle, "__xmlStructuredErrorContext", api.structuredErrorContext, missing);
  bind(handle, "__xmlGenericError", api.genericError, missing);
  bind(handle, "__xmlGenericErrorContext", api.genericErrorContext, missing);
  bind(handle, "xmlFree", api.free, missing);
  if (!missing.empty()) throw XmlError("libxml2 lacks " + missing);
  return api;
}

// Throws XmlError when libxml2 cannot be loaded; tries again on the next call then.
const LibXml2& libxml2() {
  static const LibXml2 api = loadLibXml2();
  return api;
}

struct DocumentFree {
  void operator()(xmlDocPtr document) const { libxml2().freeDoc(document); }
};
struct ParserContextFree {
  void operator()(xmlParserCtxtPtr context) const { libxml2().freeParserCtxt(context); }
};
struct XPathContextFree {
  void operator()(xmlXPathContextPtr context) const { libxml2().xPathFreeContext(context); }
};
struct XPathExpressionFree {
  void operator()(xmlXPathCompExprPtr expression) const { libxml2().xPathFreeCompExpr(expression); }
};
struct XPathObjectFree {
  void operator()(xmlXPathObjectPtr object) const { libxml2().xPathFreeObject(object); }
};
struct XmlStringFree {
  void operator()(xmlChar* text) const { (*libxml2().free)(text); }
};

// Attribute names are compared in line: an element has a handful of attributes whose names
// mostly differ from the wanted one at the first byte, which is cheaper than hashing the
// wanted name for a dictionary look-up on every call.
bool sameName(const xmlChar* have, const char* wanted) {
  while (*have != '\0' && *have == static_cast<unsigned char>(*wanted)) {
    ++have;
    ++wanted;
  }
  return *have == static_cast<unsigned char>(*wanted);
}

using DocumentOwner = std::unique_ptr<xmlDoc, DocumentFree>;
using XPathObjectOwner = std::unique_ptr<xmlXPathObject, XPathObjectFree>;

// Options for every catalog parse: validation against the document's own DTD during the
// parse (a document without one is not validated, see load), entity references resolved
// under the parser's own size limits (DTD defaults are read from their declarations, see
// XmlElement::attribute, as a DOM would show them), and nothing fetched
// over the network. Short texts are kept inside their nodes, and whitespace between elements
// is left out, as MSXML does by default: only elements and attributes are read, and a large
// catalog's document is 7 % smaller without those nodes. (Whitespace inside an element
// declared EMPTY is kept, so validation still reports it.)
constexpr int kParseOptions = XML_PARSE_DTDVALID | XML_PARSE_NOENT | XML_PARSE_NONET |
                              XML_PARSE_COMPACT | XML_PARSE_NOBLANKS;

// What one parse learnt besides the document; reached from the parser context's user slot,
// which libxml2 hands on to the contexts it makes for external entities.
struct ParseSession {
  std::string firstError;
  std::string firstWarning;
  std::size_t firstErrorLine = 0;
  std::size_t firstWarningLine = 0;
  bool externalSubsetGranted = false;
  std::string refusedEntity;
  bool refused = false;
  // Why the document or its DTD could not be read, when that stopped the load.
  std::string readFailure;
  // Set for a streamed read: where each element goes when its end tag is read, the
  // parser's own handler for that, and what the visitor threw.
  const XmlDocument::ElementVisitor* visit = nullptr;
  endElementNsSAX2Func endElement = nullptr;
  XmlDocument::Impl* document = nullptr;
  std::exception_ptr visitFailure;
};

void collectError(void* userData, xmlErrorPtr error) {
  auto* session = static_cast<ParseSession*>(userData);
  if (!session || !error || !error->message) return;
  // A document without a DTD is simply not validated; the parser still says so.
  if (error->code == XML_DTD_NO_DTD) return;
  const bool warning = error->level == XML_ERR_WARNING;
  std::string& slot = warning ? session->firstWarning : session->firstError;
  if (!slot.empty()) return;
  (warning ? session->firstWarningLine : session->firstErrorLine) = error->line > 0 ? error->line : 0;
  slot = error->message;
  while (!slot.empty() && (slot.back() == '\n' || slot.back() == '\r')) slot.pop_back();
}

void ignoreGenericError(void*, const char*, ...) {}

// libxml2 reports to standard error by itself unless told otherwise; for as long as it
// lives, this sends every report of this thread to the session instead.
class QuietErrors {
 public:
  explicit QuietErrors(ParseSession* session)
      : structured_(*libxml2().structuredError()),
        structuredContext_(*libxml2().structuredErrorContext()),
        generic_(*libxml2().genericError()),
        genericContext_(*libxml2().genericErrorContext()) {
    libxml2().setStructuredErrorFunc(session, collectError);
    libxml2().setGenericErrorFunc(nullptr, ignoreGenericError);
  }
  ~QuietErrors() {
    libxml2().setStructuredErrorFunc(structuredContext_, structured_);
    libxml2().setGenericErrorFunc(genericContext_, generic_);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  xmlStructuredErrorFunc structured_;
  void* structuredContext_;
  xmlGenericErrorFunc generic_;
  void* genericContext_;
};

// A file handed to the parser piece by piece, so that the parse never holds the whole file
// besides the document it builds. Every piece passes the check first; a failing read or a
// refusal stops the parse and is remembered in the session.
struct FileInput {
  InputFile file;
  const XmlDocument::ByteCheck* check = nullptr;
  ParseSession* session = nullptr;
  std::string what;  // "the file" or "the DTD ...", for the reason

  static int read(void* self, char* buffer, int length) {
    auto* input = static_cast<FileInput*>(self);
    try {
      const std::size_t got = input->file.read(buffer, static_cast<std::size_t>(length));
      std::string refusal;
      if (got > 0 && input->check && *input->check &&
          !(*input->check)(std::string_view(buffer, got), refusal)) {
        input->fail(refusal);
        return -1;
      }
      return static_cast<int>(got);
    } catch (const FileReadError& failure) {
      input->fail(input->what + " cannot be read: " + std::strerror(failure.error()));
    } catch (...) {
      input->fail(input->what + " cannot be read: " + std::strerror(ENOMEM));
    }
    return -1;
  }
  void fail(std::string reason) {
    if (session->readFailure.empty()) session->readFailure = std::move(reason);
  }
  // The document's input is closed by its owner after the parse; an entity's, here.
  static int keep(void*) { return 0; }
  static int destroy(void* self) {
    delete static_cast<FileInput*>(self);
    return 0;
  }
};

// The path from the current folder, as std::filesystem::absolute makes it (whose library part
// would bring the C++ streams into the library, and their set-up into every test's start).
std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* const folder = getcwd(nullptr, 0);
  if (folder == nullptr) return path;
  std::string absolute(folder);
  std::free(folder);
  if (absolute.back() != '/') absolute += '/';
  return absolute + path;
}

// The absolute path as a file URI with every byte outside the unreserved characters and
// "/" escaped: libxml2 takes the document's name as a URI, and a blank, "#", "?", "%" or a
// byte outside ASCII in a folder name would otherwise send the relative DTD elsewhere.
std::string fileUri(const std::string& path) {
  const std::string local = absolutePath(path);
  static const char kHex[] = "0123456789ABCDEF";
  // Without a current folder the path stays relative, and so does the reference.
  std::string uri = !local.empty() && local[0] == '/' ? "file://" : "";
  for (const char byte : local) {
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::strchr("-._~/", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The local path a "file:///..." URI names, escapes undone; empty for any other URI.
std::string localPath(const char* url) {
  constexpr std::string_view kScheme = "file://";
  const std::string_view uri = url ? url : "";
  if (uri.substr(0, kScheme.size()) != kScheme || uri.size() == kScheme.size() || uri[kScheme.size()] != '/')
    return {};
  std::string path;
  for (std::size_t i = kScheme.size(); i < uri.size(); ++i) {
    if (uri[i] == '?' || uri[i] == '#') return {};
    if (uri[i] != '%') {
      path += uri[i];
      continue;
    }
    const int high = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(uri[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return {};
    path += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return path;
}

xmlExternalEntityLoader delegateLoader = nullptr;

// The document's own external DTD, read through the library's reader: a regular local file
// only, bytes as they are (libxml2's own loader would also take "-" for standard input, any
// device, and decompress gzip).
xmlParserInputPtr openDtd(const char* url, const std::string& path, xmlParserCtxtPtr context,
                          ParseSession& session) {
  auto input = std::make_unique<FileInput>();
  input->session = &session;
  input->what = "the DTD " + path;
  if (!input->file.open(path)) {
    session.readFailure = input->what + " cannot be read: " + openFailureText(input->file.openError());
    return nullptr;
  }
  const xmlParserInputBufferPtr buffer = libxml2().parserInputBufferCreateIO(
      FileInput::read, FileInput::destroy, input.get(), XML_CHAR_ENCODING_NONE);
  if (!buffer) return nullptr;
  input.release();  // the buffer owns it now, and frees it through destroy
  const xmlParserInputPtr stream = libxml2().newIOInputStream(context, buffer, XML_CHAR_ENCODING_NONE);
  if (!stream) {
    libxml2().freeParserInputBuffer(buffer);
    return nullptr;
  }
  // Its URI is the base for what the DTD names in turn (refused, and reported by path).
  stream->filename = reinterpret_cast<const char*>(libxml2().charStrdup(url));
  return stream;
}

// A catalog may use its own external DTD, and nothing else from outside: no external
// parameter or general entity, so no other file's content can reach a field. Parses that
// are not ours go to the loader that was in place.
xmlParserInputPtr restrictedLoader(const char* url, const char* id, xmlParserCtxtPtr context) {
  auto* session = context ? static_cast<ParseSession*>(context->_private) : nullptr;
  if (!session) return delegateLoader(url, id, context);
  const std::string path = localPath(url);
  // The first load in the external subset state is the DTD itself; whatever that DTD
  // pulls in afterwards is in the same state and is refused. So is a DTD that is no local
  // file: nothing is fetched over the network.
  if (context->inSubset == 2 && !session->externalSubsetGranted && !path.empty()) {
    session->externalSubsetGranted = true;
    return openDtd(url, path, context, *session);
  }
  if (!session->refused) {
    session->refused = true;
    session->refusedEntity = !path.empty() ? path : url ? url : (id ? id : "");
  }
  return nullptr;
}

// The entity loader is process-wide in libxml2; ours is in place during our parses only.
class RestrictedEntities {
 public:
  RestrictedEntities() : previous_(libxml2().getExternalEntityLoader()) {
    if (previous_ != restrictedLoader) {
      delegateLoader = previous_;
      libxml2().setExternalEntityLoader(restrictedLoader);
    }
  }
  ~RestrictedEntities() {
    if (previous_ != restrictedLoader) libxml2().setExternalEntityLoader(previous_);
  }
  RestrictedEntities(const RestrictedEntities&) = delete;
  RestrictedEntities& operator=(const RestrictedEntities&) = delete;

 private:
  xmlExternalEntityLoader previous_;
};

}  // namespace

struct XmlDocument::Impl {
  DocumentOwner document;
  // The document a streamed read is building, while it is read.
  xmlDocPtr streamed = nullptr;
  std::unique_ptr<xmlXPathContext, XPathContextFree> xpath;
  // Each pattern is compiled once per document, not once per element it is used on.
  std::map<std::string, std::unique_ptr<xmlXPathCompExpr, XPathExpressionFree>, std::less<>> patterns;

  XPathObjectOwner evaluate(const char* pattern, xmlNodePtr context) {
    xmlDocPtr current = document ? document.get() : streamed;
    if (!current) throw XmlError("select: no document is loaded");
    ParseSession session;
    QuietErrors quiet(&session);
    if (!xpath) {
      xpath.reset(libxml2().xPathNewContext(current));
      if (!xpath) throw std::bad_alloc();
    }
    auto found = patterns.find(pattern);
    if (found == patterns.end()) {
      std::unique_ptr<xmlXPathCompExpr, XPathExpressionFree> compiled(
          libxml2().xPathCtxtCompile(xpath.get(), reinterpret_cast<const xmlChar*>(pattern)));
      if (!compiled) throw XmlError(std::string("xmlXPathCtxtCompile of ") + pattern + " failed");
      found = patterns.emplace(pattern, std::move(compiled)).first;
    }
    xpath->node = context;
    XPathObjectOwner result(libxml2().xPathCompiledEval(found->second.get(), xpath.get()));
    if (!result || result->type != XPATH_NODESET) {
      throw XmlError(std::string("xmlXPathCompiledEval of ") + pattern + " failed");
    }
    return result;
  }

  XmlLoadResult read(const std::string& path, const ByteCheck& check, const ElementVisitor* visit);
};

struct XmlSelection::Impl {
  XmlDocument::Impl* document;
  XPathObjectOwner result;
};

struct XmlElement::Impl {
  XmlDocument::Impl* document;
  xmlNodePtr node;
};

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) { libxml2().initParser(); }

long defaultCreateXmlDocument(void** document) {
  *document = libxml2().newParserCtxt();
  return *document ? 0 : ENOMEM;
}
XmlDocument::~XmlDocument() = default;

namespace {

// The parser's end of an element, then the visitor; an element it lets go is freed at once,
// so the document never holds more than the elements still open and what was kept. Nothing
// thrown may cross the parser: it is kept, and the parse stops.
void endElementThenVisit(void* parser, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
  auto* context = static_cast<xmlParserCtxtPtr>(parser);
  auto* session = static_cast<ParseSession*>(context->_private);
  const xmlNodePtr node = context->node;
  session->endElement(parser, localName, prefix, uri);
  if (!node || node->type != XML_ELEMENT_NODE || session->visitFailure) return;
  try {
    session->document->streamed = node->doc;
    const XmlElement element(std::make_unique<XmlElement::Impl>(XmlElement::Impl{session->document, node}));
    // Once the DTD gave an ID or a reference, elements stay: the document's tables of IDs
    // and references point into them, and both are checked against each other at the end.
    if ((*session->visit)(element) && !node->doc->ids && !node->doc->refs) {
      libxml2().unlinkNode(node);
      libxml2().freeNode(node);
      // The parser appends text after an element to a fresh node, and text after text in
      // place, by a length it keeps for that text node. With the element gone, text may now
      // follow text the parser no longer keeps a length for: zero makes it append the slow,
      // safe way (in place it would reallocate text stored inside the node).
      context->nodelen = 0;
      context->nodemem = 0;
    }
  } catch (...) {
    session->visitFailure = std::current_exception();
    libxml2().stopParser(context);
  }
}

}  // namespace

XmlLoadResult XmlDocument::load(const std::string& path, const ByteCheck& check) {
  return impl_->read(path, check, nullptr);
}

XmlLoadResult XmlDocument::stream(const std::string& path, const ByteCheck& check, const ElementVisitor& visit) {
  return impl_->read(path, check, &visit);
}

XmlLoadResult XmlDocument::Impl::read(const std::string& path, const ByteCheck& check, const ElementVisitor* visit) {
  patterns.clear();
  xpath.reset();
  document.reset();
  streamed = nullptr;
  ParseSession session;
  FileInput input;
  input.check = &check;
  input.session = &session;
  input.what = "the file";
  if (!input.file.open(path)) return {false, "the file cannot be read: " + openFailureText(input.file.openError())};

  void* created = nullptr;
  systemCalls().createXmlDocument(&created);
  std::unique_ptr<xmlParserCtxt, ParserContextFree> context(static_cast<xmlParserCtxtPtr>(created));
  if (!context) throw XmlError("xmlNewParserCtxt failed: the parser cannot make a document");
  context->_private = &session;
  if (visit) {
    session.visit = visit;
    session.document = this;
    session.endElement = context->sax->endElementNs;
    context->sax->endElementNs = endElementThenVisit;
  }
  DocumentOwner parsed;
  {
    QuietErrors quiet(&session);
    RestrictedEntities restricted;
    // The name is the base for the document's own relative DTD reference.
    parsed.reset(libxml2().ctxtReadIO(context.get(), FileInput::read, FileInput::keep, &input,
                                    fileUri(path).c_str(), nullptr, kParseOptions));
  }
  // Patterns compiled against the streamed document go with it.
  patterns.clear();
  xpath.reset();
  streamed = nullptr;
  if (session.visitFailure) std::rethrow_exception(session.visitFailure);
  if (!session.readFailure.empty()) return {false, session.readFailure};

  const bool hasDtd = parsed && (parsed->intSubset || parsed->extSubset);
  const bool wellFormed = parsed && context->wellFormed;
  const bool valid = !hasDtd || context->valid;
  if (session.refused) {
    return {false, "external entity \"" + session.refusedEntity + "\" is not read"};
  }
  if (!wellFormed || !valid) {
    const bool haveError = !session.firstError.empty();
    std::string reason = haveError ? session.firstError : session.firstWarning;
    if (reason.empty()) {
      reason = wellFormed ? "the document is not valid against its document type declaration"
                          : "the document is not well-formed XML";
    }
    return {false, reason, haveError ? session.firstErrorLine : session.firstWarningLine};
  }
  if (!visit) document = std::move(parsed);
  return {true, {}};
}

XmlSelection XmlDocument::select(const char* pattern) const {
  auto result = impl_->evaluate(pattern, reinterpret_cast<xmlNodePtr>(impl_->document.get()));
  return XmlSelection(std::make_unique<XmlSelection::Impl>(XmlSelection::Impl{impl_.get(), std::move(result)}));
}

XmlSelection::XmlSelection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XmlSelection::XmlSelection(XmlSelection&&) noexcept = default;
XmlSelection& XmlSelection::operator=(XmlSelection&&) noexcept = default;
XmlSelection::~XmlSelection() = default;

std::size_t XmlSelection::size() const {
  const xmlNodeSetPtr nodes = impl_->result->nodesetval;
  return nodes ? static_cast<std::size_t>(nodes->nodeNr) : 0;
}

XmlElement XmlSelection::item(std::size_t index) const {
  if (index >= size()) throw XmlError("item: index " + std::to_string(index) + " is out of range");
  const xmlNodePtr node = impl_->result->nodesetval->nodeTab[index];
  if (!node) throw XmlError("item: element " + std::to_string(index) + " was discarded");
  return XmlElement(std::make_unique<XmlElement::Impl>(XmlElement::Impl{impl_->document, node}));
}

XmlElement::XmlElement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XmlElement::XmlElement(XmlElement&&) noexcept = default;
XmlElement& XmlElement::operator=(XmlElement&&) noexcept = default;
XmlElement::~XmlElement() = default;

XmlSelection XmlElement::select(const char* pattern) const {
  auto result = impl_->document->evaluate(pattern, impl_->node);
  return XmlSelection(
      std::make_unique<XmlSelection::Impl>(XmlSelection::Impl{impl_->document, std::move(result)}));
}

bool XmlElement::attribute(const char* name, std::string& into) const {
  for (xmlAttrPtr attribute = impl_->node->properties; attribute; attribute = attribute->next) {
    // A prefixed attribute ("x:Name") does not have the exact name.
    if (attribute->ns || !sameName(attribute->name, name)) continue;
    const xmlNode* text = attribute->children;
    if (!text) {
      into.clear();
      return true;
    }
    // The common case, one text node, is read in place without a copy.
    if (!text->next && text->type == XML_TEXT_NODE && text->content) {
      into.assign(reinterpret_cast<const char*>(text->content));
      return true;
    }
    std::unique_ptr<xmlChar, XmlStringFree> value(
        libxml2().nodeListGetString(impl_->node->doc, attribute->children, 1));
    if (value) {
      into.assign(reinterpret_cast<const char*>(value.get()));
    } else {
      into.clear();
    }
    return true;
  }
  // A default the DTD declares, read from the declaration: the parser does not copy it into
  // every element (a long default on many elements would cost their product in memory). The
  // internal subset's declaration comes first, as in the parse.
  const xmlDoc* document = impl_->node->doc;
  for (xmlDtdPtr dtd : {document->intSubset, document->extSubset}) {
    if (!dtd) continue;
    const xmlAttributePtr declaration =
        libxml2().getDtdAttrDesc(dtd, impl_->node->name, reinterpret_cast<const xmlChar*>(name));
    if (declaration && declaration->defaultValue) {
      into.assign(reinterpret_cast<const char*>(declaration->defaultValue));
      return true;
    }
  }
  return false;
}

std::vector<std::string> XmlElement::attributeNames() const {
  std::vector<std::string> names;
  for (xmlAttrPtr attribute = impl_->node->properties; attribute; attribute = attribute->next) {
    std::string name = reinterpret_cast<const char*>(attribute->name);
    if (attribute->ns && attribute->ns->prefix) name = reinterpret_cast<const char*>(attribute->ns->prefix) + (":" + name);
    names.push_back(std::move(name));
  }
  return names;
}

std::size_t XmlElement::line() const {
  const long line = libxml2().getLineNo(impl_->node);
  return line > 0 ? static_cast<std::size_t>(line) : 0;
}

namespace {

bool isElementNamed(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && !node->ns && sameName(node->name, name);
}

}  // namespace

bool XmlElement::named(const char* name) const { return isElementNamed(impl_->node, name); }

bool XmlElement::parentNamed(const char* name) const { return isElementNamed(impl_->node->parent, name); }

}  // namespace vkt::platform
