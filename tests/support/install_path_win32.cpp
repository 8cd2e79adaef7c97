/*
 * Keeps the installation folder in a machine-wide registry value, so a change reaches other
 * processes and not just children. The scoped object reads the old value first, writes the new
 * one, and on destruction writes the old one back or deletes the value if there was none.
 */
#include "platform/windows_include.h"

#include <stdexcept>

#include "install_path.h"

namespace vkt::test {
namespace {

const wchar_t* const kKey = L"SOFTWARE\\VKT CoreProviders";
const wchar_t* const kValue = L"InstallPath";

// Written in this process's own registry view, the one the library reads in the children.
void setValue(const std::optional<std::wstring>& value) {
  if (!value) {
    HKEY key = nullptr;
    // A key that cannot be opened, for instance because it does not exist, is passed over
    // silently: removal reports no failure, unlike setting.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, kValue);
      RegCloseKey(key);
    }
    return;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create the registry key");
  // REG_SZ data is counted in bytes with its terminator: four characters take (4 + 1) * 2 = 10.
  const auto bytes = static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t));
  const LSTATUS status = RegSetValueExW(key, kValue, 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(value->c_str()), bytes);
  // Closed before the status is checked, so the throw does not leak the key.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) throw std::runtime_error("cannot set the registry value");
}

std::optional<std::wstring> currentValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD size = 0;
  std::optional<std::wstring> result;
  // Without a buffer this query only reports the size in bytes.
  if (RegQueryValueExW(key, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    // Stored text may lack its terminator, so one zero unit is added: 10 bytes give 6 units, and
    // the find below always meets a null to cut at.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS)
      result = data.substr(0, data.find(L'\0'));
  }
  RegCloseKey(key);
  return result;
}

}  // namespace

void setInstallPath(const std::optional<std::filesystem::path>& folder) {
  setValue(folder ? std::optional<std::wstring>(folder->native()) : std::nullopt);
}

ScopedInstallPath::ScopedInstallPath(const std::optional<std::filesystem::path>& folder)
    : previous_(currentValue()) {
  setInstallPath(folder);
}

ScopedInstallPath::~ScopedInstallPath() {
  // An exception leaving a destructor would end the test process.
  try {
    setValue(previous_);
  } catch (...) {
    // Nothing sensible to do at the end of a test; the next one sets its own value.
  }
}

}  // namespace vkt::test
