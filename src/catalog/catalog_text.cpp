#include "catalog/catalog_text.h"

namespace vkt {

void writeLine(std::string& out, std::string_view text) {
  out += text;
  out += '\n';
}

std::string xmlAttributeText(std::string_view field) {
  std::string result;
  result.reserve(field.size());
  for (const char c : field) {
    switch (c) {
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      case '"': result += "&quot;"; break;
      // A reader normalises raw white space in attribute values to blanks; references survive.
      case '\t': result += "&#9;"; break;
      case '\n': result += "&#10;"; break;
      case '\r': result += "&#13;"; break;
      default: result += c;
    }
  }
  return result;
}

}  // namespace vkt
