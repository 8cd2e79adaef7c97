#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vkt {

// Writes the text, a newline, and flushes: every catalog output line ends this way.
void writeLine(std::ostream& out, std::string_view text);

// The field as an XML attribute value between double quotes: the markup characters and the
// line-structure characters become references, so the output stays well-formed and an
// XML reader gets the field back unchanged; every other byte stays as it is.
std::string xmlAttributeText(std::string_view field);

}  // namespace vkt
