/*
 * Feeds small catalogs, built as strings, to CatalogPrescan and compares its refusal text with the
 * expected one, an empty text meaning that the catalog passes. The helpers make the attributes,
 * the document type declaration and the UTF-16 bytes, and scan pushes the result through in pieces
 * of a chosen size. Running the same input with different piece sizes shows that a verdict does
 * not depend on where the input is cut.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog_prescan.h"

namespace vkt::test {
namespace {

std::string repeated(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// Numbers the names because XML forbids the same attribute twice in a tag: a count of 2 gives
// <DIAGNOSTIC a0="v" a1="v"/>.
std::string attributes(std::size_t count) {
  std::string tag = "<DIAGNOSTIC";
  for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i) + "=\"v\"";
  return tag + "/>";
}

// Puts the declarations into the internal subset, where entities and attribute defaults are
// declared ahead of the body that uses them.
std::string withSubset(const std::string& subset, const std::string& body) {
  return "<?xml version=\"1.0\"?><!DOCTYPE DIAGNOSTIC [" + subset + "]>" + body;
}

// UTF-16 of ASCII text, in the byte order asked for, with or without a byte-order mark.
std::string utf16(const std::string& ascii, bool bigEndian, bool mark) {
  std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (const char c : ascii) {
    // The zero is appended as a character; as a string literal it would count as empty and add
    // nothing.
    bytes += bigEndian ? '\0' : c;
    bytes += bigEndian ? c : '\0';
  }
  return bytes;
}

// Stops at the first feed that returns false, as nothing after a refusal matters. The piece must
// be above zero or the loop would not advance; the last one may be shorter, since substr clamps
// it.
std::string scan(const std::string& bytes, std::size_t piece) {
  CatalogPrescan prescan;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (!prescan.feed(std::string_view(bytes).substr(at, piece))) break;
  }
  return prescan.refusal();
}

TEST(CatalogPrescan, LimitsAreNamedAndOrdinaryCatalogsPass) {
  const std::string kAttributes = "a start tag has more than 256 attributes";
  // The size is chosen against both limits: one copy is under 1048576 characters and two, 1200000,
  // are over. Over a whole document, 20 copies make 12000000, under 16777216, and 30 make
  // 18000000, over it.
  const std::string big(600000, 'x');
  // Each row is an input and its refusal. An entity whose own text is too long is refused even
  // when unused, while one that grows through references to others is refused once something
  // refers to it. The 300000 character references take 1800000 characters of source but count as
  // 300000, so they pass.
  const std::string kCases[][2] = {
      {attributes(256), ""},
      {attributes(257), kAttributes},
      // Equals signs inside values, comments, instructions and character data are no
      // attributes.
      {"<DIAGNOSTIC a=\"" + repeated("=", 1000) + "\" b='" + repeated("=", 1000) + "'/>", ""},
      {"<!-- " + repeated("x=", 1000) + " --><?pi " + repeated("x=", 1000) + "?><D><![CDATA[" +
           repeated("x=", 1000) + "]]></D>", ""},
      {"<!DOCTYPE D SYSTEM \"a>b[c\">" + attributes(257), kAttributes},
      {withSubset("<!ENTITY e \"" + big + "\">", "<D a=\"&e;\"/>"), ""},
      {withSubset("<!ENTITY e \"" + big + big + "\">", "<D/>"),
       "entity \"e\" expands to more than 1048576 characters"},
      {withSubset("<!ENTITY e \"" + big + "\"><!ENTITY f \"&e;&e;\">", "<D/>"), ""},  // never used
      {withSubset("<!ENTITY e \"" + big + "\"><!ENTITY f \"&e;&e;\">", "<D a=\"&f;\"/>"),
       "entity \"f\" expands to more than 1048576 characters"},
      {withSubset("<!ENTITY e \"" + big + "\">", "<D a=\"" + repeated("&e;", 30) + "\"/>"),
       "entity references and attribute defaults expand to more than 16777216 characters in all"},
      {withSubset("<!ENTITY e \"" + big + "\">", "<D>" + repeated("&e;", 30) + "</D>"),
       "entity references and attribute defaults expand to more than 16777216 characters in all"},
      {withSubset("<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">", "<D a=\"&a;\"/>"), "entity \"a\" refers to itself"},
      {withSubset("<!ENTITY % p \"" + big + big + "\">", "<D/>"),
       "entity \"p\" expands to more than 1048576 characters"},
      {withSubset(repeated("<!ENTITY e 'x'>", 1000), "<D/>"), ""},
      {withSubset(repeated("<!ENTITY e 'x'>", 1001), "<D/>"),
       "the document type declaration declares more than 1000 entities"},
      // Character references and the predefined entities cost one character each, and the
      // first declaration of a name is the one that counts.
      {withSubset("<!ENTITY e \"" + repeated("&#120;", 300000) + "\">", "<D a=\"&e;&amp;&lt;\"/>"), ""},
      {withSubset("<!ENTITY e 'x'><!ENTITY e \"" + big + big + "\">", "<D a=\"&e;\"/>"),
       "entity \"e\" expands to more than 1048576 characters"},
      // A default is put into every element of its name: the total counts it per start tag.
      {withSubset("<!ATTLIST T d CDATA \"" + big + "\">", "<D>" + repeated("<T/>", 20) + "</D>"), ""},
      {withSubset("<!ATTLIST T d CDATA \"" + big + "\">", "<D>" + repeated("<T/>", 30) + "</D>"),
       "entity references and attribute defaults expand to more than 16777216 characters in all"},
      {withSubset("<!ENTITY e \"" + big + "\"><!ATTLIST T d CDATA #IMPLIED f (a|b) 'a' g CDATA #FIXED \"&e;\">",
                  "<D>" + repeated("<T a='1'/>", 30) + "</D>"),
       "entity references and attribute defaults expand to more than 16777216 characters in all"},
      {withSubset("<!ATTLIST T d CDATA \"" + big + "\">", "<D>" + repeated("<U/><TT/>", 30) + "</D>"), ""},
      // External entities are not read by either loader, so they cost nothing here.
      {withSubset("<!ENTITY e SYSTEM \"x\">", "<D a=\"" + repeated("&e;", 100000) + "\"/>"), ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c[1].empty() ? "passes" : c[1]);
    // The large piece takes most inputs whole; seven bytes cut through names, references and
    // delimiters, so the scanner has to carry its state from one feed to the next.
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{7}}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(scan(c[0], piece), c[1]);
    }
  }
}

TEST(CatalogPrescan, Utf16IsReadAsCodeUnitsInEitherByteOrder) {
  const std::string kRefused = "a start tag has more than 256 attributes";
  for (const bool bigEndian : {false, true}) {
    for (const bool mark : {false, true}) {
      SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (mark ? " endian, marked" : " endian"));
      // An odd piece size splits two-byte units between feeds. Without a mark, the byte order has
      // to come from the zero bytes beside the ASCII characters.
      EXPECT_EQ(scan(utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + attributes(257), bigEndian, mark), 3),
                kRefused);
      EXPECT_EQ(scan(utf16(attributes(256), bigEndian, mark), 5), "");
    }
  }
  // A unit whose bytes include those of "=" and "\"" is one character, not markup.
  std::string tag = utf16("<D a=\"", false, true);
  for (int i = 0; i < 1000; ++i) tag += "\x3D\x22";  // U+223D
  // This continues the same stream, so it must not bring a second byte-order mark.
  tag += utf16("\"/>", false, false);
  // Read byte by byte, the value would show 1000 equals signs and quotes, and the tag would go
  // past the 256 attributes allowed.
  EXPECT_EQ(scan(tag, 4), "");
}

}  // namespace
}  // namespace vkt::test
