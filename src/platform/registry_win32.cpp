#include "platform/system_calls.h"

#include <string_view>

#include "platform/windows_include.h"

namespace vkt::platform {
namespace {

// Owns an open registry key, so that every way out closes it.
class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY* receive() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// 260 UTF-16 code units; a longer value does not fit and counts as absent.
constexpr DWORD kValueBufferUnits = 260;

}  // namespace

std::optional<std::filesystem::path> defaultReadInstallPath() {
  RegistryKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VKT CoreProviders", 0, KEY_QUERY_VALUE,
                    key.receive()) != ERROR_SUCCESS)
    return std::nullopt;
  wchar_t buffer[kValueBufferUnits];
  DWORD size = sizeof buffer;
  // The value's type is not checked: whatever was stored is read as UTF-16 text.
  if (RegQueryValueExW(key.get(), L"InstallPath", nullptr, nullptr,
                       reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The stored data may or may not carry its terminating NUL.
  std::wstring_view data(buffer, size / sizeof(wchar_t));
  data = data.substr(0, data.find(L'\0'));
  return std::filesystem::path(std::wstring(data));
}

}  // namespace vkt::platform
