#pragma once

#include <string>
#include <vector>

namespace vkt {

// The command line of the first start-up that let its test run, kept for the process like the
// message file, for what reads the test's arguments after start-up: the program path first,
// then the arguments as given. Null before such a start-up.
const std::vector<std::string>* keptCommandLine();

// Keeps argv unless a command line is kept already; called by start-up, under its turn.
void keepCommandLine(int argc, char** argv);

}  // namespace vkt
