// The Windows resources read back through the Windows API: the version table and the caption
// from this program's own version resource, and in each shipped executable the fixed version
// part, the translation, the manifest's declarations and the icon, as Windows itself reads them.

#include "Version.h"
#include "uTexts.h"
#include "verinfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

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

// A file of the build, given relative to this test program's folder with '/' (from CMake).
std::wstring BuildFile(const char* Relative) {
  std::wstring Path = OwnPath();
  Path.erase(Path.find_last_of(L'\\') + 1);
  for (const char* C = Relative; *C != '\0'; ++C)
    Path += *C == '/' ? L'\\' : static_cast<wchar_t>(*C);
  return Path;
}

DWORD VersionInfoSize(const std::wstring& Path) {
  DWORD Ignored = 0;
  return GetFileVersionInfoSizeW(Path.c_str(), &Ignored);
}

// The whole version information of an executable, read as the version table reads it.
std::vector<unsigned char> VersionInfo(const std::wstring& Path) {
  const DWORD Size = VersionInfoSize(Path);
  std::vector<unsigned char> Buffer(Size);
  if (Size != 0 && !GetFileVersionInfoW(Path.c_str(), 0, Size, Buffer.data()))
    Buffer.clear();
  return Buffer;
}

// Every test reads the table anew and forgets the build number, so no order matters.
class OwnVersionTable : public testing::Test {
protected:
  void SetUp() override {
    LoadVersionTable();
    ResetBuildText();
  }
  void TearDown() override { ResetBuildText(); }
};

TEST_F(OwnVersionTable, InfoSizeIsWhatTheSystemReports) {
  const DWORD Size = VersionInfoSize(OwnPath());
  ASSERT_NE(Size, 0u);
  EXPECT_EQ(GetVersionItem(0, false), std::to_string(Size));
  EXPECT_EQ(GetVersionItem(0, true), "InfoSize: " + std::to_string(Size));
}

TEST_F(OwnVersionTable, CaptionCarriesTheBuildNumber) {
  EXPECT_EQ(FormCaption(), "Tovrast (Build 3)");
}

// The executables that ship, each with its own copy of the resources (the window's row where the
// build makes the window).
struct Program {
  std::string Name;
  const char* Relative;
};

std::vector<Program> Programs() {
  std::vector<Program> Result = {{"Converter", TOVRAST_CONVERT_FROM_TEST}};
#ifdef TOVRAST_WINDOW_FROM_TEST
  Result.push_back({"Window", TOVRAST_WINDOW_FROM_TEST});
#endif
  return Result;
}

class ProgramResources : public testing::TestWithParam<Program> {
protected:
  std::wstring Path() const { return BuildFile(GetParam().Relative); }
};

TEST_P(ProgramResources, FixedPartHoldsBothVersionsForAnApplicationWithoutFlags) {
  std::vector<unsigned char> Info = VersionInfo(Path());
  ASSERT_FALSE(Info.empty());
  VS_FIXEDFILEINFO* Fixed = nullptr;
  UINT Length = 0;
  ASSERT_TRUE(VerQueryValueW(Info.data(), L"\\", reinterpret_cast<void**>(&Fixed), &Length));
  ASSERT_EQ(Length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(Fixed->dwSignature, 0xFEEF04BDu);
  // FILEVERSION 2020,7,22,3 and PRODUCTVERSION 1,0,0,0.
  EXPECT_EQ(Fixed->dwFileVersionMS, MAKELONG(7, 2020));
  EXPECT_EQ(Fixed->dwFileVersionLS, MAKELONG(3, 22));
  EXPECT_EQ(Fixed->dwProductVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(Fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(Fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(Fixed->dwFileFlags & Fixed->dwFileFlagsMask, 0u);
}

TEST_P(ProgramResources, TranslationIsUsEnglishWithCodePage1252) {
  std::vector<unsigned char> Info = VersionInfo(Path());
  ASSERT_FALSE(Info.empty());
  WORD* Pair = nullptr;
  UINT Length = 0;
  ASSERT_TRUE(VerQueryValueW(Info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&Pair), &Length));
  ASSERT_EQ(Length, 2 * sizeof(WORD));
  EXPECT_EQ(Pair[0], 0x0409);
  EXPECT_EQ(Pair[1], 0x04E4);
}

TEST_P(ProgramResources, CarriesTheProgramsStrings) {
  std::vector<unsigned char> Info = VersionInfo(Path());
  ASSERT_FALSE(Info.empty());
  wchar_t* Value = nullptr;
  UINT Length = 0;
  ASSERT_TRUE(VerQueryValueW(Info.data(), L"\\StringFileInfo\\040904E4\\FileVersion",
                             reinterpret_cast<void**>(&Value), &Length));
  EXPECT_EQ(std::wstring(Value), L"2020.7.22.3");
}

TEST_P(ProgramResources, MainIconIsThere) {
  // Loaded as data: its resources are read, its code never runs.
  HMODULE Module = LoadLibraryExW(Path().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(Module, nullptr);
  EXPECT_NE(FindResourceW(Module, L"MAINICON", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);
  HANDLE Icon = LoadImageW(Module, L"MAINICON", IMAGE_ICON, 32, 32, 0);
  EXPECT_NE(Icon, nullptr);
  if (Icon != nullptr)
    DestroyIcon(static_cast<HICON>(Icon));
  FreeLibrary(Module);
}

// The activation context made from an executable's embedded manifest (resource 1), which is
// what Windows reads when the program starts. Wine does not answer queries about a process's
// default context, so the tests make their own from the same resource.
class Manifest {
public:
  explicit Manifest(const std::wstring& Path) {
    ACTCTXW Request{};
    Request.cbSize = sizeof(Request);
    Request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    Request.lpSource = Path.c_str();
    Request.lpResourceName = MAKEINTRESOURCEW(1);
    Handle = CreateActCtxW(&Request);
  }
  ~Manifest() {
    if (Handle != INVALID_HANDLE_VALUE)
      ReleaseActCtx(Handle);
  }
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;

  bool Valid() const { return Handle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return Handle; }
  template <typename Info> bool Query(ULONG Class, Info& Result) const {
    SIZE_T Written = 0;
    return QueryActCtxW(0, Handle, nullptr, Class, &Result, sizeof(Result), &Written) != 0;
  }

private:
  HANDLE Handle = INVALID_HANDLE_VALUE;
};

TEST_P(ProgramResources, ManifestRunsAsInvokerWithoutUiAccess) {
  Manifest Own(Path());
  ASSERT_TRUE(Own.Valid());
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION Level{};
  ASSERT_TRUE(Own.Query(RunlevelInformationInActivationContext, Level));
  EXPECT_EQ(Level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(Level.UiAccess, 0u);
}

TEST_P(ProgramResources, ManifestNamesVistaTo10AsSupported) {
  Manifest Own(Path());
  ASSERT_TRUE(Own.Valid());
  // The count, then one entry per supportedOS element. The entries grew a field after
  // mingw-w64's headers were written, so the bytes are searched instead of read as structures.
  std::array<unsigned char, 1024> Compatibility{};
  ASSERT_TRUE(Own.Query(CompatibilityInformationInActivationContext, Compatibility));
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

// Read from the manifest rather than from the running process: wine reports every process as
// per-monitor aware, with a manifest or without one.
TEST_P(ProgramResources, ManifestDeclaresPerMonitorV2WithTheOlderFormBeside) {
  Manifest Own(Path());
  ASSERT_TRUE(Own.Valid());
  // Exported from Windows 8 on, so looked up at run time.
  using QuerySettingsFn =
      BOOL(WINAPI*)(DWORD, HANDLE, const wchar_t*, const wchar_t*, wchar_t*, SIZE_T, SIZE_T*);
  auto QuerySettings =
      Export<QuerySettingsFn>(GetModuleHandleW(L"kernel32.dll"), "QueryActCtxSettingsW");
  ASSERT_NE(QuerySettings, nullptr);
  struct Setting {
    const wchar_t* Namespace;
    const wchar_t* Name;
    std::wstring Expected;
  };
  for (const Setting& S : {Setting{L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                   L"dpiAwareness", L"PerMonitorV2, PerMonitor"},
                           Setting{L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                   L"dpiAware", L"true/pm"}}) {
    std::wstring Value(256, L'\0');
    SIZE_T Written = 0;
    ASSERT_TRUE(
        QuerySettings(0, Own.Get(), S.Namespace, S.Name, Value.data(), Value.size(), &Written));
    EXPECT_EQ(std::wstring(Value.c_str()), S.Expected);
  }
}

TEST_P(ProgramResources, ManifestNamesVersion6OfTheCommonControls) {
  // The manifest's text as embedded (wine cannot list a context's dependent assemblies): the
  // dependency names the common controls in version 6.
  HMODULE Module = LoadLibraryExW(Path().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(Module, nullptr);
  HRSRC Found = FindResourceW(Module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  ASSERT_NE(Found, nullptr);
  const auto* Bytes = static_cast<const char*>(LockResource(LoadResource(Module, Found)));
  ASSERT_NE(Bytes, nullptr);
  const std::string Text(Bytes, SizeofResource(Module, Found));
  FreeLibrary(Module);
  const auto Dependency = Text.find("<dependentAssembly>");
  ASSERT_NE(Dependency, std::string::npos) << Text;
  const std::string Identity = Text.substr(Dependency, Text.find("/>", Dependency) - Dependency);
  EXPECT_NE(Identity.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos)
      << Identity;
  EXPECT_NE(Identity.find("version=\"6.0.0.0\""), std::string::npos) << Identity;
  EXPECT_NE(Identity.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << Identity;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources, testing::ValuesIn(Programs()),
                         RowName<Program>);

TEST(OwnManifest, LoadsVersion6OfTheCommonControls) {
  // The version 6 controls come from the side-by-side store, named by the manifest's dependency;
  // without it the system folder's version 5 loads. (Wine's copies both report 5.81 through
  // DllGetVersion, so the folder is what tells them apart.)
  HMODULE Controls = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(Controls, nullptr);
  std::wstring Path(MAX_PATH, L'\0');
  Path.resize(GetModuleFileNameW(Controls, Path.data(), MAX_PATH));
  FreeLibrary(Controls);
  CharLowerW(Path.data());
  EXPECT_NE(Path.find(L"\\winsxs\\"), std::wstring::npos) << Path.c_str();
  EXPECT_NE(Path.find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos);
}

} // namespace
