// The start-up baseline: the smallest C++ program that links libstdc++ and uses it.
#include <string>

int main(int argc, char** argv) {
  const std::string program(argc > 0 ? argv[0] : "");
  return program.empty() ? 1 : 0;
}
