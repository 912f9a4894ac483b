// The conversion on Windows: the exact bytes and texts, names in any script, the same file
// reached through two names, a read-only capture, an existing capture replaced whole, and no
// temporary or partial capture left after a failure; the header of a file of any name.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "Conversion.h"
#include "HeaderPreview.h"
#include "TestSupport.h"
#include "WinTestSupport.h"
#include "uFiles.h"
#include "uWidePath.h"

using namespace testsupport;

namespace {

using wintest::CurrentFolder;
using wintest::W;
using wintest::WriteTicks;

using testsupport::PrintTo;

const TFormatSettings English{",", "."};

struct TRecorder {
  std::vector<std::string> Texts;
  TStatusProc Stat() {
    return [this](const std::string& S) { Texts.push_back(S); };
  }
};

void SetReadOnly(const std::string& Path, bool On) {
  if (!::SetFileAttributesW(W(Path).c_str(), On ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL))
    throw std::runtime_error("cannot change the attributes of " + Path);
}

// ---------------------------------------------------------------------------------------------
// Names: the capture beside the input, exact bytes and texts.

struct NameRow {
  const char* Name;
  std::string Input; // below the temporary folder; a folder part is made first
  std::string Capture;
};

class WindowsConversionNames : public testing::TestWithParam<NameRow> {};

TEST_P(WindowsConversionNames, ExactBytesAndTexts) {
  TempDir Dir;
  const std::string Source = Dir.file(GetParam().Input);
  const std::string Folder = ExtractFilePath(Source);
  std::filesystem::create_directories(U8Path(Folder));
  const auto Input = makeBytes(1000000, 20200722);
  writeFile(Source, Input);
  const std::string Dest = CaptureFileName(Source);
  ASSERT_EQ(Dest, Dir.file(GetParam().Capture));

  TRecorder R;
  ASSERT_TRUE(XCopyFile(Source, Dest, R.Stat(), {}, English)) << R.Texts.back();
  EXPECT_EQ(readFile(Dest), Payload(Input));
  ASSERT_EQ(R.Texts.size(), 40u + 2u);
  EXPECT_EQ(R.Texts.front(), " Copy '" + Source + "' to '" + Dest + "'");
  EXPECT_EQ(R.Texts[1], "25,000 / 1,000,000 bytes, 2.5%");
  EXPECT_EQ(R.Texts[40], "999,488 / 1,000,000 bytes, 99.9%");
  EXPECT_TRUE(testsupport::IsCompletionText(R.Texts.back(), Source, "1,000,000", Dest, "999,488"))
      << R.Texts.back();
  // The capture carries the input's time, cut to an even second.
  EXPECT_EQ(WriteTicks(Dest) / 10000000 / 2, WriteTicks(Source) / 10000000 / 2);
  EXPECT_EQ(WriteTicks(Dest) % 20000000, 0u);
  // Nothing but the two files in the folder: no temporary left behind.
  EXPECT_EQ(Listing(U8Path(Folder)),
            (std::set<std::string>{ExtractFileName(Source), ExtractFileName(Dest)}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsConversionNames,
    testing::Values(NameRow{"Plain", "base.hcn", "base.cap"},
                    NameRow{"Czech", "\u017dlu\u0165ou\u010dk\u00fd k\u016f\u0148.hcn",
                            "\u017dlu\u0165ou\u010dk\u00fd k\u016f\u0148.cap"},
                    NameRow{"Chinese", "\u6e2c\u91cf.hcn", "\u6e2c\u91cf.cap"},
                    NameRow{"OutsideTheBasicPlane", "\U0001F6F0 sat.hcn", "\U0001F6F0 sat.cap"},
                    NameRow{"NonAsciiFolder", "m\u011b\u0159en\u00ed.d\\base.day2.hcn",
                            "m\u011b\u0159en\u00ed.d\\base.day2.cap"},
                    NameRow{"NoExtension", "logs.d\\base", "logs.d\\base.cap"}),
    RowName<NameRow>);

TEST(WindowsConversion, DriveRelativeNameConvertsInTheCurrentFolder) {
  TempDir Dir;
  const std::string Folder = U8Text(Dir.path());
  const auto Input = makeBytes(30000, 5);
  writeFile(Dir.file("base.hcn"), Input);
  CurrentFolder Enter(Folder);
  const std::string Source = Folder.substr(0, 2) + "base.hcn"; // "C:base.hcn"
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Source, CaptureFileName(Source), R.Stat(), {}, English)) << R.Texts.back();
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
}

TEST(WindowsConversion, MissingFolderIsMade) {
  TempDir Dir;
  const auto Input = makeBytes(3000, 6);
  writeFile(Dir.file("base.hcn"), Input);
  const std::string Dest = Dir.file("new\\\u6e2c\\base.cap");
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("base.hcn"), Dest, R.Stat(), {}, English)) << R.Texts.back();
  EXPECT_EQ(readFile(Dest), Payload(Input));
}

TEST(WindowsConversion, ExistingCaptureReplacedWhole) {
  TempDir Dir;
  const auto Input = makeBytes(100000, 8);
  writeFile(Dir.file("base.hcn"), Input);
  writeFile(Dir.file("base.cap"), makeBytes(2000000, 9)); // longer than the new capture
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("base.hcn"), Dir.file("base.cap"), R.Stat(), {}, English))
      << R.Texts.back();
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

// The names in a folder, read with the system's own calls (which take the long form).
std::set<std::string> ListingOf(const std::string& Folder) {
  std::set<std::string> Names;
  WIN32_FIND_DATAW Found{};
  const HANDLE H = ::FindFirstFileW((W(Folder) + L"\\*").c_str(), &Found);
  if (H == INVALID_HANDLE_VALUE)
    return Names;
  do {
    const std::wstring Name = Found.cFileName;
    if (Name != L"." && Name != L"..")
      Names.insert(uwide::WideToUtf8(Name));
  } while (::FindNextFileW(H, &Found));
  ::FindClose(H);
  return Names;
}

TEST(WindowsConversion, FolderPastMaxPath) {
  // A path longer than MAX_PATH is given as the user has it, without the long form's prefix.
  TempDir Dir;
  const std::string Long = "\\\\?\\";
  std::vector<std::string> Folders{U8Text(Dir.path())};
  while (Folders.back().size() < MAX_PATH + 40) {
    Folders.push_back(Folders.back() + "\\" + std::string(50, 'd'));
    ASSERT_TRUE(::CreateDirectoryW(W(Long + Folders.back()).c_str(), nullptr)) << Folders.back();
  }
  const std::string Source = Folders.back() + "\\\u6e2c\u91cf.hcn";
  const std::string Dest = CaptureFileName(Source);
  const auto Input = makeBytes(60000, 22);
  writeFile(Long + Source, Input);
  TRecorder R;
  EXPECT_TRUE(XCopyFile(Source, Dest, R.Stat(), {}, English)) << R.Texts.back();
  EXPECT_EQ(readFile(Long + Dest), Payload(Input));
  EXPECT_EQ(ListingOf(Long + Folders.back()),
            (std::set<std::string>{"\u6e2c\u91cf.hcn", "\u6e2c\u91cf.cap"}));
  // Taken down with the same calls, deepest first.
  ::DeleteFileW(W(Long + Source).c_str());
  ::DeleteFileW(W(Long + Dest).c_str());
  for (std::size_t I = Folders.size() - 1; I > 0; --I)
    ::RemoveDirectoryW(W(Long + Folders[I]).c_str());
}

// ---------------------------------------------------------------------------------------------
// The same file through two names: refused before anything is opened for writing.

struct SameFileRow {
  const char* Name;
  // The source's name for the file that also is the capture (made as "Base Log File.cap").
  std::string (*SourceName)(const std::string& Folder);
};

std::string OtherCase(const std::string& Folder) {
  return Folder + "\\BASE LOG FILE.CAP";
}

std::string ShortName(const std::string& Folder) {
  const std::wstring Long = W(Folder + "\\Base Log File.cap");
  wchar_t Short[MAX_PATH] = {};
  const DWORD N = ::GetShortPathNameW(Long.c_str(), Short, MAX_PATH);
  if (N == 0 || N >= MAX_PATH || Long == Short)
    return {};
  return uwide::WideToUtf8(Short);
}

std::string ForwardSlashes(const std::string& Folder) {
  std::string S = Folder + "/Base Log File.cap";
  for (char& C : S)
    if (C == '\\')
      C = '/';
  return S;
}

std::string DotSteps(const std::string& Folder) {
  return Folder + "\\.\\sub\\..\\Base Log File.cap";
}

class WindowsSameFile : public testing::TestWithParam<SameFileRow> {};

TEST_P(WindowsSameFile, RefusedAndLeftAsItWas) {
  TempDir Dir;
  const std::string Folder = U8Text(Dir.path());
  std::filesystem::create_directory(U8Path(Folder + "\\sub"));
  const std::string Dest = Folder + "\\Base Log File.cap";
  const auto Bytes = makeBytes(5000, 10);
  writeFile(Dest, Bytes);
  const std::string Source = GetParam().SourceName(Folder);
  if (Source.empty())
    GTEST_SKIP() << "the file system gives this file no short name";

  TRecorder R;
  EXPECT_FALSE(XCopyFile(Source, Dest, R.Stat(), {}, English));
  ASSERT_FALSE(R.Texts.empty());
  EXPECT_EQ(R.Texts.back(), "XCopyFile: ERROR! Cannot copy '" + Source + "' to '" + Dest +
                                "': they are the same file");
  EXPECT_EQ(readFile(Dest), Bytes);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"Base Log File.cap", "sub"}));
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsSameFile,
                         testing::Values(SameFileRow{"OtherLetterCase", OtherCase},
                                         SameFileRow{"ShortName", ShortName},
                                         SameFileRow{"ForwardSlashes", ForwardSlashes},
                                         SameFileRow{"DotSteps", DotSteps}),
                         RowName<SameFileRow>);

TEST(WindowsSameFileRelative, RelativeNameOfTheCapture) {
  TempDir Dir;
  const std::string Folder = U8Text(Dir.path());
  const auto Bytes = makeBytes(5000, 11);
  writeFile(Dir.file("base.cap"), Bytes);
  CurrentFolder Enter(Folder);
  TRecorder R;
  EXPECT_FALSE(XCopyFile("base.cap", Dir.file("base.cap"), R.Stat(), {}, English));
  EXPECT_EQ(R.Texts.back(), "XCopyFile: ERROR! Cannot copy 'base.cap' to '" + Dir.file("base.cap") +
                                "': they are the same file");
  EXPECT_EQ(readFile(Dir.file("base.cap")), Bytes);
}

// ---------------------------------------------------------------------------------------------
// Failures: the old capture as it was, nothing new in the folder.

TEST(WindowsConversionFails, ReadOnlyCaptureRefusedAndLeftAsItWas) {
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(30000, 12));
  const auto Old = makeBytes(777, 13);
  writeFile(Dir.file("base.cap"), Old);
  SetReadOnly(Dir.file("base.cap"), true);
  const std::uint64_t Time = WriteTicks(Dir.file("base.cap"));

  TRecorder R;
  EXPECT_FALSE(XCopyFile(Dir.file("base.hcn"), Dir.file("base.cap"), R.Stat(), {}, English));
  const std::string Denied =
      SysErrorText({static_cast<int>(ERROR_ACCESS_DENIED), std::system_category()});
  EXPECT_EQ(R.Texts.back(),
            "XCopyFile: ERROR! Cannot create '" + Dir.file("base.cap") + "': " + Denied);
  EXPECT_EQ(readFile(Dir.file("base.cap")), Old);
  EXPECT_EQ(WriteTicks(Dir.file("base.cap")), Time);
  EXPECT_NE(::GetFileAttributesW(W(Dir.file("base.cap")).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
  SetReadOnly(Dir.file("base.cap"), false); // so that the folder can be removed
}

// The caller's idle function ends the copy at its second block, with the temporary already half
// written: by answering stop, or by throwing. No temporary remains; an existing capture stays.
struct StopRow {
  std::string Name;
  bool Throws;     // else the idle answers stop
  bool OldCapture; // a capture is there before
};

class WindowsStoppedMidCopy : public ::testing::TestWithParam<StopRow> {};

TEST_P(WindowsStoppedMidCopy, LeavesNoTemporary) {
  const StopRow& C = GetParam();
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(100000, 14));
  const auto Old = makeBytes(4321, 15);
  std::set<std::string> Before{"base.hcn"};
  if (C.OldCapture) {
    writeFile(Dir.file("base.cap"), Old);
    Before.insert("base.cap");
  }
  TRecorder R;
  int Blocks = 0;
  const TIdleProc Idle = [&] {
    if (++Blocks < 2)
      return true;
    if (C.Throws)
      throw std::runtime_error("stopped");
    return false;
  };
  EXPECT_FALSE(XCopyFile(Dir.file("base.hcn"), Dir.file("base.cap"), R.Stat(), Idle, English));
  EXPECT_EQ(R.Texts.back(), C.Throws ? std::string("XCopyFile: ERROR! stopped")
                                     : "XCopyFile: ERROR! Interrupted; '" + Dir.file("base.cap") +
                                           "' left as it was");
  if (C.OldCapture) {
    EXPECT_EQ(readFile(Dir.file("base.cap")), Old);
  }
  EXPECT_EQ(Listing(Dir.path()), Before);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowsStoppedMidCopy,
                         ::testing::Values(StopRow{"AnswerOldCapture", false, true},
                                           StopRow{"AnswerNoCapture", false, false},
                                           StopRow{"ThrowOldCapture", true, true},
                                           StopRow{"ThrowNoCapture", true, false}),
                         RowName<StopRow>);

TEST(WindowsConversionFails, CaptureHeldOpenWithoutSharingIsLeftAsItWas) {
  // Another program holds the capture open and lets nobody delete or rename it: the rename
  // into place fails and the temporary goes.
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(30000, 17));
  const auto Old = makeBytes(999, 18);
  writeFile(Dir.file("base.cap"), Old);
  TRecorder R;
  {
    const HANDLE H =
        ::CreateFileW(W(Dir.file("base.cap")).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(XCopyFile(Dir.file("base.hcn"), Dir.file("base.cap"), R.Stat(), {}, English));
    ::CloseHandle(H);
  }
  EXPECT_EQ(
      R.Texts.back().rfind("XCopyFile: ERROR! Cannot create '" + Dir.file("base.cap") + "': ", 0),
      0u)
      << R.Texts.back();
  EXPECT_EQ(readFile(Dir.file("base.cap")), Old);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

TEST(WindowsConversionFails, InputVanishedIsMissing) {
  TempDir Dir;
  TRecorder R;
  EXPECT_FALSE(XCopyFile(Dir.file("gone.hcn"), Dir.file("gone.cap"), R.Stat(), {}, English));
  EXPECT_EQ(R.Texts.back(), "XCopyFile: ERROR! Missing source file " + Dir.file("gone.hcn"));
  EXPECT_TRUE(Listing(Dir.path()).empty());
}

TEST(WindowsConversionFails, CaptureFolderIsAFile) {
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(3000, 19));
  writeFile(Dir.file("taken"), makeBytes(5, 20));
  TRecorder R;
  EXPECT_FALSE(XCopyFile(Dir.file("base.hcn"), Dir.file("taken\\base.cap"), R.Stat(), {}, English));
  EXPECT_EQ(R.Texts.back().rfind("XCopyFile: ERROR! ", 0), 0u);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "taken"}));
}

// The reason is the system's own text (FormatMessageW, in the user's language), not the POSIX
// "Is a directory".
TEST(WindowsConversionFails, CaptureNameIsAFolder) {
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(3000, 21));
  std::filesystem::create_directory(U8Path(Dir.file("base.cap")));
  TRecorder R;
  EXPECT_FALSE(XCopyFile(Dir.file("base.hcn"), Dir.file("base.cap"), R.Stat(), {}, English));
  const std::string Reason = SysErrorText(std::make_error_code(std::errc::is_a_directory));
  EXPECT_EQ(Reason.find("Is a directory"), std::string::npos) << Reason;
  EXPECT_EQ(Reason.find("Unknown error"), std::string::npos) << Reason;
  EXPECT_EQ(R.Texts.back(),
            "XCopyFile: ERROR! Cannot create '" + Dir.file("base.cap") + "': " + Reason);
  EXPECT_TRUE(std::filesystem::is_directory(U8Path(Dir.file("base.cap"))));
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

// ---------------------------------------------------------------------------------------------
// Stream names: refused before anything is opened for writing.

TEST(WindowsStreamNames, InputWithAStreamPartRefused) {
  TempDir Dir;
  const auto Bytes = makeBytes(3000, 30);
  writeFile(Dir.file("base.hcn"), Bytes);
  const std::string Source = Dir.file("base.hcn:x");
  const std::string Dest = CaptureFileName(Source);
  ASSERT_EQ(Dest, Dir.file("base.hcn:x.cap")); // a stream inside the input itself
  TRecorder R;
  EXPECT_FALSE(XCopyFile(Source, Dest, R.Stat(), {}, English));
  ASSERT_EQ(R.Texts.size(), 1u);
  EXPECT_EQ(R.Texts.back(), "XCopyFile: ERROR! Cannot open '" + Source +
                                "': the ':' makes it a stream inside '" + Dir.file("base.hcn") +
                                "', not a file of its own");
  EXPECT_EQ(readFile(Dir.file("base.hcn")), Bytes);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn"}));
}

TEST(WindowsStreamNames, CaptureWithAStreamPartRefused) {
  TempDir Dir;
  const auto Bytes = makeBytes(3000, 31);
  writeFile(Dir.file("base.hcn"), Bytes);
  writeFile(Dir.file("old.cap"), makeBytes(10, 32));
  const std::string Dest = Dir.file("old.cap:base.cap");
  TRecorder R;
  EXPECT_FALSE(XCopyFile(Dir.file("base.hcn"), Dest, R.Stat(), {}, English));
  ASSERT_EQ(R.Texts.size(), 1u);
  EXPECT_EQ(R.Texts.back(), "XCopyFile: ERROR! Cannot create '" + Dest +
                                "': the ':' makes it a stream inside '" + Dir.file("old.cap") +
                                "', not a file of its own");
  EXPECT_EQ(readFile(Dir.file("old.cap")), makeBytes(10, 32));
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "old.cap"}));
}

TEST(WindowsStreamNames, DriveAndLongFormPrefixesAreNoStreams) {
  TempDir Dir;
  const auto Input = makeBytes(3000, 33);
  writeFile(Dir.file("base.hcn"), Input);
  // "C:\...\base.hcn" in its "\\?\" form: the prefix's and the drive's marks are no stream part.
  const std::string Source = "\\\\?\\" + Dir.file("base.hcn");
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Source, CaptureFileName(Source), R.Stat(), {}, English)) << R.Texts.back();
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
}

// ---------------------------------------------------------------------------------------------
// A replaced capture keeps its attributes and its own access list.

DWORD AttributesOf(const std::string& Path) {
  return ::GetFileAttributesW(W(Path).c_str());
}

struct AttributeRow {
  const char* Name;
  DWORD Old;  // the old capture's attributes
  DWORD Kept; // the replaced capture's
};

class WindowsReplacedAttributes : public testing::TestWithParam<AttributeRow> {};

TEST_P(WindowsReplacedAttributes, KeptWithTheNewBytes) {
  TempDir Dir;
  const auto Input = makeBytes(100000, 34);
  writeFile(Dir.file("base.hcn"), Input);
  writeFile(Dir.file("base.cap"), makeBytes(5000, 35));
  // Wine shows every file with the archive attribute, whatever was set.
  ASSERT_TRUE(::SetFileAttributesW(W(Dir.file("base.cap")).c_str(), GetParam().Old));
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("base.hcn"), Dir.file("base.cap"), R.Stat(), {}, English))
      << R.Texts.back();
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
  EXPECT_EQ(AttributesOf(Dir.file("base.cap")), GetParam().Kept);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, WindowsReplacedAttributes,
    testing::Values(AttributeRow{"Normal", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
                    AttributeRow{"Archive", 0x20, 0x20}, AttributeRow{"HiddenArchive", 0x22, 0x22},
                    AttributeRow{"SystemArchive", 0x24, 0x24},
                    AttributeRow{"HiddenSystemArchive", 0x26, 0x26},
                    // The archive attribute is set: the file changed since its last backup.
                    AttributeRow{"HiddenSystem", 0x06, 0x26}),
    RowName<AttributeRow>);

// The access list of a file as SDDL text ("D:P(A;;FA;;;WD)"); empty when it cannot be read.
std::string AccessListText(const std::string& Path) {
  PACL Dacl = nullptr;
  PSECURITY_DESCRIPTOR Sd = nullptr;
  if (::GetNamedSecurityInfoW(W(Path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &Dacl, nullptr, &Sd) != ERROR_SUCCESS)
    return {};
  LPWSTR Text = nullptr;
  std::string Out;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          Sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &Text, nullptr)) {
    Out = uwide::WideToUtf8(Text);
    ::LocalFree(Text);
  }
  ::LocalFree(Sd);
  return Out;
}

bool SetAccessList(const std::string& Path, const wchar_t* Sddl) {
  PSECURITY_DESCRIPTOR Sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(Sddl, SDDL_REVISION_1, &Sd, nullptr))
    return false;
  BOOL Present = FALSE;
  BOOL Defaulted = FALSE;
  PACL Dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL Control = 0;
  DWORD Revision = 0;
  ::GetSecurityDescriptorDacl(Sd, &Present, &Dacl, &Defaulted);
  ::GetSecurityDescriptorControl(Sd, &Control, &Revision);
  const SECURITY_INFORMATION What =
      DACL_SECURITY_INFORMATION |
      ((Control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  std::wstring WPath = W(Path);
  const DWORD Result =
      ::SetNamedSecurityInfoW(WPath.data(), SE_FILE_OBJECT, What, nullptr, nullptr, Dacl, nullptr);
  ::LocalFree(Sd);
  return Result == ERROR_SUCCESS;
}

// The user's own SID as text ("S-1-5-21-...").
std::wstring UserSid() {
  HANDLE Token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &Token))
    return {};
  std::vector<unsigned char> Buffer(256);
  DWORD Size = 0;
  std::wstring Text;
  if (::GetTokenInformation(Token, TokenUser, Buffer.data(), static_cast<DWORD>(Buffer.size()),
                            &Size)) {
    LPWSTR Sid = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(Buffer.data())->User.Sid, &Sid)) {
      Text = Sid;
      ::LocalFree(Sid);
    }
  }
  ::CloseHandle(Token);
  return Text;
}

struct AccessListRow {
  const char* Name;
  std::wstring Sddl; // "<user>" stands for the user's SID
};

class WindowsReplacedAccessList : public testing::TestWithParam<AccessListRow> {};

TEST_P(WindowsReplacedAccessList, KeptWithTheNewBytes) {
  TempDir Dir;
  const auto Input = makeBytes(100000, 36);
  writeFile(Dir.file("base.hcn"), Input);
  writeFile(Dir.file("base.cap"), makeBytes(5000, 37));
  const std::string Folders = AccessListText(Dir.file("base.hcn"));
  std::wstring Sddl = GetParam().Sddl;
  const std::wstring User = UserSid();
  ASSERT_FALSE(User.empty());
  for (std::size_t At; (At = Sddl.find(L"<user>")) != std::wstring::npos;)
    Sddl.replace(At, 6, User);
  ASSERT_TRUE(SetAccessList(Dir.file("base.cap"), Sddl.c_str()));
  const std::string Own = AccessListText(Dir.file("base.cap"));
  // Wine keeps of an access list only what the file's mode bits can hold.
  if (Own.empty() || Own == Folders)
    GTEST_SKIP() << "this system keeps no access list of a file's own (" << Own << ")";
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("base.hcn"), Dir.file("base.cap"), R.Stat(), {}, English))
      << R.Texts.back();
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
  EXPECT_EQ(AccessListText(Dir.file("base.cap")), Own);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

INSTANTIATE_TEST_SUITE_P(AccessLists, WindowsReplacedAccessList,
                         testing::Values(
                             // The user and the system only, protected from the folder's list.
                             AccessListRow{"OwnOnlyProtected", L"D:P(A;;FA;;;SY)(A;;FA;;;<user>)"},
                             // Everyone may read as well, with the folder's inheritable entries.
                             AccessListRow{"EveryoneReadsInherited",
                                           L"D:(A;;FR;;;WD)(A;;FA;;;SY)(A;;FA;;;<user>)"}),
                         RowName<AccessListRow>);

// ---------------------------------------------------------------------------------------------
// A converter ended from outside in the middle of the copy (TerminateProcess, which is what
// Task Manager's "End task" and taskkill /F do) leaves no temporary.

std::string ConverterPath() {
  std::string Path = wintest::SelfPath();
  Path.resize(Path.find_last_of('\\') + 1);
  return Path + "..\\..\\app\\" TOVRAST_CONVERT_EXE;
}

// An input of Size bytes that costs no disk: a header, then a hole.
void WriteSparseInput(const std::string& Path, std::int64_t Size) {
  const HANDLE H = ::CreateFileW(W(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  std::string Header = "CHC HCN";
  Header.resize(HeaderSize, '\0');
  DWORD Done = 0;
  EXPECT_TRUE(::WriteFile(H, Header.data(), HeaderSize, &Done, nullptr));
  LARGE_INTEGER End{};
  End.QuadPart = Size;
  EXPECT_TRUE(::SetFilePointerEx(H, End, nullptr, FILE_BEGIN));
  EXPECT_TRUE(::SetEndOfFile(H));
  ::CloseHandle(H);
}

// The size of the first ".tovrast-*.part" in Folder; -1 when there is none.
std::int64_t TemporarySize(const std::string& Folder) {
  WIN32_FIND_DATAW Found{};
  const HANDLE H = ::FindFirstFileW((W(Folder) + L"\\.tovrast-*.part").c_str(), &Found);
  if (H == INVALID_HANDLE_VALUE)
    return -1;
  ::FindClose(H);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(Found.nFileSizeHigh) << 32) |
                                   Found.nFileSizeLow);
}

// Waits, up to Ms, until Folder holds exactly Names.
bool FolderBecomes(const std::string& Folder, const std::set<std::string>& Names, DWORD Ms) {
  const ULONGLONG Deadline = ::GetTickCount64() + Ms;
  while (ListingOf(Folder) != Names) {
    if (::GetTickCount64() >= Deadline)
      return false;
    ::Sleep(10);
  }
  return true;
}

class WindowsKilledConverter : public testing::TestWithParam<bool> {};

TEST_P(WindowsKilledConverter, LeavesNoTemporary) {
  const bool Replacing = GetParam();
  TempDir Dir;
  const std::string Folder = U8Text(Dir.path());
  // 3 GiB to copy: far more than is copied before the kill.
  WriteSparseInput(Dir.file("base.hcn"), std::int64_t{3} << 30);
  const auto Old = makeBytes(4321, 38);
  std::set<std::string> Before{"base.hcn"};
  if (Replacing) {
    writeFile(Dir.file("base.cap"), Old);
    Before.insert("base.cap");
  }

  const std::wstring Line =
      wintest::Quoted(W(ConverterPath())) + L" " + wintest::Quoted(W(Dir.file("base.hcn")));
  std::wstring Mutable = Line;
  STARTUPINFOW Start{};
  Start.cb = sizeof Start;
  PROCESS_INFORMATION Process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, Mutable.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &Start, &Process))
      << ::GetLastError();
  ::CloseHandle(Process.hThread);
  // Killed once the temporary holds a few blocks: in the middle of the copy.
  const ULONGLONG Deadline = ::GetTickCount64() + 60000;
  bool Seen = false;
  while (!Seen && ::GetTickCount64() < Deadline &&
         ::WaitForSingleObject(Process.hProcess, 1) == WAIT_TIMEOUT)
    Seen = TemporarySize(Folder) > 4 * CopyBlockSize;
  const bool Running = ::WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT;
  ::TerminateProcess(Process.hProcess, 1);
  EXPECT_EQ(::WaitForSingleObject(Process.hProcess, 30000), WAIT_OBJECT_0);
  ::CloseHandle(Process.hProcess);
  ASSERT_TRUE(Seen) << "no temporary seen while the converter ran";
  ASSERT_TRUE(Running) << "the converter ended before it was killed";

  EXPECT_TRUE(FolderBecomes(Folder, Before, 10000))
      << "left in the folder: " << testing::PrintToString(ListingOf(Folder));
  if (Replacing) {
    EXPECT_EQ(readFile(Dir.file("base.cap")), Old);
  }

  // A later conversion works.
  const auto Input = makeBytes(100000, 39);
  writeFile(Dir.file("base.hcn"), Input);
  const wintest::TChildResult Again =
      wintest::RunChild(ConverterPath(), {Dir.file("base.hcn")}, Folder);
  EXPECT_EQ(Again.Exit, 0u) << Again.Err;
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
  EXPECT_EQ(ListingOf(Folder), (std::set<std::string>{"base.hcn", "base.cap"}));
}

INSTANTIATE_TEST_SUITE_P(Captures, WindowsKilledConverter, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "ExistingCapture" : "NewCapture");
                         });

// ---------------------------------------------------------------------------------------------
// The header text

TEST(WindowsHeaderPreview, FileOfAnyName) {
  TempDir Dir;
  std::string Header = "CHC HCN\r\nSite \xC5se\r\n";
  Header.resize(512, '\0');
  writeFile(Dir.file("\u6e2c\u91cf \u017dlu\u0165ou\u010dk\u00fd.hcn"),
            std::vector<unsigned char>(Header.begin(), Header.end()));
  const THeaderPreview P =
      ReadHeaderPreview(Dir.file("\u6e2c\u91cf \u017dlu\u0165ou\u010dk\u00fd.hcn"));
  EXPECT_TRUE(P.Ok);
  // The byte 0xC5 through the ANSI code page: the same letter in the code pages of the West.
  if (::GetACP() == 1252) {
    EXPECT_EQ(P.Text, "CHC HCN\r\nSite \u00c5se\r\n");
  }
}

TEST(WindowsHeaderPreview, FileHeldOpenElsewhereIsTooSmall) {
  // Its size is taken through an open without sharing, which fails while another program has
  // the file open, even only for reading.
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(2000, 23));
  const HANDLE H =
      ::CreateFileW(W(Dir.file("base.hcn")).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  const THeaderPreview P = ReadHeaderPreview(Dir.file("base.hcn"));
  ::CloseHandle(H);
  EXPECT_FALSE(P.Ok);
  EXPECT_EQ(P.Text, "File is too small to evaluate!");
}

} // namespace
