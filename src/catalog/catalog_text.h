#pragma once

#include <string>
#include <string_view>

namespace vkt {

// Appends the text and a newline: every catalog output line ends this way.
void writeLine(std::string& out, std::string_view text);

// The field as an XML attribute value between double quotes: the markup characters and the
// line-structure characters become references, so the output stays well-formed and an
// XML reader gets the field back unchanged; every other byte stays as it is.
std::string xmlAttributeText(std::string_view field);

}  // namespace vkt
