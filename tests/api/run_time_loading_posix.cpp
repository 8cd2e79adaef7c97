// A C++ test that loads the library itself, twice, with dlopen and dlclose, and throws and
// catches its own exceptions before, between and after: the library's runtime, loaded and
// "unloaded" (the library stays: it is never unloaded) beside the program's, meets it nowhere.
#include <dlfcn.h>

#include <iostream>
#include <stdexcept>
#include <string>

namespace {

void throwAndCatch(const std::string& where) {
  try {
    throw std::runtime_error(where);
  } catch (const std::exception& failure) {
    std::cout << "caught " << failure.what() << "\n";
  }
}

template <typename Function>
Function entryPoint(void* library, const char* name) {
  void* const address = dlsym(library, name);
  if (address == nullptr) throw std::runtime_error(std::string("no ") + name);
  return reinterpret_cast<Function>(address);
}

}  // namespace

int main(int argc, char** argv) {
  throwAndCatch("before loading");
  for (int round = 1; round <= 2; ++round) {
    void* const library = dlopen(VKT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::cerr << dlerror() << "\n";
      return 2;
    }
    if (round == 1) entryPoint<void (*)(int, char**)>(library, "VKT_HandleCommandLineOptions")(argc, argv);
    const auto logString = entryPoint<void (*)(const char*)>(library, "VKT_LogString");
    logString(("loaded " + std::to_string(round)).c_str());
    throwAndCatch("while loaded " + std::to_string(round));
    std::cout << "closed: " << dlclose(library) << "\n";
    throwAndCatch("after closing " + std::to_string(round));
  }
  return 0;
}
