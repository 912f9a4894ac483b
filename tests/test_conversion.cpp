// The capture conversion: bytes written, status texts in order, and the failure cases that must
// leave no partial capture behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Conversion.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

const TFormatSettings Odd{"~", "?"};
const TFormatSettings English{",", "."};

// The texts a conversion hands to its status function, and the order in which status texts
// and the idle calls came.
struct TRecorder {
  std::vector<std::string> Texts;
  std::vector<std::string> Events;
  TStatusProc Stat() {
    return [this](const std::string& S) {
      Texts.push_back(S);
      Events.push_back("stat " + S);
    };
  }
  TIdleProc Idle() {
    return [this] {
      Events.push_back("idle");
      return true;
    };
  }
};

std::vector<unsigned char> BytesOf(const std::string& Text) {
  return {Text.begin(), Text.end()};
}

// Digits grouped from the right with Sep, written out independently of the code under test.
std::string Grouped(std::uint64_t V, const std::string& Sep) {
  std::string Digits = std::to_string(V);
  std::string Out;
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    if (I > 0 && (Digits.size() - I) % 3 == 0)
      Out += Sep;
    Out += Digits[I];
  }
  return Out;
}

// The progress texts of an input whose payload is a whole number of 25,000-byte blocks plus a
// rest, when every percentage is exact to one decimal (1,000,000 bytes: 2.5% per block).
std::vector<std::string> MillionByteProgress(const TFormatSettings& S) {
  std::vector<std::string> Lines;
  for (int K = 1; K <= 39; ++K)
    Lines.push_back(Grouped(25000u * K, S.ThousandSeparator) + " / 1" + S.ThousandSeparator +
                    "000" + S.ThousandSeparator + "000 bytes, " + std::to_string(K * 25 / 10) +
                    S.DecimalSeparator + std::to_string(K * 25 % 10) + "%");
  Lines.push_back("999" + S.ThousandSeparator + "488 / 1" + S.ThousandSeparator + "000" +
                  S.ThousandSeparator + "000 bytes, 99" + S.DecimalSeparator + "9%");
  return Lines;
}

// ---------------------------------------------------------------------------------------------
// Inputs of several sizes: the capture holds exactly the payload, and the status texts come
// one by one as the window's status line would get them.

struct SizeCase {
  std::string Name;
  std::size_t Size;
  TFormatSettings Settings;
  std::vector<std::string> Progress;
  std::string SourceSizeText;
  std::string DestSizeText;
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const SizeCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class ConversionSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ConversionSizes, WritesPayloadAndStatusTexts) {
  const SizeCase& C = GetParam();
  TempDir Dir;
  const std::string Source = Dir.file("base.hcn");
  const std::string Dest = Dir.file("base.cap");
  const auto Input = makeBytes(C.Size, static_cast<std::uint32_t>(C.Size));
  writeFile(Source, Input);

  TRecorder R;
  ASSERT_TRUE(XCopyFile(Source, Dest, R.Stat(), R.Idle(), C.Settings));

  EXPECT_EQ(readFile(Dest), Payload(Input));
  ASSERT_EQ(R.Texts.size(), C.Progress.size() + 2);
  EXPECT_EQ(R.Texts.front(), " Copy '" + Source + "' to '" + Dest + "'");
  for (std::size_t I = 0; I < C.Progress.size(); ++I)
    EXPECT_EQ(R.Texts[I + 1], C.Progress[I]) << "progress text " << I;
  EXPECT_TRUE(testsupport::IsCompletionText(R.Texts.back(), Source, C.SourceSizeText, Dest,
                                            C.DestSizeText, C.Settings.DecimalSeparator))
      << R.Texts.back();

  // Pending events run after each block's write and before its progress text.
  std::vector<std::string> Expected{"stat " + R.Texts.front()};
  for (const auto& P : C.Progress) {
    Expected.push_back("idle");
    Expected.push_back("stat " + P);
  }
  Expected.push_back("stat " + R.Texts.back());
  EXPECT_EQ(R.Events, Expected);

  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConversionSizes,
    ::testing::Values(SizeCase{"HeaderOnly512", 512, Odd, {"0 / 512 bytes, 0?0%"}, "512", "0"},
                      SizeCase{"Short100", 100, Odd, {"0 / 100 bytes, 0?0%"}, "100", "0"},
                      SizeCase{"Empty", 0, Odd, {"0 / 0 bytes, 0?0%"}, "0", "0"},
                      SizeCase{"OneBlockExactly25512",
                               25512,
                               Odd,
                               {"25~000 / 25~512 bytes, 98?0%", "25~000 / 25~512 bytes, 98?0%"},
                               "25~512",
                               "25~000"},
                      SizeCase{"TwoBlocksExactly50512",
                               50512,
                               English,
                               {"25,000 / 50,512 bytes, 49.5%", "50,000 / 50,512 bytes, 99.0%",
                                "50,000 / 50,512 bytes, 99.0%"},
                               "50,512",
                               "50,000"},
                      SizeCase{"Million", 1000000, Odd, MillionByteProgress(Odd), "1~000~000",
                               "999~488"},
                      SizeCase{"MillionEnglish", 1000000, English, MillionByteProgress(English),
                               "1,000,000", "999,488"}),
    [](const auto& Info) { return Info.param.Name; });

// A 2,000,000-byte input ends at 100.0% only through rounding the last share (99.97%).
TEST(Conversion, LastShareRoundsToHundred) {
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(2000000, 7));
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  ASSERT_EQ(R.Texts.size(), 80u + 2u);
  EXPECT_EQ(R.Texts[79], "1~975~000 / 2~000~000 bytes, 98?8%");
  EXPECT_EQ(R.Texts[80], "1~999~488 / 2~000~000 bytes, 100?0%");
}

// ---------------------------------------------------------------------------------------------
// Capture names: only the last extension is replaced, and a dot in a folder name is no
// extension.

struct NameCase {
  std::string Name;
  std::string Folder; // below the temporary folder, made first; may be empty
  std::string Input;
  std::string Capture;
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const NameCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CaptureNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CaptureNames, ConvertsBesideTheInput) {
  const NameCase& C = GetParam();
  TempDir Dir;
  if (!C.Folder.empty())
    fs::create_directories(Dir.path() / C.Folder);
  const std::string Source = Dir.file(C.Input);
  const auto Input = makeBytes(3000, 3);
  writeFile(Source, Input);

  EXPECT_EQ(CaptureFileName(Source), Dir.file(C.Capture));
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Source, CaptureFileName(Source), R.Stat(), {}, Odd));
  EXPECT_EQ(readFile(Dir.file(C.Capture)), Payload(Input));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaptureNames,
    ::testing::Values(NameCase{"TwoDotsInName", "", "base.day2.hcn", "base.day2.cap"},
                      NameCase{"DottedFolderNoExtension", "logs.d", "logs.d/base",
                               "logs.d/base.cap"},
                      NameCase{"UpperCaseExtension", "", "BASE.HCN", "BASE.cap"}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Sources that are not there as regular files: one error text, nothing created.

struct MissingCase {
  std::string Name;
  std::string Source;                       // below the temporary folder; "" stays empty
  std::function<void(const TempDir&)> Make; // what stands at Source, if anything
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const MissingCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class MissingSource : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingSource, ReportsAndCreatesNothing) {
  const MissingCase& C = GetParam();
  TempDir Dir;
  if (C.Make)
    C.Make(Dir);
  const std::string Source = C.Source.empty() ? std::string() : Dir.file(C.Source);
  const auto Before = Listing(Dir.path());

  TRecorder R;
  EXPECT_FALSE(XCopyFile(Source, Source.empty() ? Dir.file("x.cap") : CaptureFileName(Source),
                         R.Stat(), R.Idle(), Odd));
  EXPECT_EQ(R.Texts, std::vector<std::string>{"XCopyFile: ERROR! Missing source file " + Source});
  EXPECT_EQ(Listing(Dir.path()), Before);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MissingSource,
    ::testing::Values(MissingCase{"NoSuchFile", "none.hcn", {}}, MissingCase{"EmptyName", "", {}},
                      MissingCase{
                          "Folder", "dir.hcn",
                          [](const TempDir& D) { fs::create_directory(D.file("dir.hcn")); }},
                      MissingCase{"Fifo", "pipe.hcn",
                                  [](const TempDir& D) {
                                    ASSERT_EQ(mkfifo(D.file("pipe.hcn").c_str(), 0644), 0);
                                  }},
                      MissingCase{"DanglingLink", "link.hcn",
                                  [](const TempDir& D) {
                                    fs::create_symlink(D.file("gone.hcn"), D.file("link.hcn"));
                                  }}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Destinations that cannot or must not be written: refused before the copy text, with nothing
// written and the source untouched.

struct RefusalCase {
  std::string Name;
  std::string Source;                              // below the temporary folder
  std::function<std::string(const TempDir&)> Dest; // makes what it needs, returns Dest
  std::string Reason;                              // expected at the end of the error text
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const RefusalCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class DestRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DestRefused, NothingWritten) {
  const RefusalCase& C = GetParam();
  TempDir Dir;
  const std::string Source = Dir.file(C.Source);
  const auto Input = makeBytes(60000, 11);
  writeFile(Source, Input);
  const std::string Dest = C.Dest(Dir);
  const auto Before = Listing(Dir.path());

  TRecorder R;
  EXPECT_FALSE(XCopyFile(Source, Dest, R.Stat(), R.Idle(), Odd));
  ASSERT_EQ(R.Texts.size(), 1u) << "no copy text before a refusal";
  const std::string& Text = R.Texts.front();
  EXPECT_EQ(Text.rfind("XCopyFile: ERROR! ", 0), 0u) << Text;
  EXPECT_NE(Text.find(C.Reason), std::string::npos) << Text;
  // The text names Dest, or for a folder that cannot be made, Dest's folder.
  EXPECT_NE(Text.find(fs::path(Dest).parent_path().string()), std::string::npos) << Text;
  EXPECT_TRUE(R.Events.size() == 1) << "no block was copied";
  EXPECT_EQ(readFile(Source), Input);
  EXPECT_EQ(Listing(Dir.path()), Before);
}

INSTANTIATE_TEST_SUITE_P(
    Dests, DestRefused,
    ::testing::Values(
        RefusalCase{"SourceAlreadyCap", "base.cap",
                    [](const TempDir& D) { return CaptureFileName(D.file("base.cap")); },
                    "Cannot copy '"},
        // A capture name that is a link is refused whatever it points at (it used to be
        // followed, which let anyone who could write the folder choose the file replaced).
        RefusalCase{"SymlinkToSource", "base.hcn",
                    [](const TempDir& D) {
                      fs::create_symlink("base.hcn", D.file("base.cap"));
                      return D.file("base.cap");
                    },
                    "base.cap': it is a symbolic link"},
        RefusalCase{"SymlinkToAnotherFile", "base.hcn",
                    [](const TempDir& D) {
                      writeFile(D.file("mine.txt"), std::string("mine"));
                      fs::create_symlink(D.file("mine.txt"), D.file("base.cap"));
                      return D.file("base.cap");
                    },
                    "base.cap': it is a symbolic link"},
        RefusalCase{"HardLinkToSource", "base.hcn",
                    [](const TempDir& D) {
                      fs::create_hard_link(D.file("base.hcn"), D.file("base.cap"));
                      return D.file("base.cap");
                    },
                    "': they are the same file"},
        RefusalCase{"DestIsFolder", "base.hcn",
                    [](const TempDir& D) {
                      fs::create_directory(D.file("base.cap"));
                      return D.file("base.cap");
                    },
                    "base.cap': Is a directory"},
        RefusalCase{"DanglingLinkDest", "base.hcn",
                    [](const TempDir& D) {
                      fs::create_symlink("nowhere/x.cap", D.file("base.cap"));
                      return D.file("base.cap");
                    },
                    "base.cap': it is a symbolic link"},
        RefusalCase{"NameTooLong", "base.hcn",
                    [](const TempDir& D) { return D.file(std::string(300, 'n') + ".cap"); },
                    ".cap': File name too long"},
        RefusalCase{"FolderPartIsFile", "base.hcn",
                    [](const TempDir& D) {
                      writeFile(D.file("plain"), std::string("x"));
                      return D.file("plain/sub/base.cap");
                    },
                    "base.cap': Not a directory"},
        // procfs refuses new folders, so the missing folder cannot be made.
        RefusalCase{"FolderCannotBeMade", "base.hcn",
                    [](const TempDir&) { return std::string("/proc/tovrast-none/base.cap"); },
                    "Cannot make folder '/proc/tovrast-none/': "}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// A new capture gets the permissions of a newly created file; a replaced one keeps those of the
// capture it replaces (it used to get the umask's, which opened a private capture to others).

class UmaskGuard {
public:
  explicit UmaskGuard(mode_t Mask) : Old_(umask(Mask)) {}
  ~UmaskGuard() { umask(Old_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
  mode_t Old_;
};

struct ModeCase {
  std::string Name;
  mode_t Umask;
  mode_t OldCapture; // the mode of an older capture in the way; 0: none
  mode_t Expected;
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const ModeCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CaptureMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CaptureMode, FollowsUmask) {
  const ModeCase& C = GetParam();
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(1000, 5));
  if (C.OldCapture != 0) {
    writeFile(Dir.file("a.cap"), std::string("old"));
    ASSERT_EQ(chmod(Dir.file("a.cap").c_str(), C.OldCapture), 0);
  }
  UmaskGuard Guard(C.Umask);
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  struct stat St {};
  ASSERT_EQ(stat(Dir.file("a.cap").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, CaptureMode,
                         ::testing::Values(ModeCase{"Umask022", 022, 0, 0644},
                                           ModeCase{"Umask002", 002, 0, 0664},
                                           ModeCase{"Umask077", 077, 0, 0600},
                                           ModeCase{"Umask022OverOld0600", 022, 0600, 0600},
                                           ModeCase{"Umask077OverOld0664", 077, 0664, 0664},
                                           ModeCase{"Umask022OverOld0640", 022, 0640, 0640}),
                         [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------

TEST(Conversion, ExistingLongerCaptureReplacedWhole) {
  TempDir Dir;
  const auto Input = makeBytes(30000, 9);
  writeFile(Dir.file("a.hcn"), Input);
  writeFile(Dir.file("a.cap"), makeBytes(200000, 10));
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  EXPECT_EQ(readFile(Dir.file("a.cap")), Payload(Input));
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"a.hcn", "a.cap"}));
}

// A link as Dest is refused, not followed: the link and the file it points at stay as they were.
// (It used to stand for the file it points at; in a folder others may write to, that let them
// choose which file of the user's the capture replaced.)
TEST(Conversion, LinkDestLeftAlone) {
  TempDir Dir;
  fs::create_directory(Dir.path() / "store");
  const auto Input = makeBytes(40000, 12);
  writeFile(Dir.file("a.hcn"), Input);
  writeFile(Dir.file("store/real.cap"), std::string("old"));
  fs::create_symlink("store/real.cap", Dir.file("a.cap"));

  TRecorder R;
  EXPECT_FALSE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  EXPECT_EQ(R.Texts, std::vector<std::string>{"XCopyFile: ERROR! Cannot create '" +
                                              Dir.file("a.cap") + "': it is a symbolic link"});
  EXPECT_TRUE(fs::is_symlink(Dir.file("a.cap")));
  EXPECT_EQ(readFile(Dir.file("store/real.cap")), BytesOf("old"));
  EXPECT_EQ(Listing(Dir.path() / "store"), std::set<std::string>{"real.cap"});
}

// Run as root, a replaced capture keeps its owner and group, as well as its mode.
TEST(Conversion, ReplacedCaptureKeepsOwnerAndGroup) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root may give a file to another owner";
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(30000, 21));
  writeFile(Dir.file("a.cap"), std::string("old"));
  ASSERT_EQ(chown(Dir.file("a.cap").c_str(), 4321, 8765), 0);
  ASSERT_EQ(chmod(Dir.file("a.cap").c_str(), 0640), 0);
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  struct stat St {};
  ASSERT_EQ(lstat(Dir.file("a.cap").c_str(), &St), 0);
  EXPECT_EQ(St.st_uid, 4321u);
  EXPECT_EQ(St.st_gid, 8765u);
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile(Dir.file("a.cap")), Payload(makeBytes(30000, 21)));
}

// ---------------------------------------------------------------------------------------------
// Names with ".." after a link to a folder: the kernel opens the file beside the link's target,
// so the capture goes there too, never to the folder the text seems to name. Each folder holds
// an input of its own, so a capture in the wrong one would replace that input's capture.
//   D/a/link -> D/b/sub, so "D/a/link/.." is D/b and "D/a/link/inner/../.." is D/b too.

struct DotDotCase {
  std::string Name;
  std::string Dest;     // relative to D/a, as given
  std::string Expected; // where the capture must land, relative to D
};

void PrintTo(const DotDotCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class LinkDotDot : public ::testing::TestWithParam<DotDotCase> {};

TEST_P(LinkDotDot, CaptureBesideWhatTheKernelOpens) {
  const DotDotCase& C = GetParam();
  TempDir Dir;
  fs::create_directories(Dir.path() / "a");
  fs::create_directories(Dir.path() / "b" / "sub" / "inner");
  fs::create_directory_symlink(Dir.path() / "b" / "sub", Dir.path() / "a" / "link");
  const auto There = makeBytes(30000, 22); // D/b/base.hcn: what the kernel opens
  const auto Here = makeBytes(31000, 23);  // D/a/base.hcn: what folding the text would name
  writeFile(Dir.file("b/base.hcn"), There);
  writeFile(Dir.file("a/base.hcn"), Here);
  writeFile(Dir.file("a/base.cap"), std::string("a's own capture"));

  const std::string Source = Dir.file("a/link/../base.hcn");
  const std::string Dest = Dir.file("a/" + C.Dest);
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Source, Dest, R.Stat(), {}, Odd)) << R.Texts.back();
  EXPECT_EQ(readFile(Dir.file(C.Expected)), Payload(There));
  EXPECT_EQ(readFile(Dir.file("a/base.cap")), BytesOf("a's own capture"));
  EXPECT_EQ(Listing(Dir.path() / "a"), (std::set<std::string>{"base.hcn", "base.cap", "link"}));
  // The texts show the names as given.
  EXPECT_EQ(R.Texts.front(), " Copy '" + Source + "' to '" + Dest + "'");
  EXPECT_TRUE(testsupport::IsCompletionText(R.Texts.back(), Source, "30~000", Dest, "29~488",
                                            Odd.DecimalSeparator))
      << R.Texts.back();
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinkDotDot,
    ::testing::Values(DotDotCase{"BesideTheInput", "link/../base.cap", "b/base.cap"},
                      DotDotCase{"ExplicitFolder", "link/inner/../../base.cap", "b/base.cap"},
                      DotDotCase{"FolderMadeThere", "link/../caps/base.cap", "b/caps/base.cap"}),
    [](const auto& Info) { return Info.param.Name; });

// A bare name is found in the current folder and converted beside itself; the texts show the
// names as given.
TEST(Conversion, BareNameUsesCurrentFolder) {
  TempDir Dir;
  const auto Input = makeBytes(26000, 13);
  writeFile(Dir.file("base.hcn"), Input);
  const fs::path Old = fs::current_path();
  fs::current_path(Dir.path());
  TRecorder R;
  const bool Ok = XCopyFile("base.hcn", CaptureFileName("base.hcn"), R.Stat(), {}, Odd);
  fs::current_path(Old);

  ASSERT_TRUE(Ok);
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
  EXPECT_EQ(R.Texts.front(), " Copy 'base.hcn' to 'base.cap'");
  EXPECT_TRUE(testsupport::IsCompletionText(R.Texts.back(), "base.hcn", "26~000", "base.cap",
                                            "25~488", Odd.DecimalSeparator))
      << R.Texts.back();
}

// The capture carries the input's last-write time, cut to an even second.
TEST(Conversion, LastWriteTimeCopied) {
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(2000, 14));
  const timespec Times[2] = {{1560594031, 700000000}, {1560594031, 700000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, Dir.file("a.hcn").c_str(), Times, 0), 0);
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  struct stat St {};
  ASSERT_EQ(stat(Dir.file("a.cap").c_str(), &St), 0);
  EXPECT_EQ(St.st_mtim.tv_sec, 1560594030);
  EXPECT_EQ(St.st_mtim.tv_nsec, 0);
}

// Bytes appended to the input while it is copied are copied too, until a read comes back short;
// the total stays the size seen at the start, so the share passes 100%.
TEST(Conversion, GrowingInputCopiedToItsEnd) {
  TempDir Dir;
  auto Input = makeBytes(25512, 15);
  writeFile(Dir.file("a.hcn"), Input);
  const auto Extra = makeBytes(50000, 16);
  std::vector<std::string> Texts;
  bool Appended = false;
  const TIdleProc AppendOnce = [&] {
    if (Appended)
      return true;
    Appended = true;
    std::ofstream Out(Dir.file("a.hcn"), std::ios::binary | std::ios::app);
    Out.write(reinterpret_cast<const char*>(Extra.data()),
              static_cast<std::streamsize>(Extra.size()));
    return true;
  };
  ASSERT_TRUE(XCopyFile(
      Dir.file("a.hcn"), Dir.file("a.cap"), [&](const std::string& S) { Texts.push_back(S); },
      AppendOnce, Odd));
  Input.insert(Input.end(), Extra.begin(), Extra.end());
  EXPECT_EQ(readFile(Dir.file("a.cap")), Payload(Input));
  ASSERT_EQ(Texts.size(), 6u);
  EXPECT_EQ(Texts[1], "25~000 / 25~512 bytes, 98?0%");
  EXPECT_EQ(Texts[2], "50~000 / 25~512 bytes, 196?0%");
  EXPECT_EQ(Texts[3], "75~000 / 25~512 bytes, 294?0%");
  EXPECT_EQ(Texts[4], "75~000 / 25~512 bytes, 294?0%");
  EXPECT_TRUE(testsupport::IsCompletionText(Texts[5], Dir.file("a.hcn"), "75~512",
                                            Dir.file("a.cap"), "75~000", Odd.DecimalSeparator))
      << Texts[5];
}

// A read error (Linux: /proc/self/mem reads fail with EIO at address 0) ends the conversion
// with the reason; an older capture stays as it was and no temporary remains.
TEST(Conversion, ReadErrorKeepsOldCapture) {
  TempDir Dir;
  writeFile(Dir.file("mem.cap"), std::string("old capture"));
  TRecorder R;
  EXPECT_FALSE(XCopyFile("/proc/self/mem", Dir.file("mem.cap"), R.Stat(), {}, Odd));
  ASSERT_EQ(R.Texts.size(), 2u);
  EXPECT_EQ(R.Texts[0], " Copy '/proc/self/mem' to '" + Dir.file("mem.cap") + "'");
  EXPECT_EQ(R.Texts[1], "XCopyFile: ERROR! Cannot read '/proc/self/mem': Input/output error");
  EXPECT_EQ(readFile(Dir.file("mem.cap")), BytesOf("old capture"));
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{"mem.cap"});
}

// The caller's idle function ends the conversion when it answers stop, or when it throws, like
// any failure: false, an error text, no further progress, the temporary removed and an existing
// capture as it was.
using testsupport::PrintTo;

struct IdleStopRow {
  std::string Name;
  bool Throws;      // else the idle answers stop
  bool OldCapture;  // a capture is there before
  std::string Text; // the error after "XCopyFile: ERROR! ", {D} for the capture's name
};

class IdleStop : public ::testing::TestWithParam<IdleStopRow> {};

TEST_P(IdleStop, EndsAtTheSecondBlock) {
  const IdleStopRow& C = GetParam();
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(100000, 17));
  std::set<std::string> Before{"a.hcn"};
  if (C.OldCapture) {
    writeFile(Dir.file("a.cap"), std::string("old capture"));
    Before.insert("a.cap");
  }
  TRecorder R;
  int Blocks = 0;
  const TIdleProc StopAtSecond = [&] {
    if (++Blocks < 2)
      return true;
    if (C.Throws)
      throw std::runtime_error("stopped");
    return false;
  };
  EXPECT_FALSE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), StopAtSecond, Odd));
  EXPECT_EQ(Blocks, 2);
  // The copy text and the first block's progress come before the error.
  ASSERT_EQ(R.Texts.size(), 3u);
  EXPECT_EQ(R.Texts[1], "25~000 / 100~000 bytes, 25?0%");
  std::string Text = "XCopyFile: ERROR! " + C.Text;
  if (const std::size_t At = Text.find("{D}"); At != std::string::npos)
    Text.replace(At, 3, Dir.file("a.cap"));
  EXPECT_EQ(R.Texts[2], Text);
  EXPECT_EQ(Listing(Dir.path()), Before);
  if (C.OldCapture) {
    EXPECT_EQ(readFile(Dir.file("a.cap")), BytesOf("old capture"));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, IdleStop,
                         ::testing::Values(IdleStopRow{"AnswerNoCapture", false, false,
                                                       "Interrupted; '{D}' left as it was"},
                                           IdleStopRow{"AnswerOldCapture", false, true,
                                                       "Interrupted; '{D}' left as it was"},
                                           IdleStopRow{"ThrowNoCapture", true, false, "stopped"},
                                           IdleStopRow{"ThrowOldCapture", true, true, "stopped"}),
                         RowName<IdleStopRow>);

// The input's name given to another file during the copy: the completion text's input size
// and the capture's time are those of the file that was opened and copied, not of the newcomer.
TEST(Conversion, InputReplacedDuringCopy) {
  TempDir Dir;
  const auto Input = makeBytes(60000, 24);
  writeFile(Dir.file("a.hcn"), Input);
  writeFile(Dir.file("new.hcn"), makeBytes(7000, 25));
  const timespec Old[2] = {{1560594031, 0}, {1560594031, 0}};
  const timespec Newer[2] = {{1600000001, 0}, {1600000001, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Dir.file("a.hcn").c_str(), Old, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, Dir.file("new.hcn").c_str(), Newer, 0), 0);
  bool Swapped = false;
  const TIdleProc SwapOnce = [&] {
    if (!Swapped)
      Swapped = rename(Dir.file("new.hcn").c_str(), Dir.file("a.hcn").c_str()) == 0;
    return true;
  };
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), SwapOnce, Odd));
  ASSERT_TRUE(Swapped);
  EXPECT_EQ(readFile(Dir.file("a.cap")), Payload(Input));
  EXPECT_TRUE(testsupport::IsCompletionText(R.Texts.back(), Dir.file("a.hcn"), "60~000",
                                            Dir.file("a.cap"), "59~488", Odd.DecimalSeparator))
      << R.Texts.back();
  struct stat St {};
  ASSERT_EQ(stat(Dir.file("a.cap").c_str(), &St), 0);
  EXPECT_EQ(St.st_mtim.tv_sec, 1560594030);
}

// In the hour that occurs twice when clocks go back, the capture still gets the input's own
// instant cut to an even second (2021-10-31 02:30:01, the first time, in Berlin).
TEST(Conversion, LastWriteTimeInRepeatedHour) {
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(2000, 26));
  const timespec Times[2] = {{1635640201, 0}, {1635640201, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Dir.file("a.hcn").c_str(), Times, 0), 0);
  bool Ok = false;
  {
    EnvVar Tz("TZ", std::string("Europe/Berlin"));
    tzset();
    TRecorder R;
    Ok = XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd);
  }
  tzset(); // back to the zone the process had
  ASSERT_TRUE(Ok);
  struct stat St {};
  ASSERT_EQ(stat(Dir.file("a.cap").c_str(), &St), 0);
  EXPECT_EQ(St.st_mtim.tv_sec, 1635640200);
}

// Where the file system allows, the capture has no name until it is complete: nothing of it can
// be seen (or left behind by a killed program) while the copy runs.
TEST(Conversion, NoNameUntilComplete) {
  TempDir Dir;
  if (!HasUnnamedFiles(Dir.path()))
    GTEST_SKIP() << "the test folder's file system cannot make files without a name";
  writeFile(Dir.file("a.hcn"), makeBytes(100000, 27));
  writeFile(Dir.file("a.cap"), std::string("old"));
  std::vector<std::set<std::string>> Seen;
  const TIdleProc Look = [&] {
    Seen.push_back(Listing(Dir.path()));
    return true;
  };
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), Look, Odd));
  ASSERT_EQ(Seen.size(), 4u);
  for (const auto& Names : Seen)
    EXPECT_EQ(Names, (std::set<std::string>{"a.hcn", "a.cap"}));
  EXPECT_EQ(readFile(Dir.file("a.cap")), Payload(makeBytes(100000, 27)));
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"a.hcn", "a.cap"}));
}

// The capture's folder renamed while the copy runs: the copy goes on in the folder it began in
// (now under its new name) and leaves nothing else there.
TEST(Conversion, FolderRenamedDuringCopy) {
  TempDir Dir;
  const auto Input = makeBytes(100000, 28);
  writeFile(Dir.file("a.hcn"), Input);
  fs::create_directory(Dir.path() / "caps");
  bool Moved = false;
  const TIdleProc MoveOnce = [&] {
    if (!Moved)
      Moved = rename(Dir.file("caps").c_str(), Dir.file("moved").c_str()) == 0;
    return true;
  };
  TRecorder R;
  const bool Ok = XCopyFile(Dir.file("a.hcn"), Dir.file("caps/a.cap"), R.Stat(), MoveOnce, Odd);
  ASSERT_TRUE(Moved);
  EXPECT_TRUE(Ok) << R.Texts.back();
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"a.hcn", "moved"}));
  EXPECT_EQ(Listing(Dir.path() / "moved"), std::set<std::string>{"a.cap"});
  EXPECT_EQ(readFile(Dir.file("moved/a.cap")), Payload(Input));
}

// A current folder deeper than the longest path the kernel takes in one piece (PATH_MAX): bare
// names still convert, since nothing is turned into a full path to be used.
TEST(Conversion, CurrentFolderDeeperThanPathMax) {
  TempDir Dir;
  const int Old = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(Old, 0);
  ASSERT_EQ(chdir(Dir.path().c_str()), 0);
  const std::string Step(200, 'd');
  int Depth = 0;
  bool Made = true;
  for (; Depth < 25 && Made; ++Depth)
    Made = mkdir(Step.c_str(), 0700) == 0 && chdir(Step.c_str()) == 0;
  const auto Input = makeBytes(30000, 29);
  writeFile("base.hcn", Input);
  TRecorder R;
  const bool Ok = Made && XCopyFile("base.hcn", "base.cap", R.Stat(), {}, Odd);
  std::vector<unsigned char> Capture;
  try {
    Capture = readFile("base.cap");
  } catch (const std::exception&) {
    // left empty: compared below
  }
  // Back up step by step, removing as it goes: the whole path is too long to remove by name.
  unlink("base.hcn");
  unlink("base.cap");
  for (int I = 0; I < Depth; ++I) {
    if (chdir("..") != 0)
      break;
    rmdir(Step.c_str());
  }
  ASSERT_EQ(fchdir(Old), 0);
  close(Old);

  ASSERT_TRUE(Made);
  EXPECT_TRUE(Ok) << (R.Texts.empty() ? std::string() : R.Texts.back());
  EXPECT_EQ(Capture, Payload(Input));
  ASSERT_FALSE(R.Texts.empty());
  EXPECT_EQ(R.Texts.front(), " Copy 'base.hcn' to 'base.cap'");
  EXPECT_TRUE(testsupport::IsCompletionText(R.Texts.back(), "base.hcn", "30~000", "base.cap",
                                            "29~488", Odd.DecimalSeparator))
      << R.Texts.back();
}

// Inputs past 2 GiB convert with exact 64-bit figures and offsets. The input is sparse, but the
// capture is written out in full, so this needs a few GiB of free disk and is skipped without.
TEST(Conversion, InputPastTwoGiB) {
  TempDir Dir;
  struct statvfs Vfs {};
  ASSERT_EQ(statvfs(Dir.path().c_str(), &Vfs), 0);
  if (static_cast<std::uint64_t>(Vfs.f_bavail) * Vfs.f_frsize < (6ull << 30))
    GTEST_SKIP() << "needs 6 GiB of free disk";

  const std::int64_t Size = (std::int64_t{1} << 31) + HeaderSize + 1; // 2,147,484,161
  const std::string Source = Dir.file("big.hcn");
  {
    const int Fd = open(Source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(ftruncate(Fd, Size), 0);
    // Marks at the payload's start, past the 2 GiB line and at its very end.
    for (std::int64_t At : {std::int64_t{HeaderSize}, (std::int64_t{1} << 31) + 7, Size - 1})
      ASSERT_EQ(pwrite(Fd, "M", 1, At), 1);
    close(Fd);
  }
  std::vector<std::string> Texts;
  ASSERT_TRUE(XCopyFile(
      Source, Dir.file("big.cap"), [&](const std::string& S) { Texts.push_back(S); }, {}, Odd));
  ASSERT_EQ(Texts.size(), 85900u + 2u);
  EXPECT_EQ(Texts[1], "25~000 / 2~147~484~161 bytes, 0?0%");
  EXPECT_EQ(Texts[85899], "2~147~475~000 / 2~147~484~161 bytes, 100?0%");
  EXPECT_EQ(Texts[85900], "2~147~483~649 / 2~147~484~161 bytes, 100?0%");
  EXPECT_TRUE(testsupport::IsCompletionText(Texts.back(), Source, "2~147~484~161",
                                            Dir.file("big.cap"), "2~147~483~649",
                                            Odd.DecimalSeparator))
      << Texts.back();

  const int Fd = open(Dir.file("big.cap").c_str(), O_RDONLY);
  ASSERT_GE(Fd, 0);
  struct stat St {};
  ASSERT_EQ(fstat(Fd, &St), 0);
  EXPECT_EQ(St.st_size, Size - HeaderSize);
  for (std::int64_t At :
       {std::int64_t{0}, (std::int64_t{1} << 31) + 7 - HeaderSize, Size - HeaderSize - 1}) {
    char C = 0;
    ASSERT_EQ(pread(Fd, &C, 1, At), 1);
    EXPECT_EQ(C, 'M') << "at " << At;
  }
  char C = 1;
  ASSERT_EQ(pread(Fd, &C, 1, 1), 1);
  EXPECT_EQ(C, 0);
  close(Fd);
}

} // namespace
