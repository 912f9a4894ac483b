// Reads the executable's own resources back through the Windows API, as the version table and
// the window will: the version resource, the manifest's declarations and the icon.

#include "version.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A function that the running Windows may or may not export (null when it does not).
template <typename Function> Function Export(HMODULE Module, const char* Name) {
  // Through the generic function type, which GCC accepts as a cast between function types.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(Module, Name)));
}

std::wstring OwnPath() {
  std::wstring Path(32768, L'\0');
  const DWORD Length = GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
  Path.resize(Length);
  return Path;
}

// The whole version information of this executable, read as the version table reads it.
std::vector<unsigned char> OwnVersionInfo() {
  const std::wstring Path = OwnPath();
  DWORD Ignored = 0;
  const DWORD Size = GetFileVersionInfoSizeW(Path.c_str(), &Ignored);
  std::vector<unsigned char> Buffer(Size);
  if (Size != 0 && !GetFileVersionInfoW(Path.c_str(), 0, Size, Buffer.data()))
    Buffer.clear();
  return Buffer;
}

std::wstring Widen(const char* Text) {
  const int Length = MultiByteToWideChar(CP_UTF8, 0, Text, -1, nullptr, 0);
  std::wstring Result(static_cast<std::size_t>(Length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text, -1, Result.data(), Length);
  Result.resize(static_cast<std::size_t>(Length - 1));
  return Result;
}

TEST(VersionResource, FixedPartHoldsBothVersionsForAnApplicationWithoutFlags) {
  std::vector<unsigned char> Info = OwnVersionInfo();
  ASSERT_FALSE(Info.empty());
  VS_FIXEDFILEINFO* Fixed = nullptr;
  UINT Length = 0;
  ASSERT_TRUE(VerQueryValueW(Info.data(), L"\\", reinterpret_cast<void**>(&Fixed), &Length));
  ASSERT_EQ(Length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(Fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(Fixed->dwFileVersionMS, MAKELONG(7, 2020));
  EXPECT_EQ(Fixed->dwFileVersionLS, MAKELONG(3, 22));
  EXPECT_EQ(Fixed->dwProductVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(Fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(Fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(Fixed->dwFileFlags & Fixed->dwFileFlagsMask, 0u);
}

TEST(VersionResource, TranslationIsUsEnglishWithCodePage1252) {
  std::vector<unsigned char> Info = OwnVersionInfo();
  ASSERT_FALSE(Info.empty());
  WORD* Pair = nullptr;
  UINT Length = 0;
  ASSERT_TRUE(VerQueryValueW(Info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&Pair), &Length));
  ASSERT_EQ(Length, 2 * sizeof(WORD));
  EXPECT_EQ(Pair[0], 0x0409);
  EXPECT_EQ(Pair[1], 0x04E4);
}

struct StringCase {
  const char* Name;
  const char* Expected; // null: the string is absent
};

std::ostream& operator<<(std::ostream& Out, const StringCase& C) {
  return Out << C.Name;
}

class VersionString : public testing::TestWithParam<StringCase> {};

TEST_P(VersionString, ReadsBackFromTheUsEnglishBlock) {
  std::vector<unsigned char> Info = OwnVersionInfo();
  ASSERT_FALSE(Info.empty());
  const std::wstring Key = L"\\StringFileInfo\\040904E4\\" + Widen(GetParam().Name);
  wchar_t* Value = nullptr;
  UINT Length = 0;
  const bool Found =
      VerQueryValueW(Info.data(), Key.c_str(), reinterpret_cast<void**>(&Value), &Length) != 0;
  if (GetParam().Expected == nullptr) {
    EXPECT_FALSE(Found && Length > 0 && Value[0] != L'\0');
    return;
  }
  ASSERT_TRUE(Found);
  // The text up to its terminating NUL, as the version table takes it.
  EXPECT_EQ(std::wstring(Value), Widen(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Strings, VersionString,
    testing::Values(StringCase{"CompanyName", TOVRAST_COMPANY_NAME},
                    StringCase{"FileDescription", "Tovrast"},
                    StringCase{"FileVersion", "2020.7.22.3"}, StringCase{"InternalName", nullptr},
                    StringCase{"LegalCopyright", nullptr}, StringCase{"LegalTradeMarks", nullptr},
                    StringCase{"OriginalFilename", nullptr}, StringCase{"ProductName", "Tovrast"},
                    StringCase{"ProductVersion", "1.0.0.0"},
                    StringCase{"Comments",
                               "Converts a CHC HCN file to Trimble BigEndian DAT file."}),
    [](const testing::TestParamInfo<StringCase>& Info) { return std::string(Info.param.Name); });

// The activation context made from this executable's embedded manifest (resource 1). Wine does
// not answer queries about the process's default context, so the tests make their own from the
// same resource, which is what Windows reads at start-up.
class OwnManifest {
public:
  OwnManifest() {
    const std::wstring Path = OwnPath();
    ACTCTXW Request{};
    Request.cbSize = sizeof(Request);
    Request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    Request.lpSource = Path.c_str();
    Request.hModule = GetModuleHandleW(nullptr);
    Request.lpResourceName = MAKEINTRESOURCEW(1);
    Handle = CreateActCtxW(&Request);
  }
  ~OwnManifest() {
    if (Handle != INVALID_HANDLE_VALUE)
      ReleaseActCtx(Handle);
  }
  OwnManifest(const OwnManifest&) = delete;
  OwnManifest& operator=(const OwnManifest&) = delete;

  bool Valid() const { return Handle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return Handle; }
  template <typename Info> bool Query(ACTIVATION_CONTEXT_INFO_CLASS Class, Info& Result) const {
    SIZE_T Written = 0;
    return QueryActCtxW(0, Handle, nullptr, Class, &Result, sizeof(Result), &Written) != 0;
  }

private:
  HANDLE Handle = INVALID_HANDLE_VALUE;
};

TEST(Manifest, RunsAsInvokerWithoutUiAccess) {
  OwnManifest Manifest;
  ASSERT_TRUE(Manifest.Valid());
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION Level{};
  ASSERT_TRUE(Manifest.Query(RunlevelInformationInActivationContext, Level));
  EXPECT_EQ(Level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(Level.UiAccess, 0u);
}

TEST(Manifest, NamesVistaTo10AsSupported) {
  OwnManifest Manifest;
  ASSERT_TRUE(Manifest.Valid());
  // The count, then one entry per supportedOS element. The entries grew a field after
  // mingw-w64's headers were written, so the bytes are searched instead of read as structures.
  std::array<unsigned char, 1024> Compatibility{};
  ASSERT_TRUE(Manifest.Query(CompatibilityInformationInActivationContext, Compatibility));
  DWORD Count = 0;
  std::memcpy(&Count, Compatibility.data(), sizeof(Count));
  EXPECT_EQ(Count, 5u);
  for (const GUID& System :
       {GUID{0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}},
        GUID{0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},
        GUID{0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},
        GUID{0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},
        GUID{0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}}) {
    const auto* Bytes = reinterpret_cast<const unsigned char*>(&System);
    EXPECT_NE(std::search(Compatibility.begin(), Compatibility.end(), Bytes, Bytes + sizeof(GUID)),
              Compatibility.end())
        << "supportedOS " << std::hex << System.Data1;
  }
}

TEST(Manifest, LoadsVersion6OfTheCommonControls) {
  // The version 6 controls come from the side-by-side store, named by the manifest's dependency;
  // without it the system folder's version 5 loads. (Wine's copies both report 5.81 through
  // DllGetVersion, so the folder is what tells them apart.)
  HMODULE Controls = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(Controls, nullptr);
  std::wstring Path(MAX_PATH, L'\0');
  Path.resize(GetModuleFileNameW(Controls, Path.data(), MAX_PATH));
  FreeLibrary(Controls);
  CharLowerW(Path.data());
  EXPECT_NE(Path.find(L"\\winsxs\\"), std::wstring::npos) << Path;
  EXPECT_NE(Path.find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos);
}

struct DpiCase {
  const char* Name;
  const wchar_t* Namespace;
  const wchar_t* Setting;
  const wchar_t* Expected;
};

std::ostream& operator<<(std::ostream& Out, const DpiCase& C) {
  return Out << C.Name;
}

class ManifestDpi : public testing::TestWithParam<DpiCase> {};

// Read from the manifest rather than from the running process: wine reports every process as
// per-monitor aware, with a manifest or without one.
TEST_P(ManifestDpi, DeclaresPerMonitorAwareness) {
  OwnManifest Manifest;
  ASSERT_TRUE(Manifest.Valid());
  // Exported from Windows 8 on, so looked up at run time.
  using QuerySettingsFn =
      BOOL(WINAPI*)(DWORD, HANDLE, const wchar_t*, const wchar_t*, wchar_t*, SIZE_T, SIZE_T*);
  auto QuerySettings =
      Export<QuerySettingsFn>(GetModuleHandleW(L"kernel32.dll"), "QueryActCtxSettingsW");
  ASSERT_NE(QuerySettings, nullptr);
  std::wstring Value(256, L'\0');
  SIZE_T Written = 0;
  ASSERT_TRUE(QuerySettings(0, Manifest.Get(), GetParam().Namespace, GetParam().Setting,
                            Value.data(), Value.size(), &Written));
  EXPECT_EQ(std::wstring(Value.c_str()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ManifestDpi,
    testing::Values(DpiCase{"PerMonitorV2",
                            L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                            L"dpiAwareness", L"PerMonitorV2, PerMonitor"},
                    DpiCase{"OlderTruePm", L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                            L"dpiAware", L"true/pm"}),
    [](const testing::TestParamInfo<DpiCase>& Info) { return std::string(Info.param.Name); });

TEST(Icon, MainIconIsThere) {
  EXPECT_NE(FindResourceW(nullptr, L"MAINICON", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);
  EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 32, 32, 0), nullptr);
}

} // namespace
