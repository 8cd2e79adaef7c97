// The catalog loader on the libxml2 layer fed raw bytes, written to a file as a catalog
// lies beside its program. A load either fills the catalog or fails with the catalog's own
// error and one of its messages; a loaded catalog written out as XML loads to the same
// catalog; no byte of a local file other than the catalog reaches a field or a message.
#include <unistd.h>

#include <filesystem>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "fuzz_check.h"

namespace {

// Seeds name this file through external entities; its content, random for every run so that
// no input can spell it, must never come back.
const char* const kSecretPath = "/tmp/vkt-fuzz-secret.txt";
std::string kSecret;

std::string folder;
std::string catalogPath;

void writeFile(const std::string& path, const char* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  VKT_FUZZ_CHECK(file != nullptr, "cannot write %s", path.c_str());
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

// Every field in catalog order, each closed by a separator that no field can hold.
std::vector<std::string> fields(const vkt::DiagnosticCatalog& catalog) {
  std::vector<std::string> all{catalog.name, catalog.version, catalog.fileName};
  for (const auto& test : catalog.tests()) {
    all.insert(all.end(), {"TEST", test->name, test->fileName, test->description});
    for (const auto& a : test->arguments()) {
      all.insert(all.end(), {"ARGUMENT", a->name, a->description, a->type, a->required, a->value,
                             a->equalTo, a->differentThan, a->greaterThan, a->equalToOrLessThan,
                             a->lessThan, a->equalToOrGreaterThan, a->list, a->low, a->high});
    }
  }
  return all;
}

// A plain search: the library's comparisons of the secret would teach it to the fuzzer.
bool holdsSecret(const std::string& text) {
  for (std::size_t at = 0; at + kSecret.size() <= text.size(); ++at) {
    std::size_t same = 0;
    while (same < kSecret.size() && text[at + same] == kSecret[same]) ++same;
    if (same == kSecret.size()) return true;
  }
  return false;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Loads the bytes as the catalog file; the error message when it fails, else empty.
std::string load(vkt::DiagnosticCatalog& catalog, const std::string& bytes) {
  writeFile(catalogPath, bytes.data(), bytes.size());
  try {
    catalog.loadFromXMLFile(catalogPath);
    return {};
  } catch (const vkt::DiagnosticCatalogParseError& failure) {
    const std::string message = failure.what();
    VKT_FUZZ_CHECK(!message.empty(), "empty message");
    return message;
  } catch (const std::exception& failure) {
    VKT_FUZZ_CHECK(false, "not a catalog error: %s", failure.what());
  } catch (...) {
    VKT_FUZZ_CHECK(false, "not a standard exception");
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/dev/shm/vkt-fuzz-XXXXXX";
  const char* made = mkdtemp(pattern);
  VKT_FUZZ_CHECK(made != nullptr, "mkdtemp");
  folder = made;
  catalogPath = folder + "/fuzz.catalog.xml";
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  std::FILE* random = std::fopen("/dev/urandom", "rb");
  VKT_FUZZ_CHECK(random != nullptr, "no /dev/urandom");
  for (int i = 0; i < 24; ++i) kSecret += "0123456789abcdef"[std::fgetc(random) & 15];
  std::fclose(random);
  kSecret = "secret-" + kSecret;
  writeFile(kSecretPath, kSecret.data(), kSecret.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vkt::DiagnosticCatalog catalog;
  const std::string error = load(catalog, bytes);
  if (!error.empty()) {
    const bool known = startsWith(error, "Document " + catalogPath + " not parsed successfully: ") ||
                       error == catalogPath + " must have one and only one DIAGNOSTIC element." ||
                       startsWith(error, catalogPath + ": ");
    VKT_FUZZ_CHECK(known, "unknown message %s", error.c_str());
    VKT_FUZZ_CHECK(!holdsSecret(error) || holdsSecret(bytes), "secret in message %s", error.c_str());
    return 0;
  }
  const auto loaded = fields(catalog);
  for (const auto& field : loaded) {
    VKT_FUZZ_CHECK(!holdsSecret(field) || holdsSecret(bytes), "secret in field %s", field.c_str());
  }

  std::string written;
  catalog.writeXml(written);
  vkt::DiagnosticCatalog again;
  const std::string againError = load(again, written);
  VKT_FUZZ_CHECK(againError.empty(), "written-out catalog fails: %s\n%s", againError.c_str(), written.c_str());
  VKT_FUZZ_CHECK(fields(again) == loaded, "written-out catalog differs:\n%s", written.c_str());
  return 0;
}
