#include "catalog/test_argument.h"

#include "catalog/catalog_text.h"

namespace vkt {
namespace {

void describeIfGiven(std::string& out, const char* label, const std::string& field) {
  if (!field.empty()) writeLine(out, label + field);
}

// Appends a blank, the name and the quoted, escaped value, and does so for an empty field as well,
// giving for example Type="".
void appendAttribute(std::string& line, const char* attribute, const std::string& field) {
  line += ' ';
  line += attribute;
  line += "=\"";
  line += xmlAttributeText(field);
  line += '"';
}

// An optional attribute that was present but empty is dropped here, just like one that was absent.
void appendAttributeIfGiven(std::string& line, const char* attribute, const std::string& field) {
  if (!field.empty()) appendAttribute(line, attribute, field);
}

}  // namespace

void TestArgument::describe(std::string& out) const {
  writeLine(out, name + "=<" + type + ">   " + description);
  describeIfGiven(out, "     - Value must be equal to ", equalTo);
  describeIfGiven(out, "     - Value must be greater than ", greaterThan);
  describeIfGiven(out, "     - Value must be equal to or greater than ", equalToOrGreaterThan);
  describeIfGiven(out, "     - Value must be less than ", lessThan);
  describeIfGiven(out, "     - Value must be equal to or less than ", equalToOrLessThan);
  // A range needs both ends; one end alone is not shown.
  if (!low.empty() && !high.empty()) {
    writeLine(out, "     - Value must be between " + low + " and " + high);
  }
  describeIfGiven(out, "     - Value must be different than ", differentThan);
  describeIfGiven(out, "     - Value must be one of the following: ", list);
  describeIfGiven(out, "     * Default value: ", value);
  writeLine(out, "     * Required: " + required);
}

void TestArgument::writeXml(std::string& out) const {
  std::string line = "\t\t<ARGUMENT";
  appendAttribute(line, "Name", name);
  appendAttribute(line, "Type", type);
  appendAttributeIfGiven(line, "Value", value);
  appendAttributeIfGiven(line, "EqualTo", equalTo);
  appendAttributeIfGiven(line, "DifferentThan", differentThan);
  appendAttributeIfGiven(line, "GreaterThan", greaterThan);
  appendAttributeIfGiven(line, "EqualToOrLessThan", equalToOrLessThan);
  appendAttributeIfGiven(line, "LessThan", lessThan);
  appendAttributeIfGiven(line, "EqualToOrGreaterThan", equalToOrGreaterThan);
  appendAttributeIfGiven(line, "List", list);
  appendAttributeIfGiven(line, "Low", low);
  appendAttributeIfGiven(line, "High", high);
  appendAttribute(line, "Required", required);
  appendAttribute(line, "Description", description);
  line += " />";
  writeLine(out, line);
}

void TestArgument::writeDictionary(std::string& out, const std::string& testName) const {
  writeLine(out, testName + "/" + name + "/Name = TBC");
  writeLine(out, testName + "/" + name + "/Description = " + description);
  writeLine(out, "");
}

}  // namespace vkt
