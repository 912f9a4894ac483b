// The version table's source on Windows: the running executable's own version resource, read
// through the version API.

#include "verinfo.h"

#include "uWidePath.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Only this block is read: U.S. English, code page 1252.
constexpr const char* StringBlock = "040904E4";
constexpr const wchar_t* StringBlockPath = L"\\StringFileInfo\\040904E4\\";

// The full path of the running executable. The buffer grows until the path fits, so a path
// longer than MAX_PATH (a \\?\ path) is read whole too.
std::wstring OwnPath() {
  std::wstring Path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length = GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
    if (Length == 0)
      return {};
    if (Length < Path.size()) {
      Path.resize(Length);
      return Path;
    }
    Path.resize(Path.size() * 2);
  }
}

} // namespace

void LoadVersionTable() {
  const std::wstring Path = OwnPath();
  DWORD Ignored = 0;
  const DWORD Size = Path.empty() ? 0 : GetFileVersionInfoSizeW(Path.c_str(), &Ignored);
  if (Size == 0) {
    // No version resource: every entry empty.
    LoadVersionTableFrom(nullptr);
    return;
  }
  // Zero-filled, so that a failed read leaves nothing that a query could find; whether the read
  // succeeded is not tested, as every string then reads as empty anyway.
  std::vector<unsigned char> Info(Size, 0);
  GetFileVersionInfoW(Path.c_str(), 0, Size, Info.data());

  // The strings found, in the order of VersionKeys; the texts are kept apart so that the
  // pointers in the table stay valid while it is filled.
  std::vector<std::string> Values;
  std::vector<const char*> Names;
  Values.reserve(VersionKeyCount);
  for (std::size_t I = 1; I < VersionKeyCount; ++I) {
    std::wstring Key;
    uwide::Utf8ToWide(VersionKeys[I], Key);
    const std::wstring Query = StringBlockPath + Key;
    void* Value = nullptr;
    UINT Length = 0;
    if (VerQueryValueW(Info.data(), Query.c_str(), &Value, &Length) == 0 || Value == nullptr)
      continue;
    // Length counts characters, the terminating NUL included; the text ends at its first NUL.
    const auto* Text = static_cast<const wchar_t*>(Value);
    Values.push_back(uwide::WideToUtf8({Text, wcsnlen(Text, Length)}));
    Names.push_back(VersionKeys[I]);
  }
  std::vector<TVersionString> Strings;
  for (std::size_t I = 0; I < Values.size(); ++I)
    Strings.push_back({Names[I], Values[I].c_str()});
  const TVersionResource Resource{StringBlock, Strings.data(), Strings.size(), Size};
  LoadVersionTableFrom(&Resource);
}
