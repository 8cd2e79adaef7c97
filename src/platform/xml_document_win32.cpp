#include "platform/windows_include.h"

#include <msxml2.h>
#include <ole2.h>

#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/file_reading.h"
#include "platform/text_encoding.h"
#include "platform/system_calls.h"
#include "platform/xml_document.h"

namespace vkt::platform {
namespace {

// MSXML 3.0's DOMDocument class and its IXMLDOMDocument interface. Declared here because the
// SDK header maps CLSID_DOMDocument to a later class that the import library lacks.
const CLSID kDomDocumentClass = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomDocumentInterface = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

std::string statusText(HRESULT status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(status)));
  return text;
}

[[noreturn]] void fail(const char* operation, HRESULT status) {
  throw XmlError(std::string(operation) + " failed with status " + statusText(status));
}

void check(const char* operation, HRESULT status) {
  if (FAILED(status)) fail(operation, status);
}

// A successful call that still gave no object fails like a call on a missing object.
void checkReceived(const char* operation, HRESULT status, const void* received) {
  check(operation, status);
  if (!received) fail(operation, E_POINTER);
}

// Holds one reference to a COM object and releases it on every way out.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }
  // Takes over the reference another holds.
  void take(ComPtr& other) {
    reset();
    object_ = other.object_;
    other.object_ = nullptr;
  }
  void reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }
  Interface** receive() {
    reset();
    return &object_;
  }
  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }

 private:
  Interface* object_ = nullptr;
};

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::wstring& text)
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
    if (!text_) throw std::bad_alloc();
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(text_); }
  BSTR* receive() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  BSTR get() const { return text_; }
  // The text in the narrow encoding; a null string is empty text.
  std::string narrow() const {
    if (!text_) return {};
    return encodeWide(std::u16string_view(reinterpret_cast<const char16_t*>(text_), SysStringLen(text_)));
  }
  // Hands the string to a variant, which then owns it.
  BSTR release() {
    BSTR text = text_;
    text_ = nullptr;
    return text;
  }

 private:
  BSTR text_ = nullptr;
};

class Variant {
 public:
  explicit Variant(Bstr text) {
    VariantInit(&value_);
    V_VT(&value_) = VT_BSTR;
    V_BSTR(&value_) = text.release();
  }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&value_); }
  const VARIANT& get() const { return value_; }

 private:
  VARIANT value_;
};

std::wstring asciiWidened(const char* text) {
  std::wstring result;
  for (; *text; ++text) result += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return result;
}

// The file as a file URL MSXML cannot misread: its full path with "\\" as "/", and "%",
// "#", "?" and blanks escaped, since MSXML decodes escapes in whatever it is given (a folder
// "p%41" would otherwise name "pA"). A relative DTD is then found beside the file.
std::wstring fileUrl(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(needed, L'\0');
  const DWORD length = needed ? GetFullPathNameW(path.c_str(), needed, full.data(), nullptr) : 0;
  full.resize(length && length < needed ? length : 0);
  if (full.empty()) full = path;
  std::wstring url = L"file:///";
  for (const wchar_t c : full) {
    if (c == L'\\') {
      url += L'/';
    } else if (c == L'%' || c == L'#' || c == L'?' || c == L' ') {
      wchar_t escaped[4];
      std::swprintf(escaped, 4, L"%%%02X", static_cast<unsigned>(c));
      url += escaped;
    } else {
      url += c;
    }
  }
  return url;
}

// Reads the file through the library's reader, each piece through the check: only a
// regular file is given to MSXML, and only once its bytes have passed. Empty when they did.
// MSXML then reads the file again by its URL (it resolves the relative DTD from there); the
// caller keeps `file` open meanwhile, so that the file cannot be renamed or deleted and
// another put in its place between the two reads.
std::string readThroughCheck(const std::string& path, const XmlDocument::ByteCheck& check, InputFile& file) {
  if (!file.open(pathFromNarrow(path))) return "the file cannot be read: " + openFailureText(file.openError());
  std::vector<char> block(1 << 16);
  try {
    std::string refusal;
    for (std::size_t got; (got = file.read(block.data(), block.size())) > 0;) {
      if (check && !check(std::string_view(block.data(), got), refusal)) return refusal;
    }
  } catch (const FileReadError& failure) {
    return std::string("the file cannot be read: ") + std::strerror(failure.error());
  }
  return {};
}

// One CoInitialize balanced by one CoUninitialize, also when COM was already initialised
// on this thread (S_FALSE).
class ComApartment {
 public:
  ComApartment() {
    const HRESULT status = CoInitialize(nullptr);
    if (FAILED(status)) {
      throw XmlSetupError(XmlSetupError::Stage::initialize, "CoInitialize failed with status " + statusText(status));
    }
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() { CoUninitialize(); }
};

}  // namespace

struct XmlDocument::Impl {
  // Members go in reverse: the document is released before COM is uninitialised.
  ComApartment apartment;
  ComPtr<IXMLDOMDocument> document;
};

struct XmlSelection::Impl {
  ComPtr<IXMLDOMNodeList> list;
};

struct XmlElement::Impl {
  ComPtr<IXMLDOMNode> node;
  ComPtr<IXMLDOMNamedNodeMap> attributes;  // taken on first use
};

namespace {

XmlSelection selectBelow(IXMLDOMNode* context, const char* pattern) {
  Bstr query(asciiWidened(pattern));
  auto impl = std::make_unique<XmlSelection::Impl>();
  const HRESULT status = context->selectNodes(query.get(), impl->list.receive());
  checkReceived("IXMLDOMNode::selectNodes", status, impl->list.get());
  return XmlSelection(std::move(impl));
}

}  // namespace

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {
  const HRESULT status = static_cast<HRESULT>(
      systemCalls().createXmlDocument(reinterpret_cast<void**>(impl_->document.receive())));
  if (FAILED(status) || !impl_->document.get()) {
    throw XmlSetupError(XmlSetupError::Stage::createDocument,
                        "CoCreateInstance failed with status " + statusText(status));
  }
  // The parser validates against the document's own DTD where it can; whether it does is
  // its own affair, so the status is not looked at.
  (void)impl_->document->put_validateOnParse(VARIANT_TRUE);
}

XmlDocument::~XmlDocument() = default;

long defaultCreateXmlDocument(void** document) {
  return CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_INPROC_SERVER, kDomDocumentInterface, document);
}

XmlLoadResult XmlDocument::load(const std::string& path, const ByteCheck& byteCheck) {
  InputFile file;
  std::string refusal = readThroughCheck(path, byteCheck, file);
  if (!refusal.empty()) return {false, std::move(refusal)};
  const Variant source{Bstr(fileUrl(decodeForCodePage(path, CP_ACP)))};
  VARIANT_BOOL loaded = VARIANT_FALSE;
  check("IXMLDOMDocument::load", impl_->document->load(source.get(), &loaded));
  if (loaded == VARIANT_TRUE) return {true, {}};

  ComPtr<IXMLDOMParseError> parseError;
  const HRESULT status = impl_->document->get_parseError(parseError.receive());
  checkReceived("IXMLDOMDocument::get_parseError", status, parseError.get());
  Bstr reason;
  check("IXMLDOMParseError::get_reason", parseError->get_reason(reason.receive()));
  long line = 0;
  if (FAILED(parseError->get_line(&line)) || line < 0) line = 0;  // a line is a courtesy
  return {false, reason.narrow(), static_cast<std::size_t>(line)};
}

namespace {

// The first child, next sibling or parent of a node; none gives an empty pointer (MSXML
// answers S_FALSE for it).
template <typename Step>
ComPtr<IXMLDOMNode>& step(const char* operation, Step call, ComPtr<IXMLDOMNode>& into) {
  ComPtr<IXMLDOMNode> found;
  const HRESULT status = call(found.receive());
  if (FAILED(status)) fail(operation, status);
  into.take(found);
  return into;
}

bool isElement(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  check("IXMLDOMNode::get_nodeType", node->get_nodeType(&type));
  return type == NODE_ELEMENT;
}

}  // namespace

// MSXML keeps the document whole: the elements are visited after the load, in the order of
// their end tags, without a stack, so that no depth of nesting can exhaust one. The walk
// stays below the document element (msxml3 in wine has no siblings for a document type).
XmlLoadResult XmlDocument::stream(const std::string& path, const ByteCheck& byteCheck, const ElementVisitor& visit) {
  XmlLoadResult result = load(path, byteCheck);
  if (!result.loaded) return result;
  ComPtr<IXMLDOMElement> root;
  const HRESULT status = impl_->document->get_documentElement(root.receive());
  if (FAILED(status)) fail("IXMLDOMDocument::get_documentElement", status);
  if (!root.get()) return result;
  ComPtr<IXMLDOMNode> node;
  root->AddRef();
  *node.receive() = root.get();
  for (;;) {
    // Down to the first leaf; only elements are entered.
    while (isElement(node.get())) {
      ComPtr<IXMLDOMNode> child;
      if (!step("IXMLDOMNode::get_firstChild", [&](IXMLDOMNode** out) { return node->get_firstChild(out); }, child).get())
        break;
      node.take(child);
    }
    for (;;) {
      if (isElement(node.get())) {
        auto impl = std::make_unique<XmlElement::Impl>();
        node->AddRef();
        *impl->node.receive() = node.get();
        visit(XmlElement(std::move(impl)));
      }
      ComPtr<IXMLDOMNode> parent;
      step("IXMLDOMNode::get_parentNode", [&](IXMLDOMNode** out) { return node->get_parentNode(out); }, parent);
      if (!parent.get() || !isElement(parent.get())) return result;  // the document element is done
      ComPtr<IXMLDOMNode> next;
      if (step("IXMLDOMNode::get_nextSibling", [&](IXMLDOMNode** out) { return node->get_nextSibling(out); }, next).get()) {
        node.take(next);
        break;
      }
      node.take(parent);
    }
  }
}

XmlSelection XmlDocument::select(const char* pattern) const {
  return selectBelow(impl_->document.get(), pattern);
}

XmlSelection::XmlSelection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XmlSelection::XmlSelection(XmlSelection&&) noexcept = default;
XmlSelection& XmlSelection::operator=(XmlSelection&&) noexcept = default;
XmlSelection::~XmlSelection() = default;

std::size_t XmlSelection::size() const {
  long length = 0;
  check("IXMLDOMNodeList::get_length", impl_->list->get_length(&length));
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

XmlElement XmlSelection::item(std::size_t index) const {
  auto impl = std::make_unique<XmlElement::Impl>();
  // A missing item shows up as a missing object at its first use.
  const HRESULT status = impl_->list->get_item(static_cast<long>(index), impl->node.receive());
  if (!impl->node.get()) fail("IXMLDOMNodeList::get_item", FAILED(status) ? status : E_POINTER);
  return XmlElement(std::move(impl));
}

XmlElement::XmlElement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XmlElement::XmlElement(XmlElement&&) noexcept = default;
XmlElement& XmlElement::operator=(XmlElement&&) noexcept = default;
XmlElement::~XmlElement() = default;

XmlSelection XmlElement::select(const char* pattern) const {
  return selectBelow(impl_->node.get(), pattern);
}

namespace {

IXMLDOMNamedNodeMap& attributesOf(XmlElement::Impl& element) {
  if (!element.attributes.get()) {
    const HRESULT status = element.node->get_attributes(element.attributes.receive());
    if (!element.attributes.get()) fail("IXMLDOMNode::get_attributes", FAILED(status) ? status : E_POINTER);
  }
  return *element.attributes.get();
}

}  // namespace

bool XmlElement::attribute(const char* name, std::string& into) const {
  attributesOf(*impl_);
  Bstr attributeName(asciiWidened(name));
  ComPtr<IXMLDOMNode> item;
  const HRESULT status = attributesOf(*impl_).getNamedItem(attributeName.get(), item.receive());
  if (FAILED(status)) fail("IXMLDOMNamedNodeMap::getNamedItem", status);
  // msxml3 answers S_FALSE, not a failure, for an attribute that is not there.
  if (status != S_OK) return false;
  if (!item.get()) fail("IXMLDOMNamedNodeMap::getNamedItem", E_POINTER);
  Bstr text;
  check("IXMLDOMNode::get_text", item->get_text(text.receive()));
  into = text.narrow();
  return true;
}

std::vector<std::string> XmlElement::attributeNames() const {
  IXMLDOMNamedNodeMap& attributes = attributesOf(*impl_);
  long length = 0;
  check("IXMLDOMNamedNodeMap::get_length", attributes.get_length(&length));
  std::vector<std::string> names;
  for (long i = 0; i < length; ++i) {
    ComPtr<IXMLDOMNode> item;
    const HRESULT status = attributes.get_item(i, item.receive());
    if (!item.get()) fail("IXMLDOMNamedNodeMap::get_item", FAILED(status) ? status : E_POINTER);
    Bstr name;
    check("IXMLDOMNode::get_nodeName", item->get_nodeName(name.receive()));
    names.push_back(name.narrow());
  }
  return names;
}

// MSXML's DOM keeps no source lines.
std::size_t XmlElement::line() const { return 0; }

namespace {

// An element without a prefix has a base name equal to its whole name.
bool isElementNamed(IXMLDOMNode* node, const char* name) {
  if (!node || !isElement(node)) return false;
  Bstr whole;
  check("IXMLDOMNode::get_nodeName", node->get_nodeName(whole.receive()));
  return whole.narrow() == name;
}

}  // namespace

bool XmlElement::named(const char* name) const { return isElementNamed(impl_->node.get(), name); }

bool XmlElement::parentNamed(const char* name) const {
  ComPtr<IXMLDOMNode> parent;
  step("IXMLDOMNode::get_parentNode", [&](IXMLDOMNode** out) { return impl_->node->get_parentNode(out); }, parent);
  return isElementNamed(parent.get(), name);
}

}  // namespace vkt::platform
